// The settings record on NAND and the SD card, its defaults, validation and
// application, and the start-up services kept with it: debug markers, the
// card speed test, the clock from timeset.cfg, the RTC, the device serial
// number and the removal of consumed firmware images.
#pragma once
#include <mutex>
#include "config_data.h"

#include <atomic>
#include <cstddef>

// The built-in card-0 shares (always, event, motion, in %) of the two-slot
// layout, where event clips go to the microSD card.
enum { CFG_TWO_SLOT_ALWAYS = 70, CFG_TWO_SLOT_EVENT = 0, CFG_TWO_SLOT_MOTION = 30 };

struct CbbContext;
struct tarnel_t;

// The built-in Wi-Fi passphrase is a build setting (CMake cache variable
// CBB_WIFI_DEFAULT_PASSPHRASE).
#ifndef CBB_WIFI_DEFAULT_PASSPHRASE
#error "CBB_WIFI_DEFAULT_PASSPHRASE comes from the build"
#endif
static_assert(sizeof(CBB_WIFI_DEFAULT_PASSPHRASE) >= 9 && sizeof(CBB_WIFI_DEFAULT_PASSPHRASE) <= 16,
              "the default passphrase has 8 to 15 characters");

#define CFG_NANDFILE_PATH "/mnt/nand/config.bin"
#define CFG_SDFILE_PATH "/mnt/mmc/config.bin"

// The lock under which the live settings record is changed outside the
// message task (keys) and copied for a save.
std::mutex &zv_settings_lock(void);

// A field of the live settings record read on a thread other than the one
// changing it: under the settings lock.
template <typename T> T zv_settings_read(const T &field)
{
    std::lock_guard<std::mutex> hold(zv_settings_lock());
    return field;
}

// A field of the live settings record changed while other threads read it.
template <typename T, typename V> void zv_settings_write(T &field, V value)
{
    std::lock_guard<std::mutex> hold(zv_settings_lock());
    field = static_cast<T>(value);
}

// For a thread that reads several fields: the live record copied into snap
// under the lock. &snap, or null when there is no record.
inline const CONFIG_DATA *zv_settings_snapshot(const CONFIG_DATA *cfg, CONFIG_DATA *snap)
{
    if (!cfg)
        return nullptr;
    *snap = zv_settings_read(*cfg);
    return snap;
}

// Makes the live record equal to fresh under the settings lock, writing
// only the words that change: a thread reading a setting that stays as it
// was never meets the replacement.
void zv_settings_replace(CONFIG_DATA *live, const CONFIG_DATA &fresh);

// Replacing the live record and applying it happen one at a time: the
// message task's replacement never meets the save worker's apply.
std::mutex &zv_settings_apply_lock(void);

// ---- record: defaults and validation ----

// Fills the model's default set, stores it on NAND. 0, or -3 for a null record.
int load_default_data2(CONFIG_DATA *cfg);
// The daemon's rule set: 1 when nothing (counted) was repaired, else 0.
int isValid_config_data(CONFIG_DATA *cfg);

// ---- files ----

// Writes the buffer power-safe. 0, or -1 when the file cannot be written
// completely (the old file then stays as it was).
int ZV_WriteFile(const char *path, const void *data, size_t len, int sync);
int ZV_WriteFileSync(const char *path, const void *data, size_t len);
int WriteConfigToSD(const CONFIG_DATA *cfg);
// Store the record when the file differs: 0 rewritten or equal, -5 no file
// existed (written all the same), -3 null record.
int SaveConfigToNand(const CONFIG_DATA *cfg, int sync);
int SaveConfigToSD(const CONFIG_DATA *cfg, int sync);
// Validates, stamps and stores on both copies; the SD result (-5 written
// anew), or -1 when a copy could not be written.
int save_config_data(CONFIG_DATA *cfg, int sync);
// 0 valid file read, -5 no file, -1 rejected (and deleted), -3 null record.
int LoadConfigFromNand(CONFIG_DATA *cfg);
// NAND copy, else the default set. 0, or -3.
int load_default_data(CONFIG_DATA *cfg);
// Full start-up load (SD copy first); write_sd when the SD card is usable.
int load_config_data(CONFIG_DATA *cfg, int write_sd);

// ---- application ----

int apply_config_data(CONFIG_DATA *cfg);
// Applies and saves the device context's record after a client changed it.
// 0, or -1 when the record could not be written.
int doTest_ConfigCommon(int sync);
// Copies the video settings of the environment record into the settings.
int updateZVConfigfromEnvp(CbbContext *ctx);
// Prints the record.
void dump_config_data(const CONFIG_DATA *cfg);
// Front bit rate (bit/s) of a quality index on this model.
int zv_front_bitrate(int quality);
// Forgets what was applied, as at process start (tests).
void zv_config_reset_apply_cache(void);

// ---- start-up services ----

// Marker files of start-up: wifi_erase.txt drops the NAND settings;
// config_erase.txt drops every settings copy and restarts the device.
// Each returns 1 when its marker was present, else 0.
int zv_check_wifi_erase(void);
int zv_check_config_erase(tarnel_t *ctx);

int load_debug_file(CONFIG_DATA *cfg);
void zv_card_speed_test(void);
// 1 when there is no timeset.cfg, else 0 (the file is consumed).
int LoadTimeSetConfigFile(void);
// Waits for the RTC to run; 0, or -1 in test mode when it does not.
int hwclockGet(tarnel_t *ctx);
void SetRTCToInitTime(void);
// The year in an "hwclock -r" line (the fourth word after the weekday).
int zv_hwclock_year(const char *line);
// The device serial number (0 when none); also kept as g_dev_serial.
unsigned LoadSerialNumber(void);
// Deletes the consumed firmware image of this model: 1 found, 0 not.
int beFirmeware(void);
int noop_init(void);

// Run-time flag of the GPS debug marker file.
extern std::atomic<int> g_debug_gps;
