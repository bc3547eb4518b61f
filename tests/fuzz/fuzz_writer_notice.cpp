// Notices on the writers' notification queue, of any content and length,
// through the multi-channel recorder's notification thread. Every clip name
// handed on must end inside its field.
#include "fuzz_board.h"

#include "mcr.h"
#include "msg_util.h"
#include "rfc_msg.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/msg.h>
#include <thread>

namespace {

mcr_ctx *g_mcr;
int g_noti = -1;

int check_callback(void *, int ch, int kind, int, void *info)
{
    if (ch < 0 || ch >= MCR_MAX_CH)
        abort();
    if (info && kind == MCR_NOTI_ERROR) {
        const McrErrInfo *e = static_cast<const McrErrInfo *>(info);
        if (!memchr(e->path, '\0', sizeof e->path))
            abort();
    }
    return 0;
}

// The thread has taken every record: the queue is empty.
void wait_taken(void)
{
    for (int i = 0; i < 5000; ++i) {
        struct msqid_ds ds {};
        if (msgctl(g_noti, IPC_STAT, &ds) != 0 || ds.msg_qnum == 0)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    abort(); // the notification thread is stuck
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    g_mcr = mcr_open(check_callback, nullptr);
    g_noti = Msg_Init(RFC_NOTI_QUEUE_KEY);
    return g_mcr && g_noti >= 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Up to twice the record's body, so oversize records come too.
    struct {
        long type;
        char body[2 * sizeof(RfcNotiBody)];
    } rec{};
    rec.type = RFC_MSG_TYPE_NOTI;
    size_t n = size < sizeof rec.body ? size : sizeof rec.body;
    memcpy(rec.body, data, n);
    if (msgsnd(g_noti, &rec, n, IPC_NOWAIT) == 0)
        wait_taken();
    return 0;
}
