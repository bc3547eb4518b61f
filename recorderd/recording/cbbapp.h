// CbbAppTask: the recording-mode state machine and recording control. It
// keeps the daemon in one of five modes and turns events, recorder notices,
// interface requests and mode changes into recording decisions.
#pragma once
#include "cbb_task.h"

#include <atomic>
#include <cstdint>

struct CbbContext;
struct AvrCtx;

enum CBB_CMD { CBB_CMD_NOTIFY_EVENT = 0, CBB_CMD_REC_STATE = 1, CBB_CMD_SET_MODE = 2, CBB_CMD_IF_CTRL = 3 };

enum CBB_IF_TYPE {
    CBB_IF_TYPE_MOUNT_REQ = 0,
    CBB_IF_TYPE_MOUNT_RESULT = 1,
    CBB_IF_TYPE_UMOUNT_REQ = 2,
    CBB_IF_TYPE_UMOUNT_RESULT = 3,
    CBB_IF_TYPE_CHECK_REQ = 4,
    CBB_IF_TYPE_CHECK_RESULT = 5,
    CBB_IF_TYPE_FORMAT_REQ = 6,
    CBB_IF_TYPE_FORMAT_RESULT = 7,
    CBB_IF_TYPE_PLAYBACK_MODE = 8,
    CBB_IF_TYPE_PLAYBACK_EXIT = 9,
    CBB_IF_TYPE_VIDEO_CONFIGURATION = 10,
    CBB_IF_TYPE_FW_UPGRADE = 11,
    CBB_IF_TYPE_SET_TIME = 12,
    CBB_IF_TYPE_MOTION_CONFIG = 13,
    CBB_IF_TYPE_ROI = 14,
    CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP = 15,
};

enum CBB_MODE {
    CBB_MODE_UNDEF = -1,
    CBB_MODE_SYS_ON = 0,
    CBB_MODE_LIVEVIEW = 1,
    CBB_MODE_RECORD = 2,
    CBB_MODE_PLAYBACK = 3,
    CBB_MODE_SYS_OFF = 4,
    CBB_MODE_NUM = 5,
};

enum MODE_STATE { MODE_STATE_INIT = 0, MODE_STATE_RUN = 1, MODE_STATE_EXIT = 2 };

enum ENTRY_TYPE {
    ENTRY_TYPE_NONE = 0,
    ENTRY_TYPE_REC_FAIL = 1,
    ENTRY_TYPE_FORMAT = 3,
    ENTRY_TYPE_CHECK = 4,
    ENTRY_TYPE_VIDEO_CONF = 5,
    ENTRY_TYPE_SET_TIME = 6,
    ENTRY_TYPE_POWER_OFF = 7,
    ENTRY_TYPE_SHUTDOWN = 8,
    ENTRY_TYPE_REBOOT = 9,
    ENTRY_TYPE_UMOUNT = 11,
};

enum REC_TYPE { REC_TYPE_NONE = -1, REC_TYPE_SEAMLESS = 0, REC_TYPE_COLLISION = 1, REC_TYPE_MOTION = 2 };
enum REC_MODE { REC_MODE_DRIVING = 0, REC_MODE_PARKING = 1 };
enum STOP_ACT { STOP_ACT_NONE = 0, STOP_ACT_SYS_OFF = 1, STOP_ACT_PLAYBACK = 2, STOP_ACT_PLAYBACK_EXIT = 3 };

// Recording display values (gRecordDisp, gRecordMode).
enum { REC_DISP_IDLE = 1, REC_DISP_EVENT = 2, REC_MOTION_EVENT = 3, REC_DISP_PARKING_STOP = 5 };

// Clip timing (seconds).
enum { CBB_EVENT_TOTAL_S = 30, CBB_EVENT_PRE_S = 10, CBB_MOTION_TOTAL_S = 30, CBB_MOTION_PRE_S = 10 };

enum { CBB_CH_ALL = 15, CBB_MAX_CH = 4 };

// The channel word: bit n is channel n (0 front, 1 rear, 2 and 3 their
// second copies with the dual recorder). 15 means every enabled channel.
struct CBB_CH_WORD {
    std::atomic<int> word;
};

// Message data records.
struct CbbEvtPrm {
    int32_t evt_type;
    int32_t value;
};
struct CbbRecStatePrm {
    int32_t ch;
    int32_t tid;
    int32_t state;
    int32_t noti_type;
};
struct CbbModePrm {
    int32_t mode;
    int32_t entry_type;
};
struct CbbIfPrm {
    int32_t if_type;
    int32_t result;
    void *payload; // heap copy, freed once the message has been handled
    int32_t size;  // bytes in payload
};

struct AvrChState {
    std::atomic<int> state;
    std::atomic<int> noti_type;
};

struct AvrInfo {
    AvrCtx *hAVR;
    CBB_CH_WORD enabled_ch;
    CBB_CH_WORD running_ch;
    CBB_CH_WORD sync_ch;
    AvrChState ch[CBB_MAX_CH];
};

// The task's working record. Fields other threads touch are atomics.
struct CbbAppData {
    std::atomic<int> cbb_mode;
    std::atomic<int> prev_cbb_mode;
    std::atomic<int> next_cbb_mode;
    std::atomic<int> next_entry_type;
    AvrInfo avr_info;
    std::atomic<int> rec_type;
    std::atomic<int> stop_act;
    std::atomic<int> rec_mode;
    std::atomic<int> next_rec_type;
    std::atomic<int> video_conf_ch;
    int32_t set_time_sec;
    int32_t set_time_flag;
};

// Region record {channel, enable, x, y, w, h}.
struct CbbRoiPrm {
    int32_t ch;
    int32_t enable;
    int32_t x, y, w, h;
};

// State shared with the display, indicator and g-sensor code.
extern std::atomic<int> gRecordMode;
extern std::atomic<int> gRecordDisp[2];
// Parking statistics (reported with the parking and driving notices).
extern std::atomic<int> g_parking_flag;
extern std::atomic<int64_t> g_parking_start_time;
// Milliseconds since the epoch of the last event or motion recording start.
extern std::atomic<int64_t> event_time_stamp;
extern std::atomic<int64_t> g_parking_stop_time;
extern std::atomic<int> Parking_EvtNum;
extern std::atomic<int> Parking_MotNum;
extern std::atomic<int> g_en_autoformat;
// Camera variants that decide the recording properties, and the boot in
// parking mode.
extern std::atomic<int> g_front_720p;
extern std::atomic<int> g_rear_analog;
extern std::atomic<int> g_rear_fhd;
extern std::atomic<int> g_rear_fhd_cam;
extern std::atomic<int> g_rear_cam_type_a;
extern std::atomic<int> g_rear_cam_type_b;
extern std::atomic<int> g_rear_25fps;
extern std::atomic<int> g_boot_parking;

// ---- task entry and posting operations (any thread) ----
void *CbbAppTask(void *task);
int cbbapp_send_cmd_event(int evt, int value);
int cbbapp_send_cmd_rec_state(const CbbRecStatePrm *noti);
int cbbapp_set_mode(int mode, int entry_type);
int cbbapp_send_cmd_if(int if_type, int result, const void *payload, int size);

// ---- queries and direct operations (caller's thread) ----
int cbbapp_get_mode(void);
int cbbapp_get_prev_mode(void);
int cbbapp_is_rec_running(CbbAppData *data, int exclude);
int cbbapp_is_any_rec_running(void);
int cbbapp_is_main_rec_running(void);
CbbTask *cbbapp_get_task(void);
int top_always_rec_stop(void);
int cbbapp_set_motion_detection(CbbContext *ctx, int enable);
int cbbapp_set_motion_param(CbbContext *ctx);
int cbbapp_rec_set_miconoff(int value);
int cbbapp_rec_set_property(CbbContext *ctx, AvrCtx **handle, int ch);
int cbbapp_set_roi_param(const CbbRoiPrm *roi);
int cbbapp_set_rec_mode(int mode);

// ---- the task's own operations ----
// Publishes the task record and its working record for the posting
// operations and queries (null detaches).
void cbbapp_attach(CbbTask *task, CbbAppData *data);
CbbAppData *cbbapp_data_create(void);
int cbbapp_msg_handler(CbbContext *ctx, TaskMsg *msg, CbbAppData *data);
int cbbapp_mode_sys_on_handler(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data);
int cbbapp_mode_liveview_handler(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data);
int cbbapp_mode_record_handler(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data);
int cbbapp_mode_playback_handler(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data);
int cbbapp_rec_exit(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data);
int cbbapp_msg_handler_common_event(CbbContext *ctx, const CbbEvtPrm *evt, CbbAppData *data);
int cbbapp_msg_handler_common_if(CbbContext *ctx, CbbIfPrm *prm, CbbAppData *data);
int cbbapp_msg_handler_record_event(CbbContext *ctx, const CbbEvtPrm *evt, CbbAppData *data);
int cbbapp_msg_handler_record_if(CbbContext *ctx, CbbIfPrm *prm, CbbAppData *data);
int cbbapp_msg_handler_rec_state(CbbContext *ctx, const CbbRecStatePrm *noti, CbbAppData *data);
int cbbapp_proc_sys_off(CbbContext *ctx, int entry_type);
int cbbapp_rec_init(CbbContext *ctx, CbbAppData *data);
int cbbapp_rec_start(int word, int rec_type, int ccr, std::atomic<int> *early_start, CbbAppData *data);
int cbbapp_rec_stop(int word, int stop_act, CbbAppData *data);
int cbbapp_set_avr_state(CbbAppData *data, int word, int state, int noti_type);
int cbbapp_set_rec_type(CbbAppData *data, int rec_type);
int cbbapp_get_rec_type(CbbAppData *data);
int cbbapp_set_next_rec_type(CbbAppData *data, int rec_type);
int cbbapp_get_next_rec_type(CbbAppData *data);
void cbbapp_init_sync_ch(CbbAppData *data);
void cbbapp_set_stop_act(CbbAppData *data, int act);
int cbbapp_get_stop_act(CbbAppData *data);
void cbbapp_set_next_mode(CbbAppData *data, int mode, int entry_type);
int cbbapp_get_next_mode(CbbAppData *data);
// Sets the event mask of a mode being entered.
void cbbapp_set_mode_event_mask(int mode);
// The channel word of a continuous recording (3 with the dual recorder,
// else 15), and the count of recording channels.
int cbbapp_seamless_word(void);
int cbbapp_max_avrec_ch(void);
// The least payload size of an interface type (0: none needed).
int cbbapp_if_payload_size(int if_type);
// Models with a rear camera; the recorder handle of the attached task.
int cbbapp_dual_camera_model(void);
AvrCtx *cbbapp_recorder(void);
// True while a card format runs or is requested.
int cbbapp_format_pending(void);
// True when the daemon is about to reboot (the device context's flag).
int cbbapp_shutting_down(void);
