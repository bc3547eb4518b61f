// What the key codes do: manual and emergency events, volume and microphone,
// the display and voice switches, the live-view layout, and the card format
// asked for and confirmed with the keys.
#pragma once
#include "devices.h"

struct TopCtrlThread;

extern std::atomic<int> key_format_mode;  // 1 while a format waits for its confirmation
extern std::atomic<int> cctv_req_format;  // the model-13 key asked for the format
extern std::atomic<int> g_key_event_flag;   // read by the status refresh
extern std::atomic<int> g_fs_choice;      // file system of the pending format

// Step 8 of the pass: the format confirmation, or the strap step, the key
// action and the auto-format prompt check.
void key_pass_step(tarnel_t *ctx, TopCtrlThread *t, int key);
void key_action(tarnel_t *ctx, TopCtrlThread *t, int key);
void key_mic_mute_toggle(void);
int view_cycle_step(int position);
void key_actions_start(void);
void key_actions_reset(void);
// The file-system choice shown by indicator mode 3 (non-zero: exFAT).
int format_fs_choice_pending(void);
// Mode switches by key that nothing calls: to driving during a motion clip or
// an event lock, to parking; not during playback. 0 done, -1 refused.
int key_switch_to_normal_mode(tarnel_t *ctx);
int key_switch_to_parking_mode(tarnel_t *ctx);
