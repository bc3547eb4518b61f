// MsgThread: the request half. Each method sends one ControlSystemData
// request as client 7 and stores what comes back in a run-time global; it runs
// in the caller's (GUI) thread.
#include "msgthread.h"

#include "msgq.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Copies a path into a fixed field: Latin-1 only and with room for its NUL;
// anything else is refused rather than cut (a cut path names another file).
bool pathField(const QString &path, char *field, int size)
{
    memset(field, 0, size);
    for (QChar c : path)
        if (c.unicode() > 0xFF || c.unicode() == 0)
            return false;
    QByteArray bytes = path.toLatin1();
    if (bytes.size() > size - 1)
        return false;
    memcpy(field, bytes.constData(), bytes.size());
    return true;
}

// The client's reply time-out for the requests made in its scope; the one
// before comes back after them.
class ReplyTimeout {
public:
    explicit ReplyTimeout(int ms) : old_(SysDrvSetReplyTimeout(ms)) {}
    ~ReplyTimeout() { SysDrvSetReplyTimeout(old_); }
    ReplyTimeout(const ReplyTimeout &) = delete;
    ReplyTimeout &operator=(const ReplyTimeout &) = delete;

private:
    int old_;
};

// Runs one request under a reply time-out of its own.
int withTimeout(int ms, unsigned field, void *buf, int len)
{
    ReplyTimeout bound(ms);
    return ControlSystemData(field, buf, len);
}

} // namespace

bool pathFits(const QString &path, int size)
{
    QByteArray scratch(size, '\0');
    return pathField(path, scratch.data(), size);
}

// The plain member of the family: one int, logged In./END.
int MsgThread::plainSet(const char *name, int field, int value)
{
    printf("==== GUI ==== %s] In.\n", name);
    int buf = value;
    int r = ControlSystemData(field, &buf, sizeof(buf));
    if (r < 0)
        printf("==== GUI ==== %s] Error : num=%d\n", name, field);
    printf("==== GUI ==== %s] END\n", name);
    return r;
}

MsgThread::Poll *MsgThread::pollOf(Send_Event evt)
{
    switch (evt) {
    case SEND_ZV_GET_PREVIEW_INFO: return &previewPoll_;
    case SEND_ZV_GET_OBD_INFO: return &obdPoll_;
    case SEND_ZV_GET_TPMS_INFO: return &tpmsPoll_;
    default: return nullptr;
    }
}

bool MsgThread::pollStale(Send_Event evt) const
{
    Poll *p = const_cast<MsgThread *>(this)->pollOf(evt);
    return p && p->stale;
}

bool pollIsStale(Send_Event evt)
{
    return msgThread && msgThread->pollStale(evt);
}

// A polled get, quiet unless it fails, under the short poll bound. An
// unanswered poll keeps the values the daemon gave last, marked stale, and
// the next poll of its kind waits out the back-off instead of the daemon.
int MsgThread::pollGet(Poll &poll, const char *fn, int field, const char *fieldName, void *rec, int size)
{
    if (clock_.elapsed() < poll.quietUntil)
        return -1;
    QByteArray buf(size, '\0');
    int r = withTimeout(GUI_POLL_REPLY_TIMEOUT_MS, field, buf.data(), size);
    poll.stale = r < 0;
    if (r < 0) {
        printf("==== GUI ==== %s] Error [%s] : num=%d\n", fn, fieldName, field);
        poll.quietUntil = clock_.elapsed() + GUI_POLL_BACKOFF_MS;
        return r;
    }
    memcpy(rec, buf.constData(), size);
    return r;
}

int MsgThread::sendPath(int field, const QString &path, const char *what)
{
    char buf[50];
    if (!pathField(path, buf, sizeof(buf))) {
        OSKE_LOG("Error : %s (path refused: %s)\n", what, path.toLocal8Bit().constData());
        return -1;
    }
    int r = ControlSystemData(field, buf, sizeof(buf));
    if (r < 0)
        OSKE_LOG("Error : %s\n", what);
    return r;
}

int MsgThread::sendEvent(Send_Event evt, int p1, QString p2)
{
    switch (evt) {
    case SEND_RUN_SD_FORMAT: return runFormat(p1);
    case SEND_SET_RECMODE: return setRecMode(p1);
    case SEND_OPEN_VIDEO: return openVideo(p2);
    case SEND_PLAY_VIDEO: return playVideo(p2);
    case SEND_CONTROL_VIDEO: return controlVideo(p1);
    case SEND_SET_MIC: return setMicRecord(p1);
    case SEND_SET_VOLUME: return setVolume(p1);
    case SEND_SET_GLEVEL: return setGSensorLevel(p1);
    case SEND_SET_PARKING: return setParkingMode(p1);
    case SEND_ZV_PREVIEW_STATUS: return setZvPreview_Status(p1);
    case SEND_ZV_GET_PREVIEW_INFO: return getZvPreview_Info(p1);
    case SEND_ZV_GO_FORMAT: return setZvGo_MenuFormat(p1);
    case SEND_ZV_REAY_TO_START: return setZvReadyToStart(p1);
    case SEND_ZV_GET_SETUPCONFIG: return getZvSetupConfig(p1);
    case SEND_ZV_PAUSE_VIDEO: return setZvPauseVideo(p1);
    case SEND_ZV_RESUME_VIDEO: return setZvResumeVideo(p1);
    case SEND_ZV_STOP_VIDEO: return setZvStopVideo(p1);
    case SEND_ZV_CLOSE_VIDEO: return setZvCloseVideo(p1);
    case SEND_ZV_PLAY_TOUCH_SOUND: return playZvTouchSound(p1);
    case SEND_ZV_SET_SYSTEM_TIME: return setZvSystemTime(p1);
    case SEND_ZV_SET_GMT: return setZvGMT(p1);
    case SEND_ZV_SAVE_SETUP_CONFIG: return saveZvSetupConfig(p1);
    case SEND_ZV_EXECUTE_VIDEO_CONFIG: return executeZvVideoConfig(p1);
    case SEND_ZV_EXECUTE_LCD_BRIGHT: return executeZvLCDBright(p1);
    case SEND_ZV_GET_SYSTEM_INITIAL: return getZvSystemInitial(p1);
    case SEND_ZV_GET_OBD_INFO: return getZvOBD_Info(p1);
    case SEND_ZV_GET_TPMS_INFO: return getZvTpms_Info(p1);
    case SEND_ZV_EXECUTE_LCD_ONOFF: return executeZvLCD_OnOff(p1);
    case SEND_ZV_EXECUTE_OBD_CONFIG: return executeZvOBDConfig(p1);
    case SEND_ZV_SET_SYNC: return executeZvSetSync(p1);
    case SEND_ZV_SAVE_VOLT_CORRECTION: return executeZvSaveVoltCorr(p1);
    case SEND_ZV_GET_ACC_STATUS: return getZvAcc_Status(p1);
    case SEND_ZV_SAVE_LAST_PREVIEW: return saveZvLastPreviewMode(p1);
    case SEND_ZV_CHECK_IntegrityFile: return Check_IntegrityFile(p2);
    case SEND_ZV_CHECK_DetectDeletionFile: return Check_DetectDeletionFile(p1);
    case SEND_ZV_WIFI_CMD: return setZvWifiCmd(p1);
    case SEND_ZV_SCREEN_CAL: return setZvScreenCal(p1);
    case SEND_ZV_SEND_TP2825_CMD: return SendTP2825Pressed(p1);
    case SEND_ZV_REQ_ADAS_GSENSOR_CAL: return SendReq_ADAS_GSensorCal(p1);
    default: return 0; // SEND_SWITCH_VIEW, SEND_PLAY_AUDIO, SEND_SET_VOLTAGE: no request
    }
}

int MsgThread::sendEventWithin(int ms, Send_Event evt, int p1, const QString &p2)
{
    ReplyTimeout bound(ms);
    return sendEvent(evt, p1, p2);
}

int MsgThread::runFormat(int)
{
    timFormat->start();
    int buf = 1;
    int r = ControlSystemData(SFIELD_SET_SYSTEM_SD_FORMAT, &buf, sizeof(buf));
    if (r < 0) {
        GUI_LOG("Error :num %d, res=%d\n", SFIELD_SET_SYSTEM_SD_FORMAT, r);
        emitEvent(RECV_FORMAT_FAIL);
    }
    return r;
}

int MsgThread::setRecMode(int mode)
{
    OSKE_LOG("Start[%d]\n", mode);
    int buf = mode;
    int field = mode == REC_START ? SFIELD_VIDEO_REC_START : SFIELD_VIDEO_REC_STOP;
    int r = ControlSystemData(field, &buf, sizeof(buf));
    if (r < 0)
        OSKE_LOG("Error\n");
    return r;
}

int MsgThread::openVideo(QString path)
{
    OSKE_LOG("Start[%s]\n", path.toLocal8Bit().constData());
    return sendPath(SFIELD_VIDEO_PLAY_OPEN, path, "Open Video");
}

int MsgThread::playVideo(QString path)
{
    OSKE_LOG("Start[%s]\n", path.toLocal8Bit().constData());
    return sendPath(SFIELD_VIDEO_PLAY_START, path, "Play Video");
}

int MsgThread::controlVideo(int v)
{
    unsigned char b = (unsigned char)(v & 0xFF);
    return ControlSystemData(SFIELD_CONTROL_VIDEO, &b, 1);
}

namespace {
int quietSet(const char *inLine, int field, int value)
{
    printf("==== GUI ==== %s\n", inLine);
    int buf = value;
    int r = ControlSystemData(field, &buf, sizeof(buf));
    if (r < 0)
        printf("==== GUI ==== %s Error : num=%d\n", inLine, field);
    return r;
}
} // namespace

int MsgThread::setMicRecord(int v) { return quietSet("setMicRecord] SetMicRecord In.", SFIELD_SET_AUDIO_IN_MUTE, v); }
int MsgThread::setVolume(int v) { return quietSet("setVolume] SetVolume In.", SFIELD_SET_AUDIO_OUT_GAIN, v + 1); }
int MsgThread::setParkingMode(int v)
{
    return quietSet("setParkingMode] SetParkingMode In.", SFIELD_SET_SYSTEM_MODE_OP, v);
}

int MsgThread::setGSensorLevel(int v)
{
    int level = v == 0 ? 2 : v == 1 ? 4 : v == 2 ? 6 : v;
    return quietSet("setGSensorLevel] setGSensorLevel In.", SFIELD_SET_SENSOR_3AXIS, level);
}

// A failed request keeps the layout in force (the reply never came).
int MsgThread::setZvPreview_Status(int layout)
{
    GUI_LOG("setZvPreview_Status In. [%d]\n", layout);
    int buf = layout;
    int r = ControlSystemData(SFIELD_ZV_SET_PREVIEW_STATUS, &buf, sizeof(buf));
    if (r < 0)
        GUI_LOG("Error : num=%d\n", SFIELD_ZV_SET_PREVIEW_STATUS);
    else
        PreviewStatus = buf;
    GUI_LOG("END [%d]\n", PreviewStatus);
    return r;
}

int MsgThread::getZvPreview_Info(int)
{
    return pollGet(previewPoll_, "getZvPreview_Info", SFIELD_ZV_GET_PREVIEW_INFO, "SFIELD_ZV_GET_PREVIEW_INFO",
                   &gGpsinfo, sizeof(gGpsinfo));
}

int MsgThread::getZvOBD_Info(int)
{
    return pollGet(obdPoll_, "getZvOBD_Info", SFIELD_ZV_GET_OBD_INFO, "SFIELD_ZV_GET_OBD_INFO", &gOBDinfo,
                   sizeof(gOBDinfo));
}

int MsgThread::getZvTpms_Info(int)
{
    int r = pollGet(tpmsPoll_, "getZvTpms_Info", SFIELD_ZV_GET_TPMS_INFO, "SFIELD_ZV_GET_TPMS_INFO", &gTPMSinfo,
                    sizeof(gTPMSinfo));
    // A zeroed record would read as four valid wheels at 0 psi, each with a
    // warning; without an answer every wheel has no data instead.
    if (r < 0) {
        for (int w = 0; w < 4; w++) {
            gTPMSinfo.data_update[w] = 255;
            gTPMSinfo.tire_temp[w] = 255;
            gTPMSinfo.tire_pressure[w] = 255.0f;
        }
    }
    return r;
}

// Asked before an action, not polled: the full bound, zeros on failure.
int MsgThread::getZvAcc_Status(int)
{
    int buf = 0;
    int r = ControlSystemData(SFIELD_ZV_GET_ACC_STATUS, &buf, sizeof(buf));
    if (r < 0)
        printf("==== GUI ==== %s] Error [%s] : num=%d\n", "getZvAcc_Status", "SFIELD_ZV_GET_ACC_STATUS",
               SFIELD_ZV_GET_ACC_STATUS);
    gAccStatus = buf;
    return r;
}

// Formatting holds the daemon for minutes before it answers.
int MsgThread::setZvGo_MenuFormat(int word)
{
    GUI_LOG("setZvGo_MenuFormat In.p(0x%x) \n", word);
    int buf = word;
    int r = withTimeout(GUI_FORMAT_REPLY_TIMEOUT_MS, SFIELD_ZV_SET_FORMAT_START, &buf, sizeof(buf));
    if (r < 0)
        GUI_LOG("Error : num=%d\n", SFIELD_ZV_SET_FORMAT_START);
    GUI_LOG("END\n");
    return r;
}

int MsgThread::setZvReadyToStart(int)
{
    GUI_LOG("In.\n");
    VersionInfoStruct ver;
    memset(&ver, 0, sizeof(ver));
    int r = ControlSystemData(SFIELD_READY_TO_START, &ver, sizeof(ver));
    if (r < 0)
        GUI_LOG("Error : num=%d\n", SFIELD_READY_TO_START);
    ZvVerInfo = ver;
    GUI_LOG("END[%.16s][%.6s]\n", ZvVerInfo.Rootfs, ZvVerInfo.RearCam);
    return r;
}

int MsgThread::getZvSetupConfig(int)
{
    GUI_LOG("In.\n");
    CONFIG_DATA cfg;
    memset(&cfg, 0, sizeof(cfg));
    int r = ControlSystemData(SFIELD_ZV_GET_SETUP_CONFIG, &cfg, sizeof(cfg));
    if (r < 0)
        GUI_LOG("Error [SFIELD_ZV_GET_SETUP_CONFIG] : num=%d\n", SFIELD_ZV_GET_SETUP_CONFIG);
    zvSetupConfig = cfg;
    zvSetupConfig_ORI = zvSetupConfig;
    GUI_LOG("END [GMT=%d]\n", (int)zvSetupConfig.time_gmt);
    return r;
}

int MsgThread::setZvPauseVideo(int v) { return plainSet("setZvPauseVideo", SFIELD_VIDEO_PLAY_PAUSE, v); }
int MsgThread::setZvResumeVideo(int v) { return plainSet("setZvResumeVideo", SFIELD_VIDEO_PLAY_RESUME, v); }
int MsgThread::setZvStopVideo(int v) { return plainSet("setZvStopVideo", SFIELD_VIDEO_PLAY_STOP, v); }
int MsgThread::setZvCloseVideo(int v) { return plainSet("setZvCloseVideo", SFIELD_VIDEO_PLAY_CLOSE, v); }
// Every tap asks for it and nothing waits on its answer: the short bound.
int MsgThread::playZvTouchSound(int v)
{
    ReplyTimeout bound(GUI_POLL_REPLY_TIMEOUT_MS);
    return plainSet("playZvTouchSound", SFIELD_ZV_PLAY_TOUCH_SOUND, v);
}
int MsgThread::executeZvVideoConfig(int v)
{
    return plainSet("executeZvVideoConfig", SFIELD_ZV_EXECUTE_VIDEO_CONFIG, v);
}
int MsgThread::executeZvLCDBright(int v) { return plainSet("executeZvLCDBright", SFIELD_ZV_EXECUTE_LCD_BRIGHT, v); }
int MsgThread::executeZvLCD_OnOff(int v) { return plainSet("executeZvLCD_OnOff", SFIELD_ZV_EXECUTE_LCD_ONOFF, v); }
int MsgThread::executeZvOBDConfig(int v) { return plainSet("executeZvOBDConfig", SFIELD_ZV_EXECUTE_OBD_CONFIG, v); }
int MsgThread::executeZvSetSync(int v) { return plainSet("executeZvSetSync", SFIELD_ZV_SET_SYNC, v); }
int MsgThread::executeZvSaveVoltCorr(int v)
{
    return plainSet("executeZvSaveVoltCorr", SFIELD_ZV_SAVE_VOLT_CORR, v);
}
int MsgThread::saveZvLastPreviewMode(int v)
{
    return plainSet("saveZvLastPreviewMode", SFIELD_ZV_SAVE_LAST_PREVIEW, v);
}

int MsgThread::setZvSystemTime(int)
{
    GUI_LOG("In.\n");
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    t.tm_year = gZvSetTime.Year - 1900;
    t.tm_mon = gZvSetTime.Month - 1;
    t.tm_mday = gZvSetTime.Day;
    t.tm_hour = gZvSetTime.Hour;
    t.tm_min = gZvSetTime.Minute;
    t.tm_sec = gZvSetTime.Second;
    int32_t secs = (int32_t)mktime(&t);
    int r = ControlSystemData(SFIELD_ZV_SET_SYSTEM_TIME, &secs, sizeof(secs));
    if (r < 0)
        GUI_LOG("Error : SFIELD_ZV_SET_SYSTEM_TIME\n");
    GUI_LOG("END\n");
    return r;
}

int MsgThread::setZvGMT(int)
{
    GUI_LOG("In.\n");
    GpsZvGMTStruct g = gZvSetGmt;
    int r = ControlSystemData(SFIELD_ZV_SET_GMT, &g, sizeof(g));
    if (r < 0)
        GUI_LOG("Error : num=%d\n", SFIELD_ZV_SET_GMT);
    GUI_LOG("END\n");
    return r;
}

int MsgThread::saveZvSetupConfig(int)
{
    GUI_LOG("In.\n");
    CONFIG_DATA cfg = zvSetupConfig;
    int r = ControlSystemData(SFIELD_ZV_SAVE_SETUP_CONFIG, &cfg, sizeof(cfg));
    if (r < 0)
        GUI_LOG("Error : num=%d\n", SFIELD_ZV_SAVE_SETUP_CONFIG);
    GUI_LOG("END\n");
    return r;
}

int MsgThread::getZvSystemInitial(int)
{
    GUI_LOG("In.\n");
    SysInitStruct s;
    memset(&s, 0, sizeof(s));
    int r = ControlSystemData(SFIELD_ZV_GET_SYSTEM_INITIAL, &s, sizeof(s));
    if (r < 0)
        GUI_LOG("Error : num=%d\n", SFIELD_ZV_GET_SYSTEM_INITIAL);
    zvSysInit = s;
    initOK = 1;
    if (zvSysInit.Model_ID == ID_ZT_Pipit_GUI)
        zvSysInit.Model_ID = ID_ZT_Osprey_GUI;
    const SysInitStruct &z = zvSysInit;
    GUI_LOG("END SD[%d] microSD[%d] OBD[%d] RCAM[%d] FORMAT[%d] OBD_ERROR[%d] MODEL[%d] PRE[%d] AUTOFORMAT[%d] "
            "En_KSC5078[%d] g_bootarg_lang[%d] En_exfat[%d] En_extRled[%d] En_Wifi[%d] relativeGSensor[%d] "
            "g_forfree[%d] g_Tovi[%d] En_onGPS[%d] nTest[%d] EventSDSaveFunc[%d] En_EcoDrive[%d]\n",
            z.SD, z.microSD, z.Enable_OBD, z.Rearcam_Connect, z.reqFormat, z.OBD_Error, z.Model_ID, z.Last_Preview,
            z.En_AutoFormat, z.En_KSC5078, z.g_bootarg_lang, z.En_exfat, z.En_extRled, z.En_Wifi, z.relativeGSensor,
            z.g_forfree, z.g_Tovi, z.En_onGPS, z.nTest, z.EventSDSaveFunc, z.En_EcoDrive);
    return r;
}

int MsgThread::Check_IntegrityFile(QString path)
{
    OSKE_LOG("Start[%s]\n", path.toLocal8Bit().constData());
    _Integrity_MsgBuf rec;
    memset(&rec, 0, sizeof(rec));
    rec.result = -5;
    int r = -1;
    if (!pathField(path, rec.path, sizeof(rec.path)))
        GUI_LOG("Error [SFIELD_KS_IntegrityFile] : path refused\n");
    else
        r = ControlSystemData(SFIELD_KS_IntegrityFile, &rec, sizeof(rec));
    if (r < 0) {
        GUI_LOG("Error [SFIELD_KS_IntegrityFile] : num=%d\n", SFIELD_KS_IntegrityFile);
        rec.result = -5;
    }
    KsResult = rec.result;
    GUI_LOG("Check_IntegrityFile - END[KsResult:%d]\n", KsResult);
    return r;
}

// A failed check is -1: the answer that says it cannot be made.
int MsgThread::Check_DetectDeletionFile(int folder)
{
    GUI_LOG("Check_DetectDeletionFile In. [%d]\n", folder);
    int buf = folder;
    int r = ControlSystemData(SFIELD_KS_DetectDeletionFile, &buf, sizeof(buf));
    if (r < 0) {
        GUI_LOG("Error [SFIELD_KS_DetectDeletionFile] : num=%d\n", SFIELD_KS_DetectDeletionFile);
        buf = -1;
    }
    KsResult = buf;
    GUI_LOG("Check_DetectDeletionFile - END [%d]\n", KsResult);
    return r;
}

int MsgThread::setZvWifiCmd(int v)
{
    GUI_LOG("setZvWifiCmd In.(%d)\n", v);
    return plainSet("setZvWifiCmd", SFIELD_ZV_SET_WIFI_CMD, v);
}

int MsgThread::setZvScreenCal(int v)
{
    GUI_LOG("SFIELD_ZV_SCREEN_CAL In.(%d)\n", v);
    return plainSet("setZvScreenCal", SFIELD_ZV_SCREEN_CAL, v);
}

int MsgThread::SendTP2825Pressed(int v)
{
    GUI_LOG("SendTP2825Pressed In. p=%d\n", v);
    return plainSet("SendTP2825Pressed", SFIELD_ZV_WRITE_TP2825DATA, v);
}

int MsgThread::SendReq_ADAS_GSensorCal(int v)
{
    GUI_LOG("SendReq_ADAS_GSensorCal In. p=%d\n", v);
    return plainSet("SendReq_ADAS_GSensorCal", SFIELD_ZV_REQ_ADAS_GSENSOR_CAL, v);
}
