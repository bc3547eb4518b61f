// Driver-assistance settings, opened from the live view: vehicle type, lane
// departure sensitivity and speed, front-car-moving alert; the collision
// warning tiles are shown disabled.
#pragma once

#include "setupbase.h"

// Works on the global settings and keeps only tile geometry of its own, so what it draws follows
// the settings at each repaint. It asks to be left through pressMainMenuExit rather than closing
// itself.
class SetupAdasWindow : public QWidget
{
    Q_OBJECT
public:
    enum Adas_Md {
        AdasMd_MAIN = 0,
        AdasMd_CARKIND,
        AdasMd_LDWS_SEN,
        AdasMd_LDWS_SPEED,
        AdasMd_FCWS_SEN,
        AdasMd_FCWS_SPEED,
        AdasMd_FCMD,
        AdasMd_MAX
    };
    // SaveAndExit reacts to Icon_BACK and Icon_HOME; other values emit nothing.
    enum Icon_Select {
        Icon_None = 0,
        Icon_BACK,
        Icon_HOME,
        Icon_CARKIND,
        Icon_LDWS_SEN,
        Icon_LDWS_SPEED,
        Icon_FCWS_SEN,
        Icon_FCWS_SPEED,
        Icon_FVSA,
        Icon_MAX
    };

    explicit SetupAdasWindow(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetAdasSub(Adas_Md md);
    void SaveAndExit(Icon_Select icon);

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    // ox and oy are the tile's corner, x and y the touched point.
    bool inTile(int ox, int oy, int x, int y) const;

    // Positions are set once in the constructor, before the first paint or touch needs them.
    int TitleX, TitleY, MenuX, MenuY;
    int CarX, LDWS_SensX, LDWS_SpeedX, FCWS_SensX, FCWS_SpeedX, FCMD_X;
    int CarY, LDWS_SensY, LDWS_SpeedY, FCWS_SensY, FCWS_SpeedY, FCMD_Y;
    int Icon_WW;
};
