/*
 * Fills an LCD-sized widget with the Trans colour at full alpha and draws nothing else over it.
 */
#include "previewrear.h"

PreviewRear::PreviewRear(QWidget *parent) : QWidget(parent)
{
    screen::logLine("PreviewRear");
    resize(gLcd.Width, gLcd.Height);
}

void PreviewRear::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "PreviewRear -> paintEvent");
    screen::fillBackground(this, gColor.Trans);
    QPainter p(this);
    p.setOpacity(1.0);
}
