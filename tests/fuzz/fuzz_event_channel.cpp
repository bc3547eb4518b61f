// Records on the event channel, of any content and length, through the event
// manager's reader.
#include "fuzz_board.h"

#include "alarm_msg_drv.h"
#include "evt_mgr.h"
#include "msg_util.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/msg.h>
#include <thread>

namespace {

EVTMGR_HANDLE g_mgr;
int g_chan = -1;

int ignore(uint32_t, void *, void *, uint32_t) { return 0; }

// The reader has taken the record (replies it sends stay behind: drained).
void wait_taken(void)
{
    for (int i = 0; i < 5000; ++i) {
        ALARM_MSG_BUF r;
        while (msgrcv(g_chan, &r, sizeof r.body, EVT_CHAN_TYPE_EVTMGR, MSG_EXCEPT | IPC_NOWAIT | MSG_NOERROR) >= 0) {
        }
        struct msqid_ds ds {};
        if (msgctl(g_chan, IPC_STAT, &ds) != 0 || ds.msg_qnum == 0)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    abort(); // the reader is stuck
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    fuzz_start_standin("devmgr", "/tmp/devmgr_run");
    g_mgr = EvtMgr_Create(ignore, nullptr);
    if (!g_mgr || EvtMgr_EnableMsgQ(g_mgr, 1) != 0)
        return 1;
    g_chan = Msg_Init(EVT_CHAN_KEY);
    return g_chan >= 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct {
        long type;
        char body[2 * sizeof(ALARM_MSG_BUF::body)];
    } rec{};
    rec.type = EVT_CHAN_TYPE_EVTMGR;
    size_t n = size < sizeof rec.body ? size : sizeof rec.body;
    memcpy(rec.body, data, n);
    if (msgsnd(g_chan, &rec, n, IPC_NOWAIT) == 0)
        wait_taken();
    return 0;
}
