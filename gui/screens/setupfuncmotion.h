// Motion detection: sensitivity per camera and a 4 x 3 cell mask each; the
// front grid's bottom row is fixed.
#pragma once

#include "setupbase.h"

class SetupFuncMotion : public QWidget
{
    Q_OBJECT
public:
    enum Icon_Select {
        Icon_None = 0,
        Icon_BACK,
        Icon_HOME,
        Icon_SensFront,
        Icon_SensRear,
        Icon_FrontArea_1,
        Icon_FrontArea_12 = Icon_FrontArea_1 + 11,
        Icon_RearArea_1,
        Icon_RearArea_12 = Icon_RearArea_1 + 11,
        Icon_MAX
    };

    explicit SetupFuncMotion(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetMotionMode(Icon_Select icon);
    void SaveAndExit(Icon_Select icon);

    // The mask bit of area n (1..12, numbered from the right, bottom row first).
    static uint32_t areaBit(int area);

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Icon_Select cellAt(int x, int y) const;
};
