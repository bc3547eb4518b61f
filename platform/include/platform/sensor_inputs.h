// Knobs of the simulated board that have no device of their own (a shock
// for the device manager, a plate-function mode, the recording watchdog's
// period). The simulated board reads them from sim/<name> (written by
// cbbsim or a test); the board backend has no such source and returns the
// default.
#pragma once

long plat_sensor_input(const char *name, long def);
// A one-shot input (a shock): its value, consumed so that it is seen once;
// def when none is waiting.
long plat_sensor_take(const char *name, long def);
