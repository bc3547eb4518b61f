// Bytes from the GPS receiver's port, or relayed by an OBD adapter, through
// the sentence assembly, the GGA and RMC parsers, the jump filter, the
// distance and the clock steps. The first byte picks the stream.
#include "fuzz_devices.h"

#include "zv_gps_distance.h"
#include "zv_gps_thr.h"
#include "zv_obd_thr.h"

#include <cstdint>

namespace {

tarnel_t *g_ctx;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_ctx = fuzz_device_context();
    g_onGpsFunc = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    bool relay = data[0] & 1;
    g_gps_dist_method = (data[0] >> 1) & 1;
    if (relay) {
        // The adapter's stream: record lines and relayed sentences mixed.
        obd_parse_bytes(g_ctx, data + 1, (int)(size - 1));
        return 0;
    }
    g_ctx->p_gps_data->text_len = 0;
    for (size_t i = 1; i < size; ++i)
        gps_assemble_byte(g_ctx, &g_gps.as, data[i], 1, 1);
    return 0;
}
