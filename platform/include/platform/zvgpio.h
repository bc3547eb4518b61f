// The board's GPIO and register driver "/dev/zvgpio".
// Requests are the driver's plain integers; every argument is a record of
// 32-bit words ({pin or address, value, spare} for requests 0 to 5).
#pragma once

enum {
    ZVGPIO_GPIO_WRITE = 0,
    ZVGPIO_GPIO_READ = 1,
    ZVGPIO_REG_WRITE8 = 3,
    ZVGPIO_REG_READ = 4,
    ZVGPIO_GPIO_WRITE32 = 5,
    ZVGPIO_READ_MMC_REMOVED = 6,
    ZVGPIO_WP_HIGH = 7,
    ZVGPIO_READ_WIFI_STATE = 8,
    ZVGPIO_CLEAR_WIFI_STATE = 9,
    ZVGPIO_READ_HWCODECSTAT = 10,
};

// Opens the driver (read-write, non-blocking). Returns a descriptor or -1.
int plat_zvgpio_open(void);
// Issues one driver request. Returns the driver's result (0, or -1 with errno).
int plat_zvgpio_ioctl(int fd, unsigned long request, void *arg);
void plat_zvgpio_close(int fd);
