/*
 * Shows either the user's picture with a clock over it, or a drawn face with a large clock that
 * gives way to the speed from 5 upwards. The constructor decides between them once and builds the
 * labels. After that a 300 ms timer drives slotTimeDisplay, which compares speed, staleness and
 * minute with the remembered values and refreshes the texts when one differs. Time flows from
 * TimeSet, the 24-hour reading, to CurTime, the 12-hour form that the labels and paintEvent use.
 * Texts are set before labels are styled and placed, because placing passes the stored strings
 * again.
 */
#include "screensaver.h"
#include "msgthread.h"

#include "platform/board_path.h"

#include <QImageReader>
#include <cstdio>

namespace
{

// Index 0 is Sunday, matching screen::dayOfWeek.
const char *const kDaysUpper[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const char *const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Weekday and month names stay inside their tables whatever the clock says.
const char *dayName(const char *const *table, int d)
{
    return table[(d >= 0 && d < 7) ? d : 0];
}

const char *monthName(int m)
{
    return kMonths[(m >= 1 && m <= 12) ? m - 1 : 0];
}

// "오전" and "오후" in EUC-KR.
QString koreanApm(int apm)
{
    static const char am[] = "\xbf\xc0\xc0\xfc";
    static const char pm[] = "\xbf\xc0\xc8\xc4";
    // fromLatin1 gives each byte a character of the same value, so the EUC-KR bytes reach
    // toUniString unchanged.
    return toUniString(QString::fromLatin1(apm ? pm : am));
}

// The user's picture comes from the card: its size is read from its header
// before anything is decoded, since a small file can declare a huge image.
// Beyond these pixels it is refused, unless its format decodes straight to a
// smaller size; larger than the LCD, it is scaled to fit, once.
constexpr qint64 kUserPictureMaxPixels = 2048LL * 2048;
constexpr qint64 kUserPictureMaxScaledPixels = 8192LL * 8192;

QImage loadUserPicture(const QString &file, const QSize &lcd)
{
    QImageReader reader(file);
    const QSize size = reader.size();
    // Widened before multiplying, because the sizes declared in a header could overflow an int.
    const qint64 pixels = (qint64)size.width() * size.height();
    const bool scalesOnDecode = reader.supportsOption(QImageIOHandler::ScaledSize);
    // A 4000 x 3000 picture has 12,000,000 pixels: over the plain limit of 4,194,304, but under
    // 67,108,864, so it is accepted only when the format can scale while decoding. An unreadable
    // header gives an invalid size and is refused as well.
    if (!size.isValid() || pixels > (scalesOnDecode ? kUserPictureMaxScaledPixels : kUserPictureMaxPixels)) {
        printf("==== OSKE ==== %s] picture refused: %dx%d\n", "ScreenSaverWindow", size.width(), size.height());
        return QImage();
    }
    // Must be set before read(). On a 480 x 272 LCD, 4000 x 3000 becomes 362 x 272; a picture that
    // already fits keeps its size.
    if (size.width() > lcd.width() || size.height() > lcd.height())
        reader.setScaledSize(size.scaled(lcd, Qt::KeepAspectRatio));
    QImage img = reader.read();
    if (img.isNull())
        printf("==== OSKE ==== %s] picture not readable: %s\n", "ScreenSaverWindow",
               reader.errorString().toLocal8Bit().constData());
    return img;
}

} // namespace

ScreenSaverWindow::ScreenSaverWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("ScreenSaverWindow");
    resize(gLcd.Width, gLcd.Height);
    emit GetPreviewInfo();
    // Remembered with speedStale as what is on screen, so the timer slot can tell when either
    // changes.
    cur_gps_speed = gGpsinfo.gps_speed;
    speedStale = pollIsStale(SEND_ZV_GET_PREVIEW_INFO);
    secTimer = new QTimer(this);
    secTimer->setInterval(300);
    connect(secTimer, &QTimer::timeout, this, &ScreenSaverWindow::slotTimeDisplay);
    secTimer->start();
    // Asks for both the setting and the file; a picture that fails to load clears the flag again,
    // and the drawn face appears instead.
    ExistScreenFile = zvSetupConfig.lcd_screensaver == 2 && Exist_Screen == 1;
    if (ExistScreenFile) {
        userPicture = loadUserPicture(QString::fromStdString(board_path(zvScreenNand.toStdString())),
                                      QSize(gLcd.Width, gLcd.Height));
        ExistScreenFile = !userPicture.isNull();
    }
    // English needs both values to be nonzero. It picks the date layout, the AM/PM text and the
    // pictures in paintEvent.
    english = zvSetupConfig.Brightness1 != 0 && zvSysInit.g_bootarg_lang != 0;
    initTime();
    printf("==== OSKE ==== %s] Get System Time : %04d/%02d/%02d %02d:%02d:%02d\n", "ScreenSaverWindow", CurTime.Year,
           CurTime.Month, CurTime.Day, CurTime.Hour, CurTime.Minute, CurTime.Second);
    // All labels are created whichever face is used, since the text setters below write straight
    // into them. Those the chosen face does not need stay empty.
    clockLabel = newLabel("clockLabel");
    ampmLabel = newLabel("ampmLabel");
    dayLabel = newLabel("dayLabel");
    dHourLabel = newLabel("dHourLabel");
    dMinLabel = newLabel("dMinLabel");
    dYearLabel = newLabel("dYearLabel");
    dMonLabel = newLabel("dMonLabel");
    dDayLabel = newLabel("dDayLabel");
    dSpeedLabel = newLabel("dSpeedLabel");
    dSTimeLabel = newLabel("dSTimeLabel");
    dSApmLabel = newLabel("dSApmLabel");
    E_DayLabel = newLabel("E_DayLabel");
    if (ExistScreenFile) {
        setCurTimeStr();
        setLabel(Label_Clock_Time, clockLabel, strTime);
        clockLabel->setGeometry(81, 195, 180, 60);
        setLabel(Label_Clock_AmPm, ampmLabel, strAmPm);
        ampmLabel->setGeometry(9, 228, 60, 30);
        setLabel(Label_Clock_Day, dayLabel, strDay);
        dayLabel->setGeometry(75, 175, 180, 18);
        return;
    }
    if (english) {
        setEnglishDefaultCurTimeStr();
        setEnglishLabel(E_DayLabel, E_strDay);
        E_DayLabel->setGeometry(42, 33, 400, 30);
    } else {
        setDefaultCurTimeStr();
        setDefaultLabel(Label_YEAR_MON_DAY, dYearLabel, strdYear);
        dYearLabel->setGeometry(23, 34, 90, 29);
        setDefaultLabel(Label_YEAR_MON_DAY, dMonLabel, strdMon);
        dMonLabel->setGeometry(143, 34, 40, 29);
        setDefaultLabel(Label_YEAR_MON_DAY, dDayLabel, strdDay);
        dDayLabel->setGeometry(217, 34, 40, 29);
    }
    // Comes after the text setters, which fill the strings that are placed here.
    placeClockOrSpeed();
}

QLabel *ScreenSaverWindow::newLabel(const char *name)
{
    QLabel *l = new QLabel(this);
    l->setObjectName(name);
    return l;
}

void ScreenSaverWindow::initTime()
{
    // TimeSet has to be filled first: both the weekday and the 12-hour form are worked out from
    // it.
    screen::copyTimeSet(screen::readClock(), TimeSet);
    dayofweek = screen::dayOfWeek(TimeSet);
    screen::convTime12H(TimeSet, CurTime);
}

// Returns 1 when the minute or anything above it has changed, after taking over the new time.
// Seconds are left out, so the 300 ms timer does not rebuild the texts on each tick.
int ScreenSaverWindow::initTimeUpdate()
{
    const Date_Config now = screen::readClock();
    if (now.Year == TimeSet.Year && now.Month == TimeSet.Month && now.Day == TimeSet.Day && now.Hour == TimeSet.Hour &&
        now.Minute == TimeSet.Minute)
        return 0;
    initTime();
    return 1;
}

// Takes the time without comparing, for a redraw that a speed change has already made necessary.
void ScreenSaverWindow::DirectTimeUpdate()
{
    initTime();
}

void ScreenSaverWindow::setCurTimeStr()
{
    // A reading out of range is shown as 1 January 2013, 1:00. Only CurTime is replaced; TimeSet
    // keeps the real reading, so initTimeUpdate goes on comparing clock with clock.
    if (screen::chkTimeError(CurTime, true))
        screen::setDefalutTime(CurTime, true);
    // Gives "2013.01.01 TUE" for the first day of 2013.
    strDay = QString::asprintf("%04d.%02d.%02d %3s", CurTime.Year, CurTime.Month, CurTime.Day,
                               dayName(kDaysUpper, dayofweek));
    strAmPm = CurTime.Apm ? "PM" : "AM";
    strTime = QString::asprintf("%02d:%02d", CurTime.Hour, CurTime.Minute);
    clockLabel->setText(strTime);
    ampmLabel->setText(strAmPm);
    dayLabel->setText(strDay);
}

// The large clock up to speed 4, the large speed with a small clock from 5.
void ScreenSaverWindow::setClockOrSpeedTexts(const QString &apm)
{
    // The strings of the mode not in use are emptied and written to their labels too, so that
    // nothing of the old mode stays on screen when the speed crosses 5.
    if (gGpsinfo.gps_speed < 5) {
        strdHour = QString::number(CurTime.Hour);
        strdMin = QString::asprintf("%02d", CurTime.Minute);
        strdSpeed.clear();
        strdSApm.clear();
        strdSTime.clear();
    } else {
        strdSpeed = QString::number(gGpsinfo.gps_speed);
        strdSApm = apm;
        strdSTime = QString::asprintf("%d:%02d", CurTime.Hour, CurTime.Minute);
        strdHour.clear();
        strdMin.clear();
    }
    dHourLabel->setText(strdHour);
    dMinLabel->setText(strdMin);
    dSpeedLabel->setText(strdSpeed);
    dSApmLabel->setText(strdSApm);
    dSTimeLabel->setText(strdSTime);
}

void ScreenSaverWindow::setDefaultCurTimeStr()
{
    if (screen::chkTimeError(CurTime, true))
        screen::setDefalutTime(CurTime, true);
    // Runs after the range check, since it formats hour and minute from CurTime.
    setClockOrSpeedTexts(koreanApm(CurTime.Apm));
    strdYear = QString::asprintf("%04d", CurTime.Year);
    strdMon = QString::number(CurTime.Month);
    strdDay = QString::number(CurTime.Day);
    dYearLabel->setText(strdYear);
    dMonLabel->setText(strdMon);
    dDayLabel->setText(strdDay);
}

void ScreenSaverWindow::setEnglishDefaultCurTimeStr()
{
    if (screen::chkTimeError(CurTime, true))
        screen::setDefalutTime(CurTime, true);
    // Gives "Tue., Jan. 1, 2013".
    E_strDay = QString::asprintf("%3s., %3s. %d, %d", dayName(kDays, dayofweek), monthName(CurTime.Month),
                                 CurTime.Day, CurTime.Year);
    E_DayLabel->setText(E_strDay);
    setClockOrSpeedTexts(CurTime.Apm ? "PM" : "AM");
}

void ScreenSaverWindow::placeClockOrSpeed()
{
    // The limit must agree with setClockOrSpeedTexts and paintEvent; otherwise empty labels would
    // be placed, or the wrong pictures drawn around them.
    if (gGpsinfo.gps_speed < 5) {
        setDefaultLabel(Label_HOUR, dHourLabel, strdHour);
        dHourLabel->setGeometry(76, 95, 130, 103);
        setDefaultLabel(Label_MIN, dMinLabel, strdMin);
        dMinLabel->setGeometry(259, 95, 160, 103);
    } else {
        setDefaultLabel(Label_SPEED, dSpeedLabel, strdSpeed);
        dSpeedLabel->setGeometry(44, 95, 260, 103);
        setDefaultLabel(Label_SAPM, dSApmLabel, strdSApm);
        dSApmLabel->setGeometry(46, 238, 60, 18);
        setDefaultLabel(Label_STIME, dSTimeLabel, strdSTime);
        dSTimeLabel->setGeometry(78, 219, 200, 40);
    }
}

void ScreenSaverWindow::setLabel(Label_Type t, QLabel *l, const QString &text)
{
    // Both tables are indexed by the enum value, so their order must follow Label_Type.
    static const int kSize[] = {60, 30, 18};
    static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignCenter};
    const Color &c = gColor.PreviewText;
    screen::styleLabel(l, screen::labelStyle(c.r, c.g, c.b), kSize[t], 25, kAlign[t], text);
}

void ScreenSaverWindow::setDefaultLabel(Label_dType t, QLabel *l, const QString &text)
{
    struct Style {
        int r, g, b, size;
        Qt::Alignment align;
    };
    // Indexed by Label_dType in the same way; a new label kind needs its row at the matching
    // place.
    static const Style kStyles[] = {
        {255, 255, 255, 120, Qt::AlignRight | Qt::AlignVCenter}, {255, 255, 255, 120, Qt::AlignLeft | Qt::AlignVCenter},
        {221, 254, 164, 30, Qt::AlignRight | Qt::AlignVCenter},  {255, 255, 255, 120, Qt::AlignRight | Qt::AlignVCenter},
        {186, 192, 236, 42, Qt::AlignLeft | Qt::AlignVCenter},   {186, 192, 236, 18, Qt::AlignLeft | Qt::AlignVCenter},
    };
    const Style &s = kStyles[t];
    // Only the speed turns grey when the poll goes unanswered; the clock and date come from the
    // board's clock, not from the poll.
    const bool stale = t == Label_SPEED && speedStale;
    screen::styleLabel(l, screen::polledStyle(s.r, s.g, s.b, stale), s.size, 25, s.align, text);
}

void ScreenSaverWindow::setEnglishLabel(QLabel *l, const QString &text)
{
    screen::styleLabel(l, screen::labelStyle(221, 254, 164), 30, 25, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ScreenSaverWindow::slotTimeDisplay()
{
    // The picture face shows no speed, so it neither asks for preview data nor repaints the
    // window; setting a label's text redraws that label.
    if (ExistScreenFile) {
        if (initTimeUpdate())
            setCurTimeStr();
        return;
    }
    flag_update = 0;
    emit GetPreviewInfo();
    const bool stale = pollIsStale(SEND_ZV_GET_PREVIEW_INFO);
    // Speed and staleness are both compared, because a speed that stays at 60 must still turn grey
    // when answers stop. With both unchanged, a new minute is the remaining reason to go on.
    if (gGpsinfo.gps_speed == cur_gps_speed && stale == speedStale) {
        if (!initTimeUpdate())
            return;
        flag_update = 1;
    } else {
        // Stored before placeClockOrSpeed runs, which reads speedStale to choose the colour.
        cur_gps_speed = gGpsinfo.gps_speed;
        speedStale = stale;
        DirectTimeUpdate();
        flag_update = 1;
    }
    if (english)
        setEnglishDefaultCurTimeStr();
    else
        setDefaultCurTimeStr();
    // Repeated on each refresh, since the mode may have switched between clock and speed and the
    // colour may have changed.
    placeClockOrSpeed();
    // The labels update themselves, but the unit, AM/PM and weekday pictures are drawn in
    // paintEvent and need the whole window painted.
    repaint();
}

void ScreenSaverWindow::paintEvent(QPaintEvent *)
{
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    if (ExistScreenFile) {
        // Drawn unscaled from the top left corner, as loadUserPicture has already fitted it; a
        // smaller picture leaves background to its right and below.
        p.drawImage(0, 0, userPicture);
        return;
    }
    screen::drawImage(p, gScreensaver.Bg.img, 0, 0);
    if (gGpsinfo.gps_speed >= 5) {
        // With Enable_OBD set the km/h picture is used whatever unit is configured.
        const bool kph = zvSysInit.Enable_OBD != 0 || zvSetupConfig.speed_disp_unit == 0;
        screen::drawImage(p, kph ? gScreensaver.Kph.img : gScreensaver.Mph.img, 325, 168);
    } else {
        screen::drawImage(p, gScreensaver.HourMin.img, gScreensaver.HourMin.X, gScreensaver.HourMin.Y);
        const Img_Config &apm = english ? (CurTime.Apm ? gScreensaver.Pm_e : gScreensaver.Am_e)
                                        : (CurTime.Apm ? gScreensaver.Pm_k : gScreensaver.Am_k);
        screen::drawImage(p, apm.img, 37, 177);
    }
    // The English date, weekday included, is a single text label, so the pictures below belong to
    // the other layout.
    if (english)
        return;
    screen::drawImage(p, gScreensaver.DayLabel.img, gScreensaver.DayLabel.X, gScreensaver.DayLabel.Y);
    const Img_Config *days[7] = {&gScreensaver.Sun, &gScreensaver.Mon, &gScreensaver.Tue, &gScreensaver.Wed,
                                 &gScreensaver.Thu, &gScreensaver.Fri, &gScreensaver.Sat};
    // Uses the same fallback as dayName: a weekday outside 0 to 6 shows Sunday.
    screen::drawImage(p, days[(dayofweek >= 0 && dayofweek < 7) ? dayofweek : 0]->img, 295, 34);
}
