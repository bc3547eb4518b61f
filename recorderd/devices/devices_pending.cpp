// Least working forms of the device, sensor and monitor services, kept in
// this one file until the device modules are built: enough for the daemon to
// start, record and shut down on the simulated board.
#include "devices.h"

#include "alarm_msg_drv.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "jx_utils.h"
#include "mcr.h"
#include "msg_util.h"
#include "safe_file.h"
#include "sys_mon.h"
#include "zv_config.h"
#include "zv_gps_time.h"
#include "zv_model.h"
#include "zv_rec_status.h"

#include "platform/board_path.h"
#include "platform/power.h"
#include "platform/sensor_inputs.h"
#include "platform/zvgpio.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/msg.h>
#include <thread>
#include <unistd.h>

std::atomic<tarnel_t *> g_p_tarnel_cntxt{nullptr};

std::atomic<int> gPlayMode{0};
std::atomic<int> event_block_count{0};
std::atomic<int> shock_hold_count{0};
std::atomic<int> gsensor_ready_count{0};
std::atomic<int> g_firstparkingcount{0};
std::atomic<int> bParkingReady{0};
std::atomic<int> reqConfig_rearcam{0};
std::atomic<int> system_rearcam_connect{0};
std::atomic<int> g_rear_on_count{0};
std::atomic<int> gui_ready_flag{0};
std::atomic<int> gui_init_flag{0};
std::atomic<int> lcd_onoff_count{-1};
std::atomic<int> req_config_save{0};
std::atomic<int> req_preview_save{0};
std::atomic<int> req_screen_cal{0};
std::atomic<int> wifi_cmd{0};
std::atomic<int> wifi_restart_req{0};
std::atomic<int> req_adas_gsensor_cal{0};
std::atomic<int> reboot_in_progress{0};
std::atomic<int> fw_reboot_count{0};
std::atomic<int> device_state{0};
std::atomic<int> bWifiOn{0};
std::atomic<int> wifi_start_count{0};
std::atomic<int> g_wifidongle_state{0};
std::atomic<int> g_high_temp_threshold{97};
std::atomic<int> g_safe_temp_threshold{0};
std::atomic<int> g_ledoff{0};
std::atomic<int> g_front_motion_enable{0};
std::atomic<int> g_rear_motion_enable{0};
std::atomic<int> real_block_motion{0};
std::atomic<int> real_block_motion720p{0};
std::atomic<int> g_rear_event_enable{1};
std::atomic<int> g_rec_seamless_sec{300};
std::atomic<int> g_m13_rec_sel{0};
std::atomic<int> g_ledoff_rear{0};
std::atomic<int> g_ext_power_on{0};
std::atomic<int> g_park_power_time{0};
std::atomic<int> g_voice_lang{0};
std::atomic<int> g_volt_corr_index{3};
std::atomic<int> g_i2c4_busy{0};
std::atomic<int> indicate_state[INDICATE_STATE_WORDS];
std::atomic<int> rec_mode{0};
std::atomic<int> rearcam_ctrl_ready{0};
LcdGpsData lcd_gps_data;
std::atomic<int> front_motion_block_count{0};
std::atomic<int> rear_motion_block_count{0};
std::atomic<int> deferred_event_count{0};
std::atomic<int> event_disp_count{0};
std::atomic<int> front_motion_disp_count{0};
std::atomic<int> rear_motion_disp_count{0};
std::atomic<int> playback_hold_count{0};
std::atomic<int64_t> event_time_stamp{0};
std::atomic<int> gsensor_mux_started{0};
std::atomic<int> rearcam_parking_req{0};
std::atomic<int> rearcam_driving_req{0};
WifiSavedBitrate wifi_saved_bitrate = {};
std::atomic<int> g_wifi_24fps{0};

namespace {

const char *kHostapdConf = "/opt/ipnc/rtl_hostapd_2G.conf";

std::mutex g_gpio_lock;
int g_gpio_fd = -1;

struct TopThread {
    std::thread thread;
    std::atomic<bool> stop{false};
};
TopThread *g_top = nullptr;
std::atomic<int> g_evt_qid{-1};

// The recording watchdog's check: passes of the control loop between two
// looks at the writers' progress counts (the simulated board may shorten it).
struct RecWatch {
    int period = 4500;
    int count = 0;
    int front_last = -1;
    int rear_last = -1;
};
RecWatch g_rec_watch;

void not_recorded(int errcode)
{
    printf("============================\n");
    printf("Not Recorded !!\n");
    printf("============================\n");
    PlayVoice(32);
    RebootSrv(errcode, 1);
}

struct SaveThread {
    std::thread thread;
    std::atomic<bool> stop{false};
};
SaveThread *g_save = nullptr;

int gpio_fd()
{
    std::lock_guard<std::mutex> lk(g_gpio_lock);
    if (g_gpio_fd < 0)
        g_gpio_fd = plat_zvgpio_open();
    return g_gpio_fd;
}

struct GpioWord3 {
    int32_t a, b, c;
};

int gpio_request(unsigned long req, int32_t a, int32_t b, int32_t *out)
{
    int fd = gpio_fd();
    if (fd < 0)
        return -1;
    GpioWord3 w = {a, b, 0};
    int r = plat_zvgpio_ioctl(fd, req, &w);
    if (out)
        *out = w.b;
    return r;
}

// Replaces the "key=" line of the access-point configuration.
// 1 rewritten, 0 already held the value, -1 missing or empty.
int hostapd_set(const char *key, const char *value)
{
    std::string path = board_path(kHostapdConf);
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return -1;
    std::string out, line;
    char buf[512];
    bool changed = false, any = false;
    size_t klen = strlen(key);
    while (fgets(buf, sizeof(buf), f)) {
        any = true;
        line = buf;
        if (line.compare(0, klen, key) == 0) {
            std::string want = std::string(key) + value + "\n";
            changed = changed || line != want;
            line = want;
        }
        out += line;
    }
    fclose(f);
    if (!any)
        return -1;
    if (!changed)
        return 0;
    return safe_file_write(path.c_str(), out.data(), out.size()) == 0 ? 1 : -1;
}

std::string hostapd_get(const char *key)
{
    FILE *f = fopen(board_path(kHostapdConf).c_str(), "r");
    if (!f)
        return "";
    char buf[512];
    std::string v;
    size_t klen = strlen(key);
    while (fgets(buf, sizeof(buf), f)) {
        if (strncmp(buf, key, klen) == 0) {
            v = buf + klen;
            v = v.substr(0, v.find_first_of("\r\n"));
        }
    }
    fclose(f);
    return v;
}

} // namespace

int zv_gpio_write(int pin, int level)
{
    int r = gpio_request(ZVGPIO_GPIO_WRITE, pin, level, nullptr);
    if (r < 0)
        fprintf(stderr, "[zv_gpio_write]err \n");
    return r;
}

int zv_gpio_read(int pin)
{
    int32_t v = 0;
    if (gpio_request(ZVGPIO_GPIO_READ, pin, 0, &v) < 0)
        return 0;
    return v;
}

int zv_reg_write8(unsigned address, unsigned value)
{
    return gpio_request(ZVGPIO_REG_WRITE8, (int32_t)address, (int32_t)value, nullptr);
}

int zv_gpio_write32(unsigned address, unsigned value)
{
    return gpio_request(ZVGPIO_GPIO_WRITE32, (int32_t)address, (int32_t)value, nullptr);
}

int jx_msleep(int ms)
{
    usleep((useconds_t)ms * 1000);
    return 0;
}

int file_exists(const char *path)
{
    return path && access(board_path(path).c_str(), F_OK) == 0 ? 1 : 0;
}

int jx_indicate_init(tarnel_t *ctx) { return ctx ? 0 : -1; }
int jx_indicate_deinit(tarnel_t *) { return 0; }

void set_indicate_mode(tarnel_t *ctx, int mode)
{
    if (!ctx)
        return;
    ctx->indicate_mode = mode;
    printf("[indicate] mode %d\n", mode);
}

int get_indicate_mode(tarnel_t *ctx) { return ctx ? ctx->indicate_mode.load() : 0; }

int AudioVoice(tarnel_t *ctx, int voice_id)
{
    if (!ctx || ctx->voice_off)
        return 0;
    printf("[voice] prompt %d\n", voice_id);
    return 0;
}

int PlayVoice(int voice_id) { return AudioVoice(g_p_tarnel_cntxt, voice_id); }
int voice_play_request(tarnel_t *, int, int) { return 0; }
int voice_playback_by_idx(tarnel_t *ctx, int index) { return AudioVoice(ctx, index); }
int voice_set_input_gain(tarnel_t *, int) { return 0; }
int voice_set_output_gain(tarnel_t *, int) { return 0; }
int voice_set_input_mute(tarnel_t *, int) { return 0; }
int voice_set_output_mute(tarnel_t *, int) { return 0; }

int wave_file_play(const char *name)
{
    std::string p = std::string("/opt/cbb/voice/") + (name ? name : "");
    return file_exists(p.c_str()) ? 0 : -1;
}

int jx_keyscan_init(tarnel_t *ctx) { return ctx ? 0 : -1; }
int jx_keyscan_deinit(tarnel_t *) { return 0; }

int key_queue_pop(tarnel_t *ctx)
{
    int32_t code = 0;
    if (!ctx || JxQueuePop(ctx->p_q_key, &code, sizeof(code)) != 0)
        return 0;
    return code;
}

void jx_led1_onoff(int on)
{
    int m = g_ModelName;
    if (m == 13 || m == 16 || m == 23)
        return;
    zv_gpio_write((m == 14 || m == 15) ? 103 : 93, on == 1 ? 0 : 1);
}

void jx_led2_onoff(int on)
{
    int m = g_ModelName;
    if (m == 13 || m == 16 || m == 23)
        return;
    zv_gpio_write((m == 14 || m == 15) ? 104 : 92, on == 1 ? 0 : 1);
}

tarnel_t *top_ctrl_context_init(void)
{
    tarnel_t *ctx = new tarnel_t();
    ctx->p_sys_config = static_cast<CONFIG_DATA *>(calloc(1, sizeof(CONFIG_DATA)));
    ctx->p_q_key = JxQueueInit("KEY_Q", 256);
    ctx->p_q_gps_raw = JxQueueInit("GPS_Q", 2048);
    ctx->p_q_obd_raw = JxQueueInit("OBD_Q", 2048);
    ctx->p_q_audioplay_cmd = JxQueueInit("AUDPLY", 256);
    ctx->p_gsensor_data = static_cast<GSensorSample *>(calloc(1, sizeof(GSensorSample)));
    ctx->p_gps_data = static_cast<gps_obd_record *>(calloc(1, sizeof(gps_obd_record)));
    if (!ctx->p_sys_config || !ctx->p_q_key || !ctx->p_q_gps_raw || !ctx->p_q_obd_raw || !ctx->p_q_audioplay_cmd ||
        !ctx->p_gsensor_data || !ctx->p_gps_data) {
        printf("Failed to initialize p_q_key buffer\n");
        top_ctrl_context_free(ctx);
        return nullptr;
    }
    return ctx;
}

static void config_save_thread_stop(void);

void top_ctrl_context_free(tarnel_t *ctx)
{
    if (!ctx)
        return;
    config_save_thread_stop();
    free(ctx->p_sys_config);
    JxQueueFree(ctx->p_q_key);
    JxQueueFree(ctx->p_q_gps_raw);
    JxQueueFree(ctx->p_q_obd_raw);
    JxQueueFree(ctx->p_q_audioplay_cmd);
    free(ctx->p_gsensor_data);
    free(ctx->p_gps_data);
    delete ctx;
}

// The 50 ms control pass, reduced to what the rest of the daemon relies on:
// the watchdog is kept alive, a shock is turned into the collision event and
// the shared count-downs run.
int top_ctrl_thread_init(tarnel_t *ctx)
{
    if (!ctx || g_top)
        return -1;
    long period = plat_sensor_input("rec_check_passes", 4500);
    g_rec_watch = RecWatch();
    g_rec_watch.period = period > 0 ? (int)period : 4500;
    g_top = new TopThread();
    g_top->thread = std::thread([ctx] {
        while (!g_top->stop) {
            WdtKeepAliveIfOpen();
            gsensor_shock_step(ctx);
            setUlmo_PlateHeight();
            MonitorRecord();
            if (g_clock_hold_count > 0)
                g_clock_hold_count--;
            if (event_block_count > 0)
                event_block_count--;
            if (shock_hold_count > 0)
                shock_hold_count--;
            gsensor_ready_count++;
            usleep(50000);
        }
    });
    rec_status_worker_start(ctx);
    return 0;
}

int top_ctrl_thread_deinit(tarnel_t *)
{
    rec_status_worker_stop();
    if (g_top) {
        g_top->stop = true;
        g_top->thread.join();
        delete g_top;
        g_top = nullptr;
    }
    return 0;
}

void ZV_System_Check(int) {}
void status_display_update(tarnel_t *) {}
// The stalled-recording check of the recording watchdog; the writers'
// error reports are not acted on here yet.
void MonitorRecord(void)
{
    if (g_sdcard_state == 1 || g_req_sdcard_format || gPlayMode)
        return;
    RecWatch &w = g_rec_watch;
    if (get_rec_mode() != 0) {
        w.count = 1;
        return;
    }
    WdtKeepAliveIfOpen();
    if (++w.count % w.period != 0)
        return;
    int front = g_rec_progress[0], rear = g_rec_progress[1];
    int front_last = w.front_last, rear_last = w.rear_last;
    w.front_last = front;
    w.rear_last = rear;
    if (front == front_last)
        not_recorded(0x30A);
    else if (g_rearcam_det && rear == rear_last)
        not_recorded(0x31A);
}
// The settings-save worker: serves the save requests of the system messages
// outside the message task, so a slow card never holds up the clients.
int ConfigSave_thread_start(tarnel_t *ctx)
{
    if (!ctx || g_save)
        return -1;
    g_save = new SaveThread();
    g_save->thread = std::thread([ctx] {
        while (!g_save->stop && !ctx->power_down) {
            if (req_config_save.exchange(0)) {
                CBB_LOG("\ndoTest_ConfigCommon(0);=================\n\n");
                doTest_ConfigCommon(0);
            }
            if (req_preview_save.exchange(0))
                SavePreviewModeTo_Nand();
            usleep(100000);
        }
    });
    return 0;
}

static void config_save_thread_stop(void)
{
    if (g_save) {
        g_save->stop = true;
        g_save->thread.join();
        delete g_save;
        g_save = nullptr;
    }
}
int get_rec_mode(void) { return rec_mode; }
int get_play_mode(void) { return gPlayMode; }

void get_gsensor_data(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_gsensor_data)
        return;
    ctx->p_gsensor_data->x = (int32_t)plat_sensor_input("gsensor_x", 0);
    ctx->p_gsensor_data->y = (int32_t)plat_sensor_input("gsensor_y", 0);
    ctx->p_gsensor_data->z = (int32_t)plat_sensor_input("gsensor_z", 256);
    ctx->p_gsensor_data->temp = (int32_t)plat_sensor_input("temp_c", 30);
}

int gsensor_queue_open(void)
{
    int id = g_evt_qid;
    if (id >= 0)
        return id;
    id = msgget(EVT_CHAN_KEY, 0);
    if (id >= 0) {
        g_evt_qid = id;
        return id;
    }
    id = msgget(EVT_CHAN_KEY, IPC_CREAT | 0660);
    if (id < 0) {
        printf("Error msg queue id for gsensor : %d\n", id);
        return -1;
    }
    printf("Create msg queue id for gsensor : %d\n", id);
    g_evt_qid = id;
    return 0;
}

int Evt_send_cmd_event(int evt)
{
    if (gsensor_queue_open() < 0)
        return 0;
    uint32_t cur = sysmon_get_event_mask();
    printf("[Evt_send_cmd_event]evt_type=0x%x cur_evt=0x%x (0x%x)\n", evt, cur, evt & cur);
    if ((evt & cur) == 0) {
        CBB_LOG("cur_evt=0x%x return\n\n", cur);
        return -1;
    }
    ALARM_MSG_BUF rec{};
    rec.type = EVT_CHAN_TYPE_EVTMGR;
    rec.body.src = 2;
    bool motion = evt == 1024 || evt == 2048;
    rec.body.cmd = motion ? EVT_CHAN_CMD_MOTION : evt;
    rec.body.word[1] = evt == 2048 ? 1 : 0;
    msg_send_rec(g_evt_qid, rec);
    return 0;
}

// Until the g-sensor comparison is built, a shock comes whole from the
// sensor input "shock" (hundredths of g) and is gated as a dispatch is.
int gsensor_shock_step(tarnel_t *ctx)
{
    long cg = plat_sensor_take("shock", 0);
    if (cg <= 0 || !ctx || !ctx->p_sys_config)
        return 0;
    const CONFIG_DATA *cfg = ctx->p_sys_config;
    if (!cfg->g_sensor_enable || cg <= cfg->gsen_z_threshold) {
        printf("[gsensor] shock %ld/100 g ignored (enable %u, threshold %d)\n", cg, cfg->g_sensor_enable,
               cfg->gsen_z_threshold);
        return 0;
    }
    int mode = gRecordMode;
    if (mode == 2 || mode == 4 || gPlayMode || event_block_count > 0 || ctx->shutdown) {
        printf("[gsensor] shock %ld/100 g ignored (record mode %d)\n", cg, mode);
        return 0;
    }
    printf("[EVENT]>>bEventOn --> Event Rec Start get_recoding_mode()=%d \n", mode);
    return Evt_send_cmd_event(128) == 0 ? 1 : 0;
}

void AdSrv(tarnel_t *ctx, int)
{
    if (ctx)
        ctx->adc_value = g_ModelName == 13 ? 121 : (int)(plat_sensor_input("adc_mv", 12600) / 100);
}

void SDCardRemoveCheck(int) {}
void FcmdRefer_Reset(void) {}
void LoadFcmdReferFromNand(void) {}

void umount_nand_and_reboot(tarnel_t *ctx)
{
    reboot_in_progress = 1;
    if (ctx) {
        ctx->shutdown = 1;
        ctx->restart_pending = 1;
    }
    WdtKeepAlive();
    AV_Off();
    std::string cmd = "umount " + board_arg("/mnt/nand");
    jxtr_system(cmd.c_str());
    jx_msleep(50);
    for (int i = 0; i < 3; ++i) {
        plat_reboot("umount_nand_and_reboot");
        if (i == 0)
            printf(" reboot(RB_AUTOBOOT)\n");
        WdtSleepMs(1000);
    }
}

void AV_Off(void) { WdtKeepAliveIfOpen(); }

void ToReboot(void)
{
    CBB_LOG("called\n");
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (ctx)
        ctx->power_down = 1;
    WdtSleepMs(6000);
    umount_nand_and_reboot(ctx);
}

void RebootSrv(int errcode, int)
{
    printf("gRebootSrv errcode=0x%x\n", errcode);
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (ctx) {
        ctx->power_down = 1;
        set_indicate_mode(ctx, errcode == 1 ? 23 : (errcode == 2 || errcode == 1024) ? 24 : 25);
    }
    PlayVoice(37);
    WdtSleepMs(10000);
    umount_nand_and_reboot(ctx);
}

void PowerOffSrv(void) { plat_poweroff("supply removed"); }

int onGPS_thread_init(tarnel_t *) { return g_onGpsFunc ? 0 : -1; }
void onGPS_UpdateDB(int) {}

int IsRearCamDetached(void) { return g_ModelName == 13 ? 1 : zv_gpio_read(115); }

int wifi_set_ssid(const char *name) { return name ? hostapd_set("ssid=", name) : -1; }
int wifi_set_passphrase(const char *passphrase) { return passphrase ? hostapd_set("wpa_passphrase=", passphrase) : -1; }

int wifi_init_ssid(char *buffer)
{
    const char *prefix = g_HWUmbravex ? "Umbravex" : g_HWTovi ? "ToviD" : "ZantuD";
    snprintf(buffer, 16, "%s%04d", prefix, (int)(plat_sensor_input("device_id", 1) % 10000));
    return wifi_set_ssid(buffer) < 0 ? -1 : 0;
}

int read_hostapd_conf(char *buffer32)
{
    memset(buffer32, 0, 32);
    std::string ssid = hostapd_get("ssid="), pass = hostapd_get("wpa_passphrase=");
    snprintf(buffer32, 16, "%s", ssid.c_str());
    snprintf(buffer32 + 16, 16, "%s", pass.c_str());
    return 0;
}

int read_sstest_file(char *buffer16)
{
    FILE *f = fopen(board_path("/mnt/mmc/sstest.txt").c_str(), "r");
    if (!f)
        return 0;
    char buf[64] = {0};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    buf[strcspn(buf, "\r\n")] = 0;
    if (n < 6 || strlen(buf) < 6 || !((buf[0] >= 'A' && buf[0] <= 'Z') || (buf[0] >= 'a' && buf[0] <= 'z')))
        return 0;
    memset(buffer16, 0, 16);
    memcpy(buffer16, buf, strnlen(buf, 15));
    return 1;
}

void ChangeBestCh(int *channel)
{
    if (channel)
        hostapd_set("channel=", std::to_string(*channel).c_str());
}

void getBestChannel(void)
{
    int ch = 6;
    ChangeBestCh(&ch);
}

void wifi_download_reset(void)
{
    indicate_state[2] = 0;
    indicate_state[3] = 0;
    indicate_state[4] = 0;
}

void zv_wifi_init(tarnel_t *) {}
void Set_WIFI_OnOff_Sub(int on) { bWifiOn = on ? 1 : 0; }
void WIFIonIfYouCan(void) {}

void Ldws_Proc(void) {}
