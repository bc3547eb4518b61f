/*
 * Turns relative timeouts into deadlines for the queue calls, so a negative timeout waits without
 * limit.
 */
#include "rfc_msg.h"

#include "msg_util.h"

#include <cerrno>

int rfc_send_timed_raw(int id, const void *rec, unsigned long body_size, int timeout_ms)
{
    if (msg_send(id, rec, body_size, msg_deadline_in(timeout_ms)) == 0)
        return 0;
    // A queue that stayed full gives EAGAIN, whereas msg_receive already reports ETIMEDOUT.
    if (errno == EAGAIN)
        errno = ETIMEDOUT;
    return -1;
}

long rfc_recv_timed_raw(int id, void *rec, unsigned long body_size, long type, int timeout_ms)
{
    return (long)msg_receive(id, rec, body_size, type, msg_deadline_in(timeout_ms));
}
