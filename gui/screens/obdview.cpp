/*
 * Shows live vehicle values as text labels, gauge arcs, lamps and gear pictures. A 300 ms timer
 * asks for new values, compares the shared gOBDinfo with the window's own copy and redraws when
 * the values or their staleness changed. The labels are filled from that copy, while the painted
 * parts read gOBDinfo directly. Negative numbers, and 9999 for SWA, mean that there is no reading,
 * and each formatter turns them into a dash or blank dial. A release on a corner area leaves the
 * screen.
 */
#include "obdview.h"
#include "msgthread.h"

#include "touch_areas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Top-left corner of each segment's picture, indexed by segment - 1. The four steps of a segment
// share one position, and the array lengths must match the segment counts paintEvent passes.
const int kTachX[15] = {79, 70, 68, 68, 74, 85, 102, 121, 141, 159, 175, 185, 189, 181, 168};
const int kTachY[15] = {167, 150, 130, 110, 92, 79, 72, 71, 71, 79, 92, 108, 129, 148, 166};
const int kSpeedX[13] = {289, 281, 280, 282, 292, 309, 332, 356, 375, 391, 399, 393, 378};
const int kSpeedY[13] = {165, 143, 120, 97, 80, 71, 71, 72, 81, 98, 119, 143, 163};

// 15 segments of 4 steps make 60 pictures, so the last must lie 59 places after the first.
// arcImage walks from the first member as if they were an array, and a reordered or inserted
// member would make it pick wrong pictures.
static_assert(offsetof(OBDMd_Config, R15_4) - offsetof(OBDMd_Config, R1_1) == 59 * sizeof(Img_Config),
              "tachometer steps in order");
// The same for 13 segments: 52 pictures, the last 51 after the first.
static_assert(offsetof(OBDMd_Config, S13_4) - offsetof(OBDMd_Config, S1_1) == 51 * sizeof(Img_Config),
              "speedometer steps in order");

// The arc images are 4 steps per segment, in order, from the first.
const Img_Config &arcImage(const Img_Config &first, const ArcStep &s)
{
    // Segment 3, step 2 is picture 2 * 4 + 1 = 9 after the first. Both numbers start at 1.
    return (&first)[(s.seg - 1) * 4 + (s.step - 1)];
}

void paintArc(QPainter &p, int value, int unit, int segments, const Img_Config &first, const int *xs, const int *ys)
{
    // arcSteps writes at most one entry per segment, so 16 places cover the 15 of the larger
    // gauge. A gauge with more than 16 segments needs a larger array.
    ArcStep steps[16];
    const int n = arcSteps(value, unit, segments, steps);
    for (int i = 0; i < n; i++)
        screen::drawImage(p, arcImage(first, steps[i]).img, xs[steps[i].seg - 1], ys[steps[i].seg - 1]);
}

struct LabelStyle {
    int r, g, b, size;
    Qt::Alignment align;
};

} // namespace

// For value 1700 and unit 500, segments 1 to 3 are full and the remaining 200 / 125 gives step 1
// of segment 4. A remainder below a quarter adds nothing: 1600 draws three segments. Zero and
// negative values draw none, and a value past the end fills the arc without a partial step. unit
// must be at least 4, because unit / 4 is a divisor.
int arcSteps(int value, int unit, int segments, ArcStep *out)
{
    int n = 0;
    if (value <= 0)
        return 0;
    for (int k = 1; k <= segments && value >= unit * k; k++)
        out[n++] = {k, 4};
    if (value < unit * segments) {
        const int q = (value % unit) / (unit / 4);
        if (q >= 1 && q <= 3)
            out[n++] = {value / unit + 1, q};
    }
    return n;
}

// Speed over engine speed as the eco figure: in floating point, since the
// adapter's values may be anything its 32 bits carry.
double ecoRatio(const OBDInfoStruct &o)
{
    // Speed 60 at engine speed 2000 gives 60000 / 120000 = 0.5.
    return static_cast<double>(o.SPD) * 1000.0 / (static_cast<double>(o.RPM) * 60.0);
}

OBDWindow::OBDWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("OBDWindow");
    resize(gLcd.Width, gLcd.Height);
    emit GetObdInfo();
    // The first texts come from whatever gOBDinfo holds now; the timer catches up with later
    // values.
    curOBDinfo = gOBDinfo;
    shownStale = pollIsStale(SEND_ZV_GET_OBD_INFO);
    secTimer = new QTimer(this);
    secTimer->setInterval(300);
    secTimer->start();
    connect(secTimer, &QTimer::timeout, this, &OBDWindow::slotObdRepaint);
    initTime();
    clockLabel = new QLabel(this);
    setCurTimeStr();
    setLabel(Label_Clock_Time, clockLabel, strTime);
    screen::placeLabel(clockLabel, 168, 36, 287, 53);
    RPMLabel = new QLabel(this);
    SPDLabel = new QLabel(this);
    ACPLabel = new QLabel(this);
    TDDLabel = new QLabel(this);
    SWALabel = new QLabel(this);
    BATLabel = new QLabel(this);
    ECOLabel = new QLabel(this);
    VerLabel = new QLabel(this);
    // Needs the eight labels above to exist, since it sets text on each of them.
    InitialAllStr();
    screen::logLine("paintWidget", "OBDWindow");
}

OBDWindow::~OBDWindow()
{
    // The timer and labels are children of this window; deleting a child takes it off the parent's
    // list, so Qt does not delete it again.
    delete secTimer;
    delete RPMLabel;
    delete SPDLabel;
    delete ACPLabel;
    delete TDDLabel;
    delete SWALabel;
    delete BATLabel;
    delete ECOLabel;
    delete VerLabel;
    delete clockLabel;
}

void OBDWindow::touchEvent(int type, int x, int y)
{
    screen::logLine("touchEvent", "OBD touch");
    if (type != TOUCH_RELEASE)
        return;
    if (touch::hit(touch::corners, x, y) < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SaveAndExit();
}

void OBDWindow::SaveAndExit()
{
    // Nothing is stored here; the unit type alone decides where to go.
    emit pressMainMenuExit(zvSysInit.En_KSC5078 ? Md_Preview_On : Md_Menu);
}

QString OBDWindow::ecoStr()
{
    const OBDInfoStruct &o = curOBDinfo;
    if (zvSetupConfig.MemConfig == 0)
        return "-.-";
    // -2 marks electric driving, so it gets its own text; zero and other negatives have no ratio
    // to show.
    if (o.RPM <= 0)
        return o.RPM == -2 ? "EV" : "-.-";
    eco_value = ecoRatio(o);
    // A negative speed gives a negative ratio, which falls outside the range and shows as dashes.
    return (eco_value >= 0 && eco_value < 100) ? QString::asprintf("%3.2f", eco_value) : QString("-.-");
}

void OBDWindow::UpdateAllStr()
{
    const OBDInfoStruct &o = curOBDinfo;
    strRPM = o.RPM >= 0 ? QString::number(o.RPM) : (o.RPM == -2 ? "EV" : "-");
    strSPD = o.SPD >= 0 ? QString::number(o.SPD) : "-";
    strACP = o.ACP >= 0 ? QString::asprintf("%d%%", o.ACP) : "-";
    strTDD = o.TDD >= 0 ? QString::asprintf("%.1fkm", o.TDD / 1000.0) : "-";
    // 9999 must be tested first, or it would be printed as an angle. The label is centred, so the
    // padding pushes a positive angle to the left and a negative one, printed without its sign, to
    // the right.
    if (o.SWA == 9999)
        strSWA = "-";
    else if (o.SWA == 0)
        strSWA = "";
    else if (o.SWA > 0)
        strSWA = QString::asprintf("%3d        ", o.SWA);
    else
        strSWA = QString::asprintf("        %3d", std::abs(o.SWA));
    // Thousandths become units with one decimal: 12600 shows as 12.6V.
    strBAT = o.BAT >= 0 ? QString::asprintf("%.1fV", o.BAT / 1000.0) : "-.-V";
    strECO = ecoStr();
    strVER = o.VER ? QString::asprintf("ver %3.2f", o.VER / 1000.0) : "ver -.-";
    RPMLabel->setText(strRPM);
    SPDLabel->setText(strSPD);
    ACPLabel->setText(strACP);
    TDDLabel->setText(strTDD);
    SWALabel->setText(strSWA);
    BATLabel->setText(strBAT);
    ECOLabel->setText(strECO);
    VerLabel->setText(strVER);
}

void OBDWindow::InitialAllStr()
{
    // Fills the texts first; the loop below then only styles and places the labels.
    UpdateAllStr();
    struct {
        Label_Type t;
        QLabel *l;
        int x0, y0, x1, y1;
    } rows[] = {
        {Label_RPM, RPMLabel, 90, 111, 177, 140}, {Label_SPD, SPDLabel, 301, 111, 385, 140},
        {Label_ACP, ACPLabel, 108, 181, 160, 195}, {Label_TDD, TDDLabel, 312, 190, 373, 204},
        {Label_SWA, SWALabel, 207, 251, 272, 265}, {Label_ECO, ECOLabel, 295, 251, 358, 265},
        {Label_BAT, BATLabel, 394, 251, 442, 265}, {Label_VER, VerLabel, 10, 255, 89, 269},
    };
    for (auto &r : rows) {
        setLabel(r.t, r.l, r.l->text());
        screen::placeLabel(r.l, r.x0, r.y0, r.x1, r.y1);
    }
}

void OBDWindow::setLabel(Label_Type type, QLabel *label, const QString &)
{
    const Color &pt = gColor.PreviewText;
    const Qt::Alignment c = Qt::AlignCenter, l = Qt::AlignLeft | Qt::AlignVCenter;
    // Rows follow the order of Label_Type, which indexes them, so a new label type needs its row
    // at the same place. The text argument is ignored; callers set the text themselves.
    const LabelStyle kStyles[] = {
        {205, 248, 180, 28, c}, {205, 248, 180, 28, c}, {255, 255, 255, 11, c},
        {139, 148, 160, 10, c}, {139, 148, 160, 11, c}, {139, 148, 160, 11, c},
        {139, 148, 160, 11, c}, {pt.r, pt.g, pt.b, 11, l}, {pt.r, pt.g, pt.b, 18, l},
    };
    const LabelStyle &s = kStyles[type];
    label->setStyleSheet(screen::labelStyle(s.r, s.g, s.b));
    label->setFont(QFont(gFont.Family, s.size, 25, false));
    label->setAlignment(s.align);
}

void OBDWindow::initTime()
{
    // TimeSet keeps the clock reading for comparison and CurTime its 12-hour form for display.
    screen::copyTimeSet(screen::readClock(), TimeSet);
    screen::convTime12H(TimeSet, CurTime);
}

int OBDWindow::initTimeUpdate()
{
    // Compares with TimeSet and not CurTime, whose 12-hour value cannot tell 1:05 from 13:05 by
    // hour and minute alone.
    const Date_Config now = screen::readClock();
    if (now.Hour == TimeSet.Hour && now.Minute == TimeSet.Minute)
        return 0;
    initTime();
    return 1;
}

void OBDWindow::setCurTimeStr()
{
    // The default goes into CurTime alone; TimeSet keeps the reading, so the next change of minute
    // is still noticed.
    if (screen::chkTimeError(CurTime, true))
        screen::setDefalutTime(CurTime, true);
    strTime = QString::asprintf(CurTime.Apm == 1 ? "PM %02d:%02d" : "AM %02d:%02d", CurTime.Hour, CurTime.Minute);
    clockLabel->setText(strTime);
}

void OBDWindow::slotObdRepaint()
{
    // Comes before the early return below, so the clock moves on even when the values stand still.
    if (initTimeUpdate() == 1)
        setCurTimeStr();
    emit GetObdInfo();
    const bool stale = pollIsStale(SEND_ZV_GET_OBD_INFO);
    // A change of staleness alone also needs a repaint, because it changes how strongly the
    // pictures are drawn.
    if (memcmp(&gOBDinfo, &curOBDinfo, sizeof curOBDinfo) == 0 && stale == shownStale)
        return;
    curOBDinfo = gOBDinfo;
    shownStale = stale;
    UpdateAllStr();
    repaint();
}

void OBDWindow::paintLamps(QPainter &p)
{
    const OBDInfoStruct &o = gOBDinfo;
    const OBDMd_Config &m = gOBDMd;
    screen::drawImage(p, (o.LLL == 1 ? m.Left_On : m.Left_Off).img, 58, 214);
    screen::drawImage(p, (o.RLL == 1 ? m.Right_On : m.Right_Off).img, 409, 214);
    const IMAGE_Config &brake = o.FBK == 1 ? m.Break_On : m.Break_Off;
    screen::drawImage(p, brake.img, brake.X, brake.Y);
    // 9999 is tested first because it would otherwise count as a left turn. Exactly 45 or -45 is
    // still centre.
    const IMAGE_Config &wheel = o.SWA == 9999 ? m.Handle_Off
                                : o.SWA > 45  ? m.Handle_Left
                                : o.SWA < -45 ? m.Handle_Right
                                              : m.Handle_Center;
    screen::drawImage(p, wheel.img, wheel.X, wheel.Y);
    bool eco = false;
    // The test for a positive engine speed keeps zero out of the division. The setting is in
    // hundredths: 40 means 0.40, so a ratio of 0.5 lights the lamp and 0.4 or less does not.
    if (zvSetupConfig.MemConfig != 0 && o.SPD > 0 && o.RPM > 0) {
        eco_value = ecoRatio(o);
        eco = eco_value > zvSetupConfig.drivingSecurity / 100.0;
    }
    screen::drawImage(p, (eco ? m.Eco_On : m.Eco_Off).img, 310, 212);
}

void OBDWindow::paintGears(QPainter &p)
{
    const OBDInfoStruct &o = gOBDinfo;
    const OBDMd_Config &m = gOBDMd;
    const Img_Config *levels[8] = {&m.L1, &m.L2, &m.L3, &m.L4, &m.L5, &m.L6, &m.L7, &m.L8};
    screen::drawImage(p, (o.GEP == 1 ? m.P_s : m.P_n).img, 226, 74);
    screen::drawImage(p, (o.GEP == 2 ? m.R_s : m.R_n).img, 226, 98);
    screen::drawImage(p, (o.GEP == 3 ? m.N_s : m.N_n).img, 226, 122);
    // Gear 4 with level 3 shows L3; a level outside 1 to 8 falls back to the plain selected D. Any
    // other gear leaves D unselected.
    const Img_Config *d = &m.D_n;
    if (o.GEP == 4)
        d = (o.GEL >= 1 && o.GEL <= 8) ? levels[o.GEL - 1] : &m.D_s;
    screen::drawImage(p, d->img, 226, 146);
}

void OBDWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "OBDWindow -> paintEvent");
    paints++;
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    screen::drawImage(p, gOBDMd.Bg.img, 0, 0);
    screen::drawImage(p, gOBDMd.Light.img, 62, 69);
    screen::drawImage(p, gOBDMd.Light.img, 278, 69);
    // Values the daemon has not confirmed lately are drawn faded.
    p.setOpacity(shownStale ? 0.4 : 1.0);
    paintLamps(p);
    paintGears(p);
    // Full scale is 15 * 500 = 7500 for engine speed and 13 * 20 = 260 for speed. The number
    // labels are child widgets with their own painting, so the fading does not reach them.
    paintArc(p, gOBDinfo.RPM, 500, 15, gOBDMd.R1_1, kTachX, kTachY);
    paintArc(p, gOBDinfo.SPD, 20, 13, gOBDMd.S1_1, kSpeedX, kSpeedY);
}
