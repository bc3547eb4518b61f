// Speed-camera alert thread: camera notices for dashgui and voice prompts
// from the engine's decisions on each published RMC sentence.
#pragma once
#include "devices.h"

#include <atomic>

enum {
    GPS_CAMERA_FIRST = 48, // 48 + n - 1: camera type announcements
    GPS_LIMIT_BASE = 65,   // 65 + limit / 10
    GPS_SECTION_START = 51,
    GPS_SECTION_END = 78,
    GPS_RELEASE = 83,
    GPS_SPEEDOVER = 84,
    ONGPS_HIDE_PASSES = 200,
    ONGPS_SAVE_LINES = 300,
};

// Pass counters of the control loop (counted down every 50 ms).
extern std::atomic<int> g_ongps_hide_count;
extern std::atomic<int> g_ongps_audio_ignore_count;
extern std::atomic<int> g_voice_out_wait_count;
// The prompt player drops queued prompts up to this one.
extern std::atomic<int> g_deleteToMode;

int onGPS_thread_init(tarnel_t *ctx);
// Stops the thread (start-up's counterpart; tests and the daemon's end).
void onGPS_thread_stop(void);
int onGPS_UpdateDB(int x);

// One published sentence handled as the thread does (tests drive it).
void onGPS_handle_sentence(tarnel_t *ctx, char *sentence);

int AudioVoice_noDelay(tarnel_t *ctx, int id);
int GUIOnGPS_CTRL(int on, int kind, int sub, int limit, int distance);
int GUIOnGPS_OnOff(int on);
int GUIOnGPS_Distance(int distance);
int GUIOnGPS_Warning(void);
int GUIOnGPS_Version(void);
bool IsAlertEnabled(int kind, int sub);
bool IsSpeedWarnType(int kind, int sub);
bool FileExists(const char *path);
// The prompt of a camera announcement, -1 for none; *with_limit says whether
// the speed-limit prompt follows. 0 for kind 99 (no prompt, display off).
int CameraPrompt(int kind, int sub, bool *with_limit, bool *known_kind);
void CameraAlram(int kind, int sub, int limit, int distance);
void CameraEndAlram(int kind, int sub);
void ongps_hide_later(void);
void ongps_set_delete_to(int id);
