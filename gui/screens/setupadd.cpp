/*
 * Shows a row of setting tiles, with popups for the factory reset and for the rear camera setting,
 * and changes zvSetupConfig directly. A release goes to the open popup first, then to the back and
 * home corners, then to the tiles; popup answers and tiles both end in SetAddSub, which applies
 * the change and repaints. LoadingDefaultSetup overwrites the same settings and sends signals for
 * the LCD values that changed.
 */
#include "setupadd.h"

#include "touch_areas.h"

#include <cstring>

namespace
{

// The items exist on three models only.
bool hasItems()
{
    return zvSysInit.Model_ID >= 18 && zvSysInit.Model_ID <= 20;
}

// Both the picture and the touch check ask this, so a rear LED that cannot be used is shown off
// and ignores taps.
bool rearLedUsable()
{
    return zvSysInit.Rearcam_Connect != 0 && zvSysInit.En_extRled == 0;
}

bool parked()
{
    return ZvRec.Mode == REC_MODE_PARKING;
}

// Any value other than 0 counts as set and becomes 0.
void flip(uint32_t &v)
{
    v = v == 0 ? 1 : 0;
}

} // namespace

SetupAddWindow::SetupAddWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupAddWindow");
    resize(gLcd.Width, gLcd.Height);
    Popup_Mode = Popup_None;
    ongps_versionLabel = new QLabel(this);
    ongps_VersionSetStrLabel();
    screen::logLine("paintWidget");
}

SetupAddWindow::~SetupAddWindow()
{
    // Deleting a child also takes it out of its parent's list, so QWidget does not delete it
    // again.
    delete ongps_versionLabel;
}

void SetupAddWindow::ongps_VersionSetStrLabel()
{
    // The version arrives as 16 bytes that may lack their NUL.
    const size_t n = strnlen(onGPSInfoVer.ver, sizeof onGPSInfoVer.ver);
    // Without the feature or a version the label keeps its empty text.
    if (zvSysInit.En_onGPS == 0 || n == 0)
        return;
    // Passing the length keeps fromLatin1 from searching for a NUL beyond the 16 bytes.
    const QString text = QString("safe:%1 ").arg(QString::fromLatin1(onGPSInfoVer.ver, int(n)));
    const bool wide = g_lcdWidth == 800;
    screen::styleLabel(ongps_versionLabel, screen::labelStyle(186, 192, 236), wide ? 20 : 12, 25, Qt::AlignRight,
                       text);
    const int w = wide ? 2576 : 1552;
    // The label is wider than the LCD and starts left of it, at 800 - 2576 = -1776 on the wide
    // model. Its right edge meets the LCD's, so the right-aligned text ends there.
    ongps_versionLabel->setGeometry(g_lcdWidth - w, g_lcdHeight - 26, w, 26);
}

void SetupAddWindow::paintItems(QPainter &p)
{
    const SetupAdd_Main &m = gSetupAdd.Main;
    const CONFIG_DATA &c = zvSetupConfig;
    screen::drawImage(p, m.Menu.img, 20, 86);
    // With OBD the cut-off tile looks disabled, and touchEvent does not open it.
    screen::drawImage(p, zvSysInit.Enable_OBD == 0 ? m.Cutoff_En.img : m.Cutoff_Disable.img, 20, 86);
    screen::drawImage(p, c.ledoff == 0 ? m.LED_On.img : m.LED_Off.img, 108, 86);
    screen::drawImage(p, rearLedUsable() && c.ledoff_rear == 0 ? m.rearLED_On.img : m.rearLED_Off.img, 196, 86);
    const Img_Config &rear = zvSysInit.Rearcam_Connect == 0 ? m.UseRear_Dis
                             : c.parking_rear_off == 0     ? m.UseRear_On
                                                           : m.UseRear_Off;
    screen::drawImage(p, rear.img, 284, 86);
    screen::drawImage(p, m.Factory.img, 372, 86);
}

void SetupAddWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupAddWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupAdd_Main &m = gSetupAdd.Main;
    setup::paintLayers(p, m.Title, nullptr);
    if (hasItems())
        paintItems(p);
    // Drawn last so that the popup covers the tiles.
    if (Popup_Mode != Popup_None) {
        screen::drawImage(p, gPopup.Bg.img, 0, 0);
        screen::drawImage(p, Popup_Mode == Popup_Factory ? m.Factory_Popup.img : m.UseRear_Popup.img, 110, 63);
    }
}

// The factory popup answers yes or no, the rear camera one just OK. A touch beside the buttons
// leaves md at AddMd_MAIN, so the popup stays open without a click.
void SetupAddWindow::touchPopup(int x, int y)
{
    Add_Md md = AddMd_MAIN;
    const int answer = touch::hit(Popup_Mode == Popup_Factory ? touch::popupYesNo : touch::popupOk, x, y);
    if (Popup_Mode == Popup_Factory && answer > 0)
        md = answer == touch::Answer_Yes ? AddMd_FACTORY_YES : AddMd_FACTORY_NO;
    else if (Popup_Mode == Popup_UseRear && answer > 0)
        md = AddMd_UseRear_OK;
    if (md == AddMd_MAIN)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetAddSub(md);
}

void SetupAddWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    // An open popup takes every release, so neither the corners nor the tiles work until it is
    // answered.
    if (Popup_Mode != Popup_None) {
        touchPopup(x, y);
        return;
    }
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    if (!hasItems())
        return;
    const int col = setup::rowColumn(x, y);
    // The rear LED needs the touch to be inside its own area as well as in the column. Items that
    // cannot be used return before the click.
    if (col < 0 || (col == touch::Add_RearLed && (!touch::inArea(touch::addColumns[col], x, y) || !rearLedUsable())) ||
        (col == touch::Add_RearPark && zvSysInit.Rearcam_Connect == 0))
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    // Indexed by the column from rowColumn, so the order must follow the tiles on the screen:
    // column 3 is AddMd_UseRear.
    static const Add_Md kItems[] = {AddMd_CUTOFF, AddMd_LED, AddMd_rearLED, AddMd_UseRear, AddMd_FACTORY};
    // With OBD the cut-off voltage belongs to the OBD settings: a click only.
    if (col == 0 && zvSysInit.Enable_OBD != 0)
        return;
    SetAddSub(kItems[col]);
}

void SetupAddWindow::SetAddSub(Add_Md md)
{
    CONFIG_DATA &c = zvSetupConfig;
    switch (md) {
    // Returns instead of breaking because another mode takes over and no repaint is needed.
    case AddMd_CUTOFF: emit pressMainMenuExit(Md_SetupAdd_CutOff); return;
    case AddMd_LED: flip(c.ledoff); break;
    case AddMd_rearLED: flip(c.ledoff_rear); break;
    case AddMd_UseRear:
        // While parking recording runs the setting is left alone and a popup is shown instead.
        if (parked())
            Popup_Mode = Popup_UseRear;
        else
            flip(c.parking_rear_off);
        break;
    case AddMd_FACTORY: Popup_Mode = Popup_Factory; break;
    case AddMd_FACTORY_YES:
        // The defaults are loaded before the repaint below, so the tiles show them as soon as the
        // popup is gone.
        LoadingDefaultSetup();
        Popup_Mode = Popup_None;
        break;
    case AddMd_FACTORY_NO:
    case AddMd_UseRear_OK: Popup_Mode = Popup_None; break;
    default: return;
    }
    repaint();
}

// Changes the settings in memory. Fields left out here, or skipped by one of the conditions, keep
// the user's values.
void SetupAddWindow::LoadingDefaultSetup()
{
    CONFIG_DATA &c = zvSetupConfig;
    c.vid_brightness_R = 2;
    c.flip_video = 0;
    c.vid_brightness = 2;
    // The two kinds of G-sensor reading need different thresholds, so the defaults come in two
    // sets.
    const bool rel = zvSysInit.relativeGSensor != 0;
    c.gsen_x_threshold = rel ? 50 : 55;
    c.gsen_y_threshold = rel ? 45 : 70;
    c.gsen_z_threshold = rel ? 45 : 50;
    c.auto_park_in_mode_on = c.g_sensor_enable = c.auto_drive_in_mode_on = 1;
    c.parkmode_z_threshold = 8;
    c.always_mode_timeout = 10;
    c.parkmode_x_threshold = c.parkmode_y_threshold = 8;
    if (zvSysInit.g_forfree == 0) {
        c.sd_mem_motion_ratio = 30;
        c.sd_mem_always_ratio = 70;
    }
    c.motionCValue_720P = c.motionCValue_1080P = 3;
    c.rear_motionBlock = c.motionBlock = 96;
    c.lcd_pip_mode = 0;
    // With OBD the cable correction, timer and external power values are not touched.
    if (zvSysInit.Enable_OBD != 0) {
        c.MemConfig = 1;
        c.sd_mem_always_reserv = 12100;
        c.drivingSecurity = 60;
        c.parkingSecurity = 20;
    } else {
        c.CableVoltCorr = 4;
        // These are codes that SetupAddCutoff reads back: 12100 is VoltMd_121V, 20 is
        // TimerMd_NOUSE and 0 is ExtMd_NOUSE.
        c.sd_mem_always_reserv = 12100;
        c.sd_mem_motion_reserv = 20;
        c.sd_mem_event_reserv = 0;
    }
    c.ledoff = 0;
    if (hasItems())
        c.ledoff_rear = 0;
    // Keeps the rule of SetAddSub that this setting does not change during parking recording.
    if (!parked())
        c.parking_rear_off = 0;
    // The old values are read before they are overwritten, so a signal goes out only for a real
    // change. Each field is set before its signal, so a receiver called directly already finds the
    // new value.
    const uint32_t autoOff = c.lcd_autopoweroff, saver = c.lcd_screensaver, bright = c.lcd_brightness;
    c.lcd_autopoweroff = 2;
    if (autoOff != 2)
        emit SetRestartTimerLcdAutoOff();
    c.lcd_screensaver = 0;
    // The screen saver shares the restart signal with the automatic switch-off; when both values
    // change it is sent twice.
    if (saver != 0)
        emit SetRestartTimerLcdAutoOff();
    c.lcd_brightness = 1;
    if (bright != 1)
        emit SendSetLcdBright(1);
    c.lcd_nightmode = 1;
    c.aud_input_vol = 3;
    c.aud_output_vol = 2;
    c.ongps_flag = c.alarm_ontime_flag = 1;
    c.AutoFormat = c.External_RearLedOn = c.bNotUsePreEvent = 0;
    c.ADAS_Car = 0;
    // Has to be one of the speeds in the list of SetupAdasWindow for its tile to match.
    c.ADAS_LDWS_Speed = 50;
    c.ADAS_FCWS_Speed = 30;
    c.ADAS_FCMD_Enable = 1;
    c.ADAS_LDWS_Sens = c.ADAS_FCWS_Sens = 2;
}

void SetupAddWindow::SaveAndExit(Icon_Select icon)
{
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupMain);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
