// The solid background behind every window. On the board's embedded window
// system it is the screen's own background; here the top-level window is the
// whole screen, so its window colour stands in for it.
#pragma once

#include <QColor>

class QWidget;

void setWsBackground(QWidget *top, const QColor &c);
// The colour last set on top (invalid when none).
QColor wsBackground(const QWidget *top);
