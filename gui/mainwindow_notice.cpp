// MainWindow's handling of recorderd's notices: what each means for the
// screen on show, the LCD and the live view's notices.
#include "mainwindow.h"
#include "screen_table.h"
#include "skin_language.h"

#include "config.h"
#include "msgthread.h"

#include <QVariant>
#include <cstdio>

// Leaves the screen-saver state alone; callers that must also end the saver do it themselves or
// use wakeOutOfSaver.
void MainWindow::wake()
{
    if (LcdAutoOff_State == LCDMd_ON)
        RestartTimerLcdAutoOff();
    else if (LcdAutoOff_State == LCDMd_OFF)
        StartLcd_ON();
}

void MainWindow::wakeOutOfSaver(bool keepReturnMode)
{
    // Call this before setMode. The state is then already LCDMd_ON when applyLcdPolicy looks at
    // it, and prevMd still holds the mode from before the saver.
    if (LcdAutoOff_State == LCDMd_ON) {
        RestartTimerLcdAutoOff();
    } else if (LcdAutoOff_State == LCDMd_OFF) {
        StartLcd_ON();
    } else if (LcdAutoOff_State == LCDMd_SCREENSAVER || curMd == Md_ScreenSaver) {
        RestartTimerLcdAutoOff();
        LcdAutoOff_State = LCDMd_ON;
        // The setMode that follows overwrites prevMd with Md_ScreenSaver, so the older mode is put
        // aside. Example: prevMd is Md_Menu during the saver; BackupMd takes Md_Menu, the rear
        // view opens with prevMd Md_ScreenSaver, and recvReverseExit restarts the saver and puts
        // Md_Menu back into prevMd.
        if (keepReturnMode)
            BackupMd = prevMd;
    }
}

void MainWindow::repaintOverlay()
{
    // Callers may change PreviewPopup in any mode and call this without a check: outside the live
    // view nothing is drawn and the bits simply stay set.
    if (curMd == Md_Preview_On)
        screenCall(previewLayout, scr::RefreshPreviewPopup);
}

void MainWindow::previewLayoutRequest(int layout)
{
    // Unlike sendLayoutKeeping, this does not put PreviewStatus back after the answer, so it suits
    // a layout that is meant to last.
    sendEvent(SEND_ZV_PREVIEW_STATUS, layout, QString());
}

void MainWindow::recvEvent(int ev)
{
    OSKE_LOG("ev=%d mode=%d\n", ev, curMd);
    ++eventsTaken;
    switch (ev) {
    case RECV_REC_STATUS: recvRecStatus(); break;
    case RECV_FORMAT_SUCCESS:
    case RECV_FORMAT_FAIL: {
        const bool ok = ev == RECV_FORMAT_SUCCESS;
        // The result goes to whichever format screen is up; if neither is shown, it is dropped.
        if (curMd == Md_MenuFormat)
            screenCall(menuFormatWindow, ok ? scr::paintFormatSuccess : scr::paintFormatFailed);
        else if (curMd == Md_ForcedFormat)
            screenCall(forcedformatwindow, ok ? scr::paintForcedFormatSuccess : scr::paintForcedFormatFailed);
        break;
    }
    case RECV_PLAY_STATE_PAUSED:
    case RECV_PLAY_STATE_STOPPED:
    case RECV_PLAY_STATE_RUNNNIG: recvPlayState(ev); break;
    case RECV_ZV_POWERDOWN:
    case RECV_ZV_REARCAM_INSERT:
    case RECV_ZV_REARCAM_REMOVED:
    case RECV_ZV_REARCAM_INIT_ERROR:
    case RECV_ZV_SD_REMOVED:
    case RECV_ZV_microSD_REMOVED:
    case RECV_ZV_GO_HIGH_TEMP:
    case RECV_ZV_EXIT_HIGH_TEMP:
    case RECV_ZV_microSD_INSERT:
    case RECV_ZV_SYSTEM_ERROR: recvPowerDown(ev); break;
    case RECV_ZV_GO_LOW_POWER: recvLowPower(); break;
    // The mode is not changed here: the low-power screen is only told that it may start its
    // recovery.
    case RECV_ZV_EXIT_LOW_POWER:
        if (curMd == Md_ZvLowPower)
            screenCall(lowwindow, scr::RecoveryLowPowerStart);
        break;
    case RECV_ZV_REC_MODE_DRIVING: recvDriving(); break;
    case RECV_ZV_REC_MODE_PARKING: recvParking(); break;
    case RECV_ZV_OBD_GEP_R_START: recvReverseStart(); break;
    case RECV_ZV_OBD_GEP_R_EXIT: recvReverseExit(); break;
    case RECV_ZV_SET_SETUPCONFIG: recvWebSetup(); break;
    case RECV_ZV_FWUPDATE_START:
        // A repeated start notice is ignored, so an update screen already up is not disturbed.
        if (curMd != Md_ZvUpdate) {
            wakeOutOfSaver(true);
            setMode(Md_ZvUpdate);
        }
        break;
    case RECV_ZV_FWUPDATE_SUCCESS:
    case RECV_ZV_FWUPDATE_FAILED:
        if (curMd == Md_ZvUpdate)
            screenCall(updatewindow, ev == RECV_ZV_FWUPDATE_SUCCESS ? scr::FwUpdateToSuccess : scr::FwUpdateToFailed);
        break;
    case RECV_ZV_ONGPS_ON:
    case RECV_ZV_ONGPS_OFF:
    case RECV_ZV_ONGPS_WARNING: recvOnGps(ev); break;
    case RECV_ZV_PREVIEW_REFRESH:
    case RECV_ZV_TP2825_REFRESH: repaintOverlay(); break;
    case RECV_ZV_LCDOFF: recvLcdOff(); break;
    case RECV_ZV_FCWS_ON:
    case RECV_ZV_FCWS_OFF: recvFcws(ev); break;
    case RECV_ZV_GOTO_TSCAL:
        // Calibration by this notice is accepted only from the live view or the saver. The mode is
        // not switched here; the two flags only record the request.
        if (curMd == Md_ScreenSaver || curMd == Md_Preview_On) {
            wakeOutOfSaver(false);
            repaintOverlay();
            tscal_by_key = 1;
            req_touch_stop = 1;
        }
        break;
    // Whatever has no case above is looked up in the overlay table; a notice not found there
    // changes nothing but is still counted and followed by publishState.
    default: recvOverlayBit(ev); break;
    }
    publishState();
}

// The on/off notices that only set or clear a bit of the live view.
void MainWindow::recvOverlayBit(int ev)
{
    struct Bit {
        int on, off, bit;
    };
    // Each row pairs a setting and a clearing notice with one bit: RECV_ZV_LDWS_ON sets PP_LDWS_ON
    // and RECV_ZV_LDWS_OFF clears it. An off value of -1 marks a bit that no notice in this table
    // clears.
    static const Bit kBits[] = {
        {RECV_ZV_ZOOM_CAL, RECV_ZV_ZOOM_NORMAL, PP_ZOOM_CAL},
        {RECV_ZV_SCREEN_CAL, -1, PP_SCREEN_CAL},
        {RECV_ZV_LDWS_ON, RECV_ZV_LDWS_OFF, PP_LDWS_ON},
        {RECV_ZV_ADAS_ICON_ON, RECV_ZV_ADAS_ICON_OFF, PP_ADAS_ICON_ON},
        {RECV_ZV_FORMAT_ALARM, -1, PP_FORMAT_ALARM},
        {RECV_ZV_OBD_ERROR4, RECV_ZV_OBD_NORMAL, PP_OBD_ERROR},
    };
    for (const Bit &b : kBits) {
        if (ev != b.on && ev != b.off)
            continue;
        // Without OBD the notice is dropped before the bit is touched, so no OBD error can appear
        // in the live view.
        if (b.bit == PP_OBD_ERROR && !zvSysInit.Enable_OBD)
            return;
        if (ev == RECV_ZV_FORMAT_ALARM)
            Icon_FormatAlarm = 1;
        if (ev == b.on)
            PreviewPopup |= b.bit;
        else
            PreviewPopup &= ~b.bit;
        repaintOverlay();
        return;
    }
}

void MainWindow::recvRecStatus()
{
    if (curMd == Md_Menu) {
        // Two different waits share the menu: one for the recording to stop before the play list
        // opens, the other for it to run again after a saved setting interrupted it. Each reacts
        // only to the status it waits for.
        if (PopupWaitStatus == WMd_REC_STOP && gStatusRec == Rec_Stop)
            screenCall(MainMenuWindow, scr::WaitRecStopExitandGoPlayList);
        else if (MenuPopup == MENUPOPUP_REC_STOP && gStatusRec != Rec_Stop)
            screenCall(MainMenuWindow, scr::RecStartAfterConfigSave);
    } else if (curMd == Md_List || curMd == Md_ZvLowPower || curMd == Md_KSC5078) {
        // The screens named above can each wait for the recording to restart, so the call goes to
        // whichever is current.
        if (PopupWaitStatus == WMd_REC_START && gStatusRec != Rec_Stop)
            screenCall(currentScreen(), scr::WaitRecStartExitandGoMainMenu);
    }
}

void MainWindow::recvPlayState(int ev)
{
    if (ev == RECV_PLAY_STATE_PAUSED) {
        if (curMd == Md_Playback)
            screenCall(playerview, scr::SetPlaybackState, GUI_PLAY_STATE_PAUSED);
    } else if (ev == RECV_PLAY_STATE_STOPPED) {
        // A stop in the list matters only while a clip is being opened and an error is recorded:
        // the clip could not be played. A stop without an error is ignored there.
        if (curMd == Md_List && PopupWaitStatus == WMd_GO_PLAYBACK && PlayerList.error != 0) {
            screenCall(ListviewWindow, scr::WaitPlaybackErrorPopup);
        } else if (curMd == Md_Playback) {
            // The error popup is requested before the stopped state is set, so the player screen
            // learns the reason first.
            if (PlayerList.error != 0)
                screenCall(playerview, scr::WaitPlaybackErrorPopup);
            screenCall(playerview, scr::SetPlaybackState, GUI_PLAY_STATE_STOPPED);
        }
    } else if (curMd == Md_Playback) {
        screenCall(playerview, scr::SetPlaybackState, GUI_PLAY_STATE_RUNNNIG);
    } else if (curMd == Md_List && PopupWaitStatus == WMd_GO_PLAYBACK) {
        // The list stays up until the player really runs; only then is it told to go over to
        // playback.
        screenCall(ListviewWindow, scr::WaitVideoStartandGoPlayback);
    }
}

void MainWindow::recvPowerDown(int ev)
{
    struct Reason {
        int ev, state;
    };
    static const Reason kReasons[] = {
        {RECV_ZV_POWERDOWN, PWRDN_OFF},
        {RECV_ZV_REARCAM_INSERT, PWRDN_REARCAM_CONN},
        {RECV_ZV_REARCAM_REMOVED, PWRDN_REARCAM_DISCONN},
        {RECV_ZV_REARCAM_INIT_ERROR, PWRDN_REARCAM_ERROR},
        {RECV_ZV_SD_REMOVED, PWRDN_SD_REMOVED},
        {RECV_ZV_microSD_REMOVED, PWRDN_microSD_REMOVED},
        {RECV_ZV_GO_HIGH_TEMP, PWRDN_GO_HIGH_TEMP},
        {RECV_ZV_EXIT_HIGH_TEMP, PWRDN_EXIT_HIGH_TEMP},
        {RECV_ZV_microSD_INSERT, PWRDN_microSD_INSERT},
        {RECV_ZV_SYSTEM_ERROR, PWRDN_SYSTEM_ERROR},
    };
    // The clip is paused, stopped and closed, in that order, before the mode changes, while curMd
    // still tells that the player is in use.
    if (curMd == Md_Playback) {
        slotPlayerSendCmd(vcmd_PAUSE);
        slotPlayerSendCmd(vcmd_STOP);
        slotPlayerSendCmd(vcmd_ClOSE);
    }
    // The reason must be stored before setMode: applyLcdPolicy reads it on the way in, and
    // PWRDN_OFF turns the LCD off instead of restarting its timer.
    for (const Reason &r : kReasons)
        if (r.ev == ev)
            PowerDownState = r.state;
    // setMode returns at once when the mode is already current, so a second notice would not reach
    // the screen that way. It is told directly to restart or clear its error label, depending on
    // the new reason.
    if (curMd != Md_ZvPowerDown)
        setMode(Md_ZvPowerDown);
    else
        screenCall(powerwindow,
                   PowerDownState == PWRDN_SYSTEM_ERROR ? scr::RestartErrorLabel : scr::ClearErrorLabel);
}

void MainWindow::recvLowPower()
{
    if (curMd == Md_Playback) {
        slotPlayerSendCmd(vcmd_PAUSE);
        slotPlayerSendCmd(vcmd_STOP);
        slotPlayerSendCmd(vcmd_ClOSE);
    }
    if (curMd == Md_ZvLowPower)
        return;
    // In Mode 1 the stop is sent whatever the recording status; in Mode 0 only if something is
    // being recorded. Other modes send none.
    if (ZvRec.Mode == 1 || (ZvRec.Mode == 0 && gStatusRec != Rec_Stop))
        sendRecordMode(REC_STOP);
    // The return mode is not kept, since leaving low power does not lead back into the saver
    // through BackupMd.
    wakeOutOfSaver(false);
    setMode(Md_ZvLowPower);
}

void MainWindow::recvDriving()
{
    if (LcdAutoOff_State == LCDMd_ON)
        RestartTimerLcdAutoOff();
    else if (LcdAutoOff_State == LCDMd_OFF)
        StartLcd_ON();
    else
        ExitLcd_ScreenSaver();
    // Parking may have left the daemon on the front view, so the user's layout has to be sent
    // again. In the live view this is done at once, because no mode change may follow; otherwise
    // the next setMode does it.
    RecoveryPreviewStatus = true;
    if (curMd == Md_Preview_On) {
        previewLayoutRequest(PreviewStatus);
        RecoveryPreviewStatus = false;
    }
    const bool parkingNotice = zvSetupConfig.parking_alram != 0;
    // When the parking notice is enabled it comes first, and the auto-format notice only adds its
    // bit: both then run on tmParkAlarm, and tmAutoFormat is not started.
    if (parkingNotice) {
        if (ZvRec.En_AutoFormat)
            PreviewPopup |= PP_AUTOFORMAT_NOTI;
        PreviewPopup |= PP_PARKING_NOTI;
        tmParkAlarm->stop();
        // 180000 ms is three minutes; a new notice starts the time from the beginning.
        tmParkAlarm->start(180000);
        if (curMd == Md_Preview_On)
            screenCall(previewLayout, scr::restartParkingNotiDisplay);
    } else if (ZvRec.En_AutoFormat) {
        PreviewPopup |= PP_AUTOFORMAT_NOTI;
        tmAutoFormat->stop();
        tmAutoFormat->start(180000);
        if (curMd == Md_Preview_On)
            screenCall(previewLayout, scr::restartAutoFormatNotiDisplay);
    }
    // The rear view and the low-power screen stay up; only their way back is turned to the live
    // view. Playback is not interrupted either, and other screens give way to the live view.
    if (curMd == Md_Preview_Rrear || curMd == Md_ZvLowPower)
        prevMd = Md_Preview_On;
    else if (curMd != Md_Playback && !(curMd == Md_Preview_On))
        setMode(Md_Preview_On);
}

void MainWindow::recvParking()
{
    if (LcdAutoOff_State == LCDMd_ON) {
        slotTimeoutLcdOff();
    } else if (LcdAutoOff_State == LCDMd_SCREENSAVER) {
        // The saver is ended before the LCD is turned off, so that it is not left running behind a
        // dark display.
        ExitLcd_ScreenSaver();
        StartLcd_OFF();
    }
    RecoveryPreviewStatus = true;
    // The counterpart of recvDriving. With the parking notice up, both bits and both timers are
    // cleared and one screen call covers them; the second branch handles an auto-format notice
    // standing alone.
    if (PreviewPopup & PP_PARKING_NOTI) {
        if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
            PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
            tmAutoFormat->stop();
        }
        PreviewPopup &= ~PP_PARKING_NOTI;
        tmParkAlarm->stop();
        if (curMd == Md_Preview_On)
            screenCall(previewLayout, scr::clearParkingNotiDisplay);
    } else if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
        PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
        tmAutoFormat->stop();
        if (curMd == Md_Preview_On)
            screenCall(previewLayout, scr::clearAutoFormatNotiDisplay);
    }
    // Only the daemon is switched to the front. If PreviewStatus is Preview_Pip it is Preview_Pip
    // again after the answer, and recvDriving later sends that layout. The recovery flag is
    // dropped so that the next mode change does not send a second command.
    if (zvSysInit.Rearcam_Connect && zvSetupConfig_ORI.parking_rear_off && PreviewStatus != Preview_Front &&
        curMd != Md_Playback) {
        sendLayoutKeeping(Preview_Front);
        RecoveryPreviewStatus = false;
    }
}

void MainWindow::recvReverseStart()
{
    if (!zvSysInit.Enable_OBD || !zvSysInit.Rearcam_Connect)
        return;
    if (ZvRec.Mode != 0 && zvSetupConfig_ORI.parking_rear_off)
        return;
    // The LCD wakes before the check below, so shifting into reverse lights the display even when
    // the present screen does not let the rear view open.
    wakeOutOfSaver(true);
    if (!rearViewMayOpen())
        return;
    // Must be set before the request: if the gear leaves reverse before the answer,
    // recvReverseExit clears it and the callback opens nothing. The screen is checked again there
    // too, as a popup or another mode may have come up meanwhile.
    reverseGear_ = true;
    // The display has the new layout once the daemon answered (it waits for
    // it before it does): the rear view is drawn then, if still wanted.
    sendLayoutKeeping(Preview_Rear_R, [this] {
        if (reverseGear_ && rearViewMayOpen())
            setMode(Md_Preview_Rrear);
    });
}

// Neither a screen that keeps the LCD to itself nor a waiting popup.
bool MainWindow::rearViewMayOpen() const
{
    // The rear view is in the list itself, so a repeated reverse notice sends no second request.
    // The saver is not, so the rear view may open from it.
    switch (curMd) {
    case Md_Preview_Rrear:
    case Md_Playback:
    case Md_ZvUpdate:
    case Md_ZvLowPower:
    case Md_ZvPowerDown:
    case Md_SetupLCD_Tscal:
    case Md_ForcedFormat:
    case Md_ZvVoltCorrection:
    case Md_KSC5078: return false;
    default: return PopupWaitStatus == 0 && MenuPopup == 0;
    }
}

void MainWindow::recvReverseExit()
{
    if (!zvSysInit.Enable_OBD)
        return;
    // Cleared whatever the mode, which also cancels a rear view still waiting for its layout.
    reverseGear_ = false;
    if (curMd == Md_Preview_Rrear) {
        if (prevMd == Md_ScreenSaver) {
            StartLcd_ScreenSaver();
            // BackupMd was filled by wakeOutOfSaver(true) before the rear view opened; without it
            // the saver would have no mode to return to.
            prevMd = BackupMd;
        } else {
            setMode(prevMd);
        }
    }
    // Tests the mode after the return above, not the one at entry. The live view gets its layout
    // at once. Back in Md_Menu the flag is set instead, and the next setMode sends the layout; the
    // list, playback and Md_KSC5078 want none.
    if (curMd == Md_Preview_On) {
        previewLayoutRequest(PreviewStatus);
        RecoveryPreviewStatus = false;
    } else {
        RecoveryPreviewStatus = !(curMd == Md_List || curMd == Md_Playback || curMd == Md_KSC5078);
    }
}

void MainWindow::recvWebSetup()
{
    const CONFIG_DATA &web = zvSetupConfig_WEB;
    // The state is set to LCDMd_ON before setMode, so applyLcdPolicy treats the display as lit and
    // not as a saver to be ended.
    auto backToLiveView = [this]() {
        RestartTimerLcdAutoOff();
        LcdAutoOff_State = LCDMd_ON;
        setMode(Md_Preview_On);
    };
    // Both are taken once at the start, because the steps below may change the mode and the LCD
    // state; later tests refer to the screen on show when the settings arrived.
    const bool inSaver = LcdAutoOff_State == LCDMd_SCREENSAVER || curMd == Md_ScreenSaver;
    const bool keepsLayout =
        curMd == Md_Preview_Rrear || curMd == Md_List || curMd == Md_Playback || curMd == Md_KSC5078;
    // Brightness1 selects the skin language here. The live view only needs a repaint, the saver is
    // ended, and other screens go to the live view unless they keep their own layout.
    if (web.Brightness1 != zvSetupConfig.Brightness1) {
        applySkinLanguage(skinForLanguage(web.Brightness1, zvSysInit.g_bootarg_lang));
        if (curMd == Md_Preview_On)
            repaintOverlay();
        else if (inSaver)
            backToLiveView();
        else if (!keepsLayout)
            setMode(Md_Preview_On);
    }
    // Copied ahead of the full assignment at the end so that the repaint already works with the
    // new value.
    if (web.aud_input_vol != zvSetupConfig.aud_input_vol && curMd == Md_Preview_On) {
        zvSetupConfig.aud_input_vol = web.aud_input_vol;
        repaintOverlay();
    }
    if (web.lcd_autopoweroff != zvSetupConfig.lcd_autopoweroff ||
        web.lcd_screensaver != zvSetupConfig.lcd_screensaver) {
        // The new times are taken over before the LCD calls below, so the timer is not restarted
        // with the old ones in the record.
        zvSetupConfig.lcd_autopoweroff = web.lcd_autopoweroff;
        zvSetupConfig.lcd_screensaver = web.lcd_screensaver;
        if (LcdAutoOff_State == LCDMd_ON)
            RestartTimerLcdAutoOff();
        else if (LcdAutoOff_State == LCDMd_OFF)
            StartLcd_ON();
        else
            backToLiveView();
    }
    // With the LCD off no brightness command is sent; the value still reaches the record at the
    // end.
    if (web.lcd_brightness != zvSetupConfig.lcd_brightness && LcdAutoOff_State != LCDMd_OFF)
        slotSendSetLcdBright(web.lcd_brightness);
    const bool rearOff = ZvRec.Mode != 0 && zvSetupConfig_ORI.parking_rear_off;
    if (web.lcd_pip_mode != zvSetupConfig.lcd_pip_mode &&
        (PreviewStatus == Preview_Pip || PreviewStatus == Preview_Pip_Rear) && !keepsLayout &&
        zvSysInit.Rearcam_Connect && !rearOff)
        previewLayoutRequest(PreviewStatus);
    // The notice on show belongs to the old auto-format setting, so it is withdrawn together with
    // its timer.
    if (web.AutoFormat != zvSetupConfig.AutoFormat && (PreviewPopup & PP_AUTOFORMAT_NOTI)) {
        PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
        tmAutoFormat->stop();
        if (curMd == Md_Preview_On)
            screenCall(previewLayout, scr::clearAutoFormatNotiDisplay);
    }
    // Comes last because the comparisons above need the old values. Both records get the same
    // content, so compareAndSaveSetup finds nothing to send back; an edit not yet saved on the
    // device is replaced.
    zvSetupConfig_ORI = zvSetupConfig_WEB;
    zvSetupConfig = zvSetupConfig_WEB;
}

void MainWindow::recvLcdOff()
{
    if (gLcdOff != 0) {
        if (isSetLcdOffMdTemp(curMd))
            StartLcd_OFF();
    } else if (LcdOff_bb == 1) {
        // Only the change from 1 to 0 wakes the display. Values 1, 0, 0 give: off if the mode
        // allows it, wake, nothing.
        wake();
    }
    // Stored even when the mode did not let the LCD go off, so the following 0 still counts as a
    // change.
    LcdOff_bb = gLcdOff;
}

void MainWindow::recvOnGps(int ev)
{
    if (ev == RECV_ZV_ONGPS_ON) {
        printf("==== OSKE ==== %s] RECV_ZV_ONGPS_ON curMd=%d LcdAutoOff_State=%d", __func__, curMd,
               LcdAutoOff_State);
        // The bit is set in any mode, and in Mode 0 it also makes isSetLcdOffMd refuse the LCD-off
        // while it is set.
        PreviewPopup |= PP_ONGPS_ON;
        wake();
        if (curMd == Md_Preview_On && previewLayout) {
            // The state is kept as properties on the layout object; the counters restart at 0 so
            // that nothing of an earlier notice is carried over.
            previewLayout->setProperty("ongps_blink", 2);
            for (const char *m : {"ongps_blink_count", "ongps_blink_warning_count", "dist_x", "dist_y"})
                previewLayout->setProperty(m, 0);
            repaintOverlay();
        } else if (curMd == Md_ScreenSaver) {
            ExitLcd_ScreenSaver();
        }
    } else if (ev == RECV_ZV_ONGPS_OFF) {
        printf("==== OSKE ==== %s] RECV_ZV_ONGPS_OFF", __func__);
        PreviewPopup &= ~PP_ONGPS_ON;
        if (curMd == Md_Preview_On) {
            // The auto-off time starts afresh once the notice is gone, so the display does not go
            // dark at the same moment.
            RestartTimerLcdAutoOff();
            repaintOverlay();
        }
    } else if (curMd == Md_Preview_On && previewLayout) {
        previewLayout->setProperty("ongps_blink_warning_count", 36);
        // The warning moves the blink state from 2 to 1 and restarts its counter once; a further
        // warning finds 1 and only renews the warning count.
        if (previewLayout->property("ongps_blink").toInt() == 2) {
            previewLayout->setProperty("ongps_blink", 1);
            previewLayout->setProperty("ongps_blink_count", 0);
        }
        repaintOverlay();
    }
}

void MainWindow::recvFcws(int ev)
{
    if (ev == RECV_ZV_FCWS_ON) {
        // In other modes the warning is dropped without setting the bit, so it cannot turn up late
        // when the live view returns.
        if (curMd != Md_ScreenSaver && curMd != Md_Preview_On)
            return;
        printf("==== OSKE ==== %s] RECV_ZV_FCWS_ON", __func__);
        PreviewPopup |= PP_FCWS_ON;
        g_Timer_fcws = 10;
        wake();
        if (curMd == Md_Preview_On)
            repaintOverlay();
        else
            ExitLcd_ScreenSaver();
        return;
    }
    // Cleared in any mode, so a warning that ended while another screen was up does not reappear.
    PreviewPopup &= ~PP_FCWS_ON;
    if (curMd == Md_Preview_On) {
        repaintOverlay();
        RestartTimerLcdAutoOff();
        repaintOverlay();
    }
}
