// The event channel (key 0x542C7AE6): records for the event manager, and the
// small sender module of the same channel (the alarm message driver).
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    EVT_CHAN_KEY = 0x542C7AE6,
    EVT_CHAN_TYPE_EVTMGR = 1,
    EVT_CHAN_PAYLOAD_SIZE = 16,
};

// Commands the event manager serves.
enum {
    EVT_CHAN_CMD_MOTION = 0,
    EVT_CHAN_CMD_PLAYBACK = 11,
    EVT_CHAN_CMD_GSENSOR = 13,
    EVT_CHAN_CMD_COLLISION = 128,
    EVT_CHAN_CMD_PARKING = 256,
    EVT_CHAN_CMD_DRIVING = 512,
    // The event manager's own wake-up of its reader (ignored otherwise).
    EVT_CHAN_CMD_READER_WAKE = -1,
};

struct AlarmMsgBody {
    int32_t src;
    int32_t cmd;
    int32_t word[4];
    uint8_t payload[EVT_CHAN_PAYLOAD_SIZE];
};

// Board size 44 bytes; 40 go on the queue. A reply's type is the sender's src.
struct ALARM_MSG_BUF {
    long type;
    AlarmMsgBody body;
};
static_assert(sizeof(AlarmMsgBody) == 40, "event-channel body is 40 bytes");
static_assert(offsetof(AlarmMsgBody, cmd) == 8 - 4, "cmd at board offset 8");
static_assert(offsetof(AlarmMsgBody, word) == 12 - 4, "word 0 at board offset 12");
static_assert(offsetof(AlarmMsgBody, payload) == 28 - 4, "payload at board offset 28");

int AlarmDrvInit(int pid);
int AlarmDrvExit(void);
int AlarmDrvSetPid(int pid);
int AlarmDrvSetQid(int qid);
// Sends one record (type 1, src 0) with the command, four argument words and
// an optional 16-byte payload, blocking. 0, or -1 when the driver is closed
// or the send fails.
int AlarmDrvSendCmd(int cmd, const int32_t words[4], const void *payload);
