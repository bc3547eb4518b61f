// Stand-in for the CbbMsgTask task until its module is built: it takes part in
// the start barrier and drops the messages posted to it.
#include "cbb_tasks.h"

static void drop_message(CbbTask *, TaskMsg *msg) { FreeMessage(msg); }

void *CbbMsgTask(void *arg)
{
    CbbTask *task = static_cast<CbbTask *>(arg);
    TaskBegin(task);
    TaskArrive(task);
    TaskRunLoop(task, TASK_WAIT_MS, drop_message, nullptr);
    TaskEnd(task);
    return nullptr;
}
