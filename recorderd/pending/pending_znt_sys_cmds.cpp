// Stand-in for the zntserver, system-data and image command families until
// their module is built: every such request is answered with length -1.
#include "cbb_msg_task.h"

#include "cbb_log.h"

static int refuse(const SYSTEM_MSG_BUF *msg)
{
    CBB_LOG("cmd %d not served yet\n", msg->body.cmd);
    return -1;
}

int SubHandleSysMsg(SYSTEM_MSG_BUF *msg, CbbContext *) { return refuse(msg); }
int SubHandleImageMsg(SYSTEM_MSG_BUF *msg) { return refuse(msg); }
int SubHandleZntServerMsg(SYSTEM_MSG_BUF *msg, CbbContext *) { return refuse(msg); }
