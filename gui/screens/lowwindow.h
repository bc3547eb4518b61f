// Low supply voltage: recording stopped until the voltage recovers.
#pragma once

#include "screenbase.h"

#include <QTimer>

// Declares a screen that ignores touches: the exit signal is reached only through the two
// invokable recovery calls or the timer slot. The popup it paints depends on the shared
// PopupWaitStatus, not on a member.
class LowWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LowWindow(QWidget *parent);
    ~LowWindow() override;
    Q_INVOKABLE void touchEvent(int, int, int) {}
    Q_INVOKABLE void RecoveryLowPowerStart();
    Q_INVOKABLE void WaitRecStartExitandGoMainMenu();
    QTimer *waitTimer() const { return exitTimer; }

public slots:
    void slotRecStartTimeover();

signals:
    void pressMainMenuExit(Md_Mode md);
    void PlayerSendCmd(zvVideo_cmd cmd);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer *exitTimer = nullptr;
};
