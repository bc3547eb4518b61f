// Simulated GPIO and register driver: pins are files sim/gpio/<pin> holding
// 0 or 1, written by the simulator's control tool (inputs) or by the firmware
// (outputs). A missing pin file reads the board's safe default; a pin named
// in sim/gpio_fault/ cannot be read, as when the driver fails.
#include "platform/zvgpio.h"

#include "platform/sim_files.h"
#include "segment_chip.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const int kSimGpioFd = 0x5a10;

struct Word3 {
    int32_t a;
    int32_t b;
    int32_t c;
};

long default_level(int pin)
{
    switch (pin) {
    case 111: // DC present
    case 102: // keys released (0 = pressed)
    case 126:
    case 79:
    case 78:
        return 1;
    default: // card slots occupied (34, 38: 1 = empty), straps low
        return 0;
    }
}

std::string pin_file(int pin) { return "gpio/" + std::to_string(pin); }

std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof(b), "0x%08x", v);
    return b;
}

} // namespace

int plat_zvgpio_open(void) { return kSimGpioFd; }

void plat_zvgpio_close(int) {}

int plat_zvgpio_ioctl(int fd, unsigned long request, void *arg)
{
    if (fd != kSimGpioFd) {
        errno = EBADF;
        return -1;
    }
    Word3 *w = static_cast<Word3 *>(arg);
    int32_t *words = static_cast<int32_t *>(arg);
    switch (request) {
    case ZVGPIO_GPIO_WRITE:
        if (sim_segment_feed(w->a, w->b))
            return 0;
        return sim_write_long(pin_file(w->a), w->b ? 1 : 0);
    case ZVGPIO_GPIO_READ:
        if (sim_exists("gpio_fault/" + std::to_string(w->a))) {
            errno = EIO;
            return -1;
        }
        w->b = (int32_t)sim_read_long(pin_file(w->a), default_level(w->a));
        return 0;
    case ZVGPIO_REG_WRITE8:
    case ZVGPIO_GPIO_WRITE32:
        sim_append_line("regs.log", (request == ZVGPIO_REG_WRITE8 ? "w8 " : "w32 ") +
                                        hex((uint32_t)w->a) + " " + hex((uint32_t)w->b));
        return 0;
    case ZVGPIO_REG_READ:
        w->b = (int32_t)sim_read_long("regs/" + hex((uint32_t)w->a), 0);
        return 0;
    case ZVGPIO_READ_MMC_REMOVED:
        words[0] = (int32_t)sim_read_long("card_removed/0", 0);
        words[1] = (int32_t)sim_read_long("card_removed/1", 0);
        return 0;
    case ZVGPIO_WP_HIGH:
        return 0;
    case ZVGPIO_READ_WIFI_STATE:
        words[0] = (int32_t)sim_read_long("wifi_state", 1);
        words[1] = (int32_t)sim_read_long("wifi_attach", 1);
        return 0;
    case ZVGPIO_CLEAR_WIFI_STATE:
        return sim_write_long("wifi_state", 0);
    case ZVGPIO_READ_HWCODECSTAT:
        words[0] = (int32_t)sim_read_long("codec_state", 0);
        return 0;
    default:
        errno = EINVAL;
        return -1;
    }
}
