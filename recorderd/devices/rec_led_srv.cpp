// The recording and status LEDs and the rear-camera LED schemes, one call per
// indicator pass. Counters count passes (100 ms).
#include "jx_indicate_thr.h"

#include "top_ctrl_thr.h"
#include "zv_config.h"
#include "zv_power.h"
#include "zv_rearcam.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "storage_tsk.h"

namespace {

struct LedState {
    int A = 0, B = 0, C = 0, D = 0, P = 0, E = 0;
    int last_warning = 0;
    int rear_count = 0;
};
LedState g_led;
// The UART camera's LED state: the rear thread sets it back to 1 at each
// bring-up, when the camera starts with its LED on.
std::atomic<int> g_uart_led_state{1};

// A second recording LED on GPIO 107 that an event lights instead of 106.
bool event_led_model(void) { return g_indicator_wiring != 0; }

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

// GPIO 107 (and 45, which follows it on model 28).
void event_led(int on)
{
    if (!event_led_model())
        return;
    led_write(107, on);
    if (g_ModelName == 28)
        led_write(45, on);
}

void all_rec_off(void)
{
    rec_outputs(0);
    event_led(0);
}

bool event_shown(void) { return gRecordDisp[0] == 2 || gRecordDisp[0] == 3 || gRecordDisp[1] == 3; }

// The status LEDs while the ignition is off: 1 s on, 1 s off while driving,
// 0.2 s on, 0.2 s off once the supply has been low for a while.
void acc_pattern(LedState &s)
{
    if (g_acc_on != 0) {
        if (s.E == 1)
            s.E = 0, s.A = 1;
        return;
    }
    bool low = g_low_volt_count >= 20;
    if (!low && rec_mode == 1) {
        if (s.E == 1)
            s.E = 0, s.A = 1;
        return;
    }
    int off_at = low ? 3 : 11;
    if (s.B == 1)
        status_leds(1, 0);
    else if (s.B == off_at)
        status_leds(0, 0);
    else if ((low && s.B > 3) || (!low && s.B >= 20))
        s.B = 0;
    s.E = 1;
}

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
            if (g_ModelName == 28)
                led_write(46, 0);
            event_led(1);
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

// Status LED 2 blinks 1 s on, 1 s off while the high-temperature warning is up.
void heat_blink(LedState &s)
{
    if (s.E)
        return;
    if (s.C == 1)
        status_leds(0, 1);
    else if (s.C == 11)
        status_leds(0, 0);
    else if (s.C >= 20)
        s.C = 0;
}

void driving_pattern(LedState &s)
{
    if (s.P != 2) {
        s.P = 2;
        s.A = 0;
        s.C = 1;
    }
    bool warning = g_high_temp_warning != 0;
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
        event_led(0);
        if (!s.E && !warning)
            status_leds(1, 0);
    }
    if (warning && g_ModelName != 13)
        heat_blink(s);
}

bool parking_pattern(LedState &s)
{
    if (s.P != 1) {
        s.P = 1;
        s.A = 1;
    }
    if (s.A == 1) {
        rec_outputs(1);
        event_led(0);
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

int model16_format_state(void)
{
    return g_format_state > format_prompt_state ? g_format_state.load() : format_prompt_state.load();
}

// Model 16: front and rear recording, GPS and Wi-Fi LEDs.
void model16_leds(tarnel_t *ctx)
{
    LedState &s = g_led;
    int fmt = model16_format_state();
    if (ctx->power_down) {
        jx_led_rec_onoff(0), jx_led_rear_onoff(0), jx_led_gps_onoff(0), jx_led_wifi_onoff(0);
        return;
    }
    if (fmt == 2) {
        jx_led_rec_onoff(1), jx_led_rear_onoff(1), jx_led_gps_onoff(1), jx_led_wifi_onoff(1);
        s.P = 3;
        return;
    }
    if (fmt == 1 || g_sdcard_not_mounted || g_sdcard_state == 1) {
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

// What the rear LED should show.
enum RearWant { REAR_NOTHING, REAR_OFF, REAR_ON, REAR_PARKING, REAR_EVENT };

RearWant rear_led_want(const CONFIG_DATA *cfg)
{
    int off = g_ledoff_rear;
    if (off == 1)
        return REAR_OFF;
    if (off != 0)
        return REAR_NOTHING;
    if (zv_settings_read(cfg->External_RearLedOn) & 1) {
        int status = g_night_report;
        bool front_ev = (status & 2) && event_disp_count > 0;
        bool rear_mot = (status & 4) && rear_motion_disp_count > 0 && rear_motion_block_count > 40;
        bool on = obd_value(OBD_GEP) == 2 || (rec_mode == 1 && status && (front_ev || rear_mot));
        return on ? REAR_ON : REAR_OFF;
    }
    if (gRecordDisp[0] == 2 || gRecordDisp[1] == 3)
        return REAR_EVENT;
    return rec_mode == 1 ? REAR_PARKING : REAR_ON;
}

// The level of a GPIO scheme: 1 on, 0 off, -1 leave it; blinks on its counter.
int rear_led_level(RearWant want, int &count)
{
    switch (want) {
    case REAR_OFF:
        return 0;
    case REAR_ON:
        return 1;
    case REAR_EVENT:
        if (++count > 3)
            count = 1;
        return count == 1 ? 1 : count == 3 ? 0 : -1;
    case REAR_PARKING:
        if (++count >= 20)
            count = 1;
        return count == 1 ? 1 : count == 11 ? 0 : -1;
    default:
        return -1;
    }
}

bool parked_rear_off(tarnel_t *ctx) { return rec_mode == 1 && zv_settings_read(ctx->p_sys_config->parking_rear_off) == 1; }

// The camera is up and nothing is bringing it up again.
bool rear_link_up(void)
{
    return rearcam_ctrl_ready && RearCamInitialComplete == 1 && rearcam_restart_req == 0;
}

void rear_gpio_scheme(tarnel_t *ctx, int pin, bool needs_link)
{
    if (!g_rearcam_det || parked_rear_off(ctx))
        return;
    if (needs_link && !rear_link_up())
        return;
    int level = rear_led_level(rear_led_want(ctx->p_sys_config), g_led.rear_count);
    if (level >= 0)
        led_write(pin, level);
}

} // namespace

void rec_led_reset(void)
{
    g_led = LedState();
    g_uart_led_state = 1;
}

void rear_led_uart_reset(void) { g_uart_led_state = 1; }

int rec_led_gps_held(const tarnel_t *ctx)
{
    return g_ModelName == 16 && ((ctx && ctx->power_down) || model16_format_state() == 2) ? 1 : 0;
}

void RecLedSrv(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_sys_config || g_testMode)
        return;
    if (g_ModelName == 16) {
        model16_leds(ctx);
        return;
    }
    LedState &s = g_led;
    int warning = g_high_temp_warning != 0;
    if (warning != s.last_warning) {
        s.last_warning = warning;
        s.P = 0;
    }
    int ledoff = g_ledoff;
    bool restarted = false;
    if (ledoff == 1) {
        if (s.A % 3 == 0) {
            all_rec_off();
            status_leds(0, 0);
        }
        s.P = 0, s.E = 0, s.B = 1;
    } else if (ledoff == 0) {
        acc_pattern(s);
        if (event_shown())
            restarted = event_pattern(s);
        else if (rec_mode == 0)
            driving_pattern(s);
        else
            restarted = parking_pattern(s);
    }
    if (!restarted)
        ++s.A;
    if (ledoff != 1)
        ++s.B;
    ++s.C;
}

void RearLedSrvGpio70(tarnel_t *ctx) { rear_gpio_scheme(ctx, 70, false); }
void RearLedSrvGpio83(tarnel_t *ctx) { rear_gpio_scheme(ctx, 83, true); }

// The camera's own LED: a command for the rear-camera thread, only when the
// wanted state changes (2 off, 3 on or driving, 4 parking, 5 event).
void RearLedSrvUart(tarnel_t *ctx)
{
    if (!g_rearcam_det || !rear_link_up())
        return;
    if (parked_rear_off(ctx)) {
        g_uart_led_state = 1;
        return;
    }
    int state;
    switch (rear_led_want(ctx->p_sys_config)) {
    case REAR_OFF: state = 0; break;
    case REAR_ON: state = 1; break;
    case REAR_PARKING: state = 2; break;
    case REAR_EVENT: state = 3; break;
    default: return;
    }
    if (g_uart_led_state.exchange(state) != state)
        rearcam_led_cmd = state + 2;
}
