#include "msg_deadline.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

int wake_signal(void) { return SIGRTMIN + 4; }

void on_wake(int) {}

// Timers are not inherited by a forked child: a thread's timer made before
// the fork is not the child's.
std::atomic<unsigned> g_fork_generation{0};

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
        pthread_atfork(nullptr, nullptr, [] { g_fork_generation.fetch_add(1); });
    });
}

int64_t now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The calling thread's timer, made at its first bounded wait and deleted
// with the thread.
struct ThreadTimer {
    timer_t id{};
    bool made = false;
    bool failed = false;
    bool in_use = false;
    unsigned generation = 0;

    ~ThreadTimer()
    {
        if (made && generation == g_fork_generation.load())
            timer_delete(id);
    }

    bool ready(void)
    {
        unsigned gen = g_fork_generation.load();
        if (generation != gen)
            made = failed = in_use = false;
        generation = gen;
        if (made || failed)
            return made;
        install_once();
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, wake_signal());
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        struct sigevent sev = {};
        sev.sigev_notify = SIGEV_THREAD_ID;
        sev.sigev_signo = wake_signal();
        sev._sigev_un._tid = gettid();
        made = timer_create(CLOCK_MONOTONIC, &sev, &id) == 0;
        failed = !made;
        return made;
    }
};

thread_local ThreadTimer t_timer;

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
    // A wait inside another wait of the thread polls: one timer per thread.
    if (!t_timer.ready() || t_timer.in_use)
        return;
    struct itimerspec its = {};
    its.it_value.tv_sec = dl.ns / 1000000000LL;
    its.it_value.tv_nsec = dl.ns % 1000000000LL;
    // Again every millisecond after the deadline: a signal that came just
    // before the call blocked is not the last one.
    its.it_interval.tv_nsec = 1000000;
    armed_ = timer_settime(t_timer.id, TIMER_ABSTIME, &its, nullptr) == 0;
    t_timer.in_use = armed_;
}

MsgWakeAt::~MsgWakeAt()
{
    if (!armed_)
        return;
    struct itimerspec off = {};
    timer_settime(t_timer.id, 0, &off, nullptr);
    t_timer.in_use = false;
}
