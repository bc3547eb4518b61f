// The recording and status LEDs and the rear-camera LED schemes, one call per
// indicator pass. Counters count passes (100 ms).
#include "jx_indicate_thr.h"

#include "top_ctrl_thr.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "storage_tsk.h"

namespace {

struct LedState {
    int A = 0, B = 0, C = 0, D = 0, P = 0, E = 0;
    int rear_count = 0;
    int uart_state = 1;
};
LedState g_led;

bool event_led_model(void) { return g_ModelName == 28; }

void status_leds(int led1, int led2)
{
    jx_led1_onoff(led1);
    jx_led2_onoff(led2);
}

void rec_outputs(int on)
{
    led_write(106, on);
    if (g_ModelName == 23)
        led_write(70, on);
    if (g_ModelName == 28)
        led_write(46, on);
}

void all_rec_off(void)
{
    led_write(106, 0);
    if (event_led_model())
        led_write(107, 0);
    if (g_ModelName == 23)
        led_write(70, 0);
    if (g_ModelName == 28) {
        led_write(46, 0);
        led_write(45, 0);
    }
}

bool event_shown(void) { return gRecordDisp[0] == 2 || gRecordDisp[0] == 3 || gRecordDisp[1] == 3; }

// A pattern's counter restart is a pass of its own: the counter does not
// grow on it, so the lit passes come round again at 1.
bool event_pattern(LedState &s)
{
    if (s.P != 0) {
        s.P = 0;
        s.A = 1;
    }
    if (s.A == 1) {
        if (g_ModelName == 23)
            led_write(70, 1);
        if (event_led_model()) {
            led_write(106, 0);
            led_write(107, 1);
            led_write(46, 0);
            led_write(45, 1);
        } else {
            led_write(106, 1);
        }
        if (!s.E)
            status_leds(0, 1);
    } else if (s.A == 3) {
        all_rec_off();
        if (!s.E)
            status_leds(0, 0);
    } else if (s.A > 3) {
        s.A = 1;
        return true;
    }
    return false;
}

void driving_pattern(LedState &s)
{
    if (s.P != 2) {
        s.P = 2;
        s.A = 0;
        s.C = 1;
    }
    if (g_ModelName == 13) {
        if (s.A == 1)
            led_write(106, 1);
        else if (s.A == 91)
            led_write(106, 0);
        else if (s.A > 100)
            s.A = 0;
    } else if (s.A == 0) {
        rec_outputs(1);
    }
    if (s.A == 0) {
        if (event_led_model())
            led_write(g_ModelName == 28 ? 45 : 107, 0);
        if (!s.E)
            status_leds(1, 0);
    }
}

bool parking_pattern(LedState &s)
{
    if (s.P != 1) {
        s.P = 1;
        s.A = 1;
    }
    if (s.A == 1) {
        rec_outputs(1);
        if (event_led_model())
            led_write(107, 0);
        if (!s.E)
            status_leds(0, 1);
    } else if (s.A == 11) {
        all_rec_off();
        if (!s.E)
            status_leds(0, 0);
    } else if (s.A > 19) {
        s.A = 1;
        return true;
    }
    return false;
}

// Model 16: front and rear recording, GPS and Wi-Fi LEDs.
void model16_leds(tarnel_t *ctx)
{
    LedState &s = g_led;
    int fmt = g_format_state > format_prompt_state ? g_format_state.load() : format_prompt_state.load();
    if (ctx->power_down) {
        jx_led_rec_onoff(0), jx_led_rear_onoff(0), jx_led_gps_onoff(0), jx_led_wifi_onoff(0);
        return;
    }
    if (fmt == 2) {
        jx_led_rec_onoff(1), jx_led_rear_onoff(1), jx_led_gps_onoff(1), jx_led_wifi_onoff(1);
        s.P = 3;
        return;
    }
    if (fmt == 1 || g_sdcard_state == 1) {
        if (s.A == 1)
            jx_led_rec_onoff(1), jx_led_rear_onoff(1);
        else if (s.A == 11)
            jx_led_rec_onoff(0), jx_led_rear_onoff(0);
        if (++s.A >= 20)
            s.A = 1;
        s.P = 3;
        return;
    }
    if (s.P == 3) {
        s.P = 0;
        jx_led_rec_onoff(0), jx_led_rear_onoff(0), jx_led_gps_onoff(0);
        if (!bWifiOn)
            jx_led_wifi_onoff(0);
    }
    if (indicate_state[5]) {
        s.D = s.D > 19 ? 0 : s.D + 1;
        jx_led_rec_onoff(s.D & 1);
        jx_led_rear_onoff(!(s.D & 1));
        return;
    }
    int kind = gRecordMode;
    bool ev = kind == 2 || kind == 3 || kind == 4;
    // The run-time copy the settings apply step keeps.
    if (g_ledoff == 1) {
        if (s.A % 3 == 0)
            led_write(106, 0);
    } else if (g_ledoff == 0) {
        if (ev)
            led_write(106, s.A == 1 ? 1 : s.A == 11 ? 0 : -1);
        else if (rec_mode == 1)
            led_write(106, s.A == 1 ? 1 : s.A == 31 ? 0 : -1);
        else if (s.A % 3 == 0)
            led_write(106, 1);
    }
    int lamp = -1;
    if (ev)
        lamp = s.A == 1 ? 1 : s.A == 11 ? 0 : -1;
    else if (rec_mode == 1)
        lamp = s.A == 1 ? 1 : s.A == 31 ? 0 : -1;
    else if (s.A % 3 == 0)
        lamp = 1;
    if (lamp >= 0) {
        jx_led_rec_onoff(lamp);
        if (g_rearcam_det)
            jx_led_rear_onoff(lamp);
    }
    int wrap = ev ? 20 : rec_mode == 1 ? 60 : 1 << 30;
    if (++s.A >= wrap)
        s.A = 0;
}

// The rear LED level a scheme wants: 1 on, 0 off, -1 leave it.
int rear_led_level(tarnel_t *ctx, int &count)
{
    const CONFIG_DATA *cfg = ctx->p_sys_config;
    int off = g_ledoff_rear;
    if (off == 1)
        return 0;
    if (off != 0)
        return -1;
    if (cfg->External_RearLedOn & 1) {
        int status = g_night_report;
        bool front_ev = (status & 2) && event_disp_count > 0;
        bool rear_mot = (status & 4) && rear_motion_disp_count > 0 && rear_motion_block_count > 40;
        bool park = ctx->p_gps_data && rec_word(ctx->p_gps_data->obd[OBD_GEP]) == 2;
        return park || (rec_mode == 1 && status && (front_ev || rear_mot)) ? 1 : 0;
    }
    if (gRecordDisp[0] == 2 || gRecordDisp[1] == 3) {
        if (++count > 3)
            count = 1;
        return count == 1 ? 1 : count == 3 ? 0 : -1;
    }
    if (rec_mode == 1) {
        if (++count >= 20)
            count = 1;
        return count == 1 ? 1 : count == 11 ? 0 : -1;
    }
    return 1;
}

bool parked_rear_off(tarnel_t *ctx) { return rec_mode == 1 && ctx->p_sys_config->parking_rear_off == 1; }

void rear_gpio_scheme(tarnel_t *ctx, int pin, bool needs_link)
{
    if (!g_rearcam_det || parked_rear_off(ctx))
        return;
    if (needs_link && (!rearcam_ctrl_ready || RearCamInitialComplete != 1))
        return;
    int level = rear_led_level(ctx, g_led.rear_count);
    if (level >= 0)
        led_write(pin, level);
}

} // namespace

std::atomic<int> g_rearled_uart_cmd{0};

void rec_led_reset(void) { g_led = LedState(); }

void RecLedSrv(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_sys_config || g_testMode)
        return;
    if (g_ModelName == 16) {
        model16_leds(ctx);
        return;
    }
    LedState &s = g_led;
    int ledoff = g_ledoff;
    if (ledoff == 1) {
        if (s.A % 3 == 0) {
            all_rec_off();
            status_leds(0, 0);
        }
        s.P = 0, s.E = 0, s.B = 1;
    }
    bool restarted = false;
    if (ledoff == 0) {
        if (event_shown())
            restarted = event_pattern(s);
        else if (rec_mode == 0)
            driving_pattern(s);
        else
            restarted = parking_pattern(s);
    }
    if (!restarted)
        ++s.A;
    ++s.B, ++s.C;
}

void RearLedSrvGpio70(tarnel_t *ctx) { rear_gpio_scheme(ctx, 70, false); }
void RearLedSrvGpio83(tarnel_t *ctx) { rear_gpio_scheme(ctx, 83, true); }

void RearLedSrvUart(tarnel_t *ctx)
{
    if (!g_rearcam_det || !rearcam_ctrl_ready || RearCamInitialComplete != 1)
        return;
    LedState &s = g_led;
    int state, cmd;
    if (parked_rear_off(ctx)) {
        state = 1, cmd = 3;
    } else if (g_ledoff_rear == 1) {
        state = 0, cmd = 2;
    } else if (gRecordDisp[0] == 2 || gRecordDisp[1] == 3) {
        state = 3, cmd = 5;
    } else if (rec_mode == 1) {
        state = 2, cmd = 4;
    } else {
        state = 1, cmd = 3;
    }
    if (state != s.uart_state) {
        s.uart_state = state;
        g_rearled_uart_cmd = cmd;
    }
}
