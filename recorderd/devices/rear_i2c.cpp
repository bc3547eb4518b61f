/*
 * Wraps one I2C descriptor for the rear camera code and supplies the sleeps between its steps. A
 * RearI2c method holds the lock for one call only, so code that selects a device and then writes
 * registers has to keep other users off the bus for the whole sequence.
 */
#include "rear_i2c.h"

#include "cbb_board.h"
#include "devices.h"
#include "zv_tp2825.h"

#include "platform/i2c.h"

#include <atomic>
#include <cstdio>

namespace {
void real_sleep(int ms) { jx_msleep(ms); }
std::atomic<void (*)(int)> g_sleep{real_sleep};
std::atomic<int> g_stopping{0};
} // namespace

// The stop flag is looked at before the sleep only, so a sleep already running lasts its full
// time.
void rear_msleep(int ms)
{
    if (!g_stopping)
        g_sleep.load()(ms);
}
void rear_set_stopping(int stopping) { g_stopping = stopping; }
int rear_stopping(void) { return g_stopping; }
void rear_set_sleep(void (*sleep_ms)(int)) { g_sleep = sleep_ms ? sleep_ms : real_sleep; }

int RearI2c::open_if_closed()
{
    std::lock_guard<std::mutex> lk(lock_);
    if (fd_ < 0)
        fd_ = plat_i2c_open("/dev/i2c-4");
    return fd_ < 0 ? -1 : 0;
}

bool RearI2c::is_open()
{
    std::lock_guard<std::mutex> lk(lock_);
    return fd_ >= 0;
}

void RearI2c::close()
{
    std::lock_guard<std::mutex> lk(lock_);
    if (fd_ >= 0)
        plat_i2c_close(fd_);
    fd_ = -1;
}

int RearI2c::select(int addr)
{
    std::lock_guard<std::mutex> lk(lock_);
    return fd_ < 0 ? -1 : plat_i2c_select(fd_, addr);
}

int RearI2c::write_reg(int reg, int value)
{
    std::lock_guard<std::mutex> lk(lock_);
    // Success means two bytes went out, the register and the value.
    return fd_ < 0 ? -1 : (i2c_write_reg8(fd_, reg, value) == 2 ? 0 : -1);
}

int RearI2c::read_reg(int reg)
{
    std::lock_guard<std::mutex> lk(lock_);
    return fd_ < 0 ? -1 : i2c_read_reg8(fd_, reg);
}

int RearI2c::write(const void *buf, int len)
{
    std::lock_guard<std::mutex> lk(lock_);
    return fd_ < 0 ? -1 : plat_i2c_write(fd_, buf, (size_t)len);
}
