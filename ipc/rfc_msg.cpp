#include "rfc_msg.h"

#include <cerrno>
#include <ctime>
#include <sys/msg.h>
#include <time.h>

namespace {

long now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000L + ts.tv_nsec / 1000;
}

// Short, growing naps: a prompt peer answers within the first few.
void nap(long &step_us)
{
    struct timespec ts = {0, step_us * 1000};
    nanosleep(&ts, nullptr);
    if (step_us < 2000)
        step_us *= 2;
}

} // namespace

int rfc_send_timed_raw(int id, const void *rec, unsigned long body_size, int timeout_ms)
{
    long deadline = now_us() + timeout_ms * 1000L;
    long step = 50;
    for (;;) {
        if (msgsnd(id, rec, body_size, IPC_NOWAIT) == 0)
            return 0;
        if (errno != EAGAIN && errno != EINTR)
            return -1;
        if (now_us() >= deadline) {
            errno = ETIMEDOUT;
            return -1;
        }
        nap(step);
    }
}

long rfc_recv_timed_raw(int id, void *rec, unsigned long body_size, long type, int timeout_ms)
{
    long deadline = now_us() + timeout_ms * 1000L;
    long step = 50;
    for (;;) {
        ssize_t r = msgrcv(id, rec, body_size, type, IPC_NOWAIT);
        if (r >= 0)
            return (long)r;
        if (errno != ENOMSG && errno != EINTR)
            return -1;
        if (now_us() >= deadline) {
            errno = ETIMEDOUT;
            return -1;
        }
        nap(step);
    }
}
