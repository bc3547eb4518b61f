// Cut-off settings: low-voltage cut-off, parking timer and external power
// (staged until back or home), and the cable-loss correction (at once).
#pragma once

#include "setupbase.h"

// Holds the ring positions between opening and leaving the screen. They are read from
// zvSetupConfig once, in the constructor, so a later change there is not seen and is overwritten
// on exit.
class SetupAddCutoff : public QWidget
{
    Q_OBJECT
public:
    // Also the index of the picture table. The entries from VoltMd_115V on must stay consecutive,
    // since voltCode calculates their codes from the distance.
    enum VOLT_Md {
        VoltMd_NOUSE = 0,
        VoltMd_Auto,
        VoltMd_ExPwr10V,
        VoltMd_115V,
        VoltMd_116V,
        VoltMd_117V,
        VoltMd_118V,
        VoltMd_119V,
        VoltMd_120V,
        VoltMd_121V,
        VoltMd_122V,
        VoltMd_123V,
        VoltMd_124V,
        VoltMd_MAX
    };
    // Indexes both the code table and the picture table, so a new entry needs a row in each.
    enum TIMER_Md {
        TimerMd_NOUSE = 0,
        TimerMd_3H,
        TimerMd_6H,
        TimerMd_9H,
        TimerMd_12H,
        TimerMd_24H,
        TimerMd_36H,
        TimerMd_48H,
        TimerMd_MAX
    };
    // Saved as the number itself, 0 or 1.
    enum EXT_Md { ExtMd_NOUSE = 0, ExtMd_USE, ExtMd_MAX };
    // Must agree with the numbers in touch::cutoffItems.
    enum Icon_Select { Icon_None = 0, Icon_BACK, Icon_HOME, Icon_VOLT, Icon_TIMER, Icon_EXT, Icon_CABLE, Icon_MAX };

    explicit SetupAddCutoff(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetCurOffMode(Icon_Select icon);
    void SaveAndExit(Icon_Select icon);

    // The position on the screen, which may not be stored yet.
    VOLT_Md volt() const { return curVoltMd; }
    TIMER_Md timer() const { return curTimerMd; }

    // The stored codes of the two rings.
    static uint32_t voltCode(VOLT_Md md);
    static uint32_t timerCode(TIMER_Md md);

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    VOLT_Md curVoltMd = VoltMd_121V;
    TIMER_Md curTimerMd = TimerMd_NOUSE;
    EXT_Md curExtMd = ExtMd_NOUSE;
};
