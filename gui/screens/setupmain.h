// The setup hub: one tile per setting group.
#pragma once

#include "setupbase.h"

class SetupMainWindow : public QWidget
{
    Q_OBJECT
public:
    // The values index the mode table in SetMenuSub() and are cast from the hub's touch area ids,
    // so all three must keep the same order.
    enum Menu_Sub { SUB_NONE = 0, SUB_VIDEO, SUB_FUNC, SUB_OBD, SUB_ADD, SUB_AUDIO, SUB_LCD, SUB_MAX };

    explicit SetupMainWindow(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetMenuSub(Menu_Sub sub);
    void SaveAndExit();

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Menu_Sub curMenuSub;
};
