// MainWindow's screen-mode machine, touch routing and notice handling in
// their least form: setMode builds the stand-in screen of a mode, touchEvent
// and recvEvent log and hand over to calibration. The behaviour of the modes
// replaces this file.
#include "mainwindow.h"

#include "config.h"
#include "msgthread.h"
#include "pending_screen.h"
#include "platform/status.h"
#include "touchcalthread.h"
#include "touchthread.h"

#include <QWidget>
#include <cstdio>

void MainWindow::setMode(Md_Mode md)
{
    // Asking for the current mode changes nothing: popups, prevMd and the existing screen all stay
    // as they are.
    if (md == curMd) {
        OSKE_LOG("===== setMode Error ===== md[%d] curMd[%d] prevMd[%d]\n", md, curMd, prevMd);
        return;
    }
    PopupWaitStatus = WMd_NONE;
    MenuPopup = MENUPOPUP_NONE;
    prevMd = curMd;
    curMd = md;
    msgThread->restartTimer();
    if (md == Md_Preview_On)
        sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString());
    // Touch input has one reader at a time, so the touch reader is deleted before calibration
    // starts. Without Start_Tscalmd set, entering this mode leaves the readers alone.
    if (md == Md_SetupLCD_Tscal && Start_Tscalmd.load()) {
        DeleteTouch();
        if (!tCalThread)
            initTouchCal();
    } else if ((md == Md_SetupLCD || md == Md_Preview_On) && Start_Tscalmd.load()) {
        // Clearing the flag makes the swap back happen once; later visits to these modes keep the
        // running touch reader.
        Start_Tscalmd = 0;
        DeleteTouchCal();
        if (!tThread)
            initTouch();
    }
    buildScreen(md);
    publishState();
}

// One screen at a time: the new one is built in its own container, which
// becomes the central widget; the old container goes with its screen.
void MainWindow::buildScreen(Md_Mode md)
{
    OSKE_LOG("Start [%d]\n", md);
    QWidget *box = new QWidget(this);
    auto *s = new PendingScreen(box, md);
    // The link table ends at the entry whose signal is null.
    for (const ScreenLink *l = pendingScreenLinks(md); l->signal; l++)
        linkByName(s, l->signal, this, l->slot);
    // Taking the old container out first hands its ownership back, so it can be deleted after the
    // new one is in place. On the first build it is null and the delete does nothing.
    QWidget *old = takeCentralWidget();
    setCentralWidget(box);
    delete old;
    screenBox = box;
    screen = s;
    OSKE_LOG("End\n");
}

void MainWindow::touchEvent(int type, int x, int y)
{
    OSKE_LOG("type=%d x=%d y=%d mode=%d\n", type, x, y, curMd);
    if (type == TOUCH_GOTO_TSCAL) {
        // Must be set before setMode, which starts calibration only when it finds the flag set.
        Start_Tscalmd = 1;
        PreviewPopup = 0;
        if (zvSysInit.En_Wifi)
            slotWifiSendCmd(wcmd_OFF);
        setMode(Md_SetupLCD_Tscal);
        return;
    }
    // The cast gives null when there is no screen or it is of another type, and the touch is then
    // dropped.
    if (auto *s = qobject_cast<PendingScreen *>(screen))
        s->touchEvent(type, x, y);
}

void MainWindow::touchtimerEvent()
{
    // Each call starts the 70 ms count again, so the timer runs out only after a pause that long.
    tmTouchCal->stop();
    tmTouchCal->start(70);
}

void MainWindow::slotgotoTochCal()
{
    tmTouchCal->stop();
    // Goes through touchEvent so that the flag, popups and Wi-Fi are handled as for any other
    // calibration request.
    touchEvent(TOUCH_GOTO_TSCAL, 0, 0);
}

void MainWindow::recvEvent(int ev)
{
    OSKE_LOG("ev=%d mode=%d\n", ev, curMd);
    // Only marks the request, and only in these two modes; the mode itself does not change here.
    if (ev == RECV_ZV_GOTO_TSCAL && (curMd == Md_Preview_On || curMd == Md_ScreenSaver)) {
        req_touch_stop = 1;
        tscal_by_key = 1;
    }
    if (screen)
        screen->repaint();
    publishState();
}

void MainWindow::StartLcd_ON()
{
    sendEvent(SEND_ZV_EXECUTE_LCD_ONOFF, EXE_LCD_ON, QString());
    RestartTimerLcdAutoOff();
    LcdAutoOff_State = LCDMd_ON;
}

void MainWindow::RestartTimerLcdAutoOff()
{
    tmLcdAutoOff->stop();
    int ms = 0;
    // ZvRec.Mode 1 overrides the setting with 15 s. Otherwise 1 gives 15 s, 3 gives 60 s, other
    // nonzero values 30 s, and 0 leaves the timer stopped.
    if (ZvRec.Mode == 1)
        ms = 15000;
    else if (zvSetupConfig.lcd_autopoweroff == 1)
        ms = 15000;
    else if (zvSetupConfig.lcd_autopoweroff == 3)
        ms = 60000;
    else if (zvSetupConfig.lcd_autopoweroff != 0)
        ms = 30000;
    if (ms)
        tmLcdAutoOff->start(ms);
}

void MainWindow::slotTimeoutLcdOff()
{
    tmLcdAutoOff->stop();
}

void MainWindow::slotParkAlarmDisplayOff()
{
    tmParkAlarm->stop();
    // PreviewPopup is a set of bits; clearing just this one keeps other notices up.
    PreviewPopup &= ~PP_PARKING_NOTI;
}

void MainWindow::slotAutoFormatDisplayOff()
{
    tmAutoFormat->stop();
    PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
    // The bit is cleared in every mode, but the screen is told only while the preview is showing.
    if (auto *s = qobject_cast<PendingScreen *>(screen); s && curMd == Md_Preview_On)
        s->clearAutoFormatNotiDisplay();
}

void MainWindow::slotExit()
{
    tmExitKey->stop();
}

void MainWindow::mousePressEvent(QMouseEvent *e)
{
    QMainWindow::mousePressEvent(e);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *e)
{
    QMainWindow::mouseReleaseEvent(e);
}

void MainWindow::paintEvent(QPaintEvent *e)
{
    QMainWindow::paintEvent(e);
}

// What a person would read off the screen, for the simulator's gui-state.
void MainWindow::publishState()
{
    // If both readers exist, calibration is the one reported.
    const char *reader = tCalThread ? "calibration" : tThread ? "touch" : "none";
    plat_status_publish("gui", "mode=%d prev=%d lcd=%d popup=0x%x rec=%d reader=%s", curMd, prevMd,
                        LcdAutoOff_State, PreviewPopup, gStatusRec, reader);
}
