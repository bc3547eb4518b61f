/*
 * Shows one full-screen picture for the state of a firmware update. It opens on the start picture;
 * FwUpdateToSuccess and FwUpdateToFailed set the state and repaint at once.
 */
#include "updatewindow.h"

UpdateWindow::UpdateWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("UpdateWindow");
    resize(gLcd.Width, gLcd.Height);
    curFWudate_mode = FwMd_DownStart;
    screen::logLine("paintWidget");
}

void UpdateWindow::FwUpdateToSuccess()
{
    curFWudate_mode = FwMd_Success;
    repaint();
}

void UpdateWindow::FwUpdateToFailed()
{
    curFWudate_mode = FwMd_Failed;
    repaint();
}

void UpdateWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "UpdateWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    const QString *pic[] = {&gUpdate.Start.img, &gUpdate.Success.img, &gUpdate.Fail.img};
    // The state is the index into pic, so FwMd_Failed, 2, picks the Fail picture and FwMd_MAX must
    // stay out.
    if (curFWudate_mode >= FwMd_DownStart && curFWudate_mode < FwMd_MAX)
        screen::drawImage(p, *pic[curFWudate_mode], 0, 0);
}
