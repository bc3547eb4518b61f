// The environment record: setter return codes, the copies between the
// settings, the environment and the system-data record, and the lookups.
#include "cbb_mgr.h"
#include "board_fixture.h"

#include "cbb_env.h"
#include "cbb_globals.h"
#include "devices.h"
#include "file_msg_drv.h"
#include "sysenv.h"

#include <cstring>
#include <functional>

namespace {

// The fixture ties a settings record, a device, an environment and the shared system-data record
// together through one context, which the setters, getters and lookups under test take as their
// first argument. A setter checks its range, stores into the environment and, for video values,
// carries the change on to the settings and the record. Some calls also read globals such as the
// model number and the rear-camera flags, so tests set these directly and TearDown resets those
// that would disturb the next test.
class Env : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        g_ModelName = 1;
        dev_.p_sys_config = &cfg_;
        g_p_tarnel_cntxt = &dev_;
        cfg_.vid_enc_bitrate = 2;
        cfg_.vid_enc_bitrate_R = 2;
        cfg_.vid_brightness = 2;
        cfg_.vid_sharpness = 2;
        ctx_.env = &env_;
        setup_env(&ctx_);
        // The record is asked for only after setup_env() has run; the tests write through this
        // pointer without checking it again.
        ctx_.sysinfo = SysEnv_Record();
        ASSERT_NE(ctx_.sysinfo, nullptr);
    }
    void TearDown() override
    {
        // The globals outlive the fixture: this pointer would be left aimed at a destroyed dev_,
        // and a rear flag left set would change the frame rates the next test gets.
        g_p_tarnel_cntxt = nullptr;
        g_HWRearFunc_Wren = 0;
        g_rear_fullhd = 0;
        FileMsgDrv_Exit();
        CleanupFileEnv(0);
        CbbContext_FreePaths(&ctx_);
        BoardTest::TearDown();
    }

    CONFIG_DATA cfg_{};
    tarnel_t dev_{};
    CbbContext ctx_{};
    CbbEnv env_{};
};

TEST_F(Env, SettersAnswerChangedUnchangedOrOutOfRange)
{
    CbbContext *c = &ctx_;
    // The rows run in order and build on each other: the second frame rate call answers 7 only
    // because the first one stored 2. The range check comes before the context check, so without a
    // context channel 9 gives -5 while channel 0 gives 0. The event enable has no range and
    // answers 0 even when the value is repeated.
    struct {
        const char *what;
        std::function<int()> call;
        int expect;
    } cases[] = {
        {"frame rate changed", [c] { return env_set_framerate(c, 0, 2); }, 0},
        {"frame rate unchanged", [c] { return env_set_framerate(c, 0, 2); }, 7},
        {"frame rate channel 4", [c] { return env_set_framerate(c, 4, 1); }, -5},
        {"quality channel -1", [c] { return env_set_quality(c, -1, 1); }, -5},
        {"resolution channel 3", [c] { return env_set_resolution(c, 3, 1); }, 0},
        {"g-sensor mode 2", [c] { return env_set_gsensor_level(c, 2, 3); }, -5},
        {"g-sensor level 10", [c] { return env_set_gsensor_level(c, 0, 10); }, -5},
        {"g-sensor drive", [c] { return env_set_gsensor_level(c, 1, 6); }, 0},
        {"g-sensor drive again", [c] { return env_set_gsensor_level(c, 1, 6); }, 7},
        {"motion level 10", [c] { return env_set_motion_level(c, 10); }, -5},
        {"motion level default", [c] { return env_set_motion_level(c, 5); }, 7},
        {"audio in mute 2", [c] { return env_set_audio_in_mute(c, 2); }, -5},
        {"audio out gain 6", [c] { return env_set_audio_out_gain(c, 6); }, -5},
        {"audio out gain 0", [c] { return env_set_audio_out_gain(c, 0); }, 0},
        {"recording timer 6", [c] { return env_set_recording_timer(c, 6); }, -5},
        {"heat cut-off default", [c] { return env_set_heat_cutoff(c, 1); }, 7},
        {"event enable any value", [c] { return env_set_event_enable(c, 7); }, 0},
        {"event enable again", [c] { return env_set_event_enable(c, 7); }, 0},
        {"no context", [] { return env_set_quality(nullptr, 0, 3); }, 0},
        {"no context, bad channel", [] { return env_set_quality(nullptr, 9, 3); }, -5},
    };
    for (const auto &cs : cases)
        EXPECT_EQ(cs.call(), cs.expect) << cs.what;
    EXPECT_EQ(env_.event_enable, 7);
    // Mode 1 sets the driving level alone; the parking level keeps its 4, as the only mode 0 call
    // was refused for level 10.
    EXPECT_EQ(env_.gsensor_level_drive, 6);
    EXPECT_EQ(env_.gsensor_level_park, 4);
}

TEST_F(Env, AChangedVideoValueReachesTheSettingsAndTheRecord)
{
    ASSERT_EQ(env_set_quality(&ctx_, 0, 5), 0);
    EXPECT_EQ(cfg_.vid_enc_bitrate, 5u);
    EXPECT_EQ(ctx_.sysinfo->lan_config.nMpeg41bitrate, 10000000);
    // Unchanged: the settings stay, the record is still rewritten.
    cfg_.vid_enc_bitrate = 1;
    // A marker the setter has to overwrite. The rewritten bitrate follows the settings value 1
    // (6000000) and not the quality 5 passed in (10000000), so on this path the record is derived
    // from the settings.
    ctx_.sysinfo->lan_config.nMpeg41bitrate = 1;
    EXPECT_EQ(env_set_quality(&ctx_, 0, 5), 7);
    EXPECT_EQ(cfg_.vid_enc_bitrate, 1u);
    EXPECT_EQ(ctx_.sysinfo->lan_config.nMpeg41bitrate, 6000000);
}

TEST_F(Env, GettersCopyUnderTheirRanges)
{
    int v = -9;
    EXPECT_EQ(env_get_quality(&ctx_, 1, &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(env_get_quality(&ctx_, 4, &v), -5);
    EXPECT_EQ(env_get_quality(&ctx_, 0, nullptr), -5);
    EXPECT_EQ(env_get_motion_level(&ctx_, nullptr), -5);
    EXPECT_EQ(env_get_gsensor_level(&ctx_, 2, &v), -5);
    // Without a context a getter answers 0 and leaves the destination alone, so a caller cannot
    // tell from the result that nothing was copied.
    v = -9;
    EXPECT_EQ(env_get_heat_cutoff(nullptr, &v), 0);
    EXPECT_EQ(v, -9);
    // Filled with 9 so that both the first and the last element show they were written.
    int32_t roi[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(env_get_roi(&ctx_, 1, roi), 0);
    EXPECT_EQ(roi[0], 1);
    EXPECT_EQ(roi[5], 0);
    EXPECT_EQ(env_get_roi(&ctx_, 2, roi), -5);
}

TEST_F(Env, LookupsFollowTheModelTables)
{
    env_.framerate[1] = 3;
    EXPECT_EQ(get_config_framerate_value(&ctx_, 3), 24);
    // The lookups answer a bad channel with -1, not with the -5 of the setters and getters, and a
    // missing context with 0.
    EXPECT_EQ(get_config_framerate_value(&ctx_, 4), -1);
    EXPECT_EQ(get_config_framerate_value(nullptr, 1), 0);
    // Lookup 2 reads slot 0 through the front table and lookup 1 reads slot 1 through the rear
    // table. The model picks the table: quality 2 at the front is 9000000 for model 18 but 8000000
    // for model 1.
    struct {
        int model, q0, q1, front, rear;
    } cases[] = {
        {23, 5, 5, 6000000, 6000000}, {18, 2, 2, 9000000, 5000000}, {13, 0, 0, 1000000, 2000000},
        {9, 1, 4, 6000000, 700000},   {1, 2, 2, 8000000, 4000000},  {40, 5, 5, 10000000, 7000000},
    };
    for (const auto &c : cases) {
        g_ModelName = c.model;
        env_.quality[0] = c.q0;
        env_.quality[1] = c.q1;
        EXPECT_EQ(get_config_quality_value(&ctx_, 2), c.front) << "model " << c.model;
        EXPECT_EQ(get_config_quality_value(&ctx_, 1), c.rear) << "model " << c.model;
    }
    env_.motion_level = 9;
    EXPECT_EQ(env_get_motion_threshold(&ctx_), 65);
    env_.brightness[0] = 4;
    EXPECT_EQ(get_config_brightness_value(&ctx_, 3), 168);
    env_.quality[0] = 99; // out of the table: never read past it
    // The model is still 40 from the last row, where the bad index 99 is answered like quality 5,
    // that is 10000000.
    EXPECT_EQ(get_config_quality_value(&ctx_, 0), env_front_bitrate(40, 5));
}

TEST_F(Env, FrameRatesFromTheSettingsDependOnTheRearCamera)
{
    // With both flags 0 the flicker setting moves both cameras together, 1 giving index 3 and 0
    // giving index 4. With either flag set the front gets 4 and the rear 3.
    struct {
        int wren, fullhd, flicker, front, rear;
    } cases[] = {{0, 0, 1, 3, 3}, {0, 0, 0, 4, 4}, {1, 0, 1, 4, 3}, {0, 1, 0, 4, 3}};
    for (const auto &c : cases) {
        g_HWRearFunc_Wren = c.wren;
        g_rear_fullhd = c.fullhd;
        cfg_.flicker_50Hz = (uint32_t)c.flicker;
        ASSERT_EQ(updateEnvpfromZVConfig(&ctx_), 0);
        EXPECT_EQ(env_.framerate[0], c.front);
        EXPECT_EQ(env_.framerate[1], c.rear);
    }
    // The last row left the full-HD flag set. Clearing it brings both cameras back to index 3,
    // which update_env() writes into the record as 24 frames.
    g_HWRearFunc_Wren = 0;
    g_rear_fullhd = 0;
    cfg_.flicker_50Hz = 1;
    updateEnvpfromZVConfig(&ctx_);
    update_env(&ctx_);
    EXPECT_EQ(ctx_.sysinfo->lan_config.nFrameRate1, 24);
    EXPECT_EQ(ctx_.sysinfo->lan_config.nFrameRate2, 24);
    g_p_tarnel_cntxt = nullptr;
    EXPECT_EQ(updateEnvpfromZVConfig(&ctx_), -5);
}

TEST_F(Env, BusyFlagMarksTheRecord)
{
    EXPECT_EQ(SysBusy_GetFlag0(), 0);
    SysBusy_SetFlag0();
    EXPECT_EQ(SysBusy_GetFlag0(), 1);
    EXPECT_EQ(ctx_.sysinfo->lan_config.nStreamBusy, 1);
    SysBusy_ClearFlag0();
    EXPECT_EQ(SysBusy_GetFlag0(), 0);
    // The record's field is checked after this call and not after clearing the flag, so the test
    // does not settle what SysBusy_ClearFlag0() does to the record.
    SysInfo_SetBusyFlag(0);
    EXPECT_EQ(ctx_.sysinfo->lan_config.nStreamBusy, 0);
}

// A missing file and an empty one both give -1. The changing answers also show that the file is
// read again on each call, not remembered.
TEST_F(Env, DeviceVersionComesFromItsFile)
{
    EXPECT_EQ(Check_device_version(), -1);
    write_file(bp("/proc/device_version"), "1");
    EXPECT_EQ(Check_device_version(), 1);
    write_file(bp("/proc/device_version"), "0");
    EXPECT_EQ(Check_device_version(), 0);
    write_file(bp("/proc/device_version"), "");
    EXPECT_EQ(Check_device_version(), -1);
}

} // namespace
