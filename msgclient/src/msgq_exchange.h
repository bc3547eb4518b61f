// Inside the client library: the message exchange and what each command's
// request does with it.
#pragma once
#include <cstdint>

// Forms of exchange; the tags of msgq_request_table.h.
enum MsgqForm : uint8_t {
    MSGQ_FORM_NONE,
    MSGQ_FORM_W,
    MSGQ_FORM_WN,
    MSGQ_FORM_WR,
    MSGQ_FORM_WORD,
    MSGQ_FORM_G,
    MSGQ_FORM_GW,
    MSGQ_FORM_G0,
    MSGQ_FORM_V,
    MSGQ_FORM_V0,
    MSGQ_FORM_GI,
    MSGQ_FORM_X,
    MSGQ_FORM_IR,
    MSGQ_FORM_IN,
    MSGQ_FORM_I,
    MSGQ_FORM_I0,
    MSGQ_FORM_QUIT,
};

// Log lines of the named requests.
enum MsgqLog : uint8_t {
    MSGQ_LOG_NONE,
    MSGQ_LOG_STD,
    MSGQ_LOG_START,
    MSGQ_LOG_REG,
    MSGQ_LOG_REG_START,
    MSGQ_LOG_BANG,
    MSGQ_LOG_OPEN,
};

enum { MSGQ_COMMAND_COUNT = 750 };

// One exchange of the form for the command: `out` holds what is sent, `in`
// receives what comes back, `count` is the caller's length (for WORD, the
// value itself). Returns the form's result, or -1 when the client is closed,
// the count does not fit where the data go, the exchange fails or the
// reply's data do not fit the caller's window.
int msgq_exchange(int cmd, MsgqForm form, const void *out, void *in, int count);
// Sends the quit command; 0 or -1.
int msgq_quit(void);

// The request of a command (with its log lines); -1 for one without.
int msgq_command_request(int cmd, const void *out, void *in, int count);
// The request shared by several commands: the command comes from the field
// id, which must be one of those the named request serves.
int msgq_multi_request(const char *name, unsigned int field_id, void *data, int count);

// The command that a field id leads to, or -1 when it has none.
int msgq_field_command(unsigned int field_id);
