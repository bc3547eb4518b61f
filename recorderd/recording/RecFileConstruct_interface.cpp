/*
 * Carries the daemon's records to and from the file writers over message queues, each paired with
 * a semaphore that lets one sender in at a time. A queue must be set up by its init call first,
 * and a send on one that is not set up fails. Control and notification records go one way, while
 * metadata and channel requests hold the semaphore until the reply arrives or the wait runs out,
 * since replies carry nothing here that ties them to a request.
 */
#include "RecFileConstruct_interface.h"

#include "msg_util.h"
#include "sem_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static const char *const MOD = "RecFileConstruct_interface";

namespace {

struct RfcQueue {
    int created;
    SemHandl_t sem;
    int id;
    int key;
};

// One per daemon process, zero at start.
RfcQueue s_ctrl[MAX_NUM_CTRL_INTERFACE];
RfcQueue s_noti, s_sensor, s_ch1, s_ch3;

int shared_queue_init(RfcQueue *q, int key)
{
    // A repeated init keeps the existing semaphore and only runs Msg_Init again. If that fails the
    // semaphore goes too, which blocks later sends even where created is still 1 from an earlier
    // init.
    if (!q->sem) {
        q->sem = MakeSem();
        if (!q->sem) {
            fprintf(stderr, "%s: RFCI_ERR: notification interface MakeSem() error!!\r\n", MOD);
            return -1;
        }
    }
    int id = Msg_Init(key);
    if (id < 0) {
        DestroySem(q->sem);
        q->sem = nullptr;
        fprintf(stderr, "%s: RFCI_ERR: notification interface Msg_Init() error!!\r\n", MOD);
        return -1;
    }
    q->id = id;
    q->key = key;
    q->created = 1;
    return id;
}

int shared_queue_exit(RfcQueue *q)
{
    // Only the semaphore goes; id, key and created keep their values. Senders therefore test sem
    // as well as created, and a later init makes a new semaphore.
    if (q->sem)
        DestroySem(q->sem);
    q->sem = nullptr;
    return 0;
}

int ctrl_channel_ok(int ch)
{
    if (ch < 0 || ch >= MAX_NUM_CTRL_INTERFACE) {
        fprintf(stderr, "%s: RFCI_ERR: The larger [%d] channel number than MAX_NUM_CTRL_INTERFACE !!\n", MOD, ch);
        return 0;
    }
    if (!s_ctrl[ch].created) {
        fprintf(stderr, "%s: RFCI_ERR:  [%d] channel did not create !!\n", MOD, ch);
        return 0;
    }
    return 1;
}

// A reply left over from a request that timed out would otherwise be taken
// for the answer to the next one (requests and replies match by order).
void drop_stale_replies(int id, long type) { msg_drain(id, type); }

int meta_exchange(RfcQueue *q, RfcMetaMsg *msg, long reply_type)
{
    if (!q->created || !q->sem)
        return -1;
    // The semaphore covers draining, sending and receiving as one step. If it were released after
    // the send, a second caller could drain or take the reply meant for the first. The reply
    // overwrites the request in msg.
    SemWait(q->sem);
    drop_stale_replies(q->id, reply_type);
    int r = -1;
    if (rfc_send_timed(q->id, *msg, RFC_CTRL_SEND_WAIT_MS) == 0)
        r = (int)rfc_recv_timed(q->id, *msg, reply_type, RFC_META_REPLY_WAIT_MS);
    SemRelease(q->sem);
    return r;
}

int channel_request(RfcQueue *q, RfcMetaMsg *msg, long type)
{
    msg->mtype = type;
    msg->body.source = RFC_SRC_CH;
    return meta_exchange(q, msg, RFC_MSG_TYPE_CH_REPLY);
}

} // namespace

int RFC_Ctrl_MsgInit(int ch, int key)
{
    if (ch < 0 || ch >= MAX_NUM_CTRL_INTERFACE) {
        fprintf(stderr, "%s: RFCI_ERR: The larger [%d] channel number than MAX_NUM_CTRL_INTERFACE !!\n", MOD, ch);
        return -1;
    }
    RfcQueue *q = &s_ctrl[ch];
    // Unlike the shared queues, a control channel refuses a second init until RFC_Ctrl_MsgExit has
    // cleared created.
    if (q->created) {
        fprintf(stderr, "%s: RFCI_ERR:  already create channel!!\n", MOD);
        return -1;
    }
    if (!q->sem) {
        q->sem = MakeSem();
        if (!q->sem)
            return -1;
    }
    int id = Msg_Init(key);
    if (id < 0) {
        DestroySem(q->sem);
        q->sem = nullptr;
        return -1;
    }
    q->id = id;
    q->key = key;
    q->created = 1;
    return id;
}

int RFC_Ctrl_MsgExit(int ch)
{
    if (!ctrl_channel_ok(ch))
        return -1;
    // Ended for good: a later open of the recorder may create it again.
    shared_queue_exit(&s_ctrl[ch]);
    s_ctrl[ch].created = 0;
    return 0;
}

int RFC_Send_CtrlMsg(int ch, RfcCtrlMsg *msg)
{
    if (!msg || !ctrl_channel_ok(ch) || !s_ctrl[ch].sem)
        return -1;
    msg->mtype = RFC_MSG_TYPE_CTRL;
    msg->body.source = RFC_SRC_DAEMON;
    SemWait(s_ctrl[ch].sem);
    int r = rfc_send_timed(s_ctrl[ch].id, *msg, RFC_CTRL_SEND_WAIT_MS);
    SemRelease(s_ctrl[ch].sem);
    if (r != 0)
        fprintf(stderr, "%s: RFCI_ERR: [%d] control send failed: %s\n", MOD, ch, strerror(errno));
    return r;
}

int RFC_Noti_MsgInit(int key) { return shared_queue_init(&s_noti, key); }
int RFC_Sensor_MsgInit(int key) { return shared_queue_init(&s_sensor, key); }
int RFC_Ch1_MsgInit(int key) { return shared_queue_init(&s_ch1, key); }
int RFC_Ch3_MsgInit(int key) { return shared_queue_init(&s_ch3, key); }
int RFC_Noti_MsgExit(void) { return shared_queue_exit(&s_noti); }
int RFC_Sensor_MsgExit(void) { return shared_queue_exit(&s_sensor); }
int RFC_Ch1_MsgExit(void) { return shared_queue_exit(&s_ch1); }
int RFC_Ch3_MsgExit(void) { return shared_queue_exit(&s_ch3); }

int RFC_Send_NotiMsg(RfcNotiMsg *msg)
{
    if (!msg || !s_noti.created || !s_noti.sem)
        return -1;
    msg->mtype = RFC_MSG_TYPE_NOTI;
    msg->body.source = RFC_SRC_WRITER;
    SemWait(s_noti.sem);
    int r = rfc_send_timed(s_noti.id, *msg, RFC_CTRL_SEND_WAIT_MS);
    SemRelease(s_noti.sem);
    return r;
}

int RFC_Send_SensorMsg(int ch, RfcMetaMsg *msg)
{
    long type = rfc_meta_type(ch);
    if (!msg || type < 0)
        return -1;
    msg->mtype = type;
    msg->body.source = RFC_SRC_META;
    return meta_exchange(&s_sensor, msg, RFC_MSG_TYPE_META_REPLY);
}

int RFC_Send_CH1Msg(int ch, RfcMetaMsg *msg)
{
    // A result of 0 here means that nothing was sent: the channel is not the one this queue
    // serves, or there is no record.
    if (ch != 1 || !msg)
        return 0;
    return channel_request(&s_ch1, msg, RFC_MSG_TYPE_CH1_REQ);
}

int RFC_Send_CH3Msg(int ch, RfcMetaMsg *msg)
{
    if (ch != 3 || !msg)
        return 0;
    // The first four bytes of the data are copied out for the log line only; the request itself
    // goes on unchanged.
    int32_t ts;
    memcpy(&ts, msg->body.data, sizeof(ts));
    fprintf(stderr, "%s: ch=%d request=%d ts=%d\n", MOD, ch, msg->body.request, ts);
    return channel_request(&s_ch3, msg, RFC_MSG_TYPE_CH3_REQ);
}
