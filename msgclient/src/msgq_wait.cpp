// Reply time-out of the client library.
//
// The request and its reply wait at most the client's reply time-out
// between them; the shared receive is woken at the deadline, so a bounded
// request costs what an unbounded one costs.
#include "msgq.h"
#include "msgq_wait.h"

#include "msg_util.h"

#include <atomic>

namespace {

std::atomic<int> g_reply_timeout_ms{10000};
std::atomic<int32_t> g_tag{0};

// Takes records of the caller's type until the one of the tag: replies of
// earlier requests that timed out are dropped.
int receive_tagged(int queue_id, SYSTEM_MSG_BUF &msg, int process_id, int32_t tag, MsgDeadline dl)
{
    for (;;) {
        if (msg_recv_rec(queue_id, msg, process_id, dl) < 0)
            return -1;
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

int msgq_send_and_await(int queue_id, SYSTEM_MSG_BUF &msg, int process_id)
{
    int ms = g_reply_timeout_ms.load();
    MsgDeadline dl = ms > 0 ? msg_deadline_in(ms) : MSG_FOREVER;
    int32_t tag = msg.body.reserved;
    // A queue full of records of the caller's type (junk, or replies to
    // requests that timed out) loses them first; a send that meets a full
    // queue all the same (a daemon that stopped reading) waits only until
    // the deadline.
    if (msg_request_rec(queue_id, msg, process_id, dl) != 0)
        return -1;
    return receive_tagged(queue_id, msg, process_id, tag, dl);
}
