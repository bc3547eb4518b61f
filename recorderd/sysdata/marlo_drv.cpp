// The media-framework request channel: open, close, the exchange and the
// readiness poll.
#include "marlo_drv.h"

#include "cbb_util.h"
#include "marlo_internal.h"
#include "msg_util.h"
#include "sem_util.h"
#include "shm_util.h"

#include "platform/physmem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Carries commands to the media framework over a message queue and matches each reply to its
// command. MarloDrvInit must succeed first; a null mutex marks the channel as closed, and requests
// then fail with -1. The Send and Query helpers fill a zeroed message and pass it to
// marlo_exchange, which holds the mutex while locked_exchange places any bulk payload in shared
// memory, sends, and waits for the answer. MarloDrv_PollReady uses the same queue and mutex but
// never waits for a reply.
struct MarloChannel {
    std::atomic<int> proc_id{1};
    std::atomic<int> qid{-1};
    std::atomic<int> cmem{0};
    std::atomic<SemHandl_t> mutex{nullptr};
    // One flag per gate, 1 until marlo_gate has seen the framework's initialisation finished.
    std::atomic<int> unconfirmed[3] = {{1}, {1}, {1}};
    std::atomic<int> wait_ms{MARLO_REPLY_WAIT_MS};
};

MarloChannel g_ch;
MarloCalState g_cal;

// Undoes the early steps of a failed MarloDrvInit; the mutex is left to the caller.
void close_half_open(void)
{
    plat_cmem_exit();
    g_ch.cmem.store(0);
    g_ch.proc_id.store(1);
}

// Receives the reply of command cmd within the channel's wait; replies to
// other commands (left over from a readiness poll that gave up waiting, or
// from a request that timed out) are dropped.
int exchange_wait(const MarloXfer *x) { return x && x->wait_ms > 0 ? x->wait_ms : g_ch.wait_ms.load(); }

// A wait of 0 or less has no limit.
MsgDeadline wait_deadline(int wait) { return wait > 0 ? msg_deadline_in(wait) : MSG_FOREVER; }

bool receive_reply(MarloDrvMsg &m, int cmd, int pid, int wait)
{
    // The deadline is fixed once for the whole loop, so stale replies cannot stretch it: with a
    // 500 ms wait, one dropped after 300 ms leaves 200 ms.
    MsgDeadline dl = wait_deadline(wait);
    for (;;) {
        if (msg_recv_rec(g_ch.qid.load(), m, pid, dl) < 0) {
            if (errno == ETIMEDOUT)
                fprintf(stderr, "MarloDrv: no reply to %d within %d ms\n", cmd, wait);
            return false;
        }
        if (m.body.cmd == cmd)
            return true;
        fprintf(stderr, "MarloDrv: stale reply %d dropped (waiting for %d)\n", m.body.cmd, cmd);
    }
}

// Runs with the mutex held. The window offset depends on the process id alone, so two requests at
// once would overwrite each other's payload.
bool locked_exchange(MarloDrvMsg &m, int cmd, int pid, const MarloXfer *x)
{
    if (x && x->window) {
        int off = ShmWindowOffset(pid);
        if (!ShmWindowFits(pid, off, x->window_len) || ShareMemWrite(off, x->window, x->window_len) != 0)
            return false;
        // The queue message carries only the offset of the payload; it is set before before_send
        // runs, so that hook sees the final value.
        m.body.u.word[0] = off;
    }
    if (x && x->before_send)
        x->before_send(m);
    // Sending and receiving each get the full wait, so a request can take up to twice that time.
    if (msg_request_rec(g_ch.qid.load(), m, pid, wait_deadline(exchange_wait(x))) != 0)
        return false;
    // No reply is read here, so m still holds the request when the caller gets it back.
    if (x && x->one_way)
        return true;
    if (!receive_reply(m, cmd, pid, exchange_wait(x)))
        return false;
    // Still under the mutex, so the hook can read shared memory before another request reuses the
    // window.
    if (x && x->after_reply)
        x->after_reply(m);
    return true;
}

} // namespace

MarloCalState *MarloDrv_CalState(void) { return &g_cal; }

int MarloDrv_IsOpen(void) { return g_ch.mutex.load() != nullptr; }

// Returns the previous wait so a caller can restore it. A value of 0 or less removes the limit for
// requests that bring no positive wait of their own.
int MarloDrv_SetReplyTimeout(int ms) { return g_ch.wait_ms.exchange(ms); }

// Accepts ids 1 to 20. It can be called again while open: the memory setup and the mutex are kept,
// and the queue is looked up anew.
int MarloDrvInit(int id)
{
    if (id < 1 || id > 20) {
        g_ch.proc_id.store(1);
        return -1;
    }
    g_ch.proc_id.store(id);
    fprintf(stderr, "%s: %d\n", "MarloDrvInit", id);
    if (!g_ch.cmem.load()) {
        if (plat_cmem_init() != 0) {
            g_ch.proc_id.store(1);
            return -1;
        }
        g_ch.cmem.store(1);
    }
    if (!g_ch.mutex.load()) {
        SemHandl_t m = MakeSem();
        if (!m) {
            close_half_open();
            return -1;
        }
        g_ch.mutex.store(m);
    }
    int qid = Msg_Init(MARLO_MSG_KEY);
    if (qid < 0) {
        // The mutex is taken out of the channel before it is destroyed, so MarloDrv_IsOpen reports
        // closed after a failed call.
        DestroySem(g_ch.mutex.exchange(nullptr));
        close_half_open();
        return -1;
    }
    g_ch.qid.store(qid);
    // Handed on only once the queue is open; a failed call leaves both earlier values in place.
    SetMarloClientId(id);
    SetMarloQueueId(qid);
    return 0;
}

int MarloDrvExit(void)
{
    fprintf(stderr, "%s: %d\n", "MarloDrvExit", g_ch.proc_id.load());
    g_ch.proc_id.store(1);
    DestroySem(g_ch.mutex.exchange(nullptr));
    // The exchange ties plat_cmem_exit to an earlier successful plat_cmem_init, even if this is
    // called twice.
    if (g_ch.cmem.exchange(0))
        plat_cmem_exit();
    return 0;
}

// The caller fills the payload; this sets the header, and on success m holds the reply unless the
// request is one-way. Each failure also leaves -1 in m.body.result.
int marlo_exchange(MarloDrvMsg &m, int cmd, const MarloXfer *x)
{
    SemHandl_t mutex = g_ch.mutex.load();
    int pid = g_ch.proc_id.load();
    m.mtype = MARLO_MSG_TYPE_REQUEST;
    m.body.cmd = cmd;
    // A one-way request carries 0 instead of the caller's id, since nobody will wait for an
    // answer.
    m.body.pid = (x && x->one_way) ? 0 : pid;
    m.body.result = 0;
    if (!mutex) {
        m.body.result = -1;
        return -1;
    }
    // With if_free set, a busy channel fails at once instead of queueing behind the request in
    // progress.
    if (x && x->if_free) {
        if (SemTryWait(mutex) != 0) {
            m.body.result = -1;
            return -1;
        }
    } else {
        SemWait(mutex);
    }
    bool ok = locked_exchange(m, cmd, pid, x);
    SemRelease(mutex);
    if (!ok) {
        m.body.result = -1;
        return -1;
    }
    return 0;
}

// A framework result of -1 looks the same as a failed exchange; callers that must tell them apart
// use marlo_exchange.
int marlo_result(MarloDrvMsg &m, int cmd, const MarloXfer *x)
{
    return marlo_exchange(m, cmd, x) == 0 ? m.body.result : -1;
}

// Returns the result of the last poll reply found, which may answer an earlier poll, or -1 if none
// has arrived yet.
int MarloDrv_PollReady(void)
{
    SemHandl_t mutex = g_ch.mutex.load();
    if (!mutex)
        return -1;
    int pid = g_ch.proc_id.load();
    MarloDrvMsg m{};
    m.mtype = MARLO_MSG_TYPE_REQUEST;
    m.body.cmd = 74;
    m.body.pid = pid;
    // Without the mutex, the drain below could swallow the reply another thread is waiting for.
    SemWait(mutex);
    int result = -1;
    // Never waits: a framework that does not read yet leaves a full queue,
    // which is "not ready", and the start-up's bound stays in force.
    if (msg_send_rec(g_ch.qid.load(), m, MSG_NOW) == 0) {
        // Drain every reply waiting, so answers to earlier polls are gone.
        MarloDrvMsg r{};
        while (msg_recv_rec(g_ch.qid.load(), r, pid, MSG_NOW) >= 0)
            if (r.body.cmd == 74)
                result = r.body.result;
    }
    SemRelease(mutex);
    return result;
}

// which must be 0 to 2. Once a gate has passed it stays confirmed and the framework is not asked
// again, though a closed channel still fails it.
bool marlo_gate(int which)
{
    if (!g_ch.mutex.load())
        return false;
    if (g_ch.unconfirmed[which].load()) {
        // Starting from zeros means a record that is not filled in counts as not ready.
        int rec[5] = {0, 0, 0, 0, 0};
        GetMcfwInitDone(rec);
        if (rec[0] == 0)
            return false;
        g_ch.unconfirmed[which].store(0);
    }
    return true;
}

// ---- generic requests ----

int MarloDrv_SendNone(int cmd)
{
    MarloDrvMsg m{};
    return marlo_result(m, cmd);
}

int MarloDrv_SendByte(int cmd, int value)
{
    MarloDrvMsg m{};
    // Only the low byte travels, so 300 is sent as 44; the rest of the payload stays zero.
    m.body.u.data[0] = (uint8_t)value;
    return marlo_result(m, cmd);
}

int MarloDrv_SendWord(int cmd, int value)
{
    MarloDrvMsg m{};
    m.body.u.word[0] = value;
    return marlo_result(m, cmd);
}

int MarloDrv_SendRecord(int cmd, const void *record, int length)
{
    // A length of 0 is accepted and sends an all-zero payload.
    if (!record || length < 0 || length > MARLO_DATA_SIZE)
        return -1;
    MarloDrvMsg m{};
    memcpy(m.body.u.data, record, (size_t)length);
    return marlo_result(m, cmd);
}

// For payloads too big for the message itself. The payload is copied to shared memory during the
// call, so the caller may reuse its buffer afterwards.
int MarloDrv_SendWindow(int cmd, const void *payload, int length)
{
    if (!payload || length < 0 || length > MARLO_WINDOW_MAX)
        return -1;
    MarloDrvMsg m{};
    MarloXfer x;
    x.window = payload;
    x.window_len = length;
    return marlo_result(m, cmd, &x);
}

int MarloDrv_SendText56(const void *text, int length)
{
    // The length word takes the first four payload bytes, which is why the limit is
    // MARLO_DATA_SIZE - 4.
    if (!text || length < 0 || length > MARLO_DATA_SIZE - 4)
        return -1;
    MarloDrvMsg m{};
    m.body.u.word[0] = length;
    memcpy(m.body.u.data + 4, text, (size_t)length);
    return marlo_result(m, 56);
}

// The answer is the reply's first payload word, not its result field, so a word of -1 cannot be
// told from a failed exchange.
int MarloDrv_QueryWord(int cmd)
{
    MarloDrvMsg m{};
    return marlo_exchange(m, cmd) == 0 ? m.body.u.word[0] : -1;
}
