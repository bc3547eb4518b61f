// The framework's frame clock as the writers see it. The framework stamps a
// small board file with the monotonic time on every pass of its clock
// thread; a writer whose framework has stopped stamping gets no frames,
// as a writer on the board gets none from a hung framework.
#pragma once
#include <cstdint>

// Stamps the clock file with the current monotonic time. Returns 0 or -1.
int mcfw_clock_beat(void);

// How long ago the framework last stamped, in ms; -1 when no framework has
// run on this board (writers then pace themselves, as in their own tests).
int64_t mcfw_clock_age_ms(void);

// A framework that has not stamped for this long delivers no frames.
enum { MCFW_CLOCK_STALE_MS = 3000 };
