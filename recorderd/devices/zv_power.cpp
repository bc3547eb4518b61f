/*
 * Supervises the supply voltage and the ignition by counting calls, so the caller's rate sets
 * every delay. LowPowerCheck turns a long run of low readings into a power-down and a recovered
 * supply into a reboot. AlwaysVoltageCheck works on models with the OBD port: it follows the
 * ignition input, averages the voltage and drops the CPU_TURN_ON output when the ignition stays
 * off on a low battery. A latch then holds that decision until the ignition has been back for a
 * while. A changed power-source input also makes the OBD reader set its adapter up again.
 */
#include "zv_power.h"

#include "cbb_globals.h"
#include "cbb_wdt.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "sys_mon.h"
#include "cbbapp.h"
#include "jx_utils.h"
#include "zv_adc.h"
#include "zv_obd_thr.h"
#include "zv_config.h"
#include "zvgpio_client.h"

#include "platform/status.h"

#include <cstdio>

LowPowerState g_low_power;
std::atomic<int> g_low_power_flag{0};

namespace {

void send_system_state(int32_t state)
{
    Gui_SendMsg(GUI_ZV_SYSTEM_STATE, &state, sizeof(state), 1);
    Zntserver_SendMsgIfWifi(3, &state, sizeof(state), 1);
}

void enter_low_power(tarnel_t *ctx)
{
    printf("[LowPowerCheck] 10sec After~~~~~\n");
    sysmon_lock_event(0xC80, 0);
    // Set before the voice and the sleeps, since LowPowerCheck tests it to enter this state only
    // once.
    ctx->power_down = 1;
    g_low_power_flag = 1;
    rec_status_refresh(ctx, 0, 0, 0, 1);
    WdtSleepMs(500);
    AudioVoice(ctx, 36);
    set_indicate_mode(ctx, 29);
    WdtSleepMs(500);
    send_system_state(6);
}

} // namespace

void low_power_reset(void)
{
    g_low_power.low_count = 0;
    g_low_power.recovery_count = 0;
    g_low_power.shown = -1;
    g_low_power_flag = 0;
}

int LowPowerCheck(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (g_ModelName == 13 || !ctx)
        return 1;
    LowPowerState &s = g_low_power;
    int v = ctx->adc_value;
    // Packs the voltage and the power-down state into one number, so a change of either publishes
    // the status anew: 125 (12.5 V) gives 250, or 251 when powered down.
    int shown = v * 2 + (ctx->power_down == 1 ? 1 : 0);
    if (shown != s.shown) {
        s.shown = shown;
        plat_status_publish("supply", "%d.%d V%s", v / 10, v % 10, g_low_power_flag ? ", low power" : "");
    }
    // From 3.1 to 8.2 V. The old count is compared, so the 192nd low reading triggers; setting it
    // to 300 then keeps the count from growing without end.
    if (v >= 31 && v <= 82) {
        if (s.low_count++ > 190) {
            if (ctx->power_down != 1)
                enter_low_power(ctx);
            s.low_count = 300;
        }
    } else if (v < 100) {
        if (ctx->power_down != 1)
            s.low_count = 0;
        s.recovery_count = 0;
    } else {
        // At 10.0 V or more the 41st counted reading reboots. The lines after ToReboot matter if
        // that call returns.
        if (ctx->power_down == 1 && ++s.recovery_count > 40) {
            printf("[LowPowerCheck] ToReboot() g_p_tarnel_cntxt->adc_value =%d\n", v);
            ToReboot();
            ctx->power_down = 0;
            g_low_power_flag = 0;
            send_system_state(7);
        }
        s.low_count = 0;
    }
    if (v < 48) {
        printf("LowPower--> DC Unplug adc=%d\n", v);
        return 0;
    }
    return 1;
}

// ---- Ignition and battery supervision ------------------------------------

AccState g_acc;
std::atomic<int> g_acc_on{-1};
std::atomic<int> g_low_volt_count{0};
std::atomic<int> g_cpu_off_latch{0};

namespace {

enum { PIN_CPU_TURN_ON = 96, PIN_ACC_DET = 97, PIN_POWER_SRC = 99 };
const int kRefMillivolts = 15000;

int64_t (*g_power_clock)(void) = nullptr;
void (*g_power_sleep)(int) = nullptr;

// Mode 0 ends parking and carries its times and event counts; mode 1 starts it and sends the other
// fields as zero.
void send_rec_mode(int mode)
{
    ZvRecStateStruct r{};
    r.Mode = mode;
    if (mode == 0) {
        r.Parking_StartTime = g_parking_start_time;
        r.Parking_StopTime = g_parking_stop_time;
        r.Parking_EvtNum = Parking_EvtNum;
        r.Parking_MotNum = Parking_MotNum;
    }
    // One way: the control pass does not wait for the GUI.
    Gui_SendMsg(GUI_ZV_REC_MODE, &r, sizeof(r), GUI_ACK_NO);
}

// why_fmt must take exactly two ints, the average and the reference in millivolts.
void release_latch(const char *why_fmt, int avg)
{
    zv_gpio_write(PIN_CPU_TURN_ON, 0);
    printf(why_fmt, avg, kRefMillivolts);
    g_cpu_off_latch = 1;
}

// Latched: the ignition held on for more than 100 checks re-arms it.
void latched_step(int acc)
{
    // The input is low with the ignition on. Any check with it off starts the count again, so 101
    // checks in a row are needed.
    if (acc != 0) {
        g_acc.rearm_count = 0;
        return;
    }
    printf("%s(%d)::CPU_TURN_ON --> OFF, but ACC_DET alive !!\n\n", "AlwaysVoltageCheck", __LINE__);
    if (++g_acc.rearm_count > 100) {
        g_cpu_off_latch = 0;
        g_acc.rearm_count = 0;
    }
}

void ignition_on(const CONFIG_DATA *cfg, int64_t now)
{
    g_acc_on = 1;
    if (cfg->auto_park_in_mode_on == 0 && g_parking_flag) {
        g_parking_flag = 0;
        g_parking_stop_time = now;
        send_rec_mode(0);
    }
    zv_gpio_write(PIN_CPU_TURN_ON, 1);
    g_low_volt_count = 0;
}

void ignition_off(const CONFIG_DATA *cfg, int64_t now)
{
    g_acc_on = 0;
    if (cfg->auto_park_in_mode_on == 0 && !g_parking_flag) {
        g_parking_flag = 1;
        Parking_EvtNum = 0;
        Parking_MotNum = 0;
        g_parking_start_time = now;
        send_rec_mode(1);
    }
    int sum = 0;
    for (int v : g_acc.ring)
        sum += v;
    // Readings are tenths of a volt: ten of 125 sum to 1250, and 1250 / 10 * 100 is 12500 mV. The
    // division comes first, so the result moves in steps of 100 mV.
    int avg = sum / 10 * 100;
    if (avg < kRefMillivolts) {
        // The count rises after the test, so the output drops at the 602nd low check in a row.
        if (g_low_volt_count > 600)
            release_latch("zv_gpio_write(CPU_TURN_ON,PIN_OFF); adcAverage=%d refVol=%d\n", avg);
        ++g_low_volt_count;
    } else {
        zv_gpio_write(PIN_CPU_TURN_ON, 1);
        g_low_volt_count = 0;
    }
}

// A change of the power-source input restarts the adapter set-up and
// suspends the supervision for 100 checks. True while suspended.
bool power_source_holdoff(void)
{
    int level = 0;
    if (g_ModelName != 16 && zv_gpio_read_checked(PIN_POWER_SRC, &level) != 0)
        level = -1;
    if (level >= 0)
        g_acc.gpio99 = level;
    // obd_request_reinit stores the new level, so this holds for one check per change; with the 99
    // that follow, 100 checks are skipped. A failed read (-1) never counts as a change.
    if (level >= 0 && level != obd_get_cutoff_setting()) {
        obd_request_reinit(level);
        g_acc.holdoff = 99;
        return true;
    }
    if (g_acc.holdoff > 0) {
        --g_acc.holdoff;
        return true;
    }
    return false;
}

} // namespace

void power_set_clock(int64_t (*now_ms)(void)) { g_power_clock = now_ms; }
int64_t power_now_ms(void) { return g_power_clock ? g_power_clock() : jxtr_get_msec(); }

void power_set_sleep(void (*sleep_ms)(int)) { g_power_sleep = sleep_ms; }
void power_sleep(int ms)
{
    if (g_power_sleep)
        g_power_sleep(ms);
    else
        WdtSleepMs(ms);
}

void acc_reset(void)
{
    g_acc = AccState();
    g_acc_on = -1;
    g_low_volt_count = 0;
    g_cpu_off_latch = 0;
}

void AlwaysVoltageCheck(tarnel_t *ctx)
{
    // Runs on every model, before the tests that limit the rest to those with the OBD port.
    cutoff_by_temperature();
    if (!g_obd_model || !ctx || !ctx->p_sys_config)
        return;
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    int64_t now = power_now_ms();
    // Moves along until the ignition is known to be off, then stands still, so the logged
    // difference is the time since then.
    if (g_acc_on != 0)
        g_acc.last_acc_ms = now;
    g_acc.check_ms = now;
    if (power_source_holdoff())
        return;
    // A read that the GPIO driver fails is no reading this check.
    int acc = 0;
    if (zv_gpio_read_checked(PIN_ACC_DET, &acc) != 0)
        return;
    if (g_acc.log_count++ % 1600 == 0)
        printf("%s(%d)::curT%lldms refT=%lldms (ACC_DET_B)=%d\n\n", "AlwaysVoltageCheck", __LINE__,
               (long long)(now - g_acc.last_acc_ms), (long long)cfg->sd_mem_motion_reserv * 3600000LL, acc);
    if (g_cpu_off_latch == 1)
        return latched_step(acc);
    // With the power-source input high, ignition off drops the output at once, without the voltage
    // count.
    if (g_acc.gpio99 == 1 && acc != 0) {
        zv_gpio_write(PIN_CPU_TURN_ON, 0);
        printf("zv_gpio_write(CPU_TURN_ON,PIN_OFF) by ACC key\n");
        g_cpu_off_latch = 1;
        return latched_step(acc);
    }
    if (cfg->sd_mem_event_reserv != 0)
        return;
    g_acc.ring[g_acc.ring_pos] = ctx->adc_value;
    g_acc.ring_pos = (g_acc.ring_pos + 1) % 10;
    if (acc == 0)
        ignition_on(cfg, now);
    else
        ignition_off(cfg, now);
}

void zv_Force_Set_Uart1_Port(void)
{
    zv_reg_write8(0x48140BFC, 0x20);
    printf("zv_Force_Set_Uart1_Port()\n");
}

int rear_cam_detect_read(void)
{
    if (!g_enable_ExtRled)
        return zv_gpio_read(69);
    tarnel_t *ctx = g_p_tarnel_cntxt;
    // In this recording mode with the rear camera switched off for parking, the answer is 1 and
    // the input is not read.
    if (rec_mode == 1 && ctx && ctx->p_sys_config && zv_settings_read(ctx->p_sys_config->parking_rear_off) == 1)
        return 1;
    return zv_gpio_read(84);
}
