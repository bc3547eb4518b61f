// The LCD panel: panel and duty tables, the backlight switch with its panel
// sequence and timer writes, the heat and night checks on an injected clock.
#include "rear_fixture.h"

#include "zv_lcd.h"

#include <cstdio>

namespace {

// Time and hour stand still unless a test moves them, so the limits can be tested to the second.
int64_t g_now_s = 0;
int g_hour = 12;
int64_t fake_mono(void) { return g_now_s; }
int fake_hour(void) { return g_hour; }
const LcdClock kFakeClock = {fake_mono, fake_hour};

// Builds a line exactly as the simulated register log prints it, so that whole lines can be
// compared.
std::string reg_line(unsigned addr, unsigned value)
{
    char b[64];
    snprintf(b, sizeof(b), "w32 0x%08x 0x%08x", addr, value);
    return b;
}

// Sets a known start for each test: model 22, LCD present, both newer-hardware flags off, noon on
// the fake clock. Tests of other hardware change these after SetUp.
class LcdTest : public RearTest {
protected:
    void SetUp() override
    {
        RearTest::SetUp();
        g_HWLcdFunc = 1;
        g_New_BlackLight_Func = 0;
        g_New_lcd_Func = 0;
        g_ModelName = 22;
        g_now_s = 1000;
        g_hour = 12;
        zv_lcd_set_clock(&kFakeClock);
    }
    void TearDown() override
    {
        // The clock hook outlives the test object, so the fake one is taken out here.
        zv_lcd_set_clock(nullptr);
        RearTest::TearDown();
    }
    // Repeats the heat check at one temperature with the clock standing still, so the number of
    // calls alone cannot make time pass.
    void heat_calls(int temp, int calls = 1)
    {
        ctx_->p_gsensor_data->temp = temp;
        for (int i = 0; i < calls; ++i)
            LCDOnOff_HighTemp();
    }
    // One call need not act on the hour, so the check runs seven times before a test looks at the
    // state.
    void night_checks(int hour)
    {
        g_hour = hour;
        for (int i = 0; i < 7; ++i)
            LcdNightModeCheck();
    }
};

TEST_F(LcdTest, PanelByModel)
{
    // The backlight flag matters for model 8: it has the NT35510_B panel without the flag and the
    // NT35510 with it.
    struct Case {
        int model, new_backlight, panel;
    } cases[] = {
        {2, 0, LCD_PANEL_320x480},  {24, 0, LCD_PANEL_320x480},   {32, 0, LCD_PANEL_ILI9488},
        {8, 0, LCD_PANEL_NT35510_B}, {8, 1, LCD_PANEL_NT35510},    {29, 0, LCD_PANEL_NT35510_B},
        {22, 0, LCD_PANEL_LG4573B}, {26, 0, LCD_PANEL_LG4573B},   {30, 0, LCD_PANEL_LG4573B},
        {19, 0, LCD_PANEL_NONE},    {12, 0, LCD_PANEL_NT35510},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lcd_panel_of_model(c.model, c.new_backlight), c.panel) << "model " << c.model;
}

TEST_F(LcdTest, DutyByModelLevelAndDayTime)
{
    // The columns nb and nl are the two newer-hardware flags. Model 8 at level 1 by day shows why
    // they matter: 128 with neither, 1024 with nb. Level 0 is not dark on every model: model 32
    // gives 0, but model 22 gives the same 460 as level 1.
    struct Case {
        int model, level, night, nb, nl, duty;
    } cases[] = {
        {32, 1, 0, 0, 0, 384},   {32, 3, 1, 0, 0, 320},   {32, 0, 0, 0, 0, 0},     {2, 3, 0, 0, 0, 1920},
        {2, 2, 1, 0, 0, 320},    {22, 1, 0, 0, 0, 460},   {22, 0, 0, 0, 0, 460},   {30, 3, 1, 0, 0, 409},
        {27, 2, 0, 0, 0, 736},   {26, 1, 0, 0, 0, 1024},  {8, 1, 0, 1, 0, 1024},   {8, 3, 0, 0, 1, 1920},
        {8, 1, 0, 0, 0, 128},    {25, 0, 1, 0, 0, 256},   {19, 2, 0, 0, 0, 944},   {19, 1, 1, 0, 0, 736},
        {12, 3, 1, 0, 0, 96},    {12, 15, 0, 0, 0, 1920},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lcd_backlight_duty(c.model, c.level, c.night, c.nb, c.nl), c.duty)
            << "model " << c.model << " level " << c.level << " night " << c.night;
}

TEST_F(LcdTest, SwitchOnRunsTheModelsPanelAndStartsTheTimer)
{
    // Starts from a known off state, so that the next call is a real switch-on and sends the panel
    // sequence.
    EXPECT_EQ(SetLcdBackLight(0), 0);
    EXPECT_TRUE(has_line("regs.log", reg_line(LCD_PWM_CONTROL, 0)));
    EXPECT_TRUE(sim_lines("spi.log").empty()) << "switching off sends no panel words";
    clear_sim_log("regs.log");
    EXPECT_EQ(SetLcdBackLight(2), 2);
    std::vector<std::string> spi = sim_lines("spi.log");
    ASSERT_GT(spi.size(), 4u);
    // LG4573B in the start-byte protocol: 20; 29; 3A: 70.
    EXPECT_EQ(spi[0], "0x7020");
    EXPECT_EQ(spi[1], "0x7029");
    EXPECT_EQ(spi[2], "0x703a");
    EXPECT_EQ(spi[3], "0x7270");
    EXPECT_EQ(spi.back(), "0x7029");
    std::vector<std::string> regs = sim_lines("regs.log");
    // The match value is the load value plus the duty. Level 2 by day gives 736, so the match is
    // 0xFFFFFC00 + 0x2E0 = 0xFFFFFEE0. The whole log is compared, so the order load, match,
    // control is fixed too, with the control word written last.
    std::vector<std::string> want = {reg_line(LCD_PWM_LOAD, 0xFFFFFC00u), reg_line(LCD_PWM_MATCH, 0xFFFFFC00u + 736),
                                     reg_line(LCD_PWM_CONTROL, 0x1873)};
    EXPECT_EQ(regs, want);
    // 100 is a query: it returns the present level and changes nothing. 16 and -1 are outside the
    // levels and are refused.
    EXPECT_EQ(SetLcdBackLight(100), 2);
    EXPECT_EQ(SetLcdBackLight(16), -1);
    EXPECT_EQ(SetLcdBackLight(-1), -1);
    // The log is emptied first, so any panel word found below would come from the level change.
    clear_sim_log("spi.log");
    EXPECT_EQ(SetLcdBackLight(3), 3);
    EXPECT_TRUE(sim_lines("spi.log").empty()) << "a level change while on only moves the duty";
}

TEST_F(LcdTest, FirstSwitchOnWithoutAPrecedingOffStillSetsThePanelUp)
{
    // Model 8 with the newer backlight has another panel and another timer load, 0xFFFFF800. That
    // leaves 2048 counts up to the overflow, and the duty of 1024 is half of them.
    g_ModelName = 8;
    g_New_BlackLight_Func = 1;
    EXPECT_EQ(SetLcdBackLight(1), 1);
    std::vector<std::string> spi = sim_lines("spi.log");
    ASSERT_GE(spi.size(), 2u);
    EXPECT_EQ(spi[0], "0x200c") << "NT35510: command 0C00";
    EXPECT_EQ(spi[1], "0x0000");
    EXPECT_TRUE(has_line("regs.log", reg_line(LCD_PWM_CONTROL, 0x1873)));
    EXPECT_TRUE(has_line("regs.log", reg_line(LCD_PWM_MATCH, 0xFFFFF800u + 1024)));
}

TEST_F(LcdTest, WithoutAnLcdEverythingIsRefused)
{
    // Even the query with 100 is refused here, so -1 cannot be mistaken for a level.
    g_HWLcdFunc = 0;
    EXPECT_EQ(SetLcdBackLight(1), -1);
    EXPECT_EQ(SetLcdBackLight(100), -1);
    EXPECT_TRUE(sim_lines("spi.log").empty());
}

TEST_F(LcdTest, HeatSwitchesOffAfterSixtySecondsAndBackAtEightyFour)
{
    // Off, then on: the heat check needs a lit display to switch off.
    SetLcdBackLight(0);
    SetLcdBackLight(1);
    heat_calls(87); // hot period starts
    g_now_s += 59;
    heat_calls(87);
    EXPECT_EQ(g_lcd_off_hightemp, 0) << "59 s is not yet a minute";
    // Now exactly 60 s since the first hot call, and the limit itself counts as reached.
    g_now_s += 1;
    heat_calls(87);
    EXPECT_EQ(g_lcd_off_hightemp, 1);
    // The gap between the two limits keeps the display from flickering around one temperature:
    // having gone off at 87, it needs 84 or less to come back.
    heat_calls(85, 3);
    EXPECT_EQ(g_lcd_off_hightemp, 1) << "85 and 86 keep it off";
    heat_calls(86);
    EXPECT_EQ(g_lcd_off_hightemp, 1);
    heat_calls(84);
    EXPECT_EQ(g_lcd_off_hightemp, 0);
}

TEST_F(LcdTest, HeatTimingFollowsTheMonotonicClockOnly)
{
    heat_calls(90);
    g_now_s += 30;
    heat_calls(90);
    // 30 + 29 = 59 s, one short of the limit. The five calls that follow add no time, so a count
    // of calls in place of the clock would fail here.
    g_now_s += 29;
    heat_calls(90, 5);
    EXPECT_EQ(g_lcd_off_hightemp, 0);
    heat_calls(80); // cooled before the minute: the next hot period starts afresh
    g_now_s += 120;
    // Without the restart at 80 degrees this call would be 179 s into the first hot period and
    // would switch the display off.
    heat_calls(90);
    EXPECT_EQ(g_lcd_off_hightemp, 0);
}

TEST_F(LcdTest, NightModeFollowsTheHour)
{
    ctx_->p_sys_config->lcd_nightmode = 1;
    ctx_->p_sys_config->lcd_brightness = 0;
    SetLcdBackLight(0);
    SetLcdBackLight(1);
    // Night runs from 20 to 5 inclusive. The steps sit on both edges, and 20 to 5 also crosses
    // midnight without a change.
    struct Step {
        int hour, night;
    } steps[] = {{19, 0}, {20, 1}, {5, 1}, {6, 0}, {23, 1}};
    for (const Step &s : steps) {
        clear_sim_log("regs.log");
        // Read before the checks, since the expected write depends on whether this step changes
        // the state. The steps to 20, 6 and 23 write a duty; the step from 20 to 5 does not.
        int before = DayNight_state;
        night_checks(s.hour);
        EXPECT_EQ(DayNight_state, s.night) << "hour " << s.hour;
        // Level 1 of model 22: 204 by night, 460 by day.
        unsigned duty = s.night ? 204 : 460;
        EXPECT_EQ(has_line("regs.log", reg_line(LCD_PWM_MATCH, 0xFFFFFC00u + duty)), before != s.night)
            << "hour " << s.hour << ": the duty is written only on a change";
    }
    // Night lowers the duty but leaves the level as it was set.
    EXPECT_EQ(SetLcdBackLight(100), 1);
}

TEST_F(LcdTest, NightChangeWhileOffOnlyFlipsTheState)
{
    ctx_->p_sys_config->lcd_nightmode = 1;
    SetLcdBackLight(0);
    // Drops the writes of the switch-off, so the log shows only what the night checks do.
    clear_sim_log("regs.log");
    night_checks(22);
    EXPECT_EQ(DayNight_state, 1);
    EXPECT_TRUE(sim_lines("regs.log").empty());
    EXPECT_EQ(SetLcdBackLight(100), 0);
    // The state flipped while off is used now: the display comes on with the night duty of 204,
    // not with 460 first.
    SetLcdBackLight(1);
    EXPECT_TRUE(has_line("regs.log", reg_line(LCD_PWM_MATCH, 0xFFFFFC00u + 204)));
}

TEST_F(LcdTest, NightModeSwitchedOffReturnsToDay)
{
    ctx_->p_sys_config->lcd_nightmode = 1;
    SetLcdBackLight(0);
    SetLcdBackLight(2);
    night_checks(2);
    ASSERT_EQ(DayNight_state, 1);
    ctx_->p_sys_config->lcd_nightmode = 0;
    clear_sim_log("regs.log");
    // The hour is still 2, so it is the setting alone that ends the night.
    night_checks(2);
    EXPECT_EQ(DayNight_state, 0);
    // The duty written is the 460 that model 22 has by day at levels 0 and 1, not the 736 that
    // level 2 gave above.
    EXPECT_TRUE(has_line("regs.log", reg_line(LCD_PWM_MATCH, 0xFFFFFC00u + 460)));
}

} // namespace
