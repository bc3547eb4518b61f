// Deadlines of the queue calls, and the wake-up that ends a blocked
// msgrcv/msgsnd when one passes.
//
// System V queues have no timed receive or send. A waiting call blocks in
// the kernel as an unbounded one does; one watcher thread per process sends
// the waiting thread a signal when its deadline passes, which ends the call
// with EINTR. A call that returns first costs two uncontended lock pairs.
#pragma once
#include <cstdint>

// A point on the monotonic clock, in nanoseconds.
struct MsgDeadline {
    int64_t ns;
};
// No wait at all.
constexpr MsgDeadline MSG_NOW{0};
// Wait without limit.
constexpr MsgDeadline MSG_FOREVER{INT64_MAX};

// ms from now; a negative ms is MSG_FOREVER.
MsgDeadline msg_deadline_in(int ms);
// True once the deadline has passed (MSG_NOW always, MSG_FOREVER never).
bool msg_deadline_passed(MsgDeadline dl);

// Has the calling thread woken at the deadline while it lives; does nothing
// for MSG_NOW and MSG_FOREVER. armed() is false when no wake-up could be
// had (a wait inside another wait of the thread): the caller must poll.
class MsgWakeAt {
public:
    explicit MsgWakeAt(MsgDeadline dl);
    ~MsgWakeAt();
    MsgWakeAt(const MsgWakeAt &) = delete;
    MsgWakeAt &operator=(const MsgWakeAt &) = delete;
    bool armed() const { return armed_; }

private:
    bool armed_ = false;
};
