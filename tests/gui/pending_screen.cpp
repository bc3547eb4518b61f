// The recording double of the screens.
#include "pending_screen.h"

#include "config.h"
#include "screen_table.h"

#include <QPainter>
#include <cstdio>

namespace {

// A null image is skipped, so a picture the skin lacks leaves whatever was painted there before.
void drawAt(QPainter &p, const QString &path, int x, int y)
{
    QImage img = skinImage(path);
    if (!img.isNull())
        p.drawImage(x, y, img);
}

void paintNothing(QPainter &) {}

// Live view: the home button, the notices of PreviewPopup and the microphone.
void paintPreview(QPainter &p)
{
    // The background is painted once after FirstPreviewMd is set. This paint clears the flag, and
    // later repaints add just the icons and notices.
    if (FirstPreviewMd) {
        FirstPreviewMd = 0;
        drawAt(p, gPreviewMd.Bg.img, 0, 0);
    }
    drawAt(p, gPreviewMd.Home.img, gPreviewMd.Home.X, gPreviewMd.Home.Y);
    if (zvSysInit.microSD == 0)
        drawAt(p, gPreviewMd.Preview_mSD.img, 430, 208);
    if (Icon_FormatAlarm)
        drawAt(p, gPreviewMd.Format_Alarm.img, 430, 174);
    // At most one notice is painted and the first match wins. With PP_PARKING_NOTI and PP_mSD both
    // set the parking picture shows, and the card popup has to wait until the parking bit is
    // cleared.
    if (PreviewPopup & PP_PARKING_NOTI) {
        drawAt(p, gPreviewMd.ParkingNoti.img, 0, 0);
    } else if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
        drawAt(p, gPreviewMd.AutoFormatNoti.img, 0, 0);
        if (gAutoFormatStarting) {
            drawAt(p, gPopup.Bg.img, 0, 0);
            drawAt(p, gMenuFotmat.DualStarting.img, 110, 63);
        }
    } else if (PreviewPopup & PP_FORMAT_ALARM) {
        drawAt(p, gPopup.ViewBg.img, gPopup.ViewBg.X, gPopup.ViewBg.Y);
        drawAt(p, gPreviewMd.FormatAlarm_Popup.img, 103, 46);
    } else if (PreviewPopup & PP_OBD_ERROR) {
        drawAt(p, gPopup.ViewBg.img, gPopup.ViewBg.X, gPopup.ViewBg.Y);
        drawAt(p, gPreviewMd.OBDerror_Popup.img, 103, 46);
    } else if (PreviewPopup & PP_ZOOM_CAL) {
        QImage z = skinImage(gPreviewMd.Zoom_Cal.img);
        // Centred by the picture's own size: on a 480 x 272 panel a 200 x 100 picture goes to x
        // 240 - 100 = 140 and y 136 - 50 = 86.
        if (!z.isNull())
            p.drawImage(g_lcdWidth / 2 - z.width() / 2, g_lcdHeight / 2 - z.height() / 2, z);
    } else if (PreviewPopup & PP_SCREEN_CAL) {
        drawAt(p, gPreviewMd.Screen_Cal.img, 0, 0);
    } else if (PreviewPopup & PP_mSD) {
        drawAt(p, gPopup.ViewBg.img, gPopup.ViewBg.X, gPopup.ViewBg.Y);
        drawAt(p, gPopup.noMSDcard.img, 103, 46);
    }
    // Painted last so that it lies over the other popups; the parking and auto-format notices go
    // without it.
    if (!(PreviewPopup & (PP_PARKING_NOTI | PP_AUTOFORMAT_NOTI)))
        drawAt(p, zvSetupConfig.aud_input_vol ? gPreviewMd.Mic_On.img : gPreviewMd.Mic_Off.img, 187, 248);
}

// Home menu, layout A.
void paintMenu(QPainter &p)
{
    const bool tovi = zvSysInit.g_Tovi != 0;
    if (zvSysInit.En_KSC5078)
        drawAt(p, tovi ? gHomeMenu.BgTovi_KS.img : gHomeMenu.Bg_KS.img, 0, 0);
    else
        drawAt(p, tovi ? gHomeMenu.BgTovi.img : gHomeMenu.Bg.img, 0, 0);
    // Either flag, En_KSC5078 or Enable_OBD, is enough to keep the format picture away.
    if (!zvSysInit.En_KSC5078 && !zvSysInit.Enable_OBD)
        drawAt(p, gHomeMenu.Format.img, 346, 63);
}

void paintSaver(QPainter &p)
{
    drawAt(p, gScreensaver.Bg.img, 0, 0);
}

struct PendingRow {
    Md_Mode md;
    void (*paint)(QPainter &);
};

// What each stand-in paints; the rest of a mode's row is in the builders table.
const PendingRow kRows[] = {
    {Md_Preview_On, paintPreview},
    {Md_ScreenSaver, paintSaver},
    {Md_Menu, paintMenu},
};

// A mode without a row gets paintNothing, not null, so paintEvent can call the result untested.
void (*painterOf(Md_Mode md))(QPainter &)
{
    for (const PendingRow &r : kRows)
        if (r.md == md)
            return r.paint;
    return paintNothing;
}

} // namespace

PendingScreen::PendingScreen(QWidget *parent, Md_Mode m) : QWidget(parent), md(m)
{
    // Equal minimum and maximum sizes pin the preview, so the resize at the end cannot take it
    // away from g_lcdWidth x g_lcdHeight.
    if (md == Md_Preview_On) {
        OSKE_LOG("Preview Layout Constructor\n");
        setMinimumSize(g_lcdWidth, g_lcdHeight);
        setMaximumSize(g_lcdWidth, g_lcdHeight);
    } else {
        printf("==== OSKE ==== %s] Start\n", className());
    }
    resize(gLcd.Width, gLcd.Height);
}

// A mode missing from the screen table gives an empty text, which keeps the %s of the log lines
// valid.
const char *PendingScreen::className() const
{
    const ScreenRow *row = screenRow(md);
    return row ? row->cls : "";
}

void PendingScreen::called(const QString &what)
{
    // Recorded before the repaint, so the entry is already there if painting runs inside this
    // call.
    calls_ << what;
    repaint();
}

void PendingScreen::touchEvent(int type, int x, int y)
{
    printf("==== OSKE ==== %s] touchEvent type=%d x=%d y=%d\n", className(), type, x, y);
    calls_ << QString("touchEvent(%1,%2,%3)").arg(type).arg(x).arg(y);
}

// The list leaves for the menu when recording runs (the rest of its exit is
// the list screen's).
void PendingScreen::FileListExit()
{
    calls_ << "FileListExit";
    if (gStatusRec != 0) {
        // The view command goes out before the exit, and a test that records both signals sees
        // them in that order.
        emit PlayerSendCmd(vcmd_VIEW);
        emit pressMainMenuExit(Md_Menu);
    }
}

void PendingScreen::clearParkingNotiDisplay()
{
    calls_ << "clearParkingNotiDisplay";
    // The bit must go before the repaint, because paintPreview picks its notice from PreviewPopup.
    PreviewPopup &= ~PP_PARKING_NOTI;
    repaint();
}

void PendingScreen::clearAutoFormatNotiDisplay()
{
    calls_ << "clearAutoFormatNotiDisplay";
    PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
    repaint();
}

void PendingScreen::paintEvent(QPaintEvent *)
{
    const ScreenRow *row = screenRow(md);
    // Modes whose row has video set are filled with gColor.Trans, others and unknown modes with
    // gColor.Bg. The alpha is fixed at 255, so both fills are opaque.
    const Color &c = (row && row->video) ? gColor.Trans : gColor.Bg;
    QPalette pal = palette();
    pal.setBrush(backgroundRole(), QBrush(QColor(c.r, c.g, c.b, 255)));
    setPalette(pal);
    setAutoFillBackground(true);
    QPainter p(this);
    p.setOpacity(1.0);
    painterOf(md)(p);
}
