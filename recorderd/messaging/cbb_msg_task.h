// The system-message server: the task CbbMsgTask serves the requests of
// dashgui and zntserver on the queue of key 0x36F9, one at a time, and
// CbbMsgDispatch hands each to its handler family by command id.
#pragma once
#include "sys_msg.h"

#include <cstdint>

struct CbbContext;

// Handler results.
enum { SYS_MSG_RESULT_OK = 1, SYS_MSG_RESULT_DATA = 2 };

int CbbMsgDispatch(SYSTEM_MSG_BUF *msg, CbbContext *ctx);

// Helpers of the handler families. The request's first data word:
int32_t SysMsgWord(const SYSTEM_MSG_BUF *msg);
// The answer in `data` and `length`; returns result.
int SysMsgAnswer(SYSTEM_MSG_BUF *msg, const void *rec, int len, int result);
int SysMsgAnswerWord(SYSTEM_MSG_BUF *msg, int32_t v, int result);
// Reads a payload of len bytes at the request's offset, which must lie in the
// requester's own window of the area shmid.
bool SysMsgReadWindow(const SYSTEM_MSG_BUF *msg, int shmid, void *dst, int len);

// Handler families; each returns 1, 2 or a failure, and may clear `src` to
// suppress the reply.
int SubHandleGuiMsg(SYSTEM_MSG_BUF *msg, CbbContext *ctx);
int SubHandleSysMsg(SYSTEM_MSG_BUF *msg, CbbContext *ctx);
int SubHandleImageMsg(SYSTEM_MSG_BUF *msg);
int SubHandleZntServerMsg(SYSTEM_MSG_BUF *msg, CbbContext *ctx);

// One pass of the server loop over a received record: drops requests that
// claim the server's id, dispatches, and fills in the reply. Returns 1 when
// the record is to be sent back, 0 when not.
int CbbMsgServe(SYSTEM_MSG_BUF *msg, CbbContext *ctx);

// Empties the server queue without waiting (types 0 to 20); nothing calls it.
int CbbMsgFlushQueue(void);
void CbbMsgSetQueueId(int qid);
int CbbMsgGetQueueId(void);
