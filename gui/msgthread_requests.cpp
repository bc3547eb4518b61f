// MsgThread: the request half. Each method builds one ControlSystemData
// request (client 7) from the globals it sends; the request thread exchanges
// it, and what comes back is stored in a run-time global in the GUI thread.
// The start-up requests (sendEvent) wait for theirs, still made by that thread.
#include "msgthread.h"

#include "msgq.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// The log lines of an answer, applied in a lambda, carry the request's name.
#define REQ_LOG(who, fn, fmt, ...) printf("==== " who " ==== %s] " fmt, fn, ##__VA_ARGS__)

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

template <typename T> MsgRequest recordRequest(int field, const T &rec, int timeoutMs = 0)
{
    MsgRequest req;
    req.field = field;
    req.buf = QByteArray((const char *)&rec, sizeof(T));
    req.timeoutMs = timeoutMs;
    return req;
}

MsgRequest wordRequest(int field, int value, int timeoutMs = 0) { return recordRequest(field, value, timeoutMs); }

template <typename T> T answerOf(const MsgRequest &req)
{
    T rec;
    memset(&rec, 0, sizeof rec);
    if (req.buf.size() == (int)sizeof rec)
        memcpy(&rec, req.buf.constData(), sizeof rec);
    return rec;
}

// A request refused before anything is sent.
MsgRequest refusedRequest()
{
    MsgRequest req;
    req.result = -1;
    return req;
}

// A plain set: one int, logged In./END; only a failure is worth a line.
MsgRequest plainRequest(const char *name, int field, int value, int timeoutMs = 0)
{
    printf("==== GUI ==== %s] In.\n", name);
    MsgRequest req = wordRequest(field, value, timeoutMs);
    req.apply = [name, field](MsgRequest &r) {
        if (r.result < 0)
            printf("==== GUI ==== %s] Error : num=%d\n", name, field);
        printf("==== GUI ==== %s] END\n", name);
    };
    return req;
}

// The answer's log of a request whose result is only logged: an error line
// (the field's number, or its name when given), then END.
std::function<void(MsgRequest &)> endLogged(const char *fn, int field, const char *fieldName = nullptr)
{
    return [fn, field, fieldName](MsgRequest &r) {
        if (r.result < 0 && fieldName)
            REQ_LOG("GUI", fn, "Error : %s\n", fieldName);
        else if (r.result < 0)
            REQ_LOG("GUI", fn, "Error : num=%d\n", field);
        REQ_LOG("GUI", fn, "END\n");
    };
}

MsgRequest quietRequest(const char *inLine, int field, int value)
{
    printf("==== GUI ==== %s\n", inLine);
    MsgRequest req = wordRequest(field, value);
    req.apply = [inLine, field](MsgRequest &r) {
        if (r.result < 0)
            printf("==== GUI ==== %s Error : num=%d\n", inLine, field);
    };
    return req;
}

MsgRequest pathRequest(int field, const QString &path, const char *what)
{
    char buf[50];
    if (!pathField(path, buf, sizeof(buf))) {
        OSKE_LOG("Error : %s (path refused: %s)\n", what, path.toLocal8Bit().constData());
        return refusedRequest();
    }
    MsgRequest req;
    req.field = field;
    req.buf = QByteArray(buf, sizeof buf);
    req.apply = [what](MsgRequest &r) {
        if (r.result < 0)
            REQ_LOG("OSKE", "pathRequest", "Error : %s\n", what);
    };
    return req;
}

} // namespace

bool pathFits(const QString &path, int size)
{
    QByteArray scratch(size, '\0');
    return pathField(path, scratch.data(), size);
}

MsgThread::Poll *MsgThread::pollOf(Send_Event evt)
{
    switch (evt) {
    case SEND_ZV_GET_PREVIEW_INFO: return &previewPoll_;
    case SEND_ZV_GET_OBD_INFO: return &obdPoll_;
    case SEND_ZV_GET_TPMS_INFO: return &tpmsPoll_;
    case SEND_ZV_PLAY_TOUCH_SOUND: return &soundPoll_;
    default: return nullptr;
    }
}

// Unanswered, or asked more than the stale age ago and not answered yet.
bool MsgThread::pollStale(Send_Event evt) const
{
    const Poll *p = const_cast<MsgThread *>(this)->pollOf(evt);
    if (!p)
        return false;
    return p->stale || (p->outstanding && clock_.elapsed() - p->askedAt > GUI_POLL_STALE_MS);
}

bool pollIsStale(Send_Event evt)
{
    return msgThread && msgThread->pollStale(evt);
}

// A polled get, quiet unless it fails, under the short poll bound. An
// unanswered poll keeps the values the daemon gave last, marked stale, and
// the next poll of its kind waits out the back-off instead of the daemon.
MsgRequest MsgThread::pollRequest(Poll &poll, const char *fn, int field, const char *fieldName, void *rec, int size)
{
    if (clock_.elapsed() < poll.quietUntil)
        return refusedRequest();
    poll.outstanding = true;
    poll.askedAt = clock_.elapsed();
    MsgRequest req;
    req.field = field;
    req.buf = QByteArray(size, '\0');
    req.timeoutMs = GUI_POLL_REPLY_TIMEOUT_MS;
    req.apply = [this, &poll, fn, field, fieldName, rec, size](MsgRequest &r) {
        poll.outstanding = false;
        poll.stale = r.result < 0;
        if (r.result < 0) {
            if (fieldName)
                printf("==== GUI ==== %s] Error [%s] : num=%d\n", fn, fieldName, field);
            poll.quietUntil = clock_.elapsed() + GUI_POLL_BACKOFF_MS;
            return;
        }
        if (rec)
            memcpy(rec, r.buf.constData(), size);
    };
    return req;
}

MsgRequest MsgThread::build(Send_Event evt, int p1, const QString &p2)
{
    switch (evt) {
    case SEND_RUN_SD_FORMAT: return runFormat(p1);
    case SEND_SET_RECMODE: return setRecMode(p1);
    case SEND_OPEN_VIDEO: return openVideo(p2);
    case SEND_PLAY_VIDEO: return playVideo(p2);
    case SEND_CONTROL_VIDEO: return controlVideo(p1);
    case SEND_SET_MIC: return quietRequest("setMicRecord] SetMicRecord In.", SFIELD_SET_AUDIO_IN_MUTE, p1);
    case SEND_SET_VOLUME: return quietRequest("setVolume] SetVolume In.", SFIELD_SET_AUDIO_OUT_GAIN, p1 + 1);
    case SEND_SET_GLEVEL: return setGSensorLevel(p1);
    case SEND_SET_PARKING:
        return quietRequest("setParkingMode] SetParkingMode In.", SFIELD_SET_SYSTEM_MODE_OP, p1);
    case SEND_ZV_PREVIEW_STATUS: return setZvPreview_Status(p1);
    case SEND_ZV_GET_PREVIEW_INFO:
        return pollRequest(previewPoll_, "getZvPreview_Info", SFIELD_ZV_GET_PREVIEW_INFO,
                           "SFIELD_ZV_GET_PREVIEW_INFO", &gGpsinfo, sizeof(gGpsinfo));
    case SEND_ZV_GO_FORMAT: return setZvGo_MenuFormat(p1);
    case SEND_ZV_REAY_TO_START: return setZvReadyToStart(p1);
    case SEND_ZV_GET_SETUPCONFIG: return getZvSetupConfig(p1);
    case SEND_ZV_PAUSE_VIDEO: return plainRequest("setZvPauseVideo", SFIELD_VIDEO_PLAY_PAUSE, p1);
    case SEND_ZV_RESUME_VIDEO: return plainRequest("setZvResumeVideo", SFIELD_VIDEO_PLAY_RESUME, p1);
    case SEND_ZV_STOP_VIDEO: return plainRequest("setZvStopVideo", SFIELD_VIDEO_PLAY_STOP, p1);
    case SEND_ZV_CLOSE_VIDEO: return plainRequest("setZvCloseVideo", SFIELD_VIDEO_PLAY_CLOSE, p1);
    case SEND_ZV_PLAY_TOUCH_SOUND: return playZvTouchSound(p1);
    case SEND_ZV_SET_SYSTEM_TIME: return setZvSystemTime(p1);
    case SEND_ZV_SET_GMT: return setZvGMT(p1);
    case SEND_ZV_SAVE_SETUP_CONFIG: return saveZvSetupConfig(p1);
    case SEND_ZV_EXECUTE_VIDEO_CONFIG:
        return plainRequest("executeZvVideoConfig", SFIELD_ZV_EXECUTE_VIDEO_CONFIG, p1);
    case SEND_ZV_EXECUTE_LCD_BRIGHT: return plainRequest("executeZvLCDBright", SFIELD_ZV_EXECUTE_LCD_BRIGHT, p1);
    case SEND_ZV_GET_SYSTEM_INITIAL: return getZvSystemInitial(p1);
    case SEND_ZV_GET_OBD_INFO:
        return pollRequest(obdPoll_, "getZvOBD_Info", SFIELD_ZV_GET_OBD_INFO, "SFIELD_ZV_GET_OBD_INFO", &gOBDinfo,
                           sizeof(gOBDinfo));
    case SEND_ZV_GET_TPMS_INFO: return getZvTpms_Info(p1);
    case SEND_ZV_EXECUTE_LCD_ONOFF: return plainRequest("executeZvLCD_OnOff", SFIELD_ZV_EXECUTE_LCD_ONOFF, p1);
    case SEND_ZV_EXECUTE_OBD_CONFIG: return plainRequest("executeZvOBDConfig", SFIELD_ZV_EXECUTE_OBD_CONFIG, p1);
    case SEND_ZV_SET_SYNC: return plainRequest("executeZvSetSync", SFIELD_ZV_SET_SYNC, p1);
    case SEND_ZV_SAVE_VOLT_CORRECTION: return plainRequest("executeZvSaveVoltCorr", SFIELD_ZV_SAVE_VOLT_CORR, p1);
    case SEND_ZV_GET_ACC_STATUS: return getZvAcc_Status(p1);
    case SEND_ZV_SAVE_LAST_PREVIEW: return plainRequest("saveZvLastPreviewMode", SFIELD_ZV_SAVE_LAST_PREVIEW, p1);
    case SEND_ZV_CHECK_IntegrityFile: return Check_IntegrityFile(p2);
    case SEND_ZV_CHECK_DetectDeletionFile: return Check_DetectDeletionFile(p1);
    case SEND_ZV_WIFI_CMD:
        GUI_LOG("setZvWifiCmd In.(%d)\n", p1);
        return plainRequest("setZvWifiCmd", SFIELD_ZV_SET_WIFI_CMD, p1);
    case SEND_ZV_SCREEN_CAL:
        GUI_LOG("SFIELD_ZV_SCREEN_CAL In.(%d)\n", p1);
        return plainRequest("setZvScreenCal", SFIELD_ZV_SCREEN_CAL, p1);
    case SEND_ZV_SEND_TP2825_CMD:
        GUI_LOG("SendTP2825Pressed In. p=%d\n", p1);
        return plainRequest("SendTP2825Pressed", SFIELD_ZV_WRITE_TP2825DATA, p1);
    case SEND_ZV_REQ_ADAS_GSENSOR_CAL:
        GUI_LOG("SendReq_ADAS_GSensorCal In. p=%d\n", p1);
        return plainRequest("SendReq_ADAS_GSensorCal", SFIELD_ZV_REQ_ADAS_GSENSOR_CAL, p1);
    default: // SEND_SWITCH_VIEW, SEND_PLAY_AUDIO, SEND_SET_VOLTAGE: no request
    {
        MsgRequest none;
        none.result = 0;
        return none;
    }
    }
}

int MsgThread::sendEvent(Send_Event evt, int p1, QString p2)
{
    MsgRequest req = build(evt, p1, p2);
    return exchange(req);
}

int MsgThread::sendEventWithin(int ms, Send_Event evt, int p1, const QString &p2)
{
    MsgRequest req = build(evt, p1, p2);
    if (req.timeoutMs <= 0)
        req.timeoutMs = ms;
    return exchange(req);
}

void MsgThread::post(Send_Event evt, int p1, const QString &p2, std::function<void(int)> done)
{
    Poll *poll = pollOf(evt);
    // One poll of a kind at a time: a busy daemon is not asked again.
    if (poll && poll->outstanding)
        return;
    MsgRequest req = build(evt, p1, p2);
    if (req.field < 0 || !worker_) {
        runMsgRequest(req);
        if (req.apply)
            req.apply(req);
        if (done)
            done(req.result);
        return;
    }
    // Counted until its answer is applied, or until the request is dropped
    // (posted after the stop, or still waiting at it).
    auto ticket = std::make_shared<Unapplied>(unapplied_);
    worker_->post(std::move(req), [ticket, done](MsgRequest &r) {
        if (r.apply)
            r.apply(r);
        if (done)
            done(r.result);
    });
}

// Waited for, but still exchanged by the request thread: only that thread
// sets the client's process-wide reply time-out once it runs.
int MsgThread::exchange(MsgRequest &req)
{
    if (worker_ && req.field >= 0)
        worker_->call(req);
    else
        runMsgRequest(req);
    if (req.apply)
        req.apply(req);
    return req.result;
}

void MsgThread::stopRequests()
{
    if (worker_)
        worker_->stop();
}

bool MsgThread::requestsIdle() const { return *unapplied_ == 0; }

MsgRequest MsgThread::runFormat(int)
{
    timFormat->start();
    MsgRequest req = wordRequest(SFIELD_SET_SYSTEM_SD_FORMAT, 1);
    req.apply = [this](MsgRequest &r) {
        if (r.result < 0) {
            REQ_LOG("GUI", "runFormat", "Error :num %d, res=%d\n", SFIELD_SET_SYSTEM_SD_FORMAT, r.result);
            emitEvent(RECV_FORMAT_FAIL);
        }
    };
    return req;
}

MsgRequest MsgThread::setRecMode(int mode)
{
    OSKE_LOG("Start[%d]\n", mode);
    int field = mode == REC_START ? SFIELD_VIDEO_REC_START : SFIELD_VIDEO_REC_STOP;
    MsgRequest req = wordRequest(field, mode);
    req.apply = [](MsgRequest &r) {
        if (r.result < 0)
            REQ_LOG("OSKE", "setRecMode", "Error\n");
    };
    return req;
}

MsgRequest MsgThread::openVideo(const QString &path)
{
    OSKE_LOG("Start[%s]\n", path.toLocal8Bit().constData());
    return pathRequest(SFIELD_VIDEO_PLAY_OPEN, path, "Open Video");
}

MsgRequest MsgThread::playVideo(const QString &path)
{
    OSKE_LOG("Start[%s]\n", path.toLocal8Bit().constData());
    return pathRequest(SFIELD_VIDEO_PLAY_START, path, "Play Video");
}

MsgRequest MsgThread::controlVideo(int v)
{
    unsigned char b = (unsigned char)(v & 0xFF);
    return recordRequest(SFIELD_CONTROL_VIDEO, b);
}

MsgRequest MsgThread::setGSensorLevel(int v)
{
    int level = v == 0 ? 2 : v == 1 ? 4 : v == 2 ? 6 : v;
    return quietRequest("setGSensorLevel] setGSensorLevel In.", SFIELD_SET_SENSOR_3AXIS, level);
}

// A failed request keeps the layout in force (the reply never came).
MsgRequest MsgThread::setZvPreview_Status(int layout)
{
    GUI_LOG("setZvPreview_Status In. [%d]\n", layout);
    MsgRequest req = wordRequest(SFIELD_ZV_SET_PREVIEW_STATUS, layout);
    req.apply = [](MsgRequest &r) {
        if (r.result < 0)
            REQ_LOG("GUI", "setZvPreview_Status", "Error : num=%d\n", SFIELD_ZV_SET_PREVIEW_STATUS);
        else
            PreviewStatus = answerOf<int>(r);
        REQ_LOG("GUI", "setZvPreview_Status", "END [%d]\n", PreviewStatus);
    };
    return req;
}

MsgRequest MsgThread::getZvTpms_Info(int)
{
    MsgRequest req = pollRequest(tpmsPoll_, "getZvTpms_Info", SFIELD_ZV_GET_TPMS_INFO, "SFIELD_ZV_GET_TPMS_INFO",
                                 &gTPMSinfo, sizeof(gTPMSinfo));
    // A zeroed record would read as four valid wheels at 0 psi, each with a
    // warning; without an answer every wheel has no data instead.
    auto noData = [](MsgRequest &r) {
        if (r.result >= 0)
            return;
        for (int w = 0; w < 4; w++) {
            gTPMSinfo.data_update[w] = 255;
            gTPMSinfo.tire_temp[w] = 255;
            gTPMSinfo.tire_pressure[w] = 255.0f;
        }
    };
    auto pollApply = req.apply;
    req.apply = [pollApply, noData](MsgRequest &r) {
        if (pollApply)
            pollApply(r);
        noData(r);
    };
    if (!pollApply)
        noData(req);
    return req;
}

// Asked before an action, not polled: the full bound, zeros on failure.
MsgRequest MsgThread::getZvAcc_Status(int)
{
    MsgRequest req = wordRequest(SFIELD_ZV_GET_ACC_STATUS, 0);
    req.apply = [](MsgRequest &r) {
        if (r.result < 0)
            printf("==== GUI ==== %s] Error [%s] : num=%d\n", "getZvAcc_Status", "SFIELD_ZV_GET_ACC_STATUS",
                   SFIELD_ZV_GET_ACC_STATUS);
        gAccStatus = r.result < 0 ? 0 : answerOf<int>(r);
    };
    return req;
}

// Formatting holds the daemon for minutes before it answers.
MsgRequest MsgThread::setZvGo_MenuFormat(int word)
{
    GUI_LOG("setZvGo_MenuFormat In.p(0x%x) \n", word);
    MsgRequest req = wordRequest(SFIELD_ZV_SET_FORMAT_START, word, GUI_FORMAT_REPLY_TIMEOUT_MS);
    req.apply = endLogged("setZvGo_MenuFormat", SFIELD_ZV_SET_FORMAT_START);
    return req;
}

MsgRequest MsgThread::setZvReadyToStart(int)
{
    GUI_LOG("In.\n");
    VersionInfoStruct ver;
    memset(&ver, 0, sizeof(ver));
    MsgRequest req = recordRequest(SFIELD_READY_TO_START, ver);
    req.apply = [](MsgRequest &r) {
        if (r.result < 0)
            REQ_LOG("GUI", "setZvReadyToStart", "Error : num=%d\n", SFIELD_READY_TO_START);
        ZvVerInfo = r.result < 0 ? VersionInfoStruct{} : answerOf<VersionInfoStruct>(r);
        REQ_LOG("GUI", "setZvReadyToStart", "END[%.16s][%.6s]\n", ZvVerInfo.Rootfs, ZvVerInfo.RearCam);
    };
    return req;
}

MsgRequest MsgThread::getZvSetupConfig(int)
{
    GUI_LOG("In.\n");
    CONFIG_DATA cfg;
    memset(&cfg, 0, sizeof(cfg));
    MsgRequest req = recordRequest(SFIELD_ZV_GET_SETUP_CONFIG, cfg);
    req.apply = [this](MsgRequest &r) {
        CONFIG_DATA got;
        memset(&got, 0, sizeof got);
        if (r.result < 0)
            REQ_LOG("GUI", "getZvSetupConfig", "Error [SFIELD_ZV_GET_SETUP_CONFIG] : num=%d\n", SFIELD_ZV_GET_SETUP_CONFIG);
        else
            got = answerOf<CONFIG_DATA>(r);
        // Once the daemon's record is known a failed read keeps it.
        if (r.result >= 0 || !settingsKnown_) {
            zvSetupConfig = got;
            zvSetupConfig_ORI = zvSetupConfig;
        }
        if (r.result >= 0)
            settingsKnown_ = true;
        REQ_LOG("GUI", "getZvSetupConfig", "END [GMT=%d]\n", (int)zvSetupConfig.time_gmt);
    };
    return req;
}

// Every tap asks for it and nothing waits on its answer: the short bound,
// and after a tap the daemon left unanswered the next taps wait out the
// back-off instead of asking again.
MsgRequest MsgThread::playZvTouchSound(int v)
{
    MsgRequest req = pollRequest(soundPoll_, "playZvTouchSound", SFIELD_ZV_PLAY_TOUCH_SOUND, nullptr, nullptr, 4);
    if (req.field >= 0) {
        printf("==== GUI ==== %s] In.\n", "playZvTouchSound");
        memcpy(req.buf.data(), &v, sizeof v);
    }
    return req;
}

MsgRequest MsgThread::setZvSystemTime(int)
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
    MsgRequest req = recordRequest(SFIELD_ZV_SET_SYSTEM_TIME, secs);
    req.apply = endLogged("setZvSystemTime", SFIELD_ZV_SET_SYSTEM_TIME, "SFIELD_ZV_SET_SYSTEM_TIME");
    return req;
}

MsgRequest MsgThread::setZvGMT(int)
{
    GUI_LOG("In.\n");
    MsgRequest req = recordRequest(SFIELD_ZV_SET_GMT, gZvSetGmt);
    req.apply = endLogged("setZvGMT", SFIELD_ZV_SET_GMT);
    return req;
}

// The record goes as it is when the save is asked. Until the daemon's record
// was read once (a start-up read it refused), the record here is zeros: it
// is never saved; the read is asked again instead and the save refused.
MsgRequest MsgThread::saveZvSetupConfig(int)
{
    if (!settingsKnown_) {
        GUI_LOG("settings never read: asking for them instead of saving\n");
        MsgRequest read = getZvSetupConfig(0);
        auto apply = read.apply;
        read.apply = [apply](MsgRequest &r) {
            apply(r);
            r.result = -1;
        };
        return read;
    }
    GUI_LOG("In.\n");
    MsgRequest req = recordRequest(SFIELD_ZV_SAVE_SETUP_CONFIG, zvSetupConfig);
    req.apply = endLogged("saveZvSetupConfig", SFIELD_ZV_SAVE_SETUP_CONFIG);
    return req;
}

MsgRequest MsgThread::getZvSystemInitial(int)
{
    GUI_LOG("In.\n");
    SysInitStruct s;
    memset(&s, 0, sizeof(s));
    MsgRequest req = recordRequest(SFIELD_ZV_GET_SYSTEM_INITIAL, s);
    req.apply = [this](MsgRequest &r) {
        if (r.result < 0)
            REQ_LOG("GUI", "getZvSystemInitial", "Error : num=%d\n", SFIELD_ZV_GET_SYSTEM_INITIAL);
        zvSysInit = r.result < 0 ? SysInitStruct{} : answerOf<SysInitStruct>(r);
        initOK = 1;
        if (zvSysInit.Model_ID == ID_ZT_Pipit_GUI)
            zvSysInit.Model_ID = ID_ZT_Osprey_GUI;
        const SysInitStruct &z = zvSysInit;
        REQ_LOG("GUI", "getZvSystemInitial", "END SD[%d] microSD[%d] OBD[%d] RCAM[%d] FORMAT[%d] OBD_ERROR[%d] MODEL[%d] PRE[%d] AUTOFORMAT[%d] "
                "En_KSC5078[%d] g_bootarg_lang[%d] En_exfat[%d] En_extRled[%d] En_Wifi[%d] relativeGSensor[%d] "
                "g_forfree[%d] g_Tovi[%d] En_onGPS[%d] nTest[%d] EventSDSaveFunc[%d] En_EcoDrive[%d]\n",
                z.SD, z.microSD, z.Enable_OBD, z.Rearcam_Connect, z.reqFormat, z.OBD_Error, z.Model_ID,
                z.Last_Preview, z.En_AutoFormat, z.En_KSC5078, z.g_bootarg_lang, z.En_exfat, z.En_extRled,
                z.En_Wifi, z.relativeGSensor, z.g_forfree, z.g_Tovi, z.En_onGPS, z.nTest, z.EventSDSaveFunc,
                z.En_EcoDrive);
    };
    return req;
}

MsgRequest MsgThread::Check_IntegrityFile(const QString &path)
{
    OSKE_LOG("Start[%s]\n", path.toLocal8Bit().constData());
    _Integrity_MsgBuf rec;
    memset(&rec, 0, sizeof(rec));
    rec.result = -5;
    MsgRequest req = refusedRequest();
    if (!pathField(path, rec.path, sizeof(rec.path)))
        GUI_LOG("Error [SFIELD_KS_IntegrityFile] : path refused\n");
    else
        req = recordRequest(SFIELD_KS_IntegrityFile, rec);
    req.apply = [](MsgRequest &r) {
        int result = -5;
        if (r.result < 0)
            REQ_LOG("GUI", "Check_IntegrityFile", "Error [SFIELD_KS_IntegrityFile] : num=%d\n", SFIELD_KS_IntegrityFile);
        else
            result = answerOf<_Integrity_MsgBuf>(r).result;
        KsResult = result;
        REQ_LOG("GUI", "Check_IntegrityFile", "Check_IntegrityFile - END[KsResult:%d]\n", KsResult);
    };
    return req;
}

// A failed check is -1: the answer that says it cannot be made.
MsgRequest MsgThread::Check_DetectDeletionFile(int folder)
{
    GUI_LOG("Check_DetectDeletionFile In. [%d]\n", folder);
    MsgRequest req = wordRequest(SFIELD_KS_DetectDeletionFile, folder);
    req.apply = [](MsgRequest &r) {
        if (r.result < 0)
            REQ_LOG("GUI", "Check_DetectDeletionFile", "Error [SFIELD_KS_DetectDeletionFile] : num=%d\n", SFIELD_KS_DetectDeletionFile);
        KsResult = r.result < 0 ? -1 : answerOf<int>(r);
        REQ_LOG("GUI", "Check_DetectDeletionFile", "Check_DetectDeletionFile - END [%d]\n", KsResult);
    };
    return req;
}
