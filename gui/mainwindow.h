// The one top-level window of dashgui: owns the screen-mode machine, the
// touch routing and LCD timers, the link to recorderd (MsgThread) and the
// touch readers, and checks the start-up side files.
#pragma once

#include "runtime.h"

#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class MsgThread;
class TouchThread;
class TouchCalThread;
class QWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void initTimer();
    void initTouch();
    void initTouchCal();
    void DeleteTouch();
    void DeleteTouchCal();
    void isScreenFile();
    void isCalibration();
    void isVoltCorrection();
    void initData();
    void initMsgQ();

    // Screen-mode machine.
    void setMode(Md_Mode md);
    void paintScreen(Md_Mode md);
    void delWidgetExceptCentralWidget(QWidget *keep);
    void paintPopup(Popup_Type type);
    int Is_tmExitMode();
    bool isSetLcdOffMd(Md_Mode m);
    bool isSetLcdOffMdTemp(Md_Mode m);
    int CheckSetup_FuncConfig();
    int CheckSetup_AddConfig();
    int CheckSetup_AudioConfig();
    int CheckSetup_LcdConfig();
    int CheckSetup_AutoFormatConfig();
    int CheckSetup_OBDConfig();
    int CheckSetup_VideoConfig();
    int CheckSetup_AdasConfig();

    // One builder per mode (the builders table holds what differs).
    void paintPreview();
    void showPreview();
    void paintPreviewRear();
    void paintForcedFormat();
    void paintScreenSaver();
    void paintUpdate();
    void paintVoltCorrection();
    void paintLowPower();
    void paintPowerDown();
    void paintMainMenu();
    void paintList();
    void paintPlayback();
    void paintKSC5078();
    void paintTimeZoneSet();
    void paintMenuFormat();
    void paintManual();
    void paintOBD();
    void paintTPMS();
    void paintSetupMain();
    void paintSetupVideo();
    void paintSetupFunc();
    void paintSetupFunc_Gsensor();
    void paintSetupFunc_SDconfig();
    void paintSetupFunc_Motion();
    void paintSetupAdd();
    void paintSetupAdd_CutOff();
    void paintSetupObd();
    void paintSetupObd_Eco();
    void paintSetupAudio();
    void paintSetupAdas();
    void paintSetupLcd();
    void paintSetupLcd_Tscal();

    // LCD power.
    void StartLcd_ON();
    void StartLcd_OFF();
    void StartLcd_ScreenSaver();
    void ExitLcd_ScreenSaver();
    void tmExit_setInterval(int ms);

    void sendEvent(Send_Event evt, int p1, QString p2);
    void selectItem(QString path);
    void sendRecordMode(Rec_mode mode);
    void SetPreviewStatus();
    void executeMenu(int funcid, int args);
    void playItem();

    // Every request as it goes out to recorderd, in order (for watching).
    std::function<void(Send_Event, int)> onRequest;

    // The popup that tells a refused settings save, null before the first.
    QWidget *saveRefusedPopup() const { return saveRefused_; }
    Md_Mode curMode() const { return curMd; }
    Md_Mode prevMode() const { return prevMd; }
    Md_Mode backupMode() const { return BackupMd; }
    // The screen of the current mode (its global), null when none.
    QWidget *currentScreen() const;
    // The container of a mode, null when it is not shown.
    QWidget *container(Md_Mode md) const { return (md > Md_Init && md < Md_Max) ? box[md] : nullptr; }
    LcdAutoOff_Md lcdState() const { return LcdAutoOff_State; }
    bool needCalibration() const { return isNeedCalibration; }
    bool needVoltCorrection() const { return isNeedVoltCorrection; }
    bool recoveryPreviewStatus() const { return RecoveryPreviewStatus; }
    int videoFlag() const { return SetupChange_VideoFlag; }
    int obdFlag() const { return SetupChange_OBDFlag; }
    int autoFormatFlag() const { return SetupChange_AutoFormatFlag; }
    QTimer *autoFormatTimer() const { return tmAutoFormat; }
    QTimer *touchCalTimer() const { return tmTouchCal; }
    QTimer *lcdAutoOffTimer() const { return tmLcdAutoOff; }
    QTimer *parkAlarmTimer() const { return tmParkAlarm; }
    QTimer *exitKeyTimer() const { return tmExitKey; }
    QTimer *lastPreviewTimer() const { return tmLastPreview; }

public slots:
    void recvEvent(int ev);
    void touchEvent(int type, int x, int y);
    void touchtimerEvent();
    void slotRetryInitCalibration();
    void RestartTimerLcdAutoOff();

    void slotPlayerSendCmd(zvVideo_cmd cmd);
    void slotSystemSendCmd(zvSystem_cmd cmd);
    void slotgoPlayVideo(QString path);
    void slotgoFormat(int code);
    void slotCheckAndSaveSetup_AutoFormatConfig();
    void slotGetAccStatus();
    void slotGetPreviewInfo();
    void slotGetTpmsInfo();
    void slotGetObdInfo();
    void slotCheck_IntegrityFile(QString path);
    void slotCheck_DetectDeletionFile(int folder);
    void slotSetTimeOrGMT(ZvTimeGMT_Set what);
    void slotSendSaveVoltCorrection(int value);
    void slotSendSetLcdBright(int value);
    void slotSetSync();
    void slotReq_ADAS_GSensorCal();
    void slotSaveLastPreview();
    void slotWifiSendCmd(zvWifi_cmd cmd);
    void slotpressMainMenuExit(Md_Mode md);
    // Kept for the screens; nothing connects them.
    void slotpressFilelistExit();
    void exitMenu(int btnid);
    void slotpressComebackMode();

    // Timer slots (public so that tests drive them).
    void slotTimeoutLcdOff();
    void slotParkAlarmDisplayOff();
    void slotAutoFormatDisplayOff();
    void slotExit();
    void slotgotoTochCal();

private slots:
    // Screen grab for the simulator (SIGUSR1 through a self-pipe).
    void slotGrabRequest();
    void slotShowRequest();

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void chooseFirstScreen();
    void applyLanguageOverlay();
    void startupRequest(Send_Event evt);
    void buildScreen(Md_Mode md);
    void detachContainer(Md_Mode md);
    void compareAndSaveSetup();
    void applyLcdPolicy(Md_Mode md);
    void recoverPreviewLayout(Md_Mode md);
    void modeSteps(Md_Mode md);
    // Saves the settings record as it is now; `saved` runs once the daemon
    // took it. A refusal keeps the change pending, is shown, and runs
    // `refused`.
    void saveSetupConfig(std::function<void()> saved = {}, std::function<void()> refused = {});
    void showSaveRefused();
    // Posts the request; `done` runs with its result once it is applied.
    void request(Send_Event evt, int p1, const QString &p2, std::function<void(int)> done = {});
    // 705 for a passing layout (parking, reverse): the layout in force stays
    // what it was once the answer is in, for the return; `then` runs after.
    void sendLayoutKeeping(int layout, std::function<void()> then = {});
    void touchLiveView(int x, int y);
    bool touchAutoFormatStrip(int x, int y);
    bool touchScreenCal(int x, int y);
    bool touchLiveViewTable(int x, int y);
    void wake();
    void wakeOutOfSaver(bool keepReturnMode);
    void repaintOverlay();
    void recvPowerDown(int ev);
    void recvLowPower();
    void recvDriving();
    void recvParking();
    void recvReverseStart();
    bool rearViewMayOpen() const;
    void recvReverseExit();
    void recvWebSetup();
    void recvLcdOff();
    void recvRecStatus();
    void recvPlayState(int ev);
    void recvOverlayBit(int ev);
    void recvOnGps(int ev);
    void recvFcws(int ev);
    void previewLayoutRequest(int layout);
    void publishState();
    void showStep(const QStringList &words);
    // Releases and daemon events handled, for the simulator's gui-state: a
    // waiter knows its touch or notice was taken.
    unsigned releasesTaken = 0, eventsTaken = 0;

    Md_Mode BackupMd = Md_Preview_On;
    Md_Mode prevMd = Md_Init;
    Md_Mode curMd = Md_Init;
    QString playFile;
    QWidget *box[Md_Max] = {}; // the container of each mode while it is shown
    QString popImage;
    QString popString1;
    QWidget *wPopup = nullptr;
    QTimer *tmLcdAutoOff = nullptr;
    QTimer *tmParkAlarm = nullptr;
    QTimer *tmLastPreview = nullptr;
    QTimer *tmAutoFormat = nullptr;
    QTimer *tmExitKey = nullptr;
    QTimer *tmTouchCal = nullptr;
    LcdAutoOff_Md LcdAutoOff_State = LCDMd_OFF;
    bool isNeedCalibration = false;
    bool isNeedVoltCorrection = false;
    int SetupChange_VideoFlag = 0;
    int SetupChange_OBDFlag = 0;
    int SetupChange_AutoFormatFlag = 0;
    int reqSave = 0;
    int BackupPreviewStatus = 0;
    bool RecoveryPreviewStatus = false;
    bool reverseGear_ = false; // in reverse since the daemon said so
    int lcdNoControl = 0;
    int LcdOff_bb = -1;
    QLabel *saveRefused_ = nullptr;
};

// Connects by signature text and checks it: a misspelt one is logged.
bool linkByName(const QObject *from, const char *signal, const QObject *to, const char *slot);

// The window's link to recorderd and the touch reader in use, for the whole run.
extern MsgThread *msgThread;
extern TouchThread *tThread;
extern TouchCalThread *tCalThread;
