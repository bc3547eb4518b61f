// Reply time-out of the client library.
//
// The request and its reply wait at most the client's reply time-out
// between them; the shared receive is woken at the deadline, so a bounded
// request costs what an unbounded one costs.
#include "msgq.h"
#include "msgq_wait.h"

#include "msg_util.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> g_reply_timeout_ms{10000};
std::atomic<int32_t> g_tag{0};
// The tag of the latest request that timed out while using the window, 0
// when none is owed. Read and written under the client mutex only.
int32_t g_late_window_tag = 0;

// recorderd serves the queue in order: a reply to this tag or a later one
// means the late request was served (or lost) and is done with the window.
void note_reply(int32_t tag)
{
    if (g_late_window_tag != 0 && (int32_t)(tag - g_late_window_tag) >= 0)
        g_late_window_tag = 0;
}

int failure(void) { return (errno == ETIMEDOUT || errno == EAGAIN) ? MSGQ_TIMED_OUT : -1; }

// Takes records of the caller's type until the one of the tag: replies of
// earlier requests that timed out are dropped.
int receive_tagged(int queue_id, SYSTEM_MSG_BUF &msg, int process_id, int32_t tag, MsgDeadline dl)
{
    for (;;) {
        if (msg_recv_rec(queue_id, msg, process_id, dl) < 0)
            return failure();
        note_reply(msg.body.reserved);
        if (msg.body.reserved == tag)
            return 0;
    }
}

} // namespace

int SysDrvSetReplyTimeout(int ms) { return g_reply_timeout_ms.exchange(ms); }

int32_t msgq_next_tag(void)
{
    int32_t tag;
    do {
        tag = g_tag.fetch_add(1, std::memory_order_relaxed) + 1;
    } while (tag == 0);
    return tag;
}

MsgDeadline msgq_reply_deadline(void)
{
    int ms = g_reply_timeout_ms.load();
    return ms > 0 ? msg_deadline_in(ms) : MSG_FOREVER;
}

int msgq_await_late_window(int queue_id, int process_id, MsgDeadline dl)
{
    // The tag stays when the wait runs out: the late request may still be
    // queued at the daemon, and it would write over this one's window.
    // It is cleared by the first reply at or past it, whichever request that
    // reply answers. The tag of a request the daemon lost is cleared only
    // by the reply to a later request that does not write the window: until
    // then each window writer fails after its whole bound without sending,
    // and a client that sends nothing else stays locked out until it
    // restarts.
    while (g_late_window_tag != 0) {
        SYSTEM_MSG_BUF late;
        if (msg_recv_rec(queue_id, late, process_id, dl) < 0)
            return failure();
        note_reply(late.body.reserved);
    }
    return 0;
}

int msgq_send_and_await(int queue_id, SYSTEM_MSG_BUF &msg, int process_id, bool uses_window, MsgDeadline dl)
{
    int32_t tag = msg.body.reserved;
    // A queue full of records of the caller's type (junk, or replies to
    // requests that timed out) loses them first; a send that meets a full
    // queue all the same (a daemon that stopped reading) waits only until
    // the deadline.
    if (msg_request_rec(queue_id, msg, process_id, dl) != 0)
        return failure();
    int r = receive_tagged(queue_id, msg, process_id, tag, dl);
    if (r == MSGQ_TIMED_OUT && uses_window)
        g_late_window_tag = tag;
    return r;
}
