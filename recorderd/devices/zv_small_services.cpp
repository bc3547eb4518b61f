/*
 * Three separate jobs live here: a countdown that ends with the LCD backlight switched on, a video
 * quality switch driven by a request word, and a few stand-alone helpers. The quality switch has
 * two states, held in g_wifi_24fps: lower() remembers each channel's quality in g_wifi_fps and
 * sends 0 to the encoder, and restore() sends the remembered values back. Only the running encoder
 * is meant to change, so the stored settings are put back right after the lowering.
 * WIFI_FPS_Change_step() picks the direction and holds the apply lock around it.
 */
#include "zv_small_services.h"
#include "zv_rec_status.h"

#include "cbb_context.h"
#include "cbb_env.h"
#include "cbb_globals.h"
#include "cbbapp.h"
#include "marlo_drv.h"
#include "zv_config.h"
#include "zv_fileutil.h"
#include "sys_mon.h"
#include "cbb_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

std::atomic<int> lcd_onoff_count{-1};
std::atomic<int> g_wifi_24fps{0};
WifiFpsState g_wifi_fps;
std::atomic<int> g_req_30frame_count{0};

// The count is -1 when idle and otherwise the passes left. A count of 3 goes to 2, then to 1, and
// the third pass lights the panel and stores -1.
void LCDOnOffSrv(void)
{
    int n = lcd_onoff_count;
    if (n == -1)
        return;
    if (n > 1) {
        lcd_onoff_count = n - 1;
        return;
    }
    tarnel_t *ctx = g_p_tarnel_cntxt;
    int level = ctx && ctx->p_sys_config ? (int)zv_settings_read(ctx->p_sys_config->lcd_brightness) : 0;
    SetLcdBackLight(level + 1);
    printf("[LCDOnOffSrv]g_p_tarnel_cntxt->p_sys_config->lcd_brightness=%d\n", level);
    lcd_onoff_count = -1;
}

namespace {

// The running encoder of one channel at quality q (the stored settings keep
// the user's value).
void apply_quality(int ch, int q, int brightness)
{
    CbbContext *cc = g_cbb_ctx;
    if (cc)
        env_set_quality(cc, ch, q);
    int32_t req[5] = {ch, 4, 2, q, brightness};
    cbbapp_send_cmd_if(CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP, 0, req, sizeof(req));
}

// Back to the user's quality, unless a phone's save stored one meanwhile.
void keep_users_quality(uint32_t &field, int saved)
{
    std::lock_guard<std::mutex> hold(zv_settings_lock());
    // The lowered quality is 0, so a field still at 0 is the setter's copy; another value was
    // stored by a save and stays.
    if (field == 0)
        field = (uint32_t)saved;
}

void lower(CONFIG_DATA *cfg)
{
    WifiFpsState &s = g_wifi_fps;
    printf("%s(%d)::Change bitrate down !! ::g_req_wifi_fps_change=%d g_wifi_24fps=%d\n\n", "WIFI_FPS_Change",
           __LINE__, 1, g_wifi_24fps.load());
    g_wifi_24fps = 1;
    g_req_30frame_count = 0;
    const CONFIG_DATA now = zv_settings_read(*cfg);
    s.saved_front = (int)now.vid_enc_bitrate;
    // A channel already at quality 0 has nothing to lower; its flag stays clear and restore()
    // passes it over.
    if (s.saved_front != 0) {
        printf("%s(%d)::[Front] vid_enc_bitrate(%d)\n\n", "WIFI_FPS_Change", __LINE__, s.saved_front);
        apply_quality(0, 0, (int)now.vid_brightness);
        s.lowered_front = 1;
    }
    s.saved_rear = g_rearcam_det ? (int)now.vid_enc_bitrate_R : 0;
    if (s.saved_rear != 0) {
        printf("%s(%d)::[Rear] vid_enc_bitrate_R(%d) \n\n", "WIFI_FPS_Change", __LINE__, s.saved_rear);
        apply_quality(1, 0, (int)now.vid_brightness);
        s.lowered_rear = 1;
    }
    // The environment's setter copied the lowered quality into the record:
    // the stored settings keep the user's.
    if (s.lowered_front)
        keep_users_quality(cfg->vid_enc_bitrate, s.saved_front);
    if (s.lowered_rear)
        keep_users_quality(cfg->vid_enc_bitrate_R, s.saved_rear);
    printf("%s(%d)::[Front] after2 vid_enc_bitrate(%d)\n\n", "WIFI_FPS_Change", __LINE__,
           (int)zv_settings_read(cfg->vid_enc_bitrate));
}

void restore(const CONFIG_DATA *cfg)
{
    WifiFpsState &s = g_wifi_fps;
    printf("%s(%d)::Change bitrate recover !!::g_req_30frame_count=%d g_wifi_24fps=%d\n\n", "WIFI_FPS_Change",
           __LINE__, g_req_30frame_count.load(), g_wifi_24fps.load());
    g_wifi_24fps = 0;
    const int brightness = (int)zv_settings_read(cfg->vid_brightness);
    if (s.lowered_front)
        apply_quality(0, s.saved_front, brightness);
    // A rear camera that has gone gets no command, yet its flag is cleared below with the front
    // one.
    if (s.lowered_rear && g_rearcam_det)
        apply_quality(1, s.saved_rear, brightness);
    if (!s.lowered_front && !s.lowered_rear)
        return;
    s.lowered_front = s.lowered_rear = 0;
    const CONFIG_DATA now = zv_settings_read(*cfg);
    // Front quality goes in the high byte and rear in the low one: 2 and 1 give 0x0201.
    if (!g_forfree)
        zv_osdbitrate((int)((now.vid_enc_bitrate & 0xFF) << 8 | (now.vid_enc_bitrate_R & 0xFF)));
}

} // namespace

void wifi_fps_reset(void)
{
    g_wifi_fps = WifiFpsState();
    g_req_30frame_count = 0;
    g_wifi_24fps = 0;
}

void WIFI_FPS_Change_step(std::atomic<int> &request, int wifi_started)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (!g_HWWifiFunc || g_ModelName == 16 || !ctx || !ctx->p_sys_config)
        return;
    // Stopped Wi-Fi turns whatever was requested into a restore. A second request 1 finds
    // g_wifi_24fps set and does nothing, which keeps the saved qualities from being overwritten
    // with 0.
    int req = request;
    if (!wifi_started) {
        g_wifi_live_flag = 0;
        req = 2;
    }
    // Under the apply lock, which every save and replacement holds: none
    // runs while the record holds the lowered quality for a moment, which it
    // would store as the user's. Not the settings lock: the environment's
    // setter takes that one itself.
    std::lock_guard<std::mutex> one(zv_settings_apply_lock());
    if (req == 1 && !g_wifi_24fps)
        lower(ctx->p_sys_config);
    else if (req == 2 && g_wifi_24fps)
        restore(ctx->p_sys_config);
    request = 0;
}

// The digit check comes first because strtol alone would accept leading blanks, a sign or trailing
// text: "12a" and "-5" both give -1. A value too large for long comes back as LONG_MAX.
long parse_decimal(const char *text)
{
    if (!text)
        return -1;
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return -1;
    return strtol(text, nullptr, 10);
}

int PowerOffRecStop(void)
{
    const char zero = '0';
    if (zv_write_file("/tmp/poweroff.bin", &zero, 1) != 0)
        return -1;
    zv_sync();
    CBB_LOG_AS("PowerOffRecStop", "make poweroff.bin !!\n\n\n");
    return 0;
}

void PhonePlaybackSwitch(int on)
{
    if (on) {
        sysmon_lock_event(0xC00, 0);
        CbbContext *cc = g_cbb_ctx;
        if (cc)
            cbbapp_set_motion_detection(cc, 0);
        // The mode flag is up before the command goes out, so code that reacts to the command
        // already finds it set.
        gPlayMode = 1;
        cbbapp_send_cmd_if(CBB_IF_TYPE_PLAYBACK_MODE, 0, nullptr, 0);
        return;
    }
    RestartMcFW(0);
    cbbapp_send_cmd_if(CBB_IF_TYPE_PLAYBACK_EXIT, 0, nullptr, 0);
}

int IsWifiStreaming(void) { return wifi_start_count != 0 && indicate_state[3] != 0 ? 1 : 0; }
