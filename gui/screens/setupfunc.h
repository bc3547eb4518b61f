// Function settings: auto-parking time-out, picture-in-picture area, the
// entries to the g-sensor, card-share and motion screens, the pre-event
// switch of one model and the g-sensor calibration strip.
#pragma once

#include "setupbase.h"

class SetupFuncWindow : public QWidget
{
    Q_OBJECT
public:
    enum Func_Md {
        FuncMd_MAIN = 0,
        FuncMd_GSENSOR,
        FuncMd_AUTOPARK,
        FuncMd_SD,
        FuncMd_MOTION,
        FuncMd_PIP,
        FuncMd_MAX
    };
    enum Icon_Select {
        Icon_None = 0,
        Icon_BACK,
        Icon_HOME,
        Icon_GSENSOR,
        Icon_AUTOPARK,
        Icon_SD,
        Icon_MOTION,
        Icon_PIP,
        Icon_MAX
    };

    explicit SetupFuncWindow(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetFuncSub(Func_Md md);
    void SaveAndExit(Icon_Select icon);

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void Req_ADAS_GSensorCal();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool touchExtras(int x, int y);
};

namespace setup
{
// The auto-parking time-out after `v` (uneven steps; a value not in the
// ring goes on at 180), with both mode flags set to match.
void stepAutoPark(CONFIG_DATA &c);
// The picture of a stored time-out, null for a value not in the ring.
const QString *autoParkPicture(uint32_t v);
} // namespace setup
