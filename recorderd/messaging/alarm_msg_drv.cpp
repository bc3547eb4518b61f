/*
 * Keeps the queue id of the event channel and sends records to the event manager over it.
 * AlarmDrvInit or AlarmDrvSetQid has to supply the id first. After AlarmDrvExit it is negative
 * again and sends return -1.
 */
#include "alarm_msg_drv.h"

#include "msg_util.h"

#include <atomic>
#include <cstdio>
#include <cstring>

static std::atomic<int> g_alarm_pid{1};
static std::atomic<int> g_alarm_qid{-1};

int AlarmDrvInit(int pid)
{
    int qid = Msg_Init(EVT_CHAN_KEY);
    if (qid < 0) {
        printf("AlarmMsgDrv: Error\nMessage queue init fail\n");
        return -1;
    }
    // Stored only after the queue opened, so a failed call leaves the earlier ids in place.
    g_alarm_qid = qid;
    g_alarm_pid = pid;
    return 0;
}

int AlarmDrvExit(void)
{
    g_alarm_pid = 1;
    g_alarm_qid = -1;
    return 0;
}

int AlarmDrvSetPid(int pid)
{
    // Out of range falls back to 1 and still returns 0: 25 is stored as 1.
    if (pid < 1 || pid > 20) {
        printf("AlarmMsgDrv: Error\nError Process ID\n");
        pid = 1;
    }
    g_alarm_pid = pid;
    return 0;
}

int AlarmDrvSetQid(int qid)
{
    g_alarm_qid = qid;
    return 0;
}

int AlarmDrvSendCmd(int cmd, const int32_t words[4], const void *payload)
{
    int qid = g_alarm_qid.load();
    if (qid < 0)
        return -1;
    // Zeroed, so null words or payload go out as zeros.
    ALARM_MSG_BUF rec{};
    rec.type = EVT_CHAN_TYPE_EVTMGR;
    rec.body.cmd = cmd;
    if (words)
        memcpy(rec.body.word, words, sizeof(rec.body.word));
    if (payload)
        memcpy(rec.body.payload, payload, sizeof(rec.body.payload));
    // As the sensors' events: a reader that fell behind costs the record, not the sender.
    return msg_send_rec(qid, rec, MSG_NOW) == 0 ? 0 : -1;
}
