/*
 * Opens /dev/zvgpio without blocking and passes requests through unchanged, so arg must suit the
 * request.
 */
#include "platform/zvgpio.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int plat_zvgpio_open(void) { return open("/dev/zvgpio", O_RDWR | O_NONBLOCK | O_CLOEXEC); }

int plat_zvgpio_ioctl(int fd, unsigned long request, void *arg) { return ioctl(fd, request, arg); }

void plat_zvgpio_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
