// Touch routing: the LCD wake, the exit-key and calibration pseudo-touches,
// the live view's own areas, and the LCD state machine through its timer
// slots.
#include "menuformat.h"
#include "screen_table.h"
#include "setupfuncsdconfig.h"
#include "setupvideo.h"
#include "window_fixture.h"

#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <cstring>

namespace {

using Req = std::pair<Send_Event, int>;
using Reqs = std::vector<Req>;

// Feeds touches and timer expiries to the main window and judges the result by what they leave
// behind: the current mode, the requests queued and the commands that reached the fake daemon. The
// routing reads global state, so SetUp resets it and each test switches on the flags its case
// needs. A tap returns the queued requests, while a bare press leaves them in place for tests that
// hold back the daemon's answers. Settings live in an edited copy, zvSetupConfig, and a saved one,
// zvSetupConfig_ORI; the saved one follows once the daemon accepts, so tests call settle before
// expecting it to change.
class LiveTouchTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        ASSERT_EQ(win_->curMode(), Md_Preview_On);
        // Written after start, so that nothing the startup left in these globals reaches a test.
        zvSetupConfig = zvSetupConfig_ORI = CONFIG_DATA{};
        // Goes into the edited copy alone, so the two copies differ in this field from the
        // beginning. With 0 the auto-off timer would stay stopped while driving; 2 gives it 30
        // seconds.
        zvSetupConfig.lcd_autopoweroff = 2;
        zvSysInit = SysInitStruct{};
        zvSysInit.SD = zvSysInit.microSD = 1;
        gGpsinfo = _LCD_GPS_DATA{};
        ZvRec.Mode = 0;
        PreviewPopup = 0;
        gAutoFormatStarting = 0;
        g_lcdHeight = 272;
        // Drops the requests the startup made, so a test sees its own.
        takeRequests();
    }
    void TearDown() override
    {
        // The panel height is a global that outlives the fixture, and a case may have set it to
        // 480.
        g_lcdHeight = 272;
        WindowTest::TearDown();
    }
    // Sends a whole touch but leaves its requests in requests_, where a test can count them over
    // several presses.
    void press(int x, int y)
    {
        win_->touchEvent(TOUCH_PRESS, x, y);
        win_->touchEvent(TOUCH_RELEASE, x, y);
    }
    // Returns everything queued since the last takeRequests, not just what this touch made; a test
    // that needs the touch alone has to drain first.
    Reqs tap(int x, int y)
    {
        press(x, y);
        return takeRequests();
    }
    // A daemon that holds each request; once let go it answers the
    // accessory-power request with "on".
    HeldDaemon accOnDaemon()
    {
        // The handler replies through the very server that runs it, so a raw pointer is enough;
        // server_ keeps the ownership.
        FakeRecorderd *srv = server_.get();
        return HeldDaemon(*server_, [srv](SYSTEM_MSG_BUF &m) {
            if (m.body.cmd == 722) {
                int on = 1;
                // The reply body is the four raw bytes of an int, 1 meaning power on.
                srv->put_reply(m, std::string((char *)&on, 4), FakeRecorderd::WINDOW);
            }
            return true;
        });
    }
    static bool sound(const Reqs &r) { return std::count(r.begin(), r.end(), Req(SEND_ZV_PLAY_TOUCH_SOUND, 1)) > 0; }
};

TEST_F(LiveTouchTest, LiveViewTable)
{
    // flags, point, height -> mode, the request that shows it
    struct Case {
        const char *what;
        int popup;
        void (*sys)(SysInitStruct &);
        int x, y, height;
        Md_Mode mode;
        // SEND_MAX marks a row that expects no reaction; the loop then checks that no touch sound
        // was requested.
        Send_Event req;
        int value;
    };
    auto none = [](SysInitStruct &) {};
    auto obdKs = [](SysInitStruct &s) { s.Enable_OBD = s.En_KSC5078 = s.En_TMPS = 1; };
    // Several rows sit on an edge. The menu button takes x = 99 but not x = 100. The ADAS band
    // ends at 5H/7-18: for 272 that is 194 - 18 = 176, and y = 176 is already outside. For 480 it
    // is 342 - 18 = 324, so y = 200 hits there although it would miss on the lower panel.
    const Case cases[] = {
        {"menu button", 0, none, 50, 40, 272, Md_Menu, SEND_ZV_PLAY_TOUCH_SOUND, 1},
        {"menu button edge", 0, none, 99, 77, 272, Md_Menu, SEND_ZV_PLAY_TOUCH_SOUND, 1},
        {"outside the menu button", 0, none, 100, 40, 272, Md_Preview_On, SEND_MAX, 0},
        {"ADAS icon on 272", PP_ADAS_ICON_ON, none, 50, 100, 272, Md_SetupAdas, SEND_ZV_PLAY_TOUCH_SOUND, 1},
        {"ADAS band ends at 5H/7-18", PP_ADAS_ICON_ON, none, 50, 176, 272, Md_Preview_On, SEND_MAX, 0},
        {"ADAS icon on 480", PP_ADAS_ICON_ON, none, 50, 200, 480, Md_SetupAdas, SEND_ZV_PLAY_TOUCH_SOUND, 1},
        {"OBD view", 0, obdKs, 400, 100, 272, Md_OBD, SEND_ZV_PLAY_TOUCH_SOUND, 1},
        {"tyres", 0, obdKs, 50, 120, 272, Md_TPMS, SEND_ZV_GET_TPMS_INFO, 0},
        {"menu row beats the format alarm", PP_FORMAT_ALARM, none, 50, 40, 272, Md_Menu, SEND_ZV_PLAY_TOUCH_SOUND,
         1},
        {"format alarm: format", PP_FORMAT_ALARM, none, 150, 200, 272, Md_MenuFormat, SEND_ZV_PLAY_TOUCH_SOUND, 1},
        {"screen calibration eats the menu button", PP_SCREEN_CAL, none, 50, 40, 272, Md_Preview_On, SEND_MAX, 0},
        {"screen calibration box 0", PP_SCREEN_CAL, none, 50, 100, 272, Md_Preview_On, SEND_ZV_SCREEN_CAL, 0},
        {"screen calibration box 3", PP_SCREEN_CAL, none, 200, 200, 272, Md_Preview_On, SEND_ZV_SCREEN_CAL, 3},
    };
    for (const Case &c : cases) {
        // Flags, height and notices are all set anew for each row, so no row depends on the one
        // before it.
        zvSysInit = SysInitStruct{};
        c.sys(zvSysInit);
        g_lcdHeight = c.height;
        PreviewPopup = c.popup;
        // Going back to the live view after the previous row may have queued requests; they must
        // not count for this tap.
        takeRequests();
        Reqs r = tap(c.x, c.y);
        EXPECT_EQ(win_->curMode(), c.mode) << c.what;
        if (c.req != SEND_MAX) {
            EXPECT_TRUE(std::count(r.begin(), r.end(), Req(c.req, c.value)) > 0) << c.what;
        } else {
            // An area that takes a touch plays the sound, so its absence shows that the touch hit
            // nothing.
            EXPECT_FALSE(sound(r)) << c.what;
        }
        if (win_->curMode() != Md_Preview_On)
            win_->setMode(Md_Preview_On);
    }
}

// y = 196 lies in both bands and shows which one is tried first. The later taps are unambiguous:
// 250 is in the speed camera band alone, 100 in the eco band alone.
TEST_F(LiveTouchTest, EcoBeatsSpeedCameraWhereBothMatch)
{
    zvSysInit.En_EcoDrive = zvSysInit.En_onGPS = 1;
    gGpsinfo.gps_stat = 'A';
    // 272: eco 83..198, speed camera 195..271
    tap(50, 196);
    settle();
    EXPECT_EQ(zvSetupConfig.EcoDriver_flag, 1u);
    EXPECT_EQ(zvSetupConfig.ongps_flag, 0u);
    EXPECT_EQ(zvSetupConfig_ORI.EcoDriver_flag, 1u) << "saved at once";
    tap(50, 250);
    EXPECT_EQ(zvSetupConfig.ongps_flag, 1u);
    // The eco setting steps through 0, 1, 2, 3 and wraps to 0. The tap at 196 made it 1, so three
    // more taps give 2, 3 and 0.
    for (unsigned want : {2u, 3u, 0u}) {
        tap(50, 100);
        EXPECT_EQ(zvSetupConfig.EcoDriver_flag, want);
    }
    // The speed camera setting has one step fewer: from 1 it goes to 2 and then wraps to 0.
    for (unsigned want : {2u, 0u}) {
        tap(50, 250);
        EXPECT_EQ(zvSetupConfig.ongps_flag, want);
    }
    // En_EcoDrive is still set, so losing the GPS fix is what takes the area away.
    gGpsinfo.gps_stat = 'V';
    Reqs r = tap(50, 100);
    EXPECT_FALSE(sound(r)) << "no fix: no eco area";
}

// A save the daemon refuses keeps the edit pending, on the live view's
// toggles as in the format menu: the saved copy stays as it was, so the next
// save sends the edit again, and the format-period change starts nothing.
TEST_F(LiveTouchTest, RefusedSavesKeepTheEditPending)
{
    zvSysInit.En_EcoDrive = zvSysInit.En_onGPS = 1;
    gGpsinfo.gps_stat = 'A';
    // The save is answered, but with a length of -1, which the window takes as a refusal.
    // Returning true keeps this different from a daemon that gives no answer.
    server_->set_handler([](SYSTEM_MSG_BUF &m) {
        if (m.body.cmd == 712)
            m.body.length = -1;
        return true;
    });
    struct Edit {
        const char *what;
        std::function<void()> make;
        std::function<unsigned()> saved;
    } edits[] = {
        {"eco", [&] { tap(50, 100); }, [] { return zvSetupConfig_ORI.EcoDriver_flag; }},
        {"speed camera", [&] { tap(50, 250); }, [] { return zvSetupConfig_ORI.ongps_flag; }},
        {"format period",
         [&] {
             // The period has no area on the live view, so the global is edited directly and the
             // slot that saves it is called by hand.
             zvSetupConfig.AutoFormat = 3;
             win_->slotCheckAndSaveSetup_AutoFormatConfig();
         },
         [] { return zvSetupConfig_ORI.AutoFormat; }},
    };
    for (const Edit &e : edits) {
        // A popup left from the previous edit would satisfy the visibility check below without
        // this refusal having shown anything.
        if (QWidget *popup = win_->saveRefusedPopup())
            popup->hide();
        // Marks where the command log stands, so the checks look at commands sent from here on and
        // not at those of an earlier edit.
        size_t n = server_->count();
        e.make();
        EXPECT_TRUE(sent(712, n)) << e.what;
        EXPECT_FALSE(sent(707, n)) << e.what << ": nothing started on a refused save";
        settle();
        EXPECT_EQ(e.saved(), 0u) << e.what << " taken as saved";
        QWidget *popup = win_->saveRefusedPopup();
        EXPECT_TRUE(popup && !popup->isHidden()) << e.what << ": the refusal is not shown";
    }
    EXPECT_EQ(zvSetupConfig.EcoDriver_flag, 1u) << "the edit stays on the screen";
    server_->set_handler(startupAnswers());
    size_t n = server_->count();
    // Nothing is edited again before this call: AutoFormat is still 3 against a saved 0, and the
    // two live-view toggles are still 1 against 0.
    win_->slotCheckAndSaveSetup_AutoFormatConfig();
    // One save carries all three edits, and the format-period command follows it. A separate save
    // for each field would raise the count above two.
    EXPECT_EQ(commands().size() - n, 2u);
    EXPECT_TRUE(sent(712, n) && sent(707, n));
    settle();
    EXPECT_EQ(zvSetupConfig_ORI.EcoDriver_flag, 1u) << "the earlier edits go with it";
    EXPECT_EQ(zvSetupConfig_ORI.ongps_flag, 1u);
    EXPECT_EQ(zvSetupConfig_ORI.AutoFormat, 3u);
}

// A daemon that says nothing for a while: a layout tap, a toggle that saves,
// a format start, a format-menu confirm and the setup video's format answer
// each give the GUI thread back while the daemon still holds the first
// request; the answers apply when they come.
TEST_F(LiveTouchTest, ASilentDaemonNeverHoldsTheGuiThread)
{
    zvSysInit.Rearcam_Connect = zvSysInit.En_EcoDrive = 1;
    gGpsinfo.gps_stat = 'A';
    HeldDaemon daemon = accOnDaemon();
    // The order matters: the last action leaves the format menu as the current screen, and the
    // checks after the loop read its state.
    const std::function<void()> actions[] = {
        [&] { press(240, 136); },
        [&] { press(50, 100); },
        [&] { win_->slotgoFormat(TYPR_Dual); },
        [&] {
            screenStandIn = nullptr; // the real format menu
            win_->setMode(Md_MenuFormat);
            press(50, 150); // the SD card
            press(100, 200); // confirm
        },
    };
    for (size_t i = 0; i < sizeof actions / sizeof actions[0]; i++) {
        actions[i]();
        // Nothing has been let go yet, so an action that needed an answer before returning could
        // not have come this far with a count of zero.
        EXPECT_EQ(daemon.answered(), 0) << "action " << i << " waited for the daemon";
    }
    auto *format = qobject_cast<MenuFormatWindow *>(win_->currentScreen());
    ASSERT_TRUE(format);
    EXPECT_EQ(format->state(), MenuFormatWindow::FormatMd_SD_Selected) << "kept until the answer";
    EXPECT_EQ(zvSetupConfig.EcoDriver_flag, 1u);
    EXPECT_EQ(zvSetupConfig_ORI.EcoDriver_flag, 0u) << "not saved before the daemon took it";
    // The layout tap has been made, but its timer waits for the daemon's answer to the layout
    // request.
    EXPECT_FALSE(win_->lastPreviewTimer()->isActive());

    daemon.answer();
    // Several held requests now have to be answered in turn, hence the longer limit. The checks
    // below make no sense if they are still pending, so this is an assertion.
    ASSERT_TRUE(settle(15000));
    EXPECT_EQ(zvSetupConfig_ORI.EcoDriver_flag, 1u);
    EXPECT_TRUE(win_->lastPreviewTimer()->isActive());
    EXPECT_TRUE(sent(707));
    EXPECT_EQ(format->state(), MenuFormatWindow::FormatMd_SD_Starting);
    EXPECT_TRUE(requested(SEND_ZV_GO_FORMAT, 5));

    daemon.hold();
    // Has to be set before the mode change, because the screen decides on its format popup while
    // it opens.
    zvSysInit.g_forfree = 3; // the setup video opens on its format request
    // Cleared so that the power state from the first round cannot pass for the answer held back
    // now.
    gAccStatus = 0;
    win_->setMode(Md_Menu);
    win_->setMode(Md_SetupVideo);
    auto *video = qobject_cast<SetupVideoWindow *>(win_->currentScreen());
    ASSERT_TRUE(video && video->formatPopupShown());
    press(240, 136);
    EXPECT_EQ(daemon.answered(), 0) << "the format answer waited for the daemon";
    EXPECT_TRUE(video->formatPopupShown()) << "kept until the answer";
    daemon.answer();
    ASSERT_TRUE(settle(15000));
    EXPECT_FALSE(video->formatPopupShown());
    EXPECT_EQ(win_->curMode(), Md_SetupVideo);
}

// One press does one thing: taps on a format confirm while its
// accessory-power answer is awaited send no second request and no second
// sound, and the answer still carries the screen on.
TEST_F(LiveTouchTest, AConfirmAwaitingItsAnswerTakesNoSecondTap)
{
    HeldDaemon daemon = accOnDaemon();
    auto formatStarted = [&] {
        auto *f = qobject_cast<MenuFormatWindow *>(win_->currentScreen());
        return f && f->state() == MenuFormatWindow::FormatMd_SD_Starting;
    };
    // Serves two screens. The cast that does not match the current screen gives null, and if
    // neither matches the result is false, so a wrong screen cannot pass as a closed popup.
    auto popupGone = [&] {
        auto *v = qobject_cast<SetupVideoWindow *>(win_->currentScreen());
        auto *s = qobject_cast<SetupFuncSDconfig *>(win_->currentScreen());
        return (v && !v->formatPopupShown()) || (s && !s->formatPopupShown());
    };
    struct Case {
        Md_Mode md;
        int forfree;
        int x, y; // the confirm; the format menu picks the SD card first
        std::function<bool()> carriedOn;
    } cases[] = {
        {Md_MenuFormat, 0, 100, 200, formatStarted},
        {Md_SetupVideo, 3, 240, 136, popupGone},
        {Md_SetupFunc_SDconfig, 1, 240, 136, popupGone},
    };
    screenStandIn = nullptr;
    for (const Case &c : cases) {
        daemon.hold();
        zvSysInit.g_forfree = c.forfree;
        // Passing through the menu makes the next call a real mode change, so the screen is built
        // with the g_forfree value just set.
        win_->setMode(Md_Menu);
        win_->setMode(c.md);
        ASSERT_EQ(win_->curMode(), c.md);
        if (c.md == Md_MenuFormat)
            press(50, 150);
        // Picking the card made a sound and perhaps other requests; without clearing them the
        // counts below would not describe the confirm alone.
        requests_.clear();
        press(c.x, c.y);
        press(c.x, c.y);
        press(c.x, c.y);
        EXPECT_EQ(std::count(requests_.begin(), requests_.end(), Req(SEND_ZV_GET_ACC_STATUS, 0)), 1) << c.md;
        EXPECT_EQ(std::count(requests_.begin(), requests_.end(), Req(SEND_ZV_PLAY_TOUCH_SOUND, 1)), 1) << c.md;
        EXPECT_FALSE(c.carriedOn()) << c.md << " went on before the answer";
        daemon.answer();
        ASSERT_TRUE(settle(15000)) << c.md;
        EXPECT_TRUE(c.carriedOn()) << c.md << " did not go on with the answer";
        EXPECT_EQ(win_->curMode(), c.md);
        // Counted again after the answer, to show that the two extra taps were dropped and not
        // merely postponed.
        EXPECT_EQ(std::count(requests_.begin(), requests_.end(), Req(SEND_ZV_GET_ACC_STATUS, 0)), 1) << c.md;
    }
}

TEST_F(LiveTouchTest, NoticeAreas)
{
    // The first tap falls on the menu button's place, yet it clears just the parking bit. The
    // format notice underneath stays and its own timer of 180000 ms, three minutes, begins.
    PreviewPopup = PP_PARKING_NOTI | PP_AUTOFORMAT_NOTI;
    Reqs r = tap(50, 40);
    EXPECT_EQ(win_->curMode(), Md_Preview_On) << "the parking notice takes any release";
    EXPECT_EQ(PreviewPopup, PP_AUTOFORMAT_NOTI);
    EXPECT_TRUE(win_->autoFormatTimer()->isActive());
    EXPECT_EQ(win_->autoFormatTimer()->interval(), 180000);
    EXPECT_TRUE(callsOf(previewLayout).contains("clearParkingNotiDisplay"));

    // later: closes and asks for the later format; the menu row still follows
    r = tap(350, 250);
    EXPECT_EQ(PreviewPopup & PP_AUTOFORMAT_NOTI, 0);
    EXPECT_TRUE(std::count(r.begin(), r.end(), Req(SEND_ZV_GO_FORMAT, TYPR_Later)));

    // format now with accessory power off: logged only
    zvSysInit.Enable_OBD = 0;
    PreviewPopup = PP_AUTOFORMAT_NOTI;
    FakeRecorderd *srv = server_.get();
    server_->set_handler([srv](SYSTEM_MSG_BUF &m) {
        if (m.body.cmd == 722) {
            int off = 0;
            srv->put_reply(m, std::string((char *)&off, 4), FakeRecorderd::WINDOW);
        }
        return true;
    });
    // A cached "on" that contradicts the daemon: the format must not start, so the fresh answer
    // has to win over this value.
    gAccStatus = 1;
    tap(100, 250);
    EXPECT_EQ(gAutoFormatStarting, 0);
    // with OBD the accessory counts as on
    zvSysInit.Enable_OBD = 1;
    // The notice bit is not set again for this tap, so its success also shows that the tap turned
    // down before left the notice open.
    r = tap(100, 250);
    EXPECT_EQ(gAutoFormatStarting, 1);
    EXPECT_TRUE(std::count(r.begin(), r.end(), Req(SEND_ZV_GO_FORMAT, TYPR_Dual)));

    // OBD error and no microSD dismissed inside their box only
    PreviewPopup = PP_OBD_ERROR | PP_mSD;
    tap(110, 30);
    EXPECT_EQ(PreviewPopup, PP_OBD_ERROR | PP_mSD);
    // Both notices share the box, and one release closes one of them, the OBD error first. The
    // same point therefore has to be tapped twice to clear both.
    tap(110, 50);
    EXPECT_EQ(PreviewPopup, PP_mSD);
    tap(110, 50);
    EXPECT_EQ(PreviewPopup, 0);
}

TEST_F(LiveTouchTest, LayoutSwitchNeedsTheRearCamera)
{
    // SetUp left Rearcam_Connect at 0, so the touch finds no second view to switch to.
    tap(240, 136);
    EXPECT_FALSE(win_->lastPreviewTimer()->isActive());
    zvSysInit.Rearcam_Connect = 1;
    Reqs r = tap(240, 136);
    EXPECT_TRUE(std::any_of(r.begin(), r.end(), [](const Req &q) { return q.first == SEND_ZV_PREVIEW_STATUS; }));
    EXPECT_TRUE(win_->lastPreviewTimer()->isActive());
    EXPECT_EQ(LastPreviewMode, PreviewStatus);
    // Stopped by hand, otherwise the check after the next tap would find the timer still running
    // from this one.
    win_->lastPreviewTimer()->stop();
    ZvRec.Mode = 1;
    // Set in the saved copy while the edited one stays 0, so the layout switch goes by the saved
    // setting.
    zvSetupConfig_ORI.parking_rear_off = 1;
    tap(240, 136);
    EXPECT_FALSE(win_->lastPreviewTimer()->isActive()) << "rear view off while parking";
}

TEST_F(LiveTouchTest, LcdOffWakesOnReleaseOnly)
{
    win_->StartLcd_OFF();
    takeRequests();
    // The point is the menu button's, so staying on the live view later proves that the wake used
    // up the whole touch.
    win_->touchEvent(TOUCH_PRESS, 50, 40);
    EXPECT_FALSE(win_->lcdAutoOffTimer()->isActive()) << "a press restarts no timer";
    Reqs r = tap(50, 40);
    EXPECT_EQ(r.front(), Req(SEND_ZV_PLAY_TOUCH_SOUND, 1));
    EXPECT_TRUE(std::count(r.begin(), r.end(), Req(SEND_ZV_EXECUTE_LCD_ONOFF, EXE_LCD_ON)));
    EXPECT_EQ(win_->curMode(), Md_Preview_On) << "the waking touch does nothing else";
    EXPECT_EQ(win_->lcdState(), LCDMd_ON);

    // The mode change reads this state to decide on the LCD, so it must be in place first.
    PowerDownState = PWRDN_OFF;
    win_->setMode(Md_ZvPowerDown);
    ASSERT_EQ(win_->lcdState(), LCDMd_OFF);
    takeRequests();
    r = tap(50, 40);
    EXPECT_TRUE(r.empty()) << "powered off: no sound, stays dark";
    EXPECT_EQ(win_->lcdState(), LCDMd_OFF);
}

TEST_F(LiveTouchTest, SaverReturnsToTheCoveredScreen)
{
    struct Case {
        Md_Mode covered, back;
    };
    // The list and the menu come back as they were, while the rear preview and the low-power
    // screen both give way to the live view.
    for (Case c : {Case{Md_List, Md_List}, Case{Md_Preview_Rrear, Md_Preview_On}, Case{Md_ZvLowPower, Md_Preview_On},
                   Case{Md_Menu, Md_Menu}}) {
        win_->setMode(c.covered);
        win_->StartLcd_ScreenSaver();
        ASSERT_EQ(win_->curMode(), Md_ScreenSaver);
        Reqs r = tap(10, 10);
        EXPECT_TRUE(sound(r));
        EXPECT_EQ(win_->curMode(), c.back) << c.covered;
        EXPECT_EQ(win_->lcdState(), LCDMd_ON);
    }
}

TEST_F(LiveTouchTest, AutoOffTimerByRecordingModeAndSetting)
{
    struct Case {
        int parking;
        unsigned autooff;
        int ms; // 0: stopped
    };
    // While driving, 0 stops the timer and 1, 2 and 3 mean 15, 30 and 60 seconds; 4 gets the same
    // 30 as 2. While parking even a setting of 0 gives 15 seconds, so the LCD still goes dark.
    for (Case c : {Case{0, 0, 0}, Case{0, 1, 15000}, Case{0, 2, 30000}, Case{0, 3, 60000}, Case{0, 4, 30000},
                   Case{1, 0, 15000}}) {
        ZvRec.Mode = c.parking;
        zvSetupConfig.lcd_autopoweroff = c.autooff;
        win_->RestartTimerLcdAutoOff();
        EXPECT_EQ(win_->lcdAutoOffTimer()->isActive(), c.ms != 0) << c.parking << " " << c.autooff;
        if (c.ms) {
            EXPECT_EQ(win_->lcdAutoOffTimer()->interval(), c.ms);
        }
    }
}

TEST_F(LiveTouchTest, AutoOffExpiry)
{
    // mode, parking, saver setting, popup -> LCD state, mode after
    struct Case {
        Md_Mode md;
        int parking;
        unsigned saver;
        int popup;
        LcdAutoOff_Md lcd;
        Md_Mode after;
    };
    // On the live view, saver settings 0 and 2 start the saver, 1 turns the LCD off and 3 leaves
    // it on; an on-GPS notice also keeps it on. The menu keeps the LCD lit while driving. While
    // parking it goes dark, without a saver although the setting is 0, and the list stays lit.
    const Case cases[] = {
        {Md_Preview_On, 0, 0, 0, LCDMd_SCREENSAVER, Md_ScreenSaver},
        {Md_Preview_On, 0, 2, 0, LCDMd_SCREENSAVER, Md_ScreenSaver},
        {Md_Preview_On, 0, 1, 0, LCDMd_OFF, Md_Preview_On},
        {Md_Preview_On, 0, 3, 0, LCDMd_ON, Md_Preview_On},
        {Md_Preview_On, 0, 0, PP_ONGPS_ON, LCDMd_ON, Md_Preview_On},
        {Md_Menu, 0, 0, 0, LCDMd_ON, Md_Menu},
        {Md_Menu, 1, 0, 0, LCDMd_OFF, Md_Menu},
        {Md_List, 1, 0, 0, LCDMd_ON, Md_List},
    };
    for (const Case &c : cases) {
        win_->setMode(c.md);
        ZvRec.Mode = c.parking;
        zvSetupConfig.lcd_screensaver = c.saver;
        PreviewPopup = c.popup;
        win_->StartLcd_ON();
        win_->slotTimeoutLcdOff();
        EXPECT_EQ(win_->lcdState(), c.lcd) << c.md << " " << c.parking << " " << c.saver;
        EXPECT_EQ(win_->curMode(), c.after);
        if (c.lcd == LCDMd_ON) {
            EXPECT_TRUE(win_->lcdAutoOffTimer()->isActive()) << "re-armed or still running";
        }
        // Parking and notices are cleared and the LCD is lit before the return, so the next row
        // starts from the plain live view.
        ZvRec.Mode = 0;
        PreviewPopup = 0;
        win_->StartLcd_ON();
        win_->setMode(Md_Preview_On);
    }
}

TEST_F(LiveTouchTest, ExitKeyTimeOut)
{
    win_->setMode(Md_SetupAudio);
    // A touch on a setup screen arms six minutes. The exit goes up one level at a time: the menu
    // gets one minute, and the live view stops the timer.
    tap(10, 10);
    EXPECT_EQ(win_->exitKeyTimer()->interval(), 360000);
    win_->slotExit();
    EXPECT_EQ(win_->curMode(), Md_Menu);
    EXPECT_EQ(win_->exitKeyTimer()->interval(), 60000);
    win_->slotExit();
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    EXPECT_FALSE(win_->exitKeyTimer()->isActive());

    win_->setMode(Md_OBD);
    win_->slotExit();
    EXPECT_EQ(win_->curMode(), Md_OBD) << "not an exit mode";
    // The exit reaches the screen as touch kind 2 at 0,0. The mode stays because leaving is up to
    // the screen itself.
    EXPECT_TRUE(callsOf(obdWindow).contains("touchEvent(2,0,0)"));

    // With the LCD off the exit does not light it.
    win_->setMode(Md_Manual);
    // Has to follow the mode change, which would light the LCD again.
    win_->StartLcd_OFF();
    takeRequests();
    win_->slotExit();
    EXPECT_EQ(win_->curMode(), Md_Menu);
    EXPECT_EQ(win_->lcdState(), LCDMd_OFF);
}

TEST_F(LiveTouchTest, GoToCalibrationDropsEveryNotice)
{
    zvSysInit.En_Wifi = 1;
    PreviewPopup = PP_AUTOFORMAT_NOTI | PP_mSD;
    win_->touchtimerEvent();
    EXPECT_EQ(win_->touchCalTimer()->interval(), 70);
    // Called directly instead of waiting for the 70 ms timer, whose interval was checked just
    // above.
    win_->slotgotoTochCal();
    EXPECT_EQ(PreviewPopup, 0);
    EXPECT_EQ(win_->curMode(), Md_SetupLCD_Tscal);
    EXPECT_TRUE(requested(SEND_ZV_WIFI_CMD, 0));
    EXPECT_EQ(Start_Tscalmd.load(), 1);
    win_->touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_TRUE(callsOf(Setuplcdtscal).contains("touchEvent(0,30,30)"));
    // Leaving through the live view also brings the normal touch reader back before the teardown.
    win_->setMode(Md_Preview_On);
}

TEST_F(LiveTouchTest, NoticeTimers)
{
    PreviewPopup = PP_PARKING_NOTI | PP_AUTOFORMAT_NOTI;
    win_->parkAlarmTimer()->start(180000);
    win_->slotParkAlarmDisplayOff();
    EXPECT_EQ(PreviewPopup, PP_AUTOFORMAT_NOTI);
    EXPECT_TRUE(win_->autoFormatTimer()->isActive()) << "the format notice gets its own three minutes";
    win_->slotAutoFormatDisplayOff();
    EXPECT_EQ(PreviewPopup, 0);
    EXPECT_FALSE(win_->autoFormatTimer()->isActive());
    EXPECT_TRUE(callsOf(previewLayout).contains("clearAutoFormatNotiDisplay"));
}

TEST_F(LiveTouchTest, MouseIsATouchAndAGoneScreenDropsIt)
{
    win_->setMode(Md_Manual);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 30), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 30), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers at once, so both calls are recorded when the comparison runs and the
    // events can live on the stack.
    QCoreApplication::sendEvent(win_.get(), &press);
    QCoreApplication::sendEvent(win_.get(), &release);
    EXPECT_EQ(callsOf(manualwindow), (QStringList{"touchEvent(1,20,30)", "touchEvent(0,20,30)"}));
    // The window reaches a screen through its global pointer, so a null one must lose the touch
    // without a crash or a mode change.
    manualwindow = nullptr; // as while a screen is being replaced
    win_->touchEvent(TOUCH_RELEASE, 20, 30);
    EXPECT_EQ(win_->curMode(), Md_Manual);
}

} // namespace
