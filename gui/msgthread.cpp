// MsgThread: the receive half (notices of recorderd on the GUI channel).
#include "msgthread.h"

#include "msg_util.h"
#include "msgq.h"
#include "shm_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// How long the receive waits before it looks at the quit flag again.
const int QUIT_LOOK_MS = 500;

// One row of the size table. The size is both the most that is copied from shared memory and the
// exact length of the payload handed to processMsg.
struct NoticeSize {
    int cmd;
    int size;
};

// Payload record of each command whose payload is read.
const NoticeSize kNoticeSizes[] = {
    {GUI_REC_TYPE, 4},
    {GUI_GPS_STATE, sizeof(_LCD_GPS_DATA)},
    {GUI_SD_FORMAT_STATE, 4},
    {GUI_PLAYBACK_STATE, sizeof(tagGuiPlayBackNotification)},
    {GUI_FW_NOTIFY, sizeof(FWUpgradePrm)},
    {GUI_ZV_POWERDOWN, 4},
    {GUI_ZV_SYSTEM_STATE, 4},
    {GUI_ZV_REC_MODE, sizeof(ZvRecStateStruct)},
    {GUI_ZV_SYSEM_ERROR, 4},
    {GUI_ZV_SET_SETUPCONFIG, sizeof(CONFIG_DATA)},
    {GUI_ZV_FWDOWN_STATUS, 4},
    {GUI_ZV_ADAS_STATE, sizeof(GUI_ADAS_MSG)},
    {GUI_ZV_ONGPS, sizeof(GUI_ONGPS_MSG)},
    {GUI_ZV_ONGPS_ONOFF, 4},
    {GUI_ZV_ONGPS_DISTANCE, 4},
    {GUI_ZV_ONGPS_WARNING, 4},
    {GUI_ZV_ONGPS_VERSION, sizeof(OnGPSInfoStruct)},
    {GUI_ZV_READ_TP2825_DATA, sizeof(_TP2825_VIDEO_DATA)},
    {GUI_ZV_SET_LCDOFF, 4},
    {GUI_ZV_GPS_CONDITION, 4},
    {GUI_ZV_FCWS_STATE, 4},
    {GUI_ZV_GOTO_TSCAL, 4},
};

// Events of GUI_ZV_SYSTEM_STATE values 3 to 22 (index value - 3); -1 none.
const int kSystemStateEvents[] = {
    RECV_ZV_REARCAM_INIT_ERROR, RECV_ZV_SD_REMOVED, RECV_ZV_microSD_REMOVED,
    RECV_ZV_GO_LOW_POWER, RECV_ZV_EXIT_LOW_POWER, RECV_ZV_GO_HIGH_TEMP,
    RECV_ZV_EXIT_HIGH_TEMP, RECV_ZV_microSD_INSERT, RECV_ZV_OBD_ERROR4,
    RECV_ZV_OBD_NORMAL, RECV_ZV_OBD_GEP_R_START, RECV_ZV_OBD_GEP_R_EXIT,
    RECV_ZV_FORMAT_ALARM, -1, -1, -1, -1,
    RECV_ZV_ZOOM_CAL, RECV_ZV_ZOOM_NORMAL, RECV_ZV_SCREEN_CAL,
};

// Copies without a length check, so the payload must hold at least four bytes. That is so for a
// command with a row in kNoticeSizes, because readPayload sizes the buffer from it; a new case
// that calls this needs a row too.
int intOf(const QByteArray &p)
{
    int v = 0;
    memcpy(&v, p.constData(), sizeof(v));
    return v;
}

// T must be the type whose size the command has in kNoticeSizes, or the copy runs past the payload
// or leaves part of it out. The bytes are copied rather than cast, so their alignment does not
// matter.
template <typename T> T recordOf(const QByteArray &p)
{
    T rec;
    memcpy(&rec, p.constData(), sizeof(T));
    return rec;
}

// Splits a time in milliseconds into whole seconds and local calendar fields; 90500 ms gives 90
// seconds and the half second is dropped. struct tm counts years from 1900 and months from 0,
// hence the two corrections.
void toDate(int64_t ms, time_t *secs, Date_Config *d)
{
    *secs = (time_t)(ms / 1000);
    struct tm tmv;
    localtime_r(secs, &tmv);
    d->Year = tmv.tm_year + 1900;
    d->Month = tmv.tm_mon + 1;
    d->Day = tmv.tm_mday;
    d->Hour = tmv.tm_hour;
    d->Minute = tmv.tm_min;
    d->Second = tmv.tm_sec;
}

} // namespace

int guiNoticePayloadSize(int cmd)
{
    for (const NoticeSize &n : kNoticeSizes)
        if (n.cmd == cmd)
            return n.size;
    // With size 0 readPayload copies nothing yet still accepts the notice, so commands without a
    // record, such as GUI_REG_DEVMGR, reach processMsg with an empty payload.
    return 0;
}

// Everything the receive thread uses is set up before start() at the end: the queue and memory
// ids, the quit flag and the connection that carries notices over.
MsgThread::MsgThread(QObject *parent) : QThread(parent)
{
    OSKE_LOG("MsgThread Constructor\n");
    memset(&gContext, 0, sizeof(gContext));
    // A queued signal stores copies of its arguments, which Qt can do only for registered types.
    qRegisterMetaType<GUI_MSG_BUF>("GUI_MSG_BUF");
    // The signal is emitted in run(), on the receive thread. The queued connection moves the work
    // to the thread this object lives in and keeps the notices in order.
    connect(this, &MsgThread::noticeArrived, this, &MsgThread::applyNotice, Qt::QueuedConnection);
    GuiMsgQId = Gui_InitMessage();
    GuiMid = Gui_InitSharedMemory();
    // Without shared memory no payload could be read: the flag set here makes run() leave before
    // its first receive, and receiving() reports false.
    if (GuiMid < 0)
        IsGuiQuit = 1;
    SysDrvInit(7);
    // A request that recorderd leaves unanswered fails after this long.
    SysDrvSetReplyTimeout(GUI_REPLY_TIMEOUT_MS);
    // Watches over a format: runFormat starts it, the GUI_SD_FORMAT_STATE notice stops it, and
    // after 10 seconds without one timeoutFormat reports a failure.
    timFormat = new QTimer(this);
    connect(timFormat, &QTimer::timeout, this, &MsgThread::timeoutFormat);
    timFormat->setInterval(10000);
    // pollRequest and pollStale measure their back-off and age on this clock, so it has to run
    // before the first request is built.
    clock_.start();
    start();
}

// A QThread must not be destroyed while it runs, so the loop is ended and waited for first.
MsgThread::~MsgThread()
{
    stopReceiving();
}

// Sets the flag, wakes the receive and waits. A second call finds the thread finished and returns
// at once. It has to come from another thread, since a thread cannot wait for itself.
void MsgThread::stopReceiving()
{
    if (!isRunning())
        return;
    IsGuiQuit = 1;
    // A stop notice (src 1) wakes the blocked receive; the queue is ours.
    GUI_MSG_BUF stop{};
    // The type run() receives on; with src 1 the loop breaks before it reads a payload or answers.
    stop.des = GUI_MSG_TYPE_NOTICE;
    stop.body.src = 1;
    stop.body.ack = GUI_ACK_NO;
    // On a full queue the stop may not go: the receive ends now and then to
    // look at the quit flag.
    if (GuiMsgQId >= 0)
        msg_send_rec(GuiMsgQId, stop, MSG_NOW);
    wait();
}

// Receives one notice at a time, fetches its payload, answers if asked and passes it on. The loop
// ends on the quit flag, on a notice from source 0 or 1, or on repeated receive failures.
void MsgThread::run()
{
    OSKE_LOG("Run Gui Message Thread\n");
    int failures = 0;
    while (IsGuiQuit.load() == 0) {
        GUI_MSG_BUF msg{};
        if (GuiMsgQId < 0 || msg_recv_rec(GuiMsgQId, msg, GUI_MSG_TYPE_NOTICE, msg_deadline_in(QUIT_LOOK_MS)) < 0) {
            // A time-out is the normal quiet case and is not counted as a failure. The queue id is
            // tested first because errno means nothing here when no receive was made.
            if (GuiMsgQId >= 0 && errno == ETIMEDOUT)
                continue;
            // Three failures in a row are tolerated and the fourth ends the loop: the count goes
            // 0, 1, 2, 3 and only 3 passes this test. A received notice sets it back to 0; a
            // time-out does not.
            if (failures > 2)
                break;
            failures++;
            continue;
        }
        failures = 0;
        if (msg.body.src == 0 || msg.body.src == 1)
            break;
        QByteArray payload;
        bool ok = readPayload(msg, &payload);
        // The answer goes out even when the payload was dropped, so a waiting sender is not left
        // hanging. It means the notice was received, not that the GUI thread has applied it.
        if (msg.body.ret != GUI_RET_NORET && msg.body.ack == GUI_ACK_YES)
            replyTo(msg);
        if (ok)
            emit noticeArrived(msg, payload);
    }
    // Also covers the exits by break, so that receiving() turns false when the loop ended by
    // itself.
    IsGuiQuit = 1;
}

// Payload of a notice, read only from the sender's own window and at most the
// record's size; the rest of the record stays zero (but for the settings).
bool MsgThread::readPayload(const GUI_MSG_BUF &msg, QByteArray *payload)
{
    int size = guiNoticePayloadSize(msg.body.cmd);
    // Resizes the buffer to the record as well as clearing it; intOf and recordOf depend on this
    // length.
    payload->fill('\0', size);
    // The settings record replaces both of the GUI's copies and goes back to
    // the daemon with the next save: a cut one would carry a zero tail.
    if (msg.body.cmd == GUI_ZV_SET_SETUPCONFIG && msg.body.length < size) {
        GUI_LOG("notice %d: settings record of %d bytes, %d expected, dropped\n", msg.body.cmd, msg.body.length,
                size);
        return false;
    }
    // A notice without data is accepted with a zero record, so an empty GUI_SD_FORMAT_STATE counts
    // as value 0, a failed format.
    if (size == 0 || msg.body.length <= 0)
        return true;
    // Checks the whole length the sender states, not just the part that will be copied.
    if (!ShmWindowFits(msg.body.src, msg.body.offset, msg.body.length)) {
        GUI_LOG("notice %d from %d: payload outside the sender's window, dropped\n", msg.body.cmd, msg.body.src);
        return false;
    }
    // For a 4-byte record, a length of 12 copies 4 bytes, and a length of 2 copies 2 and leaves
    // two zeros.
    int n = msg.body.length < size ? msg.body.length : size;
    if (ShareMemReadByMid(GuiMid, msg.body.offset, payload->data(), n) < 0) {
        GUI_LOG("notice %d: payload not readable, dropped\n", msg.body.cmd);
        return false;
    }
    // Ends any text that runs up to the last byte of the record.
    if (msg.body.cmd == GUI_ZV_ONGPS_VERSION)
        (*payload)[size - 1] = '\0';
    return true;
}

// Answer of a notice that asks for one: des = its sender, src = 1. No reply
// data is ever written, so a GUI_RET_DATA answer carries none.
void MsgThread::replyTo(const GUI_MSG_BUF &msg)
{
    // Starts from a copy so that the command and the remaining fields go back to the sender
    // unchanged.
    GUI_MSG_BUF reply = msg;
    reply.des = msg.body.src;
    reply.body.src = 1;
    if (msg.body.ret == GUI_RET_DATA) {
        // Start of the sender's block of 0x3000 bytes, counted from source 2: source 2 gives 0 and
        // source 3 gives 0x3000. Sources 0 and 1 would fall below zero, but run() stops on them
        // before it gets here.
        reply.body.offset = msg.body.src * 0x3000 - 0x6000;
        reply.body.length = 0;
    }
    // Never waits: a full queue costs the answer, not the notices behind it.
    const long reads[] = {GUI_MSG_TYPE_NOTICE};
    msg_reply_rec(GuiMsgQId, reply, reads);
}

// The returned ret is not needed, as run() has already sent the answer.
void MsgThread::applyNotice(GUI_MSG_BUF msg, QByteArray payload)
{
    processMsg(&msg, payload);
}

// Runs in the GUI thread. Each case stores its global before it emits the event, so a slot that
// reacts to the event finds the new value. The payload must have the length guiNoticePayloadSize
// gives for the command.
int MsgThread::processMsg(GUI_MSG_BUF *pMsg, const QByteArray &p)
{
    const int cmd = pMsg->body.cmd;
    switch (cmd) {
    case GUI_COMP_STREAM:
        GUI_LOG("GUI_COMP_STREAM\n");
        break;
    case GUI_REG_DEVMGR:
        regDevManager();
        initDevManager();
        break;
    case GUI_OSD_DATA:
        GUI_LOG("GUI_OSD_DATA\n");
        break;
    case GUI_REC_TYPE:
        gStatusRec = intOf(p);
        GUI_LOG("GUI_REC_TYPE = %d\n", gStatusRec);
        // Event times are noted only while parking. Once PARKING_EVENT_MAX are held, later ones
        // are not stored, though the status event below still goes out.
        if (ZvRec.Mode == 1 && gStatusRec == Rec_Event && ZvRec.cntEvent < PARKING_EVENT_MAX)
            ZvRec.bufEvent[ZvRec.cntEvent++] = time(nullptr);
        emitEvent(RECV_REC_STATUS);
        break;
    case GUI_GPS_STATE:
        // Stored without an event; the preview poll writes its answer to the same global.
        gGpsinfo = recordOf<_LCD_GPS_DATA>(p);
        break;
    case GUI_SD_FORMAT_STATE: {
        // Stopped before the result is announced, so the time-out cannot report a failure after
        // it.
        timFormat->stop();
        int v = intOf(p);
        GUI_LOG("GUI_SD_FORMAT_STATE = %d\n", v);
        emitEvent(v == 0 ? RECV_FORMAT_FAIL : RECV_FORMAT_SUCCESS);
        break;
    }
    case GUI_PLAYBACK_STATE:
        handlePlayback(recordOf<tagGuiPlayBackNotification>(p));
        break;
    case GUI_FW_NOTIFY:
        handleFwNotify(recordOf<FWUpgradePrm>(p));
        break;
    case GUI_ZV_POWERDOWN:
        OSKE_LOG("GUI_ZV_POWERDOWN[%d]\n", intOf(p));
        emitEvent(RECV_ZV_POWERDOWN);
        break;
    case GUI_ZV_SYSTEM_STATE:
        handleSystemState(intOf(p));
        break;
    case GUI_ZV_REC_MODE: {
        ZvRecStateStruct st = recordOf<ZvRecStateStruct>(p);
        unsigned mode = (unsigned)st.Mode;
        if (mode == 0) {
            OSKE_LOG("GUI_ZV_REC_MODE[%d]\n", st.Mode);
            endParking(st);
        } else if (mode == 1) {
            OSKE_LOG("GUI_ZV_REC_MODE[%d]\n", st.Mode);
            // Only the count is reset; the old times stay in bufEvent until new ones overwrite
            // them from index 0.
            ZvRec.cntEvent = 0;
            ZvRec.Mode = 1;
            emitEvent(RECV_ZV_REC_MODE_PARKING);
        } else {
            OSKE_LOG("GUI_ZV_REC_MODE ERROR [%d]\n", st.Mode);
        }
        break;
    }
    case GUI_ZV_SYSEM_ERROR:
        zvSystemError = intOf(p);
        OSKE_LOG("GUI_ZV_SYSEM_ERROR[%d]\n", zvSystemError);
        emitEvent(RECV_ZV_SYSTEM_ERROR);
        break;
    case GUI_ZV_SET_SETUPCONFIG:
        memset(&zvSetupConfig_WEB, 0, sizeof(zvSetupConfig_WEB));
        // Goes to the _WEB copy and leaves zvSetupConfig alone; the event tells the listeners to
        // pick it up. readPayload has already dropped a record that was too short.
        zvSetupConfig_WEB = recordOf<CONFIG_DATA>(p);
        OSKE_LOG("GUI_ZV_SET_SETUPCONFIG\n");
        emitEvent(RECV_ZV_SET_SETUPCONFIG);
        break;
    case GUI_ZV_FWDOWN_STATUS: {
        int v = intOf(p);
        OSKE_LOG("GUI_ZV_FWDOWN_STATUS[%d]\n", v);
        if (v == 1)
            emitEvent(RECV_ZV_FWUPDATE_START);
        else if (v == 2)
            emitEvent(RECV_ZV_FWUPDATE_SUCCESS);
        else if (v == 3)
            emitEvent(RECV_ZV_FWUPDATE_FAILED);
        break;
    }
    case GUI_ZV_ADAS_STATE:
        ZvADAS = recordOf<GUI_ADAS_MSG>(p);
        OSKE_LOG("isCalibrationDetected=%d ldws_on(%d) ADAS_Detect(%d) ADAS_hoodLevel=%d\n",
                 ZvADAS.isCalibrationDetected, ZvADAS.ldws_on, ZvADAS.ADAS_Detect, ZvADAS.ADAS_hoodLevel);
        // Lane departure shows as on only when the icon is on too: ldws_on 1 with adas_icon_on 0
        // sends RECV_ZV_LDWS_OFF, then RECV_ZV_ADAS_ICON_OFF.
        emitEvent(ZvADAS.ldws_on && ZvADAS.adas_icon_on ? RECV_ZV_LDWS_ON : RECV_ZV_LDWS_OFF);
        emitEvent(ZvADAS.adas_icon_on ? RECV_ZV_ADAS_ICON_ON : RECV_ZV_ADAS_ICON_OFF);
        break;
    case GUI_ZV_ONGPS:
        ZvOnGPS = recordOf<GUI_ONGPS_MSG>(p);
        OSKE_LOG("GUI_ZV_ONGPS: zv_ongps_msg.on=%d kindcode=%d subcode=%d\n", ZvOnGPS.on, ZvOnGPS.kindcode,
                 ZvOnGPS.subcode);
        emitEvent(ZvOnGPS.on ? RECV_ZV_ONGPS_ON : RECV_ZV_ONGPS_OFF);
        break;
    case GUI_ZV_ONGPS_ONOFF: {
        int v = intOf(p);
        OSKE_LOG("GUI_ZV_ONGPS_ONOFF:%d\n", v);
        // Another value, say 5, leaves the state as it was, and the event below repeats the
        // current state.
        if (v == 0 || v == 1)
            ZvOnGPS.on = v;
        emitEvent(ZvOnGPS.on ? RECV_ZV_ONGPS_ON : RECV_ZV_ONGPS_OFF);
        break;
    }
    case GUI_ZV_ONGPS_DISTANCE:
        ZvOnGPS.distance = intOf(p);
        emitEvent(RECV_ZV_PREVIEW_REFRESH);
        break;
    case GUI_ZV_ONGPS_WARNING:
        emitEvent(RECV_ZV_ONGPS_WARNING);
        break;
    case GUI_ZV_ONGPS_VERSION:
        onGPSInfoVer = recordOf<OnGPSInfoStruct>(p);
        break;
    case GUI_ZV_READ_TP2825_DATA:
        gTP2825Data = recordOf<_TP2825_VIDEO_DATA>(p);
        OSKE_LOG("(%d)GUI_ZV_READ_TP2825_DATA: gTP2825Data brightness(%d) contrast(%d) saturation(%d) hue(%d) "
                 "sharpness(%d)\n",
                 pMsg->body.length, gTP2825Data.brightness, gTP2825Data.contrast, gTP2825Data.saturation,
                 gTP2825Data.hue, gTP2825Data.sharpness);
        emitEvent(RECV_ZV_TP2825_REFRESH);
        break;
    case GUI_ZV_SET_LCDOFF:
        gLcdOff = intOf(p);
        OSKE_LOG("GUI_ZV_SET_LCDOFF: gLcdOff(%d)\n", gLcdOff);
        emitEvent(RECV_ZV_LCDOFF);
        break;
    case GUI_ZV_GPS_CONDITION:
        gGPSInserted = intOf(p);
        OSKE_LOG("GUI_ZV_GPS_CONDITION: gGPSInserted(%d)\n", gGPSInserted);
        break;
    case GUI_ZV_FCWS_STATE: {
        int v = intOf(p);
        OSKE_LOG("GUI_ZV_FCWS_STATE[%d]\n", v);
        // Zero switches the warning off but keeps the last colour: after 2 and then 0,
        // g_FCWS_color is still 2.
        if (v)
            g_FCWS_color = v;
        emitEvent(v ? RECV_ZV_FCWS_ON : RECV_ZV_FCWS_OFF);
        break;
    }
    case GUI_ZV_GOTO_TSCAL:
        OSKE_LOG("GUI_ZV_GOTO_TSCAL[%d]\n", intOf(p));
        emitEvent(RECV_ZV_GOTO_TSCAL);
        break;
    default:
        break;
    }
    return pMsg->body.ret;
}

// The error is stored for every notice, whatever its state. Idle and unknown states leave the rest
// of PlayerList as it was.
void MsgThread::handlePlayback(const tagGuiPlayBackNotification &n)
{
    PlayerList.error = n.error;
    if (n.error != 0)
        OSKE_LOG("rcv msg : GUI_PLAYBACK_STATE: STATUS(%d) ERROR(%d)\n", n.state, n.error);
    switch (n.state) {
    case GUI_PLAY_STATE_IDLE:
        OSKE_LOG("GUI_PLAY_STATE_IDLE\n");
        break;
    case GUI_PLAY_STATE_STARTED:
        OSKE_LOG("GUI_PLAY_STATE_STARTED\n");
        // Clears the times of the previous video until the first running notice brings the new
        // ones.
        PlayerList.duration = 0;
        PlayerList.cur_time = 0;
        PlayerList.state = GUI_PLAY_STATE_STARTED;
        break;
    case GUI_PLAY_STATE_RUNNNIG:
        PlayerList.duration = n.duration;
        PlayerList.cur_time = n.cur_time;
        PlayerList.state = GUI_PLAY_STATE_RUNNNIG;
        emitEvent(RECV_PLAY_STATE_RUNNNIG);
        break;
    case GUI_PLAY_STATE_STOPPED:
        OSKE_LOG("GUI_PLAY_STATE_STOPPED\n");
        // Puts the position at the end even if the last running notice came a little before it.
        PlayerList.cur_time = PlayerList.duration;
        PlayerList.state = GUI_PLAY_STATE_STOPPED;
        emitEvent(RECV_PLAY_STATE_STOPPED);
        break;
    case GUI_PLAY_STATE_PAUSED:
        OSKE_LOG("GUI_PLAY_STATE_PAUSED\n");
        PlayerList.state = GUI_PLAY_STATE_PAUSED;
        emitEvent(RECV_PLAY_STATE_PAUSED);
        break;
    default:
        break;
    }
}

void MsgThread::handleFwNotify(const FWUpgradePrm &p)
{
    static const char *const names[] = {"", "FW_NOTI_DETECT", "FW_NOTI_STARTED", "FW_NOTI_COMPLETED",
                                        "FW_NOTI_INCOMPLETED", "FW_NOTI_PROG_INFO"};
    static const int events[] = {-1, -1, RECV_ZV_FW_UPDATE_STARTED, RECV_ZV_FW_UPDATE_COMPLETED,
                                 RECV_ZV_FW_UPDATE_INCOMPLETED, RECV_ZV_FW_UPDATE_PROG_INFO};
    int v = p.eFWNoti;
    // Must come before the two tables are indexed: both have six entries in the order of the
    // FW_NOTI values, with entry 0 unused.
    if (v < FW_NOTI_DETECT || v > FW_NOTI_PROG_INFO)
        return;
    OSKE_LOG("%s\n", names[v]);
    zvUpdate.state = v;
    // A new upgrade starts with no target and 0 percent instead of the last one's progress.
    if (v == FW_NOTI_DETECT || v == FW_NOTI_STARTED) {
        memset(zvUpdate.target, 0, sizeof(zvUpdate.target));
        zvUpdate.percent = 0;
    } else if (v == FW_NOTI_PROG_INFO) {
        memcpy(zvUpdate.target, p.target, sizeof(zvUpdate.target));
        // The copied name may fill the whole field, so its last byte is made the terminator.
        zvUpdate.target[sizeof(zvUpdate.target) - 1] = '\0';
        zvUpdate.percent = p.percent;
    }
    // Detection has -1 in the table: its state is stored but no event is sent.
    if (events[v] >= 0)
        emitEvent(events[v]);
}

void MsgThread::handleSystemState(int v)
{
    OSKE_LOG("GUI_ZV_SYSTEM_STATE[%d]\n", v);
    // Rear camera changes are ignored until the answer to the system initial request has been
    // applied, which sets initOK even when that request failed.
    if (v == Send_RearCamInsert || v == Send_RearCamRemoved) {
        if (initOK == 1)
            emitEvent(v == Send_RearCamInsert ? RECV_ZV_REARCAM_INSERT : RECV_ZV_REARCAM_REMOVED);
        return;
    }
    // The range test guards the index. Value 10 reads entry 7, RECV_ZV_microSD_INSERT; values 16
    // to 19 hold -1 and send nothing.
    if (v >= Send_RearCamInitError && v <= Send_SCREEN_CAL && kSystemStateEvents[v - 3] >= 0)
        emitEvent(kSystemStateEvents[v - 3]);
}

// Stores the daemon's summary of the parking period and announces driving mode last, when the
// whole summary is in place. The event times in bufEvent stay until the next parking period
// starts.
void MsgThread::endParking(const ZvRecStateStruct &st)
{
    ZvRec.Mode = 0;
    ZvRec.Parking_EvtNum = st.Parking_EvtNum;
    ZvRec.Parking_MotNum = st.Parking_MotNum;
    toDate(st.Parking_StartTime, &ZvRec.Start_Parking, &ZvRec.Parking_StartTime);
    toDate(st.Parking_StopTime, &ZvRec.End_Parking, &ZvRec.Parking_StopTime);
    const Date_Config &a = ZvRec.Parking_StartTime;
    const Date_Config &b = ZvRec.Parking_StopTime;
    OSKE_LOG("==============================\n");
    OSKE_LOG("Parking Start\t: %04d.%02d.%02d %02d:%02d.%02d\n", a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second);
    OSKE_LOG("Parking Event Num\t: %d\n", ZvRec.Parking_EvtNum);
    OSKE_LOG("Parking Motion Num\t: %d\n", ZvRec.Parking_MotNum);
    OSKE_LOG("Parking Stop\t: %04d.%02d.%02d %02d:%02d.%02d\n", b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second);
    OSKE_LOG("==============================\n");
    ZvRec.En_AutoFormat = st.En_AutoFormat;
    OSKE_LOG("Noti AutoFormat\t: %d\n", ZvRec.En_AutoFormat);
    emitEvent(RECV_ZV_REC_MODE_DRIVING);
}

void MsgThread::regDevManager()
{
    IsRegDevMgr = 1;
    DevMgr_RegClient(2);
}

void MsgThread::initDevManager()
{
    OSKE_LOG("Start\n");
    int thr[4] = {10, 20, 30, 0};
    DevMgr_Control(DEV_SET_GSENSOR_THRESHOLD, thr, sizeof(thr));
    int mon[4] = {200000, 200000, 300000, 500000};
    DevMgr_Control(DEV_START_MONITORING, mon, sizeof(mon));
}

void MsgThread::recvGSensorData(DEVICE_CONTEXT d)
{
    gContext = d;
    GUI_LOG("GSensor = (%d, %d, %d)", d.gsen.x, d.gsen.y, d.gsen.z);
}

// The timer repeats, so it is stopped here or the failure would be reported every 10 seconds. A
// format notice that arrives later still sends its own result.
void MsgThread::timeoutFormat()
{
    GUI_LOG("format timeout!\n");
    timFormat->stop();
    emitEvent(RECV_FORMAT_FAIL);
}
