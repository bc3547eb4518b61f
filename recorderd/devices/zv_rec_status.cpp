// The on-screen status line of the media framework and the live status
// values of the GUI: the recording-status word (sent only when it changes),
// the GPS letter, speed and distance, and the OSD-info record.
#include "zv_rec_status.h"

#include "adas_link.h"
#include "key_actions.h"
#include "top_ctrl_thr.h"
#include "zv_gsensor.h"
#include "zv_lcd.h"
#include "zv_power.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "marlo_drv.h"
#include "zv_camcal.h"
#include "zv_config.h"

#include "platform/status.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

// Turns the recorder's state into the status shown on the video and read by the GUI. A worker
// calls rec_status_refresh in record mode and gps_obd_status_publish in every mode, with a 50 ms
// pause between passes. The refresh holds g_rs_lock and compares the current values with those
// kept in g_rs, so the framework gets texts and records mainly on a change. Its order matters:
// gps_values sets the speed that the zoom-camera step uses, and the camera byte must be ready
// before send_osd_info packs it. The published strings have a separate lock in g_pub.
LcdGpsData lcd_gps_data;
std::atomic<int> g_adas_speed{0};
std::atomic<int> g_rec_busy_req{0};
std::atomic<int> g_ovtemp_flag{0};
std::atomic<int> g_wifi_live_flag{0};

namespace {

// At the worker's 50 ms pause, 199 passes keep Busy up for about 10 s.
enum { BUSY_PASSES = 199, TEMP_PASSES = 11, SPEED_LIMIT = 400, ADAS_OFFSET = 40 };

// The -1 start values match no normal reading, so the first refresh counts as a change and sends
// its text.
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
    int last_acc = -1;
    int sweep = 0;   // speed sweep of the camera test
    int cam_byte = 0; // camera-state byte of the OSD record
    char text[24] = {0};
    OsdInfoRecord sent = {};
    bool sent_once = false;
};
RecStatus g_rs;
// The refresh runs on its worker and once on the low-power path of the
// control thread.
std::mutex g_rs_lock;

struct Published {
    std::mutex lock;
    std::string gps, obd;
};
Published g_pub;

struct LiveFlags {
    int live, download, vod, ovtemp, wifi;
};

// Read once per refresh, so the status word, the change test and the OSD record work from the same
// flags.
LiveFlags live_flags(void)
{
    return {indicate_state[3].load() ? 1 : 0, indicate_state[2].load() ? 1 : 0, indicate_state[4].load() ? 1 : 0,
            g_ovtemp_flag.load() ? 1 : 0, g_wifi_live_flag.load() ? 1 : 0};
}

// The first live flag that applies, or null.
const char *live_word(const LiveFlags &f)
{
    // The order is the priority, and display_code follows the same one, so the text and the
    // record's code agree.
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
    // Busy outranks the rest. Live words replace just the continuous and parking words; Event and
    // Motion stay visible during a download or live view.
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
    // Right-aligned in seven columns after a blank; the longest word, Download, takes nine
    // characters with its blank and fits the buffer.
    snprintf(text, sizeof(g_rs.text), " %7s", word.c_str());
    printf("g_wifi_download=%d gRecordDisp[1] =%d %s\n", indicate_state[2].load(), gRecordDisp[1].load(), text);
    MarloDrv_SetOsdRecText(text);
}

// Step 7: the GPS state, speed and distance (cfg: the settings' copy, or
// null). Returns 1 on a change.
int gps_values(tarnel_t *ctx, const CONFIG_DATA *cfg)
{
    int before[3] = {g_rs.gps_state, g_rs.speed, g_rs.distance};
    const int32_t *obd = ctx->p_gps_data ? ctx->p_gps_data->obd : nullptr;
    // With 0xFFFF as the signal value, only the state changes; speed and distance keep their last
    // values.
    if (ctx->gps_signal_valid == 0xFFFF) {
        g_rs.gps_state = 2;
    } else if (ctx->gps_power_off) {
        g_rs.gps_state = 2;
        if (ctx->obd_error)
            g_rs.speed = 0;
    } else {
        g_rs.gps_state = ctx->gps_signal_valid;
        // Without a working adapter or a GPS/OBD record the GPS supplies the values, with speed 0
        // while the state is 0.
        if (ctx->obd_error || !obd) {
            g_rs.speed = g_rs.gps_state == 0 ? 0 : ctx->gps_speed.load();
            // The GUI reads the distance of an OBD unit (every unit reports
            // itself as one) in metres, the adapter's unit; the GPS total is
            // in tenths of a kilometre, or of a mile with the mph display.
            bool mph = cfg && cfg->speed_disp_unit;
            // A total of 25 gives 2500 m from 2.5 km, or 25 * 1609 / 10 = 4022 m from 2.5 miles.
            g_rs.distance = mph ? ctx->gps_distance * 1609 / 10 : ctx->gps_distance * 100;
        } else {
            g_rs.speed = rec_word(obd[OBD_SPD]);
            g_rs.distance = rec_word(obd[OBD_TDO]);
        }
    }
    g_adas_speed = g_rs.speed + ADAS_OFFSET;
    // Out-of-range speeds count as standing still, among them the 0xFFFF that gps_speed can hold.
    // The ADAS value keeps its offset: 60 gives 100, 65535 gives 40.
    if (g_rs.speed > SPEED_LIMIT) {
        g_rs.speed = 0;
        g_adas_speed = ADAS_OFFSET;
    }
    return before[0] != g_rs.gps_state || before[1] != g_rs.speed || before[2] != g_rs.distance;
}

bool zoom_camera_model(void) { return g_ModelName == 18 || g_ModelName == 28; }

// Without a GPS/OBD record each item reads 0, which callers take as lamp off, brake off or engine
// stopped.
int32_t obd_item(const tarnel_t *ctx, int item) { return ctx->p_gps_data ? rec_word(ctx->p_gps_data->obd[item]) : 0; }

// The speed sweep of camera test mode 2: one cycle of 800 passes.
void speed_sweep(void)
{
    static const int kLevels[] = {0, 40, 60, 70, 80, 90, 100, 110};
    int c = g_rs.sweep++;
    // The 800th pass only rewinds. Passes 1 to 99 send level 0, pass 100 moves to 40, and pass 799
    // still has index 7, the last in the table.
    if (c >= 799) {
        g_rs.sweep = 0;
        return;
    }
    MarloDrv_SetSpeedLevel(kLevels[(c + 1) / 100], 1);
}

bool turning(const tarnel_t *ctx)
{
    int r = obd_item(ctx, OBD_RLL), l = obd_item(ctx, OBD_LLL);
    int swa = obd_item(ctx, OBD_SWA);
    int angle = swa < 0 ? -swa : swa;
    // Both lamps on together are not a turn. Steering counts from 11 to 799 to either side.
    return (r == 1 && l == 0) || (r == 0 && l == 1) || (angle >= 11 && angle <= 799);
}

// The refresh runs on its worker while the g-sensor stores its counts on the
// control thread: a count is replaced only while it still holds what the
// refresh read, so a big shock stored meanwhile stands.
void settle(std::atomic<int> &count, int seen, int value)
{
    if (value != seen)
        count.compare_exchange_strong(seen, value);
}

void clear_hold(void) { settle(g_cam_hold_count, g_cam_hold_count.load(), 0); }

// The state word from the brake, the turn lamps, the steering and the hold
// and hint counts, which it moves on in hold and hint.
int camera_word(const tarnel_t *ctx, int speed, int &hold, int &hint)
{
    // A count above 10000 marks a big shock and outranks the rest: 10300 returns 5 for 300 passes
    // and then falls to 0.
    if (hold > 10000) {
        if (--hold == 10000)
            hold = 0;
        return 5;
    }
    int disp0 = gRecordDisp[0];
    if (disp0 == 2 || disp0 == 4) {
        hold = hint = 0;
        // -1 means that no word is sent, which leaves the framework's state alone during a key
        // event.
        return g_key_event_flag ? -1 : 1;
    }
    g_key_event_flag = 0;
    bool pre_event = zv_settings_read(ctx->p_sys_config->bNotUsePreEvent) == 0;
    bool moving = speed >= 6;
    // Braking at speed 6 or more starts a 300-pass hold, provided the pre-event setting is on.
    if (pre_event && moving && obd_item(ctx, OBD_FBK) == 1) {
        hold = 300;
        hint = 0;
    }
    if (moving && turning(ctx)) {
        // With a pre-event hold running, a turn renews the hold instead of setting the hint, so
        // word 3 is not replaced by 2 halfway.
        if (!pre_event || hold == 0)
            hint = 100;
        else
            hold = 300;
    }
    if (hold > 0) {
        // The hold runs down even with the setting off; it then returns -1 and sends nothing.
        --hold;
        return pre_event ? 3 : -1;
    }
    return hint != 0 ? 2 : 0;
}

int camera_state_word(const tarnel_t *ctx, int speed)
{
    // Both counts are read once and worked on as copies. settle then writes back against these
    // same readings, which is how a shock stored in between is noticed.
    const int hold_seen = g_cam_hold_count, hint_seen = g_cam_hint_count;
    int hold = hold_seen, hint = hint_seen;
    int word = camera_word(ctx, speed, hold, hint);
    settle(g_cam_hold_count, hold_seen, hold);
    settle(g_cam_hint_count, hint_seen, hint);
    return word;
}

// Step 8 on the zoom-camera models with the supply present: the camera test
// modes, or the framework's speed level and state word.
void zoom_camera_status(tarnel_t *ctx)
{
    int mode = g_AfTestMode;
    bool g126 = zv_gpio_read(126) != 0;
    if (mode == 1 || (mode == 3 && g126)) {
        // The test modes drop a running hold, so it cannot resurface when normal operation
        // returns.
        clear_hold();
        SetEventStateToIss(mode == 1 ? 4 : 6);
        return;
    }
    if (mode == 2) {
        clear_hold();
        speed_sweep();
        return;
    }
    if (!(g_AdasFunc == 0 || g126))
        return;
    int speed = g_rs.speed;
    // An engine speed of 200 or less, which includes a missing record, sends 4096 instead of the
    // speed. During a key event the last level stays.
    if (obd_item(ctx, OBD_RPM) <= 200 || get_rec_mode() == 1)
        MarloDrv_SetSpeedLevel(4096, 1);
    else if (!g_key_event_flag)
        MarloDrv_SetSpeedLevel(speed, 1);
    int word = camera_state_word(ctx, speed);
    if (word >= 0)
        SetEventStateToIss(word);
}

// The camera-state byte: the zoom (100 counts as 15), the manual-zoom and
// wide-lens bits, the hold and hint bits; 0xFF while a big shock holds.
// A framework that did not answer leaves the byte as it was.
int camera_state_byte(const tarnel_t *ctx)
{
    int z = MarloDrv_GetStatus84();
    if (z < 0)
        return g_rs.cam_byte;
    g_live_zoom = z;
    // For example, zoom 3 with input 126 low and a pre-event hold of 200 gives 0x03 | 0x10 | 0x40
    // = 0x53.
    int b = (z == 100 ? 15 : z) & 0x0F;
    bool g126 = zv_gpio_read(126) != 0;
    if (!g126) {
        MarloCalState *cal = MarloDrv_CalState();
        // Saved to flash when the position differs from the stored one, not on each pass, which
        // would wear the flash.
        if (z != cal->ref_pos) {
            cal->ref_pos = z;
            SaveMRefPosToNand();
        }
        b |= 0x10;
    } else if (zv_gpio_read(105) != 0 && g_ModelName == 28) {
        b |= 0x20;
    }
    int hold = g_cam_hold_count;
    if (hold != 0 && zv_settings_read(ctx->p_sys_config->bNotUsePreEvent) == 0)
        b |= 0x40;
    if (g_cam_hint_count != 0)
        b |= 0x80;
    return hold > 10000 ? 0xFF : b;
}

int changed(int *last, int now)
{
    // Stores the new value as it compares, so a caller must not skip the call by short-circuiting.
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
    // changed stands first in the condition so that last_power is updated whatever follows. Low
    // voltage reports a change on each pass, not just at its start.
    c |= changed(&g_rs.last_power, power) || power == 2 || g_low_power_flag;
    c |= changed(&g_rs.last_acc, g_acc_on);
    int temp = ctx->p_gsensor_data ? rec_word(ctx->p_gsensor_data->temp) : 0; // the control pass writes it
    // A new temperature is accepted on the 11th pass that differs from the last accepted one,
    // which filters flicker. Matching passes in between do not restart the count.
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
    // The live codes replace 1 and 5 only; an event or another display code goes through
    // unchanged.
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
    // Without a GPS/OBD record the loop does not run and the twelve words stay 0.
    for (int i = 0; i < 12 && g; ++i)
        rec.w[i] = rec_word(g->obd[items[i]]);
    rec.w[12] = g ? rec_word(g->VER) : 0;
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    uint8_t b1[4] = {(uint8_t)display_code(disp0, f), (uint8_t)(cfg ? cfg->audio_mux_enable : 0), (uint8_t)power,
                     (uint8_t)g_rs.gps_state};
    uint8_t b2[4] = {(uint8_t)(cfg ? cfg->MemConfig : 0), (uint8_t)(cfg ? cfg->osd_speed_flag : 0),
                     (uint8_t)g_rs.cam_byte, 0};
    // The bytes are copied in memory order, so the reader must unpack words 13 and 14 as byte
    // arrays, not by shifting.
    memcpy(&rec.w[13], b1, 4);
    memcpy(&rec.w[14], b2, 4);
    // The eight plate bytes fill words 15 and 16; with the plate display off they stay 0.
    if (cfg && cfg->osd_plate_flag)
        memcpy(&rec.w[15], cfg->plate8, 8);
    // The checksum covers words 0 to 16. It is summed unsigned because signed overflow would be
    // undefined, and the wrap is part of the result.
    uint32_t sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (uint32_t)rec.w[i];
    rec.w[17] = (int32_t)sum;
    // Requests wait for the framework: the steady state costs none.
    if (g_rs.sent_once && memcmp(&rec, &g_rs.sent, sizeof(rec)) == 0)
        return;
    // sent_once is needed because an all-zero first record would equal the initial sent and would
    // not go out.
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
    // The blanks are as wide as the km/h fields they replace, 9 and 13 characters, so what follows
    // keeps its column on model 13.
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
    // An absent plate is replaced by 11 blanks for the same reason. %8.8s stops after eight bytes,
    // so plate8 needs no terminator.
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
    // The longest line is 75 characters, so 96 leaves room.
    char text[96] = {0};
    osd_status_text(ctx, text, sizeof(text));
    MarloDrv_SetOsdText(text);
    return 0;
}

int rec_status_refresh(tarnel_t *ctx, int, int, int, int no_supply)
{
    // Later steps read p_sys_config directly, so a context without settings must stop here.
    if (!ctx || !ctx->p_sys_config)
        return 0;
    std::lock_guard<std::mutex> hold(g_rs_lock);
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    g_ovtemp_flag = (g_high_temp_warning || g_lcd_off_hightemp) ? 1 : 0;
    int debug = cfg && cfg->debug_mode != 0;
    int disp0 = gRecordDisp[0], disp1 = gRecordDisp[1];
    int change = 0;
    if (disp0 != g_rs.last_disp0) {
        // The command goes out on entering or leaving display code 5, not on other changes.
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
    // A new request starts the 199 passes afresh, even while Busy is already showing.
    if (g_rec_busy_req.exchange(0))
        g_rs.busy = BUSY_PASSES;
    else if (g_rs.busy > 0)
        --g_rs.busy;
    bool busy_edge = (busy_before == 0) != (g_rs.busy == 0);
    // In debug mode a changed disp1 alone sends no text and is not stored, so it goes out once
    // debug mode ends. The Busy edge and the live flags get through regardless.
    if ((disp1 != g_rs.last_disp1 && !debug) || busy_edge || flags_changed) {
        send_rec_text(status_word(disp0, disp1, f));
        g_rs.last_disp1 = disp1;
    }
    // Low voltage with the supply still there.
    int power = (!no_supply && g_low_power.low_count != 0) ? 2 : no_supply;
    change |= gps_values(ctx, cfg);
    bool zoom = zoom_camera_model() && !no_supply;
    if (zoom)
        zoom_camera_status(ctx);
    else if (disp0 != 2 && disp0 != 4)
        g_key_event_flag = 0;
    change |= detectors(ctx, power) | busy_edge;
    // Other models report 0; a zoom model without supply keeps its last byte, as the camera is not
    // asked.
    if (!zoom_camera_model())
        g_rs.cam_byte = 0;
    else if (zoom)
        g_rs.cam_byte = camera_state_byte(ctx);
    send_osd_info(ctx, disp0, f, power);
    if (change) {
        lcd_gps_data.gps_stat = letter(g_rs.gps_state);
        lcd_gps_data.gps_speed = g_rs.speed;
        lcd_gps_data.gps_distance = g_rs.distance;
    }
    return 0;
}

void rec_status_reset(void)
{
    std::lock_guard<std::mutex> hold(g_rs_lock);
    // This clears sent_once too, so the next refresh sends the OSD record even if nothing changed.
    g_rs = RecStatus();
}

const char *rec_status_text(void) { return g_rs.text; }

int rec_status_camera_byte(void)
{
    std::lock_guard<std::mutex> hold(g_rs_lock);
    return g_rs.cam_byte;
}

void gps_obd_status_publish(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_gps_data)
        return;
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    bool mph = cfg && cfg->speed_disp_unit;
    int v = ctx->gps_signal_valid;
    // 0xFFFF stands for no speed and is published as 0. The distance is in tenths: 123 prints as
    // 12.3.
    int speed = ctx->gps_speed == 0xFFFF ? 0 : ctx->gps_speed.load();
    int dist = ctx->gps_distance;
    char gps[128], obd[512];
    snprintf(gps, sizeof(gps), "%c speed %d %s distance %d.%d %s", v == 1 ? 'A' : v == 0 ? 'V' : 'F', speed,
             mph ? "mph" : "km/h", dist / 10, dist % 10, mph ? "mi" : "km");
    static const char *const names[OBD_ITEMS] = {"SPD", "RPM", "TDO", "BAT", "ACP", "FBK", "RLL", "LLL",
                                                 "SWA", "SBT", "GEL", "GEP", "SBK", "TPA", "ABT", "BAV"};
    int n = 0;
    // An item takes at most 16 characters, so the 16 names need 256 of the 512 bytes and n stays
    // inside the buffer.
    for (int i = 0; i < OBD_ITEMS; ++i)
        n += snprintf(obd + n, sizeof(obd) - (size_t)n, "%s %d ", names[i], rec_word(ctx->p_gps_data->obd[i]));
    snprintf(obd + n, sizeof(obd) - (size_t)n, "VER %d%s", rec_word(ctx->p_gps_data->VER),
             ctx->obd_connected ? "" : " (no adapter)");
    // The lock covers comparison and publishing together, so two callers cannot both publish the
    // same change or store one text and publish another.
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
    // One worker at a time; a second start returns -1 and leaves the running one alone.
    if (!ctx || g_worker)
        return -1;
    g_worker.reset(new StatusWorker());
    StatusWorker *w = g_worker.get();
    // The thread uses the raw pointers w and ctx, so the worker object is stored before the thread
    // starts, and ctx must outlive it.
    w->thread = std::thread([ctx, w] {
        while (!w->stop) {
            if (cbbapp_get_mode() == CBB_MODE_RECORD)
                rec_status_refresh(ctx, 0, 0, 0, 1 - g_dc_present);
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
    // The order is fixed: raise the flag, wait for the pass in progress, then free. Freeing first
    // would destroy a joinable std::thread, which ends the program, and take stop away from the
    // loop.
    g_worker->stop = true;
    g_worker->thread.join();
    g_worker.reset();
}
