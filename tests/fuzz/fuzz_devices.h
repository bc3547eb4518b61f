// A device context for the device layer's fuzz targets, on this process's
// board tree: model 19, and a GPS clock step that sets nothing (no hwclock
// run per input).
#pragma once
#include "fuzz_board.h"

#include "cbb_globals.h"
#include "devices.h"
#include "top_ctrl_thr.h"
#include "zv_gps_time.h"

#include <cstdlib>
#include <sys/time.h>

inline tarnel_t *fuzz_device_context(void)
{
    fuzz_enter_board();
    tarnel_t *ctx = context_init();
    if (!ctx)
        abort();
    g_p_tarnel_cntxt = ctx;
    g_ModelName = 19;
    ctx->gps_enable = 1;
    g_gps_clock.set = [](const struct timeval *) { return 0; };
    g_gps_clock.rtc_write = [] {};
    return ctx;
}
