/*
 * Turns signals into descriptors that an event loop can wait on.
 */
#include "signal_pipe.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals = 65;
int g_read[kSignals], g_write[kSignals];
bool g_made[kSignals];

void onSignal(int sig)
{
    char c = 1;
    ssize_t n = write(g_write[sig], &c, 1);
    (void)n;
}

} // namespace

int sim_signal_fd(int sig)
{
    if (sig <= 0 || sig >= kSignals)
        return -1;
    if (g_made[sig])
        return g_read[sig];
    int fds[2];
    // Non-blocking, so the handler cannot hang on a full pipe and the drain ends once it is empty.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) < 0)
        return -1;
    g_read[sig] = fds[0];
    g_write[sig] = fds[1];
    g_made[sig] = true;
    // The handler goes in last, as it uses the write end stored above.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    return fds[0];
}

void sim_signal_drain(int sig)
{
    char buf[64];
    while (sig > 0 && sig < kSignals && g_made[sig] && read(g_read[sig], buf, sizeof(buf)) > 0) {
    }
}
