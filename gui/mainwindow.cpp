// MainWindow: construction, timers, touch readers and the window's own events.
#include "mainwindow.h"

#include "config.h"
#include "msgq.h"
#include "msgthread.h"
#include "screen_table.h"
#include "skin_language.h"
#include "platform/display_plane.h"
#include "platform/screen_grab.h"
#include "platform/screen_show.h"
#include "platform/status.h"
#include "platform/touch_dev.h"
#include "touchcalthread.h"
#include "touchthread.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <cstdio>
#include <string>

MsgThread *msgThread = nullptr;
TouchThread *tThread = nullptr;
TouchCalThread *tCalThread = nullptr;

bool linkByName(const QObject *from, const char *signal, const QObject *to, const char *slot)
{
    if (QObject::connect(from, signal, to, slot))
        return true;
    printf("==== OSKE ==== %s] connection failed: %s -> %s\n", "linkByName", signal + 1, slot + 1);
    return false;
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    resize(gLcd.Width, gLcd.Height);
    // A show request that comes during start-up waits in its pipe.
    plat_show_fd();
    OSKE_LOG("Main Window Constructor\n");
    OSKE_LOG("Width=%d / Height=%d\n", gLcd.Width, gLcd.Height);
    zvSystemError = 0;
    gStatusRec = 0;
    gAutoFormatStarting = 0;
    PreviewStatus = 0;
    PowerDownState = 0;
    PreviewPopup = 0;
    ZvRec.cntEvent = 0;
    Icon_FormatAlarm = 0;
    BackupMd = Md_Preview_On;
    RecoveryPreviewStatus = false;
    lcdNoControl = 0;

    // The touch readers' tslib settings go into the environment before any
    // thread of the window runs: a setenv beside another thread's getenv
    // can crash it.
    plat_ts_prepare();
    // The side-file checks may ask recorderd to sync, so the link comes first
    // here; the checks themselves run in their own order.
    initMsgQ();
    isScreenFile();
    isCalibration();
    isVoltCorrection();
    initData();
    initTimer();
    setWindowFlags(Qt::FramelessWindowHint);
    ZvRec.Mode = 0;

    startupRequest(SEND_ZV_GET_SETUPCONFIG);
    startupRequest(SEND_ZV_GET_SYSTEM_INITIAL);
    startupRequest(SEND_ZV_REAY_TO_START);
    PreviewStatus = zvSysInit.Last_Preview;
    applyLanguageOverlay();
    StartLcd_ON();
    chooseFirstScreen();

    // The camera or the played clip shows where the screens leave the key.
    plat_display_attach(this);
    int grabFd = plat_grab_fd();
    if (grabFd >= 0) {
        auto *n = new QSocketNotifier(grabFd, QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, &MainWindow::slotGrabRequest);
    }
    int showFd = plat_show_fd();
    if (showFd >= 0) {
        auto *n = new QSocketNotifier(showFd, QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, &MainWindow::slotShowRequest);
    }
}

// The readers and the message thread end before anything they signal goes.
MainWindow::~MainWindow()
{
    // The request thread first: no answer may come for a window that goes.
    if (msgThread) {
        msgThread->stopRequests();
        msgThread->stopReceiving();
    }
    if (tThread)
        tThread->stop();
    if (tCalThread)
        tCalThread->stop();
    // The screens go with the window: nothing may reach them through a global.
    for (int md = Md_Preview_On; md < Md_Max; md++)
        *screenRow((Md_Mode)md)->global = nullptr;
    msgThread = nullptr; // the children go with the window
    tThread = nullptr;
    tCalThread = nullptr;
}

void MainWindow::initData()
{
    curMd = Md_Init;
    prevMd = Md_Init;
}

void MainWindow::initMsgQ()
{
    if (msgThread)
        return;
    msgThread = new MsgThread(this);
    linkByName(msgThread, SIGNAL(msgEvent(int)), this, SLOT(recvEvent(int)));
}

// dashgui may come up before recorderd serves its channel: a start-up request
// left unanswered is asked again for as long as the daemon stays silent. A
// refusal comes back at once; after a few the window goes on with the zeroed
// record, as with any failed request (no card known: the power-down screen).
void MainWindow::startupRequest(Send_Event evt)
{
    int refusals = 0;
    for (int attempt = 1; !guiQuitRequested(); attempt++) {
        int r = msgThread->sendEventWithin(GUI_STARTUP_REPLY_TIMEOUT_MS, evt, 0, QString());
        if (r >= 0)
            return;
        const bool refused = r != MSGQ_TIMED_OUT;
        if (refused && ++refusals >= GUI_STARTUP_REFUSALS) {
            OSKE_LOG("start-up request %d refused %d times: going on without its answer\n", evt, refusals);
            return;
        }
        OSKE_LOG("start-up request %d %s (attempt %d), again\n", evt, refused ? "refused" : "not answered", attempt);
        QThread::msleep(refused ? GUI_STARTUP_REFUSAL_PAUSE_MS : 200);
    }
}

void MainWindow::applyLanguageOverlay()
{
    if (zvSysInit.g_bootarg_lang == 0)
        return;
    // main has loaded the default skin already.
    SkinLanguage skin = skinForLanguage(zvSetupConfig.Brightness1, zvSysInit.g_bootarg_lang);
    if (skin != SkinLanguage::Default)
        applySkinLanguage(skin);
}

void MainWindow::chooseFirstScreen()
{
    if (zvSysInit.SD == 0) {
        initTouch();
        PowerDownState = PWRDN_NO_SD_CARD;
        setMode(Md_ZvPowerDown);
        return;
    }
    if (zvSysInit.reqFormat != 0) {
        initTouch();
        setMode(Md_ForcedFormat);
        return;
    }
    if (zvSysInit.En_AutoFormat != 0) {
        tmAutoFormat->stop();
        tmAutoFormat->start(180000);
        PreviewPopup |= PP_AUTOFORMAT_NOTI;
    }
    if (zvSysInit.microSD == 0)
        PreviewPopup |= PP_mSD;
    if (zvSysInit.Enable_OBD != 0 && zvSysInit.OBD_Error != 0)
        PreviewPopup |= PP_OBD_ERROR;
    if (isNeedCalibration) {
        initTouchCal();
        setMode(Md_SetupLCD_Tscal);
        return;
    }
    initTouch();
    if (isNeedVoltCorrection) {
        isNeedVoltCorrection = false;
        printf("==== OSKE ==== %s] \n", "slotSendSaveVoltCorrection");
        sendEvent(SEND_ZV_SAVE_VOLT_CORRECTION, 0, QString());
        setMode(Md_ZvVoltCorrection);
    } else {
        setMode(Md_Preview_On);
    }
}

void MainWindow::initTimer()
{
    struct TimerSlot {
        QTimer **timer;
        const char *slot;
    };
    const TimerSlot timers[] = {
        {&tmLcdAutoOff, SLOT(slotTimeoutLcdOff())},   {&tmParkAlarm, SLOT(slotParkAlarmDisplayOff())},
        {&tmLastPreview, SLOT(slotSaveLastPreview())}, {&tmAutoFormat, SLOT(slotAutoFormatDisplayOff())},
        {&tmExitKey, SLOT(slotExit())},                {&tmTouchCal, SLOT(slotgotoTochCal())},
    };
    for (const TimerSlot &t : timers) {
        *t.timer = new QTimer(this);
        linkByName(*t.timer, SIGNAL(timeout()), this, t.slot);
        if (t.timer != &tmLcdAutoOff)
            (*t.timer)->stop();
    }
}

void MainWindow::initTouch()
{
    OSKE_LOG("Start\n");
    tThread = new TouchThread(this);
    linkByName(tThread, SIGNAL(pressEvent(int, int, int)), this, SLOT(touchEvent(int, int, int)));
    linkByName(tThread, SIGNAL(releaseEvent(int, int, int)), this, SLOT(touchEvent(int, int, int)));
    linkByName(tThread, SIGNAL(gotoCalEvent()), this, SLOT(touchtimerEvent()));
    OSKE_LOG("End\n");
    publishState();
}

void MainWindow::initTouchCal()
{
    OSKE_LOG("Start\n");
    tCalThread = new TouchCalThread(this);
    linkByName(tCalThread, SIGNAL(pressEvent(int, int, int)), this, SLOT(touchEvent(int, int, int)));
    linkByName(tCalThread, SIGNAL(releaseEvent(int, int, int)), this, SLOT(touchEvent(int, int, int)));
    OSKE_LOG("End\n");
    publishState();
}

// A reader is ended (stop flag, then join) before it is destroyed; the
// pointer is cleared so that nothing reaches a reader that is gone.
void MainWindow::DeleteTouch()
{
    OSKE_LOG("Start\n");
    if (tThread) {
        disconnect(tThread, nullptr, this, nullptr);
        tThread->stop();
        delete tThread;
        tThread = nullptr;
    }
    OSKE_LOG("End\n");
}

void MainWindow::DeleteTouchCal()
{
    OSKE_LOG("Start\n");
    if (tCalThread) {
        disconnect(tCalThread, nullptr, this, nullptr);
        tCalThread->stop();
        delete tCalThread;
        tCalThread = nullptr;
    }
    OSKE_LOG("End\n");
}

void MainWindow::slotRetryInitCalibration()
{
    QThread::sleep(1);
    DeleteTouchCal();
    QThread::sleep(1);
    initTouchCal();
    QThread::sleep(1);
}

bool MainWindow::event(QEvent *e)
{
    return QMainWindow::event(e);
}

void MainWindow::slotGrabRequest()
{
    plat_grab_ack();
    std::string path = plat_grab_path();
    if (path.empty())
        return;
    std::string tmp = path + ".tmp";
    if (grab().toImage().save(QString::fromStdString(tmp), "PNG"))
        ::rename(tmp.c_str(), path.c_str());
    else
        OSKE_LOG("screen grab not written\n");
}

// What a person would read off the screen, for the simulator's gui-state.
void MainWindow::publishState()
{
    const char *reader = tCalThread ? "calibration" : tThread ? "touch" : "none";
    plat_status_publish("gui", "mode=%d prev=%d lcd=%d popup=0x%x rec=%d reader=%s taps=%u events=%u", curMd, prevMd,
                        LcdAutoOff_State, PreviewPopup, gStatusRec, reader, releasesTaken, eventsTaken);
}
