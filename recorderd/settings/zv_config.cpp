/*
 * Loads, checks, repairs and stores the settings record, kept as one file on the SD card and one
 * in NAND. Loading tries the card first, then NAND, then built-in defaults; it fills a private
 * record, copies that over the live one under the settings lock and then applies it. Saving goes
 * the other way: the live record is repaired, stamped and copied under the lock, and the copy is
 * written to both places after the lock is released.
 */
#include "zv_config.h"

#include "zv_fileutil.h"
#include "zv_model.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "devices.h"

#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstring>

namespace {

const size_t kCfgSize = sizeof(CONFIG_DATA);

// Must come after the last field change, since any later edit can make the check word stale.
void stamp(CONFIG_DATA *cfg)
{
    cfg->cfg_ver = CONFIG_DATA_VERSION;
    cfg->checksum = config_checksum(cfg);
}

// The version needs its own comparison because the check word does not cover it.
bool image_valid(const CONFIG_DATA *cfg)
{
    return cfg->cfg_ver == CONFIG_DATA_VERSION && cfg->checksum == config_checksum(cfg);
}

// Reads a settings file. Returns the byte count (one more than the record
// when the file is longer), or -1 when there is none.
long read_config_file(const char *path, CONFIG_DATA *out)
{
    // The extra byte reveals an oversized file: anything longer than 428 bytes reads as 429 and
    // fails the callers' size test.
    unsigned char buf[sizeof(CONFIG_DATA) + 1];
    long n = zv_read_file(path, buf, sizeof(buf));
    // An empty file copies nothing and a short one only its first bytes, so the caller must look
    // at the count before using the record.
    if (n > 0)
        memcpy(out, buf, (size_t)n < kCfgSize ? (size_t)n : kCfgSize);
    return n;
}

// Clearing the whole field first removes the tail of a longer old text, so equal texts always give
// equal bytes. A text as long as the field is stored without a terminator.
void copy_text(char *field, size_t size, const char *text)
{
    memset(field, 0, size);
    memcpy(field, text, strnlen(text, size));
}

void set_shares(CONFIG_DATA *cfg, uint32_t always, uint32_t event, uint32_t motion)
{
    cfg->sd_mem_always_ratio = always;
    cfg->sd_mem_event_ratio = event;
    cfg->sd_mem_motion_ratio = motion;
}

// The model tests come before the feature flag, so a listed model keeps its split whatever
// g_EventSDSaveFunc says: ID_ZT_Petrel gets 90/10/0 even with the flag set.
void default_shares(CONFIG_DATA *cfg)
{
    int m = g_ModelName;
    if (m == ID_ZT_Warbler || m == ID_ZT_Avocet || m == ID_ZT_Bunting || m == ID_ZT_Ibis)
        set_shares(cfg, 70, 10, 20);
    else if (m == ID_ZT_Petrel)
        set_shares(cfg, 90, 10, 0);
    else if (g_EventSDSaveFunc)
        set_shares(cfg, 70, 10, 20);
    else
        set_shares(cfg, CFG_TWO_SLOT_ALWAYS, CFG_TWO_SLOT_EVENT, CFG_TWO_SLOT_MOTION);
}

void default_brand(CONFIG_DATA *cfg)
{
    const char *plate = g_HWUmbravex ? "Umbravex" : g_HWTovi ? "Tovi" : "Zantu";
    const char *ssid = g_HWUmbravex ? "Umbravex" : g_HWTovi ? "ToviD" : "ZantuD";
    copy_text(cfg->plate8, sizeof(cfg->plate8), plate);
    // Without the Wi-Fi function, the name and password stay as the record already had them.
    if (g_HWWifiFunc) {
        copy_text(cfg->wifi_ssid, sizeof(cfg->wifi_ssid), ssid);
        copy_text(cfg->wifi_password, sizeof(cfg->wifi_password), CBB_WIFI_DEFAULT_PASSPHRASE);
    }
}

void default_audio_video(CONFIG_DATA *cfg)
{
    cfg->disp_segment_mode = 1;
    cfg->sd_mem_always_reserv = g_HWUmbravex ? 12000 : 12100;
    cfg->sd_mem_event_reserv = 0;
    cfg->sd_mem_motion_reserv = 0;
    cfg->aud_enable = 3, cfg->aud_codec_type = 0, cfg->aud_sampling_freq = 1, cfg->aud_bitrate = 1;
    cfg->aud_input_vol = 3, cfg->aud_output_vol = 2;
    cfg->vid_enc_res = 0, cfg->vid_enc_bitrate = 2, cfg->vid_framerate = 0, cfg->vid_brightness = 2;
    cfg->vid_contrast = 128, cfg->vid_saturation = 128, cfg->vid_sharpness = 2, cfg->vid_hue = 2;
    cfg->vid_enc_bitrate_R = 1, cfg->vid_brightness_R = 2, cfg->vid_sharpness_R = 2;
}

void default_sensors(CONFIG_DATA *cfg)
{
    bool m23 = g_ModelName == ID_ZT_Ibis;
    cfg->gsen_x_threshold = m23 ? 40 : 50;
    cfg->gsen_y_threshold = m23 ? 40 : 45;
    cfg->gsen_z_threshold = m23 ? 40 : 45;
    cfg->always_mode_timeout = 10;
    cfg->parkmode_x_threshold = 8, cfg->parkmode_y_threshold = 8, cfg->parkmode_z_threshold = 8;
    cfg->motionCValue_1080P = 3, cfg->motionCValue_720P = 3, cfg->motionBlock = 96;
    cfg->high_temp_threshold = 97, cfg->high_temp_duration = 3600;
    cfg->EcoDriver_flag = 2, cfg->safe_temp_duration = 60, cfg->composite_mode = 0, cfg->osd_option = 0;
    cfg->osd_speed_flag = 1, cfg->osd_plate_flag = 1, cfg->speed_disp_unit = 0;
    cfg->time_gmt = 28, cfg->summer_time = 0, cfg->nodriving_day = 0;
}

void default_modes(CONFIG_DATA *cfg)
{
    cfg->auto_drive_in_mode_on = 1, cfg->auto_park_in_mode_on = 1, cfg->motion_detect_mode_on = 1;
    cfg->event_only_mode_on = 0, cfg->g_sensor_enable = 1, cfg->audio_mux_enable = 1;
    cfg->safe_temp_mode_on = 1, cfg->alarm_ontime_flag = 1, cfg->ongps_flag = 1;
    cfg->drivingSecurity = 60, cfg->parkingSecurity = 20, cfg->SaveDuration = 0x12, cfg->MemConfig = 1;
    cfg->BrightnessFixed = 3000, cfg->DayTime = 1, cfg->NightTime = 0, cfg->Brightness1 = 0;
    cfg->ledoff = 0, cfg->flicker_50Hz = 0;
}

void default_display_and_rear(CONFIG_DATA *cfg)
{
    cfg->lcd_autopoweroff = 2, cfg->lcd_brightness = 2, cfg->lcd_screensaver = 0, cfg->parking_rear_off = 0;
    cfg->sd2_mem_always_ratio = 1, cfg->sd2_mem_event_ratio = 98, cfg->sd2_mem_motion_ratio = 1;
    cfg->flip_video = 0, cfg->parking_alram = 1, cfg->rear_framerate = 0, cfg->motion_zone = 0;
    cfg->rear_motionBlock = 96, cfg->ledoff_rear = 0;
    cfg->filesize_3min = g_ModelName == ID_ZT_Ibis ? 2 : 1;
    cfg->lcd_pip_mode = 0, cfg->always_motion_sel = 0, cfg->lcd_nightmode = 1, cfg->bUseCPL = 0;
    cfg->Select_RearTinting = 0, cfg->CableVoltCorr = 4, cfg->AutoFormat = 0, cfg->wifi_channel = 0;
    cfg->External_RearLedOn = 0, cfg->bUseIrFilter = 0, cfg->bNotUsePreEvent = 0;
    cfg->ADAS_Car = 0, cfg->ADAS_LDWS_Speed = 50, cfg->ADAS_FCWS_Speed = 30, cfg->ADAS_FCMD_Enable = 1;
    cfg->ADAS_LDWS_Sens = 2, cfg->ADAS_FCWS_Sens = 2;
    cfg->debug_mode = 1;
}

enum Store { STORE_NAND, STORE_SD };

void store_log(Store where, const char *why)
{
    printf(where == STORE_NAND ? "Write config_data to NAND because %s !!\n" : "Write config_data to SD because %s !!\n",
           why);
}

// Stores the record when the file is missing, damaged or different.
int save_config_copy(const CONFIG_DATA *cfg, int sync, Store where)
{
    if (!cfg)
        return -3;
    const char *path = where == STORE_NAND ? CFG_NANDFILE_PATH : CFG_SDFILE_PATH;
    CONFIG_DATA stored;
    memset(&stored, 0, sizeof(stored));
    long n = read_config_file(path, &stored);
    int w = 0; // -1 once a write failed
    // -5 means the file was absent and has now been created; it is not a write failure, which is
    // -1.
    if (n < 0) {
        w = ZV_WriteFile(path, cfg, kCfgSize, sync);
        store_log(where, where == STORE_NAND ? "not found Nand file" : "not found SD file");
        return w < 0 ? -1 : -5;
    }
    // The new image replaces the old one by rename: there is never a moment
    // without a valid file, so the old one is not deleted first.
    if (n != (long)kCfgSize) {
        w = ZV_WriteFile(path, cfg, kCfgSize, sync);
        store_log(where, "Size Err");
    } else if (!image_valid(&stored)) {
        w = ZV_WriteFile(path, cfg, kCfgSize, sync);
        // An identical record is not written again, which spares the flash. Comparing raw bytes
        // works because the struct has no padding.
        store_log(where, "Checksum Err");
    } else if (memcmp(&stored, cfg, kCfgSize) == 0) {
        printf(where == STORE_NAND ? "No Write config_data to NAND because No Change !!\n"
                                   : "No Write config_data to SD because No Change !!\n");
    } else {
        w = ZV_WriteFile(path, cfg, kCfgSize, sync);
        store_log(where, "Change");
    }
    return w < 0 ? -1 : 0;
}

} // namespace

// Repairs cfg in place, and a result of 0 means something changed, so the check word must then be
// recomputed.
int isValid_config_data(CONFIG_DATA *cfg)
{
    ConfigRuleParams p = {CONFIG_RULES_DAEMON, g_ModelName.load(), g_HWUmbravex.load()};
    return config_check_rules(cfg, &p);
}

// Stamps after all the default groups, then stores to NAND. A return of 0 means the record in
// memory is filled; the result of the NAND write is not passed on.
int load_default_data2(CONFIG_DATA *cfg)
{
    if (!cfg)
        return -3;
    default_shares(cfg);
    default_audio_video(cfg);
    default_sensors(cfg);
    default_modes(cfg);
    default_display_and_rear(cfg);
    default_brand(cfg);
    stamp(cfg);
    printf("Load Default Data\n");
    SaveConfigToNand(cfg, 1);
    return 0;
}

// The unnamed last argument has no effect here, so callers get the same write whichever sync value
// they pass.
int ZV_WriteFile(const char *path, const void *data, size_t len, int)
{
    auto t0 = std::chrono::steady_clock::now();
    // Always synced: the record must survive a power cut right after a save.
    int r = zv_write_file(path, data, len);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    if (r != 0) {
        CBB_ERR("zv_config", "[ZV_WriteFile]%s write fail.\n", path);
        return -1;
    }
    CBB_LOG("fclose Time %lldms\n\n", (long long)ms);
    return 0;
}

int ZV_WriteFileSync(const char *path, const void *data, size_t len) { return ZV_WriteFile(path, data, len, 1); }

// Writes without comparing, unlike SaveConfigToSD, which first reads the stored file and skips an
// unchanged one.
int WriteConfigToSD(const CONFIG_DATA *cfg)
{
    return cfg ? ZV_WriteFileSync(CFG_SDFILE_PATH, cfg, kCfgSize) : -3;
}

int SaveConfigToNand(const CONFIG_DATA *cfg, int sync) { return save_config_copy(cfg, sync, STORE_NAND); }

int SaveConfigToSD(const CONFIG_DATA *cfg, int sync) { return save_config_copy(cfg, sync, STORE_SD); }

std::mutex &zv_settings_lock(void)
{
    // A function-local static is built on first use, and the language makes that thread-safe, so
    // the lock is ready even for callers that run during static initialisation.
    static std::mutex lock;
    return lock;
}

// Writes only the words that differ, so unchanged settings are never touched under a concurrent
// reader. It takes the settings lock itself; a caller already holding that non-recursive mutex
// would deadlock.
void zv_settings_replace(CONFIG_DATA *live, const CONFIG_DATA &fresh)
{
    // The loop steps by 4 and its last step covers bytes 424 to 427; a size that is not a multiple
    // of 4 would make it run past the end.
    static_assert(sizeof(CONFIG_DATA) % 4 == 0, "whole words");
    unsigned char *to = reinterpret_cast<unsigned char *>(live);
    const unsigned char *from = reinterpret_cast<const unsigned char *>(&fresh);
    std::lock_guard<std::mutex> hold(zv_settings_lock());
    for (size_t at = 0; at < sizeof(CONFIG_DATA); at += 4)
        if (memcmp(to + at, from + at, 4) != 0)
            memcpy(to + at, from + at, 4);
}

int save_config_data(CONFIG_DATA *cfg, int sync)
{
    if (!cfg)
        return -3;
    // The record is stamped and written as one copy taken under the settings
    // lock, so a change made meanwhile (a key) never meets a stale check word.
    CONFIG_DATA copy;
    {
        std::lock_guard<std::mutex> lk(zv_settings_lock());
        // The result can be ignored because the record is stamped next, whether or not a rule
        // repaired something.
        isValid_config_data(cfg);
        stamp(cfg);
        copy = *cfg;
    }
    // The file writes happen outside the lock, so a slow card does not hold up threads waiting for
    // the settings.
    int nand = SaveConfigToNand(&copy, sync);
    int sd = SaveConfigToSD(&copy, sync);
    // A NAND write failure takes priority; otherwise the card's result is returned. So NAND 0 with
    // a newly created card file gives -5, not 0.
    return nand == -1 ? -1 : sd;
}

// Stricter than the card path: a NAND record that breaks a rule is deleted and refused, not kept
// in its repaired form. On failure cfg may already hold the rejected data, so the caller must
// refill it, as load_default_data does.
int LoadConfigFromNand(CONFIG_DATA *cfg)
{
    if (!cfg)
        return -3;
    long n = read_config_file(CFG_NANDFILE_PATH, cfg);
    if (n < 0)
        return -5;
    printf("[LoadConfigFromNand]loading\n");
    if (n != (long)kCfgSize) {
        printf("[LoadConfigFromNand]unlink(CFG_NANDFILE_PATH) by size diff\n");
        zv_unlink(CFG_NANDFILE_PATH);
        return -1;
    }
    if (!image_valid(cfg)) {
        printf("[LoadConfigFromNand]unlink(CFG_NANDFILE_PATH) by checksum\n");
        zv_unlink(CFG_NANDFILE_PATH);
        return -1;
    }
    if (isValid_config_data(cfg) == 0) {
        zv_unlink(CFG_NANDFILE_PATH);
        printf("[LoadConfigFromNand]delete Nand Config because Invalid Data\n");
        return -1;
    }
    printf("[LoadConfigFromNand]loading from Nand OK !\n");
    return 0;
}

int load_default_data(CONFIG_DATA *cfg)
{
    if (!cfg)
        return -3;
    if (LoadConfigFromNand(cfg) != 0)
        load_default_data2(cfg);
    return 0;
}

namespace {

// Fills cfg from the best source available. write_sd decides whether a missing or damaged card
// file is replaced, but a record repaired by the rules goes back to the card regardless.
void read_config_into(CONFIG_DATA *cfg, int write_sd)
{
    memset(cfg, 0, kCfgSize);
    long n = read_config_file(CFG_SDFILE_PATH, cfg);
    printf("[load_config_data]f_config_file=%d nWrite=%d\n", n < 0 ? -1 : 1, write_sd);
    if (n < 0) {
        load_default_data(cfg);
        if (write_sd)
            WriteConfigToSD(cfg);
    } else if (n < (long)kCfgSize) {
        printf("[load_config_data]bytesRead=%d sizeof(CONFIG_DATA)=%d\n", (int)n, (int)kCfgSize);
        // Drops the partial record before falling back to NAND or the defaults.
        memset(cfg, 0, kCfgSize);
        load_default_data(cfg);
    } else {
        uint16_t sum = config_checksum(cfg);
        printf("[load_config_data]checksum=%x config_data->checksum=%x cfg_ver=%x\n", sum, cfg->checksum,
               cfg->cfg_ver);
        // The count is 428 or 429 here, so the size test turns away a longer file even when its
        // first 428 bytes are a valid record.
        if (n == (long)kCfgSize && image_valid(cfg)) {
            printf("[load_config_data] ok \n");
            if (isValid_config_data(cfg) == 0) {
                // Only the check word needs renewing, since image_valid has already confirmed the
                // version.
                cfg->checksum = config_checksum(cfg);
                WriteConfigToSD(cfg);
                printf("[load_config_data] re-write config.bin to SD becasue isValid_config_data \n");
            }
            // A good card record is mirrored to NAND, so the same settings are there when the card
            // is missing later.
            SaveConfigToNand(cfg, 1);
        } else {
            printf("[save_default_data] ok \n");
            load_default_data(cfg);
            if (write_sd) {
                WriteConfigToSD(cfg);
                printf("write SD Card because sd card checksum err \n");
            }
        }
    }
}

} // namespace

// The slow file reading is done before any lock is taken. The apply lock is then the outer one and
// the settings lock the inner one; taking them in the opposite order elsewhere could deadlock.
int load_config_data(CONFIG_DATA *cfg, int write_sd)
{
    if (!cfg)
        return -3;
    // Read aside and handed over whole: the other threads read the live
    // record and must never see it cleared or half read.
    CONFIG_DATA fresh;
    read_config_into(&fresh, write_sd);
    // A card's reload on the storage task: never beside the message task's
    // replacement or the save worker's apply.
    std::lock_guard<std::mutex> one(zv_settings_apply_lock());
    // The settings lock is released again when this returns, while the apply lock stays held
    // through apply_config_data, so replacing and applying act as one step for others that take
    // the apply lock.
    zv_settings_replace(cfg, fresh);
    return apply_config_data(cfg);
}

int noop_init(void) { return 0; }
