// Records between the daemon and the file-writer processes: the control
// queue of each channel, the common notification queue and the metadata
// queues. Shared by recorderd and the writers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

enum {
    RFC_CTRL_QUEUE_KEY_BASE = 0x320A, // + 16 x channel
    RFC_NOTI_QUEUE_KEY = 0x123F,
    RFC_SENSOR_QUEUE_KEY = 0x135F,
    RFC_CH1_QUEUE_KEY = 0x136F,
    RFC_CH3_QUEUE_KEY = 0x1371,
    RFC_MAX_CH = 4,
};

// Message types.
enum {
    RFC_MSG_TYPE_CTRL = 1,
    RFC_MSG_TYPE_NOTI = 2,
    RFC_MSG_TYPE_META_REPLY = 3, // replies on the metadata queue
    RFC_MSG_TYPE_CH_REPLY = 4,   // replies on the channel-1 and channel-3 queues
    RFC_MSG_TYPE_CH1_REQ = 6,
    RFC_MSG_TYPE_CH3_REQ = 7,
};
// Request type on the metadata queue of the writer of channel ch (5, 8, 9, 10).
inline long rfc_meta_type(int ch)
{
    static const long types[RFC_MAX_CH] = {5, 8, 9, 10};
    return (ch >= 0 && ch < RFC_MAX_CH) ? types[ch] : -1;
}

// Senders written into the source word.
enum { RFC_SRC_WRITER = 1, RFC_SRC_DAEMON = 2, RFC_SRC_META = 3, RFC_SRC_CH = 4 };

// Control commands.
enum {
    RFC_CMD_START = 1,
    RFC_CMD_STOP = 2,
    RFC_CMD_END = 3,
    RFC_CMD_PROPERTIES = 4,
    RFC_CMD_CONFIG = 5,
    RFC_CMD_MIC = 11,
};

// Notification commands and their state values.
enum {
    RFC_NOTI_CMD_STATE = 1,
    RFC_NOTI_CMD_RECORD_STATE = 2,
    RFC_NOTI_CMD_PROGRESS = 3,
    RFC_NOTI_CMD_GPS_TIME_CHANGED = 4,
    RFC_NOTI_CMD_REAR_SYNC = 5,
    RFC_NOTI_CMD_SET_REAR_DELAY = 6,
    RFC_NOTI_CMD_RESTART = 7,
};
enum { RFC_STATE_NOT_INITIALIZED = 0, RFC_STATE_INITIALIZED = 1, RFC_STATE_END_PROC = 2 };
enum {
    RFC_RECORD_STATE_NOT_INITIALIZED = 0, // the clip was closed
    RFC_RECORD_STATE_INIT = 1,
    RFC_RECORD_STATE_RUNNING = 2,
    RFC_RECORD_STATE_STOP = 3,
};

// Writer error codes of a notice (0 none).
enum {
    RFC_ERR_NONE = 0,
    RFC_ERR_STREAM_WRITE_FAIL = 1,
    RFC_ERR_NO_STREAM = 2,
    RFC_ERR_NO_CONFIG = 3,
    RFC_ERR_RECORDER_CREATE_FAIL = 4,
    RFC_ERR_RECORD_START_FAIL = 5,
    RFC_ERR_OVER_WRITE_TIME = 6,
    RFC_ERR_GENERAL = 7,
    RFC_ERR_RET_OVERWRITE = 8,
    RFC_ERR_RET_DATAOVER = 9,
};

// Metadata requests.
enum {
    RFC_META_GSENSOR = 6,
    RFC_META_GPS = 7,
    RFC_META_GPS_TIME_CHANGED = 8,
    RFC_META_REAR_SYNC = 9,
    RFC_META_REAR_DELAY = 10,
};
enum { RFC_META_GSENSOR_TYPE = 171, RFC_META_GPS_TYPE = 205 };

enum { RFC_PATH_SIZE = 128 };

#pragma pack(push, 4)

// ---- control record (168 bytes on the board; type 1) ----
struct RfcCtrlConfig {    // command 5, at board offset 16
    int32_t audio_enable;  // 16
    int32_t video_enable;  // 20
    int32_t continue_flag; // 24
    int32_t sync;          // 28
    int32_t rec_type;      // 32
    int32_t folder_layout; // 36
    int32_t wifi_model;    // 40
};
struct RfcCtrlStart { // command 1, at board offset 16
    char path[RFC_PATH_SIZE];
    int32_t pre;         // 144
    int32_t post;        // 148
    int32_t base_serial; // 152
    int32_t seq;         // 156
    int64_t base_ts;     // 160
};
struct RfcCtrlStop {  // command 2
    int32_t value;    // 16
    int32_t seq;      // 20
    int32_t shutdown; // 24
};
struct RfcCtrlEnd { // command 3
    int32_t unused; // 16
    int32_t seq;    // 20
};
struct RfcCtrlProps { // command 4 (the 40-byte recording properties)
    uint8_t video_on;
    uint8_t audio_on;
    uint8_t pad[2];
    int32_t audio[4]; // 20: {1, 1, sampling rate, sample bits}
    int32_t video[5]; // 36: {stream, width, height, frames per second, bitrate}
};
struct RfcCtrlMic { // command 11
    int32_t mute;   // 16
};

struct RfcCtrlBody {
    int32_t source;  // board offset 4
    int32_t command; // 8
    int32_t unused;  // 12
    union {
        RfcCtrlConfig config;
        RfcCtrlStart start;
        RfcCtrlStop stop;
        RfcCtrlEnd end;
        RfcCtrlProps props;
        RfcCtrlMic mic;
        uint8_t raw[152];
    } u; // 16
};
struct RfcCtrlMsg {
    long mtype;
    RfcCtrlBody body;
};

// ---- notification record (168 bytes; type 2) ----
struct RfcNotiBody {
    int32_t source;             // 4
    int32_t channel;            // 8
    int32_t cmd;                // 12
    int32_t state;              // 16
    int32_t value1;             // 20: last serial of a closed clip; the delay
    int32_t value2;             // 24: last time stamp; reference time stamp
    int32_t value3;             // 28: second reference value
    char filename[RFC_PATH_SIZE]; // 32
    int32_t rec_type;           // 160
    int32_t err;                // 164
};
struct RfcNotiMsg {
    long mtype;
    RfcNotiBody body;
};

// ---- metadata request record (640 bytes) ----
enum { RFC_META_DATA_SIZE = 624 };
struct RfcMetaBody {
    int32_t source;  // 4
    int32_t request; // 8
    int32_t unused;  // 12
    // 16: a g-sensor sample (24 bytes); or word A, word B and the 616-byte
    // GPS/OBD record; or the start reference {time stamp, second value}; or
    // the delay as an int64.
    uint8_t data[RFC_META_DATA_SIZE];
};
struct RfcMetaMsg {
    long mtype;
    RfcMetaBody body;
};
enum { RFC_META_GPS_WORD_A = 0, RFC_META_GPS_WORD_B = 4, RFC_META_GPS_RECORD = 8 }; // offsets in data

#pragma pack(pop)

static_assert(sizeof(RfcCtrlBody) == 168 - 4, "control record body");
static_assert(offsetof(RfcCtrlBody, source) == 4 - 4, "source");
static_assert(offsetof(RfcCtrlBody, command) == 8 - 4, "command");
static_assert(offsetof(RfcCtrlBody, u) == 16 - 4, "command data");
static_assert(offsetof(RfcCtrlBody, u.config.video_enable) == 20 - 4, "video enable");
static_assert(offsetof(RfcCtrlBody, u.config.wifi_model) == 40 - 4, "wifi model");
static_assert(offsetof(RfcCtrlBody, u.start.pre) == 144 - 4, "pre");
static_assert(offsetof(RfcCtrlBody, u.start.base_serial) == 152 - 4, "base serial");
static_assert(offsetof(RfcCtrlBody, u.start.seq) == 156 - 4, "start sequence");
static_assert(offsetof(RfcCtrlBody, u.start.base_ts) == 160 - 4, "base time stamp");
static_assert(offsetof(RfcCtrlBody, u.stop.seq) == 20 - 4, "stop sequence");
static_assert(offsetof(RfcCtrlBody, u.stop.shutdown) == 24 - 4, "shutdown flag");
static_assert(offsetof(RfcCtrlBody, u.end.seq) == 20 - 4, "end sequence");
static_assert(offsetof(RfcCtrlBody, u.props.audio_on) == 17 - 4, "audio on");
static_assert(offsetof(RfcCtrlBody, u.props.audio) == 20 - 4, "audio parameters");
static_assert(offsetof(RfcCtrlBody, u.props.video) == 36 - 4, "video parameters");
static_assert(sizeof(RfcCtrlProps) == 40, "recording properties are 40 bytes");

static_assert(sizeof(RfcNotiBody) == 168 - 4, "notification record body");
static_assert(offsetof(RfcNotiBody, channel) == 8 - 4, "channel");
static_assert(offsetof(RfcNotiBody, cmd) == 12 - 4, "notification command");
static_assert(offsetof(RfcNotiBody, state) == 16 - 4, "state");
static_assert(offsetof(RfcNotiBody, value1) == 20 - 4, "value 1");
static_assert(offsetof(RfcNotiBody, value3) == 28 - 4, "value 3");
static_assert(offsetof(RfcNotiBody, filename) == 32 - 4, "file name");
static_assert(offsetof(RfcNotiBody, rec_type) == 160 - 4, "record type");
static_assert(offsetof(RfcNotiBody, err) == 164 - 4, "error code");

// A notification record from the writer of channel ch.
inline RfcNotiMsg rfc_noti(int ch, int cmd, int state, int err = 0)
{
    RfcNotiMsg m;
    memset(&m, 0, sizeof(m));
    m.mtype = RFC_MSG_TYPE_NOTI;
    m.body.channel = ch;
    m.body.cmd = cmd;
    m.body.state = state;
    m.body.err = err;
    return m;
}

static_assert(sizeof(RfcMetaBody) == 640 - 4, "metadata record body");
static_assert(offsetof(RfcMetaBody, request) == 8 - 4, "request");
static_assert(offsetof(RfcMetaBody, data) == 16 - 4, "request data");

// Bounded queue operations: a writer that never reads or never answers
// cannot hold a caller forever. Both return -1 with errno ETIMEDOUT when
// the time runs out, or -1 with the queue's error.
int rfc_send_timed_raw(int id, const void *rec, unsigned long body_size, int timeout_ms);
long rfc_recv_timed_raw(int id, void *rec, unsigned long body_size, long type, int timeout_ms);
template <typename Rec> int rfc_send_timed(int id, const Rec &rec, int timeout_ms)
{
    return rfc_send_timed_raw(id, &rec, sizeof(rec.body), timeout_ms);
}
template <typename Rec> long rfc_recv_timed(int id, Rec &rec, long type, int timeout_ms)
{
    return rfc_recv_timed_raw(id, &rec, sizeof(rec.body), type, timeout_ms);
}
