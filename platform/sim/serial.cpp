// Simulated serial ports: pseudo-terminals of the serial stand-in.
#include "platform/serial.h"

#include "platform/sim_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int plat_serial_open(const char *board_dev)
{
    if (!board_dev || strncmp(board_dev, "/dev/", 5) != 0) {
        errno = EINVAL;
        return -1;
    }
    std::string rec = sim_read_text(std::string("serial/") + (board_dev + 5), 512);
    char path[256] = {0}, start[64] = {0};
    int pid = 0;
    if (sscanf(rec.c_str(), "%255s %d %63s", path, &pid, start) != 3 || pid <= 1 ||
        strncmp(path, "/dev/pts/", 9) != 0 || sim_proc_start_time(pid) != start) {
        errno = ENODEV;
        return -1;
    }
    int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The terminal must still be the owner's: checked again after the open,
    // since the owner may have ended in between.
    if (sim_proc_start_time(pid) != start || !isatty(fd)) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
    return fd;
}
