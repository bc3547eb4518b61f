// The GPIO driver client. The descriptor is opened once for the process,
// under a lock, so two threads never open the device twice.
#include "devices.h"
#include "zvgpio_client.h"

#include "platform/zvgpio.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace {

// Held while the descriptor is opened, handed out or closed, but not during the ioctl calls, so
// one slow request does not hold up the others here.
std::mutex g_gpio_open_lock;
// Negative means not open. A failed open leaves it negative, so the next request tries again.
int g_zvgpio_dev = -1;

// In the requests below a carries the pin or address and b the value; c is sent as 0.
struct GpioRec {
    int32_t a, b, c;
};

// The descriptor, opening the device on first use. opener names the
// operation for its open text (null: no text).
int gpio_dev(const char *opener)
{
    std::lock_guard<std::mutex> lk(g_gpio_open_lock);
    if (g_zvgpio_dev < 0) {
        g_zvgpio_dev = plat_zvgpio_open();
        if (opener)
            fprintf(stderr, "<%s>open zvgpio_dev=0x%x\n", opener, (unsigned)g_zvgpio_dev);
    }
    return g_zvgpio_dev;
}

// One request with a {a, b} record; the driver's result, -1 without a device.
int rec_request(const char *name, const char *err, unsigned long req, int32_t a, int32_t b, int32_t *out)
{
    int fd = gpio_dev(name);
    if (fd < 0) {
        if (err)
            fputs(err, stderr);
        return -1;
    }
    GpioRec r = {a, b, 0};
    int rc = plat_zvgpio_ioctl(fd, req, &r);
    // A read value comes back in b. It is copied out even when the ioctl failed, so callers look
    // at the result first.
    if (out)
        *out = r.b;
    return rc;
}

// For requests that take the caller's buffer, or null, instead of a record. -1 means only that
// there is no device; the driver's own result is not passed on.
int buf_request(const char *name, const char *err, unsigned long req, void *arg)
{
    int fd = gpio_dev(name);
    if (fd < 0) {
        if (err)
            fputs(err, stderr);
        return -1;
    }
    plat_zvgpio_ioctl(fd, req, arg);
    return 0;
}

} // namespace

int GetGPIODevice(void)
{
    int fd = gpio_dev(nullptr);
    if (fd < 0)
        printf("ERROR GetGPIODevice!\n");
    return fd;
}

// Resetting to -1 makes a second call harmless and lets the next request open the device again.
void CloseGPIODevice(void)
{
    std::lock_guard<std::mutex> lk(g_gpio_open_lock);
    if (g_zvgpio_dev >= 0)
        plat_zvgpio_close(g_zvgpio_dev);
    g_zvgpio_dev = -1;
}

int zv_gpio_write(int pin, int level)
{
    return rec_request("zv_gpio_write", "[zv_gpio_write]err \n", ZVGPIO_GPIO_WRITE, pin, level, nullptr);
}

// On failure *level keeps its old value, since the driver's answer lands in a local first.
int zv_gpio_read_checked(int pin, int *level)
{
    int32_t v = 0;
    if (rec_request("zv_gpio_read", nullptr, ZVGPIO_GPIO_READ, pin, 0, &v) < 0)
        return -1;
    *level = v;
    return 0;
}

// A failed read also gives 0, the same as a low pin; zv_gpio_read_checked separates the two.
int zv_gpio_read(int pin)
{
    int v = 0;
    return zv_gpio_read_checked(pin, &v) == 0 ? v : 0;
}

// The casts keep the bit pattern: address 0xC0000000 travels as -1073741824.
int zv_reg_write8(unsigned address, unsigned value)
{
    return rec_request("zv_reg_write8", nullptr, ZVGPIO_REG_WRITE8, (int32_t)address, (int32_t)value, nullptr);
}

// 0 is either the register's value or a failed read.
int zv_reg_read(unsigned address)
{
    int32_t v = 0;
    if (rec_request("zv_reg_read", "[zv_reg_read]err \n", ZVGPIO_REG_READ, (int32_t)address, 0, &v) < 0)
        return 0;
    return v;
}

int zv_gpio_write32(unsigned address, unsigned value)
{
    return rec_request("zv_gpio_write32", nullptr, ZVGPIO_GPIO_WRITE32, (int32_t)address, (int32_t)value, nullptr);
}

int zv_read_mmc_removed(void *buffer)
{
    buf_request("zv_read_mmc_removed", "[zv_read_mmc_removed]err \n", ZVGPIO_READ_MMC_REMOVED, buffer);
    return 0;
}

int zv_wp_high(void)
{
    GpioRec r = {0, 0, 0};
    int fd = gpio_dev("zv_wp_high");
    if (fd < 0) {
        fputs("[zv_wp_high]err \n", stderr);
        return -1;
    }
    return plat_zvgpio_ioctl(fd, ZVGPIO_WP_HIGH, &r);
}

int zv_read_wifi_state(void *buffer)
{
    buf_request("zv_read_wifi_state", "[zv_read_wifi_state]err \n", ZVGPIO_READ_WIFI_STATE, buffer);
    return 0;
}

int zv_clear_wifi_state(void)
{
    buf_request("zv_clear_wifi_state", "[zv_clear_wifi_state]err \n", ZVGPIO_CLEAR_WIFI_STATE, nullptr);
    return 0;
}

// The null opener leaves out the open text, but a missing device is still reported.
int zv_read_hwcodecstat(void *buffer)
{
    int fd = gpio_dev(nullptr);
    if (fd < 0) {
        fputs("[zv_read_hwcodecstat]err \n", stderr);
        return 0;
    }
    plat_zvgpio_ioctl(fd, ZVGPIO_READ_HWCODECSTAT, buffer);
    return 0;
}
