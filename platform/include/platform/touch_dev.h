// The touch panel "/dev/input/event0", opened through tslib with the board's
// tslib configuration ("/etc/ts.conf") and calibration ("/etc/pointercal").
#pragma once
#include <tslib.h>

// Points tslib at the board's configuration and calibration files (its
// environment variables). Changing the environment races with every other
// thread's getenv (localtime, Qt, ...): call it before the process starts
// threads of its own, never from a reader thread.
void plat_ts_prepare(void);
// Opens the panel; null when it cannot be opened (on the simulated board
// also when the panel is not a pseudo-terminal: never a host input device).
struct tsdev *plat_ts_open(int nonblock);
