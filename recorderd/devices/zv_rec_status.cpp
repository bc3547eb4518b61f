// The on-screen status line of the media framework and the live status
// values of the GUI: the recording-status word (sent only when it changes),
// the GPS letter, speed and distance, and the OSD-info record.
#include "zv_rec_status.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "marlo_drv.h"
#include "zv_config.h"

#include "platform/status.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

std::atomic<int> g_adas_speed{0};
std::atomic<int> g_rec_busy_req{0};
std::atomic<int> g_ovtemp_flag{0};
std::atomic<int> g_wifi_live_flag{0};
std::atomic<int> g_key_event_flag{0};

namespace {

enum { BUSY_PASSES = 199, TEMP_PASSES = 11, SPEED_LIMIT = 400, ADAS_OFFSET = 40 };

struct RecStatus {
    int last_disp0 = -1;
    int last_disp1 = -1;
    int last_flags = 0;
    int busy = 0;
    int gps_state = 0;
    int speed = 0;
    int distance = 0;
    int last_adc = -1;
    int last_power = -1;
    int last_temp = -1;
    int temp_changes = 0;
    int last_mux = -1;
    int last_vol = -1;
    char text[24] = {0};
    OsdInfoRecord sent = {};
    bool sent_once = false;
};
RecStatus g_rs;

struct Published {
    std::mutex lock;
    std::string gps, obd;
};
Published g_pub;

struct LiveFlags {
    int live, download, vod, ovtemp, wifi;
};

LiveFlags live_flags(void)
{
    return {indicate_state[3].load() ? 1 : 0, indicate_state[2].load() ? 1 : 0, indicate_state[4].load() ? 1 : 0,
            g_ovtemp_flag.load() ? 1 : 0, g_wifi_live_flag.load() ? 1 : 0};
}

// The first live flag that applies, or null.
const char *live_word(const LiveFlags &f)
{
    if (f.ovtemp)
        return "OvTemp";
    if (f.vod)
        return "Vod";
    if (f.download)
        return "Download";
    if (f.live)
        return "Live";
    if (f.wifi)
        return "Wifi";
    return nullptr;
}

std::string status_word(int disp0, int disp1, const LiveFlags &f)
{
    if (g_rs.busy > 0)
        return "Busy";
    const char *w = live_word(f);
    if (disp1 == 1)
        return w ? w : "Always";
    if (disp1 == 2 || disp0 == 4)
        return "Event";
    if (disp1 == 3)
        return "Motion";
    if (disp1 == 5)
        return w ? w : (g_ModelName == 13 ? "Always" : "Parking");
    return "";
}

void send_rec_text(const std::string &word)
{
    char *text = g_rs.text;
    memset(text, 0, sizeof(g_rs.text));
    snprintf(text, sizeof(g_rs.text), " %7s", word.c_str());
    printf("g_wifi_download=%d gRecordDisp[1] =%d %s\n", indicate_state[2].load(), gRecordDisp[1].load(), text);
    MarloDrv_SetOsdRecText(text);
}

// Step 7: the GPS state, speed and distance. Returns 1 on a change.
int gps_values(tarnel_t *ctx)
{
    int before[3] = {g_rs.gps_state, g_rs.speed, g_rs.distance};
    const int32_t *obd = ctx->p_gps_data ? ctx->p_gps_data->obd : nullptr;
    if (ctx->gps_signal_valid == 0xFFFF) {
        g_rs.gps_state = 2;
    } else if (ctx->gps_power_off) {
        g_rs.gps_state = 2;
        if (ctx->obd_error)
            g_rs.speed = 0;
    } else {
        g_rs.gps_state = ctx->gps_signal_valid;
        if (ctx->obd_error || !obd) {
            g_rs.speed = g_rs.gps_state == 0 ? 0 : ctx->gps_speed.load();
            // The GUI reads the distance of an OBD unit (every unit reports
            // itself as one) in metres, the adapter's unit; the GPS total is
            // in tenths of a kilometre.
            g_rs.distance = ctx->gps_distance * 100;
        } else {
            g_rs.speed = rec_word(obd[OBD_SPD]);
            g_rs.distance = rec_word(obd[OBD_TDO]);
        }
    }
    g_adas_speed = g_rs.speed + ADAS_OFFSET;
    if (g_rs.speed > SPEED_LIMIT) {
        g_rs.speed = 0;
        g_adas_speed = ADAS_OFFSET;
    }
    return before[0] != g_rs.gps_state || before[1] != g_rs.speed || before[2] != g_rs.distance;
}

// Step 8 on the zoom-camera models: the framework's speed level.
void zoom_speed_level(tarnel_t *ctx)
{
    if (!(g_ModelName == 18 || g_ModelName == 28))
        return;
    const int32_t *obd = ctx->p_gps_data ? ctx->p_gps_data->obd : nullptr;
    int rpm = obd ? rec_word(obd[OBD_RPM]) : 0;
    int level = (rpm <= 200 || get_rec_mode() == 1) ? 4096 : g_rs.speed;
    if (g_key_event_flag && level != 4096)
        return;
    MarloDrv_SetSpeedLevel(level, 1);
}

int changed(int *last, int now)
{
    int c = *last != now;
    *last = now;
    return c;
}

// Step 9: the change detectors.
int detectors(tarnel_t *ctx, int power)
{
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    int c = changed(&g_rs.last_adc, ctx->adc_value);
    c |= changed(&g_rs.last_power, power) || power == 2;
    int temp = ctx->p_gsensor_data ? rec_word(ctx->p_gsensor_data->temp) : 0; // the control pass writes it
    if (temp != g_rs.last_temp && ++g_rs.temp_changes >= TEMP_PASSES) {
        g_rs.last_temp = temp;
        g_rs.temp_changes = 0;
        c = 1;
    }
    if (cfg) {
        c |= changed(&g_rs.last_mux, (int)cfg->audio_mux_enable);
        c |= changed(&g_rs.last_vol, (int)cfg->aud_input_vol);
    }
    return c;
}

int display_code(int disp0, const LiveFlags &f)
{
    if (g_rs.busy > 0)
        return 10;
    if (disp0 != 1 && disp0 != 5)
        return disp0;
    if (f.ovtemp)
        return 15;
    if (f.vod)
        return 11;
    if (f.download)
        return 12;
    if (f.live)
        return 13;
    if (f.wifi)
        return 14;
    return disp0;
}

void send_osd_info(tarnel_t *ctx, int disp0, const LiveFlags &f, int power)
{
    OsdInfoRecord rec = {};
    const gps_obd_record *g = ctx->p_gps_data;
    static const int items[] = {OBD_SPD, OBD_RPM, OBD_TDO, OBD_BAT, OBD_ACP, OBD_FBK,
                                OBD_RLL, OBD_LLL, OBD_SWA, OBD_SBT, OBD_GEL, OBD_GEP};
    for (int i = 0; i < 12 && g; ++i)
        rec.w[i] = rec_word(g->obd[items[i]]);
    rec.w[12] = g ? rec_word(g->VER) : 0;
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    uint8_t b1[4] = {(uint8_t)display_code(disp0, f), (uint8_t)(cfg ? cfg->audio_mux_enable : 0), (uint8_t)power,
                     (uint8_t)g_rs.gps_state};
    uint8_t b2[4] = {(uint8_t)(cfg ? cfg->MemConfig : 0), (uint8_t)(cfg ? cfg->osd_speed_flag : 0), 0, 0};
    memcpy(&rec.w[13], b1, 4);
    memcpy(&rec.w[14], b2, 4);
    if (cfg && cfg->osd_plate_flag)
        memcpy(&rec.w[15], cfg->plate8, 8);
    uint32_t sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (uint32_t)rec.w[i];
    rec.w[17] = (int32_t)sum;
    // Requests wait for the framework: the steady state costs none.
    if (g_rs.sent_once && memcmp(&rec, &g_rs.sent, sizeof(rec)) == 0)
        return;
    g_rs.sent = rec;
    g_rs.sent_once = true;
    MarloDrv_SetOsdInfo(&rec);
}

char letter(int state) { return state == 1 ? 'A' : state == 0 ? 'V' : state == 2 ? 'F' : 0; }

} // namespace

void osd_status_text(const tarnel_t *ctx, char *text, size_t size)
{
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx ? ctx->p_sys_config : nullptr, &snap);
    std::string s;
    char part[64];
    bool m13 = g_ModelName == 13;
    unsigned unit = cfg ? cfg->speed_disp_unit : 0;
    if (m13)
        s += "         ";
    else if (unit == 0 || unit == 1)
        s += (snprintf(part, sizeof(part), unit == 0 ? "/%3dKm/h/" : "/%3dMPH/", 0), part);
    if (m13)
        s += "             ";
    else
        s += (snprintf(part, sizeof(part), "%7.1fKm/ %c/", 0.0, 'F'), part);
    s += "  /--.-V";
    s += (snprintf(part, sizeof(part), " %7s", "Always"), part);
    if (cfg && cfg->plate8[0])
        s += (snprintf(part, sizeof(part), "  /%8.8s", cfg->plate8), part);
    else
        s += "           ";
    s += (snprintf(part, sizeof(part), "%10s", (cfg && cfg->aud_input_vol == 0) ? "/Mic Off" : ""), part);
    s += (snprintf(part, sizeof(part), "%12s", "/Power On"), part);
    s += "    ";
    snprintf(text, size, "%s", s.c_str());
}

int osd_update_status_text(tarnel_t *ctx)
{
    char text[96] = {0};
    osd_status_text(ctx, text, sizeof(text));
    MarloDrv_SetOsdText(text);
    return 0;
}

int rec_status_refresh(tarnel_t *ctx, int, int, int, int no_supply)
{
    if (!ctx)
        return 0;
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    int debug = cfg && cfg->debug_mode != 0;
    int disp0 = gRecordDisp[0], disp1 = gRecordDisp[1];
    int change = 0;
    if (disp0 != g_rs.last_disp0) {
        if (disp0 == 5 || g_rs.last_disp0 == 5)
            MarloDrv_Cmd110(disp0 == 5 ? 1 : 0);
        g_rs.last_disp0 = disp0;
        change = 1;
    }
    LiveFlags f = live_flags();
    int flags = f.live * 3 + f.download * 2 + f.vod + f.ovtemp * 5 + f.wifi * 4;
    bool flags_changed = flags != g_rs.last_flags;
    g_rs.last_flags = flags;
    change |= flags_changed;
    int busy_before = g_rs.busy;
    if (g_rec_busy_req.exchange(0))
        g_rs.busy = BUSY_PASSES;
    else if (g_rs.busy > 0)
        --g_rs.busy;
    bool busy_edge = (busy_before == 0) != (g_rs.busy == 0);
    if ((disp1 != g_rs.last_disp1 && !debug) || busy_edge || flags_changed) {
        send_rec_text(status_word(disp0, disp1, f));
        g_rs.last_disp1 = disp1;
    }
    int power = no_supply;
    change |= gps_values(ctx);
    zoom_speed_level(ctx);
    change |= detectors(ctx, power) | busy_edge;
    send_osd_info(ctx, disp0, f, power);
    if (change) {
        lcd_gps_data.gps_stat = letter(g_rs.gps_state);
        lcd_gps_data.gps_speed = g_rs.speed;
        lcd_gps_data.gps_distance = g_rs.distance;
    }
    return 0;
}

void rec_status_reset(void) { g_rs = RecStatus(); }

const char *rec_status_text(void) { return g_rs.text; }

void gps_obd_status_publish(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_gps_data)
        return;
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    bool mph = cfg && cfg->speed_disp_unit;
    int v = ctx->gps_signal_valid;
    int speed = ctx->gps_speed == 0xFFFF ? 0 : ctx->gps_speed.load();
    int dist = ctx->gps_distance;
    char gps[128], obd[512];
    snprintf(gps, sizeof(gps), "%c speed %d %s distance %d.%d %s", v == 1 ? 'A' : v == 0 ? 'V' : 'F', speed,
             mph ? "mph" : "km/h", dist / 10, dist % 10, mph ? "mi" : "km");
    static const char *const names[OBD_ITEMS] = {"SPD", "RPM", "TDO", "BAT", "ACP", "FBK", "RLL", "LLL",
                                                 "SWA", "SBT", "GEL", "GEP", "SBK", "TPA", "ABT", "BAV"};
    int n = 0;
    for (int i = 0; i < OBD_ITEMS; ++i)
        n += snprintf(obd + n, sizeof(obd) - (size_t)n, "%s %d ", names[i], rec_word(ctx->p_gps_data->obd[i]));
    snprintf(obd + n, sizeof(obd) - (size_t)n, "VER %d%s", rec_word(ctx->p_gps_data->VER),
             ctx->obd_connected ? "" : " (no adapter)");
    std::lock_guard<std::mutex> lk(g_pub.lock);
    if (g_pub.gps != gps) {
        g_pub.gps = gps;
        plat_status_publish("gps", "%s", gps);
    }
    if (g_pub.obd != obd) {
        g_pub.obd = obd;
        plat_status_publish("obd", "%s", obd);
    }
}

namespace {

struct StatusWorker {
    std::thread thread;
    std::atomic<bool> stop{false};
};
std::unique_ptr<StatusWorker> g_worker;

} // namespace

int rec_status_worker_start(tarnel_t *ctx)
{
    if (!ctx || g_worker)
        return -1;
    g_worker.reset(new StatusWorker());
    StatusWorker *w = g_worker.get();
    w->thread = std::thread([ctx, w] {
        while (!w->stop) {
            if (cbbapp_get_mode() == CBB_MODE_RECORD)
                rec_status_refresh(ctx, 0, 0, 0, 1 - zv_gpio_read(111));
            gps_obd_status_publish(ctx);
            usleep(50000);
        }
    });
    return 0;
}

void rec_status_worker_stop(void)
{
    if (!g_worker)
        return;
    g_worker->stop = true;
    g_worker->thread.join();
    g_worker.reset();
}
