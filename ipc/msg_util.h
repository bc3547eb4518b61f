// System V message queues: the one receive and the one send that every
// program and stand-in uses.
//
// The wire records were laid out for a 32-bit board whose queue messages
// start with a 4-byte type. Here every record is a long type followed by the
// record's body (the board's bytes from offset 4 on), and the body alone goes
// on the queue: `size` in the Msg_ calls below is the board size, type word
// included, so size - 4 == sizeof(body).
//
// The queue discipline:
// - a receive waits until its deadline (or without one) and is woken at it;
//   a record larger than the receiver's body at the head of the queue is
//   taken off and dropped (logged once per queue and type, counted), so one
//   bad record from any local process cannot stop a reader;
// - a send waits for room until its deadline and then drops its record
//   (logged once per queue and type, counted): a peer that does not read
//   never stops its sender;
// - a reply never waits, and never goes to a type its own sender reads.
#pragma once
#include "msg_deadline.h"

#include <cstddef>
#include <sys/types.h>

// Open the queue of the key, creating it (mode 0660) when it does not exist.
int Msg_Init(int key);
// Blocking send and receive of the board's sizes.
int Msg_Send(int id, const void *record, int size);
int Msg_Receive(int id, int type, void *record, int size);
int Msg_SendReceive(int id, int type, void *record, int size);
int Msg_Remove(int id);

// Receives the first record of the type (msgrcv's type rules) into rec,
// body_size bytes after its type word, waiting until the deadline. Returns
// the body's length; -1 with errno ETIMEDOUT when none came by then, or the
// kernel's error (EIDRM/EINVAL: the queue is gone).
ssize_t msg_receive(int id, void *rec, size_t body_size, long type, MsgDeadline dl);
// Sends the record, waiting for room on a full queue until the deadline. 0,
// or -1: errno EAGAIN when the queue stayed full (the record is dropped),
// else the kernel's error.
int msg_send(int id, const void *rec, size_t body_size, MsgDeadline dl);
// Sends a reply without waiting. A reply to a type in `reads` (the types
// its sender reads on this queue) would come back to the sender as work of
// its own: it is refused (-1, errno EPERM). On a queue more than half full
// (looked at on every reply) or full, the unread replies of the same type (a
// requester that stopped reading, or a forged one) are dropped first, so the
// queue keeps room for every other sender. 0, or -1 with errno set.
int msg_send_reply(int id, const void *rec, size_t body_size, const long *reads, size_t n_reads);
// Sends a request whose replies come back as `reply_type`, with no request
// of the sender's out: a full queue first loses the records of that type
// (junk, or replies to requests that timed out), then the send waits for
// room until the deadline as msg_send does.
int msg_send_request(int id, const void *rec, size_t body_size, long reply_type, MsgDeadline dl);
// Takes every record of the type off the queue, whatever its size; how many.
int msg_drain(int id, long type);

// True the first time this process meets (what, a, b): a reader logs a bad
// record (an unknown command, a payload outside its window) once per kind
// and sender, so a flood of forged records costs the log one line each.
// `what` tells the call sites apart (the address of a static of its own).
bool msg_first_seen(const void *what, long a, long b);

// Records dropped by this process since it started.
struct MsgDropCounts {
    unsigned oversize;   // larger than their receiver's body
    unsigned full;       // sent to a queue that stayed full
    unsigned self_reply; // replies refused: they would have come back
    unsigned unread;     // times the unread replies of a type were dropped
};
MsgDropCounts msg_drop_counts(void);

// Typed forms for records of the form { long type; Body body; }.
template <typename Rec> int msg_send_rec(int id, const Rec &rec, MsgDeadline dl = MSG_FOREVER)
{
    return msg_send(id, &rec, sizeof(rec.body), dl);
}
template <typename Rec> ssize_t msg_recv_rec(int id, Rec &rec, long type, MsgDeadline dl = MSG_FOREVER)
{
    return msg_receive(id, &rec, sizeof(rec.body), type, dl);
}
template <typename Rec> int msg_request_rec(int id, const Rec &rec, long reply_type, MsgDeadline dl)
{
    return msg_send_request(id, &rec, sizeof(rec.body), reply_type, dl);
}
template <typename Rec, size_t N> int msg_reply_rec(int id, const Rec &rec, const long (&reads)[N])
{
    return msg_send_reply(id, &rec, sizeof(rec.body), reads, N);
}
// One request and its reply of the type, both within the deadline.
template <typename Rec> bool msg_exchange(int id, Rec &rec, long reply_type, MsgDeadline dl)
{
    return msg_send_rec(id, rec, dl) == 0 && msg_recv_rec(id, rec, reply_type, dl) >= 0;
}

