/*
 * Passes clock calls straight to the system; everything here is wall-clock time, so it jumps when
 * the clock is set.
 */
#include "platform/wallclock.h"

int plat_gettimeofday(struct timeval *tv) { return gettimeofday(tv, nullptr); }

int plat_settimeofday(const struct timeval *tv) { return settimeofday(tv, nullptr); }

time_t plat_time(time_t *out) { return time(out); }

int64_t plat_time_ms(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // Widened before multiplying, so a 32-bit time_t cannot overflow; 5 s and 250999 us give 5250.
    return (int64_t)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

void plat_clock_reload(void) {}
