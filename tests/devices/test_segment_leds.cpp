// The segment display read back through the simulated chip, and the LEDs.
#include "devices_fixture.h"
#include "phone_saves.h"

#include "jx_indicate_thr.h"
#include "segment_display.h"
#include "storage_tsk.h"
#include "zv_power.h"
#include "zv_rearcam.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "zv_config.h"

#include "platform/wallclock.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

// Drives the segment display and the LEDs one pass at a time and reads the result back from the
// simulated hardware, the display as a line of text and the LEDs as pin levels or commands. Inputs
// are globals and the live settings reached through ctx_. Blink, scroll and timeout tests count
// passes, often recording one character per pass and comparing strings. Display and LED state
// carries over between passes, so table tests reset it where cases must not affect each other, and
// many tests put their globals back at the end. The last test runs the indicator thread itself,
// with its wait replaced.
class SegmentDisplay : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        set_model(14);
        // The display works in local time while at() sets the clock in UTC, so the two must agree
        // for the expected digits to hold.
        setenv("TZ", "UTC", 1);
        tzset();
        ctx_->p_sys_config->disp_segment_mode = 1;
        ctx_->p_sys_config->aud_input_vol = 0;
    }
    // Sets the clock (UTC) and runs one segment step.
    void at(const char *when, int *next = nullptr)
    {
        // strptime fills just the fields its format names, so the rest must start at zero for
        // timegm.
        struct tm tm = {};
        strptime(when, "%Y-%m-%d %H:%M:%S", &tm);
        struct timeval tv = {timegm(&tm), 0};
        plat_settimeofday(&tv);
        step(next);
    }
    int step(int *next = nullptr)
    {
        int n = -1;
        // The result is 0 while the mode goes on and 1 when a timed mode has run out; the mode to
        // follow is then stored through next. Callers that don't need it get a local instead.
        int r = seg_step(ctx_, &ind_, next ? next : &n);
        return r;
    }
    std::string shown() { return read_file(root_ + "/sim/segment"); }
    JxIndicateData ind_;
};

TEST_F(SegmentDisplay, ClockAndDateReadBack)
{
    // The clock runs on 12 hours without a leading zero: 14:05 reads " 205". Midnight keeps hour
    // 0, so 00:45 reads " 045" and not 1245. For the date the dot stands between month and day.
    const struct {
        const char *when;
        int sel;
        const char *digits;
    } cases[] = {{"2026-07-03 14:05:00", 1, "\" 205\""}, {"2026-07-03 10:30:00", 1, "\"1030\""},
                 {"2026-07-03 00:45:00", 1, "\" 045\""}, {"2026-07-03 00:45:00", 2, "\" 703\" dots -.--"},
                 {"2026-12-25 23:59:00", 2, "\"1225\" dots -.--"}};
    for (const auto &c : cases) {
        seg_reset();
        ctx_->p_sys_config->disp_segment_mode = c.sel;
        at(c.when);
        // rfind with position 0 tests the start of the text alone, so digits further along cannot
        // match.
        EXPECT_EQ(shown().rfind(c.digits, 0), 0u) << c.when << ": " << shown();
        EXPECT_NE(shown().find(" on"), std::string::npos);
    }
}

TEST_F(SegmentDisplay, TheColonBlinksAndModeZeroAlternatesClockAndDate)
{
    ctx_->p_sys_config->disp_segment_mode = 0;
    std::vector<std::string> seen;
    // 32 steps of one second stay inside the minute 14:05, so a change of digits can come from the
    // alternation alone.
    time_t t0 = 1783087500; // 2026-07-03 14:05:00
    for (int i = 0; i < 32; ++i) {
        struct timeval tv = {t0 + i, 0};
        plat_settimeofday(&tv);
        step();
        seen.push_back(shown());
    }
    // The colon is in one of two neighbouring seconds and missing in the other, where find gives
    // npos.
    EXPECT_NE(seen[0].find("colon"), seen[1].find("colon"));
    // The clock holds for steps 0 to 18 and the date for the 12 steps from 19 to 30, then the
    // clock returns at step 31.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(seen[i].rfind("\" 205\"", 0), 0u) << i << " " << seen[i];
    for (int i = 19; i < 31; ++i)
        EXPECT_EQ(seen[i].rfind("\" 703\"", 0), 0u) << i << " " << seen[i];
    EXPECT_EQ(seen[31].rfind("\" 205\"", 0), 0u);
}

TEST_F(SegmentDisplay, ScrollingTextsAndTheEndOfTheGoodbye)
{
    ctx_->indicate_mode = 5; // S d _ F A I L
    std::vector<std::string> frames;
    for (int pass = 0; pass < 48; ++pass) {
        step();
        // The first six characters are the four digits with their quotes. Repeats of the same
        // frame are folded into one, so a wrong scroll speed changes the number of frames
        // collected in 48 passes.
        std::string s = shown().substr(0, 6);
        if (frames.empty() || frames.back() != s)
            frames.push_back(s);
    }
    // Eight frames of six passes; S and I read back as the digits they share.
    const std::vector<std::string> want = {"\"   5\"", "\"  5d\"", "\" 5d_\"", "\"5d_F\"",
                                           "\"d_FA\"", "\"_FA1\"", "\"FA1L\"", "\"A1L \""};
    EXPECT_EQ(frames, want);
    ctx_->indicate_mode = 8;
    // The bound of 60 passes keeps the test from hanging if the text never ends; dark is set once
    // it has.
    for (int pass = 0; pass < 60 && !ind_.dark; ++pass)
        step();
    EXPECT_EQ(ind_.dark, 1);
    EXPECT_NE(shown().find(" off"), std::string::npos) << shown();
}

TEST_F(SegmentDisplay, TimedModesEndAtTheirLimits)
{
    // Each mode gives 0 for its full number of passes and ends on the one after: mode 15 runs 200
    // passes, and pass 201 returns 1 with 19 as the next mode.
    const struct {
        int mode, passes, next;
    } cases[] = {{15, 200, 19}, {16, 100, 0}, {26, 200, 0}, {9, 200, 0}};
    for (const auto &c : cases) {
        seg_reset();
        ctx_->indicate_mode = c.mode;
        int next = -1;
        for (int i = 0; i < c.passes; ++i)
            ASSERT_EQ(step(&next), 0) << "mode " << c.mode << " pass " << i;
        EXPECT_EQ(step(&next), 1) << "mode " << c.mode;
        EXPECT_EQ(next, c.next);
    }
}

TEST_F(SegmentDisplay, VoltageErrorCodesAndTheDarkSwitch)
{
    ctx_->indicate_mode = 31;
    // The value is in tenths of a volt: 123 fills the last three places, and the dot after the 2
    // makes it 12.3.
    ctx_->adc_value = 123;
    step();
    EXPECT_EQ(shown(), "\" 123\" dots --.- icons none on\n");
    ctx_->indicate_mode = 24;
    step();
    EXPECT_EQ(shown().substr(0, 6), "\"Err2\"");
    ctx_->voice_off = 3; // display off: cleared once, then left dark
    step();
    EXPECT_EQ(shown().substr(0, 6), "\"    \"");
    // A new mode must not wake a display that is switched off. Once the switch is released, the
    // next step shows the mode set meanwhile, Err3.
    ctx_->indicate_mode = 25;
    step();
    EXPECT_EQ(shown().substr(0, 6), "\"    \"");
    ctx_->voice_off = 0;
    step();
    EXPECT_EQ(shown().substr(0, 6), "\"Err3\"");
}

class Leds : public DevicesTest {
protected:
    void passes(int n)
    {
        for (int i = 0; i < n; ++i)
            RecLedSrv(ctx_);
    }
};

TEST_F(Leds, LedOffKeepsTheRecordingLedDarkWhateverTheRecording)
{
    set_model(0);
    g_ledoff = 1;
    gRecordDisp[0] = 2;
    // 30 passes are more than a full blink period of 10 on and 10 off, so a lit phase could not
    // slip by.
    for (int i = 0; i < 30; ++i) {
        RecLedSrv(ctx_);
        EXPECT_NE(pin(106), 1);
    }
}

TEST_F(Leds, AnEventBlinksTheEventLedOnModelsWiredForIt)
{
    g_ledoff = 0;
    gRecordDisp[0] = 2;
    const struct {
        int model, wiring;
        const char *led107, *led106;
    } cases[] = {{19, 1, ".##..##.", "........"}, {28, 1, ".##..##.", "........"}, {12, 0, "........", ".##..##."}};
    // The event blink is two passes on and two off after a dark first pass. Models 19 and 28 show
    // it on pin 107 and leave 106 dark; model 12, without the wiring, shows it on 106.
    for (const auto &c : cases) {
        rec_led_reset();
        set_model(c.model);
        g_indicator_wiring = c.wiring;
        // Both pins start low, so a level left by the previous model is not read as part of this
        // one's pattern.
        zv_gpio_write(106, 0);
        zv_gpio_write(107, 0);
        std::string p107, p106;
        for (int i = 0; i < 8; ++i) {
            RecLedSrv(ctx_);
            p107 += pin(107) == 1 ? '#' : '.';
            p106 += pin(106) == 1 ? '#' : '.';
        }
        EXPECT_EQ(p107, c.led107) << "model " << c.model;
        EXPECT_EQ(p106, c.led106) << "model " << c.model;
    }
    g_indicator_wiring = 1;
}

TEST_F(Leds, TheIgnitionOffPatternTakesTheStatusLeds)
{
    set_model(0);
    g_ledoff = 0;
    passes(3);
    EXPECT_EQ(pin(93), 0) << "status LED 1 lit (active low) while driving";
    // Ignition off while driving: LED 1 one second on, one second off.
    g_acc_on = 0;
    std::string slow;
    // A pass stands for 0.1 s, so ten equal characters are one second. The pattern is searched for
    // anywhere because its phase at the switch is not fixed; 40 passes hold one full 20-character
    // period at whatever offset.
    for (int i = 0; i < 40; ++i) {
        RecLedSrv(ctx_);
        slow += pin(93) == 0 ? '#' : '.';
    }
    EXPECT_NE(slow.find("##########.........."), std::string::npos) << slow;
    // A low supply for a while: 0.2 s on, 0.2 s off.
    g_low_volt_count = 20;
    // Same reasoning with a period of four passes: 12 passes contain the eight characters at any
    // offset.
    std::string fast;
    for (int i = 0; i < 12; ++i) {
        RecLedSrv(ctx_);
        fast += pin(93) == 0 ? '#' : '.';
    }
    EXPECT_NE(fast.find("##..##.."), std::string::npos) << fast;
    // Ignition on again: the recording pattern has the LEDs back.
    g_acc_on = 1;
    g_low_volt_count = 0;
    rec_mode = 1;
    passes(2);
    EXPECT_EQ(pin(92), 0) << "status LED 2 of the parking pattern";
    rec_mode = 0;
    g_acc_on = -1;
}

TEST_F(Leds, TheHeatWarningBlinksStatusLedTwoWhileDriving)
{
    set_model(0);
    g_ledoff = 0;
    passes(3);
    g_high_temp_warning = 1;
    std::string led2, led1;
    for (int i = 0; i < 40; ++i) {
        RecLedSrv(ctx_);
        led2 += pin(92) == 0 ? '#' : '.';
        led1 += pin(93) == 0 ? '#' : '.';
    }
    EXPECT_NE(led2.find("##########.........."), std::string::npos) << led2;
    // The warning takes over from the driving pattern, so LED 1, lit until now, has to be dark for
    // all 40 passes.
    EXPECT_EQ(led1, std::string(40, '.'));
    g_high_temp_warning = 0;
    passes(1);
    EXPECT_EQ(pin(93), 0) << "the warning gone, LED 1 again";
}

TEST_F(Leds, Model16BlinksFrontAndRearWhileTheCardIsNotMounted)
{
    g_sdcard_not_mounted = 1;
    std::string front, rear;
    for (int i = 0; i < 40; ++i) {
        RecLedSrv(ctx_);
        front += pin(104) == 0 ? '#' : '.';
        rear += pin(103) == 0 ? '#' : '.';
    }
    EXPECT_NE(front.find("##########........."), std::string::npos) << front;
    // Equal strings mean that the two LEDs blink in step, not just at the same rate.
    EXPECT_EQ(front, rear);
    g_sdcard_not_mounted = 0;
    passes(1);
    EXPECT_EQ(pin(104), 1) << "off once the card is there";
}

TEST_F(Leds, TheUartCameraGetsItsLedCommandsOnlyWhenTheStateChanges)
{
    set_model(0);
    g_HWRearFunc_Std = 1;
    ASSERT_EQ(g_model_rear_led_scheme(), 1);
    g_rearcam_det = 1;
    rearcam_ctrl_ready = 1;
    RearCamInitialComplete = 1;
    g_ledoff_rear = 0;
    rearcam_led_cmd = 0;
    struct Step {
        const char *what;
        std::function<void()> set;
        int cmd;
    };
    // The steps build on one another, each changing the state the last one left. Command 0 means
    // that nothing was sent. During a restart the change back from "LED off" is held, and command
    // 3 goes out once the restart is over. In the last step the camera is off, so parking sends
    // nothing where it sent 4 before.
    const Step steps[] = {
        {"driving: the start state", [] {}, 0},
        {"parking", [] { rec_mode = 1; }, 4},
        {"parking again", [] {}, 0},
        {"rear motion clip", [] { gRecordDisp[1] = 3; }, 5},
        {"driving", [] { gRecordDisp[1] = 0, rec_mode = 0; }, 3},
        {"LED off", [] { g_ledoff_rear = 1; }, 2},
        {"a restart running", [] { g_ledoff_rear = 0, rearcam_restart_req = 1; }, 0},
        {"restart over", [] { rearcam_restart_req = 0; }, 3},
        {"parked with the camera off", [this] { rec_mode = 1, ctx_->p_sys_config->parking_rear_off = 1; }, 0},
    };
    for (const Step &st : steps) {
        st.set();
        // Cleared before each pass, or an unchanged state would show the previous step's command.
        rearcam_led_cmd = 0;
        RearLedSrvUart(ctx_);
        EXPECT_EQ(rearcam_led_cmd, st.cmd) << st.what;
    }
    rec_mode = 0;
    g_rearcam_det = 0;
    rearcam_ctrl_ready = 0;
    RearCamInitialComplete = -1;
}

// A phone's save replaces the live record while the indicator pass reads
// the rear LED's settings: its reverse-gear switch and the parking rear-off
// setting (shown by ThreadSanitizer).
TEST_F(Leds, APhoneSaveDuringTheRearLedMeetsNoSettingReadWithoutTheLock)
{
    set_model(0);
    g_HWRearFunc_Std = 1;
    g_rearcam_det = 1;
    rearcam_ctrl_ready = 1;
    RearCamInitialComplete = 1;
    g_ledoff_rear = 0;
    {
        // The inner block destroys the saver before the globals are put back. Nothing is asserted
        // here: a setting read without the lock shows up as a data race report when the test runs
        // under ThreadSanitizer.
        PhoneSaves saves(ctx_->p_sys_config);
        for (int i = 0; i < 200; ++i) {
            // Switching between driving and parking on each pass keeps the LED's state changing
            // and takes in the parking rear-off setting as well.
            rec_mode = i % 2;
            RearLedSrvUart(ctx_);
        }
    }
    rec_mode = 0;
    g_rearcam_det = 0;
    rearcam_ctrl_ready = 0;
    RearCamInitialComplete = -1;
}

TEST_F(Leds, TheRearLedSchemeFollowsTheModel)
{
    // 70 and 83 are also the numbers of the GPIO pins that carry the LED. 1 is the LED driven by
    // UART commands, and 0 means that model 16 has no rear LED scheme without the external one.
    const struct {
        int model, uart, ext_led, scheme;
    } cases[] = {{23, 0, 0, 70}, {0, 1, 1, 1}, {16, 0, 1, 83}, {16, 0, 0, 0}};
    for (const auto &c : cases) {
        set_model(c.model);
        g_HWRearFunc_Std = c.uart;
        g_HWRearFunc_I2c4 = !c.uart;
        g_enable_ExtRled = c.ext_led;
        EXPECT_EQ(g_model_rear_led_scheme(), c.scheme) << c.model;
    }
    g_HWRearFunc_Std = 1;
    g_HWRearFunc_I2c4 = 0;
    g_enable_ExtRled = 0;
}

TEST_F(Leds, DrivingKeepsItLitAndParkingBlinksOneSecond)
{
    set_model(0);
    g_ledoff = 0;
    passes(3);
    EXPECT_EQ(pin(106), 1);
    rec_mode = 1;
    std::string pattern;
    for (int i = 0; i < 40; ++i) {
        RecLedSrv(ctx_);
        pattern += pin(106) == 1 ? '#' : '.';
    }
    // Unlike the ignition-off pattern this one is checked from its first character: entering
    // parking starts the blink with a full lit second.
    EXPECT_EQ(pattern.substr(0, 20), "##########..........") << pattern;
    rec_mode = 0;
}

TEST_F(Leds, Model16FormattingLightsAllFourAndTheIndicatorPublishesIt)
{
    JxIndicateData d;
    g_format_state = 2;
    indicate_pass(ctx_, &d);
    EXPECT_EQ(read_file(root_ + "/sim/status/leds"), "92 on, 93 on, 103 on, 104 on\n");
    EXPECT_EQ(read_file(root_ + "/sim/status/indicator"), "mode 0, RL_Mode 0\n");
    g_format_state = 0;
    // Power-down wins over the idle pattern and puts all four out on the very next pass.
    ctx_->power_down = 1;
    indicate_pass(ctx_, &d);
    EXPECT_EQ(read_file(root_ + "/sim/status/leds"), "92 off, 93 off, 103 off, 104 off\n");
}

TEST_F(SegmentDisplay, TheFourFixedTextsReadBack)
{
    const struct {
        void (*draw)(void);
        const char *shown;
    } cases[] = {{SegDispUpdate, "\"UPdA\" dots ---- icons none on\n"},
                 {SegDispHH00, "\"HH00\" dots ---- icons none on\n"},
                 {SegDispHi, "\" H1 \" dots ---. icons none on\n"},
                 {SegDispRtcErr, "\"rtcE\" dots ---- icons none on\n"}};
    for (const auto &c : cases) {
        c.draw();
        EXPECT_EQ(shown(), c.shown);
    }
}

// The rear LED on its own output (model 23: GPIO 70; a model wired for the
// external LED: GPIO 83, which also needs the camera up) follows the reverse
// gear once the settings ask for it (bit 0 of External_RearLedOn), through
// the settings apply and the indicator's passes.
TEST_F(Leds, TheGpioRearLedsFollowTheReverseGear)
{
    const struct {
        int model, ext_led, pin;
    } schemes[] = {{23, 0, 70}, {16, 1, 83}};
    CONFIG_DATA *cfg = ctx_->p_sys_config;
    JxIndicateData d;
    // Writes the gear where the indicator reads it and runs one pass. Gear 2 is reverse.
    auto gear = [&](int g) {
        rec_word_set(ctx_->p_gps_data->obd[OBD_GEP], g);
        indicate_pass(ctx_, &d);
    };
    g_HWRearFunc_Std = 0;
    g_HWRearFunc_I2c4 = 1;
    g_rearcam_det = 1;
    rearcam_ctrl_ready = 1;
    RearCamInitialComplete = 1;
    for (const auto &sc : schemes) {
        SCOPED_TRACE(sc.pin);
        rec_led_reset();
        set_model(sc.model);
        g_enable_ExtRled = sc.ext_led;
        ASSERT_EQ(g_model_rear_led_scheme(), sc.pin);
        cfg->ledoff_rear = 1; // dark, unless it follows the gear
        cfg->External_RearLedOn = 1;
        // External_RearLedOn and ledoff_rear take effect through the apply, so it must follow each
        // change to them. parking_rear_off further down is picked up by the pass without one.
        ASSERT_EQ(apply_config_data(cfg), 0);
        const struct {
            int gear, level;
        } steps[] = {{4, 0}, {2, 1}, {3, 0}, {1, 0}, {2, 1}};
        // The last step leaves the pin at 1, which the parked check below needs: gear 4 would
        // bring it to 0 if the LED still followed the gear.
        for (const auto &st : steps) {
            gear(st.gear);
            EXPECT_EQ(pin(sc.pin), st.level) << "gear " << st.gear;
        }
        // Parked with the rear camera off the output is left as it is.
        rec_mode = 1;
        cfg->parking_rear_off = 1;
        gear(4);
        EXPECT_EQ(pin(sc.pin), 1);
        rec_mode = 0;
        cfg->parking_rear_off = 0;
        // Without bit 0: the setting's value, here off.
        cfg->External_RearLedOn = 0;
        ASSERT_EQ(apply_config_data(cfg), 0);
        gear(2);
        EXPECT_EQ(pin(sc.pin), 0) << "reverse without the setting";
    }
    // The GPIO 83 LED is left alone while the camera restarts.
    cfg->External_RearLedOn = 1;
    ASSERT_EQ(apply_config_data(cfg), 0);
    // The table's last row leaves model 16 with the external LED selected, so these checks act on
    // GPIO 83. It is lit first, so that staying lit in gear 4 shows the pass left it alone; after
    // the restart the same gear puts it out.
    gear(2);
    ASSERT_EQ(pin(83), 1);
    rearcam_restart_req = 1;
    gear(4);
    EXPECT_EQ(pin(83), 1);
    rearcam_restart_req = 0;
    gear(4);
    EXPECT_EQ(pin(83), 0);
    g_enable_ExtRled = 0;
    g_HWRearFunc_Std = 1;
    g_HWRearFunc_I2c4 = 0;
    g_rearcam_det = 0;
    rearcam_ctrl_ready = 0;
    RearCamInitialComplete = -1;
}

namespace {

// The indicator's waits, taken as nothing; it is stopped after five.
std::atomic<JxIndicateData *> g_dark_record{nullptr};
// dark_wait runs on the indicator thread while the test body runs on another, so the list of waits
// is shared under this lock.
std::mutex g_dark_lock;
std::vector<int> g_dark_waits;

void dark_wait(int ms)
{
    std::lock_guard<std::mutex> lk(g_dark_lock);
    g_dark_waits.push_back(ms);
    if (g_dark_waits.size() >= 5)
        g_dark_record.load()->stop = 1;
}

} // namespace

// After its last text the display stays dark until the power goes: the
// thread only waits then, 100 ms at a time.
TEST_F(Leds, TheDarkIndicatorWaitsAHundredMillisecondsAPass)
{
    JxIndicateData d;
    d.dark = 1;
    d.sleep_ms = dark_wait;
    // Must be set before the thread starts, since dark_wait follows this pointer to reach the stop
    // flag.
    g_dark_record = &d;
    ctx_->p_jx_indicate_data = &d;
    std::thread t(IndicateThread, ctx_);
    // Gives up after about 5 s (500 times 10 ms). Setting stop afterwards lets join return even if
    // the five waits never came.
    for (int i = 0; i < 500 && !d.stop; ++i)
        usleep(10000);
    d.stop = 1;
    // The record lives on this function's stack, so the thread has to be finished before the
    // pointer in ctx_ is cleared and the record goes away.
    t.join();
    ctx_->p_jx_indicate_data = nullptr;
    std::lock_guard<std::mutex> lk(g_dark_lock);
    EXPECT_EQ(g_dark_waits, std::vector<int>(5, 100));
}
