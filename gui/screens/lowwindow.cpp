/*
 * Shows the low-voltage popup until RecoveryLowPowerStart() is called, then asks for recording and
 * swaps the popup. A call of WaitRecStartExitandGoMainMenu() or the timeout, whichever comes
 * first, switches to the preview. If recording already runs, the screen leaves at once.
 */
#include "lowwindow.h"

#include <cstdio>

LowWindow::LowWindow(QWidget *parent) : QWidget(parent)
{
    printf("==== OSKE ==== %s] Start[%d]\n", "LowWindow", gStatusRec);
    resize(gLcd.Width, gLcd.Height);
    exitTimer = new QTimer(this);
    connect(exitTimer, &QTimer::timeout, this, &LowWindow::slotRecStartTimeover);
    screen::logLine("paintWidget");
}

LowWindow::~LowWindow()
{
    delete exitTimer;
}

void LowWindow::RecoveryLowPowerStart()
{
    screen::logLine("RecoveryLowPowerStart", "");
    if (gStatusRec != 0) {
        WaitRecStartExitandGoMainMenu();
        return;
    }
    PopupWaitStatus = WMd_REC_START;
    repaint();
    exitTimer->stop();
    // Bounds the wait for recording to 10 seconds in driving mode and 3 in the others, so the
    // screen can't stay up forever.
    exitTimer->setInterval(ZvRec.Mode != REC_MODE_DRIVING ? 3000 : 10000);
    exitTimer->start();
    emit PlayerSendCmd(vcmd_RECSTART);
}

void LowWindow::WaitRecStartExitandGoMainMenu()
{
    screen::logLine("WaitRecStartExitandGoMainMenu", "");
    emit PlayerSendCmd(vcmd_VIEW);
    emit pressMainMenuExit(Md_Preview_On); // this screen is gone now
}

void LowWindow::slotRecStartTimeover()
{
    screen::logLine("slotRecStartTimeover", ">>> Force");
    // The timer repeats by default, so it must stop before the exit is sent.
    exitTimer->stop();
    WaitRecStartExitandGoMainMenu();
}

void LowWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "LowWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    screen::drawImage(p, gPopup.Bg.img, 0, 0);
    screen::drawImage(p, PopupWaitStatus == WMd_REC_START ? gPopup.RecStart.img : gPopup.LowPower.img, 110, 63);
}
