/*
 * Shows the pressure and temperature of four wheels and leaves for the live view when a corner is
 * touched. A 300 ms timer drives it: each tick emits GetTpmsInfo, rewrites the eight labels from
 * whatever the shared gTPMSinfo holds at that moment, and repaints. The labels carry the numbers,
 * while paintEvent draws the pictures under them from the same data. One wheel index, front left,
 * front right, rear left, rear right, runs through the data arrays, the picture table and the
 * label lookups, so their orders must stay alike.
 */
#include "tpmsview.h"

#include "touch_areas.h"

namespace
{

// Marks a missing value in data_update and tire_temp; the pressure is a float and is compared with
// 255.0f instead.
const int kNoData = 255;

// The warning picture is held as a member pointer, so the table stays constant while the picture
// itself is looked up in gTPMS at paint time.
struct WheelPaint {
    const Img_Config TPMS_Config::*warn;
    int wx, wy, bx, by;
};

const WheelPaint kWheels[4] = {
    {&TPMS_Config::FrontLeft, 0, 64, 43, 69},
    {&TPMS_Config::FrontRight, 241, 64, 313, 69},
    {&TPMS_Config::RearLeft, 0, 170, 43, 173},
    {&TPMS_Config::RearRight, 241, 170, 313, 173},
};

bool wheelValid(const gTpmsDataUI &t, int w) { return t.data_update[w] != kNoData; }

QString tempStr(const gTpmsDataUI &t, int w)
{
    if (!wheelValid(t, w) || t.tire_temp[w] == kNoData)
        return "-";
    return QString::asprintf("%d", t.tire_temp[w]);
}

// One decimal, so 32.46 shows as "32.5"; a wheel without data, or a pressure of exactly 255, shows
// "-.-".
QString psiStr(const gTpmsDataUI &t, int w)
{
    if (!wheelValid(t, w) || t.tire_pressure[w] == 255.0f)
        return "-.-";
    return QString::asprintf("%.1f", t.tire_pressure[w]);
}

} // namespace

bool tpmsWarning(const gTpmsDataUI &t, int w)
{
    if (!wheelValid(t, w))
        return false;
    // The pressure limits themselves warn and the temperature limit does not: 25.0 and 47.0 warn,
    // 25.1 does not; 69 is still fine, 70 warns.
    return t.tire_pressure[w] <= 25.0f || t.tire_pressure[w] >= 47.0f || t.tire_temp[w] > 69;
}

TPMSWindow::TPMSWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("TPMSWindow");
    resize(gLcd.Width, gLcd.Height);
    emit GetTpmsInfo();
    secTimer = new QTimer(this);
    secTimer->setInterval(300);
    secTimer->start();
    connect(secTimer, &QTimer::timeout, this, &TPMSWindow::slotTpmsRepaint);
    FL_PSI_Label = new QLabel(this);
    FR_PSI_Label = new QLabel(this);
    RL_PSI_Label = new QLabel(this);
    RR_PSI_Label = new QLabel(this);
    FL_TEMP_Label = new QLabel(this);
    FR_TEMP_Label = new QLabel(this);
    RL_TEMP_Label = new QLabel(this);
    RR_TEMP_Label = new QLabel(this);
    // Needs all eight labels, because it sets text, style and place through their pointers.
    InitialAllStr();
    paintWidget();
}

TPMSWindow::~TPMSWindow()
{
    // Deleting a child takes it off its parent's list, so QWidget's own clean-up does not delete
    // these a second time.
    delete secTimer;
    for (int w = 0; w < 4; w++) {
        delete psiLabel(w);
        delete tempLabel(w);
    }
}

QLabel *TPMSWindow::tempLabel(int w) const
{
    QLabel *const l[4] = {FL_TEMP_Label, FR_TEMP_Label, RL_TEMP_Label, RR_TEMP_Label};
    return l[w];
}

QLabel *TPMSWindow::psiLabel(int w) const
{
    QLabel *const l[4] = {FL_PSI_Label, FR_PSI_Label, RL_PSI_Label, RR_PSI_Label};
    return l[w];
}

void TPMSWindow::paintWidget() { screen::logLine("paintWidget", "TpmsWindow"); }

void TPMSWindow::touchEvent(int type, int x, int y)
{
    screen::logLine("touchEvent", "Tpms touch");
    if (type != TOUCH_RELEASE)
        return;
    // Back and home do the same here, so it only matters that some corner was hit; hit gives -1
    // for none.
    if (touch::hit(touch::corners, x, y) < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SaveAndExit();
}

void TPMSWindow::SaveAndExit() { emit pressMainMenuExit(Md_Preview_On); }

void TPMSWindow::slotTpmsRepaint()
{
    emit GetTpmsInfo();
    UpdateAllStr();
    repaint();
}

void TPMSWindow::UpdateAllStr()
{
    QString *const temps[4] = {&str_FL_TEMP, &str_FR_TEMP, &str_RL_TEMP, &str_RR_TEMP};
    QString *const psis[4] = {&str_FL_PSI, &str_FR_PSI, &str_RL_PSI, &str_RR_PSI};
    for (int w = 0; w < 4; w++) {
        *temps[w] = tempStr(gTPMSinfo, w);
        tempLabel(w)->setText(*temps[w]);
        *psis[w] = psiStr(gTPMSinfo, w);
        psiLabel(w)->setText(*psis[w]);
    }
}

void TPMSWindow::InitialAllStr()
{
    // Fills the labels first, since the loop below hands each label's present text on to setLabel.
    UpdateAllStr();
    const struct {
        Label_Type t;
        QLabel *l;
        int x0, y0, x1, y1;
    } rows[] = {
        {Label_FL_TEMP, FL_TEMP_Label, 100, 79, 164, 105}, {Label_FL_PSI, FL_PSI_Label, 0, 110, 110, 142},
        {Label_FR_TEMP, FR_TEMP_Label, 371, 79, 435, 105}, {Label_FR_PSI, FR_PSI_Label, 282, 110, 386, 142},
        {Label_RL_TEMP, RL_TEMP_Label, 100, 185, 164, 211}, {Label_RL_PSI, RL_PSI_Label, 0, 213, 110, 245},
        {Label_RR_TEMP, RR_TEMP_Label, 371, 185, 435, 211}, {Label_RR_PSI, RR_PSI_Label, 282, 213, 386, 245},
    };
    for (auto &r : rows) {
        setLabel(r.t, r.l, r.l->text());
        screen::placeLabel(r.l, r.x0, r.y0, r.x1, r.y1);
    }
}

void TPMSWindow::setLabel(Label_Type type, QLabel *label, const QString &)
{
    const Color &pt = gColor.PreviewText;
    label->setStyleSheet(screen::labelStyle(pt.r, pt.g, pt.b));
    // Relies on the temperatures coming first in Label_Type: values 0 to 3 get size 32, the
    // pressures from 4 on get 40.
    label->setFont(QFont(gFont.Family, type <= Label_RR_TEMP ? 32 : 40, 25, false));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TPMSWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "TPMSWindow -> paintEvent");
    paints++;
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    screen::drawImage(p, gTPMS.Menu.img, 0, 0);
    screen::drawImage(p, gTPMS.HomeBack.img, gSetupMain.BackHome.X, gSetupMain.BackHome.Y);
    screen::drawImage(p, gTPMS.Title.img, 236, 32);
    for (int w = 0; w < 4; w++) {
        // A wheel without data gets neither picture, even if its battery entry is 1.
        if (!wheelValid(gTPMSinfo, w))
            continue;
        const WheelPaint &k = kWheels[w];
        if (tpmsWarning(gTPMSinfo, w))
            screen::drawImage(p, (gTPMS.*k.warn).img, k.wx, k.wy);
        if (gTPMSinfo.battery[w] == 1)
            screen::drawImage(p, gTPMS.Battery.img, k.bx, k.by);
    }
}
