// The segment display read back through the simulated chip, and the LEDs.
#include "devices_fixture.h"

#include "jx_indicate_thr.h"
#include "segment_display.h"

#include "cbb_globals.h"
#include "cbbapp.h"

#include "platform/wallclock.h"

#include <cstdlib>

class SegmentDisplay : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        set_model(14);
        setenv("TZ", "UTC", 1);
        tzset();
        ctx_->p_sys_config->disp_segment_mode = 1;
        ctx_->p_sys_config->aud_input_vol = 0;
    }
    // Sets the clock (UTC) and runs one segment step.
    void at(const char *when, int *next = nullptr)
    {
        struct tm tm = {};
        strptime(when, "%Y-%m-%d %H:%M:%S", &tm);
        struct timeval tv = {timegm(&tm), 0};
        plat_settimeofday(&tv);
        step(next);
    }
    int step(int *next = nullptr)
    {
        int n = -1;
        int r = seg_step(ctx_, &ind_, next ? next : &n);
        return r;
    }
    std::string shown() { return read_file(root_ + "/sim/segment"); }
    JxIndicateData ind_;
};

TEST_F(SegmentDisplay, ClockAndDateReadBack)
{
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
        EXPECT_EQ(shown().rfind(c.digits, 0), 0u) << c.when << ": " << shown();
        EXPECT_NE(shown().find(" on"), std::string::npos);
    }
}

TEST_F(SegmentDisplay, TheColonBlinksAndModeZeroAlternatesClockAndDate)
{
    ctx_->p_sys_config->disp_segment_mode = 0;
    std::vector<std::string> seen;
    time_t t0 = 1783087500; // 2026-07-03 14:05:00
    for (int i = 0; i < 32; ++i) {
        struct timeval tv = {t0 + i, 0};
        plat_settimeofday(&tv);
        step();
        seen.push_back(shown());
    }
    EXPECT_NE(seen[0].find("colon"), seen[1].find("colon"));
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
        std::string s = shown().substr(0, 6);
        if (frames.empty() || frames.back() != s)
            frames.push_back(s);
    }
    // Eight frames of six passes; S and I read back as the digits they share.
    const std::vector<std::string> want = {"\"   5\"", "\"  5d\"", "\" 5d_\"", "\"5d_F\"",
                                           "\"d_FA\"", "\"_FA1\"", "\"FA1L\"", "\"A1L \""};
    EXPECT_EQ(frames, want);
    ctx_->indicate_mode = 8;
    for (int pass = 0; pass < 60 && !ind_.dark; ++pass)
        step();
    EXPECT_EQ(ind_.dark, 1);
    EXPECT_NE(shown().find(" off"), std::string::npos) << shown();
}

TEST_F(SegmentDisplay, TimedModesEndAtTheirLimits)
{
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
    ctx_->adc_value = 123;
    step();
    EXPECT_EQ(shown(), "\" 123\" dots --.- icons none on\n");
    ctx_->indicate_mode = 24;
    step();
    EXPECT_EQ(shown().substr(0, 6), "\"Err2\"");
    ctx_->voice_off = 3; // display off: cleared once, then left dark
    step();
    EXPECT_EQ(shown().substr(0, 6), "\"    \"");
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
    for (int i = 0; i < 30; ++i) {
        RecLedSrv(ctx_);
        EXPECT_NE(pin(106), 1);
    }
}

TEST_F(Leds, AnEventBlinksTheEventLedAndKeepsTheRecordingLedDark)
{
    set_model(28);
    g_ledoff = 0;
    gRecordDisp[0] = 2;
    std::string pattern;
    for (int i = 0; i < 8; ++i) {
        RecLedSrv(ctx_);
        pattern += pin(107) == 1 ? '#' : '.';
        EXPECT_NE(pin(106), 1);
    }
    EXPECT_EQ(pattern, ".##..##.");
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
    ctx_->power_down = 1;
    indicate_pass(ctx_, &d);
    EXPECT_EQ(read_file(root_ + "/sim/status/leds"), "92 off, 93 off, 103 off, 104 off\n");
}
