#include "platform/plat_init.h"

#include "platform/board_path.h"
#include "platform/procs.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int plat_init(const char *program_name)
{
    std::string root = board_root();
    if (root.empty()) {
        fprintf(stderr, "%s: the simulated board needs CBB_ROOT (the board tree)\n",
                program_name ? program_name : "?");
        return -1;
    }
    // Stand-ins for the board's tools come first, so no board command ever
    // reaches the host's own (reboot, mount, killall ...).
    std::string simbin = root + "/sim/bin";
    const char *old = getenv("PATH");
    std::string path = simbin;
    if (old && *old) {
        std::string o(old);
        if (o.compare(0, simbin.size() + 1, simbin + ":") == 0 || o == simbin)
            path = o;
        else
            path += ":" + o;
    }
    setenv("PATH", path.c_str(), 1);
    std::string tz = ":" + root + "/etc/localtime";
    setenv("TZ", tz.c_str(), 1);
    tzset();
    plat_register_process(program_name);
    return 0;
}
