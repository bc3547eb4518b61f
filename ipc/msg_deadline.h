// Deadlines of the queue calls, and the wake-up that ends a blocked
// msgrcv/msgsnd when one passes.
//
// System V queues have no timed receive or send. A waiting call blocks in
// the kernel as an unbounded one does; a timer of the calling thread, armed
// with the deadline, sends that thread a signal when the deadline passes,
// which ends the call with EINTR. A call that returns first costs two timer
// settings and no wake-up.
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

// Arms the calling thread's wake-up for the deadline while it lives; does
// nothing for MSG_NOW and MSG_FOREVER. armed() is false when the thread
// has no timer (none could be made): the caller must then poll.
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
