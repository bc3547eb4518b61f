// Screen grabs of the simulated board: SIGUSR1 through a self-pipe; the
// picture goes to sim/screenshot.png.
#include "platform/screen_grab.h"

#include "platform/sim_files.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onGrab(int)
{
    char c = 1;
    ssize_t n = write(g_pipe[1], &c, 1);
    (void)n;
}

} // namespace

int plat_grab_fd(void)
{
    if (g_pipe[0] >= 0)
        return g_pipe[0];
    if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) < 0)
        return -1;
    struct sigaction sa = {};
    sa.sa_handler = onGrab;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
    return g_pipe[0];
}

void plat_grab_ack(void)
{
    char buf[64];
    while (g_pipe[0] >= 0 && read(g_pipe[0], buf, sizeof(buf)) > 0) {
    }
}

std::string plat_grab_path(void)
{
    return sim_path("screenshot.png");
}
