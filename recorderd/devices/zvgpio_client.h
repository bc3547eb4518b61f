// Client of the board's GPIO and register driver "/dev/zvgpio": one function
// per driver request. zv_gpio_write, zv_gpio_read, zv_reg_write8 and
// zv_gpio_write32 are declared in devices.h.
#pragma once

// The process-wide descriptor, opened once; negative when the device does not open.
int GetGPIODevice(void);
void CloseGPIODevice(void);
int zv_reg_read(unsigned address);
int zv_read_mmc_removed(void *buffer);
int zv_wp_high(void);
int zv_read_wifi_state(void *buffer);
int zv_clear_wifi_state(void);
int zv_read_hwcodecstat(void *buffer);
// A pin read that tells a driver failure apart from level 0: 0 with the level
// in *level, or -1 when the driver cannot be reached or fails the read.
int zv_gpio_read_checked(int pin, int *level);
