// The periodic checks, run once per pass whatever the recorder's mode.
#include "zv_system_check.h"
#include "zv_wifi.h"
#include "zv_power.h"
#include "zv_adc.h"
#include "zv_lcd.h"
#include "zv_rearcam.h"
#include "zv_reboot.h"
#include "zv_config.h"
#include "zv_config_save.h"

#include "adas_link.h"
#include "jx_indicate_thr.h"
#include "key_actions.h"
#include "top_ctrl_thr.h"

#include "avrec.h"
#include "cbb_board.h"
#include "cbb_globals.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "mcr.h"
#include "sys_mon.h"
#include "zv_camcal.h"
#include "zvgpio_client.h"

#include <cstdio>

// The screen-calibration command asks the zoom step for a position test.
std::atomic<int> req_screen_cal{0};

namespace {

// Passes without supply; the OBD parser thread reads it too.
std::atomic<int> g_dc_unplug_cnt{0};

// Values carried from pass to pass. The initialisers are the start state, since the reset assigns
// a fresh CheckState; delays are counted in passes, not in milliseconds.
struct CheckState {
    uint32_t saved_mask = 3200;
    int rearcam_boot = -1; // g_rearcam_det at the first check
    int last_gear = -1;
    int gear_notice = 0;
    int gps_delay = 0;
    int last_rec_mode = 0;
    // The pass that flips the level is the first of its run, so the first
    // run counts from 0 to be as long as the later ones (600 passes high).
    int charge_count = 0;
    int charge_period = 600;
    int req_charge = 1;
    int nodriving_state = 0;
    int alarm_holdoff = 0;
    int tp_delay = 100; // TP2825 watchdog
    // Incremented before the test, so with a start of 1 the first decoder read comes on the 29th
    // call after the delay.
    int tp_pass = 1;
    int tp_errors = 0;
    int tp_error = 0;
    int zoom_state = -1; // -1 until taken from the calibration request
    int zoom_key_count = 0;
    int ir_night = 0;
    int ir_holdoff = 0;
};
CheckState g_chk;

void send_state(int value)
{
    int32_t v = value;
    Gui_SendMsg(GUI_ZV_SYSTEM_STATE, &v, sizeof(v), 1);
}

// Announces the reason by voice, to the GUI and to the phone, then reboots after four seconds.
// state is 1 for a camera present, 2 for one gone and 3 for a failed bring-up. power_down is set
// before the wait, which keeps tp2825_watch() and the state-change branch of zv_rearcam_check()
// from acting again.
void reboot_for_rearcam(tarnel_t *ctx, const char *why, int state)
{
    printf("%s", why);
    AudioVoice(ctx, 37);
    send_state(state);
    int32_t v = state;
    Zntserver_SendMsgIfWifi(3, &v, sizeof(v), 1);
    PlayVoice(31);
    sysmon_lock_event(0xC80, 0);
    ctx->power_down = 1;
    WdtKeepAliveIfOpen();
    WdtSleepMs(4000);
    ToReboot();
}

// A UART or ISP-less rear camera that reported an error at its bring-up.
bool rearcam_init_failed(void)
{
    int kind = rearcam_kind();
    return (kind == REAR_KIND_UART || kind == REAR_KIND_ISPNONE) && gui_init_flag && g_rearcam_det == 1 &&
           RearCamInitialComplete != -1 && RearCamError != 0;
}

// Counts passes without supply and asks for the power-off from the 21st in a row on. The first
// such pass locks the events 0xC80; the first one with supply again unlocks them and clears the
// count. A failed read neither adds to the run nor ends it.
void supply_check(void)
{
    int low_ok = LowPowerCheck();
    // A read that the GPIO driver fails is no reading this pass, not "DC gone".
    int level = 0;
    if (zv_gpio_read_checked(111, &level) != 0)
        return;
    int dc = level != 0 ? 1 : 0;
    if (g_ModelName == 25 || g_ModelName == 27)
        dc = dc && low_ok;
    g_dc_present = dc;
    CheckState &s = g_chk;
    if (!dc) {
        printf("dc_unplug_cnt=%d\n", g_dc_unplug_cnt.load());
        if (g_dc_unplug_cnt == 0) {
            s.saved_mask = sysmon_get_event_mask();
            printf("evt_bb=0x%x\n", s.saved_mask);
            sysmon_lock_event(0xC80, 0);
        }
        if (++g_dc_unplug_cnt > 20)
            PowerOffSrv(g_p_tarnel_cntxt, 1);
        return;
    }
    if (g_dc_unplug_cnt != 0) {
        printf("unlockEvt=0x%x\n", 0xC80);
        sysmon_unlock_event(0xC80);
    }
    g_dc_unplug_cnt = 0;
}

// The sensor is read on every call, but its records are sent only once recording has started. The
// first send also sets event_block_count to 300, and gsensor_mux_started keeps that from being
// repeated.
void sensor_records(tarnel_t *ctx)
{
    get_gsensor_data(ctx);
    if (!g_rec_started)
        return;
    if (!gsensor_mux_started) {
        printf("\nGSensor muxing Start!!event_block_count=%d\n\n", event_block_count.load());
        gsensor_mux_started = 1;
        event_block_count = 300;
    }
    avrec_send_sensor_meta(0, ctx->p_gsensor_data);
    if (g_meta_ch2)
        avrec_send_sensor_meta(2, ctx->p_gsensor_data);
}

} // namespace

std::atomic<int> gsensor_mux_started{0};
std::atomic<int> g_gps_wanted{1};

void zv_system_check_reset(void)
{
    g_chk = CheckState();
    g_dc_unplug_cnt = 0;
    adc_reset();
    acc_reset();
    high_temp_reset();
    gsensor_mux_started = 0;
    g_gps_wanted = 1;
}

void ZV_System_Check(int mode)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (!ctx)
        return;
    WdtKeepAlive();
    SDCardRemoveCheck(0);
    if (!g_HWLcdFunc && g_ModelName != 16)
        TvOutCheck();
    PreviewDataSave();
    checkAccelerationForULMO(ctx);
    setUlmo_PlateHeight();
    pseudoFcws(ctx);
    MonitorCharge();
    AdSrv(ctx, 0);
    AlwaysVoltageCheck(ctx);
    supply_check();
    if (mode != -1)
        sensor_records(ctx);
    zv_rearcam_check(ctx);
    zv_gps_power_switch(ctx);
    LcdNightModeCheck();
    LCDOnOff_HighTemp();
    NoDrivingDay_AlarmOclock();
    HighTempCheck();
    MonitorRecord();
    // A phone's save replaces the record under the settings lock meanwhile.
    cbbapp_rec_set_miconoff(ctx->p_sys_config ? (int)zv_settings_read(ctx->p_sys_config->aud_input_vol) : 0);
    Ldws_Proc();
    if (g_sdcard_state != 1) {
        CheckWifiDongle();
        Update_reboot(0);
    }
}

// The connected flag the GUI, the phone and the rear layouts go by: attached
// and brought up. While a bring-up runs (-1) it keeps its last value.
void rear_connect_refresh(void)
{
    if (g_rearcam_det != 1)
        system_rearcam_connect = 0;
    else if (RearCamInitialComplete == 1)
        system_rearcam_connect = 1;
    else if (RearCamInitialComplete == 0)
        system_rearcam_connect = 0;
}

// The detect input is read last, so a change is stored in this pass and acted on in the next. A
// camera unplugged after a start with one sets g_rearcam_det to 0 here; the next pass finds 0
// against a rearcam_boot of 1 and reboots with state 2. Both reboot branches return before the
// gear check.
void zv_rearcam_check(tarnel_t *ctx)
{
    CheckState &s = g_chk;
    if (s.rearcam_boot < 0)
        s.rearcam_boot = g_rearcam_det;
    if (rearcam_init_failed()) {
        reboot_for_rearcam(ctx, "\nReboot for rearcam state ERROR ERROR !!\n", 3);
        return;
    }
    tp2825_watch(ctx);
    if ((g_rearcam_det != s.rearcam_boot || s.tp_error) && !ctx->power_down) {
        reboot_for_rearcam(ctx, "\nReboot for rearcam state change !!\n", g_rearcam_det == 1 ? 1 : 2);
        return;
    }
    // A detect input the driver fails to read leaves the camera as it was.
    int absent = rear_cam_absent_read();
    if (absent >= 0)
        g_rearcam_det = absent == 0 ? 1 : 0;
    rear_connect_refresh();
    zv_gear_check();
}

int zv_gear_notice(void) { return g_chk.gear_notice; }

// The decoder's video-loss bit, read every 30th pass once the link is up and
// while the rear-camera thread is not in a pass of its own on the decoder.
int tp2825_watch(tarnel_t *ctx)
{
    CheckState &s = g_chk;
    // Passes that fail these conditions freeze the counters instead of clearing them.
    if (!g_tp2825_model || g_rearcam_det != 1 || !rearcam_ctrl_ready || rearcam_thread_busy || ctx->power_down)
        return s.tp_error;
    if (s.tp_delay > 0) {
        --s.tp_delay;
        return s.tp_error;
    }
    if (++s.tp_pass % 30 != 0)
        return s.tp_error;
    // A single read without the loss bit starts the count again, and so does a failed read, which
    // ReadTP2825() gives as 0.
    s.tp_errors = (ReadTP2825(1) & 0x80) ? s.tp_errors + 1 : 0;
    // Six losses in a row, 150 counted passes from the first to the sixth, raise the error. It
    // stays raised until zv_system_check_reset(), and zv_rearcam_check() answers it with a reboot.
    if (s.tp_errors > 5 && !s.tp_error) {
        s.tp_error = 1;
        printf("%s(%d)::TP2825Error !!-----------------------------------\n\n", "ZV_System_Check", __LINE__);
    }
    return s.tp_error;
}

bool rear_view_may_show(const tarnel_t *ctx)
{
    if (!gui_init_flag || g_rearcam_det != 1)
        return false;
    int kind = rearcam_kind();
    // A camera with a bring-up of its own: not failed, no restart and no
    // setting waiting for it.
    if ((kind == REAR_KIND_UART || kind == REAR_KIND_ISPNONE) &&
        (RearCamInitialComplete == 0 || RearCamError != 0 || rearcam_restart_req || reqConfig_rearcam))
        return false;
    return !(rec_mode == 1 && ctx && ctx->p_sys_config && zv_settings_read(ctx->p_sys_config->parking_rear_off) == 1);
}
int zv_dc_unplug_count(void) { return g_dc_unplug_cnt; }

// Works on gear changes, not on the gear held: 1 to 2 sends 13, staying in 2 sends nothing, 2 to 3
// sends 14. Gear 2 counts as entered only from 1, 3 or 4, so a start in gear 2 gives no notice.
void zv_gear_check(void)
{
    CheckState &s = g_chk;
    tarnel_t *ctx = g_p_tarnel_cntxt;
    int gear = obd_value(OBD_GEP);
    bool may_show = rear_view_may_show(ctx);
    if (gear == 2 && s.last_gear != 2 && may_show && (s.last_gear == 1 || s.last_gear == 3 || s.last_gear == 4)) {
        send_state(13);
        s.gear_notice = 13;
    } else if (gear != 2 && s.last_gear == 2 && s.gear_notice == 13) {
        // Sent only if 13 went out before, and whatever rear_view_may_show() says now, so the exit
        // is reported even when the camera has failed meanwhile.
        send_state(14);
        s.gear_notice = 14;
    }
    s.last_gear = gear;
}

// Decides whether GPS is wanted, then drives its supply pin. Outside rec_mode 0 the choice is made
// from NightTime in the one pass that leaves mode 0; a setting changed after that is not looked at
// until the next such change.
void zv_gps_power_switch(tarnel_t *ctx)
{
    CheckState &s = g_chk;
    const CONFIG_DATA *cfg = ctx->p_sys_config;
    if (rec_mode == 0)
        g_gps_wanted = 1;
    else if (s.last_rec_mode == 0)
        g_gps_wanted = cfg && zv_settings_read(cfg->NightTime) != 0 ? 1 : 0;
    s.last_rec_mode = rec_mode;
    if (g_obd_model)
        return;
    if (g_gps_wanted) {
        // 21 passes go by and the pin is raised on the 22nd. The counter then stays at 21 until a
        // power-off clears it, so each new switch-on waits again.
        if (s.gps_delay <= 20) {
            ++s.gps_delay;
            return;
        }
        if (ctx->gps_enable == 0) {
            printf("++== GPS POWER ON \n");
            zv_gpio_write(112, 1);
            ctx->gps_enable = 1;
            ctx->gps_power_off = 0;
        }
    } else if (ctx->gps_enable == 1) {
        printf("++== GPS POWER OFF \n");
        zv_gpio_write(112, 0);
        jx_msleep(10);
        ctx->gps_signal_valid = 2;
        if (ctx->obd_error)
            ctx->gps_speed = 0;
        ctx->gps_enable = 0;
        ctx->gps_power_off = 1;
        s.gps_delay = 0;
        if (g_ModelName == 16 && g_format_state == 0)
            jx_led_gps_onoff(0);
    }
}

// Pin 109 is written in every pass, not just on a change. The runs are 600 passes at 1, 600 at 0,
// then 60 at 1 and 600 at 0 in turn.
void MonitorCharge(void)
{
    if (g_ModelName != 32)
        return;
    CheckState &s = g_chk;
    if (s.charge_count++ < s.charge_period) {
        zv_gpio_write(109, s.req_charge);
        return;
    }
    s.req_charge = !s.req_charge;
    s.charge_count = 1;
    printf("%s(%d)::req_charge=%d  <==charge_count(%d)\n\n", "MonitorCharge", __LINE__, s.req_charge,
           s.charge_count);
    s.charge_period = s.req_charge ? 60 : 600;
    zv_gpio_write(109, s.req_charge);
}

void NoDrivingDay_AlarmOclock(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (g_ModelName == 13 || !ctx || !ctx->p_sys_config)
        return;
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    CheckState &s = g_chk;
    // State 0 waits for the day, 1 is due and 2 has been announced. State 1 lasts only within one
    // call, as the announcement below turns it into 2; the first pass on another weekday returns 2
    // to 0, ready for the next week.
    if ((s.nodriving_state == 0 || s.nodriving_state == 2) && cfg->nodriving_day != 0) {
        JxLocalTime t;
        jxtr_get_localtime(&t);
        // The setting is one below the weekday number: a nodriving_day of 3 matches weekday 4, and
        // 0 means off.
        if (t.weekday == (int)cfg->nodriving_day + 1) {
            if (s.nodriving_state == 0) {
                s.nodriving_state = 1;
                printf("NO DRIVING DAY this day is %d !!\n", t.weekday);
            }
        } else if (s.nodriving_state == 2) {
            s.nodriving_state = 0;
        }
        if (s.nodriving_state == 1) {
            set_indicate_mode(ctx, 9);
            AudioVoice(ctx, 15);
            s.nodriving_state = 2;
        }
    }
    if (cfg->alarm_ontime_flag == 0)
        return;
    if (s.alarm_holdoff != 0) {
        if (++s.alarm_holdoff > 500)
            s.alarm_holdoff = 0;
        return;
    }
    JxLocalTime t;
    jxtr_get_localtime(&t);
    if (t.minute == 0 && t.second == 0) {
        if (rec_mode == 0) {
            printf("JX_V_ALARM_OCLOCK\n");
            AudioVoice(ctx, 14);
        }
        // Set whether or not the prompt was played. It holds the check off for 500 passes, so
        // further passes within the same second do not repeat the prompt.
        s.alarm_holdoff = 1;
    }
}

void zoom_camera_step(tarnel_t *ctx)
{
    CheckState &s = g_chk;
    if (s.zoom_state < 0)
        s.zoom_state = g_AfCalReq ? 1 : 0;
    int req = 1;
    // A failed exchange writes the value it found into req, so req goes back to 1 before the
    // second flag is tried. If the first flag is taken, the second stays set for the next pass.
    if (req_screen_cal.compare_exchange_strong(req, 0) || (req = 1, g_PosTestFlag.compare_exchange_strong(req, 0))) {
        SetViewMode(1);
        send_state(22);
    }
    const CONFIG_DATA *cfg = ctx->p_sys_config;
    if (cfg && zv_settings_read(cfg->bUseIrFilter)) {
        // The night state follows g_night_report only in rec_mode 1, with at least 12000 passes
        // between two flips. Leaving that mode flips back at once and clears the hold-off.
        if (rec_mode == 1) {
            if (!s.ir_night && g_night_report && s.ir_holdoff == 0) {
                gpio82_pulse();
                s.ir_night = 1;
                s.ir_holdoff = 12000;
            } else if (s.ir_night && !g_night_report && s.ir_holdoff == 0) {
                gpio81_pulse();
                s.ir_night = 0;
                s.ir_holdoff = 12000;
            }
        } else if (s.ir_night) {
            gpio81_pulse();
            s.ir_night = 0;
            s.ir_holdoff = 0;
        }
        if (s.ir_holdoff > 0)
            --s.ir_holdoff;
    }
    // State 1 waits for pin 102 to read 0 in 51 passes in a row, state 2 for the calibration to
    // finish, and 0 is done. One other reading starts the key count again.
    if (s.zoom_state == 1) {
        s.zoom_key_count = zv_gpio_read(102) == 0 ? s.zoom_key_count + 1 : 0;
        if (s.zoom_key_count > 50) {
            send_state(20);
            s.zoom_state = 2;
            MarloDrv_StartZoomCal();
            AudioVoice(ctx, 40);
        }
    } else if (s.zoom_state == 2 && MarloDrv_GetZoomCalBusy() == 0) {
        s.zoom_state = 0;
        send_state(21);
        MarloDrv_GetZoomCalResult();
        SaveAfOffsetToNand();
        AudioVoice(ctx, 6);
    }
}
