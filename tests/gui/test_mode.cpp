// The screen-mode machine: transitions, the settings comparison when the
// setup screens are left, the LCD policy, layout recovery, the reader switch
// and the one-screen rule.
#include "screen_table.h"
#include "window_fixture.h"

#include "msgthread.h"
#include "touchcalthread.h"
#include "touchthread.h"

#include <QPointer>

namespace {

using Req = std::pair<Send_Event, int>;
using Reqs = std::vector<Req>;

// Moves the main window from mode to mode with setMode and checks what each change sends, shows
// and leaves in the globals. Settings tests edit zvSetupConfig, keep zvSetupConfig_ORI as the
// saved copy and walk out of the setup tree with leave; a difference between the two is what
// triggers a save, and requests to apply the values depend on that save. Other tests follow the
// lifetime of the screens, the LCD state and the choice of touch reader. Requests pile up until
// takeRequests collects them, so a test drains them before the step it wants to judge.
class ModeTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        ASSERT_EQ(win_->curMode(), Md_Preview_On);
        // Both copies are cleared after start, so a later difference between them is the test's
        // own edit.
        zvSetupConfig = CONFIG_DATA{};
        zvSetupConfig_ORI = CONFIG_DATA{};
        ZvRec.Mode = 0;
        PreviewPopup = 0;
        PreviewStatus = Preview_Front;
        zvSysInit.Enable_OBD = 0;
        zvSysInit.Rearcam_Connect = 0;
        takeRequests();
    }
    // Leaves the setup tree from `from` to `to`, with the requests that made.
    Reqs leave(Md_Mode from, Md_Mode to)
    {
        win_->setMode(from);
        // Entering the screen can queue requests too; they are thrown away so that the result
        // describes the way out.
        takeRequests();
        win_->setMode(to);
        return takeRequests();
    }
    // A negative v, the default, accepts the event with whatever value it carries.
    static bool has(const Reqs &r, Send_Event e, int v = -1)
    {
        for (const Req &x : r)
            if (x.first == e && (v < 0 || x.second == v))
                return true;
        return false;
    }
};

TEST_F(ModeTest, LeavingTheSetupTreeComparesOnlyOnItsTwoWaysOut)
{
    struct Case {
        Md_Mode from, to;
        bool saves;
    };
    // Going to the menu saves from the three setup screens that try it, but the live view saves
    // only when coming from the ADAS screen. Moves within the tree and to power-down leave the
    // edit unsaved, and leaving the list is no exit from setup at all.
    const Case cases[] = {
        {Md_SetupAudio, Md_Menu, true},        {Md_SetupLCD_Tscal, Md_Menu, true},
        {Md_SetupAdas, Md_Preview_On, true},   {Md_SetupVideo, Md_Preview_On, false},
        {Md_SetupVideo, Md_SetupMain, false},  {Md_List, Md_Menu, false},
        {Md_SetupMain, Md_ZvPowerDown, false},
    };
    for (const Case &c : cases) {
        // One step above the saved value, so every row starts with exactly one pending difference,
        // whatever the row before did.
        zvSetupConfig.aud_output_vol = zvSetupConfig_ORI.aud_output_vol + 1;
        Reqs r = leave(c.from, c.to);
        EXPECT_EQ(has(r, SEND_ZV_SAVE_SETUP_CONFIG), c.saves) << c.from << " -> " << c.to;
        settle();
        EXPECT_EQ(zvSetupConfig_ORI.aud_output_vol == zvSetupConfig.aud_output_vol, c.saves);
        // Rows that must not save still carry their difference; it is levelled here so that the
        // following move to the menu finds nothing to save.
        zvSetupConfig_ORI = zvSetupConfig;
        win_->setMode(Md_Menu);
    }
}

TEST_F(ModeTest, RequestsOfALeaveComeInOrder)
{
    // Without the OBD unit the changed cut-off voltage would be saved but bring no request of its
    // own.
    zvSysInit.Enable_OBD = 1;
    zvSetupConfig.AutoFormat = 2;
    zvSetupConfig.sd_mem_always_reserv = 118;
    zvSetupConfig.vid_brightness = 3;
    PreviewPopup = PP_AUTOFORMAT_NOTI;
    win_->autoFormatTimer()->start(180000);
    Reqs r = leave(Md_SetupMain, Md_Menu);
    // The checks below index four entries, so a shorter list has to end the test here.
    ASSERT_GE(r.size(), 4u);
    // The save comes first because the later requests make the daemon act on the values it has
    // just been given. The open format notice is answered with "later", and the OBD and video
    // settings follow.
    EXPECT_EQ(r[0], Req(SEND_ZV_SAVE_SETUP_CONFIG, 0));
    EXPECT_EQ(r[1], Req(SEND_ZV_GO_FORMAT, TYPR_Later));
    EXPECT_EQ(r[2], Req(SEND_ZV_EXECUTE_OBD_CONFIG, OBD_CutoffVolt));
    EXPECT_EQ(r[3], Req(SEND_ZV_EXECUTE_VIDEO_CONFIG, VIDEO_Bright_F));
    EXPECT_EQ(PreviewPopup & PP_AUTOFORMAT_NOTI, 0);
    EXPECT_FALSE(win_->autoFormatTimer()->isActive());
    EXPECT_EQ(MenuPopup, MENUPOPUP_REC_STOP) << "the menu waits for recording again";
}

TEST_F(ModeTest, OnlyOneFieldChangedPerComparison)
{
    // field setter, expected request after the save (or none), OBD unit
    struct Case {
        const char *what;
        void (*change)(CONFIG_DATA &);
        Send_Event follow;
        int value;
        bool obd;
    };
    // SEND_MAX means that the save is the whole reaction. The same cut-off edit appears twice,
    // with and without the OBD unit, because the unit alone decides whether a request follows.
    const Case cases[] = {
        {"g-sensor", [](CONFIG_DATA &c) { c.gsen_y_threshold = -3; }, SEND_MAX, 0, false},
        {"led", [](CONFIG_DATA &c) { c.ledoff = 1; }, SEND_MAX, 0, false},
        {"language", [](CONFIG_DATA &c) { c.Brightness1 = 7; }, SEND_MAX, 0, false},
        {"lcd", [](CONFIG_DATA &c) { c.lcd_nightmode = 1; }, SEND_MAX, 0, false},
        {"adas byte", [](CONFIG_DATA &c) { c.ADAS_FCWS_Sens = 2; }, SEND_MAX, 0, false},
        {"security on OBD", [](CONFIG_DATA &c) { c.parkingSecurity = 1; }, SEND_MAX, 0, true},
        {"cut-off on OBD", [](CONFIG_DATA &c) { c.sd_mem_always_reserv = 5; }, SEND_ZV_EXECUTE_OBD_CONFIG, 1, true},
        {"cut-off without OBD", [](CONFIG_DATA &c) { c.sd_mem_always_reserv = 5; }, SEND_MAX, 0, false},
        {"quality", [](CONFIG_DATA &c) { c.vid_enc_bitrate = 9; }, SEND_ZV_EXECUTE_VIDEO_CONFIG, VIDEO_Quality_F,
         false},
    };
    for (const Case &c : cases) {
        zvSysInit.Enable_OBD = c.obd;
        c.change(zvSetupConfig);
        Reqs r = leave(Md_SetupMain, Md_Menu);
        // Guards the access to the first entry, which fails if no save was made.
        ASSERT_FALSE(r.empty()) << c.what;
        EXPECT_EQ(r[0].first, SEND_ZV_SAVE_SETUP_CONFIG) << c.what;
        // Comparing with the expected request checks both directions: it has to be there when the
        // row names it and must be missing otherwise.
        EXPECT_EQ(has(r, SEND_ZV_EXECUTE_OBD_CONFIG), c.follow == SEND_ZV_EXECUTE_OBD_CONFIG) << c.what;
        EXPECT_EQ(has(r, SEND_ZV_EXECUTE_VIDEO_CONFIG), c.follow == SEND_ZV_EXECUTE_VIDEO_CONFIG) << c.what;
        if (c.follow != SEND_MAX) {
            EXPECT_TRUE(has(r, c.follow, c.value)) << c.what;
        }
        // Both copies are zeroed, otherwise the next row would differ in more than its one field.
        zvSetupConfig = CONFIG_DATA{};
        zvSetupConfig_ORI = CONFIG_DATA{};
    }
    Reqs none = leave(Md_SetupMain, Md_Menu);
    EXPECT_FALSE(has(none, SEND_ZV_SAVE_SETUP_CONFIG)) << "nothing changed, nothing saved";
}

TEST_F(ModeTest, RearFieldsCountOnlyWhileTheRearCameraIsInUse)
{
    struct Case {
        int rear, parking, rearOff;
        int flag;
    };
    // The rear field leads to a video request when a rear camera is connected, unless parking and
    // the rear-off setting come together. The save itself is expected in all five rows.
    const Case cases[] = {
        {0, 0, 0, 0},                 // no rear camera: saved, no video request
        {1, 0, 0, VIDEO_Bright_R},    // driving with a rear camera
        {1, 1, 1, 0},                 // parking with the rear view off
        {1, 1, 0, VIDEO_Bright_R},    // parking with the rear view on
        {1, 0, 1, VIDEO_Bright_R},    // rear view off only counts while parking
    };
    for (const Case &c : cases) {
        zvSysInit.Rearcam_Connect = c.rear;
        ZvRec.Mode = c.parking;
        // Written to both copies, so the switch is a condition of the row and not a second change.
        zvSetupConfig.parking_rear_off = zvSetupConfig_ORI.parking_rear_off = c.rearOff;
        zvSetupConfig.vid_brightness_R = zvSetupConfig_ORI.vid_brightness_R + 1;
        Reqs r = leave(Md_SetupVideo, Md_Menu);
        EXPECT_TRUE(has(r, SEND_ZV_SAVE_SETUP_CONFIG)) << c.rear << c.parking << c.rearOff;
        EXPECT_EQ(has(r, SEND_ZV_EXECUTE_VIDEO_CONFIG), c.flag != 0);
        EXPECT_EQ(win_->videoFlag(), c.flag);
    }
}

TEST_F(ModeTest, RearViewSwitchWhileParkingIsUndone)
{
    // While parking, the edited switch is put back to its saved 0. That removes the only
    // difference, which is why no save follows.
    ZvRec.Mode = 1;
    zvSetupConfig.parking_rear_off = 1;
    Reqs r = leave(Md_SetupAdd, Md_Menu);
    EXPECT_EQ(zvSetupConfig.parking_rear_off, 0u);
    EXPECT_FALSE(has(r, SEND_ZV_SAVE_SETUP_CONFIG));
    ZvRec.Mode = 0;
    zvSetupConfig.parking_rear_off = 1;
    r = leave(Md_SetupAdd, Md_Menu);
    EXPECT_TRUE(has(r, SEND_ZV_SAVE_SETUP_CONFIG)) << "taken while driving";
}

TEST_F(ModeTest, PipChangeInAPipLayoutResendsTheLayoutAtTheNextFittingMode)
{
    // The PIP setting matters to the layout only if a PIP layout is showing, so one is selected
    // first.
    PreviewStatus = Preview_Pip;
    zvSetupConfig.lcd_pip_mode = 2;
    Reqs r = leave(Md_SetupFunc, Md_Menu);
    EXPECT_TRUE(has(r, SEND_ZV_SAVE_SETUP_CONFIG));
    EXPECT_TRUE(has(r, SEND_ZV_PREVIEW_STATUS, Preview_Pip)) << "the menu is not one of the four exceptions";
    EXPECT_FALSE(win_->recoveryPreviewStatus());

    zvSetupConfig.lcd_pip_mode = 3;
    win_->setMode(Md_SetupFunc);
    win_->setMode(Md_Menu);
    ASSERT_FALSE(win_->recoveryPreviewStatus()) << "sent at once";
    // Pending recovery skips the list and goes out at the next other mode.
    zvSetupConfig.lcd_pip_mode = 1;
    win_->setMode(Md_SetupFunc);
    takeRequests();
    win_->setMode(Md_Menu);
    takeRequests();
    // The request carries the layout held in PreviewStatus when the mode changes, so the rear
    // variant must come out here and not the earlier Preview_Pip. The setting moves from 1 to 0,
    // which makes it a change again.
    PreviewStatus = Preview_Pip_Rear;
    zvSetupConfig.lcd_pip_mode = 0;
    win_->setMode(Md_SetupFunc);
    win_->setMode(Md_Menu);
    EXPECT_TRUE(has(takeRequests(), SEND_ZV_PREVIEW_STATUS, Preview_Pip_Rear));
}

TEST_F(ModeTest, AFailedSaveIsSavedAtTheNextLeave)
{
    // Shortened so that the test does not sit through the normal GUI timeout for a save the
    // handler turns away.
    SysDrvSetReplyTimeout(150);
    server_->set_handler([](SYSTEM_MSG_BUF &m) { return m.body.cmd != 712; });
    zvSetupConfig.lcd_brightness = 3;
    Reqs r = leave(Md_SetupLCD, Md_Menu);
    EXPECT_TRUE(has(r, SEND_ZV_SAVE_SETUP_CONFIG));
    EXPECT_EQ(zvSetupConfig_ORI.lcd_brightness, 0u) << "not taken as saved";
    ASSERT_TRUE(win_->saveRefusedPopup());
    EXPECT_FALSE(win_->saveRefusedPopup()->isHidden()) << "the refusal is shown";
    server_->set_handler([](SYSTEM_MSG_BUF &) { return true; });
    // Nothing is edited in between: brightness 3 still differs from the saved 0, and that alone
    // brings the save back.
    r = leave(Md_SetupLCD, Md_Menu);
    EXPECT_TRUE(has(r, SEND_ZV_SAVE_SETUP_CONFIG));
    EXPECT_EQ(zvSetupConfig_ORI.lcd_brightness, 3u);
    // The timeout is set outside the fixture, so it is put back for the tests that follow.
    SysDrvSetReplyTimeout(GUI_REPLY_TIMEOUT_MS);
}

// The daemon refused the new settings: it is not asked to apply them (it
// would apply its old ones, and stop the recording for nothing).
TEST_F(ModeTest, ARefusedSaveOnTheWayOutAppliesNothing)
{
    zvSysInit.Enable_OBD = 1;
    // The save gets an answer with length -1, a refusal, while other commands are accepted as
    // usual.
    server_->set_handler([](SYSTEM_MSG_BUF &m) {
        if (m.body.cmd == 712)
            m.body.length = -1;
        return true;
    });
    zvSetupConfig.AutoFormat = 2;
    zvSetupConfig.sd_mem_always_reserv = 118;
    zvSetupConfig.vid_brightness = 3;
    Reqs r = leave(Md_SetupMain, Md_Menu);
    // The whole list is compared. With an accepted save the same edits also bring an OBD and a
    // video request; here the save has to stand alone.
    EXPECT_EQ(r, Reqs{Req(SEND_ZV_SAVE_SETUP_CONFIG, 0)});
    EXPECT_EQ(MenuPopup, MENUPOPUP_NONE) << "the recording does not stop";
    EXPECT_FALSE(win_->saveRefusedPopup()->isHidden()) << "the refusal is shown";
}

TEST_F(ModeTest, SameModeIsRefusedAndWritesNothing)
{
    win_->setMode(Md_Menu);
    QWidget *menu = win_->currentScreen();
    // An arbitrary mark: if the refused call ran any part of a mode change that resets this value,
    // the check below would notice.
    PopupWaitStatus = 3;
    takeRequests();
    win_->setMode(Md_Menu);
    EXPECT_EQ(win_->currentScreen(), menu);
    // A repeated change that was carried out would have made the menu its own predecessor.
    EXPECT_EQ(win_->prevMode(), Md_Preview_On);
    EXPECT_EQ(PopupWaitStatus, 3);
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(ModeTest, OneScreenAndItsGlobalAtATime)
{
    for (int md = Md_Preview_On; md < Md_Max; md++) {
        if (md == Md_SetupLCD_Tscal)
            continue; // switches readers; below
        win_->setMode((Md_Mode)md);
        // Each row holds the address of a screen's global pointer, so the first dereference gives
        // the pointer and the second the screen.
        const ScreenRow *row = screenRow((Md_Mode)md);
        ASSERT_NE(*row->global, nullptr) << md;
        EXPECT_EQ(win_->centralWidget(), win_->container((Md_Mode)md));
        EXPECT_EQ((*row->global)->parentWidget(), win_->centralWidget());
        for (int other = Md_Preview_On; other < Md_Max; other++)
            if (other != md) {
                // Checked against every other mode after each step, so a global left pointing to a
                // replaced screen is found at once.
                EXPECT_EQ(*screenRow((Md_Mode)other)->global, nullptr) << md << " " << other;
                EXPECT_EQ(win_->container((Md_Mode)other), nullptr);
            }
    }
    // Replaced containers are deleted later through posted events. No event loop runs in the test,
    // so these events are delivered by hand before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int screens = 0;
    for (QObject *o : win_->findChildren<PendingScreen *>())
        screens += o != nullptr;
    EXPECT_EQ(screens, 1) << "the old containers are gone once the event loop ran";
}

TEST_F(ModeTest, LcdPolicyOnAModeChange)
{
    // Off: a mode change lights the LCD unless told not to.
    win_->StartLcd_OFF();
    // Removes the request that turned the LCD off, so the next check sees what the mode change
    // sent.
    takeRequests();
    win_->setMode(Md_Menu);
    EXPECT_TRUE(has(takeRequests(), SEND_ZV_EXECUTE_LCD_ONOFF, EXE_LCD_ON));
    EXPECT_EQ(win_->lcdState(), LCDMd_ON);
    // Power-down with the power off turns it off.
    PowerDownState = PWRDN_OFF;
    win_->setMode(Md_ZvPowerDown);
    EXPECT_TRUE(has(takeRequests(), SEND_ZV_EXECUTE_LCD_ONOFF, EXE_LCD_OFF));
    EXPECT_EQ(win_->lcdState(), LCDMd_OFF);
    // Screen saver: any other mode ends it and re-arms the timer.
    zvSetupConfig.lcd_autopoweroff = 2;
    win_->StartLcd_ON();
    win_->StartLcd_ScreenSaver();
    EXPECT_EQ(win_->curMode(), Md_ScreenSaver);
    EXPECT_FALSE(win_->lcdAutoOffTimer()->isActive());
    win_->setMode(Md_Menu);
    EXPECT_EQ(win_->lcdState(), LCDMd_ON);
    EXPECT_TRUE(win_->lcdAutoOffTimer()->isActive());
}

TEST_F(ModeTest, CalibrationSwitchesTheReaderAndBack)
{
    ASSERT_NE(tThread, nullptr);
    struct Case {
        Md_Mode back;
        bool calReaderStays;
    };
    // The live view and the LCD setup screen bring the normal reader back at once. The menu keeps
    // the calibration reader, which stays until the live view is entered.
    for (Case c : {Case{Md_Preview_On, false}, Case{Md_SetupLCD, false}, Case{Md_Menu, true}}) {
        // Starts from a different screen than the one it returns to, so both steps are real mode
        // changes.
        if (win_->curMode() == c.back)
            win_->setMode(Md_Manual);
        Start_Tscalmd = 1;
        win_->setMode(Md_SetupLCD_Tscal);
        EXPECT_EQ(tThread, nullptr);
        EXPECT_NE(tCalThread, nullptr);
        win_->setMode(c.back);
        EXPECT_EQ(tCalThread != nullptr, c.calReaderStays) << c.back;
        EXPECT_EQ(tThread == nullptr, c.calReaderStays) << c.back;
        if (c.calReaderStays) {
            // Completes the menu row, so that the normal reader is running and the calibration
            // flag is clear when it ends.
            win_->setMode(Md_Preview_On);
            EXPECT_NE(tThread, nullptr);
            EXPECT_EQ(Start_Tscalmd.load(), 0);
        }
    }
}

TEST_F(ModeTest, EnteringTheLiveViewAndTheTyresAsksForTheirData)
{
    win_->setMode(Md_TPMS);
    EXPECT_TRUE(has(takeRequests(), SEND_ZV_GET_TPMS_INFO));
    win_->setMode(Md_Preview_On);
    EXPECT_TRUE(has(takeRequests(), SEND_ZV_GET_PREVIEW_INFO));
}

// A screen that leaves from inside its own touch handler is detached, not
// deleted under its running code (run under AddressSanitizer as well).
TEST_F(ModeTest, AScreenLeavingFromItsOwnSignalOutlivesTheCall)
{
    gStatusRec = 1;
    win_->setMode(Md_List);
    // QPointer turns null when its widget is destroyed, so it can tell a detached screen from a
    // deleted one where a plain pointer would dangle.
    QPointer<QWidget> list = win_->currentScreen();
    ASSERT_TRUE(list);
    win_->exitKeyTimer()->stop();
    win_->touchEvent(TOUCH_EXIT, 0, 0); // the list's exit emits pressMainMenuExit(Md_Menu)
    EXPECT_EQ(win_->curMode(), Md_Menu);
    EXPECT_TRUE(list) << "still alive until the event loop runs";
    // The global is cleared immediately although the widget still exists, so nothing can reach the
    // old screen through it while it waits for deletion.
    EXPECT_EQ(ListviewWindow, nullptr);
    EXPECT_FALSE(list->isVisible());
    // Delivers the pending deletion, which an event loop would otherwise do after the handler has
    // returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
    gStatusRec = 0;
}

TEST_F(ModeTest, PredicatesByModeAndRecordingMode)
{
    const Md_Mode exitModes[] = {Md_Menu, Md_List, Md_TimeSet, Md_MenuFormat, Md_Manual, Md_SetupMain, Md_SetupLCD};
    for (Md_Mode m : exitModes) {
        win_->setMode(m);
        EXPECT_EQ(win_->Is_tmExitMode(), 1) << m;
    }
    for (Md_Mode m : {Md_Playback, Md_OBD, Md_TPMS, Md_SetupLCD_Tscal}) {
        Start_Tscalmd = 0;
        win_->setMode(m);
        EXPECT_EQ(win_->Is_tmExitMode(), 0) << m;
    }
    ZvRec.Mode = 0;
    // While driving, the live view may go dark and the menu may not. A notice such as PP_ONGPS_ON
    // blocks the live view too, but the Temp variant ignores that one and gives way to
    // PP_SCREEN_CAL.
    EXPECT_TRUE(win_->isSetLcdOffMd(Md_Preview_On));
    EXPECT_FALSE(win_->isSetLcdOffMd(Md_Menu));
    EXPECT_TRUE(win_->isSetLcdOffMdTemp(Md_ScreenSaver));
    PreviewPopup = PP_ONGPS_ON;
    EXPECT_FALSE(win_->isSetLcdOffMd(Md_Preview_On));
    EXPECT_TRUE(win_->isSetLcdOffMdTemp(Md_Preview_On));
    PreviewPopup = PP_SCREEN_CAL;
    EXPECT_FALSE(win_->isSetLcdOffMdTemp(Md_Preview_On));
    ZvRec.Mode = 1;
    // Parking widens the answer to the menu and the setup screens, and the screen calibration
    // notice still set here does not prevent it. The list stays excluded.
    EXPECT_TRUE(win_->isSetLcdOffMd(Md_Menu));
    EXPECT_TRUE(win_->isSetLcdOffMd(Md_SetupAudio));
    EXPECT_FALSE(win_->isSetLcdOffMd(Md_List));
    EXPECT_FALSE(win_->isSetLcdOffMdTemp(Md_SetupLCD_Tscal));
    EXPECT_TRUE(win_->isSetLcdOffMd(Md_Max));
    ZvRec.Mode = 0;
    PreviewPopup = 0;
}

TEST_F(ModeTest, TheUnconnectedSlots)
{
    win_->setMode(Md_List);
    // Drained so that the first entry afterwards is the slot's own request to start recording,
    // made on the way to the menu.
    takeRequests();
    win_->slotpressFilelistExit();
    EXPECT_EQ(takeRequests().front(), Req(SEND_SET_RECMODE, REC_START));
    EXPECT_EQ(win_->curMode(), Md_Menu);
    // From the menu, the argument 2 leaves the mode alone, while 1 goes on to the live view.
    win_->exitMenu(2);
    EXPECT_EQ(win_->curMode(), Md_Menu);
    win_->exitMenu(1);
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    win_->setMode(Md_Manual);
    win_->slotpressComebackMode();
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    // The popup becomes the central widget in place of the live view, whose global is cleared just
    // as on a mode change.
    win_->paintPopup(Popup_Info);
    EXPECT_NE(win_->centralWidget(), nullptr);
    EXPECT_EQ(previewLayout, nullptr) << "the popup took the screen's place";
}

} // namespace
