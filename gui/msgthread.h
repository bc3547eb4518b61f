// dashgui's link to recorderd. The receive half is a thread on the GUI
// notification channel: it takes each notice's payload from the sender's own
// window, answers the sender when asked, and hands the notice to the GUI
// thread, where processMsg stores it in the run-time globals and emits
// msgEvent. The request half runs in the caller's (GUI) thread: one
// ControlSystemData request per Send_Event.
#pragma once

#include "runtime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>

// Whether a path goes into a request field of `size` bytes as it is (Latin-1,
// room for its NUL); the requests refuse any other.
bool pathFits(const QString &path, int size);

class MsgThread : public QThread {
    Q_OBJECT
public:
    explicit MsgThread(QObject *parent = nullptr);
    bool pollStale(Send_Event evt) const;
    ~MsgThread() override;

    // Applies one notice (GUI thread); returns its ret.
    int processMsg(GUI_MSG_BUF *pMsg, const QByteArray &payload);
    int sendEvent(Send_Event evt, int p1, QString p2);
    // The same under a reply time-out of its own (ms).
    int sendEventWithin(int ms, Send_Event evt, int p1, const QString &p2);
    // Ends the receive loop and waits for the thread (used by the owner).
    void stopReceiving();
    bool receiving() const { return IsGuiQuit.load() == 0; }

    // Request methods, one per Send_Event.
    int runFormat(int);
    int setRecMode(int);
    int openVideo(QString);
    int playVideo(QString);
    int controlVideo(int);
    int setMicRecord(int);
    int setVolume(int);
    int setGSensorLevel(int);
    int setParkingMode(int);
    int setZvPreview_Status(int);
    int getZvPreview_Info(int);
    int setZvGo_MenuFormat(int);
    int setZvReadyToStart(int);
    int getZvSetupConfig(int);
    int setZvPauseVideo(int);
    int setZvResumeVideo(int);
    int setZvStopVideo(int);
    int setZvCloseVideo(int);
    int playZvTouchSound(int);
    int setZvSystemTime(int);
    int setZvGMT(int);
    int saveZvSetupConfig(int);
    int executeZvVideoConfig(int);
    int executeZvLCDBright(int);
    int getZvSystemInitial(int);
    int getZvOBD_Info(int);
    int getZvTpms_Info(int);
    int executeZvLCD_OnOff(int);
    int executeZvOBDConfig(int);
    int executeZvSetSync(int);
    int executeZvSaveVoltCorr(int);
    int getZvAcc_Status(int);
    int saveZvLastPreviewMode(int);
    int Check_IntegrityFile(QString);
    int Check_DetectDeletionFile(int);
    int setZvWifiCmd(int);
    int setZvScreenCal(int);
    int SendTP2825Pressed(int);
    int SendReq_ADAS_GSensorCal(int);

    void restartTimer() {}
    void stopTimer() {}
    void initSysServer() {}
    void recvStatusGps(_LCD_GPS_DATA d) { gGpsinfo = d; }
    void recvGSensorData(DEVICE_CONTEXT d);

    int initOK = 0;
    QTimer *timFormat = nullptr;
    int GuiMsgQId = -1;
    int GuiMid = -1;

signals:
    void msgEvent(int);
    // Receive thread to GUI thread: one notice with its payload.
    void noticeArrived(GUI_MSG_BUF msg, QByteArray payload);

public slots:
    void timeoutFormat();

private slots:
    void applyNotice(GUI_MSG_BUF msg, QByteArray payload);

protected:
    void run() override;

private:
    bool readPayload(const GUI_MSG_BUF &msg, QByteArray *payload);
    void replyTo(const GUI_MSG_BUF &msg);
    void emitEvent(int ev) { emit msgEvent(ev); }
    // One polled request: its back-off and whether its global is stale.
    struct Poll {
        qint64 quietUntil = 0;
        bool stale = false;
    };
    Poll *pollOf(Send_Event evt);
    int plainSet(const char *name, int field, int value);
    int pollGet(Poll &poll, const char *fn, int field, const char *fieldName, void *rec, int size);
    int sendPath(int field, const QString &path, const char *what);
    void endParking(const ZvRecStateStruct &st);
    void regDevManager();
    void initDevManager();
    void handleSystemState(int value);
    void handlePlayback(const tagGuiPlayBackNotification &n);
    void handleFwNotify(const FWUpgradePrm &p);

    std::atomic<int> IsGuiQuit{0};
    int IsRegSys = 0;
    int IsRegDevMgr = 0;
    int IsCompStream = 1;
    int IsRecvOsd = 1;
    QElapsedTimer clock_;
    Poll previewPoll_, obdPoll_, tpmsPoll_;
};

// Reply time-outs of dashgui's requests (ms). The screens poll from the GUI
// thread every 300 ms: a poll waits a short while only, and after a poll that
// went unanswered the next of its kind waits for the back-off, so a busy or
// hung daemon never holds the screen.
enum {
    GUI_REPLY_TIMEOUT_MS = 10000,
    GUI_FORMAT_REPLY_TIMEOUT_MS = 180000,
    GUI_POLL_REPLY_TIMEOUT_MS = 200,
    GUI_POLL_BACKOFF_MS = 1000,
    // Start-up: a silent daemon is asked again after each of these waits, a
    // refusing one only this many times, this long apart.
    GUI_STARTUP_REPLY_TIMEOUT_MS = 2000,
    GUI_STARTUP_REFUSALS = 5,
    GUI_STARTUP_REFUSAL_PAUSE_MS = 500,
};

// The one link of the process (MainWindow's).
extern MsgThread *msgThread;

// Whether the values of a polled request (SEND_ZV_GET_PREVIEW_INFO,
// SEND_ZV_GET_OBD_INFO, SEND_ZV_GET_TPMS_INFO) are the last ones the daemon
// gave rather than its answer to the latest poll; the screens show them so.
bool pollIsStale(Send_Event evt);

// The payload size a notice command carries; 0 for commands whose payload is
// not read.
int guiNoticePayloadSize(int cmd);
