/*
 * Two sources feed one list: the device manager's listener and the channel reader both end in
 * EvtMgr_PushEvent, which inserts a node under the list lock and posts the wake semaphore. The run
 * thread then empties the list, drops what the mask excludes and calls notify with no lock held.
 * EvtMgr_Create starts the run thread, while the reader starts with EvtMgr_EnableMsgQ.
 * EvtMgr_Destroy joins both threads before it frees the semaphores and the object, so it must not
 * be called from the callback itself.
 */
#include "evt_mgr.h"

#include "alarm_msg_drv.h"
#include "cbb_task.h"
#include "msg_util.h"
#include "devmgr_api.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

#define EVT_ERR(fmt, ...) printf("EVTMGR(ERR) %s : " fmt "\n", __func__, ##__VA_ARGS__)

namespace {

// Counting semaphore with a maximum (the wake semaphore and the list lock).
struct EvtSem {
    // Posts not yet taken, from 0 up to max; once the semaphore is shared it is read and changed
    // under lock.
    int count;
    int max;
    pthread_mutex_t lock;
    pthread_cond_t cond;
};

// Allocated zeroed in EvtMgr_PushEvent and freed by whoever takes it off the list, or by the
// pusher when the insert is refused.
struct EvtNode {
    uint32_t id;
    uint8_t payload[EVTMGR_PAYLOAD_SIZE];
    EvtNode *next;
};

} // namespace

struct EVTMGR_OBJ {
    EvtMgrNotifyCb notify;
    void *user;
    DEVMGR_HANDLE hDev;
    DEVMGR_LISTENER hDevListener;
    pthread_t hRunTask;
    // True while hRunTask can be joined, so undoing a failed pthread_create does not join a thread
    // that was not made.
    bool run_started;
    pthread_t hMsgTask;
    // True from a successful start until stop_reader has joined hMsgTask, even if the reader has
    // meanwhile ended by itself.
    bool msg_running;
    std::atomic<int> msg_stop; // the reader is asked to end
    pthread_mutex_t msg_lock;  // guards starting and stopping the reader
    // Ends both threads for good; unlike msg_stop it is not lowered again.
    std::atomic<int> stop;
    EvtSem *wake;
    // Used for its mutex alone: that guards head and props, and the count stays 0.
    EvtSem *list_sem;
    // Read again for each event at delivery, so a change also affects events already queued.
    std::atomic<uint32_t> mask;
    EvtNode *head;
    // Queue id of the event channel, or -1 before it is opened; 0 is a valid id, so the zeroed
    // object needs the explicit -1.
    int MsgID;
    uint8_t props[EVTMGR_PROPERTY_SLOTS][EVTMGR_PROPERTY_SIZE];
};

namespace {

// How long the channel reader waits before it looks at its stop flag again.
enum { READER_LOOK_MS = 1000 };

EvtSem *EvtMgr_CreateSem(int count, int max)
{
    EvtSem *s = static_cast<EvtSem *>(calloc(1, sizeof(EvtSem)));
    if (!s) {
        EVT_ERR("semCreate() = %d", -1);
        return nullptr;
    }
    s->count = count;
    s->max = max;
    pthread_mutex_init(&s->lock, nullptr);
    cbb_cond_init(&s->cond);
    return s;
}

// Takes null, so release_parts can undo a creation that stopped before the semaphores were made.
void EvtMgr_DeleteSem(EvtSem *s)
{
    if (!s)
        return;
    pthread_mutex_destroy(&s->lock);
    pthread_cond_destroy(&s->cond);
    free(s);
}

// A post at the maximum adds nothing. With the wake semaphore's maximum of 1, three pushes in a
// row can leave a single pending wake, which is enough because run_pass empties the list.
void sem_post_max(EvtSem *s)
{
    pthread_mutex_lock(&s->lock);
    if (s->count < s->max)
        ++s->count;
    pthread_cond_signal(&s->cond);
    pthread_mutex_unlock(&s->lock);
}

// Waits for a post; returns early (without taking one) once stop is set.
void sem_take(EvtSem *s, const std::atomic<int> &stop)
{
    pthread_mutex_lock(&s->lock);
    // stop_run_thread sets the flag before it posts under this lock, so the change cannot slip in
    // between the test and the wait.
    while (s->count == 0 && !stop.load())
        pthread_cond_wait(&s->cond, &s->lock);
    if (s->count > 0)
        --s->count;
    pthread_mutex_unlock(&s->lock);
}

// Bytes copied from the pusher's payload for an id. A result of 0 also marks the event as one that
// list_insert may drop as a duplicate.
size_t payload_size(uint32_t id)
{
    switch (id) {
    case EVTMGR_VALUE_EVENT_A:
    case EVTMGR_VALUE_EVENT_B:
    case EVTMGR_MOTION_FRONT:
    case EVTMGR_MOTION_REAR:
        return 4;
    case EVTMGR_PLAYBACK_NOTICE:
        return EVTMGR_PAYLOAD_SIZE;
    default:
        return 0;
    }
}

// Inserts in ascending id order; a payload-less duplicate of a queued id is
// dropped (returns false). Equal ids keep their arrival order.
bool list_insert(EVTMGR_OBJ *m, EvtNode *node, bool has_payload)
{
    // The caller holds the list lock and frees a refused node. With 0x4 and 0x80 queued, 0x10 goes
    // between them, while a second 0x80 without payload walks up to the queued one and is refused.
    EvtNode **link = &m->head;
    while (*link && (*link)->id <= node->id) {
        if (!has_payload && (*link)->id == node->id)
            return false;
        link = &(*link)->next;
    }
    node->next = *link;
    *link = node;
    return true;
}

// Detaches the head, which has the lowest id, and hands it to the caller to free; null when the
// list is empty.
EvtNode *list_take(EVTMGR_OBJ *m)
{
    pthread_mutex_lock(&m->list_sem->lock);
    EvtNode *node = m->head;
    if (node)
        m->head = node->next;
    pthread_mutex_unlock(&m->list_sem->lock);
    return node;
}

void list_free(EVTMGR_OBJ *m)
{
    while (EvtNode *n = list_take(m))
        free(n);
}

void run_pass(EVTMGR_OBJ *m)
{
    // Taking one node at a time leaves the lock free during the callback, so the callback may push
    // events itself.
    while (EvtNode *node = list_take(m)) {
        uint32_t id = node->id;
        uint8_t payload[EVTMGR_PAYLOAD_SIZE];
        // notify gets this stack copy, which is valid just for the length of the call.
        memcpy(payload, node->payload, sizeof(payload));
        free(node);
        // An id of 0 sorts first and ends the pass; what is behind it stays queued until the next
        // post.
        if (id == 0)
            return;
        uint32_t mask = m->mask.load();
        // An event whose bit is masked out is discarded here, not kept for later.
        if (id & mask)
            m->notify(id, payload, m->user, mask);
    }
}

void *EvtMgr_RunThread(void *arg)
{
    EVTMGR_OBJ *m = static_cast<EVTMGR_OBJ *>(arg);
    device_manager_set_event_mask(m->hDev, m->hDevListener, 8);
    while (!m->stop.load()) {
        sem_take(m->wake, m->stop);
        // sem_take also returns when stop is set; events still queued then are not delivered.
        if (m->stop.load())
            break;
        run_pass(m);
    }
    return nullptr;
}

void push_logged(EVTMGR_OBJ *m, uint32_t id, const char *name)
{
    printf("[EvtMgr_MsgQHandler] EvtMgr_PushEvent(pEvtMgr, %s);Mask(0x%x)\n", name, m->mask.load());
    EvtMgr_PushEvent(m, id, nullptr);
}

// Command 13: the g-sensor sample, relayed from the device manager.
void reply_gsensor(EVTMGR_OBJ *m, ALARM_MSG_BUF &rec)
{
    if (rec.body.src < 2) {
        // Only a neighbour sends these: one line per id.
        static const char refused_tag = 0;
        if (msg_first_seen(&refused_tag, rec.body.cmd, rec.body.src))
            printf("EVTMGR(ERR) %s : g-sensor request from src %d refused\n", "EvtMgr_MsgQHandler", rec.body.src);
        return;
    }
    // These words are the answer when there is no device manager or the query fails. On success
    // the last four of the five query words replace them.
    int32_t words[4] = {0, 254, 0, 0};
    int32_t query[5] = {};
    if (m->hDev && device_manager_query(m->hDev, 0, query) == 0)
        memcpy(words, &query[1], sizeof(words));
    // The reply's type is the requester's src, so src has to be read before it is overwritten.
    rec.type = rec.body.src;
    rec.body.src = 1;
    memcpy(rec.body.word, words, sizeof(words));
    // Never waits: a requester that does not read its replies must not stop
    // the events behind it.
    const long reads[] = {EVT_CHAN_TYPE_EVTMGR};
    if (msg_reply_rec(m->MsgID, rec, reads) != 0)
        perror("EVTMGR g-sensor reply");
}

void serve_channel_record(EVTMGR_OBJ *m, ALARM_MSG_BUF &rec)
{
    switch (rec.body.cmd) {
    case EVT_CHAN_CMD_MOTION: {
        // word[1] is the camera: 0 gives EVTMGR_MOTION_FRONT and 1 EVTMGR_MOTION_REAR, with the
        // number itself as the 4-byte payload. Other values are ignored.
        int32_t cam = rec.body.word[1];
        if (cam == 0 || cam == 1)
            EvtMgr_PushEvent(m, cam == 0 ? EVTMGR_MOTION_FRONT : EVTMGR_MOTION_REAR, &cam);
        break;
    }
    case EVT_CHAN_CMD_PLAYBACK:
        EvtMgr_PushEvent(m, EVTMGR_PLAYBACK_NOTICE, rec.body.payload);
        break;
    case EVT_CHAN_CMD_GSENSOR:
        reply_gsensor(m, rec);
        break;
    case EVT_CHAN_CMD_COLLISION:
        push_logged(m, EVTMGR_ACCEL_COLLISION, "EVTMGR_ACCEL_COLLISION");
        break;
    case EVT_CHAN_CMD_PARKING:
        push_logged(m, EVTMGR_ACCEL_PARKING, "EVTMGR_ACCEL_PARKING");
        break;
    case EVT_CHAN_CMD_DRIVING:
        push_logged(m, EVTMGR_ACCEL_DRIVING, "EVTMGR_ACCEL_DRIVING");
        break;
    default:
        break;
    }
}

// The channel reader. It is stopped by its flag and a wake record of its
// own; the receive also ends now and then, so the flag is seen even when
// the wake found the queue full.
void *EvtMgr_MsgQHandler(void *arg)
{
    EVTMGR_OBJ *m = static_cast<EVTMGR_OBJ *>(arg);
    if (m->MsgID < 0) {
        EVT_ERR("pEvtMgr->MsgID");
        return nullptr;
    }
    while (!m->stop.load() && !m->msg_stop.load()) {
        ALARM_MSG_BUF rec{};
        ssize_t n = msg_recv_rec(m->MsgID, rec, EVT_CHAN_TYPE_EVTMGR, msg_deadline_in(READER_LOOK_MS));
        if (n < 0) {
            // A removed queue would fail again at once, so retrying would spin. A timeout is the
            // idle case and goes unlogged.
            if (errno == EIDRM || errno == EINVAL) {
                EVT_ERR("event channel is gone, reader ends");
                return nullptr;
            }
            if (errno != ETIMEDOUT)
                perror("devmgr_cmd_main error:");
            continue;
        }
        // A wake left in the queue by an earlier stop must not end a newly started reader, hence
        // the second test.
        if (rec.body.cmd == EVT_CHAN_CMD_READER_WAKE && m->msg_stop.load())
            break;
        serve_channel_record(m, rec);
    }
    return nullptr;
}

void stop_reader(EVTMGR_OBJ *m)
{
    // The lock is held across the join, so a start from another thread waits until the old reader
    // is gone; the reader itself does not take it.
    pthread_mutex_lock(&m->msg_lock);
    if (m->msg_running) {
        // The flag goes up before the wake, so the reader finds it set when the record arrives.
        m->msg_stop = 1;
        ALARM_MSG_BUF wake{};
        wake.type = EVT_CHAN_TYPE_EVTMGR;
        wake.body.src = -1;
        wake.body.cmd = EVT_CHAN_CMD_READER_WAKE;
        msg_send_rec(m->MsgID, wake, MSG_NOW);
        pthread_join(m->hMsgTask, nullptr);
        m->msg_running = false;
        // Lowered again so that a later EvtMgr_EnableMsgQ can start a new reader.
        m->msg_stop = 0;
    }
    pthread_mutex_unlock(&m->msg_lock);
}

void stop_run_thread(EVTMGR_OBJ *m)
{
    m->stop.store(1);
    if (m->run_started) {
        sem_post_max(m->wake);
        pthread_join(m->hRunTask, nullptr);
        m->run_started = false;
    }
}

// Undoes whatever a creation got done, in reverse.
void release_parts(EVTMGR_OBJ *m)
{
    // The threads end first, and the listener is deregistered before the semaphores go, because
    // its callback pushes through them.
    stop_run_thread(m);
    stop_reader(m);
    AlarmDrvExit();
    if (m->hDevListener)
        device_manager_deregister_listener(m->hDev, m->hDevListener);
    if (m->hDev)
        device_manager_close(m->hDev);
    EvtMgr_DeleteSem(m->wake);
    EvtMgr_DeleteSem(m->list_sem);
    pthread_mutex_destroy(&m->msg_lock);
    free(m);
}

// A failed creation removes the channel queue as well; EvtMgr_Destroy leaves it in place.
EVTMGR_HANDLE create_fail(EVTMGR_OBJ *m)
{
    if (m->MsgID >= 0)
        Msg_Remove(m->MsgID);
    release_parts(m);
    return nullptr;
}

// The property slot of an event type: the slot of its lowest set bit.
uint8_t *property_of(EVTMGR_HANDLE m, int type, const void *record, const char *fn)
{
    if (!m) {
        printf("EVTMGR(ERR) %s : hEvtHndl == NULL\n", fn);
        return nullptr;
    }
    // Zero is refused because __builtin_ctz is undefined for it. Type 0x400 gives slot 10, and so
    // does 0xC00, whose lowest bit is the same; 0x40000 gives 18, past the last slot.
    if (type <= 0 || !record)
        return nullptr;
    int slot = __builtin_ctz(static_cast<unsigned>(type));
    return slot < EVTMGR_PROPERTY_SLOTS ? m->props[slot] : nullptr;
}

} // namespace

EVTMGR_HANDLE EvtMgr_Create(EvtMgrNotifyCb cb, void *user)
{
    EVTMGR_OBJ *m = static_cast<EVTMGR_OBJ *>(calloc(1, sizeof(EVTMGR_OBJ)));
    if (!m) {
        EVT_ERR("pEvtMgr == NULL");
        return nullptr;
    }
    pthread_mutex_init(&m->msg_lock, nullptr);
    m->MsgID = -1;
    if (!cb) {
        EVT_ERR("pNotiCB == NULL");
        return create_fail(m);
    }
    if (AlarmDrvInit(3) != 0) {
        EVT_ERR("MsgQ Init Error");
        return create_fail(m);
    }
    m->mask = EVTMGR_ALL_EVENTS;
    m->notify = cb;
    m->user = user;
    // A negative id does not fail the creation; the reader checks it when it starts.
    m->MsgID = Msg_Init(EVT_CHAN_KEY);
    // The list is ready before the device manager's listener can push into it.
    m->wake = EvtMgr_CreateSem(0, 1);
    m->list_sem = EvtMgr_CreateSem(0, 1);
    if (!m->wake || !m->list_sem) {
        EVT_ERR("Create Sem Error");
        return create_fail(m);
    }
    m->hDev = device_manager_open();
    if (!m->hDev) {
        EVT_ERR("pEvtMgr->hDev == NULL");
        return create_fail(m);
    }
    m->hDevListener = device_manager_register_listener(m->hDev, EvtMgr_DevMgrListener, m);
    if (!m->hDevListener) {
        EVT_ERR("pEvtMgr->hDevListener == NULL");
        return create_fail(m);
    }
    if (pthread_create(&m->hRunTask, nullptr, EvtMgr_RunThread, m) != 0) {
        EVT_ERR("pthread_create  hRunTask error");
        return create_fail(m);
    }
    m->run_started = true;
    return m;
}

int EvtMgr_Destroy(EVTMGR_HANDLE m)
{
    // If the device manager cannot be stopped, nothing is released and the handle stays valid.
    if (!m || device_manager_stop(m->hDev) != 0)
        return 1;
    list_free(m);
    release_parts(m);
    return 0;
}

// payload must hold at least payload_size(id) bytes. Null is refused for EVTMGR_PLAYBACK_NOTICE;
// the other events then carry zeros. A dropped duplicate also returns 0, since the same id is
// already waiting.
int EvtMgr_PushEvent(EVTMGR_HANDLE m, uint32_t id, const void *payload)
{
    EvtNode *node = m ? static_cast<EvtNode *>(calloc(1, sizeof(EvtNode))) : nullptr;
    if (!node) {
        EVT_ERR("pEvtMgr == NULL || pObj == NULL");
        return 1;
    }
    node->id = id;
    size_t n = payload_size(id);
    if (n && !payload && id == EVTMGR_PLAYBACK_NOTICE) {
        free(node);
        return 1;
    }
    if (n && payload)
        memcpy(node->payload, payload, n);
    pthread_mutex_lock(&m->list_sem->lock);
    // n counts even when payload was null, so two EVTMGR_MOTION_FRONT events are both kept while
    // two EVTMGR_ACCEL_COLLISION events become one.
    bool queued = list_insert(m, node, n != 0);
    pthread_mutex_unlock(&m->list_sem->lock);
    if (!queued) {
        free(node);
        printf("EVTMGR_STATUS_OK\n");
        return 0;
    }
    sem_post_max(m->wake);
    return 0;
}

int EvtMgr_DevMgrListener(int dev_type, int source, void *handle)
{
    if (!handle) {
        EVT_ERR("pEvtMgr == NULL");
        return 1;
    }
    // Pairs without a mapping leave id at 0 and push nothing: type 2 knows sources 4 and 3, type 1
    // knows source 0. Types 4, 8 and 16 treat a source other than 1 as the opposite state.
    uint32_t id = 0;
    if (dev_type == 2)
        id = source == 4 ? EVTMGR_POWER_OFF : source == 3 ? EVTMGR_SYSTEM_OFF : 0u;
    else if (dev_type == 4)
        id = source == 1 ? EVTMGR_CARD_INSERT : EVTMGR_CARD_REMOVE;
    else if (dev_type == 1)
        id = source == 0 ? EVTMGR_ACCEL_COLLISION : 0u;
    else if (dev_type == 8)
        id = source == 1 ? EVTMGR_DEV8_SOURCE1 : EVTMGR_DEV8_OTHER;
    else if (dev_type == 16)
        id = source == 1 ? EVTMGR_COMPOSITE_ON : EVTMGR_COMPOSITE_OFF;
    if (id)
        EvtMgr_PushEvent(static_cast<EVTMGR_HANDLE>(handle), id, nullptr);
    return 0;
}

int EvtMgr_SetMask(EVTMGR_HANDLE m, uint32_t bits)
{
    if (!m)
        return 1;
    m->mask.fetch_or(bits);
    return 0;
}

int EvtMgr_ClearMask(EVTMGR_HANDLE m, uint32_t bits)
{
    if (!m)
        return 1;
    m->mask.fetch_and(~bits);
    return 0;
}

int EvtMgr_GetMask(EVTMGR_HANDLE m, uint32_t *mask)
{
    if (!m || !mask)
        return 1;
    *mask = m->mask.load();
    return 0;
}

int EvtMgr_SetProperty(EVTMGR_HANDLE m, int type, const void *record)
{
    uint8_t *slot = property_of(m, type, record, __func__);
    if (!slot)
        return 1;
    // The local copy gives the slot and the device manager the same bytes and keeps the daemon
    // call outside the lock. The slot holds the new record even if the device manager refuses it
    // and 1 is returned.
    uint8_t copy[EVTMGR_PROPERTY_SIZE];
    memcpy(copy, record, sizeof(copy));
    pthread_mutex_lock(&m->list_sem->lock);
    memcpy(slot, copy, sizeof(copy));
    pthread_mutex_unlock(&m->list_sem->lock);
    return device_manager_set_event_property(m->hDev, type, copy) == 0 ? 0 : 1;
}

int EvtMgr_GetProperty(EVTMGR_HANDLE m, int type, void *record)
{
    uint8_t *slot = property_of(m, type, record, __func__);
    if (!slot)
        return 1;
    pthread_mutex_lock(&m->list_sem->lock);
    memcpy(record, slot, EVTMGR_PROPERTY_SIZE);
    pthread_mutex_unlock(&m->list_sem->lock);
    return 0;
}

int EvtMgr_Start(EVTMGR_HANDLE m) { return m && device_manager_start(m->hDev) == 0 ? 0 : 1; }

int EvtMgr_Stop(EVTMGR_HANDLE m) { return m && device_manager_stop(m->hDev) == 0 ? 0 : 1; }

// Enabling twice leaves the running reader alone and returns 0; disabling returns after the reader
// has ended.
int EvtMgr_EnableMsgQ(EVTMGR_HANDLE m, int enable)
{
    if (!m)
        return 1;
    EVT_ERR("Called enable=%d", enable);
    if (!enable) {
        stop_reader(m);
        return 0;
    }
    int r = 0;
    pthread_mutex_lock(&m->msg_lock);
    if (!m->msg_running) {
        if (pthread_create(&m->hMsgTask, nullptr, EvtMgr_MsgQHandler, m) == 0) {
            m->msg_running = true;
        } else {
            EVT_ERR("pthread_create  hMsgTask error");
            r = 1;
        }
    }
    pthread_mutex_unlock(&m->msg_lock);
    return r;
}

int EvtMgr_FreeMem(void *p)
{
    if (!p) {
        EVT_ERR("ptr == NULL");
        return 1;
    }
    free(p);
    return 0;
}
