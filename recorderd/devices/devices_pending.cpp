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
#include "zv_reboot.h"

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

std::atomic<int> bParkingReady{0};
std::atomic<int> reqConfig_rearcam{0};
std::atomic<int> system_rearcam_connect{0};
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
std::atomic<int> rearcam_ctrl_ready{0};
LcdGpsData lcd_gps_data;
std::atomic<int64_t> event_time_stamp{0};
std::atomic<int> rearcam_parking_req{0};
std::atomic<int> rearcam_driving_req{0};
WifiSavedBitrate wifi_saved_bitrate = {};
std::atomic<int> g_wifi_24fps{0};

namespace {

const char *kHostapdConf = "/opt/ipnc/rtl_hostapd_2G.conf";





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

int jx_msleep(int ms)
{
    usleep((useconds_t)ms * 1000);
    return 0;
}

int file_exists(const char *path)
{
    return path && access(board_path(path).c_str(), F_OK) == 0 ? 1 : 0;
}

void status_display_update(tarnel_t *) {}


void RebootSrv(int errcode, int)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (ctx)
        ctx->power_down = 1;
    printf("gRebootSrv errcode=0x%x\n", errcode);
    event_block_count = 600;
    sysmon_lock_event(0xC80, 0);
    if (ctx)
        set_indicate_mode(ctx, errcode == 1 ? 23 : (errcode == 2 || errcode == 1024) ? 24 : 25);
    WdtKeepAliveIfOpen();
    ZV_Log_WriteFile((unsigned)errcode, nullptr);
    PlayVoice(37);
    WdtSleepMs(10000);
    umount_nand_and_reboot(ctx);
}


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

