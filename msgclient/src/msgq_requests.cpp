// The request functions of commands 0 to 749, made from the request tables.
#include "msgq.h"
#include "msgq_exchange.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The entry's index in kCommands is its command number. The name stays null for generic commands;
// named ones use it in their log lines and to match a field id in msgq_multi_request.
struct MsgqCommand {
    MsgqForm form;
    MsgqLog log;
    const char *name;
};

// These translate the form words of the generic table into exchange forms. SC is the one that
// changes: it is exchanged as W but gets no SysMsgSet_ function below.
#define MSGQ_GENERIC_FORM_G0 MSGQ_FORM_G0
#define MSGQ_GENERIC_FORM_V MSGQ_FORM_V
#define MSGQ_GENERIC_FORM_V0 MSGQ_FORM_V0
#define MSGQ_GENERIC_FORM_W MSGQ_FORM_W
#define MSGQ_GENERIC_FORM_SC MSGQ_FORM_W
#define MSGQ_GENERIC_FORM_WN MSGQ_FORM_WN
#define MSGQ_GENERIC_FORM_WR MSGQ_FORM_WR
#define MSGQ_GENERIC_FORM_WORD MSGQ_FORM_WORD
#define MSGQ_GENERIC_FORM_QUIT MSGQ_FORM_QUIT
#define MSGQ_GENERIC_FORM_NONE MSGQ_FORM_NONE

// Runs at compile time, so a row whose command is outside the array stops the build. Commands
// without a row keep the NONE form, and a named row replaces a generic row of the same command
// because it is written later.
constexpr std::array<MsgqCommand, MSGQ_COMMAND_COUNT> build_commands()
{
    std::array<MsgqCommand, MSGQ_COMMAND_COUNT> t{};
    for (auto &c : t)
        c = {MSGQ_FORM_NONE, MSGQ_LOG_NONE, nullptr};
#define MSGQ_GENERIC_ROW(cmd, form) t[cmd] = {MSGQ_GENERIC_FORM_##form, MSGQ_LOG_NONE, nullptr};
    MSGQ_GENERIC_REQUESTS(MSGQ_GENERIC_ROW)
#undef MSGQ_GENERIC_ROW
#define MSGQ_NAMED_ROW(name, cmd, form, log, kind) t[cmd] = {MSGQ_FORM_##form, MSGQ_LOG_##log, #name};
    MSGQ_NAMED_REQUESTS(MSGQ_NAMED_ROW)
#undef MSGQ_NAMED_ROW
    return t;
}

constexpr std::array<MsgqCommand, MSGQ_COMMAND_COUNT> kCommands = build_commands();

// The branches differ only in the exact text, down to the blank before the line end. Keep them
// apart if the log output must stay the same.
void log_start(const MsgqCommand &c, const void *data, int count)
{
    switch (c.log) {
    case MSGQ_LOG_STD:
    case MSGQ_LOG_START:
        printf("==== SYS_INF ==== %s] Start \n", c.name);
        break;
    case MSGQ_LOG_REG:
    case MSGQ_LOG_REG_START:
        printf("==== SYS_INF ==== %s] Start\n", c.name);
        break;
    case MSGQ_LOG_BANG:
        printf("==== SYS_INF ==== %s] Start !!\n", c.name);
        break;
    case MSGQ_LOG_OPEN: {
        printf("==== SYS_INF ==== %s] Start \n", c.name);
        // The path need not end in a zero within the caller's count.
        const char *path = static_cast<const char *>(data);
        // The length is bounded by count, and %.*s prints at most n characters, so neither step
        // reads past the caller's buffer. A null path or a count of 0 or less gives n = 0 and
        // prints an empty pair of brackets.
        int n = (path && count > 0) ? (int)strnlen(path, (size_t)count) : 0;
        printf("VideoPlayOpen [%.*s] \n", n, n ? path : "");
        break;
    }
    case MSGQ_LOG_NONE:
        break;
    }
}

// The two START kinds log no end line. For the others it is written even when the exchange failed.
void log_end(const MsgqCommand &c)
{
    if (c.log == MSGQ_LOG_STD || c.log == MSGQ_LOG_REG || c.log == MSGQ_LOG_BANG || c.log == MSGQ_LOG_OPEN)
        printf("==== SYS_INF ==== %s] End\n", c.name);
}

// The range test must come before the table lookup, because msgq_field_command passes on -1 for an
// unknown field id.
bool has_request(int cmd) { return cmd >= 0 && cmd < MSGQ_COMMAND_COUNT && kCommands[cmd].form != MSGQ_FORM_NONE; }

} // namespace

int msgq_command_request(int cmd, const void *out, void *in, int count)
{
    if (!has_request(cmd))
        return -1;
    const MsgqCommand &c = kCommands[cmd];
    // Quit carries no data and waits for no reply, so it leaves before the log lines and the
    // exchange, and both buffers are ignored.
    if (c.form == MSGQ_FORM_QUIT)
        return msgq_quit();
    log_start(c, out, count);
    int result = msgq_exchange(cmd, c.form, out, in, count);
    log_end(c);
    return result;
}

int msgq_multi_request(const char *name, unsigned int field_id, void *data, int count)
{
    printf("==== SYS_INF ==== %s] Start \n", name);
    int cmd = msgq_field_command(field_id);
    // A field id of another request is refused even if its command exists. The null test protects
    // strcmp from generic rows. A refusal here leaves a start line in the log without an end line.
    if (!has_request(cmd) || !kCommands[cmd].name || strcmp(kCommands[cmd].name, name) != 0)
        return -1;
    const MsgqCommand &c = kCommands[cmd];
    int result = msgq_exchange(cmd, c.form, data, data, count);
    log_end(c);
    return result;
}

// The generic table is expanded a second time, now into one function per row: the form word picks
// the macro that writes it. Get functions pass no source and Set functions no destination, which
// the exchange accepts because their forms never use that side.
#define MSGQ_DEF_GENERIC(cmd, form) MSGQ_DEF_##form(cmd)
#define MSGQ_DEF_GET(cmd) \
    int SysMsgGet_##cmd(void *buf, int length) { return msgq_command_request(cmd, nullptr, buf, length); }
#define MSGQ_DEF_SET(cmd) \
    int SysMsgSet_##cmd(const void *data, int length) { return msgq_command_request(cmd, data, nullptr, length); }
#define MSGQ_DEF_G0(cmd) MSGQ_DEF_GET(cmd)
#define MSGQ_DEF_V(cmd) MSGQ_DEF_GET(cmd)
#define MSGQ_DEF_V0(cmd) MSGQ_DEF_GET(cmd)
#define MSGQ_DEF_W(cmd) MSGQ_DEF_SET(cmd)
#define MSGQ_DEF_WN(cmd) MSGQ_DEF_SET(cmd)
// The reply overwrites the data that were sent, as both pointers are the same buffer.
#define MSGQ_DEF_WR(cmd) \
    int SysMsgSet_##cmd(void *buf, int length) { return msgq_command_request(cmd, buf, buf, length); }
// The value itself travels in the count argument, so no buffer is needed. Success returns 4, not
// 0.
#define MSGQ_DEF_WORD(cmd) \
    int SysMsgSet_##cmd(const int *value) { return value ? msgq_command_request(cmd, nullptr, nullptr, *value) : -1; }
// Rows of these forms expand to nothing.
#define MSGQ_DEF_SC(cmd)
#define MSGQ_DEF_QUIT(cmd)
#define MSGQ_DEF_NONE(cmd)
MSGQ_GENERIC_REQUESTS(MSGQ_DEF_GENERIC)

#define MSGQ_DEF_NAMED(name, cmd, form, log, kind) MSGQ_DEF_NAMED_##kind(name, cmd)
#define MSGQ_DEF_NAMED_ONE(name, cmd) \
    int name(void *data, int length) { return msgq_command_request(cmd, data, data, length); }
#define MSGQ_DEF_NAMED_MULTI(name, cmd)
MSGQ_NAMED_REQUESTS(MSGQ_DEF_NAMED)

#define MSGQ_DEF_MULTI(name) \
    int name(unsigned int field_id, void *data, int length) \
    { \
        return msgq_multi_request(#name, field_id, data, length); \
    }
MSGQ_MULTI_REQUESTS(MSGQ_DEF_MULTI)

int SysMsgSetCmd(const void *data, int length, int cmd)
{
    // Skips the command table, so the command is neither checked nor logged and is sent as W
    // whatever form its row has. Returns the reply's length, or -1.
    return msgq_exchange(cmd, MSGQ_FORM_W, data, nullptr, length);
}

int SysMsgQuit(void) { return msgq_quit(); }
