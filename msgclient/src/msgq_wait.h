// Inside the client library: the bounded wait for recorderd's reply.
#pragma once
#include "msg_deadline.h"
#include "sys_msg.h"

#include <cstdint>

// The next request's tag, carried in the record's reserved word, which the
// daemon sends back unchanged; never 0.
int32_t msgq_next_tag(void);
// The deadline of a request starting now (the client's reply time-out).
MsgDeadline msgq_reply_deadline(void);
// Sends the request and takes the reply that carries its tag; replies of
// earlier requests that timed out are dropped. 0; MSGQ_TIMED_OUT when no
// reply came by the deadline (or the queue stayed full); -1 when the send or
// the receive fails. A request that timed out and uses the window (for its
// data or its answer) is remembered as late when `uses_window`.
int msgq_send_and_await(int queue_id, SYSTEM_MSG_BUF &msg, int process_id, bool uses_window, MsgDeadline dl);
// Before a request writes the window: the daemon still owes an answer to a
// request that timed out and used the window, and would write or read the
// window when it serves it. Waits for that late reply (dropping it) until
// the deadline. 0 when the window is free; MSGQ_TIMED_OUT when the late
// reply did not come (the late request is then forgotten: the daemon had a
// whole bound for it); -1 when the queue is gone.
int msgq_await_late_window(int queue_id, int process_id, MsgDeadline dl);
