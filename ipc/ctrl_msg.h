// The plate-recognition record of the queue of key 4980 (board size 88
// bytes; 84 go on the queue). Shared by recorderd, platescan and the
// simulated media framework, which relays requests to platescan.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

enum {
    ADAS_MSG_KEY = 4980,
    CTRL_MSG_REQUEST = 14, // request to platescan
    CTRL_MSG_REPORT = 16,  // report to recorderd
    CTRL_MSG_ACK = 17,     // acknowledgement to platescan
    CTRL_MSG_SIZE = 88,
};

struct CtrlMsgBody {
    int32_t src;
    int32_t cmd;
    int32_t ch;
    uint32_t phyaddr;
    int32_t width;
    int32_t height;
    int32_t maxNumHeight;
    int32_t minNumHeight;
    int32_t zoom;
    int32_t manual;
    int32_t time;
    int32_t req_save_countF;
    int32_t req_save_countR;
    char plate1[16];
    char plate2[16];
};

struct ctrl_msg {
    long mtype;
    CtrlMsgBody body;
};

static_assert(sizeof(CtrlMsgBody) == CTRL_MSG_SIZE - 4, "ctrl_msg body is 84 bytes");
static_assert(offsetof(CtrlMsgBody, src) == 4 - 4, "src");
static_assert(offsetof(CtrlMsgBody, cmd) == 8 - 4, "cmd");
static_assert(offsetof(CtrlMsgBody, ch) == 12 - 4, "ch");
static_assert(offsetof(CtrlMsgBody, phyaddr) == 16 - 4, "phyaddr");
static_assert(offsetof(CtrlMsgBody, width) == 20 - 4, "width");
static_assert(offsetof(CtrlMsgBody, height) == 24 - 4, "height");
static_assert(offsetof(CtrlMsgBody, maxNumHeight) == 28 - 4, "maxNumHeight");
static_assert(offsetof(CtrlMsgBody, minNumHeight) == 32 - 4, "minNumHeight");
static_assert(offsetof(CtrlMsgBody, zoom) == 36 - 4, "zoom");
static_assert(offsetof(CtrlMsgBody, manual) == 40 - 4, "manual");
static_assert(offsetof(CtrlMsgBody, time) == 44 - 4, "time");
static_assert(offsetof(CtrlMsgBody, req_save_countF) == 48 - 4, "req_save_countF");
static_assert(offsetof(CtrlMsgBody, req_save_countR) == 52 - 4, "req_save_countR");
static_assert(offsetof(CtrlMsgBody, plate1) == 56 - 4, "plate1");
static_assert(offsetof(CtrlMsgBody, plate2) == 72 - 4, "plate2");

// The board image of a record (4-byte type, then the body), as it travels
// inside another record's data (media-framework command 121).
inline void ctrl_msg_pack(const ctrl_msg &m, uint8_t out[CTRL_MSG_SIZE])
{
    int32_t type = (int32_t)m.mtype;
    memcpy(out, &type, 4);
    memcpy(out + 4, &m.body, sizeof(m.body));
}

inline void ctrl_msg_unpack(const uint8_t in[CTRL_MSG_SIZE], ctrl_msg &m)
{
    int32_t type;
    memcpy(&type, in, 4);
    m.mtype = type;
    memcpy(&m.body, in + 4, sizeof(m.body));
}
