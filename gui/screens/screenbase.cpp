/*
 * Holds the stateless helpers the screens build on. Drawing helpers take a skin path and skip
 * pictures that do not load; label helpers build style sheets and apply them with font and
 * geometry. The clock helpers pass Date_Config values along: readClock gives a 24-hour reading,
 * convTime12H turns it into the form for display, and chkTimeError with setDefalutTime replaces a
 * reading that is out of range. What must be remembered between calls, such as the last published
 * line, belongs to the caller.
 */
#include "screenbase.h"

#include "platform/status.h"
#include "platform/wallclock.h"

#include <QDateTime>
#include <QPalette>
#include <cstdio>

namespace screen
{

void logLine(const char *fn, const char *text)
{
    // Flushed at once, since output to a pipe or file would otherwise wait in the buffer.
    printf("==== OSKE ==== %s] %s\n", fn, text);
    fflush(stdout);
}

void publishLine(const char *name, QString &last, const QString &line)
{
    if (line == last)
        return;
    last = line;
    // The line goes in as an argument, so a percent sign in it is not taken as a format.
    plat_status_publish(name, "%s", line.toUtf8().constData());
}

void drawImage(QPainter &p, const QString &path, int x, int y)
{
    if (path.isEmpty())
        return;
    QImage img = skinImage(path);
    if (!img.isNull())
        p.drawImage(x, y, img);
}

void drawCentred(QPainter &p, const QString &path, int up)
{
    QImage img = skinImage(path);
    if (!img.isNull())
        p.drawImage(g_lcdWidth / 2 - img.width() / 2, g_lcdHeight / 2 - img.height() / 2 - up, img);
}

// The temporary painter ends with its statement, which lets a paintEvent open its own painter on
// the same widget afterwards.
void fillBackground(QWidget *w, const Color &c)
{
    QPalette pal = w->palette();
    pal.setBrush(QPalette::All, w->backgroundRole(), QBrush(QColor(c.r, c.g, c.b, 255)));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    // The palette fills from the next paint on; this paint needs it now.
    QPainter(w).fillRect(w->rect(), QColor(c.r, c.g, c.b, 255));
}

QString labelStyle(int r, int g, int b)
{
    QString s = "QLabel {background:transparent;color:rgb(,,);}";
    // Positions count back from the tail ",,);}", so the digits already inserted do not shift the
    // next place: 5 is before the first comma, 4 before the second, 3 before the bracket.
    s.insert(s.size() - 5, QString::number(r));
    s.insert(s.size() - 4, QString::number(g));
    s.insert(s.size() - 3, QString::number(b));
    return s;
}

QString pictureLabelStyle(const QString &path, int r, int g, int b)
{
    return QString("QLabel {background-image: %1;color:rgb(%2,%3,%4);}").arg(cssUrl(path)).arg(r).arg(g).arg(b);
}

QString pictureSheet(const QString &img)
{
    return "QLabel {background-image: " + cssUrl(skinUrl(img)) + ";color:rgb(,,);}";
}

QString polledStyle(int r, int g, int b, bool stale)
{
    return stale ? labelStyle(128, 128, 128) : labelStyle(r, g, b);
}

void styleLabel(QLabel *l, const QString &sheet, int size, int weight, Qt::Alignment align, const QString &text)
{
    l->setStyleSheet(sheet);
    l->setFont(QFont(gFont.Family, size, weight, false));
    l->setText(text);
    l->setAlignment(align);
}

void placeLabel(QLabel *l, int left, int top, int right, int bottom)
{
    // Both corners belong to the label, so left 10 and right 19 make a width of 10.
    l->setGeometry(left, top, right - left + 1, bottom - top + 1);
}

bool inBox(const HitBox &b, int x, int y)
{
    return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
}

int hitTest(const HitBox *boxes, int n, int x, int y)
{
    // Where boxes overlap, the earlier one in the array wins.
    for (int i = 0; i < n; i++)
        if (inBox(boxes[i], x, y))
            return boxes[i].id;
    return -1;
}

// True means the reading is bad. Hour 0 fails on the 12-hour form and hour 13 does too, so h12
// must match the form t is in.
bool chkTimeError(const Date_Config &t, bool h12)
{
    const bool hourOk = h12 ? (t.Hour >= 1 && t.Hour <= 12) : (t.Hour >= 0 && t.Hour <= 23);
    return !(t.Year >= 2013 && t.Year <= 2099 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= 31 && hourOk &&
             t.Minute >= 0 && t.Minute <= 59 && t.Second >= 0 && t.Second <= 59);
}

void setDefalutTime(Date_Config &t, bool h12)
{
    t.Year = 2013;
    t.Month = 1;
    t.Day = 1;
    t.Hour = h12 ? 1 : 0;
    t.Minute = 0;
    t.Second = 0;
}

void copyTimeSet(const Date_Config &from, Date_Config &to)
{
    // Apm belongs to the destination and survives the copy; readClock does not set it.
    const int apm = to.Apm;
    to = from;
    to.Apm = apm;
}

void convTime12H(const Date_Config &set, Date_Config &cur)
{
    cur.Year = set.Year;
    cur.Month = set.Month;
    cur.Day = set.Day;
    cur.Minute = set.Minute;
    cur.Second = set.Second;
    // Midnight and noon are the special cases: 0 becomes 12 with Apm 0, 12 stays 12 with Apm 1,
    // and 13 becomes 1 with Apm 1.
    if (set.Hour == 0) {
        cur.Hour = 12;
        cur.Apm = 0;
    } else if (set.Hour < 12) {
        cur.Hour = set.Hour;
        cur.Apm = 0;
    } else if (set.Hour == 12) {
        cur.Hour = 12;
        cur.Apm = 1;
    } else {
        cur.Hour = set.Hour - 12;
        cur.Apm = 1;
    }
}

void convTime24H(const Date_Config &cur, Date_Config &set)
{
    const int apm = set.Apm;
    set = cur;
    set.Apm = apm;
    // The reverse mapping: 12 with Apm 0 gives 0, 12 with Apm 1 stays 12, and 1 with Apm 1 gives
    // 13.
    if (cur.Apm == 0)
        set.Hour = cur.Hour == 12 ? 0 : cur.Hour;
    else
        set.Hour = cur.Hour == 12 ? 12 : cur.Hour + 12;
}

int dayOfWeek(const Date_Config &t)
{
    // January and February count as months of the year before, which puts the leap day at the end.
    // For 1 January 2013: y = 2012, c = 20, r = 12, m = 36, and (1 + 105 + 15 + 36 - 1) % 7 = 2, a
    // Tuesday.
    const int y = t.Month < 3 ? t.Year - 1 : t.Year;
    const int c = y / 100;
    const int r = y % 100;
    const int m = t.Month < 3 ? (26 * t.Month + 338) / 10 : (26 * t.Month + 26) / 10;
    return (t.Day + 21 * c / 4 + 5 * r / 4 + m - 1) % 7;
}

Date_Config readClock()
{
    // All fields come from one reading, so a minute change cannot fall between them.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(plat_time_ms());
    Date_Config t;
    t.Year = now.toString("yyyy").toInt();
    t.Month = now.toString("MM").toInt();
    t.Day = now.toString("dd").toInt();
    t.Hour = now.toString("hh").toInt();
    t.Minute = now.toString("mm").toInt();
    t.Second = now.toString("ss").toInt();
    return t;
}

} // namespace screen
