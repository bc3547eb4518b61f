// Screen grabs of the simulated board: SIGUSR1; the picture goes to
// sim/screenshot.png.
#include "platform/screen_grab.h"

#include "platform/sim_files.h"
#include "signal_pipe.h"

#include <csignal>

int plat_grab_fd(void)
{
    return sim_signal_fd(SIGUSR1);
}

void plat_grab_ack(void)
{
    sim_signal_drain(SIGUSR1);
}

std::string plat_grab_path(void)
{
    return sim_path("screenshot.png");
}
