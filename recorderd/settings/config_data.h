// The settings record: the single record of user settings, the same 428-byte
// image in memory, in the config.bin files and on the system-message channel.
// Little-endian, no padding.
#pragma once
#include <cstddef>
#include <cstdint>

// Pins down the settings record byte by byte and declares the two operations that run over it, the
// check word and the rule check. A stored record is accepted when cfg_ver equals
// CONFIG_DATA_VERSION and checksum equals config_checksum; the field rules run after that. A rule
// repair changes fields but not the check word, so whoever calls config_check_rules must recompute
// it before storing the record. The constants depend on each other: 107 words of 4 bytes make 428,
// and the static_asserts stop the build when the struct drifts from that size or from a listed
// offset.
enum { CONFIG_DATA_SIZE = 428, CONFIG_DATA_VERSION = 22310, CONFIG_DATA_WORDS = 107 };

// The member order is the file format, so inserting, removing or resizing a member shifts whatever
// follows it and makes stored files unreadable. Each member sits on its natural alignment, which
// is why no packing directive is needed and why whole records can be compared with memcmp. A
// change in layout or meaning needs a new CONFIG_DATA_VERSION, because files with another version
// are refused on load.
struct CONFIG_DATA {
    // Shares word 0 with checksum and so lies outside the check word, which starts at word 1;
    // loaders therefore compare it separately. The load log prints it in hex, where 22310 appears
    // as 5726.
    uint16_t cfg_ver;
    // Being in word 0, it does not feed into its own calculation: storing a new value here leaves
    // the result of config_checksum unchanged.
    uint16_t checksum;
    uint32_t disp_segment_mode;
    // The three sd_mem ratios are shares of one whole. The literal default sets add up to 100, for
    // example 70 + 10 + 20 or 90 + 10 + 0, so change them together.
    uint32_t sd_mem_always_ratio;
    uint32_t sd_mem_event_ratio;
    uint32_t sd_mem_motion_ratio;
    // Defaults to 12100, or 12000 on the third-brand hardware, while the event and motion
    // counterparts start at 0.
    uint32_t sd_mem_always_reserv;
    uint32_t sd_mem_event_reserv;
    uint32_t sd_mem_motion_reserv;
    // Not a plain on/off value despite the name: the default is 3.
    uint32_t aud_enable;
    uint32_t aud_codec_type;
    uint32_t aud_sampling_freq;
    uint32_t aud_bitrate;
    uint32_t aud_input_vol;
    uint32_t aud_output_vol;
    uint32_t vid_enc_res;
    uint32_t vid_enc_bitrate;
    uint32_t vid_framerate;
    uint32_t vid_brightness;
    // Contrast and saturation default to 128, while brightness, sharpness and hue default to 2, so
    // the picture settings do not share one scale.
    uint32_t vid_contrast;
    uint32_t vid_saturation;
    uint32_t vid_sharpness;
    uint32_t vid_hue;
    // The thresholds are signed, unlike most neighbours. Defaults are 50, 45 and 45 for x, y and
    // z, or 40 on each axis for ID_ZT_Ibis.
    int32_t gsen_x_threshold;
    int32_t gsen_y_threshold;
    int32_t gsen_z_threshold;
    uint32_t always_mode_timeout;
    // Separate thresholds from the gsen_ set, with a much lower default of 8 on each axis.
    int32_t parkmode_x_threshold;
    int32_t parkmode_y_threshold;
    int32_t parkmode_z_threshold;
    uint32_t motionCValue_1080P;
    uint32_t motionCValue_720P;
    // Its rear counterpart, rear_motionBlock, has the same default of 96 but sits at offset 320;
    // fixed offsets keep related settings from being grouped together.
    uint32_t motionBlock;
    int32_t high_temp_threshold;
    uint32_t high_temp_duration;
    // Holds more than 0 and 1 despite the name, since the default is 2.
    uint32_t EcoDriver_flag;
    uint32_t safe_temp_duration;
    uint32_t composite_mode;
    uint32_t osd_option;
    int32_t osd_speed_flag;
    int32_t osd_plate_flag;
    uint32_t plate_number;
    uint32_t speed_disp_unit;
    // Signed, with a default of 28; do not treat the stored number as a plain hour offset.
    int32_t time_gmt;
    uint32_t summer_time;
    uint32_t nodriving_day;
    uint32_t auto_drive_in_mode_on;
    uint32_t auto_park_in_mode_on;
    uint32_t motion_detect_mode_on;
    uint32_t event_only_mode_on;
    uint32_t g_sensor_enable;
    uint32_t audio_mux_enable;
    uint32_t safe_temp_mode_on;
    uint32_t alarm_ontime_flag;
    uint32_t ongps_flag;
    uint32_t drivingSecurity;
    uint32_t parkingSecurity;
    // The default is written in hex: 0x12 is 18 in decimal.
    uint32_t SaveDuration;
    uint32_t MemConfig;
    uint32_t BrightnessFixed;
    uint32_t DayTime;
    uint32_t NightTime;
    uint32_t Brightness1;
    uint32_t ledoff;
    uint32_t flicker_50Hz;
    // Text padded with zeros, with no room kept for a terminator: an eight-character plate fills
    // offsets 256 to 263 completely. Read it with a bound of sizeof(plate8), or the read runs on
    // into vid_enc_bitrate_R.
    char plate8[8];
    // The _R fields have their own defaults; this one starts at 1 where vid_enc_bitrate starts at
    // 2.
    uint32_t vid_enc_bitrate_R;
    uint32_t vid_brightness_R;
    uint32_t vid_sharpness_R;
    uint32_t lcd_autopoweroff;
    uint32_t lcd_brightness;
    uint32_t lcd_screensaver;
    uint32_t parking_rear_off;
    // Shares for the second set, again adding up to 100 by default: 1 + 98 + 1.
    uint32_t sd2_mem_always_ratio;
    uint32_t sd2_mem_event_ratio;
    uint32_t sd2_mem_motion_ratio;
    uint32_t flip_video;
    uint32_t parking_alram;
    uint32_t rear_framerate;
    uint32_t motion_zone;
    uint32_t rear_motionBlock;
    uint32_t ledoff_rear;
    // The default is 1, or 2 for ID_ZT_Ibis, so code must not test it as a mere yes or no.
    uint32_t filesize_3min;
    uint32_t lcd_pip_mode;
    uint32_t always_motion_sel;
    uint32_t lcd_nightmode;
    uint32_t size_rear;
    uint32_t bUseCPL;
    uint32_t Select_RearTinting;
    // Follows the same rule as plate8: a name of 16 characters leaves no terminating zero, and
    // wifi_password follows directly. The defaults fill both text fields only on hardware with the
    // Wi-Fi function.
    char wifi_ssid[16];
    char wifi_password[16];
    uint32_t CableVoltCorr;
    uint32_t AutoFormat;
    uint32_t wifi_channel;
    uint32_t FrontMirrorFlip;
    uint32_t External_RearLedOn;
    uint32_t bUseIrFilter;
    uint32_t bNotUsePreEvent;
    // Eight single bytes start here and fill words 104 and 105 exactly, which brings debug_mode
    // back to a 4-byte boundary at 424. Add or drop bytes in groups of four, or the compiler will
    // insert padding.
    uint8_t ADAS_Car;
    uint8_t ADAS_LDWS_Speed;
    uint8_t ADAS_FCWS_Speed;
    uint8_t ADAS_FCMD_Enable;
    uint8_t ADAS_LDWS_Sens;
    uint8_t ADAS_FCWS_Sens;
    // The two dummy bytes hold offsets 422 and 423, completing word 105. They still count in a
    // byte-wise comparison of two records, so a difference here alone makes a save rewrite the
    // file.
    uint8_t dummy0;
    uint8_t dummy1;
    // Word 106, the last one the check word covers.
    uint32_t debug_mode;
};

// Loaders compare the file's byte count with sizeof(CONFIG_DATA), so a change in size would make
// them refuse every file already stored.
static_assert(sizeof(CONFIG_DATA) == CONFIG_DATA_SIZE, "settings record is 428 bytes");
// The size check alone would miss two equally sized members trading places, as the total stays
// 428. Checking each offset catches that, and names the member that moved.
static_assert(offsetof(CONFIG_DATA, cfg_ver) == 0, "cfg_ver");
static_assert(offsetof(CONFIG_DATA, checksum) == 2, "checksum");
// Offset 4 is word 1, where the check word begins; the 4 bytes before it are the version and the
// check word itself.
static_assert(offsetof(CONFIG_DATA, disp_segment_mode) == 4, "disp_segment_mode");
static_assert(offsetof(CONFIG_DATA, sd_mem_always_ratio) == 8, "sd_mem_always_ratio");
static_assert(offsetof(CONFIG_DATA, sd_mem_event_ratio) == 12, "sd_mem_event_ratio");
static_assert(offsetof(CONFIG_DATA, sd_mem_motion_ratio) == 16, "sd_mem_motion_ratio");
static_assert(offsetof(CONFIG_DATA, sd_mem_always_reserv) == 20, "sd_mem_always_reserv");
static_assert(offsetof(CONFIG_DATA, sd_mem_event_reserv) == 24, "sd_mem_event_reserv");
static_assert(offsetof(CONFIG_DATA, sd_mem_motion_reserv) == 28, "sd_mem_motion_reserv");
static_assert(offsetof(CONFIG_DATA, aud_enable) == 32, "aud_enable");
static_assert(offsetof(CONFIG_DATA, aud_codec_type) == 36, "aud_codec_type");
static_assert(offsetof(CONFIG_DATA, aud_sampling_freq) == 40, "aud_sampling_freq");
static_assert(offsetof(CONFIG_DATA, aud_bitrate) == 44, "aud_bitrate");
static_assert(offsetof(CONFIG_DATA, aud_input_vol) == 48, "aud_input_vol");
static_assert(offsetof(CONFIG_DATA, aud_output_vol) == 52, "aud_output_vol");
static_assert(offsetof(CONFIG_DATA, vid_enc_res) == 56, "vid_enc_res");
static_assert(offsetof(CONFIG_DATA, vid_enc_bitrate) == 60, "vid_enc_bitrate");
static_assert(offsetof(CONFIG_DATA, vid_framerate) == 64, "vid_framerate");
static_assert(offsetof(CONFIG_DATA, vid_brightness) == 68, "vid_brightness");
static_assert(offsetof(CONFIG_DATA, vid_contrast) == 72, "vid_contrast");
static_assert(offsetof(CONFIG_DATA, vid_saturation) == 76, "vid_saturation");
static_assert(offsetof(CONFIG_DATA, vid_sharpness) == 80, "vid_sharpness");
static_assert(offsetof(CONFIG_DATA, vid_hue) == 84, "vid_hue");
static_assert(offsetof(CONFIG_DATA, gsen_x_threshold) == 88, "gsen_x_threshold");
static_assert(offsetof(CONFIG_DATA, gsen_y_threshold) == 92, "gsen_y_threshold");
static_assert(offsetof(CONFIG_DATA, gsen_z_threshold) == 96, "gsen_z_threshold");
static_assert(offsetof(CONFIG_DATA, always_mode_timeout) == 100, "always_mode_timeout");
static_assert(offsetof(CONFIG_DATA, parkmode_x_threshold) == 104, "parkmode_x_threshold");
static_assert(offsetof(CONFIG_DATA, parkmode_y_threshold) == 108, "parkmode_y_threshold");
static_assert(offsetof(CONFIG_DATA, parkmode_z_threshold) == 112, "parkmode_z_threshold");
static_assert(offsetof(CONFIG_DATA, motionCValue_1080P) == 116, "motionCValue_1080P");
static_assert(offsetof(CONFIG_DATA, motionCValue_720P) == 120, "motionCValue_720P");
static_assert(offsetof(CONFIG_DATA, motionBlock) == 124, "motionBlock");
static_assert(offsetof(CONFIG_DATA, high_temp_threshold) == 128, "high_temp_threshold");
static_assert(offsetof(CONFIG_DATA, high_temp_duration) == 132, "high_temp_duration");
static_assert(offsetof(CONFIG_DATA, EcoDriver_flag) == 136, "EcoDriver_flag");
static_assert(offsetof(CONFIG_DATA, safe_temp_duration) == 140, "safe_temp_duration");
static_assert(offsetof(CONFIG_DATA, composite_mode) == 144, "composite_mode");
static_assert(offsetof(CONFIG_DATA, osd_option) == 148, "osd_option");
static_assert(offsetof(CONFIG_DATA, osd_speed_flag) == 152, "osd_speed_flag");
static_assert(offsetof(CONFIG_DATA, osd_plate_flag) == 156, "osd_plate_flag");
static_assert(offsetof(CONFIG_DATA, plate_number) == 160, "plate_number");
static_assert(offsetof(CONFIG_DATA, speed_disp_unit) == 164, "speed_disp_unit");
static_assert(offsetof(CONFIG_DATA, time_gmt) == 168, "time_gmt");
static_assert(offsetof(CONFIG_DATA, summer_time) == 172, "summer_time");
static_assert(offsetof(CONFIG_DATA, nodriving_day) == 176, "nodriving_day");
static_assert(offsetof(CONFIG_DATA, auto_drive_in_mode_on) == 180, "auto_drive_in_mode_on");
static_assert(offsetof(CONFIG_DATA, auto_park_in_mode_on) == 184, "auto_park_in_mode_on");
static_assert(offsetof(CONFIG_DATA, motion_detect_mode_on) == 188, "motion_detect_mode_on");
static_assert(offsetof(CONFIG_DATA, event_only_mode_on) == 192, "event_only_mode_on");
static_assert(offsetof(CONFIG_DATA, g_sensor_enable) == 196, "g_sensor_enable");
static_assert(offsetof(CONFIG_DATA, audio_mux_enable) == 200, "audio_mux_enable");
static_assert(offsetof(CONFIG_DATA, safe_temp_mode_on) == 204, "safe_temp_mode_on");
static_assert(offsetof(CONFIG_DATA, alarm_ontime_flag) == 208, "alarm_ontime_flag");
static_assert(offsetof(CONFIG_DATA, ongps_flag) == 212, "ongps_flag");
static_assert(offsetof(CONFIG_DATA, drivingSecurity) == 216, "drivingSecurity");
static_assert(offsetof(CONFIG_DATA, parkingSecurity) == 220, "parkingSecurity");
static_assert(offsetof(CONFIG_DATA, SaveDuration) == 224, "SaveDuration");
static_assert(offsetof(CONFIG_DATA, MemConfig) == 228, "MemConfig");
static_assert(offsetof(CONFIG_DATA, BrightnessFixed) == 232, "BrightnessFixed");
static_assert(offsetof(CONFIG_DATA, DayTime) == 236, "DayTime");
static_assert(offsetof(CONFIG_DATA, NightTime) == 240, "NightTime");
static_assert(offsetof(CONFIG_DATA, Brightness1) == 244, "Brightness1");
static_assert(offsetof(CONFIG_DATA, ledoff) == 248, "ledoff");
static_assert(offsetof(CONFIG_DATA, flicker_50Hz) == 252, "flicker_50Hz");
// The first member wider than 4 bytes: 256 + 8 gives 264 for the next one, still a multiple of 4.
static_assert(offsetof(CONFIG_DATA, plate8) == 256, "plate8");
static_assert(offsetof(CONFIG_DATA, vid_enc_bitrate_R) == 264, "vid_enc_bitrate_R");
static_assert(offsetof(CONFIG_DATA, vid_brightness_R) == 268, "vid_brightness_R");
static_assert(offsetof(CONFIG_DATA, vid_sharpness_R) == 272, "vid_sharpness_R");
static_assert(offsetof(CONFIG_DATA, lcd_autopoweroff) == 276, "lcd_autopoweroff");
static_assert(offsetof(CONFIG_DATA, lcd_brightness) == 280, "lcd_brightness");
static_assert(offsetof(CONFIG_DATA, lcd_screensaver) == 284, "lcd_screensaver");
static_assert(offsetof(CONFIG_DATA, parking_rear_off) == 288, "parking_rear_off");
static_assert(offsetof(CONFIG_DATA, sd2_mem_always_ratio) == 292, "sd2_mem_always_ratio");
static_assert(offsetof(CONFIG_DATA, sd2_mem_event_ratio) == 296, "sd2_mem_event_ratio");
static_assert(offsetof(CONFIG_DATA, sd2_mem_motion_ratio) == 300, "sd2_mem_motion_ratio");
static_assert(offsetof(CONFIG_DATA, flip_video) == 304, "flip_video");
static_assert(offsetof(CONFIG_DATA, parking_alram) == 308, "parking_alram");
static_assert(offsetof(CONFIG_DATA, rear_framerate) == 312, "rear_framerate");
static_assert(offsetof(CONFIG_DATA, motion_zone) == 316, "motion_zone");
static_assert(offsetof(CONFIG_DATA, rear_motionBlock) == 320, "rear_motionBlock");
static_assert(offsetof(CONFIG_DATA, ledoff_rear) == 324, "ledoff_rear");
static_assert(offsetof(CONFIG_DATA, filesize_3min) == 328, "filesize_3min");
static_assert(offsetof(CONFIG_DATA, lcd_pip_mode) == 332, "lcd_pip_mode");
static_assert(offsetof(CONFIG_DATA, always_motion_sel) == 336, "always_motion_sel");
static_assert(offsetof(CONFIG_DATA, lcd_nightmode) == 340, "lcd_nightmode");
static_assert(offsetof(CONFIG_DATA, size_rear) == 344, "size_rear");
static_assert(offsetof(CONFIG_DATA, bUseCPL) == 348, "bUseCPL");
static_assert(offsetof(CONFIG_DATA, Select_RearTinting) == 352, "Select_RearTinting");
static_assert(offsetof(CONFIG_DATA, wifi_ssid) == 356, "wifi_ssid");
// 356 + 16 = 372, and another 16 bytes lead to CableVoltCorr at 388, so resizing either text field
// breaks the asserts from there on.
static_assert(offsetof(CONFIG_DATA, wifi_password) == 372, "wifi_password");
static_assert(offsetof(CONFIG_DATA, CableVoltCorr) == 388, "CableVoltCorr");
static_assert(offsetof(CONFIG_DATA, AutoFormat) == 392, "AutoFormat");
static_assert(offsetof(CONFIG_DATA, wifi_channel) == 396, "wifi_channel");
static_assert(offsetof(CONFIG_DATA, FrontMirrorFlip) == 400, "FrontMirrorFlip");
static_assert(offsetof(CONFIG_DATA, External_RearLedOn) == 404, "External_RearLedOn");
static_assert(offsetof(CONFIG_DATA, bUseIrFilter) == 408, "bUseIrFilter");
static_assert(offsetof(CONFIG_DATA, bNotUsePreEvent) == 412, "bNotUsePreEvent");
static_assert(offsetof(CONFIG_DATA, ADAS_Car) == 416, "ADAS_Car");
static_assert(offsetof(CONFIG_DATA, ADAS_LDWS_Speed) == 417, "ADAS_LDWS_Speed");
static_assert(offsetof(CONFIG_DATA, ADAS_FCWS_Speed) == 418, "ADAS_FCWS_Speed");
static_assert(offsetof(CONFIG_DATA, ADAS_FCMD_Enable) == 419, "ADAS_FCMD_Enable");
static_assert(offsetof(CONFIG_DATA, ADAS_LDWS_Sens) == 420, "ADAS_LDWS_Sens");
static_assert(offsetof(CONFIG_DATA, ADAS_FCWS_Sens) == 421, "ADAS_FCWS_Sens");
static_assert(offsetof(CONFIG_DATA, dummy0) == 422, "dummy0");
static_assert(offsetof(CONFIG_DATA, dummy1) == 423, "dummy1");
// 424 + 4 = 428 closes the record, so no tail padding is possible.
static_assert(offsetof(CONFIG_DATA, debug_mode) == 424, "debug_mode");

// Check word: exclusive-or of the low 16 bits of 32-bit words 1 to 106.
uint16_t config_checksum(const CONFIG_DATA *cfg);

// Validation rule sets. The daemon's set and the older set that zntserver
// applies to records from the phone application differ in a few rules; both
// run from one table. Every failing field is repaired in place and reported
// on stderr; cfg_ver and checksum are left alone (the caller recomputes).
enum ConfigRuleSet { CONFIG_RULES_DAEMON = 0, CONFIG_RULES_ZNTSERVER = 1 };

// The device facts are passed in rather than read from globals, so one checker can serve both rule
// sets. The daemon fills this in isValid_config_data from a single read of each global, which
// keeps model and brand steady during a check.
struct ConfigRuleParams {
    int rule_set;  // ConfigRuleSet
    int model;     // Zv_ModelName of the device
    int umbravex;  // third-brand hardware: its cut-off voltage repair value
};

// Returns 1 when no counted rule fired, 0 when one did or cfg is null.
int config_check_rules(CONFIG_DATA *cfg, const ConfigRuleParams *params);
