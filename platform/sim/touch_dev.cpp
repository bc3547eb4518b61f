// Touch panel of the simulated board: the tree's dev/input/event0 is a
// pseudo-terminal owned by the touchpanel stand-in.
#include "platform/touch_dev.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

bool isPty(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool pty = isatty(fd) && ptsname(fd) == nullptr; // a slave side, not a master
    close(fd);
    return pty;
}

// The environment is changed only when it differs: a second call, with
// threads running by then, touches nothing.
void setIfDiffers(const char *name, const std::string &value)
{
    const char *now = getenv(name);
    if (!now || value != now)
        setenv(name, value.c_str(), 1);
}

} // namespace

void plat_ts_prepare(void)
{
    if (board_root().empty())
        return;
    setIfDiffers("TSLIB_CONFFILE", board_path("/etc/ts.conf"));
    setIfDiffers("TSLIB_CALIBFILE", board_path("/etc/pointercal"));
}

struct tsdev *plat_ts_open(int nonblock)
{
    if (board_root().empty())
        return nullptr; // never the host's own input devices
    std::string dev = board_path("/dev/input/event0");
    if (!isPty(dev)) {
        fprintf(stderr, "touch panel %s is not a pseudo-terminal: refused\n", dev.c_str());
        return nullptr;
    }
    return ts_open(dev.c_str(), nonblock);
}
