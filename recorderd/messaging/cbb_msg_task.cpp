#include "cbb_msg_task.h"

#include "cbb_context.h"
#include "cbb_log.h"
#include "cbb_tasks.h"
#include "msg_util.h"
#include "shm_util.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/msg.h>
#include <unistd.h>

namespace {

enum MsgFamily { FAM_UNKNOWN, FAM_SYS, FAM_IMAGE, FAM_QUIT, FAM_GUI, FAM_ZNT, FAM_NOOP };

struct CmdRange {
    int lo, hi;
    MsgFamily family;
};

// Command ids by handler family; ids in no range have no handler.
const CmdRange kCmdRanges[] = {
    {5, 15, FAM_SYS},       {32, 38, FAM_SYS},      {55, 73, FAM_NOOP},     {75, 189, FAM_NOOP},
    {190, 193, FAM_IMAGE},  {196, 197, FAM_IMAGE},  {198, 198, FAM_NOOP},   {200, 201, FAM_IMAGE},
    {202, 202, FAM_NOOP},   {203, 205, FAM_IMAGE},  {206, 206, FAM_NOOP},   {207, 208, FAM_IMAGE},
    {212, 219, FAM_NOOP},   {222, 223, FAM_NOOP},   {224, 224, FAM_IMAGE},  {226, 230, FAM_NOOP},
    {232, 253, FAM_NOOP},   {254, 254, FAM_QUIT},   {255, 258, FAM_NOOP},   {260, 262, FAM_NOOP},
    {264, 264, FAM_NOOP},   {265, 265, FAM_IMAGE},  {266, 631, FAM_NOOP},   {632, 632, FAM_GUI},
    {634, 681, FAM_GUI},    {683, 729, FAM_GUI},    {730, 749, FAM_ZNT},
};

MsgFamily cmd_family(int cmd)
{
    for (const CmdRange &r : kCmdRanges)
        if (cmd >= r.lo && cmd <= r.hi)
            return r.family;
    return FAM_UNKNOWN;
}

std::atomic<int> g_server_qid{-1};

// Result 2: the answer at `data` also goes into the requester's window. The
// window comes from the requester's id alone and must hold the answer.
int copy_answer_to_window(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    SysMsgBody &b = msg->body;
    int off = ShmWindowOffset(b.src);
    if (b.length < 0 || b.length > SYS_MSG_DATA_SIZE || !ShmWindowFits(b.src, off, b.length)) {
        // A forged requester id costs the log one line per command and id.
        static const char misfit_tag = 0;
        if (msg_first_seen(&misfit_tag, b.cmd, b.src))
            CBB_LOG("answer of cmd %d does not fit the window of %d (length %d)\n", b.cmd, b.src, b.length);
        return -1;
    }
    if (ShareMemWriteByMid(ctx->msg_shmid, off, b.data, b.length) != 0) {
        CBB_LOG("answer of cmd %d not written to the window of %d\n", b.cmd, b.src);
        return -1;
    }
    b.offset = off;
    return SYS_MSG_RESULT_OK;
}

int dispatch_unknown(SYSTEM_MSG_BUF *msg)
{
    static const char unknown_tag = 0;
    if (msg_first_seen(&unknown_tag, msg->body.cmd, msg->body.src))
        printf("Unknown message. Quit\n");
    if (msg->body.src == 2)
        return SYS_MSG_RESULT_OK;
    msg->body.src = 0;
    return 0;
}

// The types the server itself reads on its queue: a reply there would be
// served as a request.
const long kServerReads[] = {SYS_MSG_TYPE_SERVER};

// A reply never blocks the server: a requester that does not read its
// replies (or a forged one) would otherwise fill the queue and stop the
// channel for every client, the quit command included. Its unread replies
// make room.
void send_reply(int qid, const SYSTEM_MSG_BUF &msg)
{
    static const char unsent_tag = 0;
    if (msg_reply_rec(qid, msg, kServerReads) != 0 && msg_first_seen(&unsent_tag, msg.body.cmd, msg.des))
        CBB_ERR("CbbMsg", "reply to %ld for cmd %d not sent (errno %d)\n", msg.des, msg.body.cmd, errno);
}

// Failures other than a removed queue (a permission taken away) repeat at
// once; past the third in a row the server pauses between tries instead of
// spinning.
enum { RECEIVE_RETRY_PAUSE_US = 100000 };

// The receive loop. Ends on the quit flag (0) or when the queue is gone (-1).
int serve_loop(int qid, CbbContext *ctx)
{
    int fails = 0;
    for (;;) {
        if (IsSysQuit.load()) {
            IsSysQuit.store(1);
            return 0;
        }
        SYSTEM_MSG_BUF msg{};
        ssize_t n = msg_recv_rec(qid, msg, SYS_MSG_TYPE_SERVER, MSG_FOREVER);
        if (n < 0) {
            if (errno == EIDRM || errno == EINVAL) {
                CBB_ERR("CbbMsg", "system-message queue %d is gone, server ends\n", qid);
                return -1;
            }
            if (fails > 2) {
                printf("Error System server receive msg fail \n");
                perror("ERROR:");
                usleep(RECEIVE_RETRY_PAUSE_US);
            }
            ++fails;
            continue;
        }
        fails = 0;
        if (n != (ssize_t)sizeof(msg.body)) {
            static const char short_tag = 0;
            if (msg_first_seen(&short_tag, msg.body.cmd, msg.body.src))
                printf("Error System server got a short message (%zd bytes)\n", n);
            continue;
        }
        if (CbbMsgServe(&msg, ctx))
            send_reply(qid, msg);
    }
}

} // namespace

int CbbMsgDispatch(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    int r;
    switch (cmd_family(msg->body.cmd)) {
    case FAM_SYS:
        r = SubHandleSysMsg(msg, ctx);
        break;
    case FAM_IMAGE:
        r = SubHandleImageMsg(msg);
        break;
    case FAM_QUIT:
        IsSysQuit.store(1);
        msg->body.src = 0;
        return 0;
    case FAM_GUI:
        r = SubHandleGuiMsg(msg, ctx);
        break;
    case FAM_ZNT:
        r = SubHandleZntServerMsg(msg, ctx);
        break;
    case FAM_NOOP:
        return SYS_MSG_RESULT_OK;
    default:
        return dispatch_unknown(msg);
    }
    if (r == SYS_MSG_RESULT_DATA)
        return copy_answer_to_window(msg, ctx);
    return r;
}

int32_t SysMsgWord(const SYSTEM_MSG_BUF *msg)
{
    int32_t v;
    memcpy(&v, msg->body.data, sizeof(v));
    return v;
}

int SysMsgAnswer(SYSTEM_MSG_BUF *msg, const void *rec, int len, int result)
{
    memcpy(msg->body.data, rec, (size_t)len);
    msg->body.length = len;
    return result;
}

int SysMsgAnswerWord(SYSTEM_MSG_BUF *msg, int32_t v, int result) { return SysMsgAnswer(msg, &v, sizeof(v), result); }

bool SysMsgReadWindow(const SYSTEM_MSG_BUF *msg, int shmid, void *dst, int len)
{
    const SysMsgBody &b = msg->body;
    if (len < 0 || !ShmWindowFits(b.src, b.offset, len)) {
        CBB_LOG("request of %d does not fit its window (offset 0x%x length %d)\n", b.src, b.offset, len);
        return false;
    }
    return ShareMemReadByMid(shmid, b.offset, dst, len) == 0;
}

int CbbMsgServe(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    if (msg->body.src == 1 || msg->body.src < 0) {
        // Only a neighbour sends these: one line per command and id.
        static const char bad_src_tag = 0;
        if (msg_first_seen(&bad_src_tag, msg->body.cmd, msg->body.src))
            printf("Error Got Error message\n");
        return 0;
    }
    if (CbbMsgDispatch(msg, ctx) == SYS_MSG_RESULT_OK)
        msg->body.shmid = ctx->msg_shmid;
    else
        msg->body.length = -1;
    if (msg->body.src == 0)
        return 0;
    msg->des = msg->body.src;
    msg->body.src = 1;
    return 1;
}

void *CbbMsgTask(void *arg)
{
    CBB_LOG("Create in progress !!!\n");
    CbbTask *task = static_cast<CbbTask *>(arg);
    if (!task)
        return reinterpret_cast<void *>(intptr_t{-6});
    CbbContext *ctx = task->ctx;
    if (!ctx)
        return reinterpret_cast<void *>(intptr_t{-5});
    int qid = ctx->msg_qid;
    CbbMsgSetQueueId(qid);
    CBB_LOG("Create Done !!!\n");
    TaskBegin(task);
    TaskArrive(task);
    CBB_LOG("Start  %s (%d) Task\n", task->name, TASK_MSG);
    intptr_t status = serve_loop(qid, ctx);
    TaskEnd(task);
    return reinterpret_cast<void *>(status);
}

int CbbMsgFlushQueue(void)
{
    int qid = g_server_qid.load();
    for (long type = 0; type <= 20; ++type)
        msg_drain(qid, type);
    return 0;
}

void CbbMsgSetQueueId(int qid) { g_server_qid.store(qid); }

int CbbMsgGetQueueId(void) { return g_server_qid.load(); }
