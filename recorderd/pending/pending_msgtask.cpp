// Stand-in for the CbbMsgTask task until its module is built: it takes part in
// the start barrier, drops the messages posted to it, and serves the quit
// command 254 of the system-message channel.
#include "cbb_context.h"
#include "cbb_tasks.h"
#include "msg_util.h"
#include "sys_msg.h"

static void drop_message(CbbTask *, TaskMsg *msg) { FreeMessage(msg); }

static void serve_quit(CbbTask *task)
{
    SYSTEM_MSG_BUF msg;
    CbbContext *ctx = task->ctx;
    while (ctx && ctx->msg_qid >= 0 && msg_recv_rec(ctx->msg_qid, msg, SYS_MSG_TYPE_SERVER, IPC_NOWAIT) > 0) {
        if (msg.body.cmd == SYS_MSG_QUIT)
            IsSysQuit = 1;
    }
}

void *CbbMsgTask(void *arg)
{
    CbbTask *task = static_cast<CbbTask *>(arg);
    TaskBegin(task);
    TaskArrive(task);
    TaskRunLoop(task, TASK_WAIT_MS, drop_message, serve_quit);
    TaskEnd(task);
    return nullptr;
}
