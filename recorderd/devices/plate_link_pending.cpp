// Least working form of recorderd's side of the plate-recognition link:
// platescan's notices are acknowledged, and the plate step sends the start
// request after platescan's start notice and a photo request when a
// collision or motion recording starts. Zoom cameras and the stop
// detection come with the full link.
#include "devices.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "ctrl_msg.h"
#include "marlo_drv.h"
#include "msg_util.h"
#include "sem_util.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/msg.h>
#include <thread>
#include <unistd.h>

// A pending photo request, taken by setUlmo_PlateHeight: 2 sends command 5, another nonzero value
// command 1.
std::atomic<int> g_req_plate_save{0};

namespace {

std::atomic<int> g_adas_qid{-1};
SemHandl_t g_adas_sem;
std::atomic<int> g_ulmo_started{0};
std::atomic<int> g_ulmo_req_zoom{0};
int g_plate_passes;
// A zeroed message has 0 in both fields, so -1 makes the first pass that gets this far send one.
int g_last_zoom = -1, g_last_manual = -1;
char g_plate1[16], g_plate2[16];

// The semaphore is made once and reused. A queue failure destroys it and clears the handle, so a
// later call starts afresh.
int AdasMsgInit(void)
{
    if (!g_adas_sem) {
        g_adas_sem = MakeSem();
        if (!g_adas_sem) {
            CBB_LOG("notification interface MakeSem() error!!\r\n\n");
            return -1;
        }
    }
    int id = Msg_Init(ADAS_MSG_KEY);
    if (id < 0) {
        DestroySem(g_adas_sem);
        g_adas_sem = nullptr;
        CBB_LOG("notification interface Msg_Init() error!!\r\n\n");
    }
    return id;
}

void handle_notice(ctrl_msg &m)
{
    switch (m.body.cmd) {
    case 1:
    case 2:
        memcpy(g_plate1, m.body.plate1, sizeof(g_plate1));
        memcpy(g_plate2, m.body.plate2, sizeof(g_plate2));
        printf("!!ULMO -> top message req_zoom=%d %.16s %.16s \n", m.body.cmd, g_plate1, g_plate2);
        g_ulmo_req_zoom = m.body.cmd;
        break;
    case 3:
        memcpy(g_plate1, m.body.plate1, sizeof(g_plate1));
        memcpy(g_plate2, m.body.plate2, sizeof(g_plate2));
        break;
    case 4:
        printf("Ulmo Start !! ");
        g_ulmo_started = 1;
        break;
    default:
        CBB_LOG("default ctrl_msg.cmd: %u\r\n\n", (unsigned)m.body.cmd);
        break;
    }
}

void UlmoMsgThr(void)
{
    CBB_LOG("UlmoMsgThr start !!\n");
    memset(g_plate1, 0, sizeof(g_plate1));
    memset(g_plate2, 0, sizeof(g_plate2));
    for (;;) {
        ctrl_msg m;
        memset(&m, 0, sizeof(m));
        if (msg_recv_rec(g_adas_qid, m, CTRL_MSG_REPORT) < 1) {
            usleep(100000); // no queue: never spin
            continue;
        }
        handle_notice(m);
        // The notice itself goes back as the acknowledgement, with its source as the message type.
        // Source 0 gets none, since a message queue type must be positive.
        if (m.body.src != 0) {
            m.mtype = m.body.src;
            m.body.src = CTRL_MSG_REPORT;
            msg_send_rec(g_adas_qid, m);
        }
        usleep(100);
    }
}

bool card_allows_photos(void)
{
    return g_EventSDSaveFunc ? g_sdcard_state != 1 : g_sdcard_state == 0;
}

} // namespace

int AdasThrInit(void)
{
    if (!g_Ulmo_Plate_Func)
        return 0;
    // The queue id has to be stored before the thread starts, because the thread reads it. A
    // failed setup still starts the thread.
    g_adas_qid = AdasMsgInit();
    CBB_LOG("main adas_id=%d\n\n", g_adas_qid.load());
    std::thread(UlmoMsgThr).detach();
    return 0;
}

// Counts only passes with the function on and a card state that allows photos, and acts from the
// 62nd. A start notice is answered first and ends the pass, so a pending photo request waits for
// the next one.
void setUlmo_PlateHeight(void)
{
    if (!g_Ulmo_Plate_Func || !card_allows_photos())
        return;
    if (++g_plate_passes <= 61)
        return;
    ctrl_msg m;
    memset(&m, 0, sizeof(m));
    m.body.minNumHeight = 18;
    m.body.maxNumHeight = 50;
    if (g_ulmo_started.exchange(0)) {
        ctrl_msg start;
        memset(&start, 0, sizeof(start));
        start.body.cmd = 4;
        MarloDrv_SetPlateInfo(&start);
        return;
    }
    // Reads and clears in one step, so a request set meanwhile by another thread is not lost.
    int want = g_req_plate_save.exchange(0);
    if (want) {
        m.body.req_save_countF = m.body.req_save_countR = 3;
        m.body.cmd = want == 2 ? 5 : 1;
    }
    // Once the first message has gone, zoom and manual stay 0 and only a photo request sends
    // again.
    if (m.body.zoom != g_last_zoom || m.body.manual != g_last_manual || m.body.req_save_countF != 0) {
        CBB_LOG("msg.req_save_countF %d\n", m.body.req_save_countF);
        MarloDrv_SetPlateInfo(&m);
    }
    g_last_zoom = m.body.zoom;
    g_last_manual = m.body.manual;
    g_ulmo_req_zoom = 0;
}
