// Client set-up and the message exchange with recorderd.
#include "msgq.h"
#include "msgq_exchange.h"
#include "msgq_wait.h"

#include "msg_util.h"
#include "sem_util.h"
#include "shm_util.h"
#include "sys_msg.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace {

// Client state, one set per process. Process id 0 before the first open,
// 1 after a failed open or a close.
std::atomic<int> g_process_id{0};
std::atomic<int> g_queue_id{-1};
std::atomic<SemHandl_t> g_client_mutex{nullptr};
// Held (shared) by a request from loading the client mutex until it holds
// it, and (alone) by the close while it takes the mutex away: a close never
// frees the mutex between a request's load and its wait.
std::shared_mutex g_mutex_gate;

// The client mutex, held; null when the client has none.
SemHandl_t take_client_mutex(void)
{
    std::shared_lock<std::shared_mutex> gate(g_mutex_gate);
    SemHandl_t mutex = g_client_mutex.load();
    if (mutex && SemWait(mutex) != 0)
        return nullptr;
    return mutex;
}

enum { QUIT_SEND_WAIT_MS = 10000 };

enum Place : uint8_t { NOWHERE, WINDOW, INLINE };
enum LengthWord : uint8_t { LEN_COUNT, LEN_ZERO };
enum Result : uint8_t {
    RES_LENGTH,  // the reply's length
    RES_ZERO,    // 0 unless refused
    RES_FOUR,    // 4 unless refused (value in the length word)
    RES_MATCH,   // 0 when the reply's length is the caller's, else -1
    RES_CHECK,   // as RES_MATCH, copying the reply's data
    RES_CLAMP,   // copies min(caller's, reply's) and returns it
    RES_CLAMP0,  // as RES_CLAMP, returning 0 unless refused
};

struct FormRule {
    LengthWord length;
    bool window_offset;
    Place out;
    Place in;
    Result result;
};

constexpr FormRule form_rule(MsgqForm form)
{
    switch (form) {
    case MSGQ_FORM_W: return {LEN_COUNT, true, WINDOW, NOWHERE, RES_LENGTH};
    case MSGQ_FORM_WN: return {LEN_COUNT, true, WINDOW, NOWHERE, RES_MATCH};
    case MSGQ_FORM_WR: return {LEN_COUNT, true, WINDOW, WINDOW, RES_CHECK};
    case MSGQ_FORM_WORD: return {LEN_COUNT, false, NOWHERE, NOWHERE, RES_FOUR};
    case MSGQ_FORM_G: return {LEN_COUNT, false, NOWHERE, WINDOW, RES_CHECK};
    case MSGQ_FORM_GW: return {LEN_COUNT, true, NOWHERE, WINDOW, RES_CHECK};
    case MSGQ_FORM_G0: return {LEN_ZERO, false, NOWHERE, WINDOW, RES_CHECK};
    case MSGQ_FORM_V: return {LEN_ZERO, false, NOWHERE, WINDOW, RES_CLAMP};
    case MSGQ_FORM_V0: return {LEN_ZERO, false, NOWHERE, WINDOW, RES_CLAMP0};
    case MSGQ_FORM_GI: return {LEN_COUNT, false, NOWHERE, INLINE, RES_CHECK};
    case MSGQ_FORM_X: return {LEN_COUNT, false, INLINE, INLINE, RES_CHECK};
    case MSGQ_FORM_IR: return {LEN_COUNT, true, INLINE, WINDOW, RES_CHECK};
    case MSGQ_FORM_IN: return {LEN_COUNT, true, INLINE, NOWHERE, RES_MATCH};
    case MSGQ_FORM_I: return {LEN_COUNT, true, INLINE, NOWHERE, RES_LENGTH};
    case MSGQ_FORM_I0: return {LEN_COUNT, true, INLINE, NOWHERE, RES_ZERO};
    default: return {LEN_ZERO, false, NOWHERE, NOWHERE, RES_LENGTH};
    }
}

bool valid_process_id(long id) { return id >= SHM_FIRST_PID && id <= SHM_LAST_PID; }

// The count must fit where the data go or come from, and a buffer must be
// there for it. WORD carries a value, not a count.
bool count_fits(const FormRule &r, MsgqForm form, const void *out, const void *in, int count)
{
    if (form == MSGQ_FORM_WORD)
        return true;
    int limit = (r.out == INLINE || r.in == INLINE) ? (int)SYS_MSG_DATA_SIZE : (int)SHM_WINDOW_SIZE;
    if (count < 0 || count > limit)
        return false;
    if (count > 0 && ((r.out != NOWHERE && !out) || (r.in != NOWHERE && !in)))
        return false;
    return true;
}

bool put_outgoing(const FormRule &r, int window, SYSTEM_MSG_BUF &msg, const void *out, int count)
{
    if (count == 0 || r.out == NOWHERE)
        return true;
    if (r.out == INLINE) {
        memcpy(msg.body.data, out, (size_t)count);
        return true;
    }
    return ShareMemWrite(window, out, count) == 0;
}

// Reply data are taken only from inside the caller's own window or the
// record's inline area.
bool take_incoming(const FormRule &r, int process_id, const SYSTEM_MSG_BUF &msg, void *in, int n)
{
    if (n == 0)
        return true;
    if (r.in == INLINE) {
        memcpy(in, msg.body.data, (size_t)n);
        return true;
    }
    if (!ShmWindowFits(process_id, msg.body.offset, n))
        return false;
    return ShareMemRead(msg.body.offset, in, n) == 0;
}

int reply_result(const FormRule &r, int process_id, const SYSTEM_MSG_BUF &msg, void *in, int count)
{
    int reply = msg.body.length;
    switch (r.result) {
    case RES_LENGTH: return reply;
    case RES_ZERO: return reply == -1 ? -1 : 0;
    case RES_FOUR: return (reply == -1 && count != -1) ? -1 : 4;
    case RES_MATCH: return reply == count ? 0 : -1;
    case RES_CHECK:
        if (reply != count)
            return -1;
        return take_incoming(r, process_id, msg, in, count) ? 0 : -1;
    case RES_CLAMP:
    case RES_CLAMP0: {
        int n = std::min(count, reply);
        if (n > 0 && !take_incoming(r, process_id, msg, in, n))
            return -1;
        return (r.result == RES_CLAMP0 && n >= 0) ? 0 : n;
    }
    }
    return -1;
}

// Send and receive under the client mutex. The reply is the one record that
// carries the request's tag, so a reply that comes after its request timed
// out is never taken by the next one; a failed send or receive, or no reply
// within the reply time-out, fails the request.
int locked_exchange(const FormRule &r, int queue_id, int process_id, SYSTEM_MSG_BUF &msg, const void *out,
                    void *in, int count)
{
    if (!put_outgoing(r, ShmWindowOffset(process_id), msg, out, count))
        return -1;
    if (msgq_send_and_await(queue_id, msg, process_id) < 0)
        return -1;
    return reply_result(r, process_id, msg, in, count);
}

} // namespace

int msgq_exchange(int cmd, MsgqForm form, const void *out, void *in, int count)
{
    const FormRule r = form_rule(form);
    int process_id = g_process_id.load();
    int queue_id = g_queue_id.load();
    if (!valid_process_id(process_id) || queue_id < 0 || !g_client_mutex.load() ||
        !count_fits(r, form, out, in, count))
        return -1;

    SYSTEM_MSG_BUF msg;
    memset(&msg, 0, sizeof msg);
    msg.des = SYS_MSG_TYPE_SERVER;
    msg.body.cmd = cmd;
    msg.body.src = process_id;
    msg.body.length = r.length == LEN_COUNT ? count : 0;
    msg.body.offset = r.window_offset ? ShmWindowOffset(process_id) : 0;

    SemHandl_t mutex = take_client_mutex();
    if (!mutex)
        return -1;
    msg.body.reserved = msgq_next_tag();
    int result = locked_exchange(r, queue_id, process_id, msg, out, in, count);
    SemRelease(mutex);
    return result;
}

int msgq_quit(void)
{
    int queue_id = g_queue_id.load();
    if (!valid_process_id(g_process_id.load()) || queue_id < 0 || !g_client_mutex.load())
        return -1;
    SYSTEM_MSG_BUF msg;
    memset(&msg, 0, sizeof msg);
    msg.des = SYS_MSG_TYPE_SERVER;
    msg.body.cmd = SYS_MSG_QUIT;
    msg.body.src = 0;
    // Bounded: a daemon that stopped reading does not hold the caller.
    return msg_send_rec(queue_id, msg, msg_deadline_in(QUIT_SEND_WAIT_MS)) < 0 ? -1 : 0;
}

static int init_fail(const char *text)
{
    g_process_id.store(1);
    fputs(text, stderr);
    return -1;
}

int SysDrvInit(unsigned int process_id)
{
    if (!valid_process_id(process_id))
        return init_fail("Error:Invalid Parameter\n");
    g_process_id.store((int)process_id);
    if (ShmInitGlobal(SYS_MSG_KEY) < 0)
        return init_fail("Error:Share Memory init fail\n");
    // Kept attached until the close: a request's copies then cost no system
    // call. Without it every copy attaches for itself.
    ShmKeepGlobalAttached();
    if (!g_client_mutex.load()) {
        SemHandl_t made = MakeSem();
        if (!made)
            return init_fail("Error:No more memory to create semaphore\n");
        SemHandl_t none = nullptr;
        if (!g_client_mutex.compare_exchange_strong(none, made))
            DestroySem(made);
    }
    int queue_id = Msg_Init(SYS_MSG_KEY);
    g_queue_id.store(queue_id);
    if (queue_id < 0) {
        DestroySem(g_client_mutex.exchange(nullptr));
        return init_fail("Error:Msg_Init fail\n");
    }
    return 0;
}

int SysDrvClose(void)
{
    g_process_id.store(1);
    SemHandl_t mutex;
    {
        std::unique_lock<std::shared_mutex> gate(g_mutex_gate);
        mutex = g_client_mutex.exchange(nullptr);
    }
    // A request still under way finishes its copies before the area goes.
    if (mutex) {
        SemWait(mutex);
        ShmReleaseGlobal();
        SemRelease(mutex);
    }
    DestroySem(mutex);
    return 0;
}

void SysDrvSetClientId(int process_id) { g_process_id.store(process_id); }

void SysDrvSetQueueId(int queue_id) { g_queue_id.store(queue_id); }
