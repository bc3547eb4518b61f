// Applying the settings record: motion thresholds, clip length, format-free
// overrides, LEDs and the values derived from the record.
#include "settings_fixture.h"

#include "cbb_env.h"

#include <sys/stat.h>

// Format-free modes overwrite entries of the environment's bit-rate tables;
// each case starts from the tables as they were.
class ConfigApplyTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        for (int t = 0; t < ENV_BR_TABLES; ++t)
            for (int q = 0; q < ENV_BITRATE_STEPS; ++q)
                saved_[t][q] = env_bitrate(t, q);
    }
    // Writes back every table entry rather than tracking which ones a case changed. GoogleTest
    // runs TearDown after a failed assertion too, so later tests still start from the original
    // tables.
    void TearDown() override
    {
        for (int t = 0; t < ENV_BR_TABLES; ++t)
            for (int q = 0; q < ENV_BITRATE_STEPS; ++q)
                env_set_bitrate(t, q, saved_[t][q]);
        SettingsTest::TearDown();
    }
    int saved_[ENV_BR_TABLES][ENV_BITRATE_STEPS] = {};
};

TEST_F(ConfigApplyTest, MotionThresholds)
{
    // Before the offset, front levels 1 to 5 give 8500, 7500, 6500, 6000 and 5500, and rear levels
    // 1 to 3 give 9500, 8500 and 7500. A front 65 and a rear 50 land on the level 1 values. The
    // divisions in the notes below drop the remainder: 300 / 144 is 2, so the offset is 40 and
    // front level 1 ends at 8540.
    const struct {
        uint32_t framerate, quality, front, rear;
        int front_thr, rear_thr, front_on, rear_on;
    } cases[] = {
        // 30 frames/s: no offset.
        {0, 2, 65, 50, 8500, 9500, 1, 1},
        {0, 2, 5, 150, 5500, 6500, 1, 1},
        {0, 2, 4, 77, 6000, 7000, 1, 1},
        // Code 2 (15 frames/s) is raised to 30 for the computation.
        {2, 2, 3, 3, 6500, 7500, 1, 1},
        // 24 frames/s at 6 Mbit/s: 20 * (300 / 144) = 40.
        {1, 1, 1, 2, 8540, 8540, 1, 1},
        // Rate in bits 8..15: 25 frames/s at 8 Mbit/s: 20 * (300 / 200) = 20.
        {25 << 8, 2, 2, 1, 7520, 9520, 1, 1},
        {0, 2, 0, 0, -1, -1, 0, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.front);
        cfg_ = defaults(0);
        cfg_.vid_framerate = k.framerate, cfg_.vid_enc_bitrate = k.quality;
        cfg_.motionCValue_1080P = k.front, cfg_.motionCValue_720P = k.rear;
        // With -1 preset, a result left from the previous row cannot pass. In the last row -1 is
        // also the expected value, so there the enable flags dropping from 1 to 0 show that the
        // call did its work.
        real_block_motion = -1, real_block_motion720p = -1;
        apply_config_data(&cfg_);
        EXPECT_EQ(real_block_motion, k.front_thr);
        EXPECT_EQ(real_block_motion720p, k.rear_thr);
        EXPECT_EQ(g_front_motion_enable, k.front_on);
        EXPECT_EQ(g_rear_motion_enable, k.rear_on);
    }
}

TEST_F(ConfigApplyTest, ClipLengthAndModelRules)
{
    // Code 2 gives 1800 seconds on model 23, but on model 0 the same 180 as code 1.
    const struct {
        int model;
        uint32_t filesize;
        int seconds;
    } cases[] = {{23, 2, 1800}, {0, 2, 180}, {0, 1, 180}, {0, 0, 300}};
    for (const auto &k : cases) {
        cfg_ = defaults(k.model);
        cfg_.filesize_3min = k.filesize;
        apply_config_data(&cfg_);
        EXPECT_EQ(g_rec_seamless_sec, k.seconds) << k.model;
    }
    cfg_ = defaults(13);
    cfg_.always_motion_sel = 1, cfg_.sd_mem_always_ratio = 50;
    apply_config_data(&cfg_);
    EXPECT_EQ(g_m13_rec_sel, 2);
    // The record is an output too: the share of 50 comes back as 90, the value the model 13 rule
    // restores.
    EXPECT_EQ(cfg_.sd_mem_always_ratio, 90u);
    EXPECT_EQ(cfg_.auto_park_in_mode_on, 0u);

    cfg_ = defaults(0);
    cfg_.always_mode_timeout = 0, cfg_.parking_rear_off = 1, cfg_.CableVoltCorr = 9;
    cfg_.rear_framerate = 5, cfg_.vid_enc_bitrate = 4;
    g_HWRearFunc_Std = 0;
    apply_config_data(&cfg_);
    EXPECT_EQ(cfg_.auto_drive_in_mode_on, 0u);
    EXPECT_EQ(g_rear_event_enable, 0);
    EXPECT_EQ(g_rear_motion_enable, 0);
    EXPECT_EQ(g_volt_corr_index, 3);
    EXPECT_EQ(cfg_.rear_framerate, 0u);
    // The validation rules accept a quality of 4, so this change to 1 comes from applying the
    // record, not from the range check.
    EXPECT_EQ(cfg_.vid_enc_bitrate, 1u);
}

TEST_F(ConfigApplyTest, LedsPlateAndPower)
{
    cfg_ = defaults(0);
    cfg_.ledoff_rear = 1, cfg_.External_RearLedOn = 1, cfg_.sd_mem_motion_reserv = 20;
    // Clearing plate8 means its text can only come from plate_number. Nine digits are cut to
    // eight, which leaves no room for a terminator, so the check reads exactly 8 bytes.
    memset(cfg_.plate8, 0, 8);
    cfg_.plate_number = 123456789; // longer than the field
    cfg_.vid_enc_bitrate_R = 3;
    apply_config_data(&cfg_);
    EXPECT_EQ(g_ledoff_rear, 0);
    EXPECT_EQ(cfg_.External_RearLedOn, 1u) << "the LED follows the reverse gear";
    EXPECT_EQ(g_park_power_time, 0);
    EXPECT_EQ(std::string(cfg_.plate8, 8), "12345678");
    EXPECT_EQ(cfg_.vid_enc_bitrate_R, 3u);
    g_rear_ledoff_flag = 1;
    cfg_.ledoff_rear = 0;
    apply_config_data(&cfg_);
    EXPECT_EQ(g_ledoff_rear, 1);
    EXPECT_EQ(cfg_.External_RearLedOn, 0u) << "the override clears it";
}

TEST_F(ConfigApplyTest, FormatFreeModesOverrideQualityAndTables)
{
    g_forfree = 1;
    cfg_ = defaults(0);
    cfg_.vid_enc_bitrate = 0, cfg_.filesize_3min = 0, cfg_.sd2_mem_event_ratio = 90;
    apply_config_data(&cfg_);
    EXPECT_EQ(cfg_.vid_enc_bitrate, 2u);
    EXPECT_EQ(cfg_.vid_enc_bitrate_R, 2u);
    EXPECT_EQ(cfg_.filesize_3min, 1u);
    EXPECT_EQ(cfg_.sd_mem_event_ratio, 0u);
    EXPECT_EQ(cfg_.sd2_mem_event_ratio, 98u);
    EXPECT_EQ(env_front_bitrate(0, 2), 9000000);
    EXPECT_EQ(env_front_bitrate(0, 3), 9000000);
    EXPECT_EQ(env_rear_bitrate(0, 2), 5000000);

    // Mode 4 keeps the chosen quality of 0 and changes the table entries of that step, where mode
    // 1 forced quality 2. g_EventSDSaveFunc is set before defaults() because the default event
    // share depends on it; the share still ends at 0.
    g_forfree = 4, g_EventSDSaveFunc = 1;
    cfg_ = defaults(0);
    cfg_.vid_enc_bitrate = 0;
    apply_config_data(&cfg_);
    EXPECT_EQ(cfg_.vid_enc_bitrate, 0u);
    EXPECT_EQ(cfg_.sd_mem_event_ratio, 0u);
    EXPECT_EQ(env_front_bitrate(0, 0), 5000000);
    EXPECT_EQ(env_rear_bitrate(0, 0), 3000000);
}

TEST_F(ConfigApplyTest, ClientSaveRebootsWhenFormatFreeSizesChange)
{
    g_forfree = 3;
    cfg_ = defaults(0);
    apply_config_data(&cfg_);
    // An unchanged share saves without a reboot.
    EXPECT_EQ(doTest_ConfigCommon(0), 0);
    EXPECT_TRUE(exists("/mnt/nand/config.bin"));
    EXPECT_FALSE(exists("/sim/reboot.log"));
    // A new card-0 share needs new pre-allocated files: the daemon reboots.
    cfg_.sd_mem_always_ratio = 60, cfg_.sd_mem_motion_ratio = 40;
    // The reboot path unmounts NAND: a harmless tool stands in for umount.
    std::string tools = root_ + "/sim/testbin";
    mkdir(tools.c_str(), 0755);
    write_file(tools + "/umount", "#!/bin/sh\nexit 0\n");
    chmod((tools + "/umount").c_str(), 0755);
    std::string path = tools + ":" + getenv("PATH");
    // The statement runs in a child process, so neither the changed PATH nor the exit reaches this
    // one, while the log it writes to disk can be read here afterwards. The comma expression sets
    // PATH before the save starts.
    EXPECT_EXIT((setenv("PATH", path.c_str(), 1), doTest_ConfigCommon(0)), testing::ExitedWithCode(120), "");
    EXPECT_NE(read_file(root_ + "/sim/reboot.log").find("umount_nand_and_reboot"), std::string::npos);
}
