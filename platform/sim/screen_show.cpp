// Show requests of the simulated board: SIGUSR2; the steps are in
// sim/gui_show.
#include "platform/screen_show.h"

#include "platform/sim_files.h"
#include "signal_pipe.h"

#include <csignal>

int plat_show_fd(void)
{
    return sim_signal_fd(SIGUSR2);
}

void plat_show_ack(void)
{
    sim_signal_drain(SIGUSR2);
}

std::string plat_show_path(void)
{
    return sim_path("gui_show");
}
