// The record dump printed at the end of every application of the settings.
#include "zv_config.h"

#include "cbb_globals.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Prints the settings record from a table of names, byte offsets and print kinds, so a new field
// needs a table row and no code of its own. dump_config_data walks the table in order and hands
// the record as raw bytes to dump_field, which copies the value out and formats it. The kind also
// fixes how much is read: two bytes for VER and SUM, one for BYTE, text of limited length for the
// string kinds, and four bytes otherwise. A kind that does not fit the field's size would
// therefore print neighbouring bytes.
enum DumpKind : unsigned char { DEC, HEX, PAIR, TEXT8, SSID, SECRET, BYTE, VER, SUM };

// The offset has 16 bits, so a listed field must start within the first 65536 bytes of the record.
struct DumpField {
    const char *name;
    unsigned short offset;
    DumpKind kind;
};

// The printed name is the member's own name, so renaming a member changes the dump as well.
#define D(field, kind) {#field, (unsigned short)offsetof(CONFIG_DATA, field), kind}
// The row order is the print order. The compiler checks that a member exists, but not that its
// kind suits its type.
const DumpField kDump[] = {
    D(cfg_ver, VER), D(checksum, SUM), D(disp_segment_mode, DEC), D(sd_mem_always_ratio, PAIR),
    D(sd_mem_event_ratio, PAIR), D(sd_mem_motion_ratio, PAIR), D(sd_mem_always_reserv, DEC),
    D(sd_mem_event_reserv, DEC), D(sd_mem_motion_reserv, DEC), D(aud_enable, DEC), D(aud_codec_type, DEC),
    D(aud_sampling_freq, DEC), D(aud_bitrate, DEC), D(aud_input_vol, DEC), D(aud_output_vol, DEC),
    D(vid_enc_res, DEC), D(vid_enc_bitrate, DEC), D(vid_framerate, DEC), D(vid_brightness, DEC),
    D(vid_contrast, DEC), D(vid_saturation, DEC), D(vid_sharpness, DEC), D(vid_hue, DEC),
    D(gsen_x_threshold, DEC), D(gsen_y_threshold, DEC), D(gsen_z_threshold, DEC), D(always_mode_timeout, DEC),
    D(parkmode_x_threshold, DEC), D(parkmode_y_threshold, DEC), D(parkmode_z_threshold, DEC),
    D(motionCValue_1080P, DEC), D(motionCValue_720P, DEC), D(motionBlock, PAIR), D(high_temp_threshold, DEC),
    D(high_temp_duration, DEC), D(EcoDriver_flag, DEC), D(safe_temp_duration, DEC), D(composite_mode, DEC),
    D(osd_option, DEC), D(osd_speed_flag, DEC), D(osd_plate_flag, DEC), D(plate_number, DEC),
    D(speed_disp_unit, DEC), D(time_gmt, DEC), D(summer_time, DEC), D(nodriving_day, DEC),
    D(auto_drive_in_mode_on, DEC), D(auto_park_in_mode_on, DEC), D(motion_detect_mode_on, DEC),
    D(event_only_mode_on, DEC), D(g_sensor_enable, DEC), D(audio_mux_enable, DEC), D(safe_temp_mode_on, DEC),
    D(alarm_ontime_flag, DEC), D(ongps_flag, DEC), D(drivingSecurity, DEC), D(parkingSecurity, DEC),
    D(SaveDuration, HEX), D(MemConfig, DEC), D(BrightnessFixed, DEC), D(DayTime, DEC), D(NightTime, DEC),
    D(Brightness1, DEC), D(ledoff, DEC), D(flicker_50Hz, DEC), D(plate8, TEXT8), D(vid_enc_bitrate_R, DEC),
    D(vid_brightness_R, DEC), D(vid_sharpness_R, DEC), D(lcd_autopoweroff, DEC), D(lcd_brightness, DEC),
    D(lcd_screensaver, DEC), D(parking_rear_off, DEC), D(sd2_mem_always_ratio, PAIR),
    D(sd2_mem_event_ratio, PAIR), D(sd2_mem_motion_ratio, PAIR), D(flip_video, DEC), D(parking_alram, DEC),
    D(rear_framerate, DEC), D(motion_zone, DEC), D(rear_motionBlock, PAIR), D(ledoff_rear, DEC),
    D(filesize_3min, DEC), D(lcd_pip_mode, DEC), D(always_motion_sel, DEC), D(lcd_nightmode, DEC),
    D(size_rear, DEC), D(bUseCPL, DEC), D(Select_RearTinting, DEC), D(wifi_ssid, SSID),
    D(wifi_password, SECRET), D(CableVoltCorr, DEC), D(AutoFormat, DEC), D(wifi_channel, DEC),
    D(FrontMirrorFlip, DEC), D(External_RearLedOn, HEX), D(bUseIrFilter, DEC), D(bNotUsePreEvent, DEC),
    D(ADAS_Car, BYTE), D(ADAS_LDWS_Speed, BYTE), D(ADAS_FCWS_Speed, BYTE), D(ADAS_FCMD_Enable, BYTE),
    D(ADAS_LDWS_Sens, BYTE), D(ADAS_FCWS_Sens, BYTE), D(debug_mode, DEC),
};
#undef D

void dump_field(const unsigned char *rec, const DumpField &f)
{
    // Values are copied with memcpy, which works at any alignment and avoids reading the bytes
    // through a pointer of another type.
    uint32_t w = 0;
    uint16_t h = 0;
    const unsigned char *p = rec + f.offset;
    switch (f.kind) {
    case VER:
    case SUM:
        memcpy(&h, p, sizeof(h));
        printf("config_data->%-23s:%d\n", f.name, h);
        return;
    // The plate may fill all 8 bytes without a terminating zero, so the precision stops the print
    // at the field's end.
    case TEXT8:
        printf("config_data->%-23s:%.8s\n", f.name, reinterpret_cast<const char *>(p));
        return;
    case SSID:
        if (g_HWWifiFunc)
            printf("config_data->%-23s:%.16s\n", f.name, reinterpret_cast<const char *>(p));
        return;
    // Shows just whether a password is set: the number of asterisks is fixed and does not give
    // away its length.
    case SECRET:
        // Never in clear.
        if (g_HWWifiFunc)
            printf("config_data->%-23s:%s\n", f.name, *p ? "********" : "");
        return;
    case BYTE:
        printf("%s\t: %d\n", f.name, *p);
        return;
    default:
        break;
    }
    memcpy(&w, p, sizeof(w));
    // HEX prints the value in hexadecimal alone; PAIR prints both forms, so a share of 70 appears
    // as 70(0x46).
    if (f.kind == HEX)
        printf("config_data->%-23s:0x%x\n", f.name, w);
    else if (f.kind == PAIR)
        printf("config_data->%-23s:%d(0x%x)\n", f.name, (int)w, w);
    else
        printf("config_data->%-23s:%d\n", f.name, (int)w);
}

} // namespace

void dump_config_data(const CONFIG_DATA *cfg)
{
    // zv_settings_snapshot returns null when there is no record, and its result is passed straight
    // in here.
    if (!cfg)
        return;
    printf("=====================================================\n");
    const unsigned char *rec = reinterpret_cast<const unsigned char *>(cfg);
    for (const DumpField &f : kDump)
        dump_field(rec, f);
    // Converts the quality index to the bit rate for this model, after apply_overrides may have
    // changed the tables.
    printf("front bitrate                          :%d\n", zv_front_bitrate((int)cfg->vid_enc_bitrate));
    printf("==========================================\n");
}
