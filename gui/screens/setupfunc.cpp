/*
 * Shows the function settings and either edits a field of zvSetupConfig in place or leaves for a
 * sub-screen. A release goes through touchExtras first; only if no box there takes it does
 * touchEvent turn the tile column into a Func_Md for SetFuncSub. The parking time-out and its
 * picture both hang on one table, kPark, so stepping and drawing agree on the valid values.
 */
#include "setupfunc.h"

#include "touch_areas.h"

namespace
{

struct ParkStep {
    uint32_t value;
    Img_Config SetupFunc_Main::*pic;
};
// The order is the tap order. A new step needs just a row here, since kParkN follows the size of
// the table.
const ParkStep kPark[] = {
    {0, &SetupFunc_Main::AutoPark_0},     {10, &SetupFunc_Main::AutoPark_1},  {30, &SetupFunc_Main::AutoPark_30s},
    {60, &SetupFunc_Main::AutoPark_1m},   {120, &SetupFunc_Main::AutoPark_2m}, {180, &SetupFunc_Main::AutoPark_2},
    {300, &SetupFunc_Main::AutoPark_3},   {420, &SetupFunc_Main::AutoPark_4}, {600, &SetupFunc_Main::AutoPark_5},
};
constexpr int kParkN = sizeof(kPark) / sizeof(kPark[0]);

int parkIndex(uint32_t v)
{
    for (int i = 0; i < kParkN; i++)
        if (kPark[i].value == v)
            return i;
    return -1;
}

bool osprey()
{
    return zvSysInit.Model_ID == ID_ZT_Osprey_GUI;
}

} // namespace

namespace setup
{

void stepAutoPark(CONFIG_DATA &c)
{
    const int i = parkIndex(c.always_mode_timeout);
    // 600 is the last entry, index 8, so (8 + 1) % 9 leads to 0 and clears both flags below; 120
    // leads to 180 and sets them. A stored 45 matches no entry and becomes 180.
    c.always_mode_timeout = i < 0 ? 180 : kPark[(i + 1) % kParkN].value;
    const uint32_t on = c.always_mode_timeout ? 1 : 0;
    c.auto_park_in_mode_on = on;
    c.auto_drive_in_mode_on = on;
}

// The pointer leads into gSetupFunc, so the caller must not free it. On null, paintEvent leaves
// the tile without a state picture.
const QString *autoParkPicture(uint32_t v)
{
    const int i = parkIndex(v);
    return i < 0 ? nullptr : &(gSetupFunc.Main.*kPark[i].pic).img;
}

} // namespace setup

SetupFuncWindow::SetupFuncWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupFuncWindow");
    resize(gLcd.Width, gLcd.Height);
    screen::logLine("paintWidget");
}

void SetupFuncWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupFuncWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupFunc_Main &m = gSetupFunc.Main;
    setup::paintLayers(p, m.Title, &m.Menu);
    if (const QString *park = setup::autoParkPicture(zvSetupConfig.always_mode_timeout))
        screen::drawImage(p, *park, setup::rowPictureX(1), setup::kRowY);
    const Img_Config *pip = &m.PipArea_Dis;
    if (zvSysInit.Rearcam_Connect) {
        const Img_Config *const areas[] = {&m.PipArea_0, &m.PipArea_1, &m.PipArea_2, &m.PipArea_3};
        // A stored mode above 3 is drawn as area 0, which keeps the index inside the array. The
        // next tap cycles such a value to 0.
        pip = zvSetupConfig.lcd_pip_mode <= 3 ? areas[zvSetupConfig.lcd_pip_mode] : &m.PipArea_0;
    }
    screen::drawImage(p, pip->img, setup::rowPictureX(4), setup::kRowY);
    if (gGPSInserted == 0) {
        const QImage strip = skinImage(m.SAdas_FCMD_SET.img);
        if (!strip.isNull())
            p.drawImage(g_lcdWidth / 2 - strip.width() / 2, g_lcdHeight - strip.height() - 10, strip);
    }
    if (osprey())
        screen::drawImage(p, zvSetupConfig.bNotUsePreEvent ? m.PreEvent_Dis.img : m.PreEvent_En.img, m.Title.X,
                          m.Title.Y + 36);
}

// The boxes tested before the item row: the pre-event switch, the corners
// and the calibration strip (which takes the bottom of the row).
bool SetupFuncWindow::touchExtras(int x, int y)
{
    const IMAGE_Config &t = gSetupFunc.Main.Title;
    // The box is placed relative to the title and reaches the right edge of the LCD, so moving the
    // title in the skin moves the switch with it.
    if (osprey() && y >= t.Y + 11 && y <= t.Y + 59 && x >= t.X - 15 && x <= g_lcdWidth - 1) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        zvSetupConfig.bNotUsePreEvent = zvSetupConfig.bNotUsePreEvent == 0 ? 1 : 0;
        repaint();
        return true;
    }
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return true;
    }
    // The strip takes touches only while gGPSInserted is 0, the same condition under which
    // paintEvent draws it.
    if (gGPSInserted == 0 && touch::inArea(touch::funcCalStripAt(g_lcdWidth, g_lcdHeight), x, y)) {
        emit Req_ADAS_GSensorCal();
        SaveAndExit(Icon_BACK);
        return true;
    }
    return false;
}

void SetupFuncWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE || touchExtras(x, y))
        return;
    // Indexed by tile column, so the order must match the screen: paintEvent puts the parking
    // picture in column 1 and the area picture in column 4.
    static const Func_Md kItems[] = {FuncMd_GSENSOR, FuncMd_AUTOPARK, FuncMd_SD, FuncMd_MOTION, FuncMd_PIP};
    const int col = setup::rowColumn(x, y);
    if (col < 0 || (kItems[col] == FuncMd_PIP && !zvSysInit.Rearcam_Connect))
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetFuncSub(kItems[col]);
}

void SetupFuncWindow::SetFuncSub(Func_Md md)
{
    switch (md) {
    // The three sub-screen entries return without a repaint, as they change no setting here.
    case FuncMd_GSENSOR: emit pressMainMenuExit(Md_SetupFunc_Gsensor); return;
    case FuncMd_SD: emit pressMainMenuExit(Md_SetupFunc_SDconfig); return;
    case FuncMd_MOTION: emit pressMainMenuExit(Md_SetupFunc_Motion); return;
    case FuncMd_AUTOPARK: setup::stepAutoPark(zvSetupConfig); break;
    case FuncMd_PIP: setup::cycle(zvSetupConfig.lcd_pip_mode, 3); break;
    default: return;
    }
    repaint();
}

void SetupFuncWindow::SaveAndExit(Icon_Select icon)
{
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupMain);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
