#include "msg_deadline.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int wake_signal(void) { return SIGRTMIN + 4; }

int64_t now_ns(void)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

Clock::time_point at_ns(int64_t ns)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

void on_wake(int) {}

// Again this often while a woken wait has not ended: a signal that came
// just before its call blocked is not the last one.
constexpr int64_t kRewakeNs = 1000000;

struct Wait {
    pthread_t thread;
    int64_t deadline_ns;
};

// One watcher thread per process for every bounded wait. A wait registers
// its thread and deadline; the watcher sleeps until the earliest deadline
// and sends that thread the wake signal, which ends its blocked call with
// EINTR. Registering costs a lock pair, and wakes the watcher only when the
// new deadline is earlier than the one it sleeps towards.
struct Watcher {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Wait> waits;
    bool running = false;
    int64_t sleeping_until = INT64_MAX;

    void run(void)
    {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            int64_t now = now_ns();
            int64_t next = INT64_MAX;
            for (Wait &w : waits) {
                if (w.deadline_ns <= now) {
                    pthread_kill(w.thread, wake_signal());
                    w.deadline_ns = now + kRewakeNs;
                }
                next = w.deadline_ns < next ? w.deadline_ns : next;
            }
            sleeping_until = next;
            if (next == INT64_MAX)
                changed.wait(l);
            else
                changed.wait_until(l, at_ns(next));
        }
    }
};

// Kept for the process's life: the detached watcher uses it until the end.
Watcher *g_watcher = new Watcher();

void install_once(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa = {};
        sa.sa_handler = on_wake;
        sigemptyset(&sa.sa_mask);
        // Other calls of the thread go on; msgrcv and msgsnd never restart.
        sa.sa_flags = SA_RESTART;
        sigaction(wake_signal(), &sa, nullptr);
        // A forked child has no watcher thread: it starts one of its own.
        pthread_atfork(nullptr, nullptr, [] { g_watcher = new (std::nothrow) Watcher(); });
    });
}

// The wake signal reaches the calling thread.
void unblock_once(void)
{
    thread_local bool done = false;
    if (done)
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, wake_signal());
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    done = true;
}

// A wait inside another wait of the same thread polls: one entry per thread.
thread_local bool t_waiting = false;

bool add_wait(int64_t deadline_ns)
{
    install_once();
    Watcher *w = g_watcher;
    if (!w || t_waiting)
        return false;
    unblock_once();
    std::lock_guard<std::mutex> l(w->lock);
    if (!w->running) {
        try {
            std::thread([w] { w->run(); }).detach();
        } catch (...) {
            return false;
        }
        w->running = true;
    }
    w->waits.push_back(Wait{pthread_self(), deadline_ns});
    if (deadline_ns < w->sleeping_until) {
        w->sleeping_until = deadline_ns;
        w->changed.notify_one();
    }
    t_waiting = true;
    return true;
}

void remove_wait(void)
{
    Watcher *w = g_watcher;
    std::lock_guard<std::mutex> l(w->lock);
    pthread_t me = pthread_self();
    for (size_t i = 0; i < w->waits.size(); ++i)
        if (pthread_equal(w->waits[i].thread, me)) {
            w->waits[i] = w->waits.back();
            w->waits.pop_back();
            break;
        }
    t_waiting = false;
}

} // namespace

MsgDeadline msg_deadline_in(int ms)
{
    if (ms < 0)
        return MSG_FOREVER;
    return MsgDeadline{now_ns() + ms * 1000000LL};
}

bool msg_deadline_passed(MsgDeadline dl)
{
    if (dl.ns == MSG_FOREVER.ns)
        return false;
    return dl.ns <= 0 || now_ns() >= dl.ns;
}

MsgWakeAt::MsgWakeAt(MsgDeadline dl)
{
    if (dl.ns <= 0 || dl.ns == MSG_FOREVER.ns)
        return;
    armed_ = add_wait(dl.ns);
}

MsgWakeAt::~MsgWakeAt()
{
    if (armed_)
        remove_wait();
}
