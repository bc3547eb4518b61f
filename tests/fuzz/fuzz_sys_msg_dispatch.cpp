// Arbitrary 524-byte system-message bodies through the server's dispatch:
// no crash, and no byte of the shared area outside the sender's own window
// changes. Requests that sleep for long, format or flush the host's disks are
// skipped (their handlers are exercised by the tests).
#include "fuzz_board.h"

#include "cbb_context.h"
#include "cbb_msg_task.h"
#include "devices.h"
#include "gui_msg.h"
#include "msg_util.h"
#include "shm_util.h"
#include "znt_cmd.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/msg.h>
#include <vector>

namespace {

CbbContext g_ctx;
CONFIG_DATA g_cfg;
tarnel_t g_dev;
std::vector<char> g_before(SHM_AREA_SIZE), g_after(SHM_AREA_SIZE);

bool skipped(int cmd)
{
    switch (cmd) {
    case 664: // card format
    case 671: // leaves playback: about 2 s of pauses
    case 707: // waits up to 20 s for the recorder
    case 720: // sync of every disk
    case 736: // card format by reboot
        return true;
    default:
        return cmd >= 672 && cmd <= 679; // playback pauses of 50 to 350 ms
    }
}

// Notices nobody reads would fill the notification queues.
void drain(int key)
{
    int qid = msgget(key, 0);
    if (qid >= 0)
        msg_drain(qid, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    g_ctx.msg_shmid = ShmInitGlobal(SYS_MSG_KEY);
    g_ctx.msg_qid = Msg_Init(SYS_MSG_KEY);
    g_cbb_ctx = &g_ctx;
    g_dev.p_sys_config = &g_cfg;
    g_p_tarnel_cntxt = &g_dev;
    ZntCmdSetSleep([](int) {}); // the settings save's restart delay
    return g_ctx.msg_shmid < 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SYSTEM_MSG_BUF msg{};
    msg.des = SYS_MSG_TYPE_SERVER;
    memcpy(&msg.body, data, size < sizeof(msg.body) ? size : sizeof(msg.body));
    if (skipped(msg.body.cmd))
        return 0;
    int src = msg.body.src;
    ShareMemReadByMid(g_ctx.msg_shmid, 0, g_before.data(), SHM_AREA_SIZE);
    int reply = CbbMsgServe(&msg, &g_ctx);
    ShareMemReadByMid(g_ctx.msg_shmid, 0, g_after.data(), SHM_AREA_SIZE);
    int own = ShmWindowOffset(src);
    for (int i = 0; i < SHM_AREA_SIZE; ++i) {
        bool in_window = own >= 0 && i >= own && i < own + SHM_WINDOW_SIZE;
        if (!in_window && g_before[i] != g_after[i]) {
            fprintf(stderr, "cmd %d from %d wrote byte 0x%x of the area\n", msg.body.cmd, src, i);
            abort();
        }
    }
    if (reply && msg.des != src)
        abort();
    IsSysQuit = 0;
    drain(GUI_MSG_KEY);
    drain(ZNTSERVER_MSG_KEY);
    return 0;
}
