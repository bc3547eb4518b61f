/*
 * Edits the cut-off settings on a working copy. The constructor turns the stored codes into ring
 * positions, each tap moves one ring on, paintEvent draws the positions, and SaveAndExit turns
 * them back into codes before it signals the next mode. While external power is in use, the
 * voltage and timer rings are shaded and locked. The cable correction is the exception: it has no
 * copy and changes zvSetupConfig with each tap.
 */
#include "setupaddcutoff.h"

#include "touch_areas.h"

namespace
{

using C = SetupAddCutoff;
// Indexed by TIMER_Md. The codes are the hours themselves, except that 20 stands for no timer.
const uint32_t kTimerCodes[C::TimerMd_MAX] = {20, 3, 6, 9, 12, 24, 36, 48};

// Normal and shaded pictures of each voltage, in ring order.
struct Pair {
    // Pointers to members, so the table can be constant while the pictures are taken from
    // gSetupAdd when painting.
    Img_Config AddCutoff_Volt::*n, AddCutoff_Volt::*s;
};
// Must keep the order of VOLT_Md, because curVoltMd is the index.
const Pair kVolt[C::VoltMd_MAX] = {
    {&AddCutoff_Volt::NoUse_n, &AddCutoff_Volt::NoUse_s},
    {&AddCutoff_Volt::Auto_En, &AddCutoff_Volt::Auto_Dis},
    {&AddCutoff_Volt::ExPwr10v_En, &AddCutoff_Volt::ExPwr10v_Dis},
    {&AddCutoff_Volt::V115_n, &AddCutoff_Volt::V115_s},
    {&AddCutoff_Volt::V116_n, &AddCutoff_Volt::V116_s},
    {&AddCutoff_Volt::V117_n, &AddCutoff_Volt::V117_s},
    {&AddCutoff_Volt::V118_n, &AddCutoff_Volt::V118_s},
    {&AddCutoff_Volt::V119_n, &AddCutoff_Volt::V119_s},
    {&AddCutoff_Volt::V120_n, &AddCutoff_Volt::V120_s},
    {&AddCutoff_Volt::V121_n, &AddCutoff_Volt::V121_s},
    {&AddCutoff_Volt::V122_n, &AddCutoff_Volt::V122_s},
    {&AddCutoff_Volt::V123_n, &AddCutoff_Volt::V123_s},
    {&AddCutoff_Volt::V124_n, &AddCutoff_Volt::V124_s},
};
struct TPair {
    Img_Config AddCutoff_Timer::*n, AddCutoff_Timer::*s;
};
const TPair kTimer[C::TimerMd_MAX] = {
    {&AddCutoff_Timer::NoUse_n, &AddCutoff_Timer::NoUse_s}, {&AddCutoff_Timer::h3_n, &AddCutoff_Timer::h3_s},
    {&AddCutoff_Timer::h6_n, &AddCutoff_Timer::h6_s},       {&AddCutoff_Timer::h9_n, &AddCutoff_Timer::h9_s},
    {&AddCutoff_Timer::h12_n, &AddCutoff_Timer::h12_s},     {&AddCutoff_Timer::h24_n, &AddCutoff_Timer::h24_s},
    {&AddCutoff_Timer::h36_n, &AddCutoff_Timer::h36_s},     {&AddCutoff_Timer::h48_n, &AddCutoff_Timer::h48_s},
};

} // namespace

// The first two entries are stored as 0 and 1 and external power as 10000. The others rise by 100
// from 11500: VoltMd_118V lies 3 after VoltMd_115V and gives 11800.
uint32_t SetupAddCutoff::voltCode(VOLT_Md md)
{
    if (md == VoltMd_NOUSE || md == VoltMd_Auto)
        return uint32_t(md);
    if (md == VoltMd_ExPwr10V)
        return 10000;
    return 11500 + 100 * (uint32_t(md) - VoltMd_115V);
}

uint32_t SetupAddCutoff::timerCode(TIMER_Md md)
{
    // Anything outside the ring counts as no timer.
    return md >= 0 && md < TimerMd_MAX ? kTimerCodes[md] : 20;
}

SetupAddCutoff::SetupAddCutoff(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupAddCutoff");
    resize(gLcd.Width, gLcd.Height);
    const CONFIG_DATA &c = zvSetupConfig;
    // Stays when the stored code matches no entry. SaveAndExit writes the ring back without
    // asking, so leaving the screen then replaces the unknown code with 12100.
    curVoltMd = VoltMd_121V;
    for (int v = VoltMd_NOUSE; v < VoltMd_MAX; v++)
        if (voltCode(VOLT_Md(v)) == c.sd_mem_always_reserv)
            curVoltMd = VOLT_Md(v);
    curTimerMd = TimerMd_NOUSE;
    // Starts at 3 hours because no timer is already the fallback.
    for (int t = TimerMd_3H; t < TimerMd_MAX; t++)
        if (kTimerCodes[t] == c.sd_mem_motion_reserv)
            curTimerMd = TIMER_Md(t);
    curExtMd = c.sd_mem_event_reserv != 0 ? ExtMd_USE : ExtMd_NOUSE;
    screen::logLine("paintWidget");
}

void SetupAddCutoff::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupAddCutoff -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupAdd_Cutoff &g = gSetupAdd.Cutoff;
    setup::paintLayers(p, g.Title, nullptr);
    screen::drawImage(p, g.CableLoss.Menu.img, 346, 71);
    const Img_Config *const cable[] = {&g.CableLoss.Off,  &g.CableLoss.V0_1, &g.CableLoss.V0_2, &g.CableLoss.V0_3,
                                       &g.CableLoss.V0_4, &g.CableLoss.V0_5, &g.CableLoss.V0_6};
    const uint32_t cv = zvSetupConfig.CableVoltCorr;
    // Values 1 to 7 map to pictures 0 to 6, so 4 shows V0_3. Any other value draws no picture.
    if (cv >= 1 && cv <= 7)
        screen::drawImage(p, cable[cv - 1]->img, 361, 184);
    screen::drawImage(p, g.Ext.Menu.img, 240, 71);
    const bool shaded = curExtMd == ExtMd_USE;
    screen::drawImage(p, shaded ? g.Ext.Used.img : g.Ext.NoUsed.img, 256, 184);
    screen::drawImage(p, shaded ? g.Volt.Menu_s.img : g.Volt.Menu_n.img, 32, 71);
    screen::drawImage(p, shaded ? g.Timer.Menu_s.img : g.Timer.Menu_n.img, 137, 71);
    const Pair &v = kVolt[curVoltMd];
    // The outer parentheses are needed because .* binds more weakly than the .img after it.
    screen::drawImage(p, (g.Volt.*(shaded ? v.s : v.n)).img, 25, 184);
    if (!shaded && curVoltMd == VoltMd_ExPwr10V)
        screen::drawImage(p, g.Volt.ExPwr10v_Noti.img, 8, 222);
    // The cast makes a negative value huge, so one comparison covers both ends of the table.
    if ((size_t)curTimerMd < sizeof(kTimer) / sizeof(kTimer[0])) {
        const TPair &t = kTimer[curTimerMd];
        screen::drawImage(p, (g.Timer.*(shaded ? t.s : t.n)).img, 151, 184);
    }
}

void SetupAddCutoff::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    const int icon = touch::hit(touch::cutoffItems, x, y);
    if (icon < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    // The numbers from cutoffItems are used directly as Icon_Select. The click has sounded even if
    // the ring turns out to be locked.
    SetCurOffMode(Icon_Select(icon));
}

void SetupAddCutoff::SetCurOffMode(Icon_Select icon)
{
    const bool editable = curExtMd == ExtMd_NOUSE;
    if (icon == Icon_VOLT && editable) {
        // The modulo closes the ring: after VoltMd_124V, 12 + 1 = 13 gives 0, which is
        // VoltMd_NOUSE.
        curVoltMd = VOLT_Md((curVoltMd + 1) % VoltMd_MAX);
    } else if (icon == Icon_TIMER && editable) {
        curTimerMd = TIMER_Md((curTimerMd + 1) % TimerMd_MAX);
    } else if (icon == Icon_EXT) {
        curExtMd = curExtMd == ExtMd_NOUSE ? ExtMd_USE : ExtMd_NOUSE;
    } else if (icon == Icon_CABLE) {
        uint32_t &cv = zvSetupConfig.CableVoltCorr;
        // Steps 1 to 7 and back to 1: 4 gives 5, and 7 gives 7 % 7 + 1 = 1. A value outside the
        // range restarts at 4, the factory default.
        cv = cv >= 1 && cv <= 7 ? cv % 7 + 1 : 4;
    }
    repaint();
}

void SetupAddCutoff::SaveAndExit(Icon_Select icon)
{
    CONFIG_DATA &c = zvSetupConfig;
    // Stored before the signal, so whatever opens next reads the new settings. This happens for
    // back and home alike; there is no way to leave without saving here.
    c.sd_mem_always_reserv = voltCode(curVoltMd);
    c.sd_mem_motion_reserv = timerCode(curTimerMd);
    c.sd_mem_event_reserv = curExtMd;
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupAdd);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
