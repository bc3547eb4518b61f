/*
 * Paints the home menu and turns a touched tile into a change of screen. Most tiles leave at once;
 * the player and KS tiles first ask for recording to stop, and the screen leaves when the stop is
 * reported or the wait runs out. One timer serves that wait, the popups after a settings change
 * and the clock, and slotTimeDisplay() decides by the popup state which of them a tick belongs to.
 * Touch boxes and pictures depend on the same brand, model and feature flags, so both must change
 * together.
 */
#include "menu.h"

#include "touch_areas.h"

#include <cstdio>
#include <cstring>

namespace
{

using touch::hit;

bool secondBrand()
{
    return zvSysInit.g_Tovi != 0;
}

} // namespace

// The brand goes before the model: a second-brand device uses layout A even with Model_ID 20.
bool MenuWindow::layoutB()
{
    return !secondBrand() && zvSysInit.Model_ID == 20;
}

// In layout A without the second brand, only models 18 and 19 react; the menu is still painted for
// the others.
bool MenuWindow::acceptsTouches()
{
    if (layoutB())
        return true;
    return secondBrand() || zvSysInit.Model_ID == 18 || zvSysInit.Model_ID == 19;
}

MenuWindow::Icon_Select MenuWindow::tileAt(int x, int y)
{
    const bool b = layoutB();
    // Layout A's boxes 1 and 2 swap their tiles for the second brand; the
    // rest depends on the KS C 5078 and OBD flags.
    int id = b ? hit(touch::menuB, x, y) : hit(touch::menuA, x, y);
    // The touch table holds the first brand's order: a hit on its Icon_Player box opens the
    // preview on a second-brand device.
    if (!b && secondBrand() && (id == Icon_Player || id == Icon_Preview))
        id = id == Icon_Player ? Icon_Preview : Icon_Player;
    // Reached only when no common box was hit. The KS flag goes before the OBD flag, so with both
    // set the OBD tile can't be touched.
    if (id < 0) {
        if (zvSysInit.En_KSC5078)
            id = b ? hit(touch::menuB_KS, x, y) : hit(touch::menuA_KS, x, y);
        else if (zvSysInit.Enable_OBD)
            id = b ? hit(touch::menuB_OBD, x, y) : hit(touch::menuA_OBD, x, y);
        else
            id = b ? hit(touch::menuB_None, x, y) : hit(touch::menuA_None, x, y);
    }
    return id < 0 ? Icon_None : Icon_Select(id);
}

MenuWindow::MenuWindow(QWidget *parent) : QWidget(parent)
{
    secTimer = new QTimer(this);
    screen::logLine("MenuWindow");
    resize(gLcd.Width, gLcd.Height);
    connect(secTimer, &QTimer::timeout, this, &MenuWindow::slotTimeDisplay);
    // MenuPopup may already be set when the screen is built. Then the stop popup stays 5 seconds,
    // the start popup follows for 3, and after that the timer ticks once a second for the clock.
    restartTimer(MenuPopup == MENUPOPUP_REC_STOP ? 5000 : 1000);
    curDateTime = new QDateTime();
    // Fills CurTime, which the log line and setCurTimeStr() below read.
    initTime();
    printf("==== OSKE ==== %s] Get System Time : %04d/%02d/%02d %02d:%02d:%02d\n", "MenuWindow", CurTime.Year,
           CurTime.Month, CurTime.Day, CurTime.Hour, CurTime.Minute, CurTime.Second);
    clockLabel = new QLabel(this);
    setCurTimeStr();
    setLabel(Label_Clock_Time, clockLabel, strTime);
    if (layoutB())
        screen::placeLabel(clockLabel, 32, 246, 231, 263);
    else
        screen::placeLabel(clockLabel, 59, 33, 258, 50);
    versionLabel = new QLabel(this);
    VersionSetStrLabel();
    screen::logLine("paintWidget");
}

MenuWindow::~MenuWindow()
{
    delete secTimer;
    delete clockLabel;
    delete versionLabel;
    delete curDateTime;
}

// Two copies are kept: TimeSet is the raw reading that later readings are compared with, CurTime
// the 12-hour form for display.
void MenuWindow::initTime()
{
    screen::copyTimeSet(screen::readClock(), TimeSet);
    screen::convTime12H(TimeSet, CurTime);
}

// Returns 1 only when the minute or something larger has changed. Seconds are left out, as the
// label does not show them, so the one-second tick repaints about once a minute.
int MenuWindow::initTimeUpdate()
{
    const Date_Config now = screen::readClock();
    if (now.Year == TimeSet.Year && now.Month == TimeSet.Month && now.Day == TimeSet.Day && now.Hour == TimeSet.Hour &&
        now.Minute == TimeSet.Minute)
        return 0;
    screen::copyTimeSet(now, TimeSet);
    screen::convTime12H(TimeSet, CurTime);
    return 1;
}

void MenuWindow::setCurTimeStr()
{
    // A time that fails the check is replaced in CurTime before it is formatted; TimeSet keeps the
    // raw reading, so the comparison still works.
    if (screen::chkTimeError(CurTime, true))
        screen::setDefalutTime(CurTime, true);
    strTime = QString::asprintf("%04d.%02d.%02d", CurTime.Year, CurTime.Month, CurTime.Day);
    strTime += CurTime.Apm == 1 ? "   PM " : "   AM ";
    strTime += QString::asprintf("%02d:%02d", CurTime.Hour, CurTime.Minute);
    clockLabel->setText(strTime);
}

void MenuWindow::setLabel(Label_Type, QLabel *label, const QString &text)
{
    screen::styleLabel(label, screen::labelStyle(186, 192, 236), gFont.Size.PreviewDebug, 25, Qt::AlignLeft, text);
}

QString MenuWindow::versionText()
{
    // Both arrays may be full without a NUL: never read past them.
    const QString rootfs = QString::fromLatin1(ZvVerInfo.Rootfs, strnlen(ZvVerInfo.Rootfs, sizeof ZvVerInfo.Rootfs));
    const QString rear = QString::fromLatin1(ZvVerInfo.RearCam, strnlen(ZvVerInfo.RearCam, sizeof ZvVerInfo.RearCam));
    const int model = zvSysInit.Model_ID;
    // The rear camera's version is added only for models 18 to 20 and only while the camera is
    // connected.
    if (model >= 18 && model <= 20 && zvSysInit.Rearcam_Connect != 0)
        return rootfs + " / " + rear;
    return rootfs;
}

void MenuWindow::VersionSetStrLabel()
{
    const bool b = layoutB();
    screen::styleLabel(versionLabel, screen::labelStyle(186, 192, 236), b ? gFont.Size.PreviewDebug : 12, 25,
                       Qt::AlignRight, versionText());
    screen::placeLabel(versionLabel, 315, b ? 246 : 255, 474, b ? 263 : 266);
}

void MenuWindow::paintEvent(QPaintEvent *)
{
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    const bool ks = zvSysInit.En_KSC5078 != 0;
    if (layoutB()) {
        screen::drawImage(p, ks ? gHomeMenu.Bg_Plover_KS.img : gHomeMenu.Bg_Plover.img, 0, 0);
        // The format tile is painted only when both flags are off, matching the case in which
        // tileAt() uses the None table.
        if (!ks && !zvSysInit.Enable_OBD)
            screen::drawImage(p, gHomeMenu.Format_Plover.img, 202, 141);
    } else {
        const bool tovi = secondBrand();
        if (ks)
            screen::drawImage(p, tovi ? gHomeMenu.BgTovi_KS.img : gHomeMenu.Bg_KS.img, 0, 0);
        else
            screen::drawImage(p, tovi ? gHomeMenu.BgTovi.img : gHomeMenu.Bg.img, 0, 0);
        if (!ks && !zvSysInit.Enable_OBD)
            screen::drawImage(p, gHomeMenu.Format.img, 346, 63);
    }
    const QString *msg = nullptr;
    // The stop popup has two sources, a tile that waits for recording to end and a MenuPopup set
    // beforehand, and it wins over the start popup.
    if (PopupWaitStatus == WMd_REC_STOP || MenuPopup == MENUPOPUP_REC_STOP)
        msg = &gPopup.RecStop.img;
    else if (MenuPopup == MENUPOPUP_REC_START)
        msg = &gPopup.RecStart.img;
    if (msg) {
        screen::drawImage(p, gPopup.Bg.img, 0, 0);
        screen::drawImage(p, *msg, 110, 63);
    }
}

void MenuWindow::touchEvent(int type, int x, int y)
{
    // No touch gets through while a popup is up, so a second tile can't change Init_FileList
    // during the wait.
    if (type != TOUCH_RELEASE || PopupWaitStatus == WMd_REC_STOP || MenuPopup != MENUPOPUP_NONE)
        return;
    if (!acceptsTouches())
        return;
    const Icon_Select icon = tileAt(x, y);
    if (icon == Icon_None)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetMenuMode(icon);
}

void MenuWindow::SetMenuMode(Icon_Select icon)
{
    switch (icon) {
    case Icon_Preview: emit pressMainMenuExit(Md_Preview_On); return;
    case Icon_Setting: emit pressMainMenuExit(Md_SetupMain); return;
    case Icon_Timezone: emit pressMainMenuExit(Md_TimeSet); return;
    case Icon_Manual: emit pressMainMenuExit(Md_Manual); return;
    case Icon_Format: emit pressMainMenuExit(Md_MenuFormat); return;
    case Icon_OBD: emit pressMainMenuExit(Md_OBD); return;
    // Init_FileList remembers the destination until the wait ends: 1 leads to Md_List, 0 to
    // Md_KSC5078. These two cases break instead of returning, to reach startStopWait().
    case Icon_Player: Init_FileList = 1; break;
    case Icon_KS: Init_FileList = 0; break;
    default: return;
    }
    startStopWait();
}

// Does nothing in driving mode when recording is already off, nor in modes other than driving and
// parking. In parking mode the wait is started even without a recording, but shorter.
void MenuWindow::startStopWait()
{
    const int mode = ZvRec.Mode;
    if ((mode == REC_MODE_DRIVING && gStatusRec == 0) || (mode != REC_MODE_DRIVING && mode != REC_MODE_PARKING))
        return;
    // Status and timer are set before the command goes out, so a reply that comes during the emit
    // finds the wait in place. The timer forces the exit after 10 seconds if recording was
    // running, or 3 if not.
    PopupWaitStatus = WMd_REC_STOP;
    repaint();
    restartTimer(gStatusRec != 0 ? 10000 : 3000);
    emit PlayerSendCmd(vcmd_RECSTOP);
}

void MenuWindow::restartTimer(int ms)
{
    secTimer->stop();
    secTimer->setInterval(ms);
    secTimer->start();
}

void MenuWindow::leaveForList()
{
    emit pressMainMenuExit(Init_FileList == 1 ? Md_List : Md_KSC5078); // this screen is gone now
}

// Runs when the stop is reported and also from slotTimeDisplay() on a timeout; both lead to the
// tile chosen earlier.
void MenuWindow::WaitRecStopExitandGoPlayList()
{
    screen::logLine("WaitRecStopExitandGoPlayList");
    leaveForList();
}

// Second step of the popup sequence: it replaces the stop popup and leaves the timer 3 seconds to
// close the new one.
void MenuWindow::RecStartAfterConfigSave()
{
    screen::logLine("RecStartAfterConfigSave");
    MenuPopup = MENUPOPUP_REC_START;
    restartTimer(3000);
    repaint();
}

// The order of the tests sets the priority: a pending exit comes before the popups, and the clock
// is updated only when neither is active.
void MenuWindow::slotTimeDisplay()
{
    if (PopupWaitStatus == WMd_REC_STOP) {
        screen::logLine("slotTimeDisplay", "WMd_REC_STOP");
        // The screen may be gone after this call, so nothing in this branch may touch a member
        // afterwards.
        WaitRecStopExitandGoPlayList();
    } else if (MenuPopup == MENUPOPUP_REC_STOP) {
        RecStartAfterConfigSave();
    } else if (MenuPopup == MENUPOPUP_REC_START) {
        MenuPopup = MENUPOPUP_NONE;
        // Brings the timer back to the clock's pace; without it the minute could change up to 3
        // seconds late.
        restartTimer(1000);
        repaint();
    } else if (initTimeUpdate() == 1) {
        setCurTimeStr();
        repaint();
    }
}
