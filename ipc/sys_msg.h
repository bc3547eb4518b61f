// The system-message record of the channel of key 0x36F9 (board size 528
// bytes; 524 go on the queue). Requests have type 1; a reply's type is the
// requesting process's id.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    SYS_MSG_KEY = 0x36F9,
    SYS_MSG_DATA_SIZE = 500,
    SYS_MSG_TYPE_SERVER = 1,
    SYS_MSG_QUIT = 254,
};

struct SysMsgBody {
    int32_t cmd;
    int32_t src;
    int32_t shmid;
    int32_t reserved;
    char data[SYS_MSG_DATA_SIZE];
    int32_t length;
    int32_t offset;
};

struct SYSTEM_MSG_BUF {
    long des;
    SysMsgBody body;
};

static_assert(sizeof(SysMsgBody) == 524, "system message body is 524 bytes");
static_assert(offsetof(SysMsgBody, cmd) == 4 - 4, "cmd at board offset 4");
static_assert(offsetof(SysMsgBody, src) == 8 - 4, "src at board offset 8");
static_assert(offsetof(SysMsgBody, shmid) == 12 - 4, "shmid at board offset 12");
static_assert(offsetof(SysMsgBody, data) == 20 - 4, "data at board offset 20");
static_assert(offsetof(SysMsgBody, length) == 520 - 4, "length at board offset 520");
static_assert(offsetof(SysMsgBody, offset) == 524 - 4, "offset at board offset 524");
