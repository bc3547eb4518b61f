// MainWindow's screen-mode machine: setMode, the settings comparison when the
// setup screens are left, and the mode predicates.
#include "mainwindow.h"

#include "config.h"
#include "screen_table.h"

#include "msgthread.h"
#include "touchcalthread.h"
#include "touchthread.h"

#include <QPixmap>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// One settings field: where it is in the record and how wide.
struct Field {
    size_t off;
    size_t len;
};
// Turns a member name into its byte offset and size in CONFIG_DATA, so one table can hold members
// of different types and the comparison needs no code per type.
#define F(name) Field{offsetof(CONFIG_DATA, name), sizeof(CONFIG_DATA::name)}

// The tables name the fields each check compares. A setting in none of them, and not tested on its
// own, would leave reqSave at 0 and be edited without a save.
const Field kFunc[] = {F(gsen_x_threshold),    F(gsen_y_threshold),     F(gsen_z_threshold),
                       F(parkmode_x_threshold), F(parkmode_y_threshold), F(parkmode_z_threshold),
                       F(g_sensor_enable),      F(always_mode_timeout),  F(auto_drive_in_mode_on),
                       F(auto_park_in_mode_on), F(sd_mem_always_ratio),  F(sd_mem_event_ratio),
                       F(sd_mem_motion_ratio),  F(motionCValue_1080P),   F(motionCValue_720P),
                       F(motionBlock),          F(rear_motionBlock),     F(lcd_pip_mode)};
const Field kAdd[] = {F(sd_mem_always_reserv), F(sd_mem_motion_reserv), F(sd_mem_event_reserv),
                      F(CableVoltCorr),        F(ledoff),               F(ledoff_rear),
                      F(parking_rear_off),     F(External_RearLedOn),   F(bNotUsePreEvent)};
const Field kAudio[] = {F(aud_input_vol), F(aud_output_vol), F(alarm_ontime_flag), F(Brightness1)};
const Field kLcd[] = {F(lcd_autopoweroff), F(lcd_screensaver), F(lcd_brightness), F(lcd_nightmode)};
const Field kObd[] = {F(sd_mem_always_reserv), F(drivingSecurity), F(parkingSecurity), F(MemConfig)};
const Field kAdas[] = {F(ADAS_Car),         F(ADAS_LDWS_Speed), F(ADAS_FCWS_Speed),
                       F(ADAS_FCMD_Enable), F(ADAS_LDWS_Sens),  F(ADAS_FCWS_Sens)};

// Compares the raw bytes of one field in the edited record and in the saved copy, so array members
// are covered as well as plain numbers.
bool differs(const Field &f)
{
    const char *a = reinterpret_cast<const char *>(&zvSetupConfig) + f.off;
    const char *b = reinterpret_cast<const char *>(&zvSetupConfig_ORI) + f.off;
    return memcmp(a, b, f.len) != 0;
}

// N is deduced from the array, so a table can grow without a count to keep in step. The result is
// 1 or 0, however many fields differ.
template <size_t N> int anyDiffers(const Field (&fields)[N])
{
    int changed = 0;
    for (const Field &f : fields)
        changed |= differs(f) ? 1 : 0;
    return changed;
}

bool inSetupTree(Md_Mode md)
{
    // A range test on the enum: it holds only while the setup screens lie between these two
    // values. A setup mode added outside them would be left without the settings comparison.
    return md >= Md_SetupMain && md <= Md_SetupLCD_Tscal;
}

// The rear camera is in use unless it is off while parking.
bool rearInUse()
{
    // With the camera connected and Mode 0 the result is true whatever parking_rear_off says; with
    // Mode 1 and parking_rear_off set it is false.
    return zvSysInit.Rearcam_Connect && !(ZvRec.Mode != 0 && zvSetupConfig.parking_rear_off);
}

} // namespace

int MainWindow::CheckSetup_FuncConfig()
{
    // A changed lcd_pip_mode needs more than a save when a pip layout is selected: the flag set
    // here makes recoverPreviewLayout send the layout again, later in the same setMode.
    int changed = anyDiffers(kFunc);
    if (zvSetupConfig.lcd_pip_mode != zvSetupConfig_ORI.lcd_pip_mode &&
        (PreviewStatus == Preview_Pip || PreviewStatus == Preview_Pip_Rear))
        RecoveryPreviewStatus = true;
    return changed;
}

int MainWindow::CheckSetup_AddConfig()
{
    // While parking the rear view may not be switched: the change is undone.
    if (ZvRec.Mode == 1 && zvSetupConfig.parking_rear_off != zvSetupConfig_ORI.parking_rear_off)
        zvSetupConfig.parking_rear_off = zvSetupConfig_ORI.parking_rear_off;
    // Runs after the undo above, so a reverted parking_rear_off compares equal and does not cause
    // a save by itself.
    return anyDiffers(kAdd);
}

int MainWindow::CheckSetup_AudioConfig()
{
    return anyDiffers(kAudio);
}

int MainWindow::CheckSetup_LcdConfig()
{
    return anyDiffers(kLcd);
}

int MainWindow::CheckSetup_AutoFormatConfig()
{
    SetupChange_AutoFormatFlag = differs(F(AutoFormat)) ? 1 : 0;
    return SetupChange_AutoFormatFlag;
}

int MainWindow::CheckSetup_OBDConfig()
{
    // The flag and the return value answer different questions. A change of drivingSecurity alone
    // returns 1, so it is saved, but leaves the flag at 0, so no OBD command follows.
    SetupChange_OBDFlag = differs(F(sd_mem_always_reserv)) ? OBD_CutoffVolt : 0;
    OSKE_LOG("SetupChange_OBDFlag=0x%x\n", SetupChange_OBDFlag);
    return anyDiffers(kObd);
}

int MainWindow::CheckSetup_VideoConfig()
{
    int flag = 0;
    if (differs(F(vid_enc_bitrate)))
        flag |= VIDEO_Quality_F;
    if (differs(F(vid_brightness)))
        flag |= VIDEO_Bright_F;
    // Rear changes are noted apart from the flag bits, because they must be saved even when the
    // rear camera is not in use. Example: only flip_video changed, with Mode 1 and
    // parking_rear_off set: flag stays 0 and rear is true, so the result is 1 and the record is
    // saved without a video command.
    const bool rear = differs(F(vid_enc_bitrate_R)) || differs(F(vid_brightness_R)) || differs(F(flip_video));
    if (rearInUse()) {
        if (differs(F(vid_enc_bitrate_R)))
            flag |= VIDEO_Quality_R;
        if (differs(F(vid_brightness_R)))
            flag |= VIDEO_Bright_R;
        if (differs(F(flip_video)))
            flag |= VIDEO_Reverse_R;
    }
    SetupChange_VideoFlag = flag;
    OSKE_LOG("SetupChange_VideoFlag=0x%x\n", SetupChange_VideoFlag);
    return (flag || rear) ? 1 : 0;
}

int MainWindow::CheckSetup_AdasConfig()
{
    return anyDiffers(kAdas);
}

// A save that fails keeps the saved copy, so the change stays pending and
// goes with the next save instead of being taken as saved. The saved copy
// becomes the record that was sent, not what was edited since.
void MainWindow::saveSetupConfig(std::function<void()> saved, std::function<void()> refused)
{
    // A copy by value, because the answer comes later and the user may have edited zvSetupConfig
    // by then. Those later edits still differ from the saved copy and are found by the next
    // comparison.
    const CONFIG_DATA sent = zvSetupConfig;
    request(SEND_ZV_SAVE_SETUP_CONFIG, 0, QString(), [this, sent, saved, refused](int r) {
        if (r < 0) {
            OSKE_LOG("settings not saved: the change stays pending\n");
            showSaveRefused();
            if (refused)
                refused();
            return;
        }
        zvSetupConfig_ORI = sent;
        if (saved)
            saved();
    });
}

void MainWindow::compareAndSaveSetup()
{
    reqSave = 0;
    using Check = int (MainWindow::*)();
    const Check checks[] = {&MainWindow::CheckSetup_FuncConfig,   &MainWindow::CheckSetup_AddConfig,
                            &MainWindow::CheckSetup_AudioConfig,  &MainWindow::CheckSetup_LcdConfig,
                            &MainWindow::CheckSetup_AutoFormatConfig, &MainWindow::CheckSetup_OBDConfig,
                            &MainWindow::CheckSetup_VideoConfig,  &MainWindow::CheckSetup_AdasConfig};
    // The loop does not stop at the first difference: the checks also set the flags read below and
    // may undo or schedule something, so each one that applies has to run.
    for (Check c : checks) {
        // Skipping this check leaves SetupChange_OBDFlag as it was, which is why the flag is
        // replaced by 0 below when Enable_OBD is not 1.
        if (c == &MainWindow::CheckSetup_OBDConfig && zvSysInit.Enable_OBD != 1)
            continue;
        if ((this->*c)())
            reqSave = 1;
    }
    // The menu opens with the recording-stops popup of a new front brightness.
    const int autoFormat = SetupChange_AutoFormatFlag, video = SetupChange_VideoFlag;
    const int obd = zvSysInit.Enable_OBD == 1 ? SetupChange_OBDFlag : 0;
    if (video & VIDEO_Bright_F)
        MenuPopup = MENUPOPUP_REC_STOP;
    // The daemon applies the new settings only once it has them: after a
    // refused save it is not asked to (it would apply the old ones).
    auto apply = [this, autoFormat, obd, video] {
        // The flags are captured as values, not read from the members, since this may run only
        // when the save is answered and another comparison could have changed them by then.
        if (autoFormat) {
            if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
                PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
                tmAutoFormat->stop();
            }
            printf("==== OSKE ==== %s] \n", "slotgoFormat");
            sendEvent(SEND_ZV_GO_FORMAT, TYPR_Later, QString());
        }
        if (obd)
            sendEvent(SEND_ZV_EXECUTE_OBD_CONFIG, obd, QString());
        if (video)
            sendEvent(SEND_ZV_EXECUTE_VIDEO_CONFIG, video, QString());
    };
    auto refused = [this] {
        // The answer may come after the user has moved on, so the popup is withdrawn only if the
        // menu is still shown with that same popup.
        if (curMd == Md_Menu && MenuPopup == MENUPOPUP_REC_STOP) {
            MenuPopup = MENUPOPUP_NONE; // the recording does not stop
            if (QWidget *s = currentScreen())
                s->update();
        }
    };
    if (reqSave)
        saveSetupConfig(apply, refused);
    else
        apply();
}

void MainWindow::applyLcdPolicy(Md_Mode md)
{
    // Needs PowerDownState to be set before setMode is called, as recvPowerDown does. Only
    // PWRDN_OFF darkens the LCD; the other reasons go on to the normal handling, so their screen
    // can be seen.
    if (md == Md_ZvPowerDown && PowerDownState == PWRDN_OFF) {
        StartLcd_OFF();
        return;
    }
    switch (LcdAutoOff_State) {
    case LCDMd_OFF:
        if (!lcdNoControl)
            StartLcd_ON();
        break;
    case LCDMd_ON: RestartTimerLcdAutoOff(); break;
    case LCDMd_SCREENSAVER:
        // Entering the screen saver itself must keep the saver state; a change to another mode
        // ends it and starts the auto-off time afresh.
        if (md != Md_ScreenSaver) {
            LcdAutoOff_State = LCDMd_ON;
            RestartTimerLcdAutoOff();
        }
        break;
    }
}

void MainWindow::recoverPreviewLayout(Md_Mode md)
{
    if (!RecoveryPreviewStatus)
        return;
    // These four modes get no layout command, yet the request is still dropped at the end. A
    // caller that wants the layout restored later has to set the flag again, as recvReverseExit
    // does.
    if (md != Md_Preview_Rrear && md != Md_List && md != Md_Playback && md != Md_KSC5078) {
        if (ZvRec.Mode == 1 && zvSysInit.Rearcam_Connect && zvSetupConfig_ORI.parking_rear_off) {
            // With Mode 1 and the saved setting turning the rear off, the daemon shows the front
            // only, while PreviewStatus keeps the user's layout for later.
            sendLayoutKeeping(Preview_Front);
        } else {
            sendEvent(SEND_ZV_PREVIEW_STATUS, PreviewStatus, QString());
        }
    }
    RecoveryPreviewStatus = false;
}

void MainWindow::modeSteps(Md_Mode md)
{
    switch (md) {
    case Md_Preview_On:
        OSKE_LOG("Md_Preview_On Start_Tscalmd(%d)\n", Start_Tscalmd.load());
        // Coming back from touch calibration: the calibration reader is removed before the normal
        // touch reader is started again, and the flag is cleared so that this happens once.
        if (Start_Tscalmd.load()) {
            Start_Tscalmd = 0;
            DeleteTouchCal();
            initTouch();
        }
        sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString());
        break;
    case Md_TPMS: sendEvent(SEND_ZV_GET_TPMS_INFO, 0, QString()); break;
    case Md_SetupLCD:
        OSKE_LOG("SetMode->Md_SetupLCD[%d]\n\n", Start_Tscalmd.load());
        if (Start_Tscalmd.load()) {
            Start_Tscalmd = 0;
            DeleteTouchCal();
            initTouch();
        }
        break;
    case Md_SetupLCD_Tscal:
        // The flag decides the step: when it is still 0, entry only raises it; when it is already
        // set, normal touch is removed and calibration is started, unless a calibration thread
        // exists.
        if (Start_Tscalmd.load()) {
            DeleteTouch();
            if (!tCalThread)
                initTouchCal();
        } else {
            Start_Tscalmd = 1;
        }
        break;
    default: break;
    }
}

void MainWindow::setMode(Md_Mode md)
{
    OSKE_LOG("md = %d\n", md);
    // Returning before anything is changed matters: going on would set prevMd to the current mode
    // and lose the way back.
    if (md == curMd) {
        OSKE_LOG("===== setMode Error ===== md[%d] curMd[%d] prevMd[%d]\n", md, curMd, prevMd);
        return;
    }
    // Popup states are cleared before the settings comparison, because that may set
    // MENUPOPUP_REC_STOP for the menu about to be painted. Clearing them afterwards would lose it.
    PopupWaitStatus = WMd_NONE;
    MenuPopup = MENUPOPUP_NONE;
    prevMd = curMd;
    curMd = md;
    // Leaving the setup screens for the menu is the usual way to save; the ADAS screen can also go
    // straight to the live view and is covered by the second case. The comparison comes before
    // recoverPreviewLayout, which may have to act on its result.
    if ((md == Md_Menu && inSetupTree(prevMd)) || (md == Md_Preview_On && prevMd == Md_SetupAdas))
        compareAndSaveSetup();
    msgThread->stopTimer();
    applyLcdPolicy(md);
    recoverPreviewLayout(md);
    modeSteps(md);
    paintScreen(md);
    publishState();
}

void MainWindow::slotpressFilelistExit()
{
    OSKE_LOG("\n");
    sendEvent(SEND_SET_RECMODE, REC_START, QString());
    setMode(Md_Menu);
}

void MainWindow::exitMenu(int btnid)
{
    if (btnid == 0 || btnid == 1)
        setMode(Md_Preview_On);
}

void MainWindow::slotpressComebackMode()
{
    OSKE_LOG("\n");
    // The saver is started through its own method rather than through setMode.
    if (prevMd == Md_ScreenSaver) {
        StartLcd_ScreenSaver();
        return;
    }
    // setMode swaps the two modes. With curMd Md_Menu and prevMd Md_Preview_On, this shows the
    // live view and leaves prevMd at Md_Menu, so a second call leads back to the menu.
    setMode(prevMd);
}

int MainWindow::Is_tmExitMode()
{
    switch (curMd) {
    case Md_Menu:
    case Md_List:
    case Md_TimeSet:
    case Md_MenuFormat:
    case Md_Manual: return 1;
    // The range ends at Md_SetupLCD, whereas inSetupTree goes on to Md_SetupLCD_Tscal, so
    // calibration does not count here.
    default: return (curMd >= Md_SetupMain && curMd <= Md_SetupLCD) ? 1 : 0;
    }
}

bool MainWindow::isSetLcdOffMdTemp(Md_Mode m)
{
    if (ZvRec.Mode != 0)
        return isSetLcdOffMd(m);
    // Looser than isSetLcdOffMd for Mode 0: the screen saver is accepted too, and PP_ONGPS_ON does
    // not prevent it. In the other recording modes both give the same answer.
    return (m == Md_Preview_On || m == Md_ScreenSaver) && !(PreviewPopup & PP_SCREEN_CAL);
}

bool MainWindow::isSetLcdOffMd(Md_Mode m)
{
    if (ZvRec.Mode == 0)
        return m == Md_Preview_On && !(PreviewPopup & (PP_SCREEN_CAL | PP_ONGPS_ON));
    // Outside Mode 0 this is a list of exceptions: a mode not named here, such as Md_Menu, lets
    // the LCD go off. A new mode that must stay visible has to be added.
    switch (m) {
    case Md_Preview_Rrear:
    case Md_ForcedFormat:
    case Md_ZvUpdate:
    case Md_ZvVoltCorrection:
    case Md_ZvLowPower:
    case Md_ZvPowerDown:
    case Md_List:
    case Md_Playback:
    case Md_KSC5078:
    case Md_TimeSet:
    case Md_MenuFormat:
    case Md_Manual:
    case Md_SetupLCD_Tscal: return false;
    default: return true;
    }
}

// The skin has no word of its own for it: the system-error popup, over
// whatever screen is up, for a while; the edit stays on the screen.
void MainWindow::showSaveRefused()
{
    enum { SAVE_REFUSED_SHOWN_MS = 3000 };
    OSKE_LOG("settings save refused: shown\n");
    // Made on first use and then reused; as a child of the window it is deleted with it.
    if (!saveRefused_) {
        saveRefused_ = new QLabel(this);
        // Touches pass through to the screen below, so the user can go on editing while the popup
        // is up.
        saveRefused_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QImage img = skinImage(gPopup.SystemError_Front.img);
    saveRefused_->setPixmap(QPixmap::fromImage(img));
    saveRefused_->setGeometry(110, 63, img.width(), img.height());
    saveRefused_->show();
    saveRefused_->raise();
    // The label is the timer's context object, so nothing is called if it is destroyed before the
    // time is up.
    QTimer::singleShot(SAVE_REFUSED_SHOWN_MS, saveRefused_, &QLabel::hide);
}
