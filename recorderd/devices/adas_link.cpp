/*
 * Links the lane and plate programs to the screen, the voice prompts and the recorder. AdasThrInit
 * opens the message queue and starts one receiver thread, which runs AdasMsgStep or UlmoMsgStep
 * for each record. The other entry points are passes that a caller repeats: they turn speed, card
 * state, settings and received requests into messages, and count their delays in calls. Plate
 * texts are shared under a lock, and the start and zoom requests as atomics that a pass takes by
 * exchange. AdasLink_Exit stops and joins the receiver.
 */
#include "adas_link.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbbapp.h"
#include "ctrl_msg.h"
#include "marlo_drv.h"
#include "msg_util.h"
#include "sem_util.h"
#include "top_ctrl_thr.h"
#include "zv_config.h"
#include "zv_gsensor.h"
#include "zv_model.h"
#include "zv_power.h"
#include "zv_rec_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/msg.h>
#include <thread>
#include <unistd.h>

// Zero means no request. A 2 is sent on as command 5, any other value as command 1.
std::atomic<int> g_req_plate_save{0};
std::atomic<int> g_AdasFunc{0};
std::atomic<int> g_ldws_on{0};
std::atomic<int> g_live_zoom{0};
std::atomic<int> req_adas_gsensor_cal{0};

namespace {

// The PASSES values and IDLE_NOTICES count calls, while FCWS_WINDOW is in the unit of the clock
// value given to pseudoFcws_step.
enum { PLATE_START_PASSES = 61, STOP_HOLD_PASSES = 100, FCWS_WINDOW = 1400, IDLE_NOTICES = 10, VOICE_LDWS = 47,
       VOICE_FCWS = 86, SPEED_NONE = 0xFFFF };

struct Receiver {
    std::thread thread;
    std::atomic<int> stop{0};
    std::atomic<int> ended{0};
    // The thread works on this object through a plain pointer, so it must have ended before the
    // memory goes. Destroying a joinable std::thread would also terminate the process.
    ~Receiver()
    {
        stop = 1;
        if (thread.joinable())
            thread.join();
    }
};

struct PlateState {
    int passes = 0;
    // Written by the receiver thread and taken by the passes.
    std::atomic<int> started{0};
    std::atomic<int> zoom_req{0};
    // No real state equals -1, so the first pass that gets this far sends its message.
    int last_zoom = -1, last_manual = -1;
    // The receiver thread writes the plates while others read them.
    std::mutex plates_lock;
    // A plate fills up to 16 bytes in the record and need not end in a zero; the 17th byte holds
    // the terminator.
    char plate1[17] = {0}, plate2[17] = {0};
    int moving = 0, stop_hold = 0, moved_since_park = 0;
};

struct LaneState {
    int saved_lx = 0, saved_rx = 0, saved_y = 0;
    int both_seen = 0, hood = 0, pan = 0;
    int detect = 0, detect_prev = 0;
    int idle_notices = 0;
    // Neither 0 nor 1, which makes the first Ldws_Proc report its state.
    int last_ldws_sent = -1;
    // The first word of a real profile is 2, so the first comparison finds a difference and sends
    // the profile.
    int32_t last_profile[3] = {-1, 0, 0};
    int log_calls = 0;
};

struct FcwsState {
    int64_t start = 0;
    int max = 0, min = 0, mid = 0;
    // Counts the passes without a warning that are left, so that the first speeds after a start
    // raise none.
    int hold = 80;
    int samples[10] = {0};
    int sample_at = 0;
};

std::atomic<int> g_adas_qid{-1};
SemHandl_t g_adas_sem;
std::unique_ptr<Receiver> g_receiver;
PlateState g_plate;
LaneState g_lane;
FcwsState g_fcws;
int g_cal_count;

bool card_allows_photos(void)
{
    // With g_EventSDSaveFunc set, any card state but 1 will do; otherwise it has to be exactly 0.
    return g_EventSDSaveFunc ? g_sdcard_state != 1 : g_sdcard_state == 0;
}

bool parking(void) { return rec_mode == REC_MODE_PARKING; }

void copy_plate(char out[17], const char in[16])
{
    memcpy(out, in, 16);
    out[16] = 0;
}

// Any local process can post to the link: an unknown command costs the log
// one line per (type, command, sender), not one per record.
template <typename Msg> void log_unknown(const Msg &m)
{
    // The address of this static is the key of the seen list, and each message type's instance of
    // the template has its own. Type 2 with command 7 gives 131079, type 3 with the same command
    // 196615.
    static const char tag = 0;
    if (msg_first_seen(&tag, m.mtype * 65536L + m.body.cmd, m.body.src))
        CBB_LOG("default ctrl_msg.cmd: %u\r\n\n", (unsigned)m.body.cmd);
}

void store_plates(const ctrl_msg &m)
{
    std::lock_guard<std::mutex> hold(g_plate.plates_lock);
    copy_plate(g_plate.plate1, m.body.plate1);
    copy_plate(g_plate.plate2, m.body.plate2);
}

void clear_plates(void)
{
    std::lock_guard<std::mutex> hold(g_plate.plates_lock);
    memset(g_plate.plate1, 0, sizeof(g_plate.plate1));
    memset(g_plate.plate2, 0, sizeof(g_plate.plate2));
}

void handle_notice(const ctrl_msg &m)
{
    switch (m.body.cmd) {
    case 1:
    case 2: {
        store_plates(m);
        char p1[17], p2[17];
        // Reads back terminated copies for the log. ulmo_plates takes the plate lock itself, so
        // store_plates must have released it by now.
        ulmo_plates(p1, p2);
        printf("!!ULMO -> top message req_zoom=%d %s %s \n", m.body.cmd, p1, p2);
        // There is one slot: a newer request replaces one that no pass has taken yet.
        g_plate.zoom_req = m.body.cmd;
        break;
    }
    case 3:
        store_plates(m);
        break;
    case 4:
        printf("Ulmo Start !! ");
        g_plate.started = 1;
        break;
    default:
        log_unknown(m);
        break;
    }
}

// Receive result: 1 got one, 0 nothing by the deadline, -1 queue gone.
template <typename Rec> int receive(Rec &rec, long type, MsgDeadline dl)
{
    int q = g_adas_qid;
    if (q < 0)
        return -1;
    ssize_t n = msg_recv_rec(q, rec, type, dl);
    if (n >= 0)
        return 1;
    // These two errors mean that the queue no longer exists, and they end the receiver. Others,
    // such as a passed deadline or an interrupted call, count as nothing received, and the loop
    // tries again.
    if (errno == EIDRM || errno == EINVAL)
        return -1;
    return 0;
}

void receiver_loop(Receiver *self, int (*step)(MsgDeadline))
{
    while (!self->stop) {
        // The wait ends now and then, so the stop flag is seen.
        int r = step(msg_deadline_in(200));
        if (r < 0)
            break; // the queue was removed
        if (r > 0)
            usleep(100);
    }
    // Has to be the last thing the thread does, because AdasThrInit takes it as leave to replace
    // this receiver.
    self->ended = 1;
}

void UlmoMsgThr(Receiver *self)
{
    CBB_LOG("UlmoMsgThr start !!\n");
    clear_plates();
    receiver_loop(self, UlmoMsgStep);
}

void AdasMsgThr(Receiver *self)
{
    CBB_LOG("AdasMsgThr start !!\n");
    receiver_loop(self, AdasMsgStep);
}

void send_plate(ctrl_msg &m)
{
    m.mtype = CTRL_MSG_REQUEST;
    MarloDrv_SetPlateInfo(&m);
}

// Zoom-camera models: the plate heights for the zoom the camera is at.
void zoom_heights(ctrl_msg &m)
{
    int g126 = zv_gpio_read(126), g105 = zv_gpio_read(105), z = g_live_zoom;
    int w = (g126 == 0 || g105 == 0 || g_ModelName == 18) ? 1 : 0;
    // For w = 1 the large heights apply to zoom 4 and up except 100, for w = 0 to zoom 2 and below
    // and to 100. Zoom 5 thus gives 24 to 54 with w = 1 but 18 to 50 with w = 0. On model 18 w is
    // always 1, whatever the pins say.
    bool large = (w == 1 && z > 3 && z != 100) || (w == 0 && (z <= 2 || z == 100));
    m.body.cmd = 3;
    m.body.minNumHeight = large ? 24 : 18;
    m.body.maxNumHeight = large ? 54 : 50;
    m.body.zoom = large ? 1 : 0;
    m.body.manual = g126 == 0 ? 1 : 0;
}

void zoom_request(void)
{
    // The exchange takes the request, so it is acted on once: 1 becomes the word 15, 2 the word
    // 11.
    int z = g_plate.zoom_req.exchange(0);
    if (z != 1 && z != 2)
        return;
    int value = z == 1 ? 15 : 11;
    CBB_LOG("SetEventStateToIss(%d);\n\n", value);
    // Through the sender that remembers the last word, so that the status
    // refresh's next word is not taken for one already sent.
    SetEventStateToIss(value);
}

// Until the screen size is known, 800 by 480 is assumed, so the range checks on lane positions
// still have sensible bounds.
int lcd_width(void) { return g_lcd_width > 0 ? (int)g_lcd_width : 800; }
int lcd_height(void) { return g_lcd_height > 0 ? (int)g_lcd_height : 480; }

void lane_coordinates(const AdasLaneBody &d, GUI_ADAS_MSG &n)
{
    // Until both lines have been seen, old positions are dropped with each record. both_seen
    // therefore needs both sides in the same record with positions other than zero; after that it
    // stays set until adas_link_reset.
    if (!g_lane.both_seen)
        g_lane.saved_lx = g_lane.saved_rx = g_lane.saved_y = 0;
    int lx = 0, rx = 0;
    if (d.mb_DspLft) {
        lx = g_lane.saved_lx = d.mi_LftTopX;
        g_lane.saved_y = d.mi_BtmY - 49;
    }
    if (d.mb_DspRht) {
        rx = g_lane.saved_rx = d.mi_RhtBtmX;
        g_lane.saved_y = d.mi_BtmY - 49;
    }
    if (g_lane.saved_lx && g_lane.saved_rx)
        g_lane.both_seen = 1;
    // The height is the last one saved, so a record that shows neither line keeps it once both
    // have been seen. A bottom of 300 gives 251. On an 800 by 480 screen y must be below 432 and x
    // below 716; anything else falls back to the fixed positions.
    int y = g_lane.saved_y, w = lcd_width(), h = lcd_height();
    if (y < 0 || y >= h - 48)
        y = 143;
    if (lx < 0 || lx >= w - 84)
        lx = 130;
    if (rx < 0 || rx >= w - 84)
        rx = 262;
    n.ldwsL_x = lx;
    n.ldwsR_x = rx;
    n.ldws_y = y;
}

void lane_warning(const AdasLaneBody &d, GUI_ADAS_MSG &n)
{
    // If both sides are flagged, the left one wins.
    g_lane.detect = d.mb_WarnLftLaneDeparture ? F_LDWS_LEFT : d.mb_WarnRhtLaneDeparture ? F_LDWS_RIGHT : ADAS_NONE;
    n.mi_BtmY = d.mi_BtmY;
    n.mi_TopY = d.mi_TopY;
    n.mi_LftBtmX = d.mi_LftBtmX;
    n.mi_LftTopX = d.mi_LftTopX;
    n.mi_RhtBtmX = d.mi_RhtBtmX;
    n.mi_RhtTopX = d.mi_RhtTopX;
    n.mb_DspLft = d.mb_DspLft;
    n.mb_DspRht = d.mb_DspRht;
    // A change of side, or the end of a warning, clears the counter, so the next warning is spoken
    // at once. While the same side stays flagged, the voice is silent until the counter is back at
    // zero.
    if (g_lane.detect != g_lane.detect_prev) {
        g_ldws_audio_count = 0;
        CBB_LOG("g_ldws_audio_count clear !!\n\n");
    }
    if (g_lane.detect != ADAS_NONE) {
        if (g_ldws_audio_count != 0) {
            CBB_LOG("Not !! Req AudioVoice(JX_LDWS); g_ADAS_Detect(%d) g_ldws_audio_count=%d\n\n", g_lane.detect,
                    g_ldws_audio_count.load());
        } else {
            CBB_LOG("Req AudioVoice(JX_LDWS); g_ADAS_Detect(%d)\n\n", g_lane.detect);
            // The line on the warned side is shown with the spoken warning even if the record left
            // it out.
            if (g_lane.detect == F_LDWS_LEFT)
                n.mb_DspLft = 1;
            else
                n.mb_DspRht = 1;
            AudioVoice(g_p_tarnel_cntxt, VOICE_LDWS);
            g_ldws_audio_count = 60;
        }
    }
    g_lane.detect_prev = g_lane.detect;
    n.ADAS_Detect = g_lane.detect;
}

// Speeds the receiver reports; 0xFFFF (nothing yet) is not a speed.
bool speed_known(tarnel_t *ctx) { return ctx && ctx->gps_speed != SPEED_NONE; }

void fcws_levels(int flag, int *first, int *second)
{
    *first = *second = -1;
    // Gives the speed spreads that have to be exceeded for warning levels 1 and 2. Any other flag
    // leaves -1, which the callers take as switched off.
    if (flag == 1)
        *first = 15, *second = 25;
    else if (flag == 2)
        *first = 10, *second = 20;
    else if (flag == 3)
        *first = 7, *second = 15;
}

void fcws_warn(int level, int spread)
{
    CBB_LOG("%d diff speed=%d===============================\n\n", level, spread);
    AudioVoice(g_p_tarnel_cntxt, VOICE_FCWS);
    Gui_SendMsg(GUI_ZV_FCWS_STATE, &level, sizeof(level), GUI_ACK_NO);
}

} // namespace

int AdasMsgInit(void)
{
    // A semaphore from an earlier call is kept. If the queue fails, the semaphore is destroyed as
    // well, so that a later call starts afresh, and the negative id is stored, which makes receive
    // report a missing queue.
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
    g_adas_qid = id;
    return id;
}

int AdasThrInit(void)
{
    if (!g_AdasFunc && !g_Ulmo_Plate_Func)
        return 0;
    g_adas_qid = AdasMsgInit();
    CBB_LOG("main adas_id=%d\n\n", g_adas_qid.load());
    // Without a queue a receiver would only spin.
    if (g_adas_qid < 0 || (g_receiver && !g_receiver->ended))
        return 0;
    g_receiver.reset(); // one that ended on a removed queue
    g_receiver = std::make_unique<Receiver>();
    Receiver *self = g_receiver.get();
    // One receiver runs at a time. With both functions on it is the lane receiver, and plate
    // reports are then not read here.
    if (g_AdasFunc)
        self->thread = std::thread(AdasMsgThr, self);
    else
        self->thread = std::thread(UlmoMsgThr, self);
    return 0;
}

int UlmoMsgStep(MsgDeadline dl)
{
    ctrl_msg m;
    memset(&m, 0, sizeof(m));
    // Each step returns the receive result, which receiver_loop needs in order to tell a quiet
    // queue from a removed one.
    int r = receive(m, CTRL_MSG_REPORT, dl);
    if (r <= 0)
        return r;
    handle_notice(m);
    // A reply to a type that this queue's readers take as work would come
    // back as a report, a request or a lane record: it is refused.
    if (m.body.src != 0) {
        static const long reads[] = {ADAS_LANE_MSG, ADAS_LANE_ACK, CTRL_MSG_REQUEST, CTRL_MSG_REPORT};
        // The src field names the message type on which the sender waits for its answer; 0 means
        // that it wants none. The rest of the record goes back as it came.
        m.mtype = m.body.src;
        m.body.src = CTRL_MSG_REPORT;
        msg_reply_rec(g_adas_qid, m, reads);
    }
    return 1;
}

int AdasMsgStep(MsgDeadline dl)
{
    AdasLaneMsg m;
    memset(&m, 0, sizeof(m));
    int r = receive(m, ADAS_LANE_MSG, dl);
    if (r <= 0)
        return r;
    if (m.body.cmd == 1)
        CBB_LOG("mb_DspLft(%d) mb_DspRht(%d) mb_WarnLftLaneDeparture(%d) mb_WarnRhtLaneDeparture(%d)\n\n",
                m.body.mb_DspLft, m.body.mb_DspRht, m.body.mb_WarnLftLaneDeparture, m.body.mb_WarnRhtLaneDeparture);
    else
        log_unknown(m);
    // The acknowledgement goes out before the display work, so the sender does not wait for the
    // screen. Its type is fixed, unlike the reply to a plate report, and src serves just as a yes
    // or no.
    if (m.body.src != 0) {
        AdasLaneMsg ack = m;
        ack.mtype = ADAS_LANE_ACK;
        ack.body.src = ADAS_LANE_MSG;
        msg_send_rec(g_adas_qid, ack, MSG_NOW);
    }
    if (m.body.cmd == 1)
        ADAS_Disp(m.body);
    return 1;
}

// Returns 1 if the command was sent, and 0 if plates are off or the card state is not 0.
int plate_no_more_save(void)
{
    if (!g_Ulmo_Plate_Func || g_sdcard_state != 0)
        return 0;
    printf("%s(%d)::No More Save !! ===============\n\n", "PowerOffSrv", __LINE__);
    ctrl_msg m;
    memset(&m, 0, sizeof(m));
    m.body.cmd = 6; // clear the save counters: no photo is stored any more
    send_plate(m);
    return 1;
}

void setUlmo_PlateHeight(void)
{
    if (!g_Ulmo_Plate_Func || !card_allows_photos())
        return;
    // Counts just the calls made while the card allows photos: the first 61 do nothing and the
    // 62nd is the first to act.
    if (++g_plate.passes <= PLATE_START_PASSES)
        return;
    ctrl_msg m;
    memset(&m, 0, sizeof(m));
    m.body.minNumHeight = 18;
    m.body.maxNumHeight = 50;
    if (g_ModelName == 18 || g_ModelName == 28)
        zoom_heights(m);
    // A start notice is answered with command 4 alone. The pass ends there, and a waiting save
    // request is left for the next one.
    if (g_plate.started.exchange(0)) {
        ctrl_msg start;
        memset(&start, 0, sizeof(start));
        start.body.cmd = 4;
        send_plate(start);
        return;
    }
    // Without the supply the request stays set and is tried again in the next pass. When taken,
    // its command replaces the one from zoom_heights.
    int want = g_req_plate_save;
    // Photos wait for the supply that the control pass last saw.
    if (want && g_dc_present) {
        g_req_plate_save = 0;
        m.body.req_save_countF = m.body.req_save_countR = 3;
        m.body.cmd = want == 2 ? 5 : 1;
    }
    // Sent when zoom or manual differs from the last pass, or when photos are asked for; otherwise
    // each pass would repeat the same message.
    if (m.body.zoom != g_plate.last_zoom || m.body.manual != g_plate.last_manual || m.body.req_save_countF != 0) {
        CBB_LOG("msg.req_save_countF %d\n", m.body.req_save_countF);
        send_plate(m);
    }
    g_plate.last_zoom = m.body.zoom;
    g_plate.last_manual = m.body.manual;
    zoom_request();
}

void checkAccelerationForULMO(tarnel_t *ctx)
{
    if (!g_Ulmo_Plate_Func || !ctx)
        return;
    if (parking()) {
        // The screen is told once, in the first parking pass after any pass outside parking mode,
        // whether or not the car moved in between.
        if (g_plate.moved_since_park) {
            int one = 1;
            Gui_SendMsg(GUI_ZV_GPS_CONDITION, &one, sizeof(one), GUI_ACK_NO);
        }
        g_plate.moved_since_park = 0;
        return;
    }
    g_plate.moved_since_park = 1;
    if (!speed_known(ctx))
        return;
    int speed = ctx->gps_speed;
    // The limit is 6 when the unit setting is 1, otherwise 10. With 10, speeds 6 to 9 neither mark
    // the car as moving nor count as a stop.
    int threshold = ctx->p_sys_config && zv_settings_read(ctx->p_sys_config->speed_disp_unit) == 1 ? 6 : 10;
    if (speed < threshold) {
        if (speed <= 5 && g_plate.moving) {
            // A stop asks for plate photos once. The first stop does so at once and sets the hold
            // to 100. If the car then drives for 30 passes and stops again, the rest of the hold
            // is counted off standing still before the next request.
            if (g_plate.stop_hold > 0) {
                g_plate.stop_hold--;
                return;
            }
            g_plate.moving = 0;
            g_req_plate_save = 2;
            g_plate.stop_hold = STOP_HOLD_PASSES;
            CBB_LOG("g_req_plate_save=1\n");
        }
    } else {
        g_plate.moving = 1;
    }
    if (g_plate.stop_hold > 0)
        g_plate.stop_hold--;
}

void ADAS_Disp(const AdasLaneBody &d)
{
    CBB_LOG("ADAS_getCordinate g_ldws_on=%d\n", g_ldws_on.load());
    GUI_ADAS_MSG n;
    memset(&n, 0, sizeof(n));
    // These three fields carry the values left by the previous record: the first notice has zeros,
    // later ones 70 and half the screen width, which is 400 at a width of 800.
    n.isCalibrationDetected = g_lane.both_seen;
    n.ADAS_hoodLevel = g_lane.hood;
    n.ADAS_horizontalPan = g_lane.pan;
    g_lane.hood = 70;
    g_lane.pan = lcd_width() / 2;
    lane_coordinates(d, n);
    n.adas_icon_on = 1;
    n.ldws_on = g_ldws_on;
    if (!g_ldws_on) {
        g_lane.detect = g_lane.detect_prev = ADAS_NONE;
        n.ADAS_Detect = ADAS_NONE;
        // While warnings are off, ten notices go out to bring the screen up to date and then no
        // more. A record handled with warnings on starts the count again.
        if (g_lane.idle_notices < IDLE_NOTICES) {
            g_lane.idle_notices++;
            Gui_SendMsg(GUI_ZV_ADAS_STATE, &n, sizeof(n), GUI_ACK_NO);
        }
        return;
    }
    lane_warning(d, n);
    Gui_SendMsg(GUI_ZV_ADAS_STATE, &n, sizeof(n), GUI_ACK_NO);
    g_lane.idle_notices = 0;
}

void Ldws_Proc(void)
{
    if (!g_AdasFunc)
        return;
    tarnel_t *ctx = g_p_tarnel_cntxt;
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    // A copy, so that the speed, car and sensitivity below belong to the same settings. Without
    // settings speed_on is 0, which keeps warnings off.
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx ? ctx->p_sys_config : nullptr, &snap);
    int gps = ctx ? ctx->gps_signal_valid.load() : 0;
    const int preview = g_last_preview_mode;
    if (++g_lane.log_calls % 200 == 0)
        CBB_LOG("g_adas_speed=%d g_ldws_on=%d LCD_PreviewMode=%d gps_signal_valid=%d\n\n", g_adas_speed.load(),
                g_ldws_on.load(), preview, gps);
    int speed_on = cfg ? cfg->ADAS_LDWS_Speed : 0;
    // All conditions must hold at once. A set speed of 60 is met from 60 upwards, and 0 switches
    // the warning off at any speed.
    g_ldws_on = (speed_on != 0 && g_adas_speed >= speed_on && gps == 1 && (preview == 0 || preview == 5) &&
                 g_acc_on == 1 && !parking())
                    ? 1
                    : 0;
    // Sent on a change only, as this pass is repeated all the time.
    if (g_ldws_on != g_lane.last_ldws_sent) {
        CBB_LOG("SetAdasCondition(%d)\n\n", g_ldws_on.load());
        SetAdasCondition(g_ldws_on);
        g_lane.last_ldws_sent = g_ldws_on;
    }
    int car = cfg ? cfg->ADAS_Car : 0;
    // Car setting 1 gives 2, setting 2 gives 3 and anything else 1.
    int32_t profile[3] = {2, car == 1 ? 2 : car == 2 ? 3 : 1, cfg ? cfg->ADAS_LDWS_Sens : 0};
    if (memcmp(profile, g_lane.last_profile, sizeof(profile)) != 0) {
        CBB_LOG("mi_VehicleWidth(%d) mi_VehicleHeight(%d) mi_LaneDepartureSensitivity(%d)\n\n", profile[0],
                profile[1], profile[2]);
        MarloDrv_SetLdwsParam(profile[0], profile[1], profile[2]);
        memcpy(g_lane.last_profile, profile, sizeof(profile));
    }
}

void pseudoFcws(tarnel_t *ctx)
{
    if (g_ModelName != 32 || !ctx || !ctx->p_sys_config)
        return;
    int first, second;
    fcws_levels((int)zv_settings_read(ctx->p_sys_config->EcoDriver_flag), &first, &second);
    if (first < 0)
        return;
    // The step reads the levels again and takes the time as an argument, so it can run on any
    // clock; the model check is made here alone.
    pseudoFcws_step(ctx, rec_clock_now());
}

// Watches the gap between the highest and lowest speed within a window and warns when it grows too
// large, for a rise as well as for a fall. The window closes after FCWS_WINDOW, or at once when
// the gap exceeds the second level.
void pseudoFcws_step(tarnel_t *ctx, int64_t now)
{
    if (!ctx || !ctx->p_sys_config)
        return;
    int first, second;
    fcws_levels((int)zv_settings_read(ctx->p_sys_config->EcoDriver_flag), &first, &second);
    int gps = ctx->gps_signal_valid;
    if (first < 0 || gps == 2)
        return;
    FcwsState &f = g_fcws;
    if (f.start == 0)
        f.start = now;
    if (parking()) {
        // Moving the start along and renewing the hold makes driving off begin with a fresh window
        // and 40 quiet passes.
        f.start = now;
        f.hold = 40;
        return;
    }
    int v;
    // Without a position fix a speed of 4 stands in, and the renewed hold keeps the jump to the
    // first real speed from raising a warning.
    if (gps == 0) {
        f.start = now;
        f.min = f.mid = 4;
        f.hold = 40;
        v = 4;
    } else {
        if (!speed_known(ctx))
            return; // no speed yet: nothing to compare
        v = ctx->gps_speed;
        // During the hold the extremes follow the current speed, so the gap is zero when the hold
        // runs out and a window starts from there.
        if (f.hold > 0) {
            f.hold--;
            f.start = now;
            f.max = f.min = f.mid = v;
        } else if (v < f.min) {
            f.min = v;
        }
    }
    if (v > f.max)
        f.max = v;
    f.samples[f.sample_at++ % 10] = v;
    int spread = f.max - f.min;
    // With levels 15 and 25, a drop from 60 to 30 makes a gap of 30 and gives level 2 at once. A
    // gap of 20 waits until the window is over and then gives level 1.
    if (now - f.start <= FCWS_WINDOW && spread <= second)
        return;
    if (spread > second && f.hold == 0)
        fcws_warn(2, spread);
    else if (spread > first && f.hold == 0)
        fcws_warn(1, spread);
    // The next window starts from the middle. After 60 and 30 that is 45, so a car that stays at
    // 30 has a gap of 15, which is not above 15, and the same drop is not reported twice.
    f.mid = (f.max + f.min) / 2;
    f.max = f.min = f.mid;
    f.start = now;
}

float SpeedSpread(int n)
{
    // The ring holds ten samples, so a count outside 1 to 10 means all of them. Slots not yet
    // written count as speed 0.
    if (n < 1 || n > 10)
        n = 10;
    int hi = -1, lo = 1 << 30;
    for (int i = 0; i < n; i++) {
        // Steps back from the newest sample. The second remainder repairs negative results: with
        // sample_at 3 and i 5, -3 becomes slot 7.
        int v = g_fcws.samples[((g_fcws.sample_at - 1 - i) % 10 + 10) % 10];
        hi = v > hi ? v : hi;
        lo = v < lo ? v : lo;
    }
    return (float)(hi - lo);
}

void AdasCalibrationStep(void)
{
    // A request starts the calibration over, even in the middle of one. The reference is cleared
    // first and then has 99 further calls to settle: the count falls from 100 to 1, and at 1 the
    // state returns to 0 and the result is saved.
    if (req_adas_gsensor_cal.exchange(0)) {
        g_cal_count = 100;
        FcmdRefer_Reset();
        g_gsensor_cal_state = 2;
        CBB_LOG("ADAS calibration state 2\n");
        return;
    }
    if (g_cal_count > 0 && --g_cal_count == 1) {
        g_gsensor_cal_state = 0;
        CBB_LOG("ADAS calibration state 0\n");
        SaveFcmdReferToNand();
    }
}

void AdasLink_Exit(void)
{
    if (g_adas_sem) {
        DestroySem(g_adas_sem);
        g_adas_sem = nullptr;
    }
    if (g_receiver) {
        // The receiver sees the flag when its current 200 ms wait ends, so the join may take that
        // long. The thread is joined even if it has already ended by itself.
        g_receiver->stop = 1;
        g_receiver->thread.join();
        g_receiver.reset();
    }
}

void adas_link_reset(void)
{
    // The receiver has to be gone first, or it could write into the state while it is being
    // cleared.
    AdasLink_Exit();
    g_adas_qid = -1;
    // Cleared field by field because the lock and the atomics keep this struct from being assigned
    // as a whole, unlike the two below.
    g_plate.passes = 0;
    g_plate.started = 0;
    g_plate.zoom_req = 0;
    g_plate.last_zoom = g_plate.last_manual = -1;
    clear_plates();
    g_plate.moving = g_plate.stop_hold = g_plate.moved_since_park = 0;
    g_lane = LaneState();
    g_fcws = FcwsState();
    g_req_plate_save = 0;
    g_ldws_on = 0;
}

void ulmo_plates(char plate1[17], char plate2[17])
{
    // Both plates are copied under one lock, so they come from the same report. The caller's
    // buffers must hold 17 bytes each.
    std::lock_guard<std::mutex> hold(g_plate.plates_lock);
    memcpy(plate1, g_plate.plate1, 17);
    memcpy(plate2, g_plate.plate2, 17);
}

// Looks at the request without taking it; zoom_request still finds it.
int ulmo_zoom_request(void) { return g_plate.zoom_req; }
