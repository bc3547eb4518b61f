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

// Holds the start-up values of state words that the device code shares across threads, followed by
// a few small helpers for sleeping, probing files and sensing the rear camera. A single load or
// store of an atomic word is never torn, but two words read in turn may come from different
// moments. The context pointer is null until something stores it, so readers must test it first.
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
std::atomic<int> wifi_cmd{1}; // Wi-Fi wanted by the user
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
// Five-minute clips until another length is stored.
std::atomic<int> g_rec_seamless_sec{300};
std::atomic<int> g_m13_rec_sel{0};
std::atomic<int> g_ledoff_rear{0};
std::atomic<int> g_ext_power_on{0};
std::atomic<int> g_park_power_time{0};
std::atomic<int> g_voice_lang{0};
// Middle of the range 0..6, leaving three steps either way.
std::atomic<int> g_volt_corr_index{3};
std::atomic<int> g_i2c4_busy{0};
// Needs no initialiser: static storage is zeroed before any code runs.
std::atomic<int> indicate_state[INDICATE_STATE_WORDS];
std::atomic<int> rearcam_ctrl_ready{0};
LcdGpsData lcd_gps_data;
std::atomic<int64_t> event_time_stamp{0};
std::atomic<int> rearcam_parking_req{0};
std::atomic<int> rearcam_driving_req{0};
WifiSavedBitrate wifi_saved_bitrate = {};
std::atomic<int> g_wifi_24fps{0};


// Scales to microseconds, so 50 becomes 50000. The cast is to an unsigned type, so ms must not be
// negative. The result is 0 even when a signal cuts the sleep short.
int jx_msleep(int ms)
{
    usleep((useconds_t)ms * 1000);
    return 0;
}

// A null path gives 0 before board_path sees it. F_OK tests existence only, so a directory also
// counts and 1 does not promise read access.
int file_exists(const char *path)
{
    return path && access(board_path(path).c_str(), F_OK) == 0 ? 1 : 0;
}

void status_display_update(tarnel_t *) {}


// Model 13 answers 1 without touching the pin; other models return whatever the read of pin 115
// gives, unfiltered.
int IsRearCamDetached(void) { return g_ModelName == 13 ? 1 : zv_gpio_read(115); }


