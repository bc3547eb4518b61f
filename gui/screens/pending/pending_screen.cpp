// The stand-in screens and their one table.
#include "pending_screen.h"

#include "config.h"

#include <QPainter>
#include <cstdio>

namespace {

// SIGNAL and SLOT turn a signature into plain text that connect matches at run time, so a
// misspelled one still compiles and only fails when the connection is made.
const char *const kExit = SIGNAL(pressMainMenuExit(Md_Mode));
const char *const kSys = SIGNAL(SystemSendCmd(zvSystem_cmd));
const char *const kPlayer = SIGNAL(PlayerSendCmd(zvVideo_cmd));
const char *const kPreview = SIGNAL(GetPreviewInfo());
const char *const kAcc = SIGNAL(GetAccStatus());

#define LINK_EXIT {kExit, SLOT(slotpressMainMenuExit(Md_Mode))}
#define LINK_SYS {kSys, SLOT(slotSystemSendCmd(zvSystem_cmd))}
#define LINK_PLAYER {kPlayer, SLOT(slotPlayerSendCmd(zvVideo_cmd))}
#define LINK_PREVIEW {kPreview, SLOT(slotGetPreviewInfo())}
#define LINK_ACC {kAcc, SLOT(slotGetAccStatus())}
// A null signal ends a table. Whoever walks one has no count to go by, so each array below has to
// finish with LINK_END.
#define LINK_END {nullptr, nullptr}

// Modes without connections share this table, so their row still gives a valid pointer to an empty
// list instead of null.
const ScreenLink kNone[] = {LINK_END};
const ScreenLink kPreviewOn[] = {LINK_PREVIEW, LINK_END};
// There is no LINK_EXIT here, so a pressMainMenuExit emitted by the forced format screen is not
// connected through this table.
const ScreenLink kForced[] = {{SIGNAL(goFormat(int)), SLOT(slotgoFormat(int))}, LINK_SYS, LINK_END};
const ScreenLink kSaver[] = {LINK_SYS, LINK_PREVIEW, LINK_END};
const ScreenLink kExitPlayerSys[] = {LINK_EXIT, LINK_PLAYER, LINK_SYS, LINK_END};
const ScreenLink kVolt[] = {LINK_EXIT, LINK_SYS, LINK_PREVIEW,
                            {SIGNAL(SendSaveVoltCorrection(int)), SLOT(slotSendSaveVoltCorrection(int))}, LINK_END};
const ScreenLink kExitOnly[] = {LINK_EXIT, LINK_END};
const ScreenLink kList[] = {LINK_EXIT, {SIGNAL(goPlayVideo(QString)), SLOT(slotgoPlayVideo(QString))}, LINK_PLAYER,
                            LINK_SYS, LINK_END};
const ScreenLink kPlayback[] = {LINK_EXIT, LINK_PLAYER, LINK_END};
const ScreenLink kKs[] = {LINK_EXIT, LINK_PLAYER, LINK_SYS,
                          {SIGNAL(Check_IntegrityFile(QString)), SLOT(slotCheck_IntegrityFile(QString))},
                          {SIGNAL(Check_DetectDeletionFile(int)), SLOT(slotCheck_DetectDeletionFile(int))}, LINK_END};
const ScreenLink kTime[] = {LINK_EXIT, {SIGNAL(SetTimeOrGMT(ZvTimeGMT_Set)), SLOT(slotSetTimeOrGMT(ZvTimeGMT_Set))},
                            LINK_SYS, LINK_END};
const ScreenLink kMenuFormat[] = {
    LINK_EXIT, {SIGNAL(goFormat(int)), SLOT(slotgoFormat(int))}, LINK_SYS, LINK_ACC,
    {SIGNAL(CheckAndSaveSetup_AutoFormatConfig()), SLOT(slotCheckAndSaveSetup_AutoFormatConfig())}, LINK_END};
const ScreenLink kExitSys[] = {LINK_EXIT, LINK_SYS, LINK_END};
const ScreenLink kObd[] = {LINK_EXIT, LINK_SYS, {SIGNAL(GetObdInfo()), SLOT(slotGetObdInfo())}, LINK_END};
const ScreenLink kTpms[] = {LINK_EXIT, LINK_SYS, {SIGNAL(GetTpmsInfo()), SLOT(slotGetTpmsInfo())}, LINK_END};
const ScreenLink kExitSysAcc[] = {LINK_EXIT, LINK_SYS, LINK_ACC, LINK_END};
const ScreenLink kFunc[] = {LINK_EXIT, LINK_SYS, {SIGNAL(Req_ADAS_GSensorCal()), SLOT(slotReq_ADAS_GSensorCal())},
                            LINK_END};
// Shared by the SetupAdd and SetupLCD rows, so a link added here reaches both screens. The first
// slot has no "slot" prefix, unlike its neighbours, and the text must keep that spelling to match.
const ScreenLink kLcd[] = {LINK_EXIT, LINK_SYS,
                           {SIGNAL(SetRestartTimerLcdAutoOff()), SLOT(RestartTimerLcdAutoOff())},
                           {SIGNAL(SendSetLcdBright(int)), SLOT(slotSendSetLcdBright(int))}, LINK_END};
const ScreenLink kTscal[] = {LINK_EXIT, LINK_SYS, {SIGNAL(RetryInitCalibration()), SLOT(slotRetryInitCalibration())},
                             {SIGNAL(reqSetSync()), SLOT(slotSetSync())}, LINK_END};

// Draws a skin picture with its top left corner at x, y. A picture that gives a null image is
// skipped, which leaves that spot as it was.
void drawAt(QPainter &p, const QString &path, int x, int y)
{
    QImage img = skinImage(path);
    if (!img.isNull())
        p.drawImage(x, y, img);
}

// Rows without a picture of their own point here, so paintEvent can call row.paint without a null
// check and such a screen shows just its background.
void paintNothing(QPainter &) {}

// Live view: the home button, the notices of PreviewPopup and the microphone.
void paintPreview(QPainter &p)
{
    // One-shot flag: the background is drawn by the first paint after the flag is set, and
    // clearing it here keeps later paints from drawing it again.
    if (FirstPreviewMd) {
        FirstPreviewMd = 0;
        drawAt(p, gPreviewMd.Bg.img, 0, 0);
    }
    drawAt(p, gPreviewMd.Home.img, gPreviewMd.Home.X, gPreviewMd.Home.Y);
    if (zvSysInit.microSD == 0)
        drawAt(p, gPreviewMd.Preview_mSD.img, 430, 208);
    if (Icon_FormatAlarm)
        drawAt(p, gPreviewMd.Format_Alarm.img, 430, 174);
    // The notices exclude each other and the first matching bit wins. With PP_PARKING_NOTI and
    // PP_mSD both set only the parking notice is drawn, and the card popup shows at the first
    // repaint after the parking bit is cleared.
    if (PreviewPopup & PP_PARKING_NOTI) {
        drawAt(p, gPreviewMd.ParkingNoti.img, 0, 0);
    } else if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
        drawAt(p, gPreviewMd.AutoFormatNoti.img, 0, 0);
        // Drawn after the notice so that the starting popup lies on top of it.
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
        // Loaded here instead of through drawAt because centring needs the picture's own size. On
        // a panel 480 wide, a picture 200 wide starts at 240 - 100 = 140.
        QImage z = skinImage(gPreviewMd.Zoom_Cal.img);
        if (!z.isNull())
            p.drawImage(g_lcdWidth / 2 - z.width() / 2, g_lcdHeight / 2 - z.height() / 2, z);
    } else if (PreviewPopup & PP_SCREEN_CAL) {
        drawAt(p, gPreviewMd.Screen_Cal.img, 0, 0);
    } else if (PreviewPopup & PP_mSD) {
        drawAt(p, gPopup.ViewBg.img, gPopup.ViewBg.X, gPopup.ViewBg.Y);
        drawAt(p, gPopup.noMSDcard.img, 103, 46);
    }
    // The parking and auto-format notices hide the microphone. Under the other popups it is still
    // drawn, and last, so it stays on top of them.
    if (!(PreviewPopup & (PP_PARKING_NOTI | PP_AUTOFORMAT_NOTI)))
        drawAt(p, zvSetupConfig.aud_input_vol ? gPreviewMd.Mic_On.img : gPreviewMd.Mic_Off.img, 187, 248);
}

// Home menu, layout A.
void paintMenu(QPainter &p)
{
    const bool tovi = zvSysInit.g_Tovi != 0;
    // Two flags choose one of four backgrounds: En_KSC5078 picks the pair, and g_Tovi picks the
    // picture within it.
    if (zvSysInit.En_KSC5078)
        drawAt(p, tovi ? gHomeMenu.BgTovi_KS.img : gHomeMenu.Bg_KS.img, 0, 0);
    else
        drawAt(p, tovi ? gHomeMenu.BgTovi.img : gHomeMenu.Bg.img, 0, 0);
    // The Format picture is laid over the background only when neither KSC5078 nor OBD is enabled.
    if (!zvSysInit.En_KSC5078 && !zvSysInit.Enable_OBD)
        drawAt(p, gHomeMenu.Format.img, 346, 63);
}

void paintSaver(QPainter &p)
{
    drawAt(p, gScreensaver.Bg.img, 0, 0);
}

// What one mode needs to stand in for its screen. The paint pointer is called unchecked, so it
// must not be null.
struct PendingRow {
    Md_Mode md;
    const char *cls;
    const ScreenLink *links;
    void (*paint)(QPainter &);
    bool video; // the video layer shows through (gColor.Trans)
};

// rowOf finds a row by its position and does not compare the md field, so the rows must stay in
// the order of Md_Mode. A new mode needs its row at the matching place.
const PendingRow kRows[] = {
    {Md_Init, "", kNone, paintNothing, false},
    {Md_Preview_On, "PreviewLayout", kPreviewOn, paintPreview, true},
    {Md_Preview_Rrear, "PreviewRear", kNone, paintNothing, true},
    {Md_ForcedFormat, "ForcedFormatWindow", kForced, paintNothing, false},
    {Md_ScreenSaver, "ScreenSaverWindow", kSaver, paintSaver, false},
    {Md_ZvUpdate, "UpdateWindow", kExitPlayerSys, paintNothing, false},
    {Md_ZvVoltCorrection, "VoltCorrectionWindow", kVolt, paintNothing, false},
    {Md_ZvLowPower, "LowWindow", kExitPlayerSys, paintNothing, false},
    {Md_ZvPowerDown, "PowerWindow", kExitOnly, paintNothing, false},
    {Md_Menu, "MenuWindow", kExitPlayerSys, paintMenu, false},
    {Md_List, "ListViewWindow", kList, paintNothing, false},
    {Md_Playback, "PlayerView", kPlayback, paintNothing, true},
    {Md_KSC5078, "KSC5078Window", kKs, paintNothing, false},
    {Md_TimeSet, "TimeZoneWindow", kTime, paintNothing, false},
    {Md_MenuFormat, "MenuFormatWindow", kMenuFormat, paintNothing, false},
    {Md_Manual, "ManualWindow", kExitSys, paintNothing, false},
    {Md_OBD, "OBDWindow", kObd, paintNothing, false},
    {Md_TPMS, "TPMSWindow", kTpms, paintNothing, false},
    {Md_SetupMain, "SetupMainWindow", kExitSys, paintNothing, false},
    {Md_SetupVideo, "SetupVideoWindow", kExitSysAcc, paintNothing, false},
    {Md_SetupFunc, "SetupFuncWindow", kFunc, paintNothing, false},
    {Md_SetupFunc_Gsensor, "SetupFuncGsensor", kExitSys, paintNothing, false},
    {Md_SetupFunc_SDconfig, "SetupFuncSDconfig", kExitSysAcc, paintNothing, false},
    {Md_SetupFunc_Motion, "SetupFuncMotion", kExitSys, paintNothing, false},
    {Md_SetupAdd, "SetupAddWindow", kLcd, paintNothing, false},
    {Md_SetupAdd_CutOff, "SetupAddCutoff", kExitSys, paintNothing, false},
    {Md_SetupOBD, "SetupOBDWindow", kExitSys, paintNothing, false},
    {Md_SetupOBD_Eco, "SetupOBDEco", kExitSys, paintNothing, false},
    {Md_SetupAudio, "SetupAudioWindow", kExitSys, paintNothing, false},
    {Md_SetupAdas, "SetupAdasWindow", kExitSys, paintNothing, false},
    {Md_SetupLCD, "SetupLcdWindow", kLcd, paintNothing, false},
    {Md_SetupLCD_Tscal, "SetupLcdTscal", kTscal, paintNothing, false},
};
// This catches a missing or surplus row at compile time. It compares counts only, so two swapped
// rows would still pass.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == Md_Max, "one row per mode");

// Gives the row of a mode without ever reading past the table. A value outside the range, such as
// Md_Max, gets the Md_Init row: an empty name, no links and nothing painted.
const PendingRow &rowOf(Md_Mode md)
{
    return kRows[(md > Md_Init && md < Md_Max) ? md : Md_Init];
}

} // namespace

// The result points into static tables, so the caller must not free it and may keep it. It is not
// null even for an unknown mode, whose list is simply empty.
const ScreenLink *pendingScreenLinks(Md_Mode md)
{
    return rowOf(md).links;
}

PendingScreen::PendingScreen(QWidget *parent, Md_Mode m) : QWidget(parent), md(m)
{
    // Equal minimum and maximum sizes pin the preview to the panel size. The resize below is then
    // held to those limits, while the other screens take the gLcd size.
    if (md == Md_Preview_On) {
        OSKE_LOG("Preview Layout Constructor\n");
        setMinimumSize(g_lcdWidth, g_lcdHeight);
        setMaximumSize(g_lcdWidth, g_lcdHeight);
    } else {
        printf("==== OSKE ==== %s] Start\n", className());
    }
    resize(gLcd.Width, gLcd.Height);
}

const char *PendingScreen::className() const
{
    return rowOf(md).cls;
}

void PendingScreen::touchEvent(int type, int x, int y)
{
    printf("==== OSKE ==== %s] touchEvent type=%d x=%d y=%d\n", className(), type, x, y);
}

void PendingScreen::clearParkingNotiDisplay()
{
    // The bit has to go before repaint, because paintPreview reads PreviewPopup to choose the
    // notice. The other bits stay, so a notice of lower rank can appear now.
    PreviewPopup &= ~PP_PARKING_NOTI;
    repaint();
}

void PendingScreen::clearAutoFormatNotiDisplay()
{
    PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
    repaint();
}

// Picks the background colour from the row and then hands the painter to the row's paint function,
// so one class can show every mode.
void PendingScreen::paintEvent(QPaintEvent *)
{
    const PendingRow &row = rowOf(md);
    const Color &c = row.video ? gColor.Trans : gColor.Bg;
    QPalette pal = palette();
    // The alpha is 255 for gColor.Trans as well: the video shows through because of the colour
    // itself, not through Qt transparency.
    pal.setBrush(backgroundRole(), QBrush(QColor(c.r, c.g, c.b, 255)));
    setPalette(pal);
    setAutoFillBackground(true);
    QPainter p(this);
    p.setOpacity(1.0);
    row.paint(p);
}
