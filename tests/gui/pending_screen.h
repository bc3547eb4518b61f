// The recording double of every screen, for the tests of MainWindow's
// dispatch alone: one widget class that carries every screen signal and every
// method MainWindow calls by name (each call is recorded), and paints a few
// of each mode's pictures. The tests install it through screenStandIn.
#pragma once

#include "runtime.h"

#include <QStringList>
#include <QWidget>

// One class stands in for all modes: the mode given to the constructor selects the class name, the
// background and the painter. Methods and properties are registered with Qt's meta-object system
// and can be reached by their text names, so renaming one here breaks such a lookup at run time,
// not at compile time.
class PendingScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ongps_blink MEMBER ongps_blink)
    Q_PROPERTY(int ongps_blink_count MEMBER ongps_blink_count)
    Q_PROPERTY(int ongps_blink_warning_count MEMBER ongps_blink_warning_count)
    Q_PROPERTY(int dist_x MEMBER dist_x)
    Q_PROPERTY(int dist_y MEMBER dist_y)
public:
    PendingScreen(QWidget *parent, Md_Mode md);
    Md_Mode mode() const { return md; }
    // Looked up in the screen table by mode, so it is the name of the screen being stood in for,
    // not PendingScreen.
    const char *className() const;
    Q_INVOKABLE void touchEvent(int type, int x, int y);

    // Named methods MainWindow calls on the current screen.
    Q_INVOKABLE void RefreshPreviewPopup() { called("RefreshPreviewPopup"); }
    // The inline methods below do nothing but pass their own name to called(). Those defined in
    // the source file also change shared state or emit signals.
    Q_INVOKABLE void restartParkingNotiDisplay() { called("restartParkingNotiDisplay"); }
    Q_INVOKABLE void clearParkingNotiDisplay();
    Q_INVOKABLE void restartAutoFormatNotiDisplay() { called("restartAutoFormatNotiDisplay"); }
    Q_INVOKABLE void clearAutoFormatNotiDisplay();
    Q_INVOKABLE void WaitRecStopExitandGoPlayList() { called("WaitRecStopExitandGoPlayList"); }
    Q_INVOKABLE void RecStartAfterConfigSave() { called("RecStartAfterConfigSave"); }
    Q_INVOKABLE void WaitRecStartExitandGoMainMenu() { called("WaitRecStartExitandGoMainMenu"); }
    Q_INVOKABLE void FileListExit();
    Q_INVOKABLE void WaitPlaybackErrorPopup() { called("WaitPlaybackErrorPopup"); }
    Q_INVOKABLE void WaitVideoStartandGoPlayback() { called("WaitVideoStartandGoPlayback"); }
    Q_INVOKABLE void RecoveryLowPowerStart() { called("RecoveryLowPowerStart"); }
    // The argument becomes part of the record, as in "SetPlaybackState(2)", so a test can check
    // the state as well as the call.
    Q_INVOKABLE void SetPlaybackState(int state) { called(QString("SetPlaybackState(%1)").arg(state)); }
    Q_INVOKABLE void paintFormatSuccess() { called("paintFormatSuccess"); }
    Q_INVOKABLE void paintFormatFailed() { called("paintFormatFailed"); }
    Q_INVOKABLE void paintForcedFormatSuccess() { called("paintForcedFormatSuccess"); }
    Q_INVOKABLE void paintForcedFormatFailed() { called("paintForcedFormatFailed"); }
    Q_INVOKABLE void RestartErrorLabel() { called("RestartErrorLabel"); }
    Q_INVOKABLE void ClearErrorLabel() { called("ClearErrorLabel"); }
    Q_INVOKABLE void FwUpdateToSuccess() { called("FwUpdateToSuccess"); }
    Q_INVOKABLE void FwUpdateToFailed() { called("FwUpdateToFailed"); }

    // The named calls and touches this screen received, in order.
    const QStringList &calls() const { return calls_; }

signals:
    // FileListExit emits pressMainMenuExit and PlayerSendCmd; the class itself emits none of the
    // others, which are there to be connected to and raised from outside.
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void PlayerSendCmd(zvVideo_cmd cmd);
    void GetPreviewInfo();
    void goFormat(int card);
    void goPlayVideo(QString path);
    void Check_IntegrityFile(QString path);
    void Check_DetectDeletionFile(int folder);
    void SetTimeOrGMT(ZvTimeGMT_Set what);
    void GetTpmsInfo();
    void GetObdInfo();
    void SendSaveVoltCorrection(int value);
    void reqSetSync();
    void SendSetLcdBright(int level);
    void Req_ADAS_GSensorCal();
    void GetAccStatus();
    void CheckAndSaveSetup_AutoFormatConfig();
    void RetryInitCalibration();
    void SetRestartTimerLcdAutoOff();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    // Appends the text to calls_ and repaints, so a flag changed before the call shows up in the
    // picture.
    void called(const QString &what);

    Md_Mode md;
    // Grows for the life of the widget and is not cleared, so a later check has to allow for
    // earlier entries.
    QStringList calls_;
    // The five values behind the properties. Writing one by property name stores it here without a
    // repaint, and no method of this class reads them.
    int ongps_blink = 0;
    int ongps_blink_count = 0;
    int ongps_blink_warning_count = 0;
    int dist_x = 0;
    int dist_y = 0;
};
