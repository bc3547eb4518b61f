// The delayed LCD switch-on, the Wi-Fi quality switch and the decimal parser.
#include "devices_fixture.h"

#include "cbb_globals.h"
#include "zv_config.h"
#include "zv_small_services.h"

#include <thread>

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
    // The switch waits for the settings lock a save holds.
    req = 1;
    std::unique_lock<std::mutex> save(zv_settings_lock());
    std::thread t([&] { WIFI_FPS_Change_step(req, 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_wifi_24fps, 0);
    save.unlock();
    t.join();
    EXPECT_EQ(g_wifi_24fps, 1);
}

TEST_F(SmallServices, ModelSixteenAndModelsWithoutWifiNeverLower)
{
    std::atomic<int> req{1};
    g_HWWifiFunc = 1;
    set_model(16);
    WIFI_FPS_Change_step(req, 1);
    g_HWWifiFunc = 0;
    set_model(22);
    WIFI_FPS_Change_step(req, 1);
    EXPECT_EQ(g_wifi_24fps, 0);
}
