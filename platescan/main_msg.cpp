// The plate-recognition queue (key 4980): the report exchange with recorderd
// and the message thread that turns requests into work for the main thread.
#include "ANPRLib.h"
#include "main.h"
#include "adas_lane_msg.h"
#include "msg_util.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/msg.h>
#include <unistd.h>

int gAdasKey = ADAS_MSG_KEY;
int gAdasrQid = -1;
int ulmo_status = 0;

int AdasMsgInit(void)
{
    if (!gHndlAdasSem) {
        gHndlAdasSem = MakeSem();
        if (!gHndlAdasSem) {
            printf("notification interface MakeSem() error!!\r\n");
            return -1;
        }
    }
    int id = msgget(ADAS_MSG_KEY, 0);
    if (id < 0) {
        id = Msg_Init(ADAS_MSG_KEY);
        if (id >= 0)
            printf("Creat queue id:%d\n", id);
    }
    if (id < 0) {
        DestroySem(gHndlAdasSem);
        gHndlAdasSem = nullptr;
        printf("notification interface Msg_Init() error!!\r\n");
        return -1;
    }
    printf("queue id:%d\n", id);
    gAdasrQid = id;
    gAdasKey = ADAS_MSG_KEY;
    return id;
}

namespace {

// How long a report and its acknowledgement may take together: a daemon
// that does not read or answer costs the report, not the recognition.
enum { REPORT_WAIT_MS = 3000 };

// The types read on the queue (lane records and their answers, requests,
// reports, acknowledgements): a reply to one of them would come back as
// work, to this process or to recorderd.
const long kQueueReads[] = {ADAS_LANE_MSG, ADAS_LANE_ACK, CTRL_MSG_REQUEST, CTRL_MSG_REPORT, CTRL_MSG_ACK};

} // namespace

int Ulmo_to_Top_Send_Msg(ctrl_msg &msg)
{
    msg.mtype = CTRL_MSG_REPORT;
    msg.body.src = CTRL_MSG_ACK;
    SemWait(gHndlAdasSem);
    // An acknowledgement that came after its report gave up is not this one's.
    msg_drain(adas_id, CTRL_MSG_ACK);
    MsgDeadline dl = msg_deadline_in(REPORT_WAIT_MS);
    if (msg_send_rec(adas_id, msg, dl) != 0 || msg_recv_rec(adas_id, msg, CTRL_MSG_ACK, dl) < 0)
        printf("report %d not acknowledged, going on\n", msg.body.cmd);
    SemRelease(gHndlAdasSem);
    return msg.body.cmd;
}

int rfc_get_tickTime(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        printf("rfc_get_tickTime() error !!\r\n");
        return 0;
    }
    unsigned long long ms = (unsigned long long)ts.tv_sec * 1000 + (unsigned long long)(ts.tv_nsec + 500000) / 1000000;
    return (int)(uint32_t)ms;
}

namespace {

// Save counts, event flag and copy interval of a code 1 or 5 request.
void take_save_counts(const CtrlMsgBody &b)
{
    bool event = b.cmd == 1;
    bool pending = false;
    if (b.req_save_countF) {
        pending = g_req_save_countF != 0 && g_event_saveF == 1;
        g_req_save_countF = b.req_save_countF;
        g_event_saveF = event ? 1 : 0;
        g_ignore_ref_Time = (pending || event) ? 2000 : 5000;
    }
    if (b.req_save_countR) {
        g_req_save_countR = b.req_save_countR;
        g_event_saveF = event ? 1 : 0;
        g_ignore_ref_Time = (pending || event) ? 2000 : 5000;
    }
}

// The minimum interval between two copies of one channel; true: refused.
bool channel_busy(int ch, int now_ms)
{
    if (ch != 0 && ch != 1)
        return false;
    std::atomic<int> &last = ch == 0 ? BBTimeF : BBTimeR;
    std::atomic<int> &ignore = ch == 0 ? g_ignoreF_count : g_ignoreR_count;
    std::atomic<int> &flag = ch == 0 ? req_decoder_F : req_decoder_R;
    ignore = (uint32_t)now_ms - (uint32_t)last.load() < (uint32_t)g_ignore_ref_Time.load() ? 1 : 0;
    return flag.load(std::memory_order_acquire) || ignore;
}

// Save-only mode: copies the channel's region out of the frame at once.
void copy_for_save(const CtrlMsgBody &b, int now_ms)
{
    bool front = b.ch == 0;
    std::atomic<int> &count = front ? g_req_save_countF : g_req_save_countR;
    if (count == 0 || (b.ch != 0 && b.ch != 1))
        return;
    const int32_t *r = front ? picY : picY_R;
    printf(front ? "\n%s App_mMap ch0 g_req_save_countF(%d) \n" : "\n%s App_mMap ch1 g_req_save_countR(%d) \n",
           "Ulmo_run", count.load());
    (front ? BBTimeF : BBTimeR) = now_ms;
    if (!ulmo_frame_region_ok(b.width, b.height, r)) {
        printf("Ulmo_run: frame %dx%d does not hold the region: copy dropped\n", b.width, b.height);
        return;
    }
    unsigned long long rows = (unsigned long long)(r[PIC_BOTTOM] - r[PIC_TOP]);
    unsigned long long width = (unsigned long long)b.width;
    unsigned char *y = nullptr;
    if (App_mMap((unsigned long long)b.phyaddr + (unsigned long long)r[PIC_TOP] * width, width * rows, &y) != 0)
        return;
    ULMO_ANPR_KOR_Recognize_Init_ForDetect(front ? 0 : 1, y, r[PIC_LEFT], r[PIC_RIGHT], b.width, (int)rows, b.time);
    App_unmapMem();
    (front ? req_decoder_F : req_decoder_R).store(1, std::memory_order_release);
}

int handle_request(const CtrlMsgBody &b, int now_ms)
{
    take_save_counts(b);
    if (channel_busy(b.ch, now_ms) || req_decoder.load(std::memory_order_acquire))
        return 1;
    g_minNumHeight = (b.minNumHeight >= 13 && b.minNumHeight <= 30) ? b.minNumHeight : 24;
    g_maxNumHeight = (b.maxNumHeight >= 30 && b.maxNumHeight <= 67) ? b.maxNumHeight : 54;
    plate_phyaddr = (int)b.phyaddr;
    plate_frameWidth = b.width;
    plate_frameHeight = b.height;
    g_zoom = (b.zoom == 0 || b.zoom == 1) ? b.zoom : 0;
    g_manual = b.manual;
    plate_ch = b.ch;
    if (!g_DetectOnly) {
        req_decoder.store(3, std::memory_order_release);
        return 0;
    }
    copy_for_save(b, now_ms);
    return 0;
}

} // namespace

bool Ulmo_handle(const ctrl_msg &req, int now_ms, ctrl_msg *reply)
{
    const CtrlMsgBody &b = req.body;
    switch (b.cmd) {
    case 1:
    case 5:
        ulmo_status = handle_request(b, now_ms);
        break;
    case 2:
        ulmo_status = req_decoder.load(std::memory_order_acquire);
        printf("Ulmo_run:cmd is 2 req_decoder=%d\n", ulmo_status);
        break;
    case 3:
        g_maxNumHeight = b.maxNumHeight;
        g_minNumHeight = b.minNumHeight;
        printf("Ulmo_run:cmd is 3 g_maxNumHeight=%d g_minNumHeight=%d\n", b.maxNumHeight, b.minNumHeight);
        break;
    case 6:
        g_req_save_countF = 0;
        g_req_save_countR = 0;
        break;
    default:
        printf("default ctrl_msg.cmd: %u\r\n", (unsigned)b.cmd);
        break;
    }
    if (b.src == 0)
        return false;
    *reply = req;
    reply->mtype = b.src;
    reply->body.src = CTRL_MSG_REQUEST;
    reply->body.cmd = ulmo_status;
    return true;
}

void *Ulmo_run(void *)
{
    printf("Ulmo_run init\n");
    for (;;) {
        ctrl_msg rec;
        memset(&rec, 0, sizeof(rec));
        if (msg_recv_rec(adas_id, rec, CTRL_MSG_REQUEST, MSG_FOREVER) < 1) {
            // A missing or removed queue: pause, then open it again.
            usleep(100000);
            int id = Msg_Init(ADAS_MSG_KEY);
            if (id >= 0)
                adas_id = id;
            continue;
        }
        ctrl_msg reply;
        if (Ulmo_handle(rec, rfc_get_tickTime(), &reply))
            msg_reply_rec(adas_id, reply, kQueueReads);
        usleep(10);
    }
    return nullptr;
}
