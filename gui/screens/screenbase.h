// What every screen shares: logging, painting from the skin, label styles,
// hit boxes and the clock-text rules.
#pragma once

#include "config.h"
#include "runtime.h"

#include <QLabel>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace screen
{

// "==== OSKE ==== <fn>] <text>\n" on standard output.
void logLine(const char *fn, const char *text = "Start");

// Publishes a screen's line of the simulator's gui-state under `name` when it
// differs from `last` (the line published before), which it then holds.
void publishLine(const char *name, QString &last, const QString &line);

// Draws the skin image at (x, y), unscaled; a file that does not load draws
// nothing.
void drawImage(QPainter &p, const QString &path, int x, int y);
// Draws it centred on the LCD, `up` pixels above the centre.
void drawCentred(QPainter &p, const QString &path, int up);

// Paint step 1: the widget's background, solid colour in every group.
void fillBackground(QWidget *w, const Color &c);

// The two style-sheet templates with the colour (and picture) inserted.
QString labelStyle(int r, int g, int b);
QString pictureLabelStyle(const QString &path, int r, int g, int b);
// A bar segment's sheet: the skin picture as background, the colour left empty.
QString pictureSheet(const QString &img);
// A polled value's sheet: its own colour, or grey while the daemon has not
// answered the latest poll and the value shown is the last one it gave.
QString polledStyle(int r, int g, int b, bool stale);

// Style sheet, light font of the skin family, text and alignment.
void styleLabel(QLabel *l, const QString &sheet, int size, int weight, Qt::Alignment align, const QString &text);
// Geometry from inclusive corners.
void placeLabel(QLabel *l, int left, int top, int right, int bottom);

// One inclusive rectangle of the 480 x 272 layout and what it stands for.
struct HitBox {
    int x0, x1, y0, y1;
    int id;
};
bool inBox(const HitBox &b, int x, int y);
// The id of the first box containing (x, y), or -1.
int hitTest(const HitBox *boxes, int n, int x, int y);

// Clock rules; `h12` selects the 12-hour screens.
bool chkTimeError(const Date_Config &t, bool h12);
void setDefalutTime(Date_Config &t, bool h12);
void copyTimeSet(const Date_Config &from, Date_Config &to);
void convTime12H(const Date_Config &set, Date_Config &cur);
void convTime24H(const Date_Config &cur, Date_Config &set);
// 0 Sunday .. 6 Saturday.
int dayOfWeek(const Date_Config &t);
// The clock read through the board's wall clock, 24-hour form.
Date_Config readClock();

} // namespace screen
