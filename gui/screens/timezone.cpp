/*
 * Edits date, time, zone and summer time in working copies and hands them on once the user
 * confirms. TimeSet keeps the clock as it was read, in 24-hour form, while CurTime is the 12-hour
 * copy that the buttons step. SaveAndExit converts CurTime back and compares the two, so an
 * unchanged clock sends no signal. curFocusLabel decides which field Up and Down act on, and also
 * which picture setTimeLabel picks, so it must be set before that call. The save button only
 * raises the popup: Yes saves, No reads the clock again and drops the edits.
 */
#include "timezone.h"

#include "touch_areas.h"

#include <cstdio>

// The position in this list is what zvSetupConfig.time_gmt stores; 14 is GMT 00:00 and 33 the last
// entry. Inserting or reordering texts would change the meaning of zones already saved, and the
// limit 33 in setCurGMTStr and SetUpDown has to follow the length.
const char *const TimeZoneWindow::TimeZone_GMT[34] = {
    "GMT -12:00", "GMT -11:00", "GMT -10:00", "GMT -09:00", "GMT -08:00", "GMT -07:00", "GMT -06:00",
    "GMT -05:00", "GMT -04:30", "GMT -04:00", "GMT -03:30", "GMT -03:00", "GMT -02:00", "GMT -01:00",
    "GMT 00:00",  "GMT +01:00", "GMT +02:00", "GMT +03:00", "GMT +03:30", "GMT +04:00", "GMT +04:30",
    "GMT +05:00", "GMT +05:30", "GMT +05:45", "GMT +06:00", "GMT +06:30", "GMT +07:00", "GMT +08:00",
    "GMT +09:00", "GMT +09:30", "GMT +10:00", "GMT +11:00", "GMT +12:00", "GMT +13:00",
};

namespace
{

using T = TimeZoneWindow;

// Stepping past one end lands on the other end, not on the remainder: with 1 to 12, 13 gives 1 and
// 0 gives 12. That is enough for steps of one.
int wrap(int v, int lo, int hi)
{
    if (v > hi)
        return lo;
    if (v < lo)
        return hi;
    return v;
}

// AmPm_md mixes the half of the day with the label's focus look; this takes out the half alone.
bool isAm(T::AMPM_md m)
{
    return m == T::AM_DISABLE || m == T::AM_ENABLE;
}

} // namespace

namespace screen
{
int daysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the array index in range for a bad month; 31 then leaves a day up to 31 unchanged in
    // the qMin of SaveAndExit.
    if (month < 1 || month > 12)
        return 31;
    // Century years count only when divisible by 400: 2000 has a 29 February, 2100 does not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}
} // namespace screen

TimeZoneWindow::TimeZoneWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("TimeZoneWindow");
    resize(gLcd.Width, gLcd.Height);
    TPPmd = TPP_None;
    // The clock must be read and the labels created before setDefaultLabelDisplay, which writes
    // CurTime into them.
    initTime();
    for (QLabel *&l : TimeLabel)
        l = new QLabel(this);
    setDefaultLabelDisplay();
    screen::logLine("paintWidget");
}

void TimeZoneWindow::initTime()
{
    screen::copyTimeSet(screen::readClock(), TimeSet);
    screen::convTime12H(TimeSet, CurTime);
    printf("==== OSKE ==== %s] Get System Time : %04d/%02d/%02d %02d:%02d:%02d\n", "TimeZoneWindow", CurTime.Year,
           CurTime.Month, CurTime.Day, CurTime.Hour, CurTime.Minute, CurTime.Second);
}

void TimeZoneWindow::ResetTime()
{
    initTime();
}

void TimeZoneWindow::setCurTimeStr()
{
    // Values that fail the check are replaced in CurTime itself, so what is shown and what would
    // be saved stay the same.
    if (screen::chkTimeError(CurTime, true))
        screen::setDefalutTime(CurTime, true);
    const int v[5] = {CurTime.Year, CurTime.Month, CurTime.Day, CurTime.Hour, CurTime.Minute};
    for (int i = 0; i < 5; i++) {
        strTime[i] = QString::number(v[i]);
        TimeLabel[i]->setText(strTime[i]);
    }
}

void TimeZoneWindow::setCurGMTStr()
{
    // A stored zone outside the list shows as an empty text, which keeps the bad number from being
    // used as an index. The number itself stays until the user steps it.
    if (timezone_GMT < 0 || timezone_GMT > 33) {
        printf("==== OSKE ==== %s] Setup GMT Error [%d]\n", "setCurGMTStr", timezone_GMT);
        strTime[TIME_GMT].clear();
    } else {
        strTime[TIME_GMT] = TimeZone_GMT[timezone_GMT];
    }
    TimeLabel[TIME_GMT]->setText(strTime[TIME_GMT]);
}

void TimeZoneWindow::setDefaultLabelDisplay()
{
    AmPm_md = CurTime.Apm ? PM_DISABLE : AM_DISABLE;
    timezone_GMT = zvSetupConfig.time_gmt;
    timezone_SummerTime = zvSetupConfig.summer_time;
    setCurTimeStr();
    setCurGMTStr();
    // setTimeLabel looks at curFocusLabel rather than at the label it is given, so the focus is
    // moved for each group: first the plain fields up to TIME_GMT, then AM/PM, whose unfocused
    // look has its own picture, and at the end back to the year.
    curFocusLabel = TIME_YEAR;
    for (int i = TIME_YEAR; i <= TIME_GMT; i++)
        setTimeLabel(LABEL_DISABLE, TimeLabel[i]);
    curFocusLabel = TIME_AMPM;
    setTimeLabel(LABEL_DISABLE, TimeLabel[TIME_AMPM]);
    const TimeMd_Config &g = gTimeSettimgMd;
    const touch::Table &f = touch::timeFields;
    // Places come from the touch table, so a box is drawn where fieldAt looks for taps. AM/PM is
    // the exception: both take its place from the skin.
    TimeLabel[TIME_YEAR]->setGeometry(f[touch::Field_Year].x0, f[touch::Field_Year].y0, g.Box1.WID, g.Box1.HEI);
    TimeLabel[TIME_MONTH]->setGeometry(f[touch::Field_Month].x0, f[touch::Field_Month].y0, g.Box2.WID, g.Box2.HEI);
    TimeLabel[TIME_DAY]->setGeometry(f[touch::Field_Day].x0, f[touch::Field_Day].y0, g.Box2.WID, g.Box2.HEI);
    TimeLabel[TIME_HOUR]->setGeometry(f[touch::Field_Hour].x0, f[touch::Field_Hour].y0, g.Box2.WID, g.Box2.HEI);
    TimeLabel[TIME_MIN]->setGeometry(f[touch::Field_Min].x0, f[touch::Field_Min].y0, g.Box2.WID, g.Box2.HEI);
    TimeLabel[TIME_AMPM]->setGeometry(g.AMPM.X, g.AMPM.Y, g.AMPM.WID, g.AMPM.HEI);
    TimeLabel[TIME_GMT]->setGeometry(f[touch::Field_Zone].x0, f[touch::Field_Zone].y0, g.Box1.WID, g.Box1.HEI);
    curFocusLabel = TIME_YEAR;
    setTimeLabel(LABEL_ENABLE, TimeLabel[TIME_YEAR]);
}

void TimeZoneWindow::setTimeLabel(Label_md md, QLabel *label)
{
    const TimeMd_Config &g = gTimeSettimgMd;
    QString img;
    if (md == LABEL_DISABLE) {
        // Without focus only AM/PM keeps a picture, since its text is part of the image. The other
        // labels get a plain style that leaves just their number.
        if (curFocusLabel == TIME_AMPM)
            img = AmPm_md == AM_DISABLE ? g.AMPM.imgAmDis : AmPm_md == PM_DISABLE ? g.AMPM.imgPmDis : QString();
    } else if (curFocusLabel == TIME_YEAR || curFocusLabel == TIME_GMT) {
        img = g.Box1.img;
    } else if (curFocusLabel == TIME_AMPM) {
        img = AmPm_md == AM_ENABLE ? g.AMPM.imgAmEn : AmPm_md == PM_ENABLE ? g.AMPM.imgPmEn : QString();
    } else {
        img = g.Box2.img;
    }
    const QString sheet =
        img.isEmpty() ? screen::labelStyle(0, 0, 0) : screen::pictureLabelStyle(skinUrl(img), 0, 0, 0);
    screen::styleLabel(label, sheet, gFont.Size.PreviewDebug, 75, Qt::AlignHCenter | Qt::AlignVCenter, label->text());
}

void TimeZoneWindow::SetFocusLabel(Time_Md md)
{
    if (md == curFocusLabel)
        return;
    // AmPm_md has to change before the labels are restyled. When focus leaves AM/PM, the disabled
    // branch of setTimeLabel knows only the two DISABLE states, and with an ENABLE state still set
    // the label would lose its picture.
    if (md == TIME_AMPM)
        AmPm_md = isAm(AmPm_md) ? AM_ENABLE : PM_ENABLE;
    else
        AmPm_md = isAm(AmPm_md) ? AM_DISABLE : PM_DISABLE;
    setTimeLabel(LABEL_DISABLE, TimeLabel[curFocusLabel]);
    curFocusLabel = md;
    setTimeLabel(LABEL_ENABLE, TimeLabel[md]);
}

void TimeZoneWindow::stepField(int d)
{
    // Fields wrap on their own and carry nothing over: minute 59 goes to 0 with the hour
    // unchanged, and hour 11 goes to 12 without switching AM and PM. The day runs to 31 in any
    // month and is cut to the month's length when saving.
    switch (curFocusLabel) {
    case TIME_YEAR: CurTime.Year = wrap(CurTime.Year + d, 2013, 2099); break;
    case TIME_MONTH: CurTime.Month = wrap(CurTime.Month + d, 1, 12); break;
    case TIME_DAY: CurTime.Day = wrap(CurTime.Day + d, 1, 31); break;
    case TIME_HOUR: CurTime.Hour = wrap(CurTime.Hour + d, 1, 12); break;
    case TIME_MIN: CurTime.Minute = wrap(CurTime.Minute + d, 0, 59); break;
    default: return;
    }
    setCurTimeStr();
}

void TimeZoneWindow::SetUpDown(press_md press)
{
    const int d = press == PRESS_UP ? 1 : -1;
    if (curFocusLabel == TIME_GMT) {
        if (d > 0)
            timezone_GMT = timezone_GMT >= 33 ? 0 : timezone_GMT + 1;
        else
            timezone_GMT = timezone_GMT <= 0 ? 33 : timezone_GMT - 1;
        setCurGMTStr();
    } else if (curFocusLabel == TIME_AMPM) {
        // With two halves, Up and Down do the same thing here: either one switches to the other
        // half, keeping the focused look.
        AmPm_md = isAm(AmPm_md) ? PM_ENABLE : AM_ENABLE;
        setTimeLabel(LABEL_ENABLE, TimeLabel[TIME_AMPM]);
    } else {
        stepField(d);
    }
    repaint();
}

void TimeZoneWindow::SetSummertimeCheckbox()
{
    timezone_SummerTime = timezone_SummerTime ? 0 : 1;
    repaint();
}

void TimeZoneWindow::SetPopupProc(TPopup_Icon icon)
{
    switch (icon) {
    case TPPICON_SAVE:
        TPPmd = TPP_Save;
        // The labels are child widgets, which Qt paints above their parent. The popup is painted
        // by the parent, so the labels must be emptied first or they would show through it.
        for (QLabel *l : TimeLabel) {
            l->setStyleSheet(screen::labelStyle(0, 0, 0));
            l->clear();
        }
        repaint();
        break;
    case TPPICON_YES: SaveAndExit(Icon_SAVE); break;
    case TPPICON_NO:
        // Answering No drops the edits too: the clock, zone and summer time are loaded afresh,
        // which also refills the labels emptied for the popup.
        TPPmd = TPP_None;
        ResetTime();
        setDefaultLabelDisplay();
        repaint();
        break;
    }
}

void TimeZoneWindow::SaveAndExit(Icon_Select icon)
{
    if (icon == Icon_BACK || icon == Icon_HOME) {
        emit pressMainMenuExit(Md_Menu);
        return;
    }
    if (icon != Icon_SAVE)
        return;
    const bool am = isAm(AmPm_md);
    CurTime.Apm = am ? 0 : 1;
    // Back to 24-hour form: 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13. This changes
    // CurTime for good, so it must run once, just before leaving.
    if (am && CurTime.Hour == 12)
        CurTime.Hour = 0;
    else if (!am && CurTime.Hour != 12)
        CurTime.Hour += 12;
    // A day past the month's end is taken as its last day, not carried on.
    CurTime.Day = qMin(CurTime.Day, screen::daysInMonth(CurTime.Year, CurTime.Month));
    printf("==== OSKE ==== %s] ORI = Y[%d] M[%d] D[%d] H[%d] M[%d] GMT[%d] SUMMER[%d]\n", "SaveAndExit", TimeSet.Year,
           TimeSet.Month, TimeSet.Day, TimeSet.Hour, TimeSet.Minute, zvSetupConfig.time_gmt,
           zvSetupConfig.summer_time);
    printf("==== OSKE ==== %s] SAVE = Y[%d] M[%d] D[%d] H[%d] M[%d] GMT[%d] SUMMER[%d]\n", "SaveAndExit", CurTime.Year,
           CurTime.Month, CurTime.Day, CurTime.Hour, CurTime.Minute, timezone_GMT, timezone_SummerTime);
    // TimeSet is the time at which the page was filled, not the present time. If nothing was
    // edited, the clock is left alone and does not fall back by the minutes spent on the page.
    // Seconds are not compared, and a new time starts at second 0.
    if (CurTime.Year != TimeSet.Year || CurTime.Month != TimeSet.Month || CurTime.Day != TimeSet.Day ||
        CurTime.Hour != TimeSet.Hour || CurTime.Minute != TimeSet.Minute) {
        gZvSetTime = Date_Config{};
        gZvSetTime.Year = CurTime.Year;
        gZvSetTime.Month = CurTime.Month;
        gZvSetTime.Day = CurTime.Day;
        gZvSetTime.Hour = CurTime.Hour;
        gZvSetTime.Minute = CurTime.Minute;
        gZvSetTime.Second = 0;
        emit SetTimeOrGMT(ZV_SET_TIME);
    }
    if (timezone_GMT != zvSetupConfig.time_gmt || uint32_t(timezone_SummerTime) != zvSetupConfig.summer_time) {
        // Settings and gZvSetGmt are filled before the signal, because a directly connected slot
        // runs inside the emit and may read them.
        zvSetupConfig.time_gmt = timezone_GMT;
        zvSetupConfig.summer_time = timezone_SummerTime;
        gZvSetGmt.gmt = timezone_GMT;
        gZvSetGmt.summer = timezone_SummerTime;
        emit SetTimeOrGMT(ZV_SET_GMT);
    }
    fflush(stdout);
    emit pressMainMenuExit(Md_Menu);
}

void TimeZoneWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "TimeZoneWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const TimeMd_Config &g = gTimeSettimgMd;
    screen::drawImage(p, g.Bg.img, 0, 0);
    if (timezone_SummerTime)
        screen::drawImage(p, g.Check.img, g.Check.X, g.Check.Y);
    if (TPPmd == TPP_Save) {
        screen::drawImage(p, gPopup.Bg.img, 0, 0);
        screen::drawImage(p, g.Popup.img, 110, 63);
    }
}

// The field under (x, y), tested in the screen's order; TIME_MAX for none.
// Each field answers inside its box: from its place, the skin's box size.
TimeZoneWindow::Time_Md TimeZoneWindow::fieldAt(int x, int y) const
{
    const TimeMd_Config &g = gTimeSettimgMd;
    const AMPM_Config &a = g.AMPM;
    for (int f = touch::Field_Year; f <= touch::Field_AmPm; f++) {
        const touch::Area &t = touch::timeFields[f];
        const bool wide = f == touch::Field_Year || f == touch::Field_Zone;
        // The index f selects the touch table's entry and is also cast to Time_Md, so the Field_
        // and TIME_ numbers must stay in the same order. The tests leave out the outer edge: a box
        // at x 107 with width 100 answers from 108 to 206.
        const int x0 = f == touch::Field_AmPm ? a.X : t.x0, y0 = f == touch::Field_AmPm ? a.Y : t.y0;
        const int w = f == touch::Field_AmPm ? a.WID : wide ? g.Box1.WID : g.Box2.WID;
        const int h = f == touch::Field_AmPm ? a.HEI : wide ? g.Box1.HEI : g.Box2.HEI;
        if (x >= x0 + 1 && x <= x0 + w - 1 && y >= y0 + 1 && y <= y0 + h - 1)
            return Time_Md(f);
    }
    return TIME_MAX;
}

void TimeZoneWindow::touchPopup(int x, int y)
{
    const int answer = touch::hit(touch::popupYesNo, x, y);
    // A tap beside both answers is ignored without a sound, and the popup stays up.
    if (answer < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetPopupProc(answer == touch::Answer_Yes ? TPPICON_YES : TPPICON_NO);
}

void TimeZoneWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    // The popup comes first, so nothing beneath it can be reached. After that the order is
    // corners, fields, buttons, and the first match ends the search.
    if (TPPmd == TPP_Save) {
        touchPopup(x, y);
        return;
    }
    const int corner = touch::hit(touch::corners, x, y);
    if (corner >= 0) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(corner == touch::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    const Time_Md field = fieldAt(x, y);
    if (field != TIME_MAX) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SetFocusLabel(field);
        return;
    }
    const int b = touch::hit(touch::timeButtons, x, y);
    if (b < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    if (b == touch::Time_Summer)
        SetSummertimeCheckbox();
    else if (b == touch::Time_Save)
        SetPopupProc(TPPICON_SAVE);
    else
        SetUpDown(b == touch::Time_Up ? PRESS_UP : PRESS_DOWN);
}
