/*
 * Drives the Linux watchdog: once it is open, keepalives must arrive within the timeout or the
 * board resets.
 */
#include "platform/watchdog.h"

#include <fcntl.h>
#include <linux/watchdog.h>
#include <sys/ioctl.h>
#include <unistd.h>

int plat_wdt_open(void) { return open("/dev/watchdog", O_RDWR | O_NONBLOCK | O_CLOEXEC); }

// The driver may adjust the timeout; the value it settles on is not handed back.
int plat_wdt_set_timeout(int fd, int seconds) { return ioctl(fd, WDIOC_SETTIMEOUT, &seconds) < 0 ? -1 : 0; }

int plat_wdt_keepalive(int fd)
{
    int dummy = 0;
    return ioctl(fd, WDIOC_KEEPALIVE, &dummy) < 0 ? -1 : 0;
}

void plat_wdt_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
