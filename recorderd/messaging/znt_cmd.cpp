/*
 * Looks up a zntserver command by its number in kZntCmds and runs the handler, which reads or
 * changes camera state and gives back a result code, in many cases after sending data through
 * SysMsgAnswer. Handlers that copy a whole record out of the message first require its exact
 * length. The settings record is shared, so single fields are written under zv_settings_lock and a
 * full replacement runs under zv_settings_apply_lock. A Wi-Fi restart and rear camera register
 * changes are only requested here, through flags. Saving settings and formatting block the calling
 * thread in wait_ms.
 */
#include "znt_cmd.h"

#include "cbb_context.h"
#include "cbb_env.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_msg_task.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "devices.h"
#include "evt_mgr.h"
#include "gui_cmd.h"
#include "gui_notify.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "storage_tsk.h"
#include "sys_mon.h"
#include "zv_config.h"
#include "zv_drv_info.h"
#include "zv_fileutil.h"
#include "zv_sidefiles.h"
#include "zv_system_check.h"
#include "cbb_startfiles.h"

#include "platform/wallclock.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

std::atomic<int> device_state{0};
// Bit rates last taken from a client. Each valid flag is set after its rate, so a rate that was
// never saved can be told from a saved zero.
WifiSavedBitrate wifi_saved_bitrate = {};

namespace {

typedef int (*ZntCmdFn)(SYSTEM_MSG_BUF *msg, CbbContext *ctx);

struct ZntCmdEntry {
    int id;
    const char *name; // logged when the command is served (null: not logged)
    ZntCmdFn fn;
};

// The first three are milliseconds, the last is a count. A format request waits 2000 and then
// 10000, so with the real sleep it occupies its thread for at least 12 seconds.
enum { RESTART_DELAY_MS = 500, FORMAT_SETTLE_MS = 2000, FORMAT_REBOOT_MS = 10000, FW_REBOOT_TICKS = 80 };
// Bits of the result of CheckSetup_VideoConfig. A value of 0x5 means front rate and front
// brightness, which save_front_video handles in one pass. The values 0x8 and 0x10 are also the
// request bits put into reqConfig_rearcam.
enum { VIDEO_FLAG_FRONT_RATE = 0x1, VIDEO_FLAG_REAR_RATE = 0x2, VIDEO_FLAG_FRONT_BRIGHT = 0x4 };
enum { VIDEO_FLAG_REAR_BRIGHT = 0x8, VIDEO_FLAG_FLIP = 0x10 };
// Positions in indicate_state, not values stored there; the entries themselves are set to 0 or 1.
enum { IND_DOWNLOAD = 2, IND_STREAMING = 3, IND_VOD = 4, IND_FW_BLINK = 5 };
enum { OBD_STATE_ERROR = 26, WIFI_TEXT = 16, WIFI_PASS_MIN = 8, CHANNEL_MAX = 13 };

void sleep_real(int ms) { usleep((useconds_t)ms * 1000); }
// The sleep behind wait_ms. It is atomic because ZntCmdSetSleep may swap it while a handler is
// running.
std::atomic<void (*)(int)> g_sleep{sleep_real};

void wait_ms(int ms) { g_sleep.load()(ms); }

tarnel_t *dev_ctx(void) { return g_p_tarnel_cntxt.load(); }

// The length must match exactly: a longer body is refused just like a shorter one.
bool length_is(const SYSTEM_MSG_BUF *msg, int n) { return msg->body.length == n; }

// Models whose GUI follows the phone's settings and firmware uploads.
bool gui_follows_phone(void)
{
    int m = g_ModelName.load();
    return (m >= 18 && m <= 20) || m == 25 || m == 28;
}

bool in_parking(void) { return get_rec_mode() == 1; }

bool rear_register_kind(void) { return g_HWRearFunc_Std || g_HWRearFunc_I2c4 || g_HWRearFunc_Wren; }

// A 16-byte text field: zero-filled after the text.
void copy_field(char *dst, const char *src)
{
    memset(dst, 0, WIFI_TEXT);
    // A text of 16 characters fills the field and leaves no terminating zero, so readers must
    // bound it by the field size.
    memcpy(dst, src, strnlen(src, WIFI_TEXT));
}

// ---- registration, system-initial record, port -------------------------------

int cmd_reg_client(SYSTEM_MSG_BUF *, CbbContext *)
{
    Sys_RegZntserverMsg();
    return SYS_MSG_RESULT_OK;
}

int cmd_system_initial(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, sizeof(ZntSystemInit)))
        return -1;
    // zntserver asks once, at its start, which can come before the periodic
    // checks first ran: the camera is read as it stands now.
    rear_connect_refresh();
    ZntSystemInit sys;
    ZntBuildSystemInit(&sys);
    RearCam_Version[4] = '\0';
    // The two version fields are consecutive pieces of one text and may lack a terminator. For the
    // log they are copied into zeroed buffers that are one byte longer.
    char text[WIFI_TEXT + 1] = {}, rear[sizeof(sys.system_rearcam) + 1] = {};
    memcpy(text, sys.system_rootfs, sizeof(sys.system_rootfs));
    memcpy(text + sizeof(sys.system_rootfs), sys.system_rearcam, sizeof(sys.system_rearcam));
    memcpy(rear, sys.system_rearcam, sizeof(sys.system_rearcam));
    CBB_LOG("sys.relativegsensor=%d [%s][%s] [END] len=%d\n", sys.relative_gsensor, text, rear, msg->body.length);
    return SysMsgAnswer(msg, &sys, sizeof(sys), SYS_MSG_RESULT_DATA);
}

int cmd_http_port(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    CBB_LOG("src = %d, cmd = %d\n", msg->body.src, msg->body.cmd);
    const uint16_t *port = SysInfo_GetHttpPort();
    // Senders numbered 1 or below are refused, and so is a request made while no port is known.
    if (msg->body.src <= 1 || !port)
        return -1;
    return SysMsgAnswer(msg, port, sizeof(*port), SYS_MSG_RESULT_DATA);
}

// ---- settings -------------------------------------------------------------------

int cmd_get_config(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    CONFIG_DATA *cfg = zv_settings();
    if (!length_is(msg, sizeof(CONFIG_DATA)) || !cfg)
        return -1;
    CBB_LOG("src = %d, cmd = %d\n", msg->body.src, msg->body.cmd);
    return SysMsgAnswer(msg, cfg, sizeof(*cfg), SYS_MSG_RESULT_DATA);
}

// Rear brightness follows the candidate's rear-off setting, the reversal the
// stored one; a TP2825 decoder alone does not take register changes here.
void save_rear_registers(int flags, const CONFIG_DATA &cand, const CONFIG_DATA &cur)
{
    // Nothing is requested unless the rear camera is both connected and ready. Below, bits are
    // ORed in, so a request that is still pending is not lost when another one arrives.
    if (!system_rearcam_connect || !rearcam_ctrl_ready)
        return;
    if (flags & VIDEO_FLAG_REAR_BRIGHT) {
        if (in_parking() && cand.parking_rear_off == 1)
            printf("=====PASS!!! regConfig [Brightness] RearCam=====\n");
        else if (rear_register_kind())
            reqConfig_rearcam |= VIDEO_FLAG_REAR_BRIGHT;
    }
    if (flags & VIDEO_FLAG_FLIP) {
        if (in_parking() && cur.parking_rear_off == 1)
            printf("=====PASS!!! regConfig [Reverse L/R] RearCam=====\n");
        else if (rear_register_kind())
            reqConfig_rearcam |= VIDEO_FLAG_FLIP;
    }
}

// Re-configures channel 0 without stopping it; returns the restart delay.
int save_front_video(CbbContext *ctx, int flags, const CONFIG_DATA &cand, CONFIG_DATA *cfg)
{
    if (!(flags & (VIDEO_FLAG_FRONT_RATE | VIDEO_FLAG_FRONT_BRIGHT)))
        return 0;
    {
        // Only the two front video fields are taken here, because the environment update below
        // reads the settings. The rest of the candidate follows in take_candidate.
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        cfg->vid_enc_bitrate = cand.vid_enc_bitrate;
        cfg->vid_brightness = cand.vid_brightness;
    }
    if (flags & VIDEO_FLAG_FRONT_RATE) {
        wifi_saved_bitrate.front = (int)cand.vid_enc_bitrate;
        wifi_saved_bitrate.front_valid = 1;
    }
    VideoConfigStruct v = {0, 4, 2, 1, (int32_t)cfg->vid_brightness};
    CBB_LOG("[Front] vid_enc_bitrate(%d) vid_brightness(%d)\n", v.quality, v.brightness);
    // The general update comes first, so the explicit values for this channel are the last ones
    // written before the notice is sent.
    updateEnvpfromZVConfig(ctx);
    env_set_framerate(ctx, v.ch, v.framerate);
    env_set_quality(ctx, v.ch, v.quality);
    env_set_resolution(ctx, v.ch, v.resolution);
    env_set_brightness(ctx, v.ch, v.brightness);
    cbbapp_send_cmd_if(CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP, 0, &v, sizeof(v));
    return RESTART_DELAY_MS;
}

// Returns 1 when the rear bit rate was taken.
int save_rear_rate(int flags, const CONFIG_DATA &cand, CONFIG_DATA *cfg)
{
    if (!(flags & VIDEO_FLAG_REAR_RATE) || !system_rearcam_connect)
        return 0;
    // While parked with the rear camera switched off by the stored settings, the rate is not
    // applied or remembered here, and the caller sees 0.
    if (in_parking() && cfg->parking_rear_off == 1) {
        printf("=====PASS!!! regConfig [Quality] RearCam=====\n");
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        cfg->vid_enc_bitrate_R = cand.vid_enc_bitrate_R;
        cfg->vid_brightness = cand.vid_brightness;
    }
    wifi_saved_bitrate.rear = (int)cand.vid_enc_bitrate_R;
    wifi_saved_bitrate.rear_valid = 1;
    return 1;
}

// The candidate replaces the settings; the save path validates it and
// rewrites its check word.
void take_candidate(const CONFIG_DATA &cand, CONFIG_DATA *cfg)
{
    // Held over the comparisons and the replacement together, so that two saves cannot interleave
    // and miss a changed field.
    std::lock_guard<std::mutex> one(zv_settings_apply_lock());
    if (cand.sd_mem_always_reserv != cfg->sd_mem_always_reserv)
        obd_request_reinit(-1);
    if (cand.wifi_channel != cfg->wifi_channel)
        wifi_restart_req = 1;
    // The comparison has to come before the replacement, after which both sides are equal. The
    // card copy has to come after it, once the new value is in the settings.
    bool autoformat = cand.AutoFormat != cfg->AutoFormat;
    if (autoformat)
        CBB_LOG("call Save_AutoFormatToSDcard :AutoFormat=%d\n", (int)cand.AutoFormat);
    zv_settings_replace(cfg, cand);
    if (autoformat)
        Save_AutoFormatToSDcard();
}

int cmd_save_config(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    CBB_LOG("pMsg->length[%d] sizeof(CONFIG_DATA)[%d]\n", msg->body.length, (int)sizeof(CONFIG_DATA));
    CONFIG_DATA *cfg = zv_settings();
    if (!length_is(msg, sizeof(CONFIG_DATA)) || !cfg)
        return -1;
    CONFIG_DATA cand;
    memcpy(&cand, msg->body.data, sizeof(cand));
    // The phone's settings carry the channel; name and passphrase are the
    // Wi-Fi set's alone.
    KeepWifiFields(cfg, &cand, 0);
    // The order matters: the rear steps below compare against the stored parking setting, which
    // take_candidate overwrites. The video steps therefore run while cfg still holds the old
    // values.
    int flags = CheckSetup_VideoConfig(&cand);
    save_rear_registers(flags, cand, *cfg);
    int delay = save_front_video(ctx, flags, cand, cfg);
    int ch = save_rear_rate(flags, cand, cfg);
    CBB_LOG("::SYS_MSG_ZV_EXECUTE_VIDEO_CONFIG ch=%d\n", ch);
    take_candidate(cand, cfg);
    doTest_ConfigCommon(1);
    AudioVoice(dev_ctx(), 34);
    if (gui_follows_phone())
        Gui_SendMsg(GUI_ZV_SET_SETUPCONFIG, cfg, sizeof(*cfg), GUI_ACK_NO);
    // Zero when the front channel was left alone, otherwise 500. The wait comes last, after the
    // settings, voice prompt and GUI have been dealt with.
    wait_ms(delay);
    CBB_LOG("::SYS_MSG_ZNTSERVER_SAVE_CONFIG [END] restartdelay=%d\n", delay);
    return SYS_MSG_RESULT_DATA;
}

// ---- formatting and the clock ------------------------------------------------------

int cmd_format_ready(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4)) {
        CBB_LOG("Invalid param\n");
        return -1;
    }
    return SysMsgAnswerWord(msg, 1, SYS_MSG_RESULT_DATA);
}

// Prompt by target and voice language.
int format_prompt(int target)
{
    CONFIG_DATA *cfg = zv_settings();
    // The field Brightness1 serves as the language here. Target 2 with language 1 gives prompt 8
    // and target 3 with language 0 gives 9; missing settings count as -1 and end in prompt 5.
    int lang = cfg ? (int)cfg->Brightness1 : -1;
    if (target == 2)
        return lang == 0 ? 7 : lang == 1 ? 8 : 5;
    if (target == 3)
        return lang == 0 ? 9 : lang == 1 ? 10 : 5;
    return 5;
}

// Returns the format target (model 16 formats the SD card only).
int format_announce(tarnel_t *dev, int value)
{
    int target = value;
    // On this model the client's value is ignored: a request for target 3 still becomes 1, and it
    // is this replaced target that reaches the start-up flag.
    if (g_ModelName == 16) {
        device_state = 2;
        target = 1;
    }
    CBB_LOG("doTestFormat [%d]\n", target);
    g_format_sd_type = target;
    AudioVoice(dev, g_ModelName == 16 ? 5 : format_prompt(target));
    return target;
}

// The card is formatted by start-up after a reboot; nothing records meanwhile.
int cmd_format(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    tarnel_t *dev = dev_ctx();
    int target = format_announce(dev, SysMsgWord(msg));
    // The same g_exfat value is stored here and, shifted left by two, in the start-up flag further
    // down: 1 becomes 4 there, beside the card bits.
    format_fs_choice = g_exfat.load();
    set_indicate_mode(dev, 3);
    wait_ms(FORMAT_SETTLE_MS);
    WdtKeepAlive();
    // Events are locked and the reboot is announced before memory is flushed, so that new events
    // do not start work during the wait for the reboot.
    sysmon_lock_event(0xC80, 0);
    reboot_in_progress = 1;
    ZV_Flash_FlushMemdata();
    AudioVoice(dev, 28);
    CBB_LOG("[FORMAT] start!??\n");
    cbbapp_send_cmd_event(EVTMGR_PRE_REBOOT, 0);
    if (CONFIG_DATA *cfg = zv_settings())
        WriteConfigToSD(cfg);
    // Only the card bits come from the client: its upper bits would change
    // the file system that start-up formats with.
    jxtr_set_formatflag((target & FORMAT_REQ_MASK) | g_exfat.load() << 2);
    // The watchdog is fed right before the long wait, so its interval starts afresh here and not
    // at the earlier feed.
    WdtKeepAlive();
    wait_ms(FORMAT_REBOOT_MS);
    umount_nand_and_reboot(dev);
    return SYS_MSG_RESULT_OK;
}

int cmd_time_set(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // The word is taken as whole seconds since the epoch. The system clock gets it first, and
    // hwclockSet runs once the new time is in place.
    struct timeval tv = {(time_t)SysMsgWord(msg), 0};
    plat_settimeofday(&tv);
    hwclockSet();
    return SYS_MSG_RESULT_OK;
}

// ---- Wi-Fi ------------------------------------------------------------------------------

int cmd_get_passport(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    tarnel_t *dev = dev_ctx();
    CONFIG_DATA *cfg = zv_settings();
    if (!length_is(msg, sizeof(WifiPassport)) || !dev || !cfg)
        return -1;
    WifiPassport p;
    memcpy(p.SSID, dev->wifi_ssid, sizeof(p.SSID));
    memcpy(p.WPA, dev->wifi_pass, sizeof(p.WPA));
    p.wifi_channel = (int32_t)cfg->wifi_channel;
    return SysMsgAnswer(msg, &p, sizeof(p), SYS_MSG_RESULT_DATA);
}

// The name and passphrase go to three places: the Wi-Fi setters, the device context that
// cmd_get_passport reads, and the settings. A change that skips one leaves the phone seeing
// something other than what is stored. The settings lock is released before save_config_data is
// called.
void store_passport(const WifiPassport &p, tarnel_t *dev, CONFIG_DATA *cfg)
{
    wifi_set_ssid(p.SSID);
    wifi_set_passphrase(p.WPA);
    copy_field(dev->wifi_ssid, p.SSID);
    copy_field(dev->wifi_pass, p.WPA);
    {
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        copy_field(cfg->wifi_ssid, p.SSID);
        copy_field(cfg->wifi_password, p.WPA);
        cfg->wifi_channel = (uint32_t)p.wifi_channel;
    }
    save_config_data(cfg, 1);
}

// Name and passphrase pass the start-up checks before anything is written:
// a control character would break the access point's configuration file.
int cmd_set_passport(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    CBB_LOG("length[%d]\n", msg->body.length);
    tarnel_t *dev = dev_ctx();
    CONFIG_DATA *cfg = zv_settings();
    if (!length_is(msg, sizeof(WifiPassport)) || !dev || !cfg)
        return -1;
    WifiPassport p;
    memcpy(&p, msg->body.data, sizeof(p));
    // Both checks run before the decision, so the log can tell which of the two was refused. It
    // prints only their validity, not the passphrase.
    int ssid_ok = ZntWifiSsidValid(p.SSID), pass_ok = ZntWifiPassphraseValid(p.WPA);
    if (!ssid_ok || !pass_ok) {
        CBB_LOG("refused: SSID %s, passphrase %s\n", ssid_ok ? "valid" : "invalid", pass_ok ? "valid" : "invalid");
        return -1;
    }
    CBB_LOG("ConfStrs.SSID[%s]\n", p.SSID);
    CBB_LOG("ConfStrs.wifi_channel[%d]\n", p.wifi_channel);
    store_passport(p, dev, cfg);
    // Channels 1 to 13 are used as requested, through a local copy because ChangeBestCh takes a
    // pointer. Anything else, such as 0 or 14, leaves the choice to getBestChannel.
    if (p.wifi_channel >= 1 && p.wifi_channel <= CHANNEL_MAX) {
        int ch = p.wifi_channel;
        ChangeBestCh(&ch);
    } else {
        getBestChannel();
    }
    // Raised last, after the new values are stored and a channel has been dealt with, so the
    // restart does not pick up a half-changed set.
    wifi_restart_req = 1;
    return SYS_MSG_RESULT_DATA;
}

// ---- streaming and download bookkeeping -------------------------------------------------

int cmd_start_vod(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    indicate_state[IND_VOD] = 1;
    CBB_LOG("SYS_MSG_ZNTSERVER_START_VOD ++\n");
    return SysMsgAnswerWord(msg, 1, SYS_MSG_RESULT_DATA);
}

int cmd_stop_activity(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    wifi_download_reset();
    return SysMsgAnswerWord(msg, 1, SYS_MSG_RESULT_DATA);
}

int cmd_start_download(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    // Codes 0 and 10 mark an activity as running, while 11 and 20 reset the bookkeeping. Unknown
    // codes change nothing but still get the answer 1.
    switch (SysMsgWord(msg)) {
    case 0:
        CBB_LOG("wifi download ...\n");
        indicate_state[IND_DOWNLOAD] = 1;
        break;
    case 10:
        indicate_state[IND_STREAMING] = 1;
        break;
    case 11:
        wifi_download_reset();
        CBB_LOG("stop streaming ...g_wifi_24fps=%d\n", g_wifi_24fps.load());
        break;
    case 20:
        CBB_LOG("wifi others ...\n");
        wifi_download_reset();
        break;
    default:
        break;
    }
    return SysMsgAnswerWord(msg, 1, SYS_MSG_RESULT_DATA);
}

int cmd_start_video_rec(SYSTEM_MSG_BUF *, CbbContext *)
{
    RestartMcFW(1);
    cbbapp_send_cmd_if(CBB_IF_TYPE_PLAYBACK_EXIT, 0, nullptr, 0);
    return SYS_MSG_RESULT_OK;
}

int cmd_stop_video_rec(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    // The answer goes out before recording is wound down, so the requester does not wait for the
    // steps below.
    SysMsgAnswerWord(msg, 1, SYS_MSG_RESULT_OK);
    // Events are locked and motion detection is turned off before playback mode is requested, so
    // that they do not trigger work during the switch.
    sysmon_lock_event(0xC00, 0);
    cbbapp_set_motion_detection(ctx, 0);
    gPlayMode = 1;
    cbbapp_send_cmd_if(CBB_IF_TYPE_PLAYBACK_MODE, 0, nullptr, 0);
    return SYS_MSG_RESULT_OK;
}

// ---- firmware upload ---------------------------------------------------------------------

// stage: 1 started, 2 ended, 3 failed.
void firmware_stage(int stage)
{
    if (gui_follows_phone()) {
        int32_t v = stage;
        Gui_SendMsg(GUI_ZV_FWDOWN_STATUS, &v, sizeof(v), GUI_ACK_NO);
    }
    // On model 16 the blink entry is on only during stage 1; both the end and a failure turn it
    // off.
    if (g_ModelName == 16)
        indicate_state[IND_FW_BLINK] = stage == 1 ? 1 : 0;
    // The countdown is loaded with 80 after a failure as well as after a success; only the start
    // of an upload leaves it alone.
    if (stage != 1)
        fw_reboot_count = FW_REBOOT_TICKS;
}

int cmd_fw_start(SYSTEM_MSG_BUF *, CbbContext *)
{
    firmware_stage(1);
    AudioVoice(dev_ctx(), 28);
    set_indicate_mode(dev_ctx(), 33);
    return SYS_MSG_RESULT_OK;
}

int cmd_fw_end(SYSTEM_MSG_BUF *, CbbContext *)
{
    firmware_stage(2);
    AudioVoice(dev_ctx(), 6);
    set_indicate_mode(dev_ctx(), 0);
    return SYS_MSG_RESULT_OK;
}

int cmd_fw_error(SYSTEM_MSG_BUF *, CbbContext *)
{
    firmware_stage(3);
    set_indicate_mode(dev_ctx(), 34);
    return SYS_MSG_RESULT_OK;
}

// 737 has no entry: it is refused.
const ZntCmdEntry kZntCmds[] = {
    {SYS_MSG_ZNTSERVER_REG_CLIENT, "SYS_MSG_ZNTSERVER_REG_CLIENT", cmd_reg_client},
    {SYS_MSG_ZNTSERVER_SYSTEM_INITIAL, "SYS_MSG_ZNTSERVER_SYSTEM_INITIAL", cmd_system_initial},
    {SYS_MSG_ZNTSERVER_GET_HTTP_PORT, "SYS_MSG_ZNTSERVER_GET_HTTP_PORT", cmd_http_port},
    {SYS_MSG_ZNTSERVER_GET_CONFIG, "SYS_MSG_ZNTSERVER_GET_CONFIG", cmd_get_config},
    {SYS_MSG_ZNTSERVER_SAVE_CONFIG, "SYS_MSG_ZNTSERVER_SAVE_CONFIG", cmd_save_config},
    {SYS_MSG_ZNTSERVER_GET_FORMAT_READY, nullptr, cmd_format_ready},
    {SYS_MSG_ZNTSERVER_FORMAT, "SYS_MSG_ZNTSERVER_FORMAT", cmd_format},
    {SYS_MSG_ZNTSERVER_TIME_SET, "SYS_MSG_ZNTSERVER_TIME_SET", cmd_time_set},
    {SYS_MSG_ZNTSERVER_GET_WIFI_PASSPORT, nullptr, cmd_get_passport},
    {SYS_MSG_ZNTSERVER_SET_WIFI_PASSPORT, "SYS_MSG_ZNTSERVER_SET_WIFI_PASSPORT", cmd_set_passport},
    {SYS_MSG_ZNTSERVER_START_VOD, "SYS_MSG_ZNTSERVER_START_VOD", cmd_start_vod},
    {SYS_MSG_ZNTSERVER_STOP_VOD, nullptr, cmd_stop_activity},
    {SYS_MSG_ZNTSERVER_START_DOWNLOAD, nullptr, cmd_start_download},
    {SYS_MSG_ZNTSERVER_STOP_DOWNLOAD, nullptr, cmd_stop_activity},
    {SYS_MSG_ZNTSERVER_START_VIDEO_REC, nullptr, cmd_start_video_rec},
    {SYS_MSG_ZNTSERVER_STOP_VIDEO_REC, nullptr, cmd_stop_video_rec},
    {SYS_MSG_ZNTSERVER_START_FIRMWARE_PROC, nullptr, cmd_fw_start},
    {SYS_MSG_ZNTSERVER_END_FIRMWARE_PROC, nullptr, cmd_fw_end},
    {SYS_MSG_ZNTSERVER_FIRMWARE_PROC_ERROR, nullptr, cmd_fw_error},
};


} // namespace

int SubHandleZntServerMsg(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    // The first entry with a matching number wins and its result is passed on unchanged. An
    // unlisted number gives -1, the same value handlers use for a refused request.
    for (const ZntCmdEntry &e : kZntCmds) {
        if (e.id != msg->body.cmd)
            continue;
        if (e.name)
            CBB_LOG("%s\n", e.name);
        return e.fn(msg, ctx);
    }
    return -1;
}

void ZntBuildSystemInit(ZntSystemInit *sys)
{
    memset(sys, 0, sizeof(*sys));
    // The global says removed and the record says present, so the value is inverted: 0 becomes 1.
    sys->system_sd = g_mmcremoved[0] == 0;
    sys->system_microsd = g_mmcremoved[1] == 0;
    sys->system_enable_obd = 1;
    sys->system_rearcam_connect = system_rearcam_connect != 0;
    sys->system_reqformat = g_req_sdcard_format;
    tarnel_t *dev = g_p_tarnel_cntxt;
    sys->system_obd_error = get_indicate_mode(dev) == OBD_STATE_ERROR;
    sys->system_model_id = g_ModelName;
    // Without a device context or its GPS data the version is reported as 0.
    sys->system_obd_version = dev && dev->p_gps_data ? rec_word(dev->p_gps_data->VER) : 0;
    sys->formatfree = g_forfree;
    sys->tovi = g_HWTovi;
    sys->relative_gsensor = g_relative_gsensor;
    sys->bootarg_lang = g_bootarg_lang;
    int model = g_ModelName;
    const char *src = (model >= 13 && model <= 15) ? "Hc42" : model == 16 ? "Mv61" : g_fw_version;
    char text[WIFI_TEXT] = {};
    // At most 15 characters are copied into the zeroed buffer, so the text ends in a zero and a
    // longer version is cut.
    memcpy(text, src, strnlen(src, WIFI_TEXT - 1));
    // The rear field continues where the first one stops, so a version too long for the first
    // field spills into it. A reader has to join the two to get the whole text.
    memcpy(sys->system_rootfs, text, sizeof(sys->system_rootfs));
    memcpy(sys->system_rearcam, text + sizeof(sys->system_rootfs), sizeof(sys->system_rearcam));
}

// Replaces the waits of the save and format handlers; null brings the real sleep back, so g_sleep
// is never empty when wait_ms calls it.
void ZntCmdSetSleep(void (*sleep_ms)(int ms)) { g_sleep.store(sleep_ms ? sleep_ms : sleep_real); }
