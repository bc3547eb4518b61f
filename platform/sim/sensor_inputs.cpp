#include "platform/sensor_inputs.h"

#include "platform/sim_files.h"

#include <cstdio>
#include <string>
#include <unistd.h>

long plat_sensor_input(const char *name, long def) { return name ? sim_read_long(name, def) : def; }

long plat_sensor_take(const char *name, long def)
{
    if (!name)
        return def;
    // Moved aside before it is read, so a new value written meanwhile is
    // kept for the next take instead of being lost.
    std::string taken = std::string(name) + ".taken." + std::to_string(getpid());
    if (rename(sim_path(name).c_str(), sim_path(taken).c_str()) != 0)
        return def;
    long v = sim_read_long(taken, def);
    unlink(sim_path(taken).c_str());
    return v;
}
