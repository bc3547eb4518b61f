// The board's SPI device ("/dev/spidev1.0"). On the simulated board no host
// device is opened: every word sent is logged in sim/spi.log as 0x%04x, one
// word per line, and the panel answers zeros.
#pragma once
#include <cstddef>
#include <cstdint>

int plat_spi_open(const char *board_dev);
// Reads the mode and word size from the driver, writes the speed and reads it
// back. 0 or -1.
int plat_spi_setup(int fd, uint8_t *mode, uint8_t *bits, uint32_t *speed_hz);
// One full-duplex transfer of len bytes (len even: 16-bit words).
int plat_spi_transfer(int fd, const uint16_t *tx, uint16_t *rx, size_t len, uint32_t speed_hz, uint8_t bits);
void plat_spi_close(int fd);
