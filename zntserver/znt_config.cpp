// Settings and Wi-Fi requests. One key table drives the document, the save
// keys and the tests; the validator and the check word come from the settings
// library that recorderd uses.
#include "znt_config.h"

#include "msgq.h"
#include "znt_dispatch.h"
#include "znt_xml.h"
#include "zntserver.h"

#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#define K(name, field, width, doc, save) {name, (uint16_t)offsetof(CONFIG_DATA, field), width, doc, save}
const ZntConfigKey kZntConfigKeys[ZNT_CONFIG_KEYS] = {
    K("cfg_ver", cfg_ver, 2, ZNT_DOC_FIRST, 1),
    K("video_vid_enc_bitrate", vid_enc_bitrate, 4, ZNT_DOC_ALWAYS, 1),
    K("video_vid_brightness", vid_brightness, 4, ZNT_DOC_ALWAYS, 1),
    K("video_vid_enc_bitrate_R", vid_enc_bitrate_R, 4, ZNT_DOC_ALWAYS, 1),
    K("video_vid_brightness_R", vid_brightness_R, 4, ZNT_DOC_ALWAYS, 1),
    K("video_flip_rear_video", flip_video, 4, ZNT_DOC_ALWAYS, 1),
    K("video_rear_fps", rear_framerate, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_segment_display_mode", disp_segment_mode, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_always_mode_timeout", always_mode_timeout, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_g_sensor_enable", g_sensor_enable, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_gsen_x_threshold", gsen_x_threshold, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_gsen_y_threshold", gsen_y_threshold, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_gsen_z_threshold", gsen_z_threshold, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_parkmode_x_threshold", parkmode_x_threshold, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_parkmode_y_threshold", parkmode_y_threshold, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_parkmode_z_threshold", parkmode_z_threshold, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_ledoff", ledoff, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_rear_ledoff", ledoff_rear, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_safe_temp_mode_on", safe_temp_mode_on, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_szPlateNumber", plate8, 8, ZNT_DOC_ALWAYS, 1),
    K("basic_power_voltage", sd_mem_always_reserv, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_power_time", sd_mem_motion_reserv, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_use_external_power", sd_mem_event_reserv, 4, ZNT_DOC_ALWAYS, 1),
    K("basic_cable_voltage_loss", CableVoltCorr, 4, ZNT_DOC_ALWAYS, 1),
    K("gps_weekly_alarm", nodriving_day, 4, ZNT_DOC_ALWAYS, 1),
    K("gps_speed_display_unit", speed_disp_unit, 4, ZNT_DOC_ALWAYS, 1),
    K("gps_osd_speed_flag", osd_speed_flag, 4, ZNT_DOC_ALWAYS, 1),
    K("gps_time_gmt", time_gmt, 4, ZNT_DOC_ALWAYS, 1),
    K("gps_summer_time", summer_time, 4, ZNT_DOC_ALWAYS, 1),
    K("SaveDuration", SaveDuration, 4, ZNT_DOC_ALWAYS, 1),
    K("gps_use_gps_parking", NightTime, 4, ZNT_DOC_ALWAYS, 1),
    K("obd_use_eco_drive", MemConfig, 4, ZNT_DOC_ALWAYS, 1),
    K("obd_eco_low_value", drivingSecurity, 4, ZNT_DOC_ALWAYS, 1),
    K("obd_eco_high_value", parkingSecurity, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_sd_mem_always_ratio", sd_mem_always_ratio, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_sd_mem_event_ratio", sd_mem_event_ratio, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_sd_mem_motion_ratio", sd_mem_motion_ratio, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_ae_setting", DayTime, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_ac_power_frequency", flicker_50Hz, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_rear_setting_parking_mode", parking_rear_off, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_lcd_screensaver", lcd_screensaver, 4, ZNT_DOC_ALWAYS, 0),
    K("aux_parking_surveillance_notice", parking_alram, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_recording_mode", always_motion_sel, 4, ZNT_DOC_ALWAYS, 0),
    K("aux_alwaysmode_recording_time", filesize_3min, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_auto_format", AutoFormat, 4, ZNT_DOC_ALWAYS, 1),
    K("wifi_channel", wifi_channel, 4, ZNT_DOC_ALWAYS, 1),
    K("aux_save_duration", SaveDuration, 4, ZNT_DOC_ALWAYS, 0),
    K("audio_mic_volume", aud_input_vol, 4, ZNT_DOC_ALWAYS, 1),
    K("audio_enable_hourly_alarm", alarm_ontime_flag, 4, ZNT_DOC_ALWAYS, 1),
    K("audio_speaker_volume", aud_output_vol, 4, ZNT_DOC_ALWAYS, 1),
    K("audio_voice_guidance_language", Brightness1, 4, ZNT_DOC_ALWAYS, 1),
    K("motion_front_sensitivity", motionCValue_1080P, 4, ZNT_DOC_ALWAYS, 1),
    K("motion_rear_sensitivity", motionCValue_720P, 4, ZNT_DOC_ALWAYS, 1),
    K("motion_front_block", motionBlock, 4, ZNT_DOC_ALWAYS, 1),
    K("motion_rear_block", rear_motionBlock, 4, ZNT_DOC_ALWAYS, 1),
    K("external_rear_led_on", External_RearLedOn, 4, ZNT_DOC_ALWAYS, 1),
    K("cfg_checksum", checksum, 2, ZNT_DOC_ALWAYS, 1),
    K("lcd_autopoweroff_w", lcd_autopoweroff, 4, ZNT_DOC_LCD, 1),
    K("lcd_brightness_w", lcd_brightness, 4, ZNT_DOC_LCD, 1),
    K("lcd_screensaver_w", lcd_screensaver, 4, ZNT_DOC_LCD, 1),
    K("lcd_nightmode_w", lcd_nightmode, 4, ZNT_DOC_LCD, 1),
    K("aux_irfilter", bUseIrFilter, 4, ZNT_DOC_IR, 1),
    K("aux_pre_event", bNotUsePreEvent, 4, ZNT_DOC_IR, 1),
};
#undef K

namespace {

const char *const kOptFormat =
    "video_vid_enc_bitrate video_vid_enc_bitrate_R aux_sd_mem_always_ratio aux_alwaysmode_recording_time ";
const char *const kListA =
    "video_vid_brightness_R video_flip_rear_video\t\t\taux_ae_setting basic_gsen_x_threshold basic_parkmode_x_threshold basic_power_voltage basic_rear_ledoff\t\t\tbasic_segment_display_mode basic_always_mode_timeout basic_power_time basic_use_external_power basic_szPlateNumber \t\t\taux_rear_setting_parking_mode aux_auto_format \t\t\tmotion_rear_sensitivity motion_front_block motion_rear_block \t\t\taudio_enable_hourly_alarm wifi_channel ";
const char *const kListB =
    "video_vid_brightness_R video_flip_rear_video \t\t\t\taux_ae_setting basic_gsen_x_threshold basic_parkmode_x_threshold basic_power_voltage basic_rear_ledoff \t\t\t\tbasic_always_mode_timeout basic_power_time basic_use_external_power basic_szPlateNumber \t\t\t\taux_rear_setting_parking_mode aux_auto_format \t\t\t\tmotion_rear_sensitivity motion_front_block motion_rear_block \t\t\t\taudio_enable_hourly_alarm wifi_channel \t\t\t\tlcd_autopoweroff_w lcd_brightness_w lcd_screensaver_w lcd_nightmode_w ";
const char *const kListC =
    "video_vid_brightness_R video_flip_rear_video\t\t\taux_ae_setting basic_gsen_x_threshold basic_parkmode_x_threshold basic_power_voltage basic_rear_ledoff\t\t\tbasic_always_mode_timeout basic_power_time basic_use_external_power basic_szPlateNumber  \t\t\taux_rear_setting_parking_mode aux_auto_format \t\t\tmotion_rear_sensitivity motion_front_block motion_rear_block \t\t\taudio_enable_hourly_alarm wifi_channel \t\t\tlcd_autopoweroff_w lcd_brightness_w lcd_screensaver_w lcd_nightmode_w aux_irfilter ";
const char *const kListD =
    "video_flip_rear_video\t\t\taux_ae_setting basic_gsen_x_threshold video_vid_brightness_R basic_parkmode_x_threshold basic_power_voltage basic_rear_ledoff\t\t\tvideo_rear_fps basic_always_mode_timeout basic_power_time basic_use_external_power basic_szPlateNumber \t\t\taux_rear_setting_parking_mode \t\t\tmotion_rear_sensitivity motion_front_block motion_rear_block \t\t\taudio_enable_hourly_alarm ";

// Labels of the settings dump: the member names, but for a few.
struct DumpLine {
    const char *label;
    uint16_t offset;
    uint8_t width; // 2, 4, or 8 for the plate
};
#define DL(label, field, width) {label, (uint16_t)offsetof(CONFIG_DATA, field), width}
#define D(field) DL(#field, field, 4)
const DumpLine kDump[] = {
    DL("cfg_ver", cfg_ver, 2), D(disp_segment_mode), D(sd_mem_always_ratio), D(sd_mem_event_ratio),
    D(sd_mem_motion_ratio), DL("sd_mem_always_reserved", sd_mem_always_reserv, 4),
    DL("sd_mem_event_reserved", sd_mem_event_reserv, 4), DL("sd_mem_motion_reserved", sd_mem_motion_reserv, 4),
    D(aud_enable), D(aud_codec_type), D(aud_sampling_freq), D(aud_bitrate), D(aud_input_vol), D(aud_output_vol),
    D(vid_enc_res), D(vid_enc_bitrate), D(vid_framerate), D(vid_brightness), D(vid_contrast), D(vid_saturation),
    D(vid_sharpness), D(vid_hue), D(gsen_x_threshold), D(gsen_y_threshold), D(gsen_z_threshold),
    D(always_mode_timeout), D(parkmode_x_threshold), D(parkmode_y_threshold), D(parkmode_z_threshold),
    DL("motion1080pCValue", motionCValue_1080P, 4), DL("motion720pCValue", motionCValue_720P, 4), D(motionBlock),
    D(high_temp_threshold), D(high_temp_duration), D(safe_temp_duration), D(composite_mode), D(osd_option),
    D(osd_speed_flag), D(osd_plate_flag), D(plate_number), D(speed_disp_unit), D(time_gmt), D(summer_time),
    D(nodriving_day), D(auto_drive_in_mode_on), D(auto_park_in_mode_on), D(motion_detect_mode_on),
    D(event_only_mode_on), D(g_sensor_enable), D(audio_mux_enable), D(safe_temp_mode_on), D(alarm_ontime_flag),
    D(drivingSecurity), D(parkingSecurity), D(SaveDuration), D(MemConfig), D(BrightnessFixed), D(DayTime),
    D(NightTime), D(Brightness1), D(ledoff), DL("Gamma", flicker_50Hz, 4), DL("szPlateNumber[8]", plate8, 8),
    D(vid_enc_bitrate_R), D(vid_brightness_R), D(vid_sharpness_R), D(lcd_autopoweroff), D(lcd_brightness),
    D(lcd_screensaver), D(parking_rear_off), D(sd2_mem_always_ratio), D(sd2_mem_event_ratio),
    D(sd2_mem_motion_ratio), D(flip_video), DL("parking_alarm", parking_alram, 4), DL("rear_fps", rear_framerate, 4),
    D(motion_zone), DL("motionBlock_Rear", rear_motionBlock, 4), D(ledoff_rear),
};
#undef D
#undef DL

int field_value(const CONFIG_DATA *cfg, uint16_t offset, uint8_t width)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(cfg) + offset;
    if (width == 2) {
        uint16_t h;
        memcpy(&h, p, sizeof h);
        return h;
    }
    int32_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

const char *plate_of(const CONFIG_DATA *cfg)
{
    return cfg->plate8;
}

void add_element(std::string *doc, const ZntConfigKey &k, const CONFIG_DATA *cfg)
{
    *doc += "<";
    *doc += k.name;
    *doc += ">";
    if (k.width == 8) {
        const std::string plate = znt_plate_text(plate_of(cfg), sizeof cfg->plate8);
        *doc += znt_xml_escape(plate.c_str(), plate.size());
    } else
        *doc += std::to_string(field_value(cfg, k.offset, k.width));
    *doc += "</";
    *doc += k.name;
    *doc += ">\n";
}

void add_elements(std::string *doc, const CONFIG_DATA *cfg, int doc_rule)
{
    for (const ZntConfigKey &k : kZntConfigKeys)
        if (k.doc == doc_rule)
            add_element(doc, k, cfg);
}

void add_model_block(std::string *doc, const CONFIG_DATA *cfg, const ZntSystemInit *si)
{
    const int model = si->system_model_id;
    const char *fmt_part = si->formatfree == 0 ? kOptFormat : "";
    const char *list = nullptr;
    if (model == 15)
        list = kListA;
    else if (model == 19 || model == 25)
        list = kListB;
    else if (model == 18 || model == 28)
        list = kListC;
    if (list) {
        *doc += "<additional_fields>";
        *doc += list;
        *doc += fmt_part;
        *doc += si->relative_gsensor != 0 ? "basic_gsensor_relative_value " : "";
        *doc += si->bootarg_lang != 0 ? "audio_voice_guidance_language " : "";
        *doc += "</additional_fields>\n";
        if (model != 15)
            add_elements(doc, cfg, ZNT_DOC_LCD);
        if (model == 18 || model == 28)
            add_elements(doc, cfg, ZNT_DOC_IR);
    } else if (model == 16) {
        *doc += "<additional_fields>";
        *doc += kListD;
        *doc += si->formatfree == 0 ? "aux_sd_mem_always_ratio aux_alwaysmode_recording_time " : "";
        *doc += "</additional_fields>\n";
    }
}

const ZntConfigKey *find_key(const char *key)
{
    for (const ZntConfigKey &k : kZntConfigKeys)
        if (strcmp(k.name, key) == 0)
            return &k;
    return nullptr;
}

struct ConfigEdit {
    CONFIG_DATA *cfg;
    int refused;
};

void apply_config_pair(const char *key, const char *value, void *ctx)
{
    auto *edit = static_cast<ConfigEdit *>(ctx);
    if (znt_set_config_key(edit->cfg, key, value) != 0)
        edit->refused = 1;
}

// The plate goes into the recordings' overlay and every settings document:
// no control bytes.
bool plate_text_ok(const char *value, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// One iconv conversion, closed when it goes.
class Conversion {
public:
    Conversion(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Conversion()
    {
        if (ok())
            iconv_close(cd_);
    }
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts the bytes as far as they go; appends what came out and
    // returns how many bytes were taken.
    size_t run(const char *in, size_t n, std::string *out)
    {
        char buf[64];
        char *src = const_cast<char *>(in);
        size_t left = n;
        while (ok() && left > 0) {
            char *dst = buf;
            size_t room = sizeof buf;
            size_t rc = iconv(cd_, &src, &left, &dst, &room);
            out->append(buf, static_cast<size_t>(dst - buf));
            if (rc == static_cast<size_t>(-1) && errno != E2BIG)
                break;
        }
        return n - left;
    }

private:
    iconv_t cd_;
};

enum PlateRead { PLATE_TAKEN, PLATE_NOT_UTF8, PLATE_REFUSED };

// UTF-8 text as EUC-KR, at most 8 bytes and never half a character.
PlateRead plate_from_utf8(const char *value, std::string *out)
{
    Conversion to_euckr("EUC-KR", "UTF-8");
    const unsigned char *p = reinterpret_cast<const unsigned char *>(value);
    const size_t n = strlen(value);
    for (size_t i = 0; i < n && out->size() < 8;) {
        const size_t len = znt_utf8_char(p + i, n - i);
        if (len == 0)
            return PLATE_NOT_UTF8;
        std::string one;
        if (to_euckr.run(value + i, len, &one) != len || one.empty())
            return PLATE_REFUSED; // no EUC-KR form
        if (out->size() + one.size() > 8)
            break;
        *out += one;
        i += len;
    }
    return PLATE_TAKEN;
}

// Bytes that are EUC-KR text already, as they stand: at most 8, never half
// a character.
bool plate_from_euckr(const char *value, std::string *out)
{
    Conversion check("UTF-8", "EUC-KR");
    const size_t n = strnlen(value, 8);
    std::string unused;
    const size_t taken = check.run(value, n, &unused);
    // Only a character cut by the eighth byte may be left over.
    const unsigned char last = static_cast<unsigned char>(value[n - 1]);
    if (taken < n && !(n == 8 && taken == 7 && last >= 0xA1 && last <= 0xFE))
        return false;
    out->assign(value, taken);
    return true;
}

// The plate field from a value: UTF-8 text (the documents' own) is stored in
// EUC-KR, the device's code page, where a Korean plate fits the 8 bytes;
// bytes that are no UTF-8 but EUC-KR text are kept as they stand. -1 for
// anything else, and for control bytes.
int plate_from_value(const char *value, char field[8])
{
    std::string bytes;
    PlateRead read = plate_from_utf8(value, &bytes);
    if (read == PLATE_NOT_UTF8) {
        bytes.clear();
        read = plate_from_euckr(value, &bytes) ? PLATE_TAKEN : PLATE_REFUSED;
    }
    if (read != PLATE_TAKEN || !plate_text_ok(bytes.data(), bytes.size()))
        return -1;
    memset(field, 0, 8);
    memcpy(field, bytes.data(), bytes.size());
    return 0;
}

void apply_wifi_pair(const char *key, const char *value, void *ctx)
{
    auto *st = static_cast<std::pair<WifiPassportRequest *, int> *>(ctx);
    if (znt_set_wifi_key(key, value, st->first) != 0)
        st->second = -1;
}

void xml_head(web_connection *conn)
{
    web_send_header(conn, "Content-Type", "text/xml");
    web_printf_data(conn, "<?xml version=\"1.0\" ?>\n");
}

// The record as recorderd holds it now: a save edits that, never an older
// copy, so what changed since the phone's last read (a Wi-Fi passphrase, a
// setting changed on the device) is kept.
int read_current_config(CONFIG_DATA *out)
{
    CONFIG_DATA rec;
    memset(&rec, 0, sizeof rec);
    if (ControlSystemData(0x3002, &rec, sizeof rec) != 0)
        return -1;
    *out = rec;
    return 0;
}

// recorderd took the Wi-Fi record into its settings: the cache follows.
void wifi_into_config(const WifiPassport *rec, CONFIG_DATA *cfg)
{
    memcpy(cfg->wifi_ssid, rec->SSID, sizeof cfg->wifi_ssid);
    memcpy(cfg->wifi_password, rec->WPA, sizeof cfg->wifi_password);
    cfg->wifi_channel = static_cast<uint32_t>(rec->wifi_channel);
}

// A text of at most 15 characters (the field keeps its NUL).
int copy_wifi_text(char *field, const char *value)
{
    size_t n = strlen(value);
    if (n >= ZNT_WIFI_TEXT)
        return -1;
    memset(field, 0, ZNT_WIFI_TEXT);
    memcpy(field, value, n);
    return 0;
}

bool wifi_length_ok(int length, const char *text)
{
    return length >= 0 && length < ZNT_WIFI_TEXT && static_cast<size_t>(length) <= strnlen(text, ZNT_WIFI_TEXT);
}

} // namespace

int znt_parse_pairs(const char *body, size_t len, int max_pairs, bool value_to_eq, znt_pair_fn apply, void *ctx)
{
    std::string text(body ? body : "", body ? strnlen(body, len) : 0);
    int count = 0;
    size_t pos = 0;
    while (true) {
        size_t amp = text.find('&', pos);
        std::string pair = text.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (count == max_pairs) {
            fprintf(stderr, "request body: more than %d pairs, the rest ignored\n", max_pairs);
            break;
        }
        size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq);
        std::string value;
        if (eq != std::string::npos) {
            size_t end = value_to_eq ? pair.find('=', eq + 1) : std::string::npos;
            value = pair.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        }
        apply(key.c_str(), value.c_str(), ctx);
        ++count;
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return count;
}

long znt_config_value(const char *value)
{
    if (!value || !*value)
        return -1;
    if (strcmp(value, "false") == 0)
        return 0;
    if (strcmp(value, "true") == 0)
        return 1;
    return strtol(value, nullptr, 10);
}

int znt_set_config_key(CONFIG_DATA *cfg, const char *key, const char *value)
{
    const ZntConfigKey *k = key ? find_key(key) : nullptr;
    if (!cfg || !k || !k->savable)
        return 0;
    unsigned char *p = reinterpret_cast<unsigned char *>(cfg) + k->offset;
    if (k->width == 8) {
        // 8 bytes, NUL-filled; an 8-byte plate keeps no NUL. The text the
        // field shows leaves it as it is, whatever bytes it holds.
        char *field = reinterpret_cast<char *>(p);
        if (znt_plate_text(field, 8) == value)
            return 0;
        return plate_from_value(value, field);
    }
    long v = znt_config_value(value);
    if (k->width == 2) {
        uint16_t h = *value ? static_cast<uint16_t>(v) : 0xFFFF;
        memcpy(p, &h, sizeof h);
    } else {
        uint32_t w = static_cast<uint32_t>(v);
        memcpy(p, &w, sizeof w);
    }
    return 0;
}

int znt_set_wifi_key(const char *key, const char *value, WifiPassportRequest *req)
{
    if (!key || !value || !req)
        return 0;
    if (strcmp(key, "wifi_ssid") == 0)
        return copy_wifi_text(req->ssid, value);
    if (strcmp(key, "wifi_password") == 0)
        return copy_wifi_text(req->password, value);
    int n = *value ? static_cast<int>(znt_config_value(value)) : 0;
    if (strcmp(key, "ssid_length") == 0)
        req->ssid_length = n;
    else if (strcmp(key, "password_length") == 0)
        req->password_length = n;
    else if (strcmp(key, "wifi_channel") == 0)
        req->channel = n;
    return 0;
}

int znt_apply_wifi_request(const WifiPassportRequest *req, WifiPassport *rec)
{
    if (!wifi_length_ok(req->ssid_length, req->ssid) || !wifi_length_ok(req->password_length, req->password))
        return -1;
    if (req->ssid_length != 0) {
        memset(rec->SSID, 0, sizeof rec->SSID);
        memcpy(rec->SSID, req->ssid, static_cast<size_t>(req->ssid_length));
    }
    if (req->password_length != 0) {
        memset(rec->WPA, 0, sizeof rec->WPA);
        memcpy(rec->WPA, req->password, static_cast<size_t>(req->password_length));
    }
    rec->wifi_channel = req->channel;
    return 0;
}

std::string znt_plate_text(const char *plate, size_t max)
{
    Conversion to_utf8("UTF-8", "EUC-KR");
    const size_t n = strnlen(plate, max);
    std::string out;
    for (size_t i = 0; i < n;) {
        i += to_utf8.run(plate + i, n - i, &out);
        if (i < n) {
            out += "\xEF\xBF\xBD"; // a byte that starts no character
            ++i;
        }
    }
    return out;
}

void znt_config_dump(const CONFIG_DATA *cfg, FILE *out)
{
    fprintf(out, "%s\n", std::string(53, '=').c_str());
    for (const DumpLine &d : kDump) {
        if (d.width == 8)
            fprintf(out, "%-27s%.8s \r\n", d.label, plate_of(cfg));
        else
            fprintf(out, "%-27s%d \r\n", d.label, field_value(cfg, d.offset, d.width));
    }
    fprintf(out, "filesize_3min\t\t\t   :%d\r\n", static_cast<int>(cfg->filesize_3min));
    fprintf(out, "AutoFormat\t\t\t   :%d\r\n", static_cast<int>(cfg->AutoFormat));
    fprintf(out, "wifi_channel\t\t\t   :%d\r\n", static_cast<int>(cfg->wifi_channel));
    fprintf(out, "%s\n", std::string(49, '=').c_str());
}

std::string znt_config_document(const CONFIG_DATA *cfg, const ZntSystemInit *sysinit)
{
    std::string doc = "<config>\n";
    add_elements(&doc, cfg, ZNT_DOC_FIRST);
    add_model_block(&doc, cfg, sysinit);
    add_elements(&doc, cfg, ZNT_DOC_ALWAYS);
    doc += "</config>\n";
    return doc;
}

std::string znt_wifi_document(const WifiPassport *rec)
{
    std::string doc = "<wifi>\n";
    doc += "<wifi_ssid>" + znt_xml_escape(rec->SSID, sizeof rec->SSID) + "</wifi_ssid>\n";
    doc += "<wifi_password>" + znt_xml_escape(rec->WPA, sizeof rec->WPA) + "</wifi_password>\n";
    doc += "<wifi_channel>" + std::to_string(rec->wifi_channel) + "</wifi_channel>\n";
    doc += "</wifi>\n";
    return doc;
}

int znt_config_merge_body(CONFIG_DATA *cfg, CONFIG_DATA *view, const char *body, size_t len, int model)
{
    const CONFIG_DATA shown = *view;
    const uint16_t ver = cfg->cfg_ver;
    ConfigEdit edit = {view, 0};
    znt_parse_pairs(body, len, ZNT_CONFIG_PAIRS, true, apply_config_pair, &edit);
    if (edit.refused)
        return -1;
    unsigned char *to = reinterpret_cast<unsigned char *>(cfg);
    const unsigned char *was = reinterpret_cast<const unsigned char *>(&shown);
    const unsigned char *now = reinterpret_cast<const unsigned char *>(view);
    for (const ZntConfigKey &k : kZntConfigKeys)
        if (k.savable && memcmp(was + k.offset, now + k.offset, k.width) != 0)
            memcpy(to + k.offset, now + k.offset, k.width);
    // recorderd resets a record of another version to defaults at its next start.
    cfg->cfg_ver = ver;
    ConfigRuleParams rules = {CONFIG_RULES_ZNTSERVER, model, 0};
    config_check_rules(cfg, &rules);
    cfg->checksum = config_checksum(cfg);
    return 0;
}

int znt_config_apply_body(CONFIG_DATA *cfg, const char *body, size_t len, int model)
{
    CONFIG_DATA view = *cfg;
    return znt_config_merge_body(cfg, &view, body, len, model);
}

int znt_get_config(web_connection *conn)
{
    CONFIG_DATA rec;
    memset(&rec, 0, sizeof rec);
    const int rc = ControlSystemData(0x3002, &rec, sizeof rec);
    g_znt.config = rec;
    znt_config_dump(&g_znt.config, stdout);
    fflush(stdout);
    xml_head(conn);
    std::string doc = znt_config_document(&g_znt.config, &g_znt.sysinit);
    web_send_data(conn, doc.data(), doc.size());
    // Zeros shown for a failed read are nothing the phone saw.
    g_znt.shown = rec;
    g_znt.shown_valid = rc == 0;
    fprintf(stderr, "get_config End !!\n");
    return 1;
}

// The body edits the record recorderd holds now, never an older copy, and
// only where it differs from what the phone was shown: a setting changed on
// the device or a Wi-Fi set since the phone's last read is kept, even by a
// form that sends every key.
int znt_save_config(web_connection *conn)
{
    CONFIG_DATA rec;
    if (read_current_config(&rec) != 0) {
        znt_failed_reply(conn, -1);
        return 1;
    }
    CONFIG_DATA view = g_znt.shown_valid ? g_znt.shown : rec;
    if (znt_config_merge_body(&rec, &view, conn->content, conn->content_len, g_znt.sysinit.system_model_id) != 0) {
        znt_failed_reply(conn, -1);
        return 1;
    }
    CONFIG_DATA copy = rec;
    int rc = ControlSystemData(0x3003, &copy, sizeof copy);
    if (rc == 0) {
        g_znt.config = rec;
        g_znt.shown = view;
        g_znt.shown_valid = 1;
    }
    usleep(400 * 1000);
    if (rc != 0)
        znt_failed_reply(conn, rc);
    else
        znt_result_reply(conn);
    fprintf(stderr, "save_config End !!\n");
    return 1;
}

int znt_get_wifi_passport(web_connection *conn)
{
    WifiPassport rec;
    memset(&rec, 0, sizeof rec);
    ControlSystemData(0x3008, &rec, sizeof rec);
    g_znt.wifi = rec;
    xml_head(conn);
    std::string doc = znt_wifi_document(&rec);
    web_send_data(conn, doc.data(), doc.size());
    return 1;
}

// The request edits the access point's record as recorderd holds it now.
int znt_set_wifi_passport(web_connection *conn)
{
    WifiPassportRequest req;
    memset(&req, 0, sizeof req);
    std::pair<WifiPassportRequest *, int> st(&req, 0);
    znt_parse_pairs(conn->content, conn->content_len, ZNT_WIFI_PAIRS, true, apply_wifi_pair, &st);
    WifiPassport rec;
    memset(&rec, 0, sizeof rec);
    if (st.second != 0 || ControlSystemData(0x3008, &rec, sizeof rec) != 0 ||
        znt_apply_wifi_request(&req, &rec) != 0 || ControlSystemData(0x3009, &rec, sizeof rec) != 0) {
        znt_failed_reply(conn, -1);
        return 1;
    }
    g_znt.wifi = rec;
    wifi_into_config(&rec, &g_znt.config);
    znt_result_reply(conn);
    return 1;
}
