// The one top-level window of dashgui: owns the screen-mode machine, the
// touch routing and LCD timers, the link to recorderd (MsgThread) and the
// touch readers, and checks the start-up side files.
#pragma once

#include "runtime.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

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

    // Screen-mode machine (least form until the screens arrive).
    void setMode(Md_Mode md);
    void StartLcd_ON();
    void sendEvent(Send_Event evt, int p1, QString p2);
    void selectItem(QString path);
    void sendRecordMode(Rec_mode mode);
    void SetPreviewStatus();
    void executeMenu(int funcid, int args);
    void playItem();

    Md_Mode curMode() const { return curMd; }
    Md_Mode prevMode() const { return prevMd; }
    QWidget *currentScreen() const { return screen; }
    LcdAutoOff_Md lcdState() const { return LcdAutoOff_State; }
    bool needCalibration() const { return isNeedCalibration; }
    bool needVoltCorrection() const { return isNeedVoltCorrection; }
    QTimer *autoFormatTimer() const { return tmAutoFormat; }
    QTimer *touchCalTimer() const { return tmTouchCal; }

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

private slots:
    void slotTimeoutLcdOff();
    void slotParkAlarmDisplayOff();
    void slotAutoFormatDisplayOff();
    void slotExit();
    void slotgotoTochCal();
    // Screen grab for the simulator (SIGUSR1 through a self-pipe).
    void slotGrabRequest();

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
    void publishState();

    Md_Mode BackupMd = Md_Preview_On;
    Md_Mode prevMd = Md_Init;
    Md_Mode curMd = Md_Init;
    QString playFile;
    QWidget *screenBox = nullptr; // the container of the current screen
    QWidget *screen = nullptr;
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
    int lcdNoControl = 0;
};

// Connects by signature text and checks it: a misspelt one is logged.
bool linkByName(const QObject *from, const char *signal, const QObject *to, const char *slot);

// The window's link to recorderd and the touch reader in use, for the whole run.
extern MsgThread *msgThread;
extern TouchThread *tThread;
extern TouchCalThread *tCalThread;
