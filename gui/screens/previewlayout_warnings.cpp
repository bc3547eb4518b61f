// The live view's driver-assistance and speed-camera warnings.
#include "previewlayout.h"

#include <cstdio>

namespace
{

// Selects the offsets inside the frame: RowSecond moves the picture, RowSign48 moves the speed
// sign, RowPicture uses the common place for both.
enum SpeedRow { RowPicture, RowSecond, RowSign48 };

// One row says what paintOnGps draws for a camera code. The images are pointers to members, so the
// table stays constant while gPreviewMd is read at the time of painting.
struct CameraKind {
    // kindcode * 100 + subcode: kindcode 1 with subcode 12 gives 112.
    int kind;
    const Img_Config PreviewMd_Config::*frame;
    const Img_Config PreviewMd_Config::*picture; // null: none
    bool sign;
    int distanceForm; // 0 none, 1 first form, 2 second form
    SpeedRow row;
};

using P = PreviewMd_Config;
const CameraKind kKinds[] = {
    {100, &P::ONGPS_R_1, &P::ONGPS_1_0, true, 1, RowPicture},
    {102, &P::ONGPS_R_1, &P::ONGPS_1_2, true, 1, RowPicture},
    {112, &P::ONGPS_R_1, &P::ONGPS_1_12, true, 1, RowPicture},
    {113, &P::ONGPS_R_1, &P::ONGPS_1_12, true, 1, RowPicture},
    {700, &P::ONGPS_R_1, &P::ONGPS_7_0, true, 1, RowPicture},
    {500, &P::ONGPS_R_1, &P::ONGPS_3_0, true, 0, RowPicture},
    {4800, &P::ONGPS_R_5, nullptr, true, 1, RowSign48},
    {5000, &P::ONGPS_R_2, &P::ONGPS_10_0, false, 2, RowSecond},
    {200, &P::ONGPS_R_2, &P::ONGPS_2_0, false, 2, RowSecond},
    {118, &P::ONGPS_R_2, &P::ONGPS_1_18, false, 2, RowSecond},
    {400, &P::ONGPS_R_2, &P::ONGPS_4_0, false, 2, RowSecond},
    {404, &P::ONGPS_R_2, &P::ONGPS_4_4, false, 2, RowSecond},
    {4600, &P::ONGPS_R_2, &P::ONGPS_46_0, false, 2, RowSecond},
    {4900, &P::ONGPS_R_2, &P::ONGPS_49_0, false, 2, RowSecond},
    {600, &P::ONGPS_R_3, &P::ONGPS_6_0, false, 2, RowSecond},
    {606, &P::ONGPS_R_3, &P::ONGPS_6_6, false, 2, RowSecond},
    {117, &P::ONGPS_R_3, &P::ONGPS_1_17, false, 2, RowSecond},
};

// Returns null for a code without a row, and paintOnGps then draws nothing at all, not even a
// frame.
const CameraKind *findKind(int kind)
{
    // 300 has no row of its own and is drawn exactly like 500.
    if (kind == 300)
        kind = 500;
    for (const CameraKind &k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

} // namespace

void PreviewLayout::drawOnGPS_SPEEDImage(QPainter *p, int size, int x, int y, int speed)
{
    // Both tables run from 30 to 110 in steps of ten and are indexed alike, so an entry added to
    // one needs its partner in the other and a change to the range test below.
    static const Img_Config P::*kLarge[] = {&P::ONGPS_L_30, &P::ONGPS_L_40,  &P::ONGPS_L_50,
                                            &P::ONGPS_L_60, &P::ONGPS_L_70,  &P::ONGPS_L_80,
                                            &P::ONGPS_L_90, &P::ONGPS_L_100, &P::ONGPS_L_110};
    static const Img_Config P::*kSmall[] = {&P::ONGPS_s_30, &P::ONGPS_s_40,  &P::ONGPS_s_50,
                                            &P::ONGPS_s_60, &P::ONGPS_s_70,  &P::ONGPS_s_80,
                                            &P::ONGPS_s_90, &P::ONGPS_s_100, &P::ONGPS_s_110};
    if (speed < 30 || speed > 110 || speed % 10 != 0)
        return;
    // 80 gives 8 - 3 = 5, the sixth entry, which is the 80 sign. Values such as 55 or 120 have
    // already returned, so the index stays within 0 to 8.
    const int i = speed / 10 - 3;
    screen::drawImage(*p, (gPreviewMd.*(size == 0 ? kLarge[i] : kSmall[i])).img, x, y);
}

void PreviewLayout::drawText(QPainter *p, int distance, int x, int y, int width, int colour)
{
    // Only up to three digits are shown; returning here also keeps strDistance from changing.
    if (distance == 0 || distance >= 1000)
        return;
    strDistance = QString::asprintf("%dm", distance);
    const bool wide = g_lcdWidth == 800;
    // The caller goes on using the same painter, so pen and font are put back afterwards.
    p->save();
    p->setPen(colour == 0 ? QColor(Qt::black) : QColor(210, 210, 210));
    p->setFont(QFont(gFont.Family, wide ? 30 : 20, 75, false));
    p->drawText(QRect(x, y, width, wide ? 32 : 24), Qt::AlignCenter, strDistance);
    p->restore();
}

void PreviewLayout::paintWarnings(QPainter &p)
{
    // The icons sit in the Home column, a third of the way down: on a 272-line LCD at y = 90, with
    // the lane icon 34 lower at 124.
    const int home = gPreviewMd.Home.X;
    if (PreviewPopup & PP_ADAS_ICON_ON) {
        screen::drawImage(p, gPreviewMd.ADAS_BG.img, home, g_lcdHeight / 3);
        if (zvSetupConfig.ADAS_LDWS_Speed != 0)
            screen::drawImage(p, gPreviewMd.ADAS_LDWS.img, home, g_lcdHeight / 3 + 34);
    }
    if (PreviewPopup & PP_LDWS_ON)
        paintLanes(p);
    // The collision picture and the camera sign share the middle of the screen, so the collision
    // warning wins. The camera sign also waits for gps_stat 'A', the NMEA mark of a valid fix.
    if (PreviewPopup & PP_FCWS_ON)
        screen::drawCentred(p, g_FCWS_color == 1 ? gPreviewMd.ADAS_yellow.img : gPreviewMd.ADAS_red.img, 18);
    else if ((PreviewPopup & PP_ONGPS_ON) && gGpsinfo.gps_stat == 'A')
        paintOnGps(p);
}

void PreviewLayout::paintLanes(QPainter &p)
{
    const GUI_ADAS_MSG &a = ZvADAS;
    QPen pen;
    pen.setWidth(8);
    pen.setStyle(Qt::DashLine);
    pen.setCapStyle(Qt::SquareCap);
    // Both lane lines share the heights mi_BtmY and mi_TopY and differ in x. ADAS_Detect 1 turns
    // the left one red, 2 the right one; otherwise they are blue.
    if (a.mb_DspLft) {
        printf("==== OSKE ==== %s] display 1: x y(%d %d) (%d %d)\n", "paintEvent", a.mi_LftBtmX, a.mi_BtmY,
               a.mi_LftTopX, a.mi_TopY);
        pen.setColor(a.ADAS_Detect == 1 ? Qt::red : Qt::blue);
        p.setPen(pen);
        p.drawLine(a.mi_LftBtmX, a.mi_BtmY, a.mi_LftTopX, a.mi_TopY);
    }
    if (a.mb_DspRht) {
        pen.setColor(a.ADAS_Detect == 2 ? Qt::red : Qt::blue);
        p.setPen(pen);
        p.drawLine(a.mi_RhtBtmX, a.mi_BtmY, a.mi_RhtTopX, a.mi_TopY);
    }
    // Started only when no countdown is running, so repeated paints during a warning do not
    // prolong it. After six ticks countWarnings clears ADAS_Detect, and the next paint shows blue
    // again.
    if ((a.ADAS_Detect == 1 || a.ADAS_Detect == 2) && ldws_refresh_count == 0) {
        ldws_refresh_count = 6;
        screen::logLine("paintEvent", "ldws_refresh_count=6 setting\n");
    }
}

void PreviewLayout::paintOnGps(QPainter &p)
{
    // The hidden half draws nothing but must still load its two ticks, or countWarnings would have
    // nothing to count and the sign would never come back.
    if (ongps_blink == 0) {
        if (ongps_blink_count == 0)
            ongps_blink_count = 2;
        return;
    }
    if (ongps_blink == 1 && ongps_blink_count == 0)
        ongps_blink_count = 4;
    const CameraKind *k = findKind(ZvOnGPS.kindcode * 100 + ZvOnGPS.subcode);
    if (!k)
        return;
    // The position comes from the size of ONGPS_R_1 even when the row draws another frame, so all
    // offsets below start from one corner. A 200 x 180 frame on a 480 x 272 LCD would start at x =
    // 240 - 100 = 140, y = 136 - 90 - 18 = 28.
    const QImage frame1 = skinImage(gPreviewMd.ONGPS_R_1.img);
    const int W = frame1.width(), H = frame1.height();
    const int x = g_lcdWidth / 2 - W / 2, y = g_lcdHeight / 2 - H / 2 - 18;
    const bool wide = g_lcdWidth == 800;
    const QPoint pic = wide ? QPoint(60, 71) : QPoint(36, 42);
    const QPoint sign = wide ? QPoint(75, 120) : QPoint(45, 72);
    const QPoint second = wide ? QPoint(50, 106) : QPoint(31, 65);
    const QPoint sign48 = wide ? QPoint(75, 116) : QPoint(45, 70);
    screen::drawImage(p, (gPreviewMd.*(k->frame)).img, x, y);
    if (k->picture) {
        const QPoint off = k->row == RowSecond ? second : pic;
        screen::drawImage(p, (gPreviewMd.*(k->picture)).img, x + off.x(), y + off.y());
    }
    if (k->sign) {
        const QPoint off = k->row == RowSign48 ? sign48 : sign;
        drawOnGPS_SPEEDImage(&p, 0, x + off.x(), y + off.y(), ZvOnGPS.limitspeed);
    }
    // The two forms differ only on the 800-pixel LCD, where the first sits 74 pixels above the
    // frame's bottom edge. With a frame 180 high that is y + 106, against y + 120 for two thirds.
    if (k->distanceForm == 1)
        drawText(&p, ZvOnGPS.distance, x, wide ? y + H - 74 : y + (2 * H) / 3, W, 0);
    else if (k->distanceForm == 2)
        drawText(&p, ZvOnGPS.distance, x, y + (2 * H) / 3, W, 0);
}

// One call is one tick. Each counter is tested for 0 before it is decremented, so an idle one
// stays at 0.
void PreviewLayout::countWarnings()
{
    if (ldws_refresh_count != 0) {
        ldws_refresh_count--;
        printf("==== OSKE ==== %s] ldws_refresh_count=%d\n\n", "slotSec", ldws_refresh_count);
        if (ldws_refresh_count == 0) {
            ZvADAS.ADAS_Detect = 0;
            flag_repaint = true;
            screen::logLine("slotSec", "req repaint\n");
        }
    }
    // This comes before the blink step on purpose of order: clearing ongps_blink_count here keeps
    // the step below from flipping the state 2 just set.
    if (ongps_blink_warning_count != 0 && --ongps_blink_warning_count == 0) {
        screen::logLine("slotSec", "ongps_blink=2\n");
        ongps_blink_count = 0;
        ongps_blink = 2;
        flag_repaint = true;
    }
    // 1 - ongps_blink swaps hidden and shown. The count is left at 0 and the requested repaint
    // loads the next one, giving four ticks shown, then two hidden.
    if (ongps_blink_count != 0 && --ongps_blink_count == 0 && (ongps_blink == 0 || ongps_blink == 1)) {
        ongps_blink = 1 - ongps_blink;
        flag_repaint = true;
    }
    // The picture goes when the timer reaches 1, not 0: started at 5 it is removed on the fourth
    // tick, and the fifth merely brings the timer to rest.
    if (g_Timer_fcws != 0 && --g_Timer_fcws == 1) {
        PreviewPopup &= ~PP_FCWS_ON;
        screen::logLine("slotSec", "PreviewPopup &= ~PP_FCWS_ON;");
        flag_repaint = true;
    }
}
