// Wall-clock reads and sets. The simulated board keeps a virtual offset
// (sim/clock_offset, shared by every process on the tree) so setting the
// clock never touches the host's.
#pragma once
#include <cstdint>
#include <ctime>
#include <sys/time.h>

int plat_gettimeofday(struct timeval *tv);
int plat_settimeofday(const struct timeval *tv);
time_t plat_time(time_t *out);
int64_t plat_time_ms(void);
// Forget the cached offset (tests that switch board trees call this).
void plat_clock_reload(void);
