// Inside the client library: the bounded wait for recorderd's reply.
#pragma once
#include "sys_msg.h"

#include <cstdint>

// The next request's tag, carried in the record's reserved word, which the
// daemon sends back unchanged; never 0.
int32_t msgq_next_tag(void);
// Sends the request and takes the reply that carries its tag; replies of
// earlier requests that timed out are dropped. 0, or -1 when the send or
// the receive fails or no reply came within the client's reply time-out.
int msgq_send_and_await(int queue_id, SYSTEM_MSG_BUF &msg, int process_id);
