#include "msg_util.h"

#include <cerrno>
#include <ctime>
#include <sys/ipc.h>
#include <sys/msg.h>

int Msg_Init(int key)
{
    int id = msgget(key, 0);
    if (id < 0)
        id = msgget(key, IPC_CREAT | 0660);
    return id;
}

int Msg_Send(int id, const void *record, int size)
{
    if (size < 4)
        return -1;
    int r;
    do {
        r = msgsnd(id, record, (size_t)(size - 4), 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t msg_rcv_retry(int id, void *record, size_t body_size, long type, int flags)
{
    ssize_t r;
    do {
        r = msgrcv(id, record, body_size, type, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

int Msg_Receive(int id, int type, void *record, int size)
{
    if (size < 4)
        return -1;
    return (int)msg_rcv_retry(id, record, (size_t)(size - 4), type, 0);
}

int Msg_SendReceive(int id, int type, void *record, int size)
{
    int r = Msg_Send(id, record, size);
    if (r == 0)
        r = Msg_Receive(id, type, record, size);
    return r;
}

int Msg_Remove(int id)
{
    msgctl(id, IPC_RMID, nullptr);
    return 0;
}

int msg_drop_head(int id, long type)
{
    struct {
        long mtype;
        char byte[1];
    } scratch;
    return msg_rcv_retry(id, &scratch, sizeof scratch.byte, type, MSG_NOERROR | IPC_NOWAIT) < 0 ? -1 : 0;
}

namespace {

long long now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// Polls op (a non-blocking queue call) until it succeeds, fails otherwise
// than with `busy`, or the deadline passes. The pause between tries grows
// from 50 us to 2 ms, so a quick answer is taken quickly and a slow one
// costs little.
template <typename Op> long long poll_until(Op op, int busy, int timeout_ms)
{
    long long deadline = now_us() + timeout_ms * 1000LL;
    long pause_us = 50;
    for (;;) {
        long long r = op();
        if (r >= 0 || errno != busy)
            return r;
        long long left = deadline - now_us();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        struct timespec ts = {0, (left < pause_us ? left : pause_us) * 1000L};
        nanosleep(&ts, nullptr);
        if (pause_us < 2000)
            pause_us *= 2;
    }
}

} // namespace

ssize_t msg_rcv_bounded(int id, void *record, size_t body_size, long type, int timeout_ms)
{
    if (timeout_ms <= 0)
        return msg_rcv_retry(id, record, body_size, type, 0);
    return (ssize_t)poll_until([&] { return (long long)msg_rcv_retry(id, record, body_size, type, IPC_NOWAIT); },
                               ENOMSG, timeout_ms);
}

int msg_snd_bounded(int id, const void *record, size_t body_size, int timeout_ms)
{
    auto send = [&](int flags) {
        int r;
        do {
            r = msgsnd(id, record, body_size, flags);
        } while (r < 0 && errno == EINTR);
        return r;
    };
    if (timeout_ms <= 0)
        return send(0);
    return (int)poll_until([&] { return (long long)send(IPC_NOWAIT); }, EAGAIN, timeout_ms);
}
