// AV recorder: per-channel chains, link parameters and a small state
// machine between the recording-mode state machine and the multi-channel
// recorder. Starts and stops are posted to avrec_task; what the writers
// report comes back through avrec_callback_func.
#pragma once
#include "mcr.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct GSensorSample;
struct JxLocalTime;
struct gps_obd_record;

enum { MAX_NUM_CHAIN = 4 };

enum AVR_STATE {
    AVR_STATE_IDLE = 0,
    AVR_STATE_STOP = 1,
    AVR_STATE_STOPPED = 2,
    AVR_STATE_START = 3,
    AVR_STATE_RUNNING = 4,
};

enum AVR_CMD {
    AVR_CMD_CLOSE = 2,
    AVR_CMD_SET_STATE = 3,
    AVR_CMD_REC_START = 4,
    AVR_CMD_REC_STOP = 5,
    AVR_CMD_SET_CHAIN = 6,
    AVR_CMD_ENABLE_CHAIN = 7,
    AVR_CMD_DISABLE_CHAIN = 8,
    AVR_CMD_SET_LINKPARAM = 9,
    AVR_CMD_GET_STATE = 11,
};

// Notice types sent with the recorder notices (writer errors).
enum {
    AVR_NOTI_NONE = 0,
    AVR_NOTI_ERR_NO_CONFIG = 1,
    AVR_NOTI_ERR_NO_STREAM = 2,
    AVR_NOTI_ERR_STREAM_WRITE_FAIL = 4,
    AVR_NOTI_ERR_OVER_WRITE_TIME = 5,
    AVR_NOTI_ERR_RECORDER_CREATE_FAIL = 6,
    AVR_NOTI_ERR_RECORD_START_FAIL = 7,
    AVR_NOTI_ERR_RET_DATAOVER = 8,
    AVR_NOTI_ERR_RET_OVERWRITE = 9,
    AVR_NOTI_ERR_GENERAL = 10,
};

// Bounds of the waits on the writers and on avrec_task.
enum { AVR_CREATE_WAIT_MS = 10000, AVR_IDLE_WAIT_MS = 3000 };

// Start record (AVR_CMD_REC_START; also kept per channel).
struct AvrStartPrm {
    int32_t word;
    int32_t pre;
    int32_t post;
    int32_t ccr;
    int16_t continuousFlag;
    int32_t rec_type;
    char path[RFC_PATH_SIZE];
};
struct AvrStopPrm {
    int32_t word;
    int16_t flag;
    int32_t value;
};
struct AvrStateCmd {
    int32_t word;
    int32_t state;
    int32_t zero;
};

// Link parameter record (the argument of avrec_set_linkParam).
struct AvrLinkPrm {
    int16_t enable;
    int32_t args[6];
};

struct AvrLink {
    int32_t ch;
    int32_t type;
    int32_t chain;
    int16_t enable;
    int32_t prm[6];
};

struct AvrChain {
    std::atomic<int> enable;
    int32_t video;
    int32_t audio;
};

struct AvrCtx {
    std::mutex lock;
    int32_t tid;
    int32_t num_ch;
    std::atomic<int> sync_flag;
    std::atomic<int> createdChannel;
    std::atomic<int> cur_state[MAX_NUM_CHAIN];
    std::atomic<int> next_state[MAX_NUM_CHAIN];
    std::atomic<int> last_serial[MAX_NUM_CHAIN];
    std::atomic<int> last_timestamp[MAX_NUM_CHAIN];
    std::atomic<int> restart[MAX_NUM_CHAIN];
    // start_prm and stop_prm are written by avrec_task and the callback.
    std::mutex prm_lock;
    AvrStartPrm start_prm[MAX_NUM_CHAIN];
    AvrStopPrm stop_prm[MAX_NUM_CHAIN];
    AvrLink video_link[MAX_NUM_CHAIN];
    AvrLink audio_link[MAX_NUM_CHAIN];
    char last_path[RFC_PATH_SIZE];
    AvrChain chains[MAX_NUM_CHAIN];
    std::atomic<int> noti_type[MAX_NUM_CHAIN];
    std::atomic<int> mcr_state[MAX_NUM_CHAIN];
    mcr_ctx *hMcr;
    McrRecPrm rec_prm[MAX_NUM_CHAIN];
    bool opened;
};

// The last writer error per channel and the count of errors.
extern std::atomic<int> g_rec_noti[MAX_NUM_CHAIN];
extern std::atomic<int> g_rec_err_count[MAX_NUM_CHAIN];

AvrCtx *avrec_open(int num_ch);
int avrec_close(AvrCtx *h);
int avrec_set_chain(AvrCtx *h, int ch, int video, int audio);
int avrec_enable_chain(AvrCtx *h, int ch);
int avrec_disable_chain(AvrCtx *h, int ch);
int avrec_set_linkParam(AvrCtx *h, int link, int ch, const AvrLinkPrm *prm);
int avrec_get_state(int ch);
int avrec_set_state(int word, int state);
int avrec_start(AvrCtx *h, int word, const char *path, int pre, int post, int continuousFlag, int ccr, int rec_type);
int avrec_stop(AvrCtx *h, int word, int stop_value);
int avrec_proc_command(int cmd, void *record, int *result);
int avrec_get_freeMemInfo(void);
void *avrec_task(void *task);
int avrec_callback_func(void *cb_ctx, int ch, int kind, int state, void *info);
int avrec_send_sensor_meta(int ch, const GSensorSample *sample);
int avrec_send_gps_meta(const gps_obd_record *record, int32_t word_a, int32_t word_b);

// Notice type of an error kind, and whether the channel keeps it.
int avrec_noti_type_from_err(int err_kind);
int avrec_noti_type_kept(int noti_type);
// The clip file name of a channel and record type, from a local time.
int avrec_make_clip_name(char *out, int size, const char *folder, int rec_type, int ch, const JxLocalTime *t);
