// The indicator thread (segment display, recording and status LEDs, rear
// LED) and the voice-prompt thread it starts; the LED wrappers.
#pragma once
#include "devices.h"

#include <atomic>
#include <thread>

struct SegScrollState {
    int prev_mode;
    int phase;
    int tick;
    int frame;
};

struct JxIndicateData {
    std::thread indicate_thr;
    std::thread audioplay_thr;
    std::atomic<int> stop{0};
    SegScrollState scroll{};
    int dark = 0;            // the mode-8 text has run out: nothing more is driven
    int published_mode = -1; // what the status line shows
    int published_rl = -1;
    void (*sleep_ms)(int ms) = nullptr;
};

// The key-format state: 0 none, 1 confirmation pending, 2 format started.
extern std::atomic<int> g_format_state;

// One indicator pass (segment step, LEDs, end of a timed mode). Returns 1
// once the display has gone dark for good.
int indicate_pass(tarnel_t *ctx, JxIndicateData *d);
// The indicator thread: passes every 100 ms, and once dark only the 100 ms
// waits, until the stop flag of the context's indicator record.
void IndicateThread(tarnel_t *ctx);
void indicator_all_off(void);
void RecLedSrv(tarnel_t *ctx);
void RearLedSrvGpio70(tarnel_t *ctx);
void RearLedSrvUart(tarnel_t *ctx);
void RearLedSrvGpio83(tarnel_t *ctx);
void rec_led_reset(void);
// The UART camera's LED state back to 1 (on), as a camera bring-up leaves it.
void rear_led_uart_reset(void);
// 1 while model 16's LED service drives the GPS LED itself (power-down,
// formatting): the fix state leaves it alone then.
int rec_led_gps_held(const tarnel_t *ctx);
// The rear-LED scheme of the model, the first that applies: 70 (model 23),
// 1 (the UART camera's own LED), 83 (external LED on GPIO 83), or 0 (none).
int g_model_rear_led_scheme(void);

void jx_led_wifi_onoff(int on);
void jx_led_rear_onoff(int on);
void jx_led_gps_onoff(int on);
void jx_led_rec_onoff(int on);
// Writes an indicator output and keeps the lamp's state for the status line.
void led_write(int pin, int level);
