// MainWindow's touch routing, LCD power and the notice, exit-key and
// calibration timers, and the window's own background.
#include "mainwindow.h"
#include "screen_table.h"
#include "touch_areas.h"

#include "config.h"
#include "ws_background.h"

#include <QMouseEvent>
#include <QPalette>
#include <cstdio>

namespace {

// Both ends count: in(y, 204, 271) accepts 204 and 271.
bool in(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

} // namespace

// Takes real touches from the mouse handlers and made-up ones from slotExit and slotgotoTochCal. A
// dark or screen-saver display uses up a release first, then come exit and calibration, and only
// what is left reaches the live view or the current screen.
void MainWindow::touchEvent(int type, int x, int y)
{
    OSKE_LOG("md = %d, type = %d, x = %d, y = %d\n", curMd, type, x, y);
    if (type == TOUCH_RELEASE) {
        ++releasesTaken;
        // Depends on the enum order: modes after Md_ZvPowerDown, from the menu on, restart the
        // six-minute exit countdown at each release.
        if (curMd > Md_ZvPowerDown)
            tmExit_setInterval(360000);
        // The release that wakes the display returns here, so it presses no button on the screen
        // underneath. In a finished power-down it neither sounds nor wakes.
        if (LcdAutoOff_State == LCDMd_OFF) {
            if (curMd == Md_ZvPowerDown && PowerDownState == PWRDN_OFF) {
                OSKE_LOG("Power Off~~~ (No touch sound!)\n");
            } else {
                slotSystemSendCmd(scmd_TOUCHSOUND);
                StartLcd_ON();
            }
            publishState();
            return;
        }
        if (LcdAutoOff_State == LCDMd_SCREENSAVER) {
            slotSystemSendCmd(scmd_TOUCHSOUND);
            ExitLcd_ScreenSaver();
            publishState();
            return;
        }
    }
    if (LcdAutoOff_State == LCDMd_ON)
        RestartTimerLcdAutoOff();
    if (type == TOUCH_EXIT) {
        OSKE_LOG("TOUCH_EXIT !!\n\n");
        if (Is_tmExitMode()) {
            OSKE_LOG("real Exit !!\n\n");
            // One step back per accepted exit: a setup screen goes to the menu with the countdown
            // cut to one minute, and the menu goes to the live view with it stopped. The file list
            // gets its own exit call instead of a mode change here.
            tmExit_setInterval(60000);
            if (curMd == Md_List) {
                screenCall(ListviewWindow, scr::FileListExit);
                return;
            }
            if (curMd == Md_Menu)
                tmExitKey->stop();
            lcdNoControl = 1;
            setMode(curMd == Md_Menu ? Md_Preview_On : Md_Menu);
            lcdNoControl = 0;
            return;
        }
    }
    if (type == TOUCH_GOTO_TSCAL) {
        Start_Tscalmd = 1;
        OSKE_LOG("setMode(Md_SetupLCD_Tscal);\n");
        PreviewPopup = 0;
        if (zvSysInit.En_Wifi)
            slotWifiSendCmd(wcmd_OFF);
        setMode(Md_SetupLCD_Tscal);
        return;
    }
    switch (curMd) {
    case Md_Init: break;
    case Md_Preview_On:
        if (type == TOUCH_RELEASE)
            touchLiveView(x, y);
        break;
    case Md_ScreenSaver:
        if (type == TOUCH_RELEASE) {
            slotSystemSendCmd(scmd_TOUCHSOUND);
            ExitLcd_ScreenSaver();
        }
        break;
    default:
        if (curMd == Md_SetupLCD_Tscal)
            OSKE_LOG("Md_SetupLCD_Tscal Setuplcdtscal(%d)\n", Setuplcdtscal != nullptr);
        // A touch for a screen that is gone is dropped.
        if (QWidget *s = currentScreen())
            QMetaObject::invokeMethod(s, "touchEvent", Qt::DirectConnection, Q_ARG(int, type), Q_ARG(int, x),
                                      Q_ARG(int, y));
        break;
    }
    publishState();
}

void MainWindow::touchLiveView(int x, int y)
{
    // The parking notice takes the release wherever it lands. If the auto-format notice is also
    // up, its three minutes start over from now.
    if (PreviewPopup & PP_PARKING_NOTI) {
        slotSystemSendCmd(scmd_TOUCHSOUND);
        PreviewPopup &= ~PP_PARKING_NOTI;
        tmParkAlarm->stop();
        screenCall(previewLayout, scr::clearParkingNotiDisplay);
        if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
            tmAutoFormat->stop();
            tmAutoFormat->start(180000);
        }
        return;
    }
    if ((PreviewPopup & PP_AUTOFORMAT_NOTI) && gAutoFormatStarting == 0 && in(y, 204, 271))
        touchAutoFormatStrip(x, y);
    if (PreviewPopup & PP_SCREEN_CAL) {
        touchScreenCal(x, y);
        return;
    }
    touchLiveViewTable(x, y);
}

bool MainWindow::touchAutoFormatStrip(int x, int y)
{
    const int place = touch::hit(touch::liveAutoFormat, x, y);
    if (place == touch::Strip_Format) {
        slotSystemSendCmd(scmd_TOUCHSOUND);
        // The format starts once the daemon said the accessory power is on.
        auto go = [this] {
            if (gAccStatus == 0) {
                OSKE_LOG("\n\nAutoFormat Not Support [ACC OFF!!!]\n\n\n");
                return;
            }
            // Set before the refresh. While it is non-zero touchLiveView no longer passes touches
            // to the strip, so a second tap there does not start another format.
            gAutoFormatStarting = 1;
            screenCall(previewLayout, scr::RefreshPreviewPopup);
            slotgoFormat(TYPR_Dual);
        };
        // With OBD enabled the accessory counts as on and go runs at once. Otherwise go is copied
        // into the reply handler, so it outlives this function, and it looks at gAccStatus when
        // the reply arrives rather than at the int handed over.
        if (zvSysInit.Enable_OBD) {
            gAccStatus = 1;
            go();
        } else {
            request(SEND_ZV_GET_ACC_STATUS, 0, QString(), [go](int) { go(); });
        }
        return true;
    }
    if (place == touch::Strip_Cancel || place == touch::Strip_Later) {
        slotSystemSendCmd(scmd_TOUCHSOUND);
        PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
        tmAutoFormat->stop();
        screenCall(previewLayout, scr::clearAutoFormatNotiDisplay);
        // Later removes the notice just as Cancel does and in addition reports TYPR_Later.
        if (place == touch::Strip_Later)
            slotgoFormat(TYPR_Later);
        return true;
    }
    return false;
}

// The screen-position calibration popup takes every touch.
bool MainWindow::touchScreenCal(int x, int y)
{
    // A miss is negative and still uses up the touch. A hit is sent on as its index; index 4 also
    // clears the popup bit, before the refresh, which then finds it gone.
    const int i = touch::hit(touch::liveScreenCal, x, y);
    if (i < 0)
        return true;
    if (i == 4)
        PreviewPopup &= ~PP_SCREEN_CAL;
    slotSystemSendCmd(scmd_TOUCHSOUND);
    sendEvent(SEND_ZV_SCREEN_CAL, i, QString());
    if (i == 4)
        screenCall(previewLayout, scr::RefreshPreviewPopup);
    return true;
}

// The first matching branch wins, so order is priority: the ADAS icon comes before the menu, and
// the bands before an open alarm popup. False comes back only when the last branch refuses the
// touch; a miss in a popup still gives true.
bool MainWindow::touchLiveViewTable(int x, int y)
{
    const int H = g_lcdHeight;
    const bool fix = gGpsinfo.gps_stat == 'A';
    auto leave = [this](Md_Mode md, bool exitTimer) {
        slotSystemSendCmd(scmd_TOUCHSOUND);
        if (exitTimer)
            tmExit_setInterval(360000);
        if (zvSysInit.En_Wifi)
            slotWifiSendCmd(wcmd_OFF);
        setMode(md);
    };
    auto saveCycled = [this]() {
        saveSetupConfig();
        screenCall(previewLayout, scr::RefreshPreviewPopup);
    };
    auto clearBit = [this](int bit) {
        slotSystemSendCmd(scmd_TOUCHSOUND);
        PreviewPopup &= ~bit;
        screenCall(previewLayout, scr::RefreshPreviewPopup);
    };
    auto band = [x, y, H](touch::LiveBand b) { return touch::inArea(touch::liveBand(b, H), x, y); };
    if ((PreviewPopup & PP_ADAS_ICON_ON) && band(touch::Band_Adas)) {
        leave(Md_SetupAdas, true);
    } else if (touch::inArea(touch::live[touch::Live_Menu], x, y)) {
        leave(Md_Menu, true);
    } else if (band(touch::Band_Eco) && zvSysInit.En_EcoDrive && fix) {
        slotSystemSendCmd(scmd_TOUCHSOUND);
        // Cycles 0, 1, 2, 3 and back to 0: 2 is still raised to 3, and 3 fails the test.
        zvSetupConfig.EcoDriver_flag = zvSetupConfig.EcoDriver_flag <= 2 ? zvSetupConfig.EcoDriver_flag + 1 : 0;
        saveCycled();
    } else if (band(touch::Band_Safe) && zvSysInit.En_onGPS && fix) {
        slotSystemSendCmd(scmd_TOUCHSOUND);
        // Cycles 0, 1, 2 and back to 0.
        zvSetupConfig.ongps_flag = zvSetupConfig.ongps_flag <= 1 ? zvSetupConfig.ongps_flag + 1 : 0;
        saveCycled();
    } else if (touch::inArea(touch::live[touch::Live_Wifi], x, y) && zvSysInit.En_Wifi) {
        if (gGpsinfo.g_wifidongle_state == 0 || gGpsinfo.wifi_start_count != 0) {
            OSKE_LOG("[WIFI Button] g_wifidongle_state:%d, wifi_start_count:%d\n", gGpsinfo.g_wifidongle_state,
                     gGpsinfo.wifi_start_count);
        } else {
            slotSystemSendCmd(scmd_TOUCHSOUND);
            slotWifiSendCmd(gGpsinfo.bWifiOn ? wcmd_OFF : wcmd_ON);
        }
    } else if (band(touch::Band_Obd) && zvSysInit.En_KSC5078 && zvSysInit.Enable_OBD) {
        leave(Md_OBD, false);
    } else if (band(touch::Band_Tpms) && zvSysInit.En_TMPS && zvSysInit.Enable_OBD) {
        leave(Md_TPMS, false);
    } else if (PreviewPopup & PP_FORMAT_ALARM) {
        const int answer = touch::hit(touch::liveFormatAlarm, x, y);
        if (answer == touch::Alarm_Format) {
            slotSystemSendCmd(scmd_TOUCHSOUND);
            PreviewPopup &= ~PP_FORMAT_ALARM;
            setMode(Md_MenuFormat);
        } else if (answer == touch::Alarm_Close) {
            clearBit(PP_FORMAT_ALARM);
        }
    } else if (PreviewPopup & (PP_OBD_ERROR | PP_mSD)) {
        // With both bits set the first close clears PP_OBD_ERROR and a second one PP_mSD.
        if (touch::hit(touch::livePopupClose, x, y) >= 0)
            clearBit((PreviewPopup & PP_OBD_ERROR) ? PP_OBD_ERROR : PP_mSD);
    } else {
        // When nTest is set, rows 121 to 239 and 241 to 359 do not reach SetPreviewStatus; row 240
        // between them still can.
        const bool testBand = zvSysInit.nTest && (in(y, 121, 239) || in(y, 241, 359));
        const bool rearOff = ZvRec.Mode != 0 && zvSetupConfig_ORI.parking_rear_off;
        if (!zvSysInit.Rearcam_Connect || testBand || rearOff)
            return false;
        slotSystemSendCmd(scmd_TOUCHSOUND);
        SetPreviewStatus();
    }
    return true;
}

// A non-zero ZvRec.Mode gives 15 s whatever the setting. Otherwise lcd_autopoweroff 1 gives 15 s,
// 3 gives 60 s, 0 leaves the timer stopped, and any other value, such as 2, gives 30 s.
void MainWindow::RestartTimerLcdAutoOff()
{
    tmLcdAutoOff->stop();
    int ms = 30000;
    if (ZvRec.Mode != 0)
        ms = 15000;
    else if (zvSetupConfig.lcd_autopoweroff == 0)
        return;
    else if (zvSetupConfig.lcd_autopoweroff == 1)
        ms = 15000;
    else if (zvSetupConfig.lcd_autopoweroff == 3)
        ms = 60000;
    tmLcdAutoOff->start(ms);
}

// Modes refused by isSetLcdOffMd only restart the countdown. With ZvRec.Mode 1 the display goes
// dark whatever the setup says; otherwise, if auto-off is enabled, lcd_screensaver chooses: 0 or 2
// for the saver, 1 for dark.
void MainWindow::slotTimeoutLcdOff()
{
    GUI_LOG("\n");
    if (!isSetLcdOffMd(curMd)) {
        RestartTimerLcdAutoOff();
        return;
    }
    if (LcdAutoOff_State != LCDMd_ON) {
        tmLcdAutoOff->stop();
        return;
    }
    if (ZvRec.Mode == 1) {
        StartLcd_OFF();
    } else if (zvSetupConfig.lcd_autopoweroff != 0) {
        if (zvSetupConfig.lcd_screensaver == 0 || zvSetupConfig.lcd_screensaver == 2)
            StartLcd_ScreenSaver();
        else if (zvSetupConfig.lcd_screensaver == 1)
            StartLcd_OFF();
    }
    publishState();
}

void MainWindow::StartLcd_ON()
{
    GUI_LOG("\n");
    sendEvent(SEND_ZV_EXECUTE_LCD_ONOFF, EXE_LCD_ON, QString());
    RestartTimerLcdAutoOff();
    LcdAutoOff_State = LCDMd_ON;
}

void MainWindow::StartLcd_OFF()
{
    GUI_LOG("\n");
    tmLcdAutoOff->stop();
    sendEvent(SEND_ZV_EXECUTE_LCD_ONOFF, EXE_LCD_OFF, QString());
    // This state is what makes touchEvent take the next release as a wake-up.
    LcdAutoOff_State = LCDMd_OFF;
}

void MainWindow::StartLcd_ScreenSaver()
{
    GUI_LOG("\n");
    tmLcdAutoOff->stop();
    // Set before setMode, so code run by the mode change already sees the saver state.
    LcdAutoOff_State = LCDMd_SCREENSAVER;
    setMode(Md_ScreenSaver);
}

void MainWindow::ExitLcd_ScreenSaver()
{
    GUI_LOG("\n");
    RestartTimerLcdAutoOff();
    LcdAutoOff_State = LCDMd_ON;
    // Returning to the saver itself would leave it up, and the rear preview and low-power screens
    // are not resumed either; all three lead to the live view.
    if (prevMd == Md_Preview_Rrear || prevMd == Md_ZvLowPower || prevMd == Md_ScreenSaver) {
        setMode(Md_Preview_On);
    } else {
        printf("==== OSKE ==== %s] \n", "slotpressComebackMode");
        setMode(prevMd);
    }
}

void MainWindow::slotParkAlarmDisplayOff()
{
    OSKE_LOG("\n");
    tmParkAlarm->stop();
    if (!(PreviewPopup & PP_PARKING_NOTI))
        return;
    // The bit is cleared in whatever mode is up, but the display call is made only in the live
    // view, the mode that previewLayout belongs to.
    PreviewPopup &= ~PP_PARKING_NOTI;
    if (curMd == Md_Preview_On)
        screenCall(previewLayout, scr::clearParkingNotiDisplay);
    if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
        tmAutoFormat->stop();
        tmAutoFormat->start(180000);
    }
    publishState();
}

void MainWindow::slotAutoFormatDisplayOff()
{
    OSKE_LOG("\n");
    tmAutoFormat->stop();
    if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
        PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
        if (curMd == Md_Preview_On)
            screenCall(previewLayout, scr::clearAutoFormatNotiDisplay);
    }
    publishState();
}

void MainWindow::tmExit_setInterval(int ms)
{
    tmExitKey->stop();
    tmExitKey->setInterval(ms);
    tmExitKey->start();
    OSKE_LOG("tmExitKey->setInterval(%d);\n", ms);
}

void MainWindow::slotExit()
{
    OSKE_LOG("\n");
    touchEvent(TOUCH_EXIT, 0, 0);
}

// Each call starts the 70 ms over, so the timer runs out only 70 ms after the last call.
void MainWindow::touchtimerEvent()
{
    tmTouchCal->stop();
    tmTouchCal->setInterval(70);
    tmTouchCal->start();
    OSKE_LOG("tmTouchCal->setInterval(70);\n");
}

void MainWindow::slotgotoTochCal()
{
    OSKE_LOG("=>TOUCH_GOTO_TSCAL\n");
    tmTouchCal->stop();
    touchEvent(TOUCH_GOTO_TSCAL, 0, 0);
}

void MainWindow::mousePressEvent(QMouseEvent *e)
{
    GUI_LOG("point = (%d, %d)\n\n", e->pos().x(), e->pos().y());
    touchEvent(TOUCH_PRESS, e->pos().x(), e->pos().y());
}

void MainWindow::mouseReleaseEvent(QMouseEvent *e)
{
    GUI_LOG("point = (%d, %d)\n\n", e->pos().x(), e->pos().y());
    touchEvent(TOUCH_RELEASE, e->pos().x(), e->pos().y());
}

void MainWindow::paintEvent(QPaintEvent *e)
{
    OSKE_LOG("[MainWindow] paintEvent (%d)\n", curMd);
    const bool video = curMd == Md_Preview_On || curMd == Md_Preview_Rrear || curMd == Md_Playback;
    if (video)
        setWsBackground(this, QColor(255, 0, 8));
    // The reference is bound to the global colour itself, not a copy. The palette is set before
    // the base class paints.
    const Color &c = video ? gColor.Trans : gColor.Bg;
    QPalette pal = palette();
    pal.setBrush(backgroundRole(), QBrush(QColor(c.r, c.g, c.b, 255)));
    setPalette(pal);
    setAutoFillBackground(true);
    QMainWindow::paintEvent(e);
}
