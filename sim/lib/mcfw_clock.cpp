/*
 * Keeps one 8-byte monotonic timestamp in a file so that one process can tell how long ago another
 * last ran: the beat overwrites the stamp, and the age call subtracts it from the current time.
 */
#include "mcfw_clock.h"

#include "platform/sim_files.h"

#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const char kClockFile[] = "mcfw_clock";

int64_t mono_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

int mcfw_clock_beat(void)
{
    int fd = open(sim_path(kClockFile).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0)
        return -1;
    int64_t now = mono_ms();
    // One 8-byte write in place: a reader sees the old stamp or the new one.
    bool ok = pwrite(fd, &now, sizeof(now), 0) == (ssize_t)sizeof(now);
    close(fd);
    return ok ? 0 : -1;
}

int64_t mcfw_clock_age_ms(void)
{
    int fd = open(sim_path(kClockFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    int64_t stamp = 0;
    bool ok = pread(fd, &stamp, sizeof(stamp), 0) == (ssize_t)sizeof(stamp);
    close(fd);
    if (!ok || stamp <= 0)
        return -1;
    int64_t age = mono_ms() - stamp;
    // A stamp later than now gives 0, so a negative result still means only that no usable stamp
    // was read.
    return age > 0 ? age : 0;
}
