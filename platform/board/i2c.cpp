/*
 * Thin wrappers over the Linux i2c-dev calls: open a bus, select a device address, then read or
 * write on the same descriptor.
 */
#include "platform/i2c.h"

#include "platform/board_path.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

int plat_i2c_open(const char *board_dev)
{
    return board_dev ? open(board_path(board_dev).c_str(), O_RDWR | O_CLOEXEC) : -1;
}

// The FORCE request takes the address even when a kernel driver holds it; I2C_SLAVE would fail
// with EBUSY.
int plat_i2c_select(int fd, int addr) { return ioctl(fd, I2C_SLAVE_FORCE, addr); }

int plat_i2c_write(int fd, const void *buf, size_t len) { return (int)write(fd, buf, len); }

int plat_i2c_read(int fd, void *buf, size_t len) { return (int)read(fd, buf, len); }

void plat_i2c_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
