// What the system-message server, the GUI commands, the event manager and the
// system monitor need of modules that are still being built (recording,
// storage, settings side files, system data and media framework, device
// manager). Least working forms in needs_messaging.cpp; deleted when the
// owning modules land.
#pragma once
#include <atomic>
#include <cstdint>

struct CbbContext;

// ---- recording-mode state machine -----------------------------------------
enum { CBB_CMD_NOTIFY_EVENT = 0, CBB_CMD_REC_STATE = 1, CBB_CMD_SET_MODE = 2, CBB_CMD_IF_CTRL = 3 };
enum { CBB_MODE_UNDEF = -1, CBB_MODE_SYS_ON = 0 };
enum { ENTRY_TYPE_NONE = 0 };
enum {
    CBB_IF_TYPE_MOUNT_REQ = 0,
    CBB_IF_TYPE_UMOUNT_REQ = 2,
    CBB_IF_TYPE_CHECK_REQ = 4,
    CBB_IF_TYPE_PLAYBACK_MODE = 8,
    CBB_IF_TYPE_PLAYBACK_EXIT = 9,
    CBB_IF_TYPE_VIDEO_CONFIGURATION = 10,
    CBB_IF_TYPE_FW_UPGRADE = 11,
    CBB_IF_TYPE_SET_TIME = 12,
    CBB_IF_TYPE_MOTION_CONFIG = 13,
};
extern std::atomic<int> gRecordMode;
int cbbapp_send_cmd_event(int event, int value);
int cbbapp_send_cmd_if(int type, int result, const void *payload, int size);
int cbbapp_get_mode(void);
int cbbapp_set_mode(int mode, int entry_type);
int cbbapp_set_motion_detection(CbbContext *ctx, int enable);

#include "storage_tsk.h"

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
int env_get_roi(CbbContext *ctx, int mode, int *out);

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
