// Bytes from the GPS receiver's port, or relayed by an OBD adapter, through
// the sentence assembly, the GGA and RMC parsers, the jump filter, the
// distance and the clock steps. The first byte picks the stream.
#include "fuzz_board.h"

#include "cbb_globals.h"
#include "devices.h"
#include "top_ctrl_thr.h"
#include "zv_gps_distance.h"
#include "zv_gps_thr.h"
#include "zv_gps_time.h"
#include "zv_obd_thr.h"

#include <cstdint>
#include <sys/time.h>

namespace {

tarnel_t *g_ctx;

int no_set(const struct timeval *) { return 0; }
void no_rtc(void) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    g_ctx = context_init();
    if (!g_ctx)
        return 1;
    g_p_tarnel_cntxt = g_ctx;
    g_ModelName = 19;
    g_onGpsFunc = 0;
    g_ctx->gps_enable = 1;
    // The clock step may set the clock: the simulated board's offset only, no
    // hwclock run per input.
    g_gps_clock.set = no_set;
    g_gps_clock.rtc_write = no_rtc;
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
