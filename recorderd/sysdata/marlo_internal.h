// Shared by the media-framework channel's source files only.
#pragma once
#include "marlo_msg.h"

// Extra steps of one exchange, run with the channel mutex held.
struct MarloXfer {
    const void *window = nullptr; // payload for this process's window
    int window_len = 0;
    void (*before_send)(MarloDrvMsg &) = nullptr;
    void (*after_reply)(MarloDrvMsg &) = nullptr;
    bool one_way = false; // no process id, no reply awaited
    int wait_ms = 0;      // per send and reply; 0 the channel's wait
    bool if_free = false; // give up at once while another request holds the channel
};

// Sends m as command cmd (data already filled) and, unless one-way, waits
// for its reply into m. 0 when done; -1 when the channel is closed or the
// send or receive failed (m.body.result is then -1).
int marlo_exchange(MarloDrvMsg &m, int cmd, const MarloXfer *x = nullptr);
// The same for a request whose answer is its result word.
int marlo_result(MarloDrvMsg &m, int cmd, const MarloXfer *x = nullptr);
// Readiness gate of commands 81 (0), 83 (1) and 84 (2): true when the
// framework has reported its initialisation done.
bool marlo_gate(int which);
