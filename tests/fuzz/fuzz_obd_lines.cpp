// What an OBD adapter sends: set-up replies through the reply matcher and
// the version parser, broadcast lines through the record decoder. The first
// byte picks the parser.
#include "fuzz_devices.h"

#include "zv_obd_thr.h"

#include <cstdint>
#include <string>

namespace {

tarnel_t *g_ctx;
const char *const kReplies[] = {"OBD+SBR+BRP=OK", "OBD+INF+VER=", "OBD+INF+PWR=OK", "OBD+SBR+BMC=OK",
                                "OBD+SBR+BRT=OK"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_ctx = fuzz_device_context();
    obd_state_reset(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t *bytes = data + 1;
    int n = (int)(size - 1);
    switch (data[0] % 4) {
    case 0: {
        ObdLine line = {};
        char got[OBD_LINE_MAX];
        obd_match_reply(&line, bytes, n, kReplies[(data[0] >> 2) % 5], got, (int)sizeof(got));
        break;
    }
    case 1:
        Zv_OBD_version_Parsing(g_ctx, reinterpret_cast<const char *>(bytes), n);
        break;
    case 2: {
        std::string text(reinterpret_cast<const char *>(bytes), (size_t)n);
        obd_decode_record(g_ctx->p_gps_data, text.c_str());
        break;
    }
    default:
        obd_parse_bytes(g_ctx, bytes, n);
        break;
    }
    return 0;
}
