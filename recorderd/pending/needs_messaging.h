// What the system-message server, the GUI commands, the event manager and the
// system monitor need of modules that are still being built (system data and
// media framework, device manager). Least working forms in
// needs_messaging.cpp; deleted when the owning modules land.
#pragma once
#include <atomic>
#include <cstdint>

struct CbbContext;

// ---- environment record -----------------------------------------------------
int updateEnvpfromZVConfig(CbbContext *ctx);
int update_env(CbbContext *ctx);
int env_set_framerate(CbbContext *ctx, int ch, int v);
int env_set_quality(CbbContext *ctx, int ch, int v);
int env_set_resolution(CbbContext *ctx, int ch, int v);
int env_set_brightness(CbbContext *ctx, int ch, int v);
int env_get_framerate(CbbContext *ctx, int ch, int *out);
int env_get_quality(CbbContext *ctx, int ch, int *out);
int env_get_resolution(CbbContext *ctx, int ch, int *out);
int env_get_brightness(CbbContext *ctx, int ch, int *out);
int env_set_gsensor_level(CbbContext *ctx, int mode, int v);
int env_get_gsensor_level(CbbContext *ctx, int mode, int *out);
int env_set_motion_level(CbbContext *ctx, int v);
int env_get_motion_level(CbbContext *ctx, int *out);
int env_set_audio_in_mute(CbbContext *ctx, int v);
int env_get_audio_in_mute(CbbContext *ctx, int *out);
int env_set_audio_in_gain(CbbContext *ctx, int v);
int env_get_audio_in_gain(CbbContext *ctx, int *out);
int env_set_audio_out_mute(CbbContext *ctx, int v);
int env_get_audio_out_mute(CbbContext *ctx, int *out);
int env_set_audio_out_gain(CbbContext *ctx, int v);
int env_get_audio_out_gain(CbbContext *ctx, int *out);
int env_set_recording_timer(CbbContext *ctx, int v);
int env_get_recording_timer(CbbContext *ctx, int *out);
int env_set_heat_cutoff(CbbContext *ctx, int v);
int env_get_heat_cutoff(CbbContext *ctx, int *out);
int env_set_event_enable(CbbContext *ctx, int v);
int env_get_event_enable(CbbContext *ctx, int *out);
int env_set_motion_enable(CbbContext *ctx, int v);
int env_get_motion_enable(CbbContext *ctx, int *out);
// out: six words, the mode and the five words of that ROI record.
int env_get_roi(CbbContext *ctx, int mode, int32_t out[6]);

// ---- media-framework channel -------------------------------------------------
extern std::atomic<int> g_rear_d1; // rear stream is 720x480
int MarloDrv_SetViewMode(int mode);
int MarloDrv_Cmd106(int on);
int MarloDrv_VideoCtrl(const void *record68);
int MarloDrv_SetMotionEnableFront(int on);
int MarloDrv_SetMotionEnableRear(int on);
int MarloDrv_ReqSnapshot(int flag);
int RestartMcFW(int mode);
int SetEventStateToIss(int word);

// ---- device-manager client: built, see devmgr_api.h ----
#include "devmgr_api.h"
