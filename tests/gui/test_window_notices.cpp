// What each notice of recorderd does to the mode, the LCD, the live view's
// notices and the screen on show.
#include "screen_table.h"
#include "window_fixture.h"

#include <algorithm>

namespace {

using Req = std::pair<Send_Event, int>;
using Reqs = std::vector<Req>;

// Each test puts the window into a mode, sends it a notice and checks what follows: requests sent
// to the daemon, the mode, the LCD state, the popup bits and the calls recorded by the screens.
// Much of the input is global state that the window reads while it handles the notice, so it has
// to be set beforehand. SetUp starts the window in the live view and gives these globals known
// values. Entering a mode can itself send requests, so tests that compare requests in order empty
// the list first.
class WindowNoticeTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        ASSERT_EQ(win_->curMode(), Md_Preview_On);
        // This comes after start(), so it replaces whatever start-up loaded. The edited copy and
        // the web server's copy begin equal, so a settings notice brings only the fields that a
        // test changes.
        zvSetupConfig = zvSetupConfig_ORI = zvSetupConfig_WEB = CONFIG_DATA{};
        zvSetupConfig.lcd_autopoweroff = zvSetupConfig_WEB.lcd_autopoweroff = 2;
        zvSysInit = SysInitStruct{};
        zvSysInit.SD = zvSysInit.microSD = 1;
        ZvRec = ZvRecState_Config{};
        PreviewPopup = 0;
        PreviewStatus = Preview_Front;
        gStatusRec = 1;
        PlayerList.error = 0;
        // Drops the requests of start-up, which would otherwise show up in the first notice's
        // result.
        takeRequests();
    }
    // Returns everything collected since the last takeRequests, so requests from an earlier
    // setMode are included unless they were taken before.
    Reqs notice(int ev)
    {
        win_->recvEvent(ev);
        return takeRequests();
    }
    // A negative v, the default, matches a request of this kind with any value. An empty list
    // gives false.
    static bool has(const Reqs &r, Send_Event e, int v = -1)
    {
        return std::any_of(r.begin(), r.end(), [&](const Req &q) { return q.first == e && (v < 0 || q.second == v); });
    }
};

TEST_F(WindowNoticeTest, PowerDownReasonsAndPlaybackClosedFirst)
{
    const std::pair<int, int> reasons[] = {
        {RECV_ZV_POWERDOWN, PWRDN_OFF},           {RECV_ZV_REARCAM_INSERT, PWRDN_REARCAM_CONN},
        {RECV_ZV_REARCAM_REMOVED, PWRDN_REARCAM_DISCONN}, {RECV_ZV_REARCAM_INIT_ERROR, PWRDN_REARCAM_ERROR},
        {RECV_ZV_SD_REMOVED, PWRDN_SD_REMOVED},   {RECV_ZV_microSD_REMOVED, PWRDN_microSD_REMOVED},
        {RECV_ZV_GO_HIGH_TEMP, PWRDN_GO_HIGH_TEMP}, {RECV_ZV_EXIT_HIGH_TEMP, PWRDN_EXIT_HIGH_TEMP},
        {RECV_ZV_microSD_INSERT, PWRDN_microSD_INSERT}, {RECV_ZV_SYSTEM_ERROR, PWRDN_SYSTEM_ERROR},
    };
    for (auto [ev, state] : reasons) {
        // The previous round ended on the power-down screen, so each reason enters playback again.
        // Its requests are taken next, which makes r[0] the first one caused by the notice.
        win_->setMode(Md_Playback);
        takeRequests();
        Reqs r = notice(ev);
        // Must stop the test here, because the lines below index up to r[2].
        ASSERT_GE(r.size(), 3u);
        EXPECT_EQ(r[0].first, SEND_ZV_PAUSE_VIDEO);
        EXPECT_EQ(r[1].first, SEND_ZV_STOP_VIDEO);
        EXPECT_EQ(r[2].first, SEND_ZV_CLOSE_VIDEO);
        EXPECT_EQ(PowerDownState, state);
        EXPECT_EQ(win_->curMode(), Md_ZvPowerDown);
    }
    // On the power-down screen the error text follows the last notice.
    win_->StartLcd_ON();
    // The window is already on the power-down screen from the loop, so these notices only change
    // its text: a system error shows the restart label and a removed card clears it. The whole
    // list is compared, so another recorded call would fail.
    notice(RECV_ZV_SYSTEM_ERROR);
    notice(RECV_ZV_SD_REMOVED);
    EXPECT_EQ(callsOf(powerwindow), (QStringList{"RestartErrorLabel", "ClearErrorLabel"}));
}

TEST_F(WindowNoticeTest, LowPower)
{
    // driving, no recording: no stop
    gStatusRec = 0;
    Reqs r = notice(RECV_ZV_GO_LOW_POWER);
    EXPECT_FALSE(has(r, SEND_SET_RECMODE));
    EXPECT_EQ(win_->curMode(), Md_ZvLowPower);
    // A repeated notice must send nothing at all, not even the requests of entering the screen.
    EXPECT_TRUE(notice(RECV_ZV_GO_LOW_POWER).empty()) << "already shown";
    notice(RECV_ZV_EXIT_LOW_POWER);
    EXPECT_TRUE(callsOf(lowwindow).contains("RecoveryLowPowerStart"));
    // parking: stopped whatever runs
    win_->setMode(Md_Menu);
    // gStatusRec is still 0 from above, where no stop was sent. The stop expected now therefore
    // depends on the parking mode alone.
    ZvRec.Mode = 1;
    r = notice(RECV_ZV_GO_LOW_POWER);
    EXPECT_TRUE(has(r, SEND_SET_RECMODE, REC_STOP));
}

TEST_F(WindowNoticeTest, DrivingResumes)
{
    // mode, parking alarm -> mode after, parking notice shown
    struct Case {
        Md_Mode md;
        unsigned alarm;
        Md_Mode after;
    };
    // Playback is the one mode of these that is kept; the menu gives way to the live view. The two
    // notices share the screen in turn: with the parking alarm on, both bits are set but only the
    // parking timer runs. With it off, the auto-format timer starts at once.
    for (Case c : {Case{Md_Playback, 1, Md_Playback}, Case{Md_Menu, 1, Md_Preview_On},
                   Case{Md_Preview_On, 0, Md_Preview_On}, Case{Md_Menu, 0, Md_Preview_On}}) {
        win_->setMode(c.md);
        zvSetupConfig.parking_alram = c.alarm;
        ZvRec.En_AutoFormat = 1;
        PreviewPopup = 0;
        // A round leaves one of the timers running, so both are stopped to show that the next
        // notice starts the right one.
        win_->parkAlarmTimer()->stop();
        win_->autoFormatTimer()->stop();
        notice(RECV_ZV_REC_MODE_DRIVING);
        EXPECT_EQ(win_->curMode(), c.after) << c.md << " " << c.alarm;
        EXPECT_EQ((PreviewPopup & PP_PARKING_NOTI) != 0, c.alarm != 0);
        EXPECT_TRUE(PreviewPopup & PP_AUTOFORMAT_NOTI);
        EXPECT_EQ(win_->parkAlarmTimer()->isActive(), c.alarm != 0);
        EXPECT_EQ(win_->autoFormatTimer()->isActive(), c.alarm == 0);
    }
    // From the rear view the live view follows later.
    win_->setMode(Md_Preview_Rrear);
    notice(RECV_ZV_REC_MODE_DRIVING);
    // The rear view stays on show, and only prevMode changes, to the live view.
    EXPECT_EQ(win_->curMode(), Md_Preview_Rrear);
    EXPECT_EQ(win_->prevMode(), Md_Preview_On);
}

TEST_F(WindowNoticeTest, ParkingBegins)
{
    zvSysInit.Rearcam_Connect = 1;
    // The option is set in the ORI copy only; the edited copy still holds 0.
    zvSetupConfig_ORI.parking_rear_off = 1;
    PreviewStatus = Preview_Pip;
    PreviewPopup = PP_PARKING_NOTI | PP_AUTOFORMAT_NOTI;
    // Three minutes is far longer than the test, so a stopped timer below was stopped by the
    // notice and did not run out.
    win_->parkAlarmTimer()->start(180000);
    win_->autoFormatTimer()->start(180000);
    ZvRec.Mode = 1;
    Reqs r = notice(RECV_ZV_REC_MODE_PARKING);
    EXPECT_EQ(PreviewPopup, 0);
    EXPECT_FALSE(win_->parkAlarmTimer()->isActive());
    EXPECT_FALSE(win_->autoFormatTimer()->isActive());
    // The daemon is told to show the front camera while PreviewStatus keeps the PIP layout, so the
    // two differ on purpose during parking.
    EXPECT_TRUE(has(r, SEND_ZV_PREVIEW_STATUS, Preview_Front));
    EXPECT_EQ(PreviewStatus, Preview_Pip) << "the user's layout stays for the return";
    EXPECT_FALSE(win_->recoveryPreviewStatus());
    EXPECT_EQ(win_->lcdState(), LCDMd_OFF) << "the live view goes dark while parking";
}

TEST_F(WindowNoticeTest, ReverseGear)
{
    zvSysInit.Enable_OBD = zvSysInit.Rearcam_Connect = 1;
    // A waiting popup blocks the change of view but not the waking of the LCD, so the two are
    // checked separately.
    PopupWaitStatus = 2;
    win_->StartLcd_OFF();
    notice(RECV_ZV_OBD_GEP_R_START);
    EXPECT_EQ(win_->lcdState(), LCDMd_ON) << "the LCD wakes";
    EXPECT_EQ(win_->curMode(), Md_Preview_On) << "a popup waits: no rear view";
    PopupWaitStatus = 0;
    {
        // The display gets its layout first: the rear view opens with the
        // daemon's answer, and not at all once the gear is out again.
        HeldDaemon daemon(*server_);
        // recvEvent is called without collecting requests, so the window can be examined while the
        // daemon's answer is still held back.
        win_->recvEvent(RECV_ZV_OBD_GEP_R_START);
        // Gives the window a chance to switch too early; without it the check below would prove
        // little.
        QCoreApplication::processEvents();
        EXPECT_EQ(win_->curMode(), Md_Preview_On) << "drawn before the daemon took the layout";
        daemon.answer();
        Reqs r = takeRequests();
        EXPECT_TRUE(has(r, SEND_ZV_PREVIEW_STATUS, Preview_Rear_R));
        EXPECT_EQ(win_->curMode(), Md_Preview_Rrear);
        notice(RECV_ZV_OBD_GEP_R_EXIT);
        EXPECT_EQ(win_->curMode(), Md_Preview_On);

        // Start and exit both arrive before the answer. The late answer belongs to a gear position
        // that is over and must not open the rear view.
        daemon.hold();
        win_->recvEvent(RECV_ZV_OBD_GEP_R_START);
        win_->recvEvent(RECV_ZV_OBD_GEP_R_EXIT);
        daemon.answer();
        takeRequests();
        EXPECT_EQ(win_->curMode(), Md_Preview_On) << "out of reverse before the answer";
    }
    // HeldDaemon worked on the same server, so the usual answers are put back once it has gone out
    // of scope.
    server_->set_handler(startupAnswers());

    // Entered from the screen saver, released back into it.
    win_->StartLcd_ScreenSaver();
    notice(RECV_ZV_OBD_GEP_R_START);
    ASSERT_EQ(win_->curMode(), Md_Preview_Rrear);
    // The backup is the live view and not the saver, yet the end of reverse must bring the saver
    // back, with the live view as prevMode.
    EXPECT_EQ(win_->backupMode(), Md_Preview_On);
    notice(RECV_ZV_OBD_GEP_R_EXIT);
    EXPECT_EQ(win_->curMode(), Md_ScreenSaver);
    EXPECT_EQ(win_->lcdState(), LCDMd_SCREENSAVER);
    EXPECT_EQ(win_->prevMode(), Md_Preview_On);
}

TEST_F(WindowNoticeTest, SettingsFromTheWebServer)
{
    // a new language reloads the skin and the live view repaints
    zvSetupConfig_WEB.Brightness1 = 7;
    zvSetupConfig_WEB.lcd_brightness = 3;
    // The web server's copy replaces the edited one as a whole: its aud_input_vol is 0, so the 1
    // set here is lost.
    zvSetupConfig.aud_input_vol = 1; // an unsaved edit is overwritten
    // With the LCD off the new brightness of 3 is stored but not requested.
    win_->StartLcd_OFF();
    Reqs r = notice(RECV_ZV_SET_SETUPCONFIG);
    EXPECT_FALSE(has(r, SEND_ZV_EXECUTE_LCD_BRIGHT)) << "LCD off: no brightness request";
    EXPECT_EQ(zvSetupConfig.lcd_brightness, 3u);
    EXPECT_EQ(zvSetupConfig_ORI.Brightness1, 7u);
    EXPECT_EQ(zvSetupConfig.aud_input_vol, 0u);
    EXPECT_TRUE(callsOf(previewLayout).contains("RefreshPreviewPopup"));

    // the LCD settings bring the saver back to the live view
    win_->StartLcd_ON();
    win_->StartLcd_ScreenSaver();
    // Both values differ from the ones just applied (0 and 3), which makes this a change of the
    // LCD settings.
    zvSetupConfig_WEB.lcd_screensaver = 1;
    zvSetupConfig_WEB.lcd_brightness = 1;
    r = notice(RECV_ZV_SET_SETUPCONFIG);
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    EXPECT_EQ(win_->lcdState(), LCDMd_ON);
    EXPECT_TRUE(has(r, SEND_ZV_EXECUTE_LCD_BRIGHT, 1));

    // a new language on another screen goes to the live view, but not from the list
    win_->setMode(Md_List);
    // Each step needs a language other than the current one to count as a change: 7 goes to 0
    // here, and 0 to 5 below.
    zvSetupConfig_WEB.Brightness1 = 0;
    notice(RECV_ZV_SET_SETUPCONFIG);
    EXPECT_EQ(win_->curMode(), Md_List);
    win_->setMode(Md_Manual);
    zvSetupConfig_WEB.Brightness1 = 5;
    notice(RECV_ZV_SET_SETUPCONFIG);
    EXPECT_EQ(win_->curMode(), Md_Preview_On);

    // PIP in a PIP layout re-sends it; a new auto-format period clears its notice
    zvSysInit.Rearcam_Connect = 1;
    PreviewStatus = Preview_Pip_Rear;
    zvSetupConfig_WEB.lcd_pip_mode = 2;
    zvSetupConfig_WEB.AutoFormat = 3;
    PreviewPopup = PP_AUTOFORMAT_NOTI;
    r = notice(RECV_ZV_SET_SETUPCONFIG);
    EXPECT_TRUE(has(r, SEND_ZV_PREVIEW_STATUS));
    EXPECT_EQ(PreviewPopup, 0);
}

TEST_F(WindowNoticeTest, LcdRequestOfRecorderd)
{
    // The notice carries no direction of its own: on or off is read from gLcdOff, so it is set
    // before each notice.
    gLcdOff = 0;
    EXPECT_TRUE(notice(RECV_ZV_LCDOFF).empty()) << "an on before any off does nothing";
    gLcdOff = 1;
    win_->setMode(Md_Menu);
    takeRequests();
    notice(RECV_ZV_LCDOFF);
    EXPECT_EQ(win_->lcdState(), LCDMd_ON) << "the menu keeps the LCD on while driving";
    // The same request, refused in the menu, is carried out when it is repeated in the live view.
    win_->setMode(Md_Preview_On);
    Reqs r = notice(RECV_ZV_LCDOFF);
    EXPECT_TRUE(has(r, SEND_ZV_EXECUTE_LCD_ONOFF, EXE_LCD_OFF));
    // This on follows a real off, so it sends a request, unlike the one at the start of the test.
    gLcdOff = 0;
    r = notice(RECV_ZV_LCDOFF);
    EXPECT_TRUE(has(r, SEND_ZV_EXECUTE_LCD_ONOFF, EXE_LCD_ON));
    EXPECT_EQ(win_->lcdState(), LCDMd_ON);
}

TEST_F(WindowNoticeTest, OverlayBitsAndWarnings)
{
    // Each row holds a notice, a bit and the bit's state afterwards. The rows share one
    // PreviewPopup and run in order, so an OFF row proves something only after its ON row:
    // ZOOM_NORMAL clears what ZOOM_CAL has set.
    const std::tuple<int, int, bool> bits[] = {
        {RECV_ZV_ZOOM_CAL, PP_ZOOM_CAL, true},       {RECV_ZV_ZOOM_NORMAL, PP_ZOOM_CAL, false},
        {RECV_ZV_SCREEN_CAL, PP_SCREEN_CAL, true},   {RECV_ZV_LDWS_ON, PP_LDWS_ON, true},
        {RECV_ZV_LDWS_OFF, PP_LDWS_ON, false},       {RECV_ZV_ADAS_ICON_ON, PP_ADAS_ICON_ON, true},
        {RECV_ZV_ADAS_ICON_OFF, PP_ADAS_ICON_ON, false}, {RECV_ZV_FORMAT_ALARM, PP_FORMAT_ALARM, true},
    };
    for (auto [ev, bit, set] : bits) {
        notice(ev);
        EXPECT_EQ((PreviewPopup & bit) != 0, set) << ev;
    }
    EXPECT_TRUE(Icon_FormatAlarm);
    notice(RECV_ZV_OBD_ERROR4);
    EXPECT_EQ(PreviewPopup & PP_OBD_ERROR, 0) << "no OBD adapter";
    // The same error is sent again with only this flag changed, so the flag decides whether the
    // bit appears.
    zvSysInit.Enable_OBD = 1;
    notice(RECV_ZV_OBD_ERROR4);
    EXPECT_NE(PreviewPopup & PP_OBD_ERROR, 0);

    // the speed camera wakes the saver and starts the blink
    win_->StartLcd_ScreenSaver();
    notice(RECV_ZV_ONGPS_ON);
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    // The first notice brought the window out of the saver; the blink is checked after a second
    // one, received in the live view.
    notice(RECV_ZV_ONGPS_ON);
    EXPECT_EQ(previewLayout->property("ongps_blink").toInt(), 2);
    notice(RECV_ZV_ONGPS_WARNING);
    EXPECT_EQ(previewLayout->property("ongps_blink").toInt(), 1);
    EXPECT_EQ(previewLayout->property("ongps_blink_warning_count").toInt(), 36);

    // forward collision only in the live view and the saver
    win_->setMode(Md_Menu);
    notice(RECV_ZV_FCWS_ON);
    EXPECT_EQ(PreviewPopup & PP_FCWS_ON, 0);
    win_->setMode(Md_Preview_On);
    // Cleared first, so the 10 below can come only from the notice that is accepted.
    g_Timer_fcws = 0;
    notice(RECV_ZV_FCWS_ON);
    EXPECT_NE(PreviewPopup & PP_FCWS_ON, 0);
    EXPECT_EQ(g_Timer_fcws, 10);
    notice(RECV_ZV_FCWS_OFF);
    EXPECT_EQ(PreviewPopup & PP_FCWS_ON, 0);
}

TEST_F(WindowNoticeTest, ScreenStateNoticesReachOnlyTheirScreen)
{
    struct Case {
        Md_Mode md;
        int ev;
        int wait, menuPopup, rec, error;
        const char *call; // null: nothing
    };
    // One notice has different effects by state: RECV_REC_STATUS in the menu ends a wait for the
    // stop when rec is 0, but with MENUPOPUP_REC_STOP and rec 1 it continues after saving the
    // settings. On Md_KSC5078 it reaches nothing.
    const Case cases[] = {
        {Md_Menu, RECV_REC_STATUS, WMd_REC_STOP, 0, 0, 0, "WaitRecStopExitandGoPlayList"},
        {Md_Menu, RECV_REC_STATUS, 0, MENUPOPUP_REC_STOP, 1, 0, "RecStartAfterConfigSave"},
        {Md_List, RECV_REC_STATUS, WMd_REC_START, 0, 1, 0, "WaitRecStartExitandGoMainMenu"},
        {Md_KSC5078, RECV_REC_STATUS, WMd_REC_START, 0, 0, 0, nullptr},
        {Md_MenuFormat, RECV_FORMAT_SUCCESS, 0, 0, 1, 0, "paintFormatSuccess"},
        {Md_ForcedFormat, RECV_FORMAT_FAIL, 0, 0, 1, 0, "paintForcedFormatFailed"},
        {Md_Menu, RECV_FORMAT_FAIL, 0, 0, 1, 0, nullptr},
        {Md_Playback, RECV_PLAY_STATE_PAUSED, 0, 0, 1, 0, "SetPlaybackState(4)"},
        {Md_Playback, RECV_PLAY_STATE_STOPPED, 0, 0, 1, 1, "WaitPlaybackErrorPopup"},
        {Md_List, RECV_PLAY_STATE_RUNNNIG, WMd_GO_PLAYBACK, 0, 1, 0, "WaitVideoStartandGoPlayback"},
        {Md_ZvUpdate, RECV_ZV_FWUPDATE_FAILED, 0, 0, 1, 0, "FwUpdateToFailed"},
        {Md_Menu, RECV_ZV_TP2825_REFRESH, 0, 0, 1, 0, nullptr},
    };
    for (const Case &c : cases) {
        win_->setMode(c.md);
        // Set after setMode, so that whatever entering the screen does to these globals is
        // overwritten before the notice.
        PopupWaitStatus = c.wait;
        MenuPopup = c.menuPopup;
        gStatusRec = c.rec;
        PlayerList.error = c.error;
        notice(c.ev);
        QStringList calls = callsOf(win_->currentScreen());
        // A named call only has to be among those recorded, while a null entry requires that the
        // screen recorded none.
        if (c.call) {
            EXPECT_TRUE(calls.contains(c.call)) << c.md << " " << c.ev;
        } else {
            EXPECT_TRUE(calls.isEmpty()) << c.md << " " << c.ev << " " << calls.join(",").toStdString();
        }
        // Neighbouring rows can use the same mode, as the first two do, so going through the live
        // view makes the next setMode a real change.
        win_->setMode(Md_Preview_On);
    }
}

TEST_F(WindowNoticeTest, UpdateStartAndGoToCalibration)
{
    win_->setMode(Md_Menu);
    win_->StartLcd_ScreenSaver();
    notice(RECV_ZV_FWUPDATE_START);
    EXPECT_EQ(win_->curMode(), Md_ZvUpdate);
    EXPECT_EQ(win_->lcdState(), LCDMd_ON);
    // The mode remembered is the menu that lay under the saver, not the saver itself.
    EXPECT_EQ(win_->backupMode(), Md_Menu);

    win_->setMode(Md_Menu);
    // Both flags start at 0, so the refusal in the menu and the effect in the live view can be
    // told apart.
    req_touch_stop = 0;
    tscal_by_key = 0;
    notice(RECV_ZV_GOTO_TSCAL);
    EXPECT_EQ(req_touch_stop.load(), 0) << "only from the live view and the saver";
    win_->setMode(Md_Preview_On);
    notice(RECV_ZV_GOTO_TSCAL);
    EXPECT_EQ(req_touch_stop.load(), 1);
    EXPECT_EQ(tscal_by_key, 1);
    // The running touch reader is what normally takes this flag back to 0. It is cleared here so
    // that it does not stay raised after the test.
    req_touch_stop = 0;
}

} // namespace
