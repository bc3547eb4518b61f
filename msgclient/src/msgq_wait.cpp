// Reply time-out of the client library.
//
// System V queues have no timed receive. The caller blocks in msgrcv as
// before; one watcher thread per process, armed with the request's deadline,
// posts a wake record of the caller's own type and tag when the deadline
// passes first. The watcher is only woken when it has nothing to watch, so a
// request in a busy client costs two uncontended lock pairs and no wake-up.
#include "msgq.h"
#include "msgq_wait.h"

#include "msg_util.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWakeCmd = -1;
constexpr auto kResendPause = std::chrono::milliseconds(10);

std::atomic<int> g_reply_timeout_ms{10000};
std::atomic<int32_t> g_tag{0};

struct Watch {
    std::mutex mu;
    std::condition_variable cv;
    bool armed = false;
    bool running = false;
    Clock::time_point deadline;
    Clock::time_point sleeping_until = Clock::time_point::max();
    int queue_id = -1;
    long type = 0;
    int32_t tag = 0;
};

// Kept for the process's life: the detached watcher may still use it while
// the process exits.
Watch &watch()
{
    static Watch *const w = new Watch();
    return *w;
}

bool post_wake(int queue_id, long type, int32_t tag)
{
    SYSTEM_MSG_BUF wake;
    memset(&wake, 0, sizeof wake);
    wake.des = type;
    wake.body.cmd = kWakeCmd;
    wake.body.reserved = tag;
    return msg_send_rec(queue_id, wake, IPC_NOWAIT) == 0;
}

void watcher(Watch &w)
{
    std::unique_lock<std::mutex> lock(w.mu);
    for (;;) {
        if (!w.armed) {
            w.sleeping_until = Clock::time_point::max();
            w.cv.wait(lock);
            continue;
        }
        if (Clock::now() < w.deadline) {
            w.sleeping_until = w.deadline;
            w.cv.wait_until(lock, w.deadline);
            continue;
        }
        // A full queue refuses the wake; try again shortly.
        if (post_wake(w.queue_id, w.type, w.tag)) {
            w.armed = false;
        } else {
            w.sleeping_until = Clock::now() + kResendPause;
            w.cv.wait_until(lock, w.sleeping_until);
        }
    }
}

void arm(int queue_id, long type, int32_t tag, Clock::time_point deadline)
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mu);
    if (!w.running) {
        std::thread(watcher, std::ref(w)).detach();
        w.running = true;
    }
    w.armed = true;
    w.deadline = deadline;
    w.queue_id = queue_id;
    w.type = type;
    w.tag = tag;
    if (deadline < w.sleeping_until)
        w.cv.notify_one();
}

void disarm()
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mu);
    w.armed = false;
}

// A send that meets a full queue (a daemon that stopped reading) waits only
// until the deadline.
bool send_bounded(int queue_id, const SYSTEM_MSG_BUF &msg, bool bounded, Clock::time_point deadline)
{
    if (!bounded)
        return msg_send_rec(queue_id, msg) == 0;
    while (msg_send_rec(queue_id, msg, IPC_NOWAIT) != 0) {
        if (errno != EAGAIN || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes records of the caller's type until the one of the tag: the reply,
// or the watcher's wake (time-out).
int receive_tagged(int queue_id, SYSTEM_MSG_BUF &msg, int process_id, int32_t tag)
{
    for (;;) {
        if (msg_recv_rec(queue_id, msg, process_id) < 0)
            return -1;
        if (msg.body.reserved != tag)
            continue;
        return msg.body.cmd == kWakeCmd ? -1 : 0;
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
    bool bounded = ms > 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? ms : 0);
    int32_t tag = msg.body.reserved;
    if (!send_bounded(queue_id, msg, bounded, deadline))
        return -1;
    if (!bounded)
        return receive_tagged(queue_id, msg, process_id, tag);
    arm(queue_id, process_id, tag, deadline);
    int r = receive_tagged(queue_id, msg, process_id, tag);
    disarm();
    return r;
}
