// Simulated I2C buses: descriptors of our own (no host bus is opened), each
// transfer handed to the device model at the selected address and logged.
#include "platform/i2c.h"

#include "i2c_models.h"

#include "platform/sim_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

const int kFirstFd = 0x6200;

// Until plat_i2c_select() sets an address, the -1 matches no model, so transfers fail with
// EREMOTEIO.
struct Handle {
    std::string bus;
    int addr = -1;
};

std::mutex g_lock; // one transfer at a time, as on one bus
std::map<int, Handle> g_handles;
int g_next_fd = kFirstFd;

// Writing 05 to register 03 at 0x44 on i2c-4 gives "i2c-4 0x44 w 03 05"; a refused transfer leaves
// out the bytes and ends in " nack".
std::string line(const Handle &h, char dir, const uint8_t *b, size_t n, bool ack)
{
    char head[32];
    snprintf(head, sizeof(head), "%s 0x%02x %c", h.bus.c_str(), h.addr, dir);
    std::string s = head;
    for (size_t i = 0; i < n && ack; ++i) {
        char x[4];
        snprintf(x, sizeof(x), " %02x", b[i]);
        s += x;
    }
    return ack ? s : s + " nack";
}

// Holds the lock across lookup, model and log, so the log lists transfers in the order the models
// saw them. Returns len, or -1 with EBADF for an unknown descriptor and EREMOTEIO when nothing
// acknowledges.
int transfer(int fd, uint8_t *buf, size_t len, bool is_write)
{
    std::lock_guard<std::mutex> lk(g_lock);
    auto it = g_handles.find(fd);
    if (it == g_handles.end()) {
        errno = EBADF;
        return -1;
    }
    const Handle &h = it->second;
    I2cModel *m = sim_i2c_model(h.bus, h.addr);
    bool ack = m && (is_write ? m->write(buf, len) : m->read(buf, len));
    sim_append_line("i2c.log", line(h, is_write ? 'w' : 'r', buf, len, ack));
    if (!ack) {
        errno = EREMOTEIO;
        return -1;
    }
    return (int)len;
}

} // namespace

int plat_i2c_open(const char *board_dev)
{
    const char *prefix = "/dev/i2c-";
    if (!board_dev || strncmp(board_dev, prefix, strlen(prefix)) != 0) {
        errno = ENODEV;
        return -1;
    }
    std::lock_guard<std::mutex> lk(g_lock);
    // Numbers count up and are not reused, so a descriptor used after closing gets EBADF instead
    // of another handle. Any bus suffix is accepted here; an unknown one fails at its first
    // transfer.
    int fd = g_next_fd++;
    g_handles[fd].bus = board_dev + strlen("/dev/");
    return fd;
}

int plat_i2c_select(int fd, int addr)
{
    std::lock_guard<std::mutex> lk(g_lock);
    auto it = g_handles.find(fd);
    if (it == g_handles.end() || addr < 0 || addr > 0x7F) {
        errno = it == g_handles.end() ? EBADF : EINVAL;
        return -1;
    }
    it->second.addr = addr;
    return 0;
}

int plat_i2c_write(int fd, const void *buf, size_t len)
{
    // transfer() takes one non-const buffer for both directions, so the caller's const bytes are
    // copied first.
    std::string copy(static_cast<const char *>(buf), len);
    return transfer(fd, reinterpret_cast<uint8_t *>(&copy[0]), len, true);
}

int plat_i2c_read(int fd, void *buf, size_t len) { return transfer(fd, static_cast<uint8_t *>(buf), len, false); }

void plat_i2c_close(int fd)
{
    std::lock_guard<std::mutex> lk(g_lock);
    g_handles.erase(fd);
}

void plat_i2c_sim_reset(void) { sim_i2c_models_reset(); }
