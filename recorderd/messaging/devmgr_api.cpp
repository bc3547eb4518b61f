#include "devmgr_api.h"

#include "cbb_task.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "msg_util.h"

#include "platform/board_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/msg.h>
#include <unistd.h>

#define DEVMGR_ERR(fmt, ...) printf("devmgr_api(err):%s(%d)::" fmt "\n", __func__, __LINE__, ##__VA_ARGS__)

namespace {

void put32(uint8_t *rec, int off, int32_t v) { memcpy(rec + off, &v, 4); }
int32_t get32(const uint8_t *rec, int off)
{
    int32_t v;
    memcpy(&v, rec + off, 4);
    return v;
}

// Offsets in a caller's record: payload from 0, reply data from 68.
enum { REPLY = DEVMGR_PAYLOAD_SIZE };

// The device manager never answered: the board's recovery path.
void devmgr_recover(const char *what)
{
    DEVMGR_ERR("device manager %s: restarting the board", what);
    fflush(stdout);
    umount_nand_and_reboot(g_p_tarnel_cntxt);
}

// Keeps the watchdog alive at most once a second while waiting.
void wait_step(unsigned &last_kick, int us)
{
    usleep((useconds_t)us);
    unsigned now = get_tickTime();
    if (now - last_kick >= 1000) {
        WdtKeepAliveIfOpen();
        last_kick = now;
    }
}

// Runs a queue call with deadlines of at most a second until it succeeds,
// fails otherwise than by its deadline, or the limit passes; the watchdog is
// kept alive in between.
template <typename Op> bool within_limit(int limit_ms, Op op)
{
    unsigned start = get_tickTime();
    for (;;) {
        int left = limit_ms - (int)(get_tickTime() - start);
        if (left <= 0)
            return false;
        if (op(msg_deadline_in(left < 1000 ? left : 1000)))
            return true;
        if (errno != ETIMEDOUT && errno != EAGAIN)
            return false;
        WdtKeepAliveIfOpen();
    }
}

// Sends the request and receives the reply of this client within the limit
// each; false when either did not happen. A reply left over from a request
// that gave up would be taken for this one's: those go first.
bool exchange(devmgr_api_t *h, DevMgrMsg &msg)
{
    msg_drain(h->msg_qid, h->client_id);
    return within_limit(h->answer_limit_ms,
                        [&](MsgDeadline dl) { return msg_request_rec(h->msg_qid, msg, h->client_id, dl) == 0; }) &&
           within_limit(h->answer_limit_ms,
                        [&](MsgDeadline dl) { return msg_recv_rec(h->msg_qid, msg, h->client_id, dl) >= 0; });
}

bool wait_for_marker(int limit_ms)
{
    unsigned start = get_tickTime(), kick = start;
    std::string marker = board_path("/tmp/devmgr_run");
    while (access(marker.c_str(), F_OK) != 0) {
        if ((int)(get_tickTime() - start) >= limit_ms)
            return false;
        wait_step(kick, 100000);
    }
    return true;
}

// A listener's thread ended and the listener freed.
void end_listener(devmgr_listener_t *l)
{
    l->stop = 1;
    Msg_Remove(l->qid); // ends a pending receive
    if (l->thread_started)
        pthread_join(l->thread, nullptr);
    delete l;
}

void free_handle(devmgr_api_t *h)
{
    DestroySem(h->req_sem);
    DestroySem(h->sem2);
    free(h);
}

// A notification: the type and one word. A longer record is cut to the word
// (the device manager's may carry more); one too long to be a notification
// at all is dropped, so junk from another process is never taken for a
// card or power event.
struct DevMgrNotiIn {
    long mtype;
    union {
        DevMgrNotiBody noti;
        char longest[DEVMGR_NOTI_MAX];
    } body;
};

void *devmgr_noti_listener(void *arg)
{
    devmgr_listener_t *l = static_cast<devmgr_listener_t *>(arg);
    if (!l) {
        DEVMGR_ERR("plistener == NULL");
        return nullptr;
    }
    int errors = 0; // in a row
    while (!l->stop) {
        DevMgrNotiIn noti;
        ssize_t n = msg_recv_rec(l->qid, noti, 0, MSG_FOREVER);
        if (n >= 0) {
            errors = 0;
            DevMgrNotiBody word{};
            memcpy(&word, &noti.body, n < (ssize_t)sizeof word ? (size_t)n : sizeof word);
            l->callback((int)noti.mtype, word.source, l->user);
            continue;
        }
        // Its queue was removed: by the deregistration, or by someone else,
        // and then nothing can come any more.
        if (errno == EIDRM || errno == EINVAL) {
            if (!l->stop)
                DEVMGR_ERR("listener queue %d is gone, listener ends", l->qid);
            break;
        }
        // Another error may last (EACCES): a line at the 1st, 2nd, 4th, 8th...
        // in a row, and naps growing from 10 ms to half a second.
        ++errors;
        if ((errors & (errors - 1)) == 0)
            DEVMGR_ERR("listener queue %d: receive error %d (%s), %d in a row", l->qid, errno, strerror(errno),
                       errors);
        usleep(errors < 6 ? 10000u << (errors - 1) : 500000u);
    }
    return nullptr;
}

int simple_request(devmgr_api_t *h, int cmd)
{
    if (!h) {
        DEVMGR_ERR("hndl == NULL");
        return 2;
    }
    uint8_t rec[DEVMGR_RECORD_SIZE] = {};
    put32(rec, 0, h->handle_id);
    return device_manager_snd_rcv_msg(h, cmd, rec) == 0 ? 0 : 1;
}

} // namespace

int device_manager_snd_rcv_msg(devmgr_api_t *h, int cmd, uint8_t *record)
{
    if (!h) {
        DEVMGR_ERR("devmgr_api == NULL");
        return 1;
    }
    DevMgrMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.mtype = DEVMGR_REQ_TYPE;
    msg.body.client_id = h->client_id;
    msg.body.cmd = cmd;
    if (record)
        memcpy(msg.body.payload, record, DEVMGR_PAYLOAD_SIZE);
    SemWait(h->req_sem);
    bool ok = exchange(h, msg);
    SemRelease(h->req_sem);
    if (!ok) {
        devmgr_recover("does not answer");
        return 1;
    }
    if (record)
        memcpy(record + REPLY, msg.body.reply, DEVMGR_REPLY_SIZE);
    return msg.body.result;
}

devmgr_api_t *device_manager_open(void) { return device_manager_open_within(DEVMGR_ANSWER_LIMIT_MS); }

devmgr_api_t *device_manager_open_within(int limit_ms)
{
    devmgr_api_t *h = static_cast<devmgr_api_t *>(calloc(1, sizeof(devmgr_api_t)));
    if (!h) {
        DEVMGR_ERR("hndl == NULL");
        return nullptr;
    }
    h->client_id = rand() % 10000000 + 12546;
    h->answer_limit_ms = limit_ms;
    h->msg_qid = Msg_Init(DEVMGR_KEY);
    if (h->msg_qid < 0) {
        DEVMGR_ERR("pdevmgr_api->msg_qid=%d", h->msg_qid);
        free(h);
        return nullptr;
    }
    h->req_sem = MakeSem();
    h->sem2 = MakeSem();
    if (!h->req_sem || !h->sem2) {
        free_handle(h);
        return nullptr;
    }
    if (!wait_for_marker(limit_ms)) {
        free_handle(h);
        devmgr_recover("is not running");
        return nullptr;
    }
    uint8_t rec[DEVMGR_RECORD_SIZE] = {};
    if (device_manager_snd_rcv_msg(h, DEVMGR_CMD_OPEN, rec) != 0) {
        free_handle(h);
        return nullptr;
    }
    h->handle_id = get32(rec, REPLY);
    return h;
}

int device_manager_close(devmgr_api_t *h)
{
    int r = simple_request(h, DEVMGR_CMD_CLOSE);
    if (r != 0)
        return r;
    // Listeners still registered end with their handle: their threads use it.
    for (devmgr_listener_t *&slot : h->pool)
        if (slot) {
            end_listener(slot);
            slot = nullptr;
        }
    free_handle(h);
    return r;
}

int device_manager_start(devmgr_api_t *h) { return simple_request(h, DEVMGR_CMD_START); }

int device_manager_stop(devmgr_api_t *h) { return simple_request(h, DEVMGR_CMD_STOP); }

int device_manager_set_event_property(devmgr_api_t *h, int type, const void *pdata)
{
    if (!h || !pdata) {
        DEVMGR_ERR("hndl == NULL || pdata == NULL");
        return 2;
    }
    int len = type == 1 ? 8 : type == 2 ? 16 : (type == 4 || type == 8 || type == 16) ? 4 : 0;
    if (len == 0) {
        DEVMGR_ERR("Not support event type %d", type);
        return 1;
    }
    uint8_t rec[DEVMGR_RECORD_SIZE] = {};
    put32(rec, 0, h->handle_id);
    put32(rec, 8, type);
    memcpy(rec + 24, pdata, (size_t)len);
    return device_manager_snd_rcv_msg(h, DEVMGR_CMD_SET_PROPERTY, rec) == 0 ? 0 : 1;
}

int device_manager_set_event_mask(devmgr_api_t *h, devmgr_listener_t *l, int mask)
{
    if (!h || !l) {
        DEVMGR_ERR("hndl == NULL || listener_hndl == NULL");
        return 2;
    }
    uint8_t rec[DEVMGR_RECORD_SIZE] = {};
    put32(rec, 0, h->handle_id);
    put32(rec, 4, l->listener_id);
    put32(rec, 16, mask);
    return device_manager_snd_rcv_msg(h, DEVMGR_CMD_SET_MASK, rec) == 0 ? 0 : 1;
}

devmgr_listener_t *device_manager_register_listener(devmgr_api_t *h, devmgr_callback_t cb, void *user)
{
    if (!h || !cb) {
        DEVMGR_ERR("hndl == NULL || pcallback == NULL");
        return nullptr;
    }
    devmgr_listener_t *l = new devmgr_listener_t();
    l->callback = cb;
    l->user = user;
    l->owner = h;
    l->qid = Msg_Init(rand() % 10000000 + 345397);
    uint8_t rec[DEVMGR_RECORD_SIZE] = {};
    put32(rec, 0, h->handle_id);
    put32(rec, 64, l->qid);
    if (l->qid < 0 || device_manager_snd_rcv_msg(h, DEVMGR_CMD_REGISTER, rec) != 0) {
        DEVMGR_ERR("Register Listener Failed");
        if (l->qid >= 0)
            Msg_Remove(l->qid);
        delete l;
        return nullptr;
    }
    int slot = 0;
    while (slot < DEVMGR_MAX_LISTENERS && h->pool[slot])
        ++slot;
    if (slot == DEVMGR_MAX_LISTENERS) {
        DEVMGR_ERR("hthread pool is full");
        Msg_Remove(l->qid);
        delete l;
        return nullptr;
    }
    h->pool[slot] = l;
    l->listener_id = get32(rec, REPLY + 4);
    l->thread_started = pthread_create(&l->thread, nullptr, devmgr_noti_listener, l) == 0;
    return l;
}

int device_manager_deregister_listener(devmgr_api_t *h, devmgr_listener_t *l)
{
    if (!h || !l) {
        DEVMGR_ERR("hndl == NULL || listener_hndl == NULL");
        return 1;
    }
    uint8_t rec[DEVMGR_RECORD_SIZE] = {};
    put32(rec, 0, h->handle_id);
    put32(rec, 4, l->listener_id);
    if (device_manager_snd_rcv_msg(h, DEVMGR_CMD_DEREGISTER, rec) != 0)
        return 1;
    for (devmgr_listener_t *&slot : h->pool) {
        if (slot == l) {
            slot = nullptr;
            end_listener(l);
            return 0;
        }
    }
    DEVMGR_ERR("hthread is not exist");
    return 1;
}

int device_manager_query(devmgr_api_t *h, int type, void *pdata)
{
    if (!h || !pdata) {
        DEVMGR_ERR("hndl == NULL || pdata == NULL");
        return 2;
    }
    if (type < 0 || type > 2) {
        DEVMGR_ERR("invalid device type =%d", type);
        return 2;
    }
    uint8_t rec[DEVMGR_RECORD_SIZE] = {};
    put32(rec, 0, h->handle_id);
    put32(rec, 12, type);
    if (device_manager_snd_rcv_msg(h, DEVMGR_CMD_QUERY, rec) != 0)
        return 1;
    memcpy(pdata, rec + REPLY + 12, type == 0 ? 20 : 4);
    return 0;
}

int device_manager_control(devmgr_api_t *h, int type, int subcmd, void *buffer)
{
    if (!h || !buffer) {
        DEVMGR_ERR("hndl == NULL || pdata == NULL");
        return 2;
    }
    if (type < 0 || type > 2) {
        DEVMGR_ERR("Invalid device type = %d", type);
        return 2;
    }
    if (subcmd >= 6) {
        DEVMGR_ERR("Not support device type %d", type);
        return 1;
    }
    uint8_t rec[DEVMGR_RECORD_SIZE] = {};
    put32(rec, 0, h->handle_id);
    put32(rec, 12, type);
    memcpy(rec + 40, buffer, 20);
    put32(rec, 60, subcmd);
    if (device_manager_snd_rcv_msg(h, DEVMGR_CMD_CONTROL, rec) != 0)
        return 1;
    if (subcmd == 1)
        memcpy(buffer, rec + REPLY + 32, 8);
    else if (subcmd == 5)
        memcpy(buffer, rec + REPLY + 32, 20);
    return 0;
}

int device_manager_set_device_property(devmgr_api_t *h, const void *pdata)
{
    if (!h || !pdata) {
        DEVMGR_ERR("hndl == NULL || pdata == NULL");
        return 2;
    }
    DEVMGR_ERR("Not Supported");
    return 1;
}
