// Stand-in screens until the screens themselves are built: one widget class
// that carries every screen signal and the methods MainWindow calls by name,
// and one table that gives each mode its screen's name, the signals
// MainWindow connects and what it paints. Replace a row by its real screen.
#pragma once

#include "runtime.h"

#include <QWidget>

class PendingScreen : public QWidget {
    Q_OBJECT
public:
    PendingScreen(QWidget *parent, Md_Mode md);
    Md_Mode mode() const { return md; }
    const char *className() const;
    void touchEvent(int type, int x, int y);

    // Methods MainWindow calls on the current screen when a notice comes.
    void RefreshPreviewPopup() { repaint(); }
    void restartParkingNotiDisplay() { repaint(); }
    void clearParkingNotiDisplay();
    void restartAutoFormatNotiDisplay() { repaint(); }
    void clearAutoFormatNotiDisplay();

signals:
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
    Md_Mode md;
};

// One connection of a screen signal to a MainWindow slot (SIGNAL/SLOT texts).
struct ScreenLink {
    const char *signal;
    const char *slot;
};

// The links of a mode's screen, ended by a null signal.
const ScreenLink *pendingScreenLinks(Md_Mode md);
