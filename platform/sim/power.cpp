// Simulated reboot and power-off: record why, then end the process; the
// simulator restarts the board on the same tree (reboot) or stops (power-off).
#include "platform/power.h"

#include "platform/sim_files.h"
#include "platform/wallclock.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void end_board(const char *kind, const char *why, int status)
{
    std::string line = std::to_string(plat_time(nullptr)) + " " + kind + " pid=" +
                       std::to_string(getpid()) + " " + (why ? why : "");
    sim_append_line("reboot.log", line);
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

} // namespace

int plat_reboot(const char *why) { end_board("reboot", why, PLAT_SIM_EXIT_REBOOT); }

int plat_poweroff(const char *why) { end_board("poweroff", why, PLAT_SIM_EXIT_POWEROFF); }
