// The indicator thread, the indicator mode and the LED wrappers. The thread
// also starts the voice-prompt player (jx_audioplay.cpp).
#include "jx_indicate_thr.h"
#include "zv_small_services.h"

#include "jx_audioplay.h"
#include "segment_display.h"
#include "zv_rearcam.h"

#include "cbb_globals.h"
#include "zv_sidefiles.h"

#include "platform/status.h"

#include <cstdio>
#include <new>
#include <system_error>
#include <mutex>
#include <string>
#include <unistd.h>

std::atomic<int> g_format_state{0};
std::atomic<int> indicate_state[INDICATE_STATE_WORDS];

namespace {

// The lamps that have been driven, for the status line.
struct LampBook {
    // Guards level and published, since led_write may run in a different thread from the one that
    // builds the status line.
    std::mutex lock;
    // -1 until a pin is first driven, which keeps unused pins out of the status line; after that 0
    // or 1 as written to the pin.
    int level[128];
    std::string published;
    LampBook()
    {
        for (int &l : level)
            l = -1;
    }
};
LampBook g_lamps;

// Active-low status LEDs.
bool active_low(int pin) { return pin == 92 || pin == 93 || pin == 103 || pin == 104; }

// Builds a line such as "92 on, 106 off" and publishes it only when it differs from the last one.
// The publishing happens after the lock is released, so it does not hold up led_write.
void publish_lamps(void)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lk(g_lamps.lock);
        for (int pin = 0; pin < 128; ++pin) {
            int l = g_lamps.level[pin];
            if (l < 0)
                continue;
            // Active-low lamps are lit at level 0, so the line shows what is seen and not the raw
            // level.
            bool lit = active_low(pin) ? l == 0 : l != 0;
            line += (line.empty() ? "" : ", ") + std::to_string(pin) + (lit ? " on" : " off");
        }
        if (line == g_lamps.published)
            return;
        g_lamps.published = line;
    }
    plat_status_publish("leds", "%s", line.c_str());
}

void indicate_sleep(JxIndicateData *d, int ms)
{
    if (d->sleep_ms)
        d->sleep_ms(ms);
    else
        usleep((useconds_t)ms * 1000);
}

} // namespace

void IndicateThread(tarnel_t *ctx)
{
    JxIndicateData *d = ctx->p_jx_indicate_data;
    if (!g_HWLcdFunc && g_ModelName != 16)
        SegmentDisplayInit();
    // Puts every lamp into a known state before the first pass, which also enters them in the lamp
    // book.
    indicator_all_off();
    d->scroll = SegScrollState{};
    // A format already requested at start shows as mode 4 from the first pass.
    if (g_req_format)
        set_indicate_mode(ctx, 4);
    while (!d->stop) {
        if (indicate_pass(ctx, d)) {
            // The power is going: the display stays dark, nothing more is driven.
            while (!d->stop)
                indicate_sleep(d, 100);
            break;
        }
        indicate_sleep(d, 100);
    }
    SegmentPowerOff();
}

// Negative levels are ignored. Pins outside 0 to 127 are still driven but do not appear in the
// status line.
void led_write(int pin, int level)
{
    if (level < 0)
        return;
    zv_gpio_write(pin, level);
    if (pin >= 0 && pin < 128) {
        std::lock_guard<std::mutex> lk(g_lamps.lock);
        g_lamps.level[pin] = level ? 1 : 0;
    }
}

// These four lamps are active-low: exactly 1 lights the lamp by writing 0, and any other value
// turns it off.
void jx_led_wifi_onoff(int on) { led_write(93, on == 1 ? 0 : 1); }
void jx_led_rear_onoff(int on) { led_write(103, on == 1 ? 0 : 1); }
void jx_led_gps_onoff(int on) { led_write(92, on == 1 ? 0 : 1); }
void jx_led_rec_onoff(int on) { led_write(104, on == 1 ? 0 : 1); }

void jx_led1_onoff(int on)
{
    int m = g_ModelName;
    if (m == 13 || m == 16 || m == 23)
        return;
    // Models 14 and 15 have this lamp on 103 and the rest on 93. The second lamp is split the same
    // way between 104 and 92.
    led_write((m == 14 || m == 15) ? 103 : 93, on == 1 ? 0 : 1);
}

void jx_led2_onoff(int on)
{
    int m = g_ModelName;
    if (m == 13 || m == 16 || m == 23)
        return;
    led_write((m == 14 || m == 15) ? 104 : 92, on == 1 ? 0 : 1);
}

// Model 16 has four separate lamps; the other models have 107 and the two general lamps, which do
// nothing on 13 and 23.
void indicator_all_off(void)
{
    led_write(106, 0);
    if (g_ModelName == 16) {
        jx_led_rec_onoff(0);
        jx_led_rear_onoff(0);
        jx_led_gps_onoff(0);
        jx_led_wifi_onoff(0);
        return;
    }
    led_write(107, 0);
    jx_led2_onoff(0);
    jx_led1_onoff(0);
}

int indicate_pass(tarnel_t *ctx, JxIndicateData *d)
{
    if (d->dark)
        return 1;
    int mode = ctx->indicate_mode;
    int next = mode;
    bool ended = seg_step(ctx, d, &next) == 1;
    // Tested again because the segment step may have set it just now; the LED services must not
    // run after that.
    if (d->dark)
        return 1;
    RecLedSrv(ctx);
    if (g_model_rear_led_scheme() == 70)
        RearLedSrvGpio70(ctx);
    else if (g_model_rear_led_scheme() == 1)
        RearLedSrvUart(ctx);
    else if (g_model_rear_led_scheme() == 83)
        RearLedSrvGpio83(ctx);
    LCDOnOffSrv();
    if (ended)
        ctx->indicate_mode.compare_exchange_strong(mode, next);
    int now_mode = ctx->indicate_mode, rl = ctx->voice_off;
    // Publishes only changes. Both stored values start at -1, so the first pass reports the
    // initial state.
    if (now_mode != d->published_mode || rl != d->published_rl) {
        d->published_mode = now_mode;
        d->published_rl = rl;
        plat_status_publish("indicator", "mode %d, RL_Mode %d", now_mode, rl);
    }
    publish_lamps();
    return 0;
}

int g_model_rear_led_scheme(void)
{
    if (g_ModelName == 23)
        return 70;
    if (rearcam_kind() == REAR_KIND_UART)
        return 1;
    if (g_enable_ExtRled)
        return 83;
    return 0;
}

void set_indicate_mode(tarnel_t *ctx, int mode)
{
    if (!ctx)
        return;
    // Mode 31 cannot be replaced while g_VoltCorrReq is set. To leave it, clear the request first
    // and then set the new mode, as volt_correction does.
    if (g_VoltCorrReq && ctx->indicate_mode == 31) {
        printf("[set_indicate_mode] Current mode : VoltCorr~~~(%d)\n", mode);
        return;
    }
    ctx->indicate_mode = mode;
}

int get_indicate_mode(tarnel_t *ctx) { return ctx ? ctx->indicate_mode.load() : 0; }

int jx_indicate_init(tarnel_t *ctx)
{
    printf("jx_indicate_init\n");
    if (!ctx) {
        printf(" ERROR  (%s|%s|%d): jx_indicate_init fail\n", "jx_indicate_thr.c", "jx_indicate_init", __LINE__);
        return -1;
    }
    // A second call is harmless and starts no further threads.
    if (ctx->p_jx_indicate_data)
        return 0;
    JxIndicateData *d = new (std::nothrow) JxIndicateData();
    if (!d) {
        printf(" ERROR  (%s|%s|%d): p_jx_indicate_data alloc fail.\n", "jx_indicate_thr.c", "jx_indicate_init",
               __LINE__);
        return -1;
    }
    // Has to be set before the threads start, because both read it from the context as their first
    // step.
    ctx->p_jx_indicate_data = d;
    try {
        d->indicate_thr = std::thread(IndicateThread, ctx);
        d->audioplay_thr = std::thread(jx_audioplay_thr, ctx);
    } catch (const std::system_error &) {
        printf(" ERROR  (%s|%s|%d): IndicateThread create fail.\n", "jx_indicate_thr.c", "jx_indicate_init",
               __LINE__);
        // If only the second thread failed to start, this stops and joins the first one and frees
        // the record.
        jx_indicate_deinit(ctx);
        return -4;
    }
    return 0;
}

int jx_indicate_deinit(tarnel_t *ctx)
{
    printf("jx_indicate_deinit\n");
    if (!ctx || !ctx->p_jx_indicate_data)
        return 0;
    JxIndicateData *d = ctx->p_jx_indicate_data;
    d->stop = 1;
    // A thread that was never started is not joinable and is skipped. Both must have ended before
    // the record is deleted, since they use it until then. Do not call this from either thread, as
    // it would join itself.
    if (d->indicate_thr.joinable())
        d->indicate_thr.join();
    if (d->audioplay_thr.joinable())
        d->audioplay_thr.join();
    ctx->p_jx_indicate_data = nullptr;
    delete d;
    return 0;
}
