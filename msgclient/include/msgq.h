// Client side of recorderd's system-message channel (key 0x36F9).
//
// A process opens the client once with SysDrvInit(its id, 2 to 10) and then
// sends requests from any thread; each request is one message to recorderd
// and one reply, made under the process's client mutex, with bulk data in
// the process's own window of the channel's shared area. Requests wait for
// recorderd for at most the reply time-out (SysDrvSetReplyTimeout).
//
// Results: sets return the reply's length (-1 when recorderd refused), gets
// 0 or -1 (exact length) or the count copied (variable length). A request
// made while the client is closed, with a count that does not fit where its
// data go, or whose exchange fails returns -1 at once; one that got no reply
// within the reply time-out returns MSGQ_TIMED_OUT (never a refusal's -1).
#ifndef MSGQ_H
#define MSGQ_H

#include "msgq_request_table.h"
#include "sys_control.h"

#if defined(__GNUC__)
#define MSGQ_API __attribute__((visibility("default")))
#else
#define MSGQ_API
#endif

// A request's result when recorderd did not answer within the reply time-out.
#define MSGQ_TIMED_OUT (-2)

#ifdef __cplusplus
extern "C" {
#endif

// Device-manager control ids that dashgui passes to DevMgr_Control.
typedef enum DEV_CONTROL {
    DEV_REG_CLIENT = 0,
    DEV_START_MONITORING = 1,
    DEV_SET_GSENSOR_THRESHOLD = 2,
    DEV_SET_VOLTAGE_THRESHOLD = 3,
    DEV_SET_TEMP_THRESHOLD = 4,
    DEV_MAX = 5,
} DEV_CONTROL;

MSGQ_API int SysDrvInit(unsigned int process_id);
MSGQ_API int SysDrvClose(void);
MSGQ_API void SysDrvSetClientId(int process_id);
MSGQ_API void SysDrvSetQueueId(int queue_id);
// Longest wait for recorderd's reply, for every request of the process
// (default 10000 ms; 0 or less waits without limit). A request that waits
// longer returns MSGQ_TIMED_OUT, and its late reply is never taken by a
// later request. Returns the previous value.
MSGQ_API int SysDrvSetReplyTimeout(int ms);

// Runs the one request that serves the field id; -1 for a null buffer, a
// length of 0 or a field id without a request ("unknown filed id=%d").
MSGQ_API int ControlSystemData(unsigned int field_id, void *data, int length);

#define MSGQ_DECL_GENERIC(cmd, form) MSGQ_DECL_##form(cmd)
#define MSGQ_DECL_GET(cmd) MSGQ_API int SysMsgGet_##cmd(void *buf, int length);
#define MSGQ_DECL_SET(cmd) MSGQ_API int SysMsgSet_##cmd(const void *data, int length);
#define MSGQ_DECL_G0(cmd) MSGQ_DECL_GET(cmd)
#define MSGQ_DECL_V(cmd) MSGQ_DECL_GET(cmd)
#define MSGQ_DECL_V0(cmd) MSGQ_DECL_GET(cmd)
#define MSGQ_DECL_W(cmd) MSGQ_DECL_SET(cmd)
#define MSGQ_DECL_WN(cmd) MSGQ_DECL_SET(cmd)
#define MSGQ_DECL_WR(cmd) MSGQ_API int SysMsgSet_##cmd(void *buf, int length);
#define MSGQ_DECL_WORD(cmd) MSGQ_API int SysMsgSet_##cmd(const int *value);
#define MSGQ_DECL_SC(cmd)
#define MSGQ_DECL_QUIT(cmd)
#define MSGQ_DECL_NONE(cmd)
MSGQ_GENERIC_REQUESTS(MSGQ_DECL_GENERIC)

// Window set of a command given by the caller (the commands of rows SC).
MSGQ_API int SysMsgSetCmd(const void *data, int length, int cmd);
// Asks recorderd to stop; returns the result of the send (no reply comes).
MSGQ_API int SysMsgQuit(void);

#define MSGQ_DECL_NAMED(name, cmd, form, log, kind) MSGQ_DECL_NAMED_##kind(name)
#define MSGQ_DECL_NAMED_ONE(name) MSGQ_API int name(void *data, int length);
#define MSGQ_DECL_NAMED_MULTI(name)
MSGQ_NAMED_REQUESTS(MSGQ_DECL_NAMED)
// These pick their command from the field id; -1 for a field id of another
// request, before anything is sent.
#define MSGQ_DECL_MULTI(name) MSGQ_API int name(unsigned int field_id, void *data, int length);
MSGQ_MULTI_REQUESTS(MSGQ_DECL_MULTI)

// The GUI notification channel (key 0x2468FF): its queue's and its shared
// area's ids, or -1.
MSGQ_API int Gui_InitMessage(void);
MSGQ_API int Gui_InitSharedMemory(void);

// The device-manager service is not part of this system; these accept
// dashgui's calls and do nothing. 0, or -1 for an unknown control id or a
// length without data.
MSGQ_API int DevMgr_RegClient(int client_id);
MSGQ_API int DevMgr_Control(int control_id, void *data, int length);

#ifdef __cplusplus
}
#endif

#endif
