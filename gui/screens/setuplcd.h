// LCD settings: auto-off, screen saver, backlight brightness (sent at once),
// night mode and the entry to touch calibration.
#pragma once

#include "setupbase.h"

class SetupLcdWindow : public QWidget
{
    Q_OBJECT
public:
    enum Icon_Select { Icon_None = 0, Icon_BACK, Icon_HOME, Icon_MAX };

    explicit SetupLcdWindow(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetAutoOffMode();
    void SetScreenMode();
    void SetBrightMode();
    void SetNightMode();
    void SaveAndExit(Icon_Select icon);

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void SetRestartTimerLcdAutoOff();
    void SendSetLcdBright(int level);

protected:
    void paintEvent(QPaintEvent *e) override;
};
