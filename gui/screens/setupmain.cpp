/*
 * Shows the setup hub and turns a touch release into the mode that the tapped tile stands for.
 * Either corner leads to Md_Menu; elsewhere the id of the hit area becomes a Menu_Sub, which picks
 * the mode sent with pressMainMenuExit. Enable_OBD selects the menu picture and also decides
 * whether the OBD tile answers.
 */
#include "setupmain.h"

#include "touch_areas.h"

#include <cstdio>


SetupMainWindow::SetupMainWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupMainWindow");
    resize(gLcd.Width, gLcd.Height);
    curMenuSub = SUB_NONE;
    screen::logLine("paintWidget", "start");
}

void SetupMainWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupMainWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    const IMAGE_Config &menu = zvSysInit.Enable_OBD == 1 ? gSetupMain.Menu : gSetupMain.Menu2;
    screen::drawImage(p, menu.img, menu.X, menu.Y);
    screen::drawImage(p, gSetupMain.Title.img, gSetupMain.Title.X, gSetupMain.Title.Y);
    setup::paintBackHome(p);
}

void SetupMainWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    // The hub has nothing above it but the home menu: both corners go there.
    if (setup::cornerAt(x, y) != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit();
        return;
    }
    const int sub = touch::hit(touch::setupHub, x, y);
    // A disabled OBD tile is dropped before the touch sound, so it behaves like empty background.
    if (sub < 0 || (sub == SUB_OBD && zvSysInit.Enable_OBD != 1))
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetMenuSub(Menu_Sub(sub));
}

void SetupMainWindow::SetMenuSub(Menu_Sub sub)
{
    // Indexed by Menu_Sub; the first entry only fills the slot of SUB_NONE, which the check below
    // rejects.
    static const Md_Mode kModes[SUB_MAX] = {Md_Init,  Md_SetupVideo, Md_SetupFunc, Md_SetupOBD,
                                            Md_SetupAdd, Md_SetupAudio, Md_SetupLCD};
    if (sub <= SUB_NONE || sub >= SUB_MAX)
        return;
    emit pressMainMenuExit(kModes[sub]);
}

void SetupMainWindow::SaveAndExit()
{
    emit pressMainMenuExit(Md_Menu);
}
