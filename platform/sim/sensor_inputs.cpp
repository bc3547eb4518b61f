#include "platform/sensor_inputs.h"

#include "platform/sim_files.h"

long plat_sensor_input(const char *name, long def) { return name ? sim_read_long(name, def) : def; }
