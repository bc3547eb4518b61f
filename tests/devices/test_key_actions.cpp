// What the key codes do on the top control thread.
#include "devices_fixture.h"

#include "jx_indicate_thr.h"
#include "key_actions.h"
#include "phone_saves.h"
#include "zv_gsensor.h"

#include "cbb_globals.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "zv_gsensor.h"
#include "zv_rec_status.h"
#include "zv_sidefiles.h"
#include "zv_wifi.h"

#include "platform/power.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace {

// The waits of the key actions, slept as nothing: how long they were in all
// and the longest time slept with no keep-alive of the watchdog between.
struct Waits {
    std::string watchdog_log, out;
    int keepalives = 0, since = 0, longest = 0, slept = 0;
};
Waits g_waits;

int keepalives(const std::string &log)
{
    std::ifstream f(log);
    std::string line;
    int n = 0;
    while (std::getline(f, line))
        n += line.find(" keepalive") != std::string::npos;
    return n;
}

// A restart ends the forked test, so each wait also leaves the figures in a file.
void watched_sleep(int ms)
{
    Waits &w = g_waits;
    int k = keepalives(w.watchdog_log);
    if (k != w.keepalives)
        w.keepalives = k, w.since = 0;
    w.since += ms;
    w.slept += ms;
    w.longest = std::max(w.longest, w.since);
    std::ofstream(w.out) << w.slept << " " << w.longest << "\n";
}

} // namespace

class KeyActions : public DevicesTest {
protected:
    void key(int code) { key_pass_step(ctx_, &thr_, code); }
    int vol() const { return (int)ctx_->p_sys_config->aud_output_vol; }
};

TEST_F(KeyActions, VolumeStepsStopAtTheirLimitsAndLockOutQuickRepeats)
{
    ctx_->p_sys_config->aud_output_vol = 2;
    key(16);
    EXPECT_EQ(vol(), 3);
    EXPECT_EQ(ctx_->voice_off, 0);
    EXPECT_EQ(take_voices(), std::vector<int>{34});
    key(16); // within the lock-out
    EXPECT_EQ(vol(), 3);
    EXPECT_TRUE(take_voices().empty());
    volume_key_lock_count = 0;
    key(16); // at the top: no change, still the key tone
    EXPECT_EQ(vol(), 3);
    EXPECT_EQ(take_voices(), std::vector<int>{34});
    EXPECT_NE(read_file(root_ + "/sim/tools.log").find("SP Analog Gain"), std::string::npos);
    for (int expect : {2, 1, 0}) {
        volume_key_lock_count = 0;
        key(32);
        EXPECT_EQ(vol(), expect);
    }
    EXPECT_EQ(ctx_->voice_off, 2);
    EXPECT_EQ(take_voices(), (std::vector<int>{34, 34, 34}));
    volume_key_lock_count = 0;
    key(32); // at 0: voice off, no tone
    EXPECT_EQ(vol(), 0);
    EXPECT_TRUE(take_voices().empty());
    volume_key_lock_count = 0;
    key(4096); // microphone mute, and a longer lock-out
    EXPECT_EQ(volume_key_lock_count, 20);
    EXPECT_EQ(ctx_->p_sys_config->aud_input_vol, 0u);
    EXPECT_EQ(take_voices(), std::vector<int>{23});
}

TEST_F(KeyActions, TheEventKeyIsRefusedWhileEventsAreHeld)
{
    set_model(0);
    const struct {
        const char *what;
        std::atomic<int> *word;
        int value;
    } holds[] = {{"event lock", &event_lock_count, 5},    {"event block", &event_block_count, 5},
                 {"restart hold", &rec_restart_hold, 5},  {"clock change", &clock_change_hold_count, 5},
                 {"playback", &gPlayMode, 1},             {"event running", &gRecordMode, 2},
                 {"no SD card", &g_sdcard_state, 1}};
    for (const auto &h : holds) {
        int old = h.word->load();
        *h.word = h.value;
        key(4);
        EXPECT_EQ(take_voices(), std::vector<int>{45}) << h.what;
        *h.word = old;
    }
    EXPECT_EQ(g_key_event_flag, 0) << "set by a refused key";
    key(4);
    EXPECT_EQ(ctx_->indicate_mode, 17);
    EXPECT_EQ(event_lock_count, 40);
    EXPECT_TRUE(take_voices().empty());
    EXPECT_EQ(g_key_event_flag, 1) << "the flag the status refresh reads";
}

// Model 13's motion switch asks the g-sensor comparison for the change.
TEST_F(KeyActions, Model13MotionSwitchAsksForDrivingOrParking)
{
    set_model(13);
    gsensor_reset();
    ctx_->p_sys_config->always_motion_sel = 1;
    set_sim("gpio/33", "0"); // motion off
    key(0);
    EXPECT_EQ(g_gsensor.normal_ready, 1);
    EXPECT_EQ(bParkingReady, 0);

    gsensor_reset();
    g_gsensor.park_ref = 500;
    g_gsensor.drive_evidence = 7;
    ctx_->p_sys_config->always_motion_sel = 0;
    set_sim("gpio/33", "1"); // motion on
    key(0);
    EXPECT_EQ(bParkingReady, 1);
    EXPECT_EQ(g_gsensor.park_ref, -1);
    EXPECT_EQ(g_gsensor.drive_evidence, 0);
    EXPECT_EQ(g_gsensor.normal_ready, 0);
    bParkingReady = 0;

    // A strap the driver fails to read asks for neither mode.
    set_sim("gpio_fault/33", "1");
    for (int sel : {0, 1}) {
        gsensor_reset();
        ctx_->p_sys_config->always_motion_sel = sel;
        key(0);
        EXPECT_EQ(g_gsensor.normal_ready, 0) << sel;
        EXPECT_EQ(bParkingReady, 0) << sel;
    }
}

// A phone's save replaces the live record while the keys read model 13's
// mode setting and the picture-in-picture layout (shown by ThreadSanitizer).
TEST_F(KeyActions, APhoneSaveDuringTheKeysMeetsNoSettingReadWithoutTheLock)
{
    set_model(13);
    g_rearcam_det = 1;
    set_sim("gpio/33", "0");
    {
        PhoneSaves saves(ctx_->p_sys_config);
        for (int i = 0; i < 100; ++i) {
            gsensor_reset();
            key(0);
            view_cycle_step(5 + i % 2);
        }
    }
    g_rearcam_det = 0;
    bParkingReady = 0;
}

TEST_F(KeyActions, Model16KeyTogglesWifiOncePerLockOut)
{
    wifi_key_req = 0;
    key(4);
    EXPECT_EQ(wifi_key_req, 1);
    key(4);
    EXPECT_EQ(wifi_key_req, 1);
    m16_key_lock_count = 0;
    key(4);
    EXPECT_EQ(wifi_key_req, 0);
}

TEST_F(KeyActions, TheFormatPromptWaitsForItsConfirmationAndTimesOut)
{
    // The left long key of model 16 with the ignition on asks for a format.
    key(2048);
    EXPECT_EQ(key_format_mode, 1);
    EXPECT_EQ(g_format_state, 1);
    EXPECT_EQ(ctx_->indicate_mode, 3);
    EXPECT_EQ(take_voices(), (std::vector<int>{34, 4}));
    int fs = g_fs_choice;
    key(4); // toggles the file system and restarts the wait
    EXPECT_EQ(g_fs_choice, fs == 0 ? 1 : 0);
    for (int i = 0; i < 300; ++i)
        key(0);
    EXPECT_EQ(key_format_mode, 1);
    key(0);
    EXPECT_EQ(key_format_mode, 0);
    EXPECT_EQ(g_format_state, 0);
    EXPECT_EQ(ctx_->indicate_mode, 0);
    // An unexpected key cancels at once.
    key(3072);
    EXPECT_EQ(key_format_mode, 1);
    key(16);
    EXPECT_EQ(key_format_mode, 0);
    // With the ignition off nothing is asked.
    set_sim("gpio/97", "1");
    key(3072);
    EXPECT_EQ(key_format_mode, 0);
}

TEST_F(KeyActions, TheRightLongKeyCyclesDisplayAndVoiceOnSegmentModels)
{
    set_model(14);
    const int rl[] = {1, 2, 3, 0};
    const int voice[] = {18, 19, 20, 17};
    for (int i = 0; i < 4; ++i) {
        key(1024);
        EXPECT_EQ(ctx_->voice_off, rl[i]);
        EXPECT_EQ(take_voices(), std::vector<int>{voice[i]});
    }
}

TEST_F(KeyActions, TheLayoutStepNeedsTheRearCameraBeyondTheFrontView)
{
    g_rearcam_det = 0;
    EXPECT_EQ(view_cycle_step(0), 0);
    EXPECT_EQ(view_cycle_step(1), 0);
    g_rearcam_det = 1;
    set_model(15);
    EXPECT_EQ(view_cycle_step(1), 2);
    set_model(14);
    EXPECT_EQ(view_cycle_step(1), 1);
    EXPECT_EQ(view_cycle_step(5), 5);
    EXPECT_EQ(view_cycle_step(9), 0);
    g_rearcam_det = 0;
}

TEST_F(KeyActions, VoltageCorrectionKeyIsBoundedToOneVolt)
{
    set_model(14);
    gsensor_ready_count = 41;
    const struct {
        int adc;
        int after;
        int voice;
    } cases[] = {{115, 119, 39}, {130, 130, 32}, {108, 108, 32}};
    for (const auto &c : cases) {
        g_VoltCorrReq = 1;
        ctx_->adc_value = c.adc;
        key(8);
        EXPECT_EQ(ctx_->adc_value, c.after);
        EXPECT_EQ(take_voices(), std::vector<int>{c.voice});
        EXPECT_EQ(g_VoltCorrReq, 0);
        EXPECT_EQ(ctx_->indicate_mode, 0);
    }
    gsensor_ready_count = 40; // too early: nothing
    g_VoltCorrReq = 1;
    key(8);
    EXPECT_TRUE(take_voices().empty());
    g_VoltCorrReq = 0;
}

TEST_F(KeyActions, TheModeSwitchesByKeyKeepTheirConditions)
{
    gRecordMode = 1;
    event_lock_count = 0;
    EXPECT_EQ(key_switch_to_normal_mode(ctx_), -1) << "neither a motion clip nor an event lock";
    gRecordMode = 3;
    gPlayMode = 1;
    EXPECT_EQ(key_switch_to_normal_mode(ctx_), -1) << "playback";
    EXPECT_EQ(key_switch_to_parking_mode(ctx_), -1) << "playback";
    gPlayMode = 0;
    g_gsensor.park_ref = 100;
    g_gsensor.drive_evidence = 5;
    EXPECT_EQ(key_switch_to_normal_mode(ctx_), 0);
    EXPECT_EQ(take_voices(), std::vector<int>{1});
    EXPECT_EQ(ctx_->indicate_mode, 16);
    EXPECT_EQ(g_gsensor.park_ref, -1);
    EXPECT_EQ(g_gsensor.drive_evidence, 0);
    EXPECT_EQ(key_switch_to_parking_mode(ctx_), 0);
    EXPECT_EQ(take_voices(), std::vector<int>{2});
    EXPECT_EQ(ctx_->indicate_mode, 15);
    EXPECT_EQ(g_gsensor.first_parking_delay, 60);
    EXPECT_EQ(event_lock_count, 40);
    gRecordMode = 1;
}

// An ignition input that the driver fails to read is no ignition: no format
// is offered or started on it.
TEST_F(KeyActions, AFailedIgnitionReadOffersNoFormat)
{
    set_sim("gpio_fault/97", "1");
    key(2048); // model 16's long key
    EXPECT_EQ(key_format_mode, 0);
    g_wifi_autoformat = 1; // the auto-format period is over
    key(0);
    EXPECT_EQ(key_format_mode, 0);
    g_wifi_autoformat = 0;
    // Model 13's format strap: without an ignition reading it is cancelled.
    set_model(13);
    key_format_mode = 1;
    cctv_req_format = 1;
    key(0);
    EXPECT_EQ(key_format_mode, 0);
    EXPECT_EQ(g_format_state, 0);
    cctv_req_format = 0;
}

// The prompt's 3 s and the format start's 2 s and 10 s come after the card
// flush and the settings write: the watchdog (20 s) is kept alive through them.
TEST_F(KeyActions, TheFormatWaitsKeepTheWatchdogAlive)
{
    ASSERT_EQ(WdtOpen(), 1);
    g_waits = Waits{root_ + "/sim/watchdog.log", root_ + "/sim/waits"};
    thr_.sleep_ms = watched_sleep;
    key(2048);
    ASSERT_EQ(key_format_mode, 1);
    EXPECT_EQ(g_waits.slept, 3000);
    EXPECT_LE(g_waits.longest, 1000);
    g_waits = Waits{g_waits.watchdog_log, g_waits.out};
    EXPECT_EXIT(key(8), ::testing::ExitedWithCode(PLAT_SIM_EXIT_REBOOT), "");
    int slept = 0, longest = 0;
    std::ifstream(g_waits.out) >> slept >> longest;
    EXPECT_EQ(slept, 12000);
    EXPECT_LE(longest, 1000);
    WdtClose();
}
