// Simulated SPI device: no host device is opened; every word sent goes to
// sim/spi.log and the panel answers zeros.
#include "platform/spi.h"

#include "platform/sim_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// A token that setup and transfer compare against, not a descriptor of the host; it must not be
// passed to read, write or close.
const int kSimSpiFd = 0x5b10;
}

int plat_spi_open(const char *board_dev)
{
    // Only the first 11 characters are compared, so "/dev/spidev1.0" is accepted.
    if (!board_dev || strncmp(board_dev, "/dev/spidev", 11) != 0) {
        errno = ENODEV;
        return -1;
    }
    return kSimSpiFd;
}

int plat_spi_setup(int fd, uint8_t *mode, uint8_t *bits, uint32_t *)
{
    if (fd != kSimSpiFd) {
        errno = EBADF;
        return -1;
    }
    *mode = 0;
    *bits = 16;
    return 0;
}

int plat_spi_transfer(int fd, const uint16_t *tx, uint16_t *rx, size_t len, uint32_t, uint8_t)
{
    if (fd != kSimSpiFd) {
        errno = EBADF;
        return -1;
    }
    std::string lines;
    // len counts bytes and a word takes two, so len 6 logs three lines. The last gets no newline
    // here because sim_append_line adds it.
    for (size_t i = 0; i < len / 2; ++i) {
        char w[16];
        snprintf(w, sizeof(w), "%s0x%04x", i ? "\n" : "", tx[i]);
        lines += w;
        rx[i] = 0;
    }
    return sim_append_line("spi.log", lines);
}

void plat_spi_close(int) {}
