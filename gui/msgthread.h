// dashgui's link to recorderd. The receive half is a thread on the GUI
// notification channel: it takes each notice's payload from the sender's own
// window, answers the sender when asked, and hands the notice to the GUI
// thread, where processMsg stores it in the run-time globals and emits
// msgEvent. The request half: one ControlSystemData request per Send_Event,
// made by the request thread, posted (post) or waited for (call, and
// sendEvent at start-up).
#pragma once

#include "request_worker.h"
#include "runtime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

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
    // One request waited for (the start-up's), exchanged by the request thread.
    int sendEvent(Send_Event evt, int p1, QString p2);
    // The same under a reply time-out of its own (ms), unless the request
    // has one.
    int sendEventWithin(int ms, Send_Event evt, int p1, const QString &p2);
    // Ends the receive loop and waits for the thread (used by the owner).
    void stopReceiving();
    bool receiving() const { return IsGuiQuit.load() == 0; }

    // Posts the request to the request thread, in order; its answer is
    // stored in the GUI thread, where `done` then runs with the result. A poll
    // asked while one of its kind is still out is not asked again.
    void post(Send_Event evt, int p1, const QString &p2, std::function<void(int)> done = {});
    // Ends the request thread (what waits is dropped); used by the owner
    // before the window goes.
    void stopRequests();
    // Every posted request answered and applied.
    bool requestsIdle() const;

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
        qint64 askedAt = 0;
        bool outstanding = false;
        bool stale = false;
    };
    Poll *pollOf(Send_Event evt);
    MsgRequest pollRequest(Poll &poll, const char *fn, int field, const char *fieldName, void *rec, int size);
    // The request of an event, built from the globals it sends.
    MsgRequest build(Send_Event evt, int p1, const QString &p2);
    // Exchanges in the request thread and waits; applies; the result.
    int exchange(MsgRequest &req);
    MsgRequest runFormat(int);
    MsgRequest setRecMode(int);
    MsgRequest openVideo(const QString &);
    MsgRequest playVideo(const QString &);
    MsgRequest controlVideo(int);
    MsgRequest setGSensorLevel(int);
    MsgRequest setZvPreview_Status(int);
    MsgRequest getZvTpms_Info(int);
    MsgRequest getZvAcc_Status(int);
    MsgRequest setZvGo_MenuFormat(int);
    MsgRequest setZvReadyToStart(int);
    MsgRequest getZvSetupConfig(int);
    MsgRequest playZvTouchSound(int);
    MsgRequest setZvSystemTime(int);
    MsgRequest setZvGMT(int);
    MsgRequest saveZvSetupConfig(int);
    MsgRequest getZvSystemInitial(int);
    MsgRequest Check_IntegrityFile(const QString &);
    MsgRequest Check_DetectDeletionFile(int);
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
    Poll previewPoll_, obdPoll_, tpmsPoll_, soundPoll_;
    // Whether a read of the settings record ever succeeded: until then the
    // record here is zeros and is never saved.
    bool settingsKnown_ = false;
    // Posted requests whose answer is not applied yet. Each holds one
    // Unapplied, which goes with the request in whatever thread drops it.
    struct Unapplied {
        explicit Unapplied(std::shared_ptr<std::atomic<int>> n) : n_(std::move(n)) { ++*n_; }
        ~Unapplied() { --*n_; }
        Unapplied(const Unapplied &) = delete;
        Unapplied &operator=(const Unapplied &) = delete;
        std::shared_ptr<std::atomic<int>> n_;
    };
    std::shared_ptr<std::atomic<int>> unapplied_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<RequestWorker> worker_;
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
    // A polled value unanswered this long after its poll is shown as stale.
    GUI_POLL_STALE_MS = 1000,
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
