/*
 * No sensor values are replaced: both functions return the caller's default.
 */
#include "platform/sensor_inputs.h"

long plat_sensor_input(const char *, long def) { return def; }
long plat_sensor_take(const char *, long def) { return def; }
