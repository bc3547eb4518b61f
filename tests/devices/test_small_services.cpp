// The delayed LCD switch-on, the Wi-Fi quality switch and the decimal parser.
#include "devices_fixture.h"

#include "cbb_context.h"
#include "cbb_env.h"
#include "cbb_globals.h"
#include "zv_config.h"
#include "zv_small_services.h"
#include "zv_gps_thr.h"
#include "zv_obd_thr.h"

#include "jx_utils.h"

#include "platform/wallclock.h"

#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

// The globals these tests set outlive the fixture, so TearDown puts lcd_onoff_count back to its
// idle -1 and g_HWWifiFunc to 0, and the quality switch is reset on both sides of a test.
class SmallServices : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        wifi_fps_reset();
    }
    void TearDown() override
    {
        wifi_fps_reset();
        lcd_onoff_count = -1;
        g_HWWifiFunc = 0;
        DevicesTest::TearDown();
    }
};

TEST_F(SmallServices, ParseDecimal)
{
    // Empty text counts as 0 while a null pointer is refused with -1. One character that is not a
    // digit, be it a sign, a leading blank or a trailing letter, refuses the whole text: "12a"
    // gives -1 and not 12.
    struct {
        const char *text;
        long want;
    } cases[] = {{"", 0}, {"12", 12}, {"007", 7}, {"12a", -1}, {"-3", -1}, {" 1", -1}, {nullptr, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(parse_decimal(c.text), c.want) << (c.text ? c.text : "null");
}

TEST_F(SmallServices, BacklightComesOnTwentyPassesAfterTheEnable)
{
    LCDOnOffSrv();
    EXPECT_EQ(lcd_onoff_count, -1) << "idle";
    // Twenty calls take 21 down to 1. The next call ends the count at -1 instead of 0, so the
    // service is idle again and further calls change nothing.
    lcd_onoff_count = 21;
    for (int i = 0; i < 20; ++i)
        LCDOnOffSrv();
    EXPECT_EQ(lcd_onoff_count, 1);
    LCDOnOffSrv();
    EXPECT_EQ(lcd_onoff_count, -1);
}

TEST_F(SmallServices, WifiQualityIsLoweredAndRestoredButNeverStored)
{
    set_model(22);
    g_HWWifiFunc = 1;
    CONFIG_DATA *cfg = ctx_->p_sys_config;
    cfg->vid_enc_bitrate = 3;
    // Request 1 asks for the lower quality. The step takes the request by setting it back to 0, so
    // one request is carried out once.
    std::atomic<int> req{1};
    WIFI_FPS_Change_step(req, 1);
    EXPECT_EQ(req, 0);
    EXPECT_EQ(g_wifi_24fps, 1);
    EXPECT_EQ(g_wifi_fps.lowered_front, 1);
    EXPECT_EQ(cfg->vid_enc_bitrate, 3u) << "the stored settings keep the user's quality";
    // Wi-Fi gone: the request is taken as a restore.
    req = 0;
    WIFI_FPS_Change_step(req, 0);
    EXPECT_EQ(g_wifi_24fps, 0);
    EXPECT_EQ(g_wifi_fps.lowered_front, 0);
    // The switch waits for the apply lock a save holds.
    req = 1;
    // The lock is taken before t starts, so the flag must still be 0 while it is held. The final 1
    // is read after the join because the switch happens in t.
    std::unique_lock<std::mutex> save(zv_settings_apply_lock());
    std::thread t([&] { WIFI_FPS_Change_step(req, 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_wifi_24fps, 0);
    save.unlock();
    t.join();
    EXPECT_EQ(g_wifi_24fps, 1);
}

// With the recording environment up, the quality is set through the
// environment's setter, which copies it into the settings record under the
// settings lock itself: the switch must not hold that lock then (it hung the
// Wi-Fi thread), and the record must end with the user's quality.
TEST_F(SmallServices, WifiQualityThroughTheEnvironmentNeitherHangsNorIsStored)
{
    set_model(22);
    g_HWWifiFunc = 1;
    g_rearcam_det = 1;
    CONFIG_DATA *cfg = ctx_->p_sys_config;
    cfg->vid_enc_bitrate = 3;
    cfg->vid_enc_bitrate_R = 2;
    CbbEnv env{};
    env.quality[0] = 3;
    env.quality[1] = 2;
    CbbContext cc{};
    cc.env = &env;
    // Clears g_cbb_ctx on every way out, also when ASSERT_EXIT returns early. It is declared after
    // cc and env and so destroyed before them, which keeps the global from pointing at dead stack
    // objects.
    struct Up {
        explicit Up(CbbContext *c) { g_cbb_ctx = c; }
        ~Up() { g_cbb_ctx = nullptr; }
    } up(&cc);
    std::atomic<int> req{1};
    // The steps run in a child process, where a hang is ended by the alarm after 10 seconds and
    // shows as a wrong exit. The child's changes to env and req do not reach this process, so the
    // same steps are run again below to look at the values.
    ASSERT_EXIT(
        {
            alarm(10);
            WIFI_FPS_Change_step(req, 1);
            req = 2;
            WIFI_FPS_Change_step(req, 1);
            _exit(0);
        },
        testing::ExitedWithCode(0), "")
        << "the switch hung";
    req = 1;
    WIFI_FPS_Change_step(req, 1);
    EXPECT_EQ(env.quality[0], 0) << "the running encoder lowered";
    EXPECT_EQ(env.quality[1], 0);
    EXPECT_EQ(cfg->vid_enc_bitrate, 3u) << "the stored settings keep the user's quality";
    EXPECT_EQ(cfg->vid_enc_bitrate_R, 2u);
    // Request 2 restores the quality although Wi-Fi is still up: the environment goes from 0 and 0
    // back to 3 and 2.
    req = 2;
    WIFI_FPS_Change_step(req, 1);
    EXPECT_EQ(env.quality[0], 3);
    EXPECT_EQ(env.quality[1], 2);
    EXPECT_EQ(cfg->vid_enc_bitrate, 3u);
    EXPECT_EQ(cfg->vid_enc_bitrate_R, 2u);
}

TEST_F(SmallServices, ModelSixteenAndModelsWithoutWifiNeverLower)
{
    // Each half breaks one condition only: model 16 with Wi-Fi fitted, then model 22 without it.
    std::atomic<int> req{1};
    g_HWWifiFunc = 1;
    set_model(16);
    WIFI_FPS_Change_step(req, 1);
    g_HWWifiFunc = 0;
    set_model(22);
    WIFI_FPS_Change_step(req, 1);
    EXPECT_EQ(g_wifi_24fps, 0);
}

TEST_F(SmallServices, PowerOffMarkerPlaybackSwitchAndStreamingQuery)
{
    EXPECT_EQ(PowerOffRecStop(), 0);
    EXPECT_EQ(read_file(bp("/tmp/poweroff.bin")), "0");
    PhonePlaybackSwitch(1);
    EXPECT_EQ(gPlayMode, 1);
    PhonePlaybackSwitch(0);
    gPlayMode = 0;
    // Streaming needs both a started Wi-Fi and the indicator state; either one alone gives 0.
    const struct {
        int started, streaming, want;
    } cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}};
    for (const auto &c : cases) {
        wifi_start_count = c.started;
        indicate_state[3] = c.streaming;
        EXPECT_EQ(IsWifiStreaming(), c.want) << c.started << c.streaming;
    }
    wifi_start_count = 0;
    indicate_state[3] = 0;
}

TEST_F(SmallServices, TimingAidsPrintTheirLines)
{
    // The zone is fixed so that the printed time does not depend on the machine. 1783087509 is
    // 20637 whole days plus 50709 seconds, and 50709 is 14 * 3600 + 5 * 60 + 9.
    setenv("TZ", "UTC", 1);
    tzset();
    struct timeval tv = {1783087509, 0}; // 14:05:09
    ASSERT_EQ(plat_settimeofday(&tv), 0);
    // Text still buffered from before must go out first, or it would land in the captured output.
    fflush(stdout);
    testing::internal::CaptureStdout();
    int printed = 0;
    for (int i = 0; i < 6; ++i)
        printed += printtimestamp(3);
    gps_read_timing_log(42);
    obd_log_cur_time();
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, 2) << "every third call";
    EXPECT_NE(out.find("\n\t\t[printtimestamp] 0ms\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gps=0ms size=42\n"), std::string::npos) << out;
    EXPECT_NE(out.find("]CurTime[14:05:09]\r\n"), std::string::npos) << out;
}
