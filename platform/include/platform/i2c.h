// The board's I2C buses ("/dev/i2c-4"): select a device by its 7-bit address
// (forced, the way the firmware reaches devices a kernel driver may claim),
// then plain writes and reads. On the simulated board no host bus is ever
// opened: the transfers go to in-process device models and are logged one
// line each in sim/i2c.log ("i2c-4 0x44 w 11 40", "i2c-4 0x44 r 31").
#pragma once
#include <cstddef>

// Opens the bus named by its board path. A descriptor (never 0 on the
// simulated board) or -1.
int plat_i2c_open(const char *board_dev);
// Selects the device at the 7-bit address for the transfers that follow.
int plat_i2c_select(int fd, int addr);
// One write transfer: the number of bytes written, or -1 (no device answers).
int plat_i2c_write(int fd, const void *buf, size_t len);
// One read transfer: the number of bytes read, or -1.
int plat_i2c_read(int fd, void *buf, size_t len);
void plat_i2c_close(int fd);

#ifdef CBB_PLATFORM_SIM
// Simulated board only: forgets the device models' state (a fresh board).
void plat_i2c_sim_reset(void);
#endif
