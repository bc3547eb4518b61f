// GPS time: local time of the fix and the clock step that sets the system
// clock and the real-time clock from it.
#pragma once
#include "devices.h"

#include <atomic>
#include <cstdint>
#include <sys/time.h>

// Clock access of the time step; tests put their own clock in.
struct GpsClockOps {
    int64_t (*now_ms)(void);
    int (*set)(const struct timeval *tv);
    void (*rtc_write)(void);
};
extern GpsClockOps g_gps_clock;
void gps_clock_ops_default(void);

extern std::atomic<int> zvOnceGPStoRTCSync;  // a sync is pending
extern std::atomic<int> zvGPStoRTCForce;     // set the clock at the next fix whatever the difference
extern std::atomic<int> g_gps_clock_diff;    // GPS local time minus system time, seconds

// Start-up state of the time step (pending sync, start-up request).
void gps_time_reset(void);
// Converts the GPS state's UTC date and time bytes in place to local time.
void gps_local_time(tarnel_t *ctx);
// The clock step after a valid RMC fix.
void gps_time_step(tarnel_t *ctx, int enable, int link_state);
// A time-zone change: set the clock from the next qualifying fix.
void gps_time_request_sync(void);
// Hour and minute offset of a time-zone index (0..33), -1 when out of range.
int gps_zone_offset(int index, int *hours, int *minutes);
