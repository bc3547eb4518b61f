// The settings record's default set, check word and validation rules.
#include "settings_fixture.h"

#include <cstddef>

namespace {

// Reads a field by byte offset so that one loop can serve fields of different types. memcpy keeps
// this valid where a field is not a uint32_t, but the field has to be four bytes wide.
uint32_t word_at(const CONFIG_DATA &c, size_t off)
{
    uint32_t v;
    memcpy(&v, reinterpret_cast<const char *>(&c) + off, 4);
    return v;
}

void put_word(CONFIG_DATA &c, size_t off, uint32_t v) { memcpy(reinterpret_cast<char *>(&c) + off, &v, 4); }

struct RuleCase {
    const char *field;
    size_t offset;
    // These are not the ends of a range in each row: for sd_mem_event_reserv 19 and 21 pass, while
    // 20 between them fires the rule.
    uint32_t pass_lo, pass_hi; // boundary values that pass
    uint32_t fail;             // a value that fires the rule
    uint32_t repaired;
};

// Yields the field's name for the trace and its offset from one token, so the two cannot disagree.
// A field tested from outside both bounds has two rows, such as vid_contrast with 59 and 256.
#define AT(f) #f, offsetof(CONFIG_DATA, f)
// Boundaries of the daemon's rules on a model without special rules (0).
const RuleCase kRules[] = {
    {AT(sd_mem_always_ratio), 0, 100, 101, 70},
    {AT(sd_mem_event_ratio), 0, 100, 101, 0},
    {AT(sd_mem_motion_ratio), 0, 100, 101, 30},
    {AT(sd_mem_always_reserv), 11500, 12400, 11499, 12100},
    {AT(sd_mem_always_reserv), 11500, 12400, 12401, 12100},
    {AT(sd_mem_event_reserv), 19, 21, 20, 0},
    {AT(sd_mem_motion_reserv), 0, 48, 49, 0},
    {AT(aud_sampling_freq), 0, 1, 2, 1},
    {AT(aud_bitrate), 0, 2, 3, 1},
    {AT(aud_codec_type), 0, 2, 3, 0},
    {AT(aud_input_vol), 0, 3, 4, 3},
    {AT(aud_output_vol), 0, 63, 64, 2},
    {AT(vid_enc_res), 0, 1, 2, 0},
    {AT(vid_enc_bitrate), 0, 5, 6, 1},
    {AT(vid_enc_bitrate_R), 0, 5, 6, 1},
    {AT(vid_brightness), 0, 255, 256, 2},
    {AT(vid_contrast), 60, 255, 59, 128},
    {AT(vid_contrast), 60, 255, 256, 128},
    {AT(vid_saturation), 0, 255, 256, 128},
    {AT(vid_sharpness), 2, 2, 3, 2},
    {AT(vid_hue), 0, 255, 256, 2},
    {AT(gsen_x_threshold), 0, 255, 0xFFFFFFFFu, 55},
    {AT(gsen_y_threshold), 0, 255, 256, 70},
    {AT(gsen_z_threshold), 0, 255, 256, 50},
    {AT(always_mode_timeout), 0, 1000, 1001, 180},
    {AT(parkmode_x_threshold), 0, 255, 256, 15},
    {AT(parkmode_y_threshold), 0, 255, 256, 15},
    {AT(parkmode_z_threshold), 0, 255, 256, 15},
    {AT(motionCValue_1080P), 0, 400, 401, 95},
    {AT(motionCValue_720P), 0, 400, 401, 3},
    {AT(high_temp_threshold), 20, 100, 19, 97},
    {AT(high_temp_duration), 60, 3600, 3601, 3600},
    {AT(speed_disp_unit), 0, 10, 11, 0},
    {AT(time_gmt), 0, 100, 101, 28},
    {AT(summer_time), 0, 100, 101, 0},
    {AT(nodriving_day), 0, 100, 101, 0},
    {AT(composite_mode), 0, 100, 101, 0},
    {AT(motion_detect_mode_on), 0, 10, 11, 1},
    {AT(event_only_mode_on), 0, 10, 11, 0},
    {AT(g_sensor_enable), 0, 10, 11, 1},
    {AT(lcd_brightness), 0, 3, 9, 2},
    {AT(BrightnessFixed), 0, 7000, 7001, 3000},
    {AT(Brightness1), 0, 20, 21, 0},
    {AT(ledoff), 0, 1, 2, 0},
    {AT(flicker_50Hz), 0, 1, 2, 0},
    {AT(ledoff_rear), 0, 1, 2, 0},
    {AT(SaveDuration), 0, 20, 21, 20},
    {AT(MemConfig), 0, 1, 2, 1},
    {AT(drivingSecurity), 2, 100, 1, 60},
    {AT(parkingSecurity), 2, 100, 101, 20},
    {AT(sd2_mem_always_ratio), 0, 100, 101, 1},
    {AT(sd2_mem_event_ratio), 90, 100, 89, 98},
    {AT(sd2_mem_event_ratio), 90, 100, 101, 98},
    {AT(sd2_mem_motion_ratio), 0, 100, 101, 1},
    {AT(flip_video), 0, 1, 2, 0},
    {AT(parking_alram), 0, 1, 2, 1},
    {AT(vid_sharpness_R), 2, 3, 1, 2},
    {AT(lcd_pip_mode), 0, 3, 4, 0},
    {AT(lcd_nightmode), 0, 1, 2, 1},
    {AT(bUseCPL), 0, 3, 4, 0},
    {AT(Select_RearTinting), 0, 2, 3, 0},
    {AT(CableVoltCorr), 1, 7, 0, 4},
    {AT(AutoFormat), 0, 4, 7, 0},
    {AT(bUseIrFilter), 0, 1, 2, 0},
    {AT(bNotUsePreEvent), 0, 1, 2, 0},
    {AT(lcd_autopoweroff), 0, 4, 5, 2},
    {AT(vid_brightness_R), 0, 9, 10, 2},
    {AT(lcd_screensaver), 0, 4, 5, 1},
};
#undef AT

} // namespace

class ConfigRulesTest : public SettingsTest {};

TEST_F(ConfigRulesTest, EveryRuleRepairsOutsideItsBoundsOnly)
{
    const CONFIG_DATA base = defaults(0);
    // The checker repairs in place and so takes a non-const pointer. The cast relies on the
    // defaults passing untouched; a repair would write to a const object.
    ASSERT_EQ(isValid_config_data(const_cast<CONFIG_DATA *>(&base)), 1);
    for (const RuleCase &r : kRules) {
        SCOPED_TRACE(r.field);
        // Shares are judged one by one, not by their total: 100 for sd_mem_always_ratio passes
        // next to the default motion share.
        for (uint32_t ok : {r.pass_lo, r.pass_hi}) {
            CONFIG_DATA c = base;
            put_word(c, r.offset, ok);
            EXPECT_EQ(isValid_config_data(&c), 1) << ok;
            EXPECT_EQ(word_at(c, r.offset), ok);
        }
        CONFIG_DATA c = base;
        put_word(c, r.offset, r.fail);
        // 0 reports that a rule fired, although the field has been repaired by the time the call
        // returns.
        EXPECT_EQ(isValid_config_data(&c), 0);
        EXPECT_EQ(word_at(c, r.offset), r.repaired);
        // Only the failing field changes; the caller restamps.
        put_word(c, r.offset, word_at(base, r.offset));
        EXPECT_TRUE(same(c, base));
    }
}

TEST_F(ConfigRulesTest, ModelSpecificRules)
{
    // Model 13: any bad card-0 share resets all three to 90/10/0.
    CONFIG_DATA c = defaults(13);
    EXPECT_EQ(c.sd_mem_always_ratio, 90u);
    c.sd_mem_always_ratio = 50;
    c.sd_mem_event_ratio = 5;
    EXPECT_EQ(isValid_config_data(&c), 0);
    EXPECT_EQ(c.sd_mem_always_ratio, 90u);
    EXPECT_EQ(c.sd_mem_event_ratio, 10u);
    EXPECT_EQ(c.sd_mem_motion_ratio, 0u);
    // A motion share of 1 is enough to fail on model 13, while model 0 accepts up to 100.
    c.sd_mem_motion_ratio = 1;
    EXPECT_EQ(isValid_config_data(&c), 0);
    EXPECT_EQ(c.sd_mem_motion_ratio, 0u);
    // Elsewhere an event share of 5 is fine.
    c = defaults(0);
    c.sd_mem_event_ratio = 5;
    EXPECT_EQ(isValid_config_data(&c), 1);

    // Model 32: the eco-drive flag is repaired without failing the record.
    c = defaults(32);
    c.EcoDriver_flag = 7;
    // A return of 1 does not prove the record unchanged: here 7 becomes 2, and a caller going by
    // the result alone would miss it.
    EXPECT_EQ(isValid_config_data(&c), 1);
    EXPECT_EQ(c.EcoDriver_flag, 2u);
    c = defaults(22);
    c.EcoDriver_flag = 7;
    EXPECT_EQ(isValid_config_data(&c), 1);
    EXPECT_EQ(c.EcoDriver_flag, 7u);

    // The cut-off voltage repair follows the brand.
    g_HWUmbravex = 1;
    c = defaults(16);
    EXPECT_EQ(c.sd_mem_always_reserv, 12000u);
    c.sd_mem_always_reserv = 5;
    isValid_config_data(&c);
    EXPECT_EQ(c.sd_mem_always_reserv, 12000u);
}

TEST_F(ConfigRulesTest, ZntserverSetLacksTheNewerRules)
{
    g_HWUmbravex = 1;
    CONFIG_DATA c = defaults(32);
    // The daemon's rules would repair each of these; 9 for lcd_brightness becomes 2, for example.
    // The other rule set has to accept them and leave the record as it was.
    c.lcd_brightness = 9, c.AutoFormat = 7, c.lcd_autopoweroff = 9, c.vid_brightness_R = 10;
    c.lcd_screensaver = 9, c.EcoDriver_flag = 7;
    const CONFIG_DATA before = c;
    ConfigRuleParams znt = {CONFIG_RULES_ZNTSERVER, 32, 1};
    EXPECT_EQ(config_check_rules(&c, &znt), 1);
    EXPECT_TRUE(same(c, before));
    // Rule 4 always restores 12100 there; the shared rules behave alike.
    c.sd_mem_always_reserv = 1, c.sd2_mem_event_ratio = 89;
    EXPECT_EQ(config_check_rules(&c, &znt), 0);
    EXPECT_EQ(c.sd_mem_always_reserv, 12100u);
    EXPECT_EQ(c.sd2_mem_event_ratio, 98u);
    // Model 13 comes from the caller.
    ConfigRuleParams znt13 = {CONFIG_RULES_ZNTSERVER, 13, 0};
    // The record was built for model 32; the 13 in the parameters is what makes its shares fail.
    c.sd_mem_motion_ratio = 20;
    EXPECT_EQ(config_check_rules(&c, &znt13), 0);
    EXPECT_EQ(c.sd_mem_always_ratio, 90u);
    EXPECT_EQ(config_check_rules(nullptr, &znt), 0);
    EXPECT_EQ(isValid_config_data(nullptr), 0);
}

TEST_F(ConfigRulesTest, RuleMessagesGoToStandardError)
{
    CONFIG_DATA c = defaults(0);
    c.vid_contrast = 10, c.vid_enc_bitrate_R = 9;
    testing::internal::CaptureStderr();
    isValid_config_data(&c);
    std::string daemon = testing::internal::GetCapturedStderr();
    EXPECT_NE(daemon.find(" ERROR  (zv_config|isValid_config_data|"), std::string::npos);
    EXPECT_NE(daemon.find("17 vid_contrast=10\n"), std::string::npos);
    EXPECT_NE(daemon.find("): 14\n"), std::string::npos);
    // The first check repaired both fields in place, so the bad values go in again.
    c.vid_contrast = 10, c.vid_enc_bitrate_R = 9;
    ConfigRuleParams znt = {CONFIG_RULES_ZNTSERVER, 0, 0};
    testing::internal::CaptureStderr();
    config_check_rules(&c, &znt);
    std::string old = testing::internal::GetCapturedStderr();
    // This rule set prints bare numbers, 17 and 15, where the daemon gave 17 with the field's name
    // and value, and 14. A number in a log has to be read together with the rule set that printed
    // it.
    EXPECT_NE(old.find("): 17\n"), std::string::npos);
    EXPECT_NE(old.find("): 15\n"), std::string::npos);
}

TEST_F(ConfigRulesTest, DefaultsFollowModelAndBrand)
{
    // In each row the three shares add up to 100. On model 0 the event share of 10 is taken from
    // the motion share, 30 down to 20, when event_sd is set; model 14 has it without the flag.
    struct {
        int model, event_sd, wifi, tovi, umbravex;
        uint32_t always, event, motion;
        const char *plate, *ssid;
    } cases[] = {
        {0, 0, 0, 0, 0, 70, 0, 30, "Zantu", ""},
        {0, 1, 0, 0, 0, 70, 10, 20, "Zantu", ""},
        {13, 1, 1, 0, 0, 90, 10, 0, "Zantu", "ZantuD"},
        {14, 0, 1, 0, 0, 70, 10, 20, "Zantu", "ZantuD"},
        {18, 0, 1, 1, 0, 70, 0, 30, "Tovi", "ToviD"},
        {16, 1, 1, 0, 1, 70, 10, 20, "Umbravex", "Umbravex"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.model);
        g_EventSDSaveFunc = k.event_sd, g_HWWifiFunc = k.wifi, g_HWTovi = k.tovi, g_HWUmbravex = k.umbravex;
        CONFIG_DATA c = defaults(k.model);
        EXPECT_TRUE(stamped(c));
        EXPECT_EQ(c.sd_mem_always_ratio, k.always);
        EXPECT_EQ(c.sd_mem_event_ratio, k.event);
        EXPECT_EQ(c.sd_mem_motion_ratio, k.motion);
        // The text may fill its field with no terminator: Umbravex takes all 8 bytes of plate8.
        // strnlen keeps the read inside the field.
        EXPECT_EQ(std::string(c.plate8, strnlen(c.plate8, 8)), k.plate);
        EXPECT_EQ(std::string(c.wifi_ssid, strnlen(c.wifi_ssid, 16)), k.ssid);
        EXPECT_EQ(std::string(c.wifi_password), k.wifi ? CBB_WIFI_DEFAULT_PASSPHRASE : "");
        // The defaults have to satisfy the rules, or a freshly built record would be repaired at
        // its first check.
        EXPECT_EQ(isValid_config_data(&c), 1);
    }
    // The brand and feature flags of the last row are still set here.
    CONFIG_DATA c = defaults(23);
    EXPECT_EQ(c.gsen_x_threshold, 40);
    EXPECT_EQ(c.filesize_3min, 2u);
    // Fields without a default keep what the buffer held.
    memset(&c, 0xA5, sizeof(c));
    // The buffer is not cleared by this call, so a caller that wants the remaining fields zero has
    // to clear it first.
    load_default_data2(&c);
    EXPECT_EQ(c.plate_number, 0xA5A5A5A5u);
    EXPECT_EQ(load_default_data2(nullptr), -3);
}

TEST_F(ConfigRulesTest, CheckWordCoversWordsOneToTheEnd)
{
    CONFIG_DATA c;
    memset(&c, 0, sizeof(c));
    c.cfg_ver = CONFIG_DATA_VERSION;
    EXPECT_EQ(config_checksum(&c), 0);
    c.checksum = 0x1234;
    // The result stays 0 with cfg_ver and checksum both set. Storing the check word in the record
    // therefore does not alter what it is compared with.
    EXPECT_EQ(config_checksum(&c), 0);
    c.debug_mode = 0x00050003; // only the low half of a word counts
    EXPECT_EQ(config_checksum(&c), 3);
    c.vid_hue = 0x0101;
    // The low halves are combined by exclusive or, not added: 0x0003 with 0x0101 gives 0x0102,
    // while a sum would be 0x0104.
    EXPECT_EQ(config_checksum(&c), 0x0102);
}
