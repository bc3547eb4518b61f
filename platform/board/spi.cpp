/*
 * Talks to an SPI device through spidev: open, set up, then full-duplex transfers on the same
 * descriptor.
 */
#include "platform/spi.h"

#include "platform/board_path.h"

#include <cstring>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

int plat_spi_open(const char *board_dev)
{
    return board_dev ? open(board_path(board_dev).c_str(), O_RDWR | O_CLOEXEC) : -1;
}

int plat_spi_setup(int fd, uint8_t *mode, uint8_t *bits, uint32_t *speed_hz)
{
    int r = 0;
    // Mode and word size are only read from the driver; the speed is written and then read back,
    // so speed_hz ends up with the driver's value.
    r |= ioctl(fd, SPI_IOC_RD_MODE, mode);
    r |= ioctl(fd, SPI_IOC_RD_BITS_PER_WORD, bits);
    r |= ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, speed_hz);
    r |= ioctl(fd, SPI_IOC_RD_MAX_SPEED_HZ, speed_hz);
    // A failed ioctl returns -1, which keeps the combined value negative whatever the others gave.
    return r < 0 ? -1 : 0;
}

int plat_spi_transfer(int fd, const uint16_t *tx, uint16_t *rx, size_t len, uint32_t speed_hz, uint8_t bits)
{
    struct spi_ioc_transfer tr;
    memset(&tr, 0, sizeof(tr));
    tr.tx_buf = (unsigned long)tx;
    tr.rx_buf = (unsigned long)rx;
    // spidev counts bytes here, not 16-bit words: four words need a len of 8.
    tr.len = (uint32_t)len;
    tr.speed_hz = speed_hz;
    tr.bits_per_word = bits;
    return ioctl(fd, SPI_IOC_MESSAGE(1), &tr) < 0 ? -1 : 0;
}

void plat_spi_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
