// Simulated watchdog: the device is a log of calls with monotonic time stamps
// (ms), from which the simulator and the tests measure the keep-alive gaps.
#include "platform/watchdog.h"

#include "platform/sim_files.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

long long mono_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int log_call(int fd, const std::string &what)
{
    std::string line = std::to_string(mono_ms()) + " " + std::to_string(getpid()) + " " + what + "\n";
    return write(fd, line.data(), line.size()) == (ssize_t)line.size() ? 0 : -1;
}

} // namespace

int plat_wdt_open(void)
{
    int fd = open(sim_path("watchdog.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0)
        log_call(fd, "open");
    return fd;
}

int plat_wdt_set_timeout(int fd, int seconds)
{
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    return log_call(fd, "timeout " + std::to_string(seconds));
}

int plat_wdt_keepalive(int fd)
{
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    return log_call(fd, "keepalive");
}

void plat_wdt_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
