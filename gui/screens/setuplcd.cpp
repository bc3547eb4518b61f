/*
 * Draws the LCD settings as a row of four pictures picked from zvSetupConfig and turns each touch
 * release into at most one change. A release is tried against the back and home corners first,
 * then against the row: columns 0 to 3 reach a setter through a table, column 4 asks for touch
 * calibration. The setters write straight into the shared zvSetupConfig and repaint, so leaving
 * has nothing to copy and only announces the next mode.
 */
#include "setuplcd.h"

#include <cstdio>

SetupLcdWindow::SetupLcdWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupLcdWindow");
    resize(gLcd.Width, gLcd.Height);
    // A user picture that is gone, or a night mode out of range, is corrected
    // in the working copy and saved with the rest.
    if (zvSetupConfig.lcd_screensaver == 2 && Exist_Screen == 0)
        zvSetupConfig.lcd_screensaver = 0;
    if (zvSetupConfig.lcd_nightmode > 1)
        zvSetupConfig.lcd_nightmode = 1;
    screen::logLine("paintWidget");
}

void SetupLcdWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupLcdWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupLcd_Config &g = gSetupLcd;
    setup::paintLayers(p, g.Main.Title, &g.Main.Menu);
    const CONFIG_DATA &c = zvSetupConfig;
    const uint32_t off = c.lcd_autopoweroff;
    const Img_Config &autoOff = off == 0 ? g.AutoOff.Alway : off == 1 ? g.AutoOff.s15 : off == 3 ? g.AutoOff.s60 : g.AutoOff.s30;
    const bool en = off != 0;
    const uint32_t ss = c.lcd_screensaver;
    // With auto-off at 0 the Dis_ pictures are drawn, in step with touchEvent(), which then
    // ignores this column. A value other than 1 or 2 shows the default picture.
    const Img_Config &saver = ss == 1 ? (en ? g.Screen.En_Off : g.Screen.Dis_Off)
                              : ss == 2 ? (en ? g.Screen.En_OnUser : g.Screen.Dis_OnUser)
                                        : (en ? g.Screen.En_OnDefault : g.Screen.Dis_OnDefault);
    const uint32_t b = c.lcd_brightness;
    const Img_Config &bright = b == 0 ? g.LBright.Dark : b == 2 ? g.LBright.Light : g.LBright.Usual;
    const Img_Config &night = c.lcd_nightmode ? g.NightLCD.On : g.NightLCD.Off;
    const Img_Config *pics[] = {&autoOff, &saver, &bright, &night};
    for (int col = 0; col < 4; col++)
        screen::drawImage(p, pics[col]->img, setup::rowPictureX(col), setup::kRowY);
}

void SetupLcdWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    const int col = setup::rowColumn(x, y);
    // This return comes before the touch sound, so a miss or a tap on the disabled saver column
    // stays silent.
    if (col < 0 || (col == 1 && zvSetupConfig.lcd_autopoweroff == 0))
        return;
    // Column 4 must be handled before the table lookup, as kActions has entries for columns 0 to 3
    // only.
    if (col == 4) {
        printf("==== OSKE ==== %s] goto TSCAL === Start_Tscalmd [%d]\n", "touchEvent", Start_Tscalmd.load());
        fflush(stdout);
        emit SystemSendCmd(scmd_TOUCHSOUND);
        // The touch reader ends at its next reading and asks for calibration.
        req_touch_stop = 1;
        return;
    }
    emit SystemSendCmd(scmd_TOUCHSOUND);
    using Action = void (SetupLcdWindow::*)();
    // The order must match pics[] in paintEvent(), since both are indexed by column.
    static const Action kActions[] = {&SetupLcdWindow::SetAutoOffMode, &SetupLcdWindow::SetScreenMode,
                                      &SetupLcdWindow::SetBrightMode, &SetupLcdWindow::SetNightMode};
    (this->*kActions[col])();
}

void SetupLcdWindow::SetAutoOffMode()
{
    setup::cycle(zvSetupConfig.lcd_autopoweroff, 3);
    emit SetRestartTimerLcdAutoOff();
    repaint();
}

void SetupLcdWindow::SetScreenMode()
{
    uint32_t &ss = zvSetupConfig.lcd_screensaver;
    // With a user picture the ring is 0, 2, 1, 0. Without one it is 0, 1, 0, so value 2 can't be
    // reached.
    if (Exist_Screen)
        ss = ss == 0 ? 2 : ss == 2 ? 1 : 0;
    else
        ss = ss == 0 ? 1 : 0;
    emit SetRestartTimerLcdAutoOff();
    repaint();
}

void SetupLcdWindow::SetBrightMode()
{
    setup::cycle(zvSetupConfig.lcd_brightness, 2);
    emit SendSetLcdBright(int(zvSetupConfig.lcd_brightness));
    repaint();
}

void SetupLcdWindow::SetNightMode()
{
    zvSetupConfig.lcd_nightmode = zvSetupConfig.lcd_nightmode == 1 ? 0 : 1;
    repaint();
}

void SetupLcdWindow::SaveAndExit(Icon_Select icon)
{
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupMain);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
