// System V message queues.
//
// The wire records were laid out for a 32-bit board whose queue messages
// start with a 4-byte type. Here every record is a long type followed by the
// record's body (the board's bytes from offset 4 on), and the body alone goes
// on the queue: `size` in the calls below is the board size, type word
// included, so size - 4 == sizeof(body).
#pragma once
#include <cstddef>
#include <sys/types.h>

// Open the queue of the key, creating it (mode 0660) when it does not exist.
int Msg_Init(int key);
int Msg_Send(int id, const void *record, int size);
// Blocking receive of the first message of the type; retried on EINTR.
int Msg_Receive(int id, int type, void *record, int size);
int Msg_SendReceive(int id, int type, void *record, int size);
int Msg_Remove(int id);

// msgrcv that is retried when a signal interrupts it; -1 for any other error.
ssize_t msg_rcv_retry(int id, void *record, size_t body_size, long type, int flags);

// Receive of the first message of the type that waits at most timeout_ms
// (0 or less: without limit); -1 with errno ETIMEDOUT when none came.
ssize_t msg_rcv_bounded(int id, void *record, size_t body_size, long type, int timeout_ms);
// Send that waits at most timeout_ms for room on a full queue (0 or less:
// without limit); -1 with errno ETIMEDOUT when the queue stayed full.
int msg_snd_bounded(int id, const void *record, size_t body_size, int timeout_ms);

// Takes the first message of the type off the queue whatever its size (its
// bytes are discarded), so an oversize record at the head cannot block the
// ones behind it. 0, or -1 when there was none.
int msg_drop_head(int id, long type);

// Typed helpers for records of the form { long type; Body body; }.
template <typename Rec> int msg_send_rec(int id, const Rec &rec, int flags = 0);
template <typename Rec> ssize_t msg_recv_rec(int id, Rec &rec, long type, int flags = 0);
// One request and its reply of the type, each wait bounded by timeout_ms.
template <typename Rec> bool msg_exchange_bounded(int id, Rec &rec, long reply_type, int timeout_ms)
{
    return msg_snd_bounded(id, &rec, sizeof(rec.body), timeout_ms) == 0 &&
           msg_rcv_bounded(id, &rec, sizeof(rec.body), reply_type, timeout_ms) >= 0;
}

#include <cerrno>
#include <sys/msg.h>

template <typename Rec> int msg_send_rec(int id, const Rec &rec, int flags)
{
    int r;
    do {
        r = msgsnd(id, &rec, sizeof(rec.body), flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

template <typename Rec> ssize_t msg_recv_rec(int id, Rec &rec, long type, int flags)
{
    return msg_rcv_retry(id, &rec, sizeof(rec.body), type, flags);
}
