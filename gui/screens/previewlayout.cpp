/*
 * Draws the live view over the video plane: status texts, icons, warnings and notices. A 300 ms
 * timer drives it by asking for new data, comparing gGpsinfo and the clock with what was last
 * taken over, and then refreshing texts or repainting only as needed. The texts are child labels,
 * while icons and notices are drawn in paintEvent, so the two are updated separately. PreviewPopup
 * links them: its bits choose the notice, and the parking and auto-format ones also keep the
 * status texts empty.
 */
#include "previewlayout.h"
#include "msgthread.h"
#include "platform/status.h"

#include <cstdio>

namespace
{

// Only the lowest bit counts, so nTest values of 1 and 3 both switch the test texts on.
bool testMode()
{
    return (zvSysInit.nTest & 1) != 0;
}

// True for the two notices that cover the whole view. The smaller popups leave the status texts
// and the microphone visible.
bool underNotice()
{
    return (PreviewPopup & (PP_PARKING_NOTI | PP_AUTOFORMAT_NOTI)) != 0;
}

} // namespace

PreviewLayout::PreviewLayout(QWidget *parent) : QWidget(parent)
{
    screen::logLine("PreviewLayout", "Preview Layout Constructor");
    setMinimumSize(g_lcdWidth, g_lcdHeight);
    setMaximumSize(g_lcdWidth, g_lcdHeight);
    // The copy is what slotSec compares against to find changes.
    curGpsinfo = gGpsinfo;
    // Must be known before restoreStatus, which colours the labels by it.
    statusStale = pollIsStale(SEND_ZV_GET_PREVIEW_INFO);
    secTimer = new QTimer(this);
    secTimer->setInterval(300);
    connect(secTimer, &QTimer::timeout, this, &PreviewLayout::slotSec);
    secTimer->start();

    curDateTime = new QDateTime();
    // The clock has to be read before restoreStatus, which builds its first text from CurTime.
    initTime();
    printf("==== OSKE ==== %s] Get System Time : %04d/%02d/%02d %02d:%02d:%02d\n", "PreviewLayout", CurTime.Year,
           CurTime.Month, CurTime.Day, CurTime.Hour, CurTime.Minute, CurTime.Second);

    if (testMode()) {
        TP2825_Label = new QLabel(this);
        TP2825_Label_2 = new QLabel(this);
        setTP2825_0_Str(0);
        setTP2825_0_Str(1);
        screen::placeLabel(TP2825_Label, 10, 160, 799, 204);
        screen::placeLabel(TP2825_Label_2, 10, 280, 799, 324);
    }
    clockLabel = new QLabel(this);
    clockLabel->setObjectName("clockLabel");
    VoltageLabel = new QLabel(this);
    restoreStatus();
    pStartLabel = new QLabel(this);
    pMotLabel = new QLabel(this);
    pEvtLabel = new QLabel(this);
    pStopLabel = new QLabel(this);

    // The screen can be built while a notice is already up. This comes last because it needs both
    // the status labels and the parking labels.
    if (PreviewPopup & PP_PARKING_NOTI) {
        emptyStatus();
        setParkingNotiDisplay();
    } else if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
        emptyStatus();
    }
}

PreviewLayout::~PreviewLayout()
{
    // The timer goes first, so no tick can reach labels that are already deleted.
    delete secTimer;
    for (QLabel *l :
         {clockLabel, VoltageLabel, pStartLabel, pStopLabel, pEvtLabel, pMotLabel, TP2825_Label, TP2825_Label_2})
        delete l;
    delete curDateTime;
}

QString PreviewLayout::parkingText(int i) const
{
    // The index follows the rows from top to bottom: start, motion count, event count, stop.
    const QLabel *l[] = {pStartLabel, pMotLabel, pEvtLabel, pStopLabel};
    return (i >= 0 && i < 4 && l[i]) ? l[i]->text() : QString();
}

void PreviewLayout::initTime()
{
    CurTime = screen::readClock();
    screen::copyTimeSet(CurTime, TimeSet);
}

// Returns 1 once per change of the clock and remembers the new time, so a second call within the
// same second returns 0.
int PreviewLayout::initTimeUpdate()
{
    CurTime = screen::readClock();
    if (CurTime.Year == TimeSet.Year && CurTime.Month == TimeSet.Month && CurTime.Day == TimeSet.Day &&
        CurTime.Hour == TimeSet.Hour && CurTime.Minute == TimeSet.Minute && CurTime.Second == TimeSet.Second)
        return 0;
    screen::copyTimeSet(CurTime, TimeSet);
    return 1;
}

QString PreviewLayout::statusLine(const Date_Config &time, _LCD_GPS_DATA &g)
{
    // Works on a copy, so replacing an invalid time by the default does not alter the caller's
    // clock.
    Date_Config t = time;
    if (screen::chkTimeError(t, false))
        screen::setDefalutTime(t, false);
    QString s = QString::asprintf("%04d.%02d.%02d ", t.Year, t.Month, t.Day);
    s += QString::asprintf(" %02d:%02d:%02d ", t.Hour, t.Minute, t.Second);
    // This writes through the reference, so a status of 0 becomes 'F' in the caller's data as
    // well.
    if (g.gps_stat == 0)
        g.gps_stat = 'F';
    s += QString::asprintf("        [%c] ", (char)g.gps_stat);
    const int unit = zvSetupConfig.speed_disp_unit;
    if (zvSysInit.Enable_OBD) {
        // With OBD, a negative value means no reading and prints a dash. The distance is divided
        // by 1000, so 12345 shows as 12.3Km.
        s += g.gps_speed < 0 ? QString(" -Km/h ") : QString::asprintf("%3dKm/h ", g.gps_speed);
        s += g.gps_distance < 0 ? QString("    -Km") : QString::asprintf("%7.1fKm", g.gps_distance / 1000.0);
    } else {
        if (unit == 0)
            s += QString::asprintf("%3dKm/h ", g.gps_speed);
        else if (unit == 1)
            s += QString::asprintf("%3dmph ", g.gps_speed);
        // Without OBD the distance counts in tenths: 12345 shows as 1234.5. Values above 60000
        // after the division are shown as 0.
        double d = g.gps_distance / 10.0;
        if (d > 60000)
            d = 0;
        if (unit == 0)
            s += QString::asprintf("%7.1fKm", d);
        else if (unit == 1)
            s += QString::asprintf("%7.1fMi", d);
    }
    return s;
}

// The value is in tenths of a volt, so 124 gives "12.4V".
QString PreviewLayout::voltageLine(int adc)
{
    return QString::asprintf("%d.%01dV", adc / 10, adc % 10);
}

void PreviewLayout::setCurTimeStr()
{
    strTime = statusLine(CurTime, gGpsinfo);
    if (clockLabel)
        clockLabel->setText(strTime);
    // The label pads its fields with runs of spaces; simplified() reduces each run to one for the
    // published line.
    plat_status_publish("gui_live", "%s", strTime.simplified().toUtf8().constData());
}

void PreviewLayout::setVoltageStr()
{
    strVoltage = voltageLine(gGpsinfo.adc_value);
    if (VoltageLabel)
        VoltageLabel->setText(strVoltage);
}

void PreviewLayout::setTP2825_0_Str(int line)
{
    QLabel *l = line == 0 ? TP2825_Label : TP2825_Label_2;
    QString &s = line == 0 ? strTP2825 : strTP2825_2;
    if (line == 0)
        s = QString::asprintf("Brightness(%03d)  Contrast(%03d)  Saturation(%03d)", gTP2825Data.brightness,
                              gTP2825Data.contrast, gTP2825Data.saturation);
    else
        s = QString::asprintf("Hue(%03d)         Sharpness(%03d) ", gTP2825Data.hue, gTP2825Data.sharpness);
    if (!l)
        return;
    setLabel(Label_Clock, l, s);
    // Set after setLabel so that the larger size replaces the one given there.
    l->setFont(QFont(gFont.Family, 36, 75, false));
}

void PreviewLayout::setLabel(Label_Type type, QLabel *label, const QString &text)
{
    // Indexed by the label type, so the order must match that enum.
    static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignCenter};
    const Color &c = gColor.PreviewText;
    screen::styleLabel(label, screen::labelStyle(c.r, c.g, c.b), gFont.Size.PreviewDebug, 25, kAlign[type], text);
}

// Child labels are painted above anything paintEvent draws, so they would show through a notice
// unless emptied.
void PreviewLayout::emptyStatus()
{
    clockLabel->setText("");
    VoltageLabel->setText("");
}

void PreviewLayout::restoreStatus()
{
    setCurTimeStr();
    setLabel(Label_Clock, clockLabel, strTime);
    screen::placeLabel(clockLabel, 10, 250, 424, 272);
    setVoltageStr();
    setLabel(Label_Voltage, VoltageLabel, strVoltage);
    screen::placeLabel(VoltageLabel, 420, 250, 469, 272);
    // This has to be last: setLabel gives the labels the plain style, and the stale colouring
    // would be lost under it.
    styleStatus();
}

void PreviewLayout::styleStatus()
{
    const Color &c = gColor.PreviewText;
    const QString sheet = screen::polledStyle(c.r, c.g, c.b, statusStale);
    clockLabel->setStyleSheet(sheet);
    VoltageLabel->setStyleSheet(sheet);
}

void PreviewLayout::setParkingNotiDisplay()
{
    const Date_Config &a = ZvRec.Parking_StartTime;
    const Date_Config &b = ZvRec.Parking_StopTime;
    strpStart = QString::asprintf("%04d.%02d.%02d %02d:%02d", a.Year, a.Month, a.Day, a.Hour, a.Minute);
    strpStop = QString::asprintf("%04d.%02d.%02d %02d:%02d", b.Year, b.Month, b.Day, b.Hour, b.Minute);
    strpMot = QString::asprintf("%d", ZvRec.Parking_MotNum);
    strpEvt = QString::asprintf("%d", ZvRec.Parking_EvtNum);
    const Color &c = gColor.PreviewText;
    // Each row refers to its string without copying it, so the four strings are formatted before
    // the table is built.
    struct Row {
        QLabel *l;
        const QString &text;
        int r, g, b, size, weight, top;
    } rows[] = {
        {pStartLabel, strpStart, c.r, c.g, c.b, 23, 25, 51},
        {pMotLabel, strpMot, 255, 198, 0, 28, 75, 83},
        {pEvtLabel, strpEvt, 255, 0, 0, 28, 75, 115},
        {pStopLabel, strpStop, c.r, c.g, c.b, 23, 25, 147},
    };
    for (const Row &r : rows) {
        screen::styleLabel(r.l, screen::labelStyle(r.r, r.g, r.b), r.size, r.weight, Qt::AlignCenter, r.text);
        // Each row is 30 pixels high with both edges counted: the first runs from 51 to 80, the
        // next starts at 83.
        screen::placeLabel(r.l, 199, r.top, 462, r.top + 29);
    }
}

void PreviewLayout::RefreshPreviewPopup()
{
    screen::logLine("RefreshPreviewPopup", "");
    repaint();
}

// Refreshes the texts for a notice that is already up. It does not set PP_PARKING_NOTI, which
// paintNotices needs in order to draw the picture.
void PreviewLayout::restartParkingNotiDisplay()
{
    emptyStatus();
    setParkingNotiDisplay();
    repaint();
}

void PreviewLayout::clearParkingNotiDisplay()
{
    for (QLabel *l : {pStartLabel, pStopLabel, pEvtLabel, pMotLabel})
        l->setText("");
    // If the auto-format notice is waiting behind this one, the status texts must stay empty for
    // it.
    if (!(PreviewPopup & PP_AUTOFORMAT_NOTI))
        restoreStatus();
    // Cleared before repaint, because paintNotices reads the bit and would draw the notice again.
    PreviewPopup &= ~PP_PARKING_NOTI;
    repaint();
}

void PreviewLayout::restartAutoFormatNotiDisplay()
{
    emptyStatus();
    repaint();
}

void PreviewLayout::clearAutoFormatNotiDisplay()
{
    restoreStatus();
    PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
    repaint();
}

// Two flags keep the work small: flag_update rewrites the label texts, and flag_repaint redraws
// the icons. A new second alone needs only the texts.
void PreviewLayout::slotSec()
{
    flag_update = false;
    flag_repaint = false;
    emit GetPreviewInfo();
    if (initTimeUpdate() == 1)
        flag_update = true;
    // The style changes only when staleness flips, not on every tick.
    if (pollIsStale(SEND_ZV_GET_PREVIEW_INFO) != statusStale) {
        statusStale = !statusStale;
        styleStatus();
    }
    const _LCD_GPS_DATA &g = gGpsinfo;
    if (g.gps_stat != curGpsinfo.gps_stat || g.gps_speed != curGpsinfo.gps_speed ||
        g.gps_distance != curGpsinfo.gps_distance || g.adc_value != curGpsinfo.adc_value)
        flag_update = true;
    // The status letter also decides whether the driving icons appear, so a change needs a repaint
    // besides the new text.
    if (g.gps_stat != curGpsinfo.gps_stat)
        flag_repaint = true;
    if (zvSysInit.En_Wifi && (g.bWifiOn != curGpsinfo.bWifiOn || g.g_wifidongle_state != curGpsinfo.g_wifidongle_state))
        flag_repaint = true;
    // The icon is drawn only with both options enabled, so the change matters only then.
    if (zvSysInit.En_TMPS && zvSysInit.Enable_OBD && g.TPMS_Valid != curGpsinfo.TPMS_Valid)
        flag_repaint = true;
    if (flag_update || flag_repaint)
        curGpsinfo = gGpsinfo;
    countWarnings();
    // Rewriting the texts now would put them on top of the notice. Nothing is lost, since
    // restoreStatus builds them anew from the current data when the notice goes.
    if (underNotice())
        flag_update = false;
    if (flag_update) {
        setCurTimeStr();
        if (testMode()) {
            setTP2825_0_Str(0);
            setTP2825_0_Str(1);
        }
        setVoltageStr();
    }
    if (flag_repaint)
        repaint();
}

void PreviewLayout::paintEvent(QPaintEvent *)
{
    screen::fillBackground(this, gColor.Trans);
    QPainter p(this);
    p.setOpacity(1.0);
    if (FirstPreviewMd) {
        FirstPreviewMd = 0;
        screen::drawImage(p, gPreviewMd.Bg.img, 0, 0);
    }
    // Later calls paint over earlier ones, so notices cover icons and warnings, and the microphone
    // stays above the smaller popups.
    paintIcons(p);
    paintWarnings(p);
    paintNotices(p);
    if (!underNotice())
        screen::drawImage(p, zvSetupConfig.aud_input_vol ? gPreviewMd.Mic_On.img : gPreviewMd.Mic_Off.img, 187, 248);
}

void PreviewLayout::paintIcons(QPainter &p)
{
    const ICON_Config &home = gPreviewMd.Home;
    screen::drawImage(p, home.img, home.X, home.Y);
    const _LCD_GPS_DATA &g = gGpsinfo;
    if (zvSysInit.En_Wifi) {
        // A dongle state of 0 takes precedence, so the error picture is shown even if bWifiOn is
        // set.
        const QString &w = g.g_wifidongle_state == 0 ? gPreviewMd.Wifi_Err.img
                           : g.bWifiOn               ? gPreviewMd.Wifi_On.img
                                                     : gPreviewMd.Wifi_Off.img;
        screen::drawImage(p, w, 396, 20);
    }
    if (zvSysInit.En_KSC5078 && zvSysInit.Enable_OBD)
        screen::drawImage(p, gPreviewMd.OBD.img, 396, 88);
    if (zvSysInit.En_TMPS && zvSysInit.Enable_OBD)
        screen::drawImage(p, g.TPMS_Valid ? gTPMS.Enable.img : gTPMS.Disable.img, home.X, 98);
    if (zvSysInit.microSD == 0)
        screen::drawImage(p, gPreviewMd.Preview_mSD.img, 430, 208);
    if (Icon_FormatAlarm)
        screen::drawImage(p, gPreviewMd.Format_Alarm.img, 430, 174);
    // Both driving icons need the status 'A' and are left out otherwise.
    if (zvSysInit.En_onGPS && g.gps_stat == 'A') {
        const int f = zvSetupConfig.ongps_flag;
        // Flag values other than 1 and 2 show as off. The height scales with the panel: 272 rows
        // give 272 * 5 / 7 = 194.
        screen::drawImage(p,
                          f == 1   ? gPreviewMd.SafeMd.img
                          : f == 2 ? gPreviewMd.SafeOn.img
                                   : gPreviewMd.SafeOff.img,
                          home.X, g_lcdHeight * 5 / 7);
    }
    if (zvSysInit.En_EcoDrive && g.gps_stat == 'A') {
        const QString *eco[] = {&gPreviewMd.EcoOff.img, &gPreviewMd.EcoLow.img, &gPreviewMd.EcoMid.img};
        const int e = zvSetupConfig.EcoDriver_flag;
        // Flags 0 to 2 pick from the table and any other value shows the high picture, so the
        // index cannot leave the array.
        screen::drawImage(p, (e >= 0 && e <= 2) ? *eco[e] : gPreviewMd.EcoHigh.img, home.X, g_lcdHeight / 3);
    }
}

// Only the first matching notice is drawn, in this order of rank. The first two branches are the
// ones underNotice tests, so a new full-screen notice must be added in both places.
void PreviewLayout::paintNotices(QPainter &p)
{
    const IMAGE_Config &view = gPopup.ViewBg;
    if (PreviewPopup & PP_PARKING_NOTI) {
        screen::drawImage(p, gPreviewMd.ParkingNoti.img, 0, 0);
    } else if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
        screen::drawImage(p, gPreviewMd.AutoFormatNoti.img, 0, 0);
        if (gAutoFormatStarting) {
            screen::drawImage(p, gPopup.Bg.img, 0, 0);
            screen::drawImage(p, gMenuFotmat.DualStarting.img, 110, 63);
        }
    } else if (PreviewPopup & PP_FORMAT_ALARM) {
        screen::drawImage(p, view.img, view.X, view.Y);
        screen::drawImage(p, gPreviewMd.FormatAlarm_Popup.img, 103, 46);
    } else if (PreviewPopup & PP_OBD_ERROR) {
        screen::drawImage(p, view.img, view.X, view.Y);
        screen::drawImage(p, gPreviewMd.OBDerror_Popup.img, 103, 46);
    } else if (PreviewPopup & PP_ZOOM_CAL) {
        screen::drawCentred(p, gPreviewMd.Zoom_Cal.img, 0);
    } else if (PreviewPopup & PP_SCREEN_CAL) {
        screen::drawImage(p, gPreviewMd.Screen_Cal.img, 0, 0);
    } else if (PreviewPopup & PP_mSD) {
        screen::drawImage(p, view.img, view.X, view.Y);
        screen::drawImage(p, gPopup.noMSDcard.img, 103, 46);
    }
}
