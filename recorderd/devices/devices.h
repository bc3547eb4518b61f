// The device layer's shared records (device context, g-sensor sample,
// GPS/OBD record), its state words and the services that the core, settings,
// storage and system-data modules call. Each is defined in the device module
// that owns it.
#pragma once
#include "config_data.h"
#include "jx_queue.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct CbbEnv;
struct TopCtrlThread;
struct JxIndicateData;
struct JxKeyscanData;

// The 24-byte g-sensor sample {code, time stamp, x, y, z, temperature}.
struct GSensorSample {
    int32_t code;
    int32_t ts;
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t temp;
};
static_assert(sizeof(GSensorSample) == 24, "g-sensor sample is 24 bytes");

// The 616-byte GPS/OBD record (also the payload of recording record 205).
#pragma pack(push, 4)
struct gps_obd_record {
    int32_t type;
    uint32_t ts;
    int32_t text_len;
    int32_t fix;
    double latitude;
    double longitude;
    char lat_hemi;
    char lon_hemi;
    char speed_unit;
    char zero;
    char text[508];
    int32_t obd[16]; // SPD .. BAV in the order of the broadcast-content command
    int32_t VER;
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(gps_obd_record) == 616, "GPS/OBD record is 616 bytes");
static_assert(offsetof(gps_obd_record, latitude) == 16, "latitude");
static_assert(offsetof(gps_obd_record, text) == 36, "text");
static_assert(offsetof(gps_obd_record, obd) == 544, "obd values");
static_assert(offsetof(gps_obd_record, VER) == 608, "VER");
// The GPS and the OBD parsers both write the record and copy it whole for
// the recordings: each parser pass holds this lock, and so does a reader of
// its position on another thread.
std::mutex &gps_record_lock(void);
enum {
    OBD_SPD,
    OBD_RPM,
    OBD_TDO,
    OBD_BAT,
    OBD_ACP,
    OBD_FBK,
    OBD_RLL,
    OBD_LLL,
    OBD_SWA,
    OBD_SBT,
    OBD_GEL,
    OBD_GEP,
    OBD_SBK,
    OBD_TPA,
    OBD_ABT,
    OBD_BAV,
    OBD_ITEMS,
    OBD_TDD = OBD_TDO // the trip distance as the driving-information files name it
};

// The record's OBD words are written by the OBD parser and read by other
// threads without a lock (a reader may mix two broadcasts): single-word
// atomic loads and stores keep that free of data races.
inline int32_t rec_word(const int32_t &w) { return __atomic_load_n(&w, __ATOMIC_RELAXED); }
inline void rec_word_set(int32_t &w, int32_t v) { __atomic_store_n(&w, v, __ATOMIC_RELAXED); }

struct jx_gps_data;

// The device context (one record, made by top_ctrl_context_init).
struct tarnel_t {
    CONFIG_DATA *p_sys_config;
    std::atomic<int> power_down;
    std::atomic<int> shutdown;
    std::atomic<int> restart_pending;
    std::atomic<int> quit;
    JxQueue *p_q_key;
    JxQueue *p_q_gps_raw;
    JxQueue *p_q_obd_raw;
    JxQueue *p_q_audioplay_cmd;
    GSensorSample *p_gsensor_data;
    gps_obd_record *p_gps_data;
    std::atomic<int> gps_enable;
    std::atomic<int> gps_power_off;
    // 0xFFFF nothing yet, 0 no fix, 1 fix, 2 receiver silent or switched off
    std::atomic<int> gps_signal_valid;
    std::atomic<int> gps_speed;    // km/h or mph, 0xFFFF before the first fix
    std::atomic<int> gps_distance; // 0.1 km or 0.1 mile since start-up
    std::atomic<int> obd_connected;
    std::atomic<int> obd_error;
    std::atomic<int> adc_value; // tenths of a volt
    // The indicator mode and RL_Mode (display and voice switches) of the
    // indicator record, kept here so they outlive the indicator thread.
    std::atomic<int> indicate_mode;
    std::atomic<int> voice_off;
    TopCtrlThread *p_top_ctrl;
    JxIndicateData *p_jx_indicate_data;
    JxKeyscanData *p_jx_keyscan;
    char wifi_ssid[16];
    char wifi_pass[16];
    std::atomic<int> wifi_powered;
    jx_gps_data *p_jx_gps_data; // the GPS and OBD threads' device record
    CbbEnv *env;
};

extern std::atomic<tarnel_t *> g_p_tarnel_cntxt;
// One OBD value of the daemon's GPS/OBD record (0 before the record exists).
int32_t obd_value(int item);

// Shared state words of the device code.
extern std::atomic<int> gPlayMode;
extern std::atomic<int> event_block_count;
extern std::atomic<int> event_lock_count;
extern std::atomic<int> gsensor_ready_count;
extern std::atomic<int> g_firstparkingcount;
extern std::atomic<int> bParkingReady;
extern std::atomic<int> reqConfig_rearcam;
extern std::atomic<int> system_rearcam_connect;
extern std::atomic<int> g_rear_on_count;
extern std::atomic<int> gui_ready_flag;
extern std::atomic<int> gui_init_flag;
extern std::atomic<int> lcd_onoff_count;
extern std::atomic<int> req_config_save;
extern std::atomic<int> req_preview_save;
extern std::atomic<int> req_screen_cal;
extern std::atomic<int> wifi_cmd;
extern std::atomic<int> wifi_restart_req;
// The g-sensor calibration request of system command 729 (the dormant
// calibration timer serves it).
extern std::atomic<int> req_adas_gsensor_cal;
extern std::atomic<int> reboot_in_progress;
extern std::atomic<int> fw_reboot_count;
extern std::atomic<int> bWifiOn;
extern std::atomic<int> wifi_start_count;
extern std::atomic<int> g_wifidongle_state;
extern std::atomic<int> g_high_temp_threshold;
extern std::atomic<int> g_safe_temp_threshold;
extern std::atomic<int> g_ledoff;
extern std::atomic<int> g_front_motion_enable;
extern std::atomic<int> g_rear_motion_enable;
// Run-time values the settings application derives from the settings record.
extern std::atomic<int> real_block_motion;     // front motion threshold
extern std::atomic<int> real_block_motion720p; // rear motion threshold
extern std::atomic<int> g_rear_event_enable;
extern std::atomic<int> g_rec_seamless_sec; // continuous clip length, seconds
extern std::atomic<int> g_m13_rec_sel;      // model 13: 1 continuous, 2 motion; else 0
extern std::atomic<int> g_ledoff_rear;      // rear indicator LED off
extern std::atomic<int> g_ext_power_on;     // external power in use
extern std::atomic<int> g_park_power_time;  // parking power time, 0 = off
extern std::atomic<int> g_voice_lang;       // voice-guidance language
extern std::atomic<int> g_volt_corr_index;  // cable voltage-loss correction index 0..6
// The RTC's I2C bus is in use (shared with the rear camera on the same bus).
extern std::atomic<int> g_i2c4_busy;
// Rear-camera control link ready (the rear-camera thread has it open).
extern std::atomic<int> rearcam_ctrl_ready;
// The live-view status words kept by the GPS and voltage code (answer of
// system message 706 with the Wi-Fi words above).
struct LcdGpsData {
    std::atomic<int> gps_stat;
    std::atomic<int> gps_speed;
    std::atomic<int> gps_distance;
    std::atomic<int> adc_value;
    std::atomic<int> TPMS_Valid;
};
extern LcdGpsData lcd_gps_data;
// Recording mode word kept by the recording-mode machine (0 driving, 1 parking).
extern std::atomic<int> rec_mode;
// Counters and flags that recording control shares with the g-sensor and
// rear-camera code (50-ms ticks where they count).
extern std::atomic<int> front_motion_block_count;
extern std::atomic<int> rear_motion_block_count;
extern std::atomic<int> deferred_event_count;   // pending-shock countdown
extern std::atomic<int> event_disp_count;       // "recording" display of an event
extern std::atomic<int> front_motion_disp_count;
extern std::atomic<int> rear_motion_disp_count;
extern std::atomic<int> rec_restart_hold;    // shocks ignored while it runs
extern std::atomic<int> gsensor_mux_started;    // samples go into the recordings
extern std::atomic<int> RearCamInitialComplete; // rear-camera state, -1 off
extern std::atomic<int> rearcam_parking_req;
extern std::atomic<int> rearcam_driving_req;
enum { INDICATE_STATE_WORDS = 8 };
// 0/1 record status front/rear, 2 download, 3 streaming, 4 video on demand,
// 5 firmware blink.
extern std::atomic<int> indicate_state[INDICATE_STATE_WORDS];
// Rear-camera version text: a byte followed by the version characters.
extern char RearCam_Version[8];
// 1 while the recording quality is lowered for Wi-Fi streaming.
extern std::atomic<int> g_wifi_24fps;

// GPIO, registers and timing.
int zv_gpio_write(int pin, int level);
int zv_gpio_read(int pin);
int zv_reg_write8(unsigned address, unsigned value);
int zv_gpio_write32(unsigned address, unsigned value);
int SetUart1PinMux(int on);
int jx_msleep(int ms);

// Indicator, voice and keys.
int jx_indicate_init(tarnel_t *ctx);
int jx_indicate_deinit(tarnel_t *ctx);
void set_indicate_mode(tarnel_t *ctx, int mode);
int get_indicate_mode(tarnel_t *ctx);
int AudioVoice(tarnel_t *ctx, int voice_id);
int PlayVoice(int voice_id);
int voice_play_request(tarnel_t *ctx, int voice_id, int priority);
int voice_playback_by_idx(tarnel_t *ctx, int index);
int voice_set_input_gain(tarnel_t *ctx, int gain);
int voice_set_output_gain(tarnel_t *ctx, int gain);
int voice_set_input_mute(tarnel_t *ctx, int mute);
int voice_set_output_mute(tarnel_t *ctx, int mute);
int wave_file_play(const char *name);
int jx_keyscan_init(tarnel_t *ctx);
int jx_keyscan_deinit(tarnel_t *ctx);
int key_queue_pop(tarnel_t *ctx);
void jx_led1_onoff(int on);
void jx_led2_onoff(int on);

// Device context and supervision threads.
tarnel_t *top_ctrl_context_init(void);
void top_ctrl_context_free(tarnel_t *ctx);
int top_ctrl_thread_init(tarnel_t *ctx);
int top_ctrl_thread_deinit(tarnel_t *ctx);
void ZV_System_Check(int mode);
int osd_update_status_text(tarnel_t *ctx);
int rec_status_refresh(tarnel_t *ctx, int unused1, int unused2, int unused3, int no_supply);
void MonitorRecord(void);
int ConfigSave_thread_start(tarnel_t *ctx);
void ConfigSave_thread_stop(void);
int get_rec_mode(void);
int get_play_mode(void);
void get_gsensor_data(tarnel_t *ctx);
// The event channel as the g-sensor code opens it: the id when it was open
// already, 0 when just created, -1 on failure.
int gsensor_queue_open(void);
// Sends an event bit (128 collision, 256 parking, 512 driving, 1024/2048
// motion) to the event manager: 0 sent (or no queue), -1 masked.
int Evt_send_cmd_event(int evt);
// The shock comparison of one record-mode pass: 1 when a trigger is left
// undispatched (the three further arguments are not used).
int gSensorDataCompare(tarnel_t *ctx, int unused1, int unused2, int unused3);
void AdSrv(tarnel_t *ctx, int count);
// count != 0: reads the slots only and returns the second one's level (-1
// when the driver fails a read); 0: the full check.
int SDCardRemoveCheck(int count);
void FcmdRefer_Reset(void);
void LoadFcmdReferFromNand(void);

// Power and reboot.
void umount_nand_and_reboot(tarnel_t *ctx);
int AV_Off(void);
void ToReboot(void);
int RebootSrv(int errcode, int notify);
void PowerOffSrv(tarnel_t *ctx, int cnt);

// LCD.
int SetLcdBackLight(int level);
void LCDOnOff_HighTemp(void);

// GPS, OBD and speed-camera alerts.
int gps_init_stub(void);
int jx_gps_pre_init(tarnel_t *ctx);
int jx_obd_pre_init(tarnel_t *ctx);
int jx_gps_init(tarnel_t *ctx);
int jx_obd_init(tarnel_t *ctx);
int jx_gps_deinit(tarnel_t *ctx);
int jx_obd_deinit(tarnel_t *ctx);
void obd_request_reinit(int value);
void hwclockSet(void);
int onGPS_thread_init(tarnel_t *ctx);
int onGPS_UpdateDB(int x);

// Rear camera.
void InitWren(int x);
void RearCam_ISPCheck(void);
int RearCam_thread_init(int x);
int RearCam_thread_deinit(void);
int RearCamI2C_ISPnone_PowerOff(int ignored);
void InitTP2825(void);
int ReadTP2825(int reg);

// Wi-Fi.
int wifi_set_ssid(const char *name);
int wifi_set_passphrase(const char *passphrase);
int wifi_init_ssid(char *buffer);
int read_hostapd_conf(char *buffer32);
void ChangeBestCh(int *channel);
void getBestChannel(void);
void wifi_download_reset(void);
// 0; -1 without a context, -4 when the thread cannot be created (logged).
int zv_wifi_init(tarnel_t *ctx);
void Set_WIFI_OnOff_Sub(int on);
void WIFIonIfYouCan(void);
// Start-up rules for a stored or received SSID and passphrase.
int ZntWifiSsidValid(const char ssid[16]);
int ZntWifiPassphraseValid(const char pass[16]);

// ADAS and plate recognition.
int AdasThrInit(void);
void setUlmo_PlateHeight(void);
// Plate photos wanted: 1 event photos (a collision recording started),
// 2 plain photos (a motion recording started); the plate step clears it.
extern std::atomic<int> g_req_plate_save;
void Ldws_Proc(void);
