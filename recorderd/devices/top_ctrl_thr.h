// The top control thread: the daemon context, the 50 ms pass, its pass
// counters and the periodic checks. The pass is top_ctrl_pass(); the thread
// only repeats it, so tests drive passes with their own sleep.
#pragma once
#include "devices.h"

#include <atomic>
#include <cstdint>
#include <thread>

// Locals of the thread (kept in its record so a test can look at them).
struct TopCtrlLocals {
    int format_wait;          // passes of the format confirmation
    int cycle_pos;            // segment/voice cycle of models 14, 15, 23
    int status_tick;          // night-report refresh
    int gsensor_forbit_count; // 300 at start
    int view_pos;             // live-view layout step of models without LCD
};

struct TopCtrlThread {
    std::thread thread;
    std::atomic<int> stop{0};
    // Every wait of the pass and of the key actions goes through this.
    void (*sleep_ms)(int ms) = nullptr;
    TopCtrlLocals loc{};
};

// Pass counters, counted down once per record-mode pass in this order.
extern std::atomic<int> clock_change_hold_count;  // 400 after a GPS clock set
extern std::atomic<int> startup_event_lock_count; // 300 at start
extern std::atomic<int> m16_key_lock_count;       // model-16 key lock-out
extern std::atomic<int> volume_key_lock_count;    // volume and mute keys
extern std::atomic<int> g_voice_out_wait_count;   // pause before the next prompt
extern std::atomic<int> g_ongps_hide_count;
extern std::atomic<int> g_ldws_audio_count;
extern std::atomic<int> g_ongps_audio_ignore_count;

// Module state shared with other threads.
extern std::atomic<int> g_dc_present;   // supply present on the last pass
extern std::atomic<int> g_idle_flag;    // 1200 passes without activity
extern std::atomic<int> g_key_activity; // a key or movement since the last pass
extern std::atomic<int64_t> g_startRecTime;
extern std::atomic<int> g_wifi_autoformat; // the auto-format period has run out
extern std::atomic<int> g_night_report;    // framework status 83, every 200 passes

// Decreases a counter by one unless it is 0, without losing a value that its
// owner stores meanwhile. Returns true when this call took it to 0.
bool count_down(std::atomic<int> &counter);

tarnel_t *context_init(void);
// Thread start-up steps (log, resting values, wait for the recording task ...).
void top_ctrl_start(tarnel_t *ctx, TopCtrlThread *t);
// One pass. Returns 1 when the stop flag ended the thread, else 0.
int top_ctrl_pass(tarnel_t *ctx, TopCtrlThread *t);
int top_ctrl_thr(tarnel_t *ctx);
// Counts the record-mode counters down (step 3 of the pass).
void top_ctrl_count_down(void);
int idle_tick(int activity);
int gui_notify_powerdown(void);
void WaitForEventMotion(int unused);
void MonitorCharge(void);
void NoDrivingDay_AlarmOclock(void);
int get_recoding_mode(void);
int get_rec_state_stub(void);
// Back to the start values (tests, and a new context).
void top_ctrl_reset_state(void);
