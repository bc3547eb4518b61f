// The key scan: reads the model's keys every 20 ms, tells short from long
// presses and puts 4-byte key codes on KEY_Q.
#pragma once
#include "devices.h"

#include <atomic>
#include <thread>

struct KeyDecoder {
    int state = 0; // S0 .. S5
    int bits = 0;  // K
    int count = 0; // N
};

struct JxKeyscanData {
    std::thread thread;
    std::atomic<int> stop{0};
    KeyDecoder dec;
    void (*sleep_ms)(int ms) = nullptr;
};

// The pressed keys as code bits (4, 8, 16, 32); 0 when none is pressed or the
// driver cannot be reached.
int jx_keyscan_read(void);
// One read into the decoder; the code to report (0 none).
int jx_keyscan_decode(KeyDecoder *d, int bits);
// One scan step: read, decode, touch sound, push. Returns the code.
int jx_keyscan_step(tarnel_t *ctx, KeyDecoder *d);
