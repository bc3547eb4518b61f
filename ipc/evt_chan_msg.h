// The event channel (key 0x542C7AE6): the records the event manager of
// recorderd reads, from its own senders and from the media framework.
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

// Payload of a playback notice (command 11): the media framework's own
// states (0 idle, 2 running, 3 paused, 4 stopped, 5 seeking) and errors
// (0 none, 1 general, 2 open failed, 3 read failed).
struct PlaybackNoticeWords {
    int32_t duration_ms;
    int32_t position_ms;
    int32_t state;
    int32_t error;
};
static_assert(sizeof(PlaybackNoticeWords) == EVT_CHAN_PAYLOAD_SIZE, "playback notice fills the payload");
enum { MCFW_PLAY_IDLE = 0, MCFW_PLAY_RUNNING = 2, MCFW_PLAY_PAUSED = 3, MCFW_PLAY_STOPPED = 4 };
