// Mouse feed of the simulated board: "press RX RY 0" (held until released)
// and "release" lines to the touch panel stand-in's FIFO, raw values through
// the inverse of the calibration tslib uses.
#include "platform/touch_feed.h"

#include "platform/board_path.h"
#include "platform/sim_files.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string readCalibration()
{
    std::string path = board_path("/etc/pointercal");
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return std::string();
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    return std::string(buf, n);
}

int sendLine(const std::string &line)
{
    int fd = open(sim_path("touchpanel.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1; // no panel running: the touch is lost, as without a finger
    std::string l = line + "\n";
    bool ok = write(fd, l.data(), l.size()) == (ssize_t)l.size();
    close(fd);
    return ok ? 0 : -1;
}

} // namespace

bool plat_touch_feed_available(void)
{
    return !board_root().empty();
}

int plat_touch_feed(bool down, int x, int y)
{
    if (!plat_touch_feed_available())
        return -1;
    if (!down)
        return sendLine("release");
    int rx, ry;
    if (!pointercal_inverse(readCalibration(), x, y, &rx, &ry))
        return -1;
    return sendLine("press " + std::to_string(rx) + " " + std::to_string(ry) + " 0");
}
