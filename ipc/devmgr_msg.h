// Records and codes of the board's device-manager daemon queue (key
// 0x32335): shared by the daemon's client and the simulated device manager.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    DEVMGR_KEY = 0x32335,
    DEVMGR_REQ_TYPE = 0x3101,
    DEVMGR_PAYLOAD_SIZE = 68,
    DEVMGR_REPLY_SIZE = 52,
    DEVMGR_RECORD_SIZE = 120, // a caller's record: payload, then reply data
    DEVMGR_MAX_LISTENERS = 10,
    // How long the device manager may take to appear or to answer before
    // the board's recovery path runs (it never answering would otherwise
    // hang the start-up with the watchdog starved).
    DEVMGR_ANSWER_LIMIT_MS = 60000,
};

enum {
    DEVMGR_CMD_OPEN = 0,
    DEVMGR_CMD_CLOSE = 1,
    DEVMGR_CMD_START = 2,
    DEVMGR_CMD_STOP = 3,
    DEVMGR_CMD_SET_PROPERTY = 4,
    DEVMGR_CMD_SET_MASK = 6,
    DEVMGR_CMD_REGISTER = 7,
    DEVMGR_CMD_DEREGISTER = 8,
    DEVMGR_CMD_CONTROL = 9,
    DEVMGR_CMD_QUERY = 10,
};

// The wire record after its type word (board bytes 4..143).
struct DevMgrBody {
    int32_t client_id;
    int32_t cmd;
    uint8_t zero[8];
    int32_t result;
    uint8_t payload[DEVMGR_PAYLOAD_SIZE];
    uint8_t reply[DEVMGR_REPLY_SIZE];
};
struct DevMgrMsg {
    long mtype;
    DevMgrBody body;
};
static_assert(sizeof(DevMgrBody) == 144 - 4, "device-manager record is 144 bytes");
static_assert(offsetof(DevMgrBody, client_id) == 4 - 4, "client id at 4");
static_assert(offsetof(DevMgrBody, cmd) == 8 - 4, "command at 8");
static_assert(offsetof(DevMgrBody, result) == 20 - 4, "result at 20");
static_assert(offsetof(DevMgrBody, payload) == 24 - 4, "payload at 24");
static_assert(offsetof(DevMgrBody, reply) == 92 - 4, "reply data at 92");

// A notification on a listener's queue: type = device type, then the source.
struct DevMgrNotiBody {
    int32_t source;
};
struct DevMgrNoti {
    long mtype;
    DevMgrNotiBody body;
};
static_assert(sizeof(DevMgrNotiBody) == 4, "a notification carries one word");
// The longest record a listener takes as a notification.
enum { DEVMGR_NOTI_MAX = 64 };
