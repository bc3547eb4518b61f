// One device descriptor on /dev/i2c-4 (the decoder's, the ISP-less camera's
// or the Wren's). Every use and the close happen under its lock, so a
// power-off on another thread never closes it under a transfer, and a
// reused descriptor number never receives this device's bytes. -1 = closed.
#pragma once
#include <mutex>

class RearI2c {
public:
    // Opens /dev/i2c-4 when closed. 0, or -1 when the bus cannot be opened.
    int open_if_closed();
    bool is_open();
    void close();
    int select(int addr);
    // {reg, value}: 0 written, -1 failed.
    int write_reg(int reg, int value);
    // The byte read, or -1 (reported) when the read failed or the bus is closed.
    int read_reg(int reg);
    // One raw write transfer: the bytes written or -1.
    int write(const void *buf, int len);

private:
    std::mutex lock_;
    int fd_ = -1;
};

// Sleeps of the rear-camera code; tests replace them to run without waiting.
// While the rear threads are being stopped they return at once, so a
// bring-up in progress runs out quickly and the daemon quits in time.
void rear_msleep(int ms);
void rear_set_stopping(int stopping);
int rear_stopping(void);
void rear_set_sleep(void (*sleep_ms)(int)); // nullptr: real sleeps
