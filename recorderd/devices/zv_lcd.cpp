/*
 * Switches the LCD panel and its PWM backlight, and runs the periodic heat, night and TV-output
 * checks. Backlight levels go through SetLcdBackLight, which picks the panel sequence and the duty
 * by model and remembers the applied level under a recursive lock. The heat check does not switch
 * the light itself: it asks the GUI to and reads the level back. The night check flips
 * DayNight_state and then has the current brightness applied again. One state struct holds the
 * level, the heat stage and the call counters by which the checks thin out their work.
 */
#include "zv_lcd.h"

#include "lcd_spi.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbbapp.h"
#include "devices.h"
#include "gui_notify.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "sys_mon.h"
#include "zv_config.h"

#include "platform/board_path.h"
#include "platform/status.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <unistd.h>

std::atomic<int> g_lcd_off_hightemp{0};
std::atomic<int> g_lcd_reset_pending{0};
std::atomic<int> DayNight_state{0};

namespace {

int64_t real_mono_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec;
}

int real_local_hour(void)
{
    JxLocalTime t;
    jxtr_get_localtime(&t);
    return t.hour;
}

const LcdClock kRealClock = {real_mono_s, real_local_hour};
std::atomic<const LcdClock *> g_clock{&kRealClock};

// Three threads switch the backlight; one at a time.
std::recursive_mutex g_bl_lock;

struct LcdState {
    // The level last applied: -1 before the first call, 0 for off. night_reapply puts 255 here for
    // a moment to force a rewrite.
    int val_bb = -1;
    // Set until the first switch-on has raised the panel's lines; zv_lcd_reset sets it again.
    int powerup_pending = 1;
    // 0 is normal, 1 is hot with the minute running, 2 means that the GUI has been asked to turn
    // the LCD off.
    int heat_state = 0;
    int64_t start_hi_temp_time = 0;
    unsigned heat_calls = 0;
    unsigned night_calls = 0;
    int composite_on = 1;
    // -1 matches neither pin level, so the first readings count as a change.
    int last_tv_in = -1;
    int tv_count = 0;
};
LcdState g_lcd;

bool model_in(int m, std::initializer_list<int> set)
{
    for (int x : set)
        if (x == m)
            return true;
    return false;
}

bool period_1024(int m) { return model_in(m, {22, 27, 30}); }
bool reset_only_panel(int m) { return model_in(m, {18, 19, 20, 28}); }

void run_panel(int model)
{
    switch (lcd_panel_of_model(model, g_New_BlackLight_Func)) {
    case LCD_PANEL_320x480:
        LCDInit_320x480();
        break;
    case LCD_PANEL_ILI9488:
        LCDInit_ILI9488();
        break;
    case LCD_PANEL_NT35510_B:
        LCDInit_NT35510_B();
        break;
    case LCD_PANEL_LG4573B:
        LCDSPI_LG4573B_Control();
        break;
    case LCD_PANEL_NT35510:
        LCDInit_NT35510();
        break;
    default:
        // The exchange takes the request in one step, so it is served once. Panels with their own
        // sequence do not reach this branch and leave the request pending.
        if (g_lcd_reset_pending.exchange(0)) {
            zv_gpio_write(103, 0);
            jx_msleep(1000);
            zv_gpio_write(103, 1);
        }
        zv_gpio_write(104, 1);
        jx_msleep(100);
        break;
    }
}

// Must run before the PWM is enabled, so that the panel is set up when the light comes on. The
// short power-up steps run once, the panel sequence at each switch-on.
void switch_on(int model)
{
    if (g_lcd.powerup_pending) {
        zv_gpio_write(104, 0);
        jx_msleep(10);
        zv_gpio_write(103, 1);
        jx_msleep(20);
        g_lcd.powerup_pending = 0;
    }
    run_panel(model);
}

void write_duty(int model, int level)
{
    int night = DayNight_state;
    int duty = lcd_backlight_duty(model, level, night, g_New_BlackLight_Func, g_New_lcd_Func);
    // The load value is the period below 2^32: 0xFFFFFC00 leaves 1024 counts, 0xFFFFF800 leaves
    // 2048. The match is load plus duty, so model 22 at day level 2 has duty 736 (0x2E0) and match
    // 0xFFFFFEE0.
    unsigned load = period_1024(model) ? 0xFFFFFC00u : 0xFFFFF800u;
    // Only the short period needs its own load value here; BacklightPwmTimerSetup has already
    // loaded the 2048 one.
    if (period_1024(model)) {
        zv_gpio_write32(LCD_PWM_LOAD, load);
        CBB_LOG_AS("SetLcdBackLight", "%d val(%d) period(0x%x) duty(0x%x) dutyval(0x%x)\n\n", night ? 0 : 1, level, 0x3FF, duty,
                load + (unsigned)duty);
    }
    zv_gpio_write32(LCD_PWM_MATCH, load + (unsigned)duty);
}

// Level 0 also yields a, and anything above 2 yields c. Callers that want a zero duty for off test
// level 0 first.
int three_levels(int level, int a, int b, int c) { return level <= 1 ? a : level == 2 ? b : c; }

} // namespace

// The order of the tests matters: models 4, 5, 8, 9, 25 and 29 drop out of the NT35510_B test when
// new_backlight is set and end at the NT35510 default.
int lcd_panel_of_model(int m, int new_backlight)
{
    if (model_in(m, {2, 3, 6, 7, 10, 11, 21, 24}))
        return LCD_PANEL_320x480;
    if (m == 32)
        return LCD_PANEL_ILI9488;
    if ((model_in(m, {4, 5, 8, 9, 25, 29})) && !new_backlight)
        return LCD_PANEL_NT35510_B;
    if (model_in(m, {22, 26, 27, 30}))
        return LCD_PANEL_LG4573B;
    if (reset_only_panel(m))
        return LCD_PANEL_NONE;
    return LCD_PANEL_NT35510;
}

// The first matching group wins. Model 4 at day level 2 gets 1280 with the new backlight or LCD
// and 128 * 2 = 256 without. In the linear groups the top level, 15, gives 1984 or 1920 by day,
// still below the 2048-count period. Some groups return a duty above zero for level 0; there the
// dark comes from stopping the timer.
int lcd_backlight_duty(int m, int level, int night, int new_backlight, int new_lcd)
{
    if (m == 32)
        return level == 0 ? 0 : night ? three_levels(level, 192, 256, 320) : three_levels(level, 384, 640, 896);
    if (model_in(m, {2, 3, 6, 7, 10, 11, 21, 24}))
        return level == 0 ? 0 : night ? three_levels(level, 256, 320, 480) : three_levels(level, 512, 768, 1920);
    if (period_1024(m))
        return night ? three_levels(level, 204, 306, 409) : three_levels(level, 460, 736, 971);
    if ((model_in(m, {4, 5, 8, 9}) && (new_backlight || new_lcd)) || model_in(m, {25, 26, 29}))
        return night ? three_levels(level, 256, 512, 768) : three_levels(level, 1024, 1280, 1920);
    if (reset_only_panel(m))
        return night ? 704 + 32 * level : 784 + 80 * level;
    return night ? 32 * level : 128 * level;
}

// Returns the level now applied, or -1 for a bad level or a board without an LCD. Level 100 only
// asks and changes nothing, and its answer is also -1 while nothing has been applied yet.
int SetLcdBackLight(int level)
{
    if (!g_HWLcdFunc || level < 0 || (level > 15 && level != 100))
        return -1;
    std::lock_guard<std::recursive_mutex> lk(g_bl_lock);
    // An unchanged level writes no registers, so a mere day or night change needs the detour in
    // night_reapply.
    if (level == 100 || level == g_lcd.val_bb)
        return g_lcd.val_bb;
    int model = g_ModelName;
    // -1 (nothing applied yet) counts as off: the first switch-on sets the panel up.
    bool was_off = g_lcd.val_bb <= 0;
    if (level != 0 && was_off)
        switch_on(model);
    CBB_LOG("100 DayNight_state=%d val=%d ModelName=%d g_New_BlackLight_Func=%d g_New_lcd_Func(%d)\n\n",
            DayNight_state.load(), level, model, g_New_BlackLight_Func.load(), g_New_lcd_Func.load());
    write_duty(model, level);
    if (level == 0) {
        printf("PWM Disable\n");
        zv_gpio_write32(LCD_PWM_CONTROL, 0);
        printf("LCD_RESET\n");
        // The line is pulled low after the PWM has stopped; run_panel or the panel's sequence
        // follows at the next switch-on because val_bb is then 0.
        zv_gpio_write(104, 0);
    } else if (was_off) {
        printf("PWM Enable\n");
        zv_gpio_write32(LCD_PWM_CONTROL, 0x1873);
    }
    g_lcd.val_bb = level;
    if (level == 0)
        plat_status_publish("lcd", "off");
    else
        plat_status_publish("lcd", "on level %d %s", level, DayNight_state ? "night" : "day");
    return level;
}

// The starting match is 0x100 above the load value, a duty of 256 out of 2048 counts, until
// write_duty sets the real one.
void BacklightPwmTimerSetup(void)
{
    zv_gpio_write32(LCD_PWM_COUNTER, 0xFFFFEFF0u);
    zv_gpio_write32(LCD_PWM_LOAD, 0xFFFFF800u);
    zv_gpio_write32(LCD_PWM_MATCH, 0xFFFFF900u);
    zv_gpio_write32(LCD_PWM_CONTROL, 0x1873);
}

namespace {

void heat_hot(LcdState &s, int64_t now)
{
    if (s.heat_state == 0) {
        s.start_hi_temp_time = now;
        CBB_LOG_AS("LCDOnOff_HighTemp", "mode=1 ==============================================!!\n");
        s.heat_state = 1;
        return;
    }
    int64_t since = now - s.start_hi_temp_time;
    if (s.heat_calls % 150 == 0)
        CBB_LOG_AS("LCDOnOff_HighTemp", "hot for %llds\n", (long long)since);
    if (s.heat_state == 1) {
        // The LCD goes off after 60 s in the hot state. The start time is then set anew, as stage
        // 2 measures its own minutes.
        if (since >= 60) {
            s.start_hi_temp_time = now;
            SendGuiLcdOff(1);
            CBB_LOG_AS("LCDOnOff_HighTemp", "mode=2 ==============================================!!\n");
            g_lcd_off_hightemp = 1;
            s.heat_state = 2;
        }
        return;
    }
    g_lcd_off_hightemp = 1;
    // Level 100 reads the applied level without touching the light.
    int level = SetLcdBackLight(100);
    if (since >= 60) {
        if (level > 0)
            SendGuiLcdOff(1);
        s.start_hi_temp_time = now;
    } else {
        if (s.heat_calls % 150 == 0)
            CBB_LOG_AS("LCDOnOff_HighTemp", "lcd level %d\n", level);
        // While the LCD is dark the minute keeps starting over. If somebody lights it in the heat,
        // it therefore stays on for about 60 s before it is asked off again.
        if (level <= 0)
            s.start_hi_temp_time = now;
    }
}

void heat_normal(LcdState &s, int temp)
{
    if (s.heat_state == 0) {
        // Repeats the release now and then even in the normal state, on every 300th call.
        if (s.heat_calls % 300 == 0)
            SendGuiLcdOff(0);
        g_lcd_off_hightemp = 0;
        return;
    }
    if (s.heat_calls % 150 == 0)
        CBB_LOG_AS("LCDOnOff_HighTemp", "goto Normal mode=%d ============nTemprature %d ====count(%u)=====================!!\n", s.heat_state,
                temp, s.heat_calls);
    // Heat starts above 86 and ends at 84 or below. Readings of 85 and 86 keep the stage, so the
    // LCD does not flicker around one limit.
    if (temp <= 84) {
        CBB_LOG_AS("LCDOnOff_HighTemp", "back to normal, nTemprature %d\n", temp);
        SendGuiLcdOff(0);
        g_lcd_off_hightemp = 0;
        s.heat_state = 0;
    }
}

void night_reapply(const CONFIG_DATA *cfg)
{
    std::lock_guard<std::recursive_mutex> lk(g_bl_lock);
    if (g_lcd.val_bb <= 0)
        return; // off: the next switch-on takes the new duty
    // 255 differs from each settable level, which gets past the unchanged-level test, and it is
    // above 0, so the panel is not set up again. The recursive lock is held across the call, so
    // other threads do not see the 255.
    g_lcd.val_bb = 255;
    SetLcdBackLight((int)cfg->lcd_brightness + 1);
}

} // namespace

void LCDOnOff_HighTemp(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (!g_HWLcdFunc || !ctx || !ctx->p_gsensor_data)
        return;
    LcdState &s = g_lcd;
    int temp = ctx->p_gsensor_data->temp;
    ++s.heat_calls;
    if (s.heat_calls % 400 == 1)
        CBB_LOG("nTemprature %d===count(%u)===!!\n", temp, s.heat_calls);
    if (temp > 86)
        heat_hot(s, g_clock.load()->mono_s());
    else
        heat_normal(s, temp);
}

void LcdNightModeCheck(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (!g_HWLcdFunc || !ctx || !ctx->p_sys_config)
        return;
    // Only every seventh call does the check.
    if (++g_lcd.night_calls % 7 != 0)
        return;
    // The message task switches the backlight and changes the record meanwhile.
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    int val;
    {
        std::lock_guard<std::recursive_mutex> lk(g_bl_lock);
        val = g_lcd.val_bb;
    }
    if (!cfg->lcd_nightmode) {
        if (DayNight_state == 1) {
            printf("=== lcd_nightmode[%d] Night -> Day (val_bb:%d)\n", (int)cfg->lcd_nightmode, val);
            DayNight_state = 0;
            night_reapply(cfg);
        }
        return;
    }
    int hour = g_clock.load()->local_hour();
    // Day runs from 6:00 to 19:59; hour 20 and hour 5 are night.
    bool day = hour >= 6 && hour <= 19;
    if (day && DayNight_state == 1) {
        printf("lcd_nightmode[%d] Night -> Day (val_bb:%d)\n", (int)cfg->lcd_nightmode, val);
        // Must change before the re-apply, because write_duty takes day or night from it.
        DayNight_state = 0;
        night_reapply(cfg);
    } else if (!day && DayNight_state == 0) {
        printf("lcd_nightmode[%d] Day -> Night (val_bb:%d)\n", (int)cfg->lcd_nightmode, val);
        DayNight_state = 1;
        night_reapply(cfg);
    }
}

// Type 0 turns the output off; 1 and 2 turn it on and hand 0 or 1 to the driver. Other types only
// print.
int composite_port_ctrl(int type)
{
    const char *on = type == 0 ? "OFF" : "ON";
    printf("[composite_port_ctrl]ctrl_val=%s !!\n", on);
    if (type == 0) {
        sysmon_req_composite_out(1, 0);
    } else if (type == 1 || type == 2) {
        sysmon_req_composite_out(1, 1);
        printf(type == 1 ? "[composite_port_ctrl]2ctrl_val=%s !!\n" : "[composite_port_ctrl]3ctrl_val=%s !!\n", on);
        usleep(500);
        MarloDrv_SetCompositeOut(type - 1);
    }
    return 0;
}

int TvOutCheck(void)
{
    int in = zv_gpio_read(108);
    LcdState &s = g_lcd;
    if (get_rec_mode() == 1) {
        // Entering rec_mode 1 turns the output off once and forgets the last input, so leaving
        // that mode evaluates the pin afresh.
        if (s.composite_on) {
            composite_port_ctrl(0);
            s.composite_on = 0;
            s.tv_count = 0;
            s.last_tv_in = -1;
        }
        return in;
    }
    s.composite_on = 1;
    if (in == s.last_tv_in)
        return in;
    printf("[composite_port_ctrl]tv_out=%d\n", in);
    // Acts on the eleventh reading that differs from the last one acted upon, so a brief change of
    // the pin does not switch the output.
    if (++s.tv_count < 11)
        return in;
    tarnel_t *ctx = g_p_tarnel_cntxt;
    int mode = ctx && ctx->p_sys_config ? (int)zv_settings_read(ctx->p_sys_config->composite_mode) : 0;
    // A pin at 1 turns the output off. Otherwise the configured mode 0 or 1 becomes type 1 or 2.
    int r = composite_port_ctrl(in == 1 ? 0 : mode + 1);
    s.last_tv_in = in;
    s.tv_count = 0;
    return r;
}

void LCD_enable_Test(int enable)
{
    printf("LCD_enable_Test\n");
    // The value file exists only once the pin is exported, so export and direction are done just
    // the first time.
    if (access(board_path("/sys/class/gpio/gpio46/value").c_str(), F_OK) != 0) {
        jxtr_system(("echo 46 > " + board_arg("/sys/class/gpio/export") + " ").c_str());
        jxtr_system(("echo out > " + board_arg("/sys/class/gpio/gpio46/direction") + " ").c_str());
    }
    printf("LCD_enable_Test enable=%d\n", enable);
    zv_gpio_write(46, enable ? 1 : 0);
}

void doTestFormat(void)
{
    printf("doTestFormat\n");
    cbbapp_send_cmd_if(6, 0, nullptr, 0);
}

void zv_lcd_set_clock(const LcdClock *clock) { g_clock = clock ? clock : &kRealClock; }

void zv_lcd_reset(void)
{
    std::lock_guard<std::recursive_mutex> lk(g_bl_lock);
    g_lcd = LcdState();
    g_lcd_off_hightemp = 0;
    g_lcd_reset_pending = 0;
    DayNight_state = 0;
}
