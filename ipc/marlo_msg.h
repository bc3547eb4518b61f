// The media-framework request record of the queue of key 0x12345 (board size
// 152 bytes; 148 go on the queue). Requests carry type 1; a reply carries the
// requester's process id as its type. Shared by recorderd and the simulated
// media framework.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    MARLO_MSG_KEY = 0x12345,
    MARLO_MSG_TYPE_REQUEST = 1,
    MARLO_DATA_SIZE = 136,
};

// The 60-byte frame descriptor of the AV data region, inside the record's
// data at board offsets 24..83 (word k at 24 + 4k).
struct AVFrameDesc {
    int32_t word[15];
};
enum {
    AVD_OFFSET = 0,   // offset of the frame from the start of the region
    AVD_SERIAL = 1,   // frame serial
    AVD_LENGTH = 2,   // header-block length in the reply of command 9
    AVD_STREAM = 5,   // stream code; command 8's reply value
    AVD_TIME = 9,     // frame time stamp
};

struct MarloDrvBody {
    int32_t cmd;    // board offset 4
    int32_t pid;    // 8: requester's process id (0 in the one-way commands)
    int32_t result; // 12: written by the framework
    union {
        uint8_t data[MARLO_DATA_SIZE]; // 16..151
        int32_t word[MARLO_DATA_SIZE / 4];
        struct {
            int32_t lead[2];  // 16..23
            AVFrameDesc desc; // 24..83
        } av;
    } u;
};

struct MarloDrvMsg {
    long mtype;
    MarloDrvBody body;
};

static_assert(sizeof(AVFrameDesc) == 60, "frame descriptor is 60 bytes");
static_assert(sizeof(MarloDrvBody) == 148, "request body is 148 bytes");
static_assert(offsetof(MarloDrvBody, cmd) == 4 - 4, "cmd at board offset 4");
static_assert(offsetof(MarloDrvBody, pid) == 8 - 4, "pid at board offset 8");
static_assert(offsetof(MarloDrvBody, result) == 12 - 4, "result at board offset 12");
static_assert(offsetof(MarloDrvBody, u.data) == 16 - 4, "data at board offset 16");
static_assert(offsetof(MarloDrvBody, u.av.desc) == 24 - 4, "descriptor at board offset 24");

// Board offset of a byte inside the record -> index into u.data.
constexpr int marlo_data_index(int board_offset) { return board_offset - 16; }

// Reply of command 89: init-done state and camera states (board offsets).
enum {
    MCFW_INIT_DONE_OFS = 56,
    MCFW_FRONT_CAM_OFS = 68,
    MCFW_REAR_CAM_OFS = 72,
    MCFW_EXTRA1_OFS = 76,
    MCFW_EXTRA2_OFS = 80,
};

// Payload of media-framework command 92, at board offset 84: operation
// (0 none, 1 stop, 2 play, 3 pause, 4 resume) and the clip path for play.
enum { VIDEO_CTRL_PATH_SIZE = 64, VIDEO_CTRL_OFS = 84 };
struct VideoCtrlRec {
    int32_t op;
    char path[VIDEO_CTRL_PATH_SIZE];
};
static_assert(sizeof(VideoCtrlRec) == 68, "video-control record is 68 bytes");
