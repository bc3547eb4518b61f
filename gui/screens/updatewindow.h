// Firmware download and its outcome.
#pragma once

#include "screenbase.h"

class UpdateWindow : public QWidget
{
    Q_OBJECT
public:
    // paintEvent indexes its pictures with these values, so a new state goes before FwMd_MAX and
    // needs its picture at the same position.
    enum FW_Md { FwMd_DownStart = 0, FwMd_Success, FwMd_Failed, FwMd_MAX };
    explicit UpdateWindow(QWidget *parent);
    // Accepts the call every screen gets and ignores it: touches change nothing here.
    Q_INVOKABLE void touchEvent(int, int, int) {}
    Q_INVOKABLE void FwUpdateToSuccess();
    Q_INVOKABLE void FwUpdateToFailed();
    FW_Md state() const { return curFWudate_mode; }

signals:
    void pressMainMenuExit(Md_Mode md);
    void PlayerSendCmd(zvVideo_cmd cmd);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    FW_Md curFWudate_mode = FwMd_DownStart;
};
