// High-temperature safe mode of model 16: a parked board that stays at 87 °C
// or more for an hour stops recording events and waits, cameras off, until
// it has cooled down, the ignition comes on or the supply goes.
#include "zv_power.h"
#include "zv_adc.h"
#include "zv_gsensor.h"
#include "zv_rearcam.h"
#include "zv_config.h"

#include "cbb_globals.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "cbb_context.h"
#include "gui_msg.h"
#include "jx_indicate_thr.h"
#include "segment_display.h"
#include "stream_start.h"
#include "sys_mon.h"
#include "top_ctrl_thr.h"
#include "zvgpio_client.h"

#include <cmath>
#include <cstdio>

// The check, hot() and the step to safe mode share this state. Its flag is 0 when cool, 1 while
// the hot time runs, 2 when the hour is over but safe mode has to wait, and 3 on entering safe
// mode. start_s holds the second at which the hot spell began.
HighTempState g_high_temp;
std::atomic<int> g_high_temp_warning{0};
std::atomic<int> g_high_temp_threshold{97};
std::atomic<int> g_safe_temp_threshold{0};

namespace {

// Temperatures are whole degrees and times are seconds. kWarnAfter lies 60 s before kDuration, so
// the warning is up for the last minute. On the way out, below kCoolTemp ends safe mode at once,
// while kCoolTemp up to just under kSafeTemp has to last for a configured number of passes.
const int kHighTemp = 87, kSafeTemp = 75, kCoolTemp = 70, kDuration = 3600, kWarnAfter = 3540;

bool rear_in_use(const tarnel_t *ctx)
{
    return g_rearcam_det == 1 && ctx->p_sys_config && zv_settings_read(ctx->p_sys_config->parking_rear_off) == 0;
}

void rear_off(void)
{
    printf("%s(%d)::Rear CAM Off !!\n\n", "HighTempCheck", __LINE__);
    RearCamInitialComplete = -1;
    RearCamI2C_ISPnone_PowerOff(0);
    zv_gpio_write(118, 0);
    SetUart1PinMux(0);
}

// The waits add up to more than 12 s, so the watchdog is fed between them. The three unlock masks,
// 0x400, 0x800 and 0x80, together make up the 0xC80 that hot() locked. The two motion bits are
// released here only with the ignition off and for the cameras whose motion detection is enabled.
void after_safe_mode(tarnel_t *ctx)
{
    if (rear_in_use(ctx)) {
        RearCamRestartWait();
        power_sleep(3000);
        if (WaitStreamReady(1) == -1)
            printf("%s(%d)::### second stream WaitStreamReady() error !! ###\r\n\n\n", "HighTempCheck", __LINE__);
        WdtKeepAliveIfOpen();
        power_sleep(9000);
        WdtKeepAliveIfOpen();
    }
    if (g_acc_on == 0) {
        printf("%s(%d)::set Motion !!\n\n", "HighTempCheck", __LINE__);
        if (g_front_motion_enable || g_rear_motion_enable)
            cbbapp_set_motion_detection(g_cbb_ctx, 1);
        power_sleep(1000);
        if (g_front_motion_enable)
            sysmon_unlock_event(0x400);
        if (g_rear_motion_enable)
            sysmon_unlock_event(0x800);
    }
    WdtKeepAliveIfOpen();
    sysmon_unlock_event(0x80);
    WdtKeepAliveIfOpen();
}

// Blocks its caller until TempSafeOutCheck returns, then undoes the switch-offs. It returns 0 with
// the flag cleared, so another safe mode needs a full new hour of heat.
int safe_mode(tarnel_t *ctx)
{
    printf("%s(%d)::goto TempSafeOutCheck!!\n\n", "HighTempCheck", __LINE__);
    AudioVoice(ctx, 37);
    int32_t state = Send_Go_HighTemp;
    Zntserver_SendSystemState(&state);
    WdtKeepAliveIfOpen();
    wifi_cmd = 0; // the Wi-Fi-on request
    if (rear_in_use(ctx))
        rear_off();
    zv_gpio_write(112, 0);
    jx_led_gps_onoff(0);
    TempSafeOutCheck(ctx);
    printf("%s(%d)::Exit TempSafeOutCheck!!\n\n", "HighTempCheck", __LINE__);
    zv_gpio_write(112, 1);
    g_high_temp.flag = 0;
    g_high_temp_warning = 0;
    WdtKeepAliveIfOpen();
    after_safe_mode(ctx);
    return 0;
}

// Called for each reading at or above kHighTemp and returns the new flag. With a start at second
// 1000 the warning comes from 4540 and the events are locked from 4600.
int hot(tarnel_t *ctx, int temp, int64_t now)
{
    HighTempState &s = g_high_temp;
    if (s.flag == 0) {
        s.start_s = now;
        s.flag = 1;
        printf("[temp_event_flag = 0]High Temp(%d) step1 g_high_temp_threshold=%d g_high_temp_duration=%d\n", temp,
               kHighTemp, kDuration);
        return 1;
    }
    int64_t elapsed = now - s.start_s;
    if (elapsed >= kWarnAfter)
        g_high_temp_warning = 1;
    if (elapsed < kDuration)
        return s.flag;
    // Only the first pass after the hour has flag 1; passes that wait with flag 2 must not lock
    // the events a second time.
    if (s.flag == 1) {
        sysmon_lock_event(0xC80, 0);
        cbbapp_set_motion_detection(g_cbb_ctx, 0);
    }
    // Playback or an event still holding its lock puts safe mode off. The next hot reading tries
    // again, with the start time unchanged.
    if (gPlayMode != 0 || event_lock_count != 0) {
        s.flag = 2;
        return 2;
    }
    s.flag = 3;
    return safe_mode(ctx);
}

} // namespace

void high_temp_reset(void)
{
    g_high_temp = HighTempState();
    g_high_temp_warning = 0;
}

int HighTempCheck(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    HighTempState &s = g_high_temp;
    if (g_ModelName != 16 || !ctx || !ctx->p_gsensor_data)
        return 0;
    // Only time spent in rec_mode 1 counts; leaving that mode drops the hot time gathered so far.
    if (rec_mode != 1) {
        s.flag = 0;
        return 0;
    }
    // A flag outside 0 to 2, such as the 3 set on entering safe mode, becomes 2 without a look at
    // the temperature.
    if (s.flag < 0 || s.flag > 2) {
        s.flag = 2;
        return 2;
    }
    int temp = ctx->p_gsensor_data->temp;
    if (temp >= kHighTemp)
        return hot(ctx, temp, power_now_ms() / 1000);
    // Flag 2 outlives a dip below kHighTemp because the hour has already been served, whereas flag
    // 1 is released by one cooler reading.
    if (s.flag == 2)
        return 2;
    if (s.flag == 1)
        printf("[HighTemp Release!!]High Temp(%d) step1 g_high_temp_threshold=%d g_high_temp_duration=%d\n", temp,
               kHighTemp, kDuration);
    g_high_temp_warning = 0;
    s.flag = 0;
    return 0;
}

namespace {

// Axes of the new sample in g; the differences to the previous ones.
void axis_moves(const GSensorSample *g, float prev[3], float diff[3])
{
    float cur[3] = {g->x / 256.0f, g->y / 256.0f, g->z / 256.0f};
    // All zeros mean that there is no earlier sample. The first one is then compared with itself
    // and gives no movement.
    if (prev[0] == 0 && prev[1] == 0 && prev[2] == 0)
        for (int i = 0; i < 3; ++i)
            prev[i] = cur[i];
    for (int i = 0; i < 3; ++i) {
        diff[i] = std::fabs(cur[i] - prev[i]);
        prev[i] = cur[i];
    }
}

// Twenty 50 ms waits: keys dropped, the idle counter fed with movement.
void quiet_second(tarnel_t *ctx, const float diff[3])
{
    const CONFIG_DATA *cfg = ctx->p_sys_config;
    for (int i = 0; i < 20; ++i) {
        key_queue_pop(ctx);
        // The tick takes the flag before it is cleared, so activity set at the end of one turn is
        // delivered in the next.
        idle_tick(g_key_activity);
        g_key_activity = 0;
        if (rec_mode == 1) {
            // 0.05 g is 12.8 sensor counts, so a change of 13 on one axis counts as movement and
            // 12 does not.
            bool moved = diff[0] > 0.05f || diff[1] > 0.05f || diff[2] > 0.05f;
            bool acc = g_obd_model && cfg && zv_settings_read(cfg->sd_mem_event_reserv) == 0;
            if (acc ? g_acc_on == 1 : moved)
                g_key_activity = 1;
        }
        power_sleep(50);
    }
}

// Supply checks of the loop; 0 once the power-down was called.
int supply_lost(tarnel_t *ctx, int &dc_lost)
{
    LowPowerCheck();
    int dc = -1; // stays -1 when the GPIO driver fails: counts neither way
    zv_gpio_read_checked(111, &dc);
    if (dc == 0) {
        printf("LowPowerCheck()=%d %d cnt=%d\n", LowPowerCheck(), dc, dc_lost);
        // Two zero readings power down. A positive reading between them clears the count, but a
        // failed read does not.
        if (++dc_lost >= 2) {
            printf("PowerOffSrv(p_ctxt,0);\n");
            PowerOffSrv(ctx, 0);
            return 1;
        }
    } else if (dc > 0 && dc_lost != 0) {
        printf("temp_dc_unplug_cnt = 0;\n");
        dc_lost = 0;
    }
    return 0;
}

} // namespace

// One pass of at least a second, the length of quiet_second. It returns 0 to leave safe mode and 1
// to go on; the caller keeps cool, dc_lost and prev from pass to pass.
int temp_safe_step(tarnel_t *ctx, int pass, int &cool, int &dc_lost, float prev[3])
{
    WdtKeepAlive();
    get_gsensor_data(ctx);
    float diff[3];
    axis_moves(ctx->p_gsensor_data, prev, diff);
    int temp = ctx->p_gsensor_data->temp;
    int duration = ctx->p_sys_config ? (int)zv_settings_read(ctx->p_sys_config->safe_temp_duration) : 0;
    if (pass % 20 == 0)
        printf("[TEMP]Temperature = %d duration=%d ADC[%d]\n", temp, duration, ctx->adc_value.load());
    if (temp < kSafeTemp) {
        if (temp < kCoolTemp) {
            printf("[TEMP] break by g_safe_temp_threshold=%d\n", kSafeTemp);
            return 0;
        }
        // Counts passes in a row from 70 to 74 degrees. With a duration of 10 the eleventh ends
        // safe mode; without a configuration the first does.
        if (++cool > duration) {
            printf("[TEMP] break by  nTemprature=%d safe_temp_duration=%d\n", temp, duration);
            return 0;
        }
    } else {
        cool = 0;
    }
    if (pass % 2 == 0)
        set_indicate_mode(ctx, 18);
    else
        Clear_SegmentDisplay();
    quiet_second(ctx, diff);
    SDCardRemoveCheck(0);
    AdSrv(ctx, 0);
    AlwaysVoltageCheck(ctx);
    if (g_acc_on != 0 && g_acc_on != -1) {
        printf("%s(%d)::Exit by acc_on !!\n\n", "TempSafeOutCheck", __LINE__);
        return 0;
    }
    return supply_lost(ctx, dc_lost) ? 0 : 1;
}

void TempSafeOutCheck(tarnel_t *ctx)
{
    g_key_activity = 1;
    g_temp_safe_out = 1;
    int cool = 0, dc_lost = 0;
    float prev[3] = {0, 0, 0};
    for (int pass = 0; temp_safe_step(ctx, pass, cool, dc_lost, prev); ++pass) {
    }
}
