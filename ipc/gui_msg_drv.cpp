// Sender side of the GUI and zntserver notification channels. Built into the
// shared IPC library: recorderd, the client library and zntserver carry it.
#include "gui_msg.h"

#include "msg_util.h"
#include "sem_util.h"
#include "shm_util.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/msg.h>
#include <unistd.h>

std::atomic<int> GUI_HWLcdFunc{1};

namespace {

// One channel's state in this process. An id of 0 is a valid queue (the
// first one of an IPC namespace), so "no queue yet" is -1.
struct NotiChannel {
    int key;
    bool lcd_gated;
    std::atomic<int> qid{-1};
    std::atomic<SemHandl_t> sem{nullptr};
    std::atomic<int> client_id{0};
    std::atomic<int> shmid{0};
    std::atomic<unsigned> dropped{0};
    std::atomic<long> last_drop_log_ms{0};
    std::atomic<unsigned> next_slot{0};
};

// At most one line per this many milliseconds about dropped notices.
constexpr long kDropLogGapMs = 10000;

NotiChannel g_gui_chan{GUI_MSG_KEY, true};
NotiChannel g_znt_chan{ZNTSERVER_MSG_KEY, false};

bool chan_closed(const NotiChannel &c) { return c.lcd_gated && GUI_HWLcdFunc.load() == 0; }

int chan_init_message(NotiChannel &c, const char *fn)
{
    int qid = Msg_Init(c.key);
    c.qid = qid;
    if (qid < 0) {
        SemHandl_t sem = c.sem.exchange(nullptr);
        if (sem)
            DestroySem(sem);
        c.client_id = GUI_CLIENT_UNREGISTERED;
        printf("%s] %d] Error : Message Queue Create Fail\n", fn, __LINE__);
        return -1;
    }
    return qid;
}

int chan_init_shm(NotiChannel &c, const char *fn)
{
    int id = ShmInit(c.key);
    if (id < 0) {
        c.client_id = GUI_CLIENT_UNREGISTERED;
        printf("%s] %d] Error : Shared Memory Init Fail\n", fn, __LINE__);
        return -1;
    }
    c.shmid = id;
    return id;
}

int chan_reg_client(NotiChannel &c, int id, const char *fn, const char *init_msg_fn, const char *init_shm_fn)
{
    if (c.lcd_gated)
        printf("==== GUI ==== %s] client id = %d / GUI_HWLcdFunc = %d\n", fn, id, GUI_HWLcdFunc.load());
    if (id == 1) {
        c.client_id = GUI_CLIENT_UNREGISTERED;
        printf("%s] %d] Error : Client ID is invalid\n", fn, __LINE__);
        return -1;
    }
    c.client_id = id;
    if (chan_init_shm(c, init_shm_fn) < 0)
        return -1;
    if (!c.sem.load()) {
        SemHandl_t sem = MakeSem();
        if (!sem) {
            c.client_id = GUI_CLIENT_UNREGISTERED;
            return -1;
        }
        SemHandl_t expected = nullptr;
        if (!c.sem.compare_exchange_strong(expected, sem))
            DestroySem(sem);
    }
    if (chan_init_message(c, init_msg_fn) < 0)
        return -1;
    if (c.lcd_gated)
        printf("==== GUI ==== %s] Register Client %d %d Success\n", fn, id, c.qid.load());
    return 0;
}

int chan_exit_client(NotiChannel &c)
{
    c.client_id = GUI_CLIENT_UNREGISTERED;
    SemHandl_t sem = c.sem.exchange(nullptr);
    DestroySem(sem);
    return 0;
}

// Drops answers that came in after an earlier wait had given up, so they
// are never taken for the answer to the next notice.
void drop_stale_answers(int qid, long type) { msg_drain(qid, type); }

long now_ms(void);

// A client that stopped reading its queue costs its notices, never the
// sender's time: recording, storage and the watchdog's feeder send these.
void note_dropped(NotiChannel &c, int cmd)
{
    unsigned n = c.dropped.fetch_add(1) + 1;
    long now = now_ms();
    long last = c.last_drop_log_ms.load();
    if (n > 1 && now - last < kDropLogGapMs)
        return;
    if (c.last_drop_log_ms.compare_exchange_strong(last, now))
        printf("notice %d to client %d dropped: its queue is full (%u dropped so far)\n", cmd, c.client_id.load(),
               n);
}

// A one-way notice's payload takes a slot of the sender's window of its
// own: the receiver reads it only when it gets to the notice, and a next
// notice written over the same bytes would stand in for it (two clips
// added back to back reached the phone's list as one clip twice). A notice
// that waits for its answer keeps the window's start, where the answer
// comes back.
enum { NOTICE_SLOT = 0x400, NOTICE_SLOTS = SHM_WINDOW_SIZE / NOTICE_SLOT };

int payload_offset(NotiChannel &c, int client, int length, int ack)
{
    int base = ShmWindowOffset(client);
    if (ack == GUI_ACK_YES || length > NOTICE_SLOT)
        return base;
    unsigned slot = 1 + c.next_slot++ % (NOTICE_SLOTS - 1);
    return base + (int)slot * NOTICE_SLOT;
}

int chan_send(NotiChannel &c, int cmd, void *payload, int length, int ack)
{
    int qid = c.qid.load();
    int client = c.client_id.load();
    if (!payload || length == 0 || qid < 0 || client == 0 || chan_closed(c))
        return -1;
    GUI_MSG_BUF rec{};
    rec.des = GUI_MSG_TYPE_NOTICE;
    rec.body = {cmd, client, c.shmid.load(), length, payload_offset(c, client, length, ack), ack, GUI_RET_ERR};
    if (!ShmWindowFits(client, rec.body.offset, length))
        return -1;
    SemHandl_t sem = c.sem.load();
    if (SemWait(sem) != 0)
        return -1;
    if (ack == GUI_ACK_YES)
        drop_stale_answers(qid, client);
    ShareMemWriteByMid(rec.body.shmid, rec.body.offset, payload, length);
    int ret = GUI_RET_ERR;
    int sent = msg_send_rec(qid, rec, MSG_NOW);
    if (sent != 0 && errno == EAGAIN)
        note_dropped(c, cmd);
    if (sent == 0 && ack == GUI_ACK_YES) {
        if (GuiMsgWaitAnswer(qid, client, &rec, GUI_ACK_WAIT_MS) == 0) {
            ret = rec.body.ret;
        } else {
            printf("%s(%d)::no answer to notice %d, going on\n", __func__, __LINE__, cmd);
            ret = -1;
        }
    }
    if (ret == GUI_RET_DATA) {
        // The answer may claim another length; never copy past the caller's buffer.
        int n = rec.body.length < length ? rec.body.length : length;
        if (n > 0)
            ShareMemReadByMid(c.shmid.load(), ShmWindowOffset(client), payload, n);
    }
    SemRelease(sem);
    return ret;
}

long now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

} // namespace

int GuiMsgWaitAnswer(int qid, long type, GUI_MSG_BUF *rec, int wait_ms)
{
    if (msg_recv_rec(qid, *rec, type, msg_deadline_in(wait_ms)) >= 0)
        return 0;
    return errno == ETIMEDOUT ? 1 : -1;
}

int Gui_InitMessage(void)
{
    if (chan_closed(g_gui_chan))
        return -1;
    return chan_init_message(g_gui_chan, __func__);
}

int Gui_InitSharedMemory(void)
{
    if (chan_closed(g_gui_chan))
        return -1;
    return chan_init_shm(g_gui_chan, __func__);
}

int Gui_RegClient(int id)
{
    if (chan_closed(g_gui_chan))
        return -1;
    return chan_reg_client(g_gui_chan, id, __func__, "Gui_InitMessage", "Gui_InitSharedMemory");
}

int Gui_ExitClient(void)
{
    if (chan_closed(g_gui_chan))
        return -1;
    return chan_exit_client(g_gui_chan);
}

int Gui_SendMsg(int cmd, void *payload, int length, int ack) { return chan_send(g_gui_chan, cmd, payload, length, ack); }

unsigned Gui_DroppedNotices(void) { return g_gui_chan.dropped.load(); }

unsigned Zntserver_DroppedNotices(void) { return g_znt_chan.dropped.load(); }

int Zntserver_InitMessage(void) { return chan_init_message(g_znt_chan, __func__); }

int Zntserver_InitSharedMemory(void) { return chan_init_shm(g_znt_chan, __func__); }

int Zntserver_RegClient(int id)
{
    return chan_reg_client(g_znt_chan, id, __func__, "Zntserver_InitMessage", "Zntserver_InitSharedMemory");
}

int Zntserver_ExitClient(void) { return chan_exit_client(g_znt_chan); }

int Zntserver_SendMsg(int cmd, void *payload, int length, int ack)
{
    return chan_send(g_znt_chan, cmd, payload, length, ack);
}
