// Multi-channel recorder: owns the file-writer processes, sends them their
// commands and turns what they report into channel states and error kinds.
#pragma once
#include "rfc_msg.h"
#include "sem_util.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

enum { MCR_MAX_CH = 4 };

// Channel states reported to the callback.
enum MCR_STATE {
    MCR_STATE_REC_INIT = 1,
    MCR_STATE_REC_STARTED = 2,
    MCR_STATE_REC_STOPPED = 3,
    MCR_STATE_CREATED = 4,
    MCR_STATE_CH_TERMINATED = 5,
    MCR_STATE_GPSTIMECHANGED = 6,
    MCR_STATE_REAR_SYNC = 7,
    MCR_STATE_REAR_DELAY = 8,
};

// Error kinds reported to the callback (kind 1).
enum MCR_ERR {
    MCR_ERR_NONE = 0,
    MCR_ERR_NO_CONFIG = 1,
    MCR_ERR_NO_STREAM = 2,
    MCR_ERR_STREAM_WRITE_FAIL = 3,
    MCR_ERR_RECORDER_CREATE_FAIL = 4,
    MCR_ERR_RECORD_START_FAIL = 5,
    MCR_ERR_OVER_WRITE_TIME = 6,
    MCR_ERR_GENERAL = 7, // MCR_ERR
    MCR_ERR_RET_OVERWRITE = 8,
    MCR_ERR_RET_DATAOVER = 9,
};
enum { MCR_NOTI_STATE = 0, MCR_NOTI_ERROR = 1 }; // callback kinds

// Writer start parameters of one channel (the argument of mcr_start).
struct McrRecPrm {
    int32_t audio_enable;
    int32_t video_enable;
    int32_t pre;
    int32_t post;
    int32_t base_serial;
    int32_t rec_type;
    int64_t base_timestamp;
    char path[RFC_PATH_SIZE];
};

// Information of MCR_STATE_REC_STOPPED.
struct McrStopInfo {
    int32_t last_serial;
    int32_t last_timestamp;
    int32_t rec_type;
    char path[RFC_PATH_SIZE];
};
// Information of an error (kind 1): the error kind and the channel's clip.
struct McrErrInfo {
    int32_t err;
    char path[RFC_PATH_SIZE];
};

typedef int (*McrCallback)(void *cb_ctx, int ch, int kind, int state, void *info);

struct mcr_ctx {
    pthread_t noti_thread;
    bool noti_thread_started;
    SemHandl_t ctrl_lock;
    SemHandl_t meta_lock;
    std::atomic<int> quit;
    int noti_qid;
    int sensor_qid;
    int ch1_qid;
    int ch3_qid;
    int ctrl_qid[MCR_MAX_CH];
    int num_created;
    std::atomic<int> enabled_ch;
    std::atomic<int> state[MCR_MAX_CH];
    RfcCtrlProps props[MCR_MAX_CH];
    // Written by the recorder's task, read by the notification thread.
    std::mutex clip_name_lock;
    char clip_name[MCR_MAX_CH][RFC_PATH_SIZE];
    void *cb_ctx;
    McrCallback callback;
    int seq[MCR_MAX_CH];
};

// Shared with the recording monitor of the device code (no lock).
extern std::atomic<int> g_rec_progress[MCR_MAX_CH];
extern std::atomic<int> g_rec_restart_req;
extern std::atomic<int> g_rec_started;

mcr_ctx *mcr_open(McrCallback callback, void *cb_ctx);
int mcr_close(mcr_ctx *ctx);
int mcr_create(mcr_ctx *ctx, int ch);
int mcr_ch_destroy(mcr_ctx *ctx, int ch);
int mcr_start(mcr_ctx *ctx, int ch, McrRecPrm *prm, int continue_flag);
int mcr_stop(mcr_ctx *ctx, int ch, int stop_value);
int mcr_set_rec_properties(mcr_ctx *ctx, int ch, const RfcCtrlProps *props);
int mcr_get_properties(mcr_ctx *ctx, int ch, RfcCtrlProps *out);
int mcr_set_mic_onoff(mcr_ctx *ctx, int ch, int enable);
int mcr_gps_time_changed(mcr_ctx *ctx, int ch);
int mcr_set_rear_sync(mcr_ctx *ctx, int ch, int32_t ref_ts, int32_t ref2);
int mcr_set_rear_delay(mcr_ctx *ctx, int ch, int64_t delay);
int mcr_send_gps_data(mcr_ctx *ctx, int ch, const uint8_t *record624);
int zv_WhatKindRec(const char *path);

// The error kind of a writer error code (0 for codes it does not know).
int mcr_err_from_code(int code);
