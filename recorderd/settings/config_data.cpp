/*
 * Checks a settings record against a table of range rules and overwrites each bad field with a
 * replacement value. config_check_rules walks the table in order, skips rules that do not fit the
 * model or rule set, reports a rule that fires to stderr and then repairs the record in place.
 * Fields are handled as 32-bit words at byte offsets, so one table covers them all. The check does
 * not call config_checksum, so a sum taken before a repair may no longer match the record.
 */
#include "config_data.h"

#include <cstdio>
#include <cstring>

// XORs the low 16 bits of each word after word 0, which is left out. Low halves 0x0005 and 0x0003
// give 0x0006; the upper halves have no influence on the sum.
uint16_t config_checksum(const CONFIG_DATA *cfg)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(cfg);
    uint16_t sum = 0;
    for (int w = 1; w < CONFIG_DATA_WORDS; ++w) {
        uint32_t word;
        // memcpy reads the word without relying on the alignment or the declared type of the
        // field.
        memcpy(&word, bytes + 4 * w, sizeof(word));
        sum ^= (uint16_t)(word & 0xFFFF);
    }
    return sum;
}

namespace {

// Each name states when a value is bad, so a test that comes out true leads to a repair.
enum RuleTest : uint8_t { FIRES_ABOVE, FIRES_OUTSIDE, FIRES_UNLESS, FIRES_AT };

// Single bits that can be combined, as the EcoDriver_flag rule does. The model and rule-set bits
// only ever exclude a rule; a rule without them runs for each caller.
enum RuleFlag : uint8_t {
    RULE_DAEMON_ONLY = 1,   // absent from zntserver's older set
    RULE_NOT_M13 = 2,       // card-0 share rules of the other models
    RULE_ONLY_M13 = 4,      // model 13: the three card-0 shares are reset together
    RULE_CUTOFF = 8,        // repair value depends on the brand (daemon) or is 12100
    RULE_ONLY_M32_QUIET = 16, // model 32 only, repaired but not counted
    RULE_ZNT_PLAIN = 32,    // zntserver prints only the number
};

struct Rule {
    uint8_t no;
    // The number printed for the zntserver set. It differs from no only for vid_enc_bitrate_R,
    // which is 14 for the daemon and 15 here.
    uint8_t znt_no;
    // Byte offset of a field that must be four bytes wide: get_word and set_word move a full word,
    // so a narrower field would drag its neighbours along.
    uint16_t offset;
    RuleTest test;
    uint32_t lo, hi; // FIRES_ABOVE: hi; FIRES_OUTSIDE: lo..hi; FIRES_UNLESS/AT: lo
    uint32_t repair;
    uint8_t flags;
    // Used as the format string of fprintf with one int argument, so it must hold exactly one %d.
    const char *value_text; // printed with the bad value instead of the number
};

// The cast to 16 bits requires each field in the table to start below byte 65536.
#define F(field) (uint16_t) offsetof(CONFIG_DATA, field)
// The order is the order the rules run in.
const Rule kRules[] = {
    {1, 1, F(sd_mem_always_ratio), FIRES_ABOVE, 0, 100, 70, 0, nullptr},
    {2, 2, F(sd_mem_event_ratio), FIRES_ABOVE, 0, 100, 0, RULE_NOT_M13, nullptr},
    {2, 2, F(sd_mem_event_ratio), FIRES_OUTSIDE, 10, 100, 10, RULE_ONLY_M13, nullptr},
    {3, 3, F(sd_mem_motion_ratio), FIRES_ABOVE, 0, 100, 30, RULE_NOT_M13, nullptr},
    {3, 3, F(sd_mem_motion_ratio), FIRES_UNLESS, 0, 0, 0, RULE_ONLY_M13, nullptr},
    {4, 4, F(sd_mem_always_reserv), FIRES_OUTSIDE, 11500, 12400, 12100, RULE_CUTOFF,
     "4 config_data->sd_mem_always_reserv=%d\n"},
    {5, 5, F(sd_mem_event_reserv), FIRES_AT, 20, 20, 0, 0, "5 config_data->sd_mem_event_reserv =%d\n"},
    {6, 6, F(sd_mem_motion_reserv), FIRES_ABOVE, 0, 48, 0, 0, nullptr},
    {8, 8, F(aud_sampling_freq), FIRES_ABOVE, 0, 1, 1, 0, nullptr},
    {9, 9, F(aud_bitrate), FIRES_ABOVE, 0, 2, 1, 0, nullptr},
    {10, 10, F(aud_codec_type), FIRES_ABOVE, 0, 2, 0, 0, nullptr},
    {11, 11, F(aud_input_vol), FIRES_ABOVE, 0, 3, 3, 0, nullptr},
    {12, 12, F(aud_output_vol), FIRES_ABOVE, 0, 63, 2, 0, nullptr},
    {13, 13, F(vid_enc_res), FIRES_ABOVE, 0, 1, 0, 0, nullptr},
    {14, 14, F(vid_enc_bitrate), FIRES_ABOVE, 0, 5, 1, 0, nullptr},
    {14, 15, F(vid_enc_bitrate_R), FIRES_ABOVE, 0, 5, 1, 0, nullptr},
    {16, 16, F(vid_brightness), FIRES_ABOVE, 0, 255, 2, 0, nullptr},
    {17, 17, F(vid_contrast), FIRES_OUTSIDE, 60, 255, 128, RULE_ZNT_PLAIN, "17 vid_contrast=%d\n"},
    {18, 18, F(vid_saturation), FIRES_ABOVE, 0, 255, 128, 0, nullptr},
    {19, 19, F(vid_sharpness), FIRES_UNLESS, 2, 2, 2, 0, nullptr},
    {20, 20, F(vid_hue), FIRES_ABOVE, 0, 255, 2, 0, nullptr},
    {21, 21, F(gsen_x_threshold), FIRES_ABOVE, 0, 255, 55, 0, nullptr},
    {22, 22, F(gsen_y_threshold), FIRES_ABOVE, 0, 255, 70, 0, nullptr},
    {23, 23, F(gsen_z_threshold), FIRES_ABOVE, 0, 255, 50, 0, nullptr},
    {24, 24, F(always_mode_timeout), FIRES_ABOVE, 0, 1000, 180, 0, nullptr},
    {25, 25, F(parkmode_x_threshold), FIRES_ABOVE, 0, 255, 15, 0, nullptr},
    {27, 27, F(parkmode_y_threshold), FIRES_ABOVE, 0, 255, 15, 0, nullptr},
    {28, 28, F(parkmode_z_threshold), FIRES_ABOVE, 0, 255, 15, 0, nullptr},
    {30, 30, F(motionCValue_1080P), FIRES_ABOVE, 0, 400, 95, 0, nullptr},
    {31, 31, F(motionCValue_720P), FIRES_ABOVE, 0, 400, 3, 0, nullptr},
    {32, 32, F(high_temp_threshold), FIRES_OUTSIDE, 20, 100, 97, 0, nullptr},
    {33, 33, F(high_temp_duration), FIRES_OUTSIDE, 60, 3600, 3600, 0, nullptr},
    {34, 34, F(EcoDriver_flag), FIRES_ABOVE, 0, 3, 2, RULE_DAEMON_ONLY | RULE_ONLY_M32_QUIET, nullptr},
    {35, 35, F(speed_disp_unit), FIRES_ABOVE, 0, 10, 0, 0, nullptr},
    {36, 36, F(time_gmt), FIRES_ABOVE, 0, 100, 28, 0, nullptr},
    {37, 37, F(summer_time), FIRES_ABOVE, 0, 100, 0, RULE_ZNT_PLAIN, "37 config_data->summer_time=%d\n"},
    {38, 38, F(nodriving_day), FIRES_ABOVE, 0, 100, 0, 0, nullptr},
    {41, 41, F(composite_mode), FIRES_ABOVE, 0, 100, 0, 0, nullptr},
    {42, 42, F(motion_detect_mode_on), FIRES_ABOVE, 0, 10, 1, 0, nullptr},
    {43, 43, F(event_only_mode_on), FIRES_ABOVE, 0, 10, 0, 0, nullptr},
    {44, 44, F(g_sensor_enable), FIRES_ABOVE, 0, 10, 1, 0, nullptr},
    {45, 45, F(lcd_brightness), FIRES_ABOVE, 0, 3, 2, RULE_DAEMON_ONLY, nullptr},
    {46, 46, F(BrightnessFixed), FIRES_ABOVE, 0, 7000, 3000, 0, nullptr},
    {48, 48, F(Brightness1), FIRES_ABOVE, 0, 20, 0, 0, nullptr},
    {49, 49, F(ledoff), FIRES_ABOVE, 0, 1, 0, 0, nullptr},
    {50, 50, F(flicker_50Hz), FIRES_ABOVE, 0, 1, 0, 0, nullptr},
    {61, 61, F(ledoff_rear), FIRES_ABOVE, 0, 1, 0, 0, nullptr},
    {47, 47, F(SaveDuration), FIRES_ABOVE, 0, 20, 20, 0, nullptr},
    {51, 51, F(MemConfig), FIRES_ABOVE, 0, 1, 1, 0, nullptr},
    {52, 52, F(drivingSecurity), FIRES_OUTSIDE, 2, 100, 60, 0, nullptr},
    {53, 53, F(parkingSecurity), FIRES_OUTSIDE, 2, 100, 20, 0, nullptr},
    {100, 100, F(sd2_mem_always_ratio), FIRES_ABOVE, 0, 100, 1, 0, nullptr},
    {101, 101, F(sd2_mem_event_ratio), FIRES_OUTSIDE, 90, 100, 98, 0, nullptr},
    {102, 102, F(sd2_mem_motion_ratio), FIRES_ABOVE, 0, 100, 1, 0, nullptr},
    {103, 103, F(flip_video), FIRES_ABOVE, 0, 1, 0, 0, nullptr},
    {104, 104, F(parking_alram), FIRES_ABOVE, 0, 1, 1, 0, nullptr},
    {105, 105, F(vid_sharpness_R), FIRES_OUTSIDE, 2, 3, 2, 0, nullptr},
    {106, 106, F(lcd_pip_mode), FIRES_ABOVE, 0, 3, 0, 0, nullptr},
    {107, 107, F(lcd_nightmode), FIRES_ABOVE, 0, 1, 1, 0, nullptr},
    {108, 108, F(bUseCPL), FIRES_ABOVE, 0, 3, 0, 0, nullptr},
    {109, 109, F(Select_RearTinting), FIRES_ABOVE, 0, 2, 0, 0, nullptr},
    {110, 110, F(CableVoltCorr), FIRES_OUTSIDE, 1, 7, 4, 0, nullptr},
    {111, 111, F(AutoFormat), FIRES_ABOVE, 0, 4, 0, RULE_DAEMON_ONLY, nullptr},
    {112, 112, F(bUseIrFilter), FIRES_ABOVE, 0, 1, 0, 0, nullptr},
    {113, 113, F(bNotUsePreEvent), FIRES_ABOVE, 0, 1, 0, 0, nullptr},
    {114, 114, F(lcd_autopoweroff), FIRES_ABOVE, 0, 4, 2, RULE_DAEMON_ONLY, nullptr},
    {115, 115, F(vid_brightness_R), FIRES_ABOVE, 0, 9, 2, RULE_DAEMON_ONLY, nullptr},
    {116, 116, F(lcd_screensaver), FIRES_ABOVE, 0, 4, 1, RULE_DAEMON_ONLY, nullptr},
};
#undef F

uint32_t get_word(const CONFIG_DATA *cfg, uint16_t offset)
{
    uint32_t v;
    memcpy(&v, reinterpret_cast<const unsigned char *>(cfg) + offset, sizeof(v));
    return v;
}

void set_word(CONFIG_DATA *cfg, uint16_t offset, uint32_t v)
{
    memcpy(reinterpret_cast<unsigned char *>(cfg) + offset, &v, sizeof(v));
}

bool rule_applies(const Rule &r, const ConfigRuleParams &p)
{
    bool znt = p.rule_set == CONFIG_RULES_ZNTSERVER;
    if (znt && (r.flags & RULE_DAEMON_ONLY))
        return false;
    // This test and the next split the paired card-0 rules: for any model exactly one of the two
    // rules for the event share runs, and likewise for the motion share.
    if ((r.flags & RULE_NOT_M13) && p.model == 13)
        return false;
    if ((r.flags & RULE_ONLY_M13) && p.model != 13)
        return false;
    // The EcoDriver_flag rule also carries RULE_DAEMON_ONLY, so it runs only for model 32 outside
    // the zntserver set.
    return !((r.flags & RULE_ONLY_M32_QUIET) && p.model != 32);
}

// Comparisons are unsigned on the 32-bit value: a negative signed field fails
// an upper bound.
bool rule_fires(const Rule &r, uint32_t v)
{
    switch (r.test) {
    case FIRES_ABOVE:
        // A field holding -1 is read as 4294967295 and so fires against a limit of 100, without a
        // separate lower bound.
        return v > r.hi;
    case FIRES_OUTSIDE:
        // Both limits are valid values: for vid_contrast, 60 and 255 pass while 59 and 256 fire.
        return v < r.lo || v > r.hi;
    case FIRES_UNLESS:
        return v != r.lo;
    case FIRES_AT:
        // Forbids a single value: sd_mem_event_reserv fires at 20 and passes at 19 or 21.
        return v == r.lo;
    }
    return false;
}

void report_rule(const Rule &r, const ConfigRuleParams &p, uint32_t v)
{
    bool znt = p.rule_set == CONFIG_RULES_ZNTSERVER;
    // __LINE__ is the line of this statement and thus the same for each rule; the rule number
    // printed after it tells them apart.
    fprintf(stderr, " ERROR  (%s|%s|%d): ", znt ? "znt_config" : "zv_config", "isValid_config_data", __LINE__);
    // A vid_contrast of 40 is reported as "17 vid_contrast=40" for the daemon but as plain "17"
    // for zntserver, because of RULE_ZNT_PLAIN.
    if (r.value_text && !(znt && (r.flags & RULE_ZNT_PLAIN)))
        fprintf(stderr, r.value_text, (int)v);
    else
        fprintf(stderr, "%d\n", znt ? r.znt_no : r.no);
}

// Only the sd_mem_always_reserv rule has a variable repair: 12000 for the daemon with umbravex
// set, otherwise 12100. Both lie within its limits of 11500 to 12400.
uint32_t repair_value(const Rule &r, const ConfigRuleParams &p)
{
    if ((r.flags & RULE_CUTOFF) && p.rule_set == CONFIG_RULES_DAEMON && p.umbravex)
        return 12000;
    return r.repair;
}

} // namespace

// Returns 1 if no counted rule fired, and 0 if a field was repaired or an argument is null. After
// a repair, 0 does not mean the record is still bad: each replacement passes its own rule, so a
// second call with the same parameters returns 1.
int config_check_rules(CONFIG_DATA *cfg, const ConfigRuleParams *params)
{
    if (!cfg || !params) {
        // params may be the null argument, so it is tested before rule_set is read; without it the
        // message carries the daemon's name.
        bool znt = params && params->rule_set == CONFIG_RULES_ZNTSERVER;
        fprintf(stderr, " ERROR  (%s|%s|%d): argument null\n", znt ? "znt_config" : "zv_config", "isValid_config_data",
                __LINE__);
        return 0;
    }
    int result = 1;
    for (const Rule &r : kRules) {
        if (!rule_applies(r, *params))
            continue;
        // Read when the rule's turn comes, so a later rule sees what an earlier one has written.
        uint32_t v = get_word(cfg, r.offset);
        if (!rule_fires(r, v))
            continue;
        report_rule(r, *params, v);
        // The shares are replaced as a set that adds up to 100. On model 13 an event share of 5
        // fires the first of these rules and gives 90, 10 and 0; the motion rule then finds 0 and
        // stays quiet. A 70 written just before by the sd_mem_always_ratio rule is replaced as
        // well.
        if (r.flags & RULE_ONLY_M13) {
            cfg->sd_mem_always_ratio = 90;
            cfg->sd_mem_event_ratio = 10;
            cfg->sd_mem_motion_ratio = 0;
        } else {
            set_word(cfg, r.offset, repair_value(r, *params));
        }
        // A repaired EcoDriver_flag is reported on stderr but leaves the result at 1, so a caller
        // that looks only at the result does not learn that the record changed.
        if (!(r.flags & RULE_ONLY_M32_QUIET))
            result = 0;
    }
    printf("[isValid_config_data]=%d!!\n", result);
    return result;
}
