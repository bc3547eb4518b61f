// Start-up steps of main: the format request, the Wi-Fi access point, the
// start-up prompt, the rear decoder wait and the programs main starts.
#include "board_fixture.h"

#include "cbb_globals.h"
#include "cbb_startup.h"
#include "devices.h"

#include <cstring>

namespace {

// Every test gets a new device context, published through g_p_tarnel_cntxt. The start-up steps are
// also steered by globals that outlive a test, so TearDown resets those listed there.
class StartupTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        dev_ = top_ctrl_context_init();
        ASSERT_NE(dev_, nullptr);
        g_p_tarnel_cntxt = dev_;
    }
    void TearDown() override
    {
        // Cleared before the context is freed, so the global never points at released memory.
        g_p_tarnel_cntxt = nullptr;
        top_ctrl_context_free(dev_);
        g_ModelName = 0;
        g_HWTovi = 0;
        g_Ulmo_Plate_Func = 0;
        g_EventSDSaveFunc = 0;
        g_sdcard_state = 0;
        g_HWRearFunc_Wren = 0;
        g_folder_mode = 0;
        g_req_format = 0;
        g_exfat = 0;
        BoardTest::TearDown();
    }
    // Reads the file anew at each call, so it shows what the latest cbb_wifi_ap_setup wrote.
    std::string hostapd() const { return read_file(bp("/opt/ipnc/rtl_hostapd_2G.conf")); }
    tarnel_t *dev_ = nullptr;
};

// A row gives the model, the brand flag and the stored name and passphrase; the two booleans tell
// which of the stored texts must survive the check.
struct WifiCase {
    int model, tovi;
    const char *ssid, *pass;
    bool ssid_kept, pass_kept;
};

TEST_F(StartupTest, AccessPointNameAndPassphraseAreCheckedAndSaved)
{
    // The name rules depend on the model: for model 16 the bare 8-character name is refused and
    // one more letter makes it acceptable. For the passphrase 7 characters are too few and 8 are
    // enough, which matches the WPA minimum.
    const WifiCase cases[] = {
        {14, 0, "ZantuD1234", "s3cretPass", true, true},
        {14, 0, "ZantuD", "s3cretPass", false, true},  // bare brand prefix
        {14, 0, "Zan", "s3cretPass", false, true},     // too short
        {14, 0, "My Cam", "s3cretPass", false, true},  // blank
        {0, 1, "ToviD", "1234567", false, false},     // 7-character passphrase
        {0, 1, "ToviX", "pass word", true, false},    // blank in the passphrase
        {16, 0, "Umbravex", "12345678", false, true},
        {16, 0, "UmbravexA", "12345678", true, true},
    };
    for (const WifiCase &c : cases) {
        g_ModelName = c.model;
        g_HWTovi = c.tovi;
        CONFIG_DATA *cfg = dev_->p_sys_config;
        // strncpy adds no terminator when the text fills its count of 15, so the zeroed sixteenth
        // byte has to end the string.
        memset(cfg->wifi_ssid, 0, 16);
        memset(cfg->wifi_password, 0, 16);
        strncpy(cfg->wifi_ssid, c.ssid, 15);
        strncpy(cfg->wifi_password, c.pass, 15);
        testing::internal::CaptureStdout();
        cbb_wifi_ap_setup(dev_, cfg);
        std::string log = testing::internal::GetCapturedStdout();
        std::string conf = hostapd();
        // A refused name only has to differ from the stored one; the test does not fix what the
        // default looks like.
        if (c.ssid_kept)
            EXPECT_NE(conf.find(std::string("ssid=") + c.ssid + "\n"), std::string::npos) << c.ssid;
        else
            EXPECT_STRNE(cfg->wifi_ssid, c.ssid) << "a default name is saved";
        // A refused passphrase is replaced by the default. The same text must then be in the
        // access point's file, the saved configuration and the device context.
        std::string want = c.pass_kept ? c.pass : CBB_WIFI_DEFAULT_PASSPHRASE;
        EXPECT_NE(conf.find("wpa_passphrase=" + want + "\n"), std::string::npos) << c.pass;
        EXPECT_STREQ(cfg->wifi_password, want.c_str());
        EXPECT_STREQ(dev_->wifi_pass, want.c_str());
        // The passphrase never reaches the log, stored or default.
        EXPECT_EQ(log.find(c.pass), std::string::npos) << log;
        EXPECT_EQ(log.find(want), std::string::npos) << log;
        EXPECT_NE(log.find(">>> ReadPassport SSID Success!!!"), std::string::npos) << log;
    }
}

TEST_F(StartupTest, TestSsidFromTheCardIsUsedWithoutSaving)
{
    write_file(bp("/mnt/mmc/sstest.txt"), "Bench42\n");
    CONFIG_DATA *cfg = dev_->p_sys_config;
    // Both stored values would pass the check by themselves, so the name in the file can differ
    // from the saved one only because of the card's file.
    strcpy(cfg->wifi_ssid, "ZantuD7777");
    strcpy(cfg->wifi_password, "goodpass1");
    cbb_wifi_ap_setup(dev_, cfg);
    EXPECT_NE(hostapd().find("ssid=Bench42\n"), std::string::npos);
    EXPECT_STREQ(cfg->wifi_ssid, "ZantuD7777");
}

// An empty cmd means that the program must not be started.
struct PlateCase {
    int plate, slot, state, wren;
    const char *cmd;
};

TEST_F(StartupTest, PlatescanStartsOnlyWithItsCards)
{
    // State 0 starts the program for both plate settings. State 2 is accepted in the row with slot
    // and wren at 1, where the last nine figures also change: four of them repeat the first four,
    // and the final one becomes 1.
    const PlateCase cases[] = {
        {1, 0, 0, 0, "./platescan 320 360 1600 810 0 0 54 24 0 0 0 0 320 360 1600 810 0&"},
        {2, 0, 0, 0, "./platescan 56 360 1864 1072 0 0 54 20 0 0 0 1 0 0 1280 712 0&"},
        {2, 1, 2, 1, "./platescan 56 360 1864 1072 0 0 54 20 0 0 0 1 56 360 1864 1072 1&"},
        {1, 0, 2, 0, ""}, // no second card, no slot variant
        {1, 1, 1, 0, ""}, // no first card
        {0, 0, 0, 0, ""},
    };
    for (const PlateCase &c : cases) {
        // Set again for each row, because a refused start also clears this global, as the last
        // check of the loop shows.
        g_Ulmo_Plate_Func = c.plate;
        g_EventSDSaveFunc = c.slot;
        g_sdcard_state = c.state;
        g_HWRearFunc_Wren = c.wren;
        EXPECT_EQ(cbb_platescan_command(), c.cmd) << c.plate << " " << c.state;
        EXPECT_EQ(g_Ulmo_Plate_Func, c.cmd[0] ? c.plate : 0);
    }
    write_file(bp("/mnt/mmc/zvplatetest.txt"), "");
    g_Ulmo_Plate_Func = 1;
    g_sdcard_state = 0;
    g_EventSDSaveFunc = 0;
    // The test file on the card changes one figure, the sixth, from 0 to 1.
    EXPECT_EQ(cbb_platescan_command(), "./platescan 320 360 1600 810 0 1 54 24 0 0 0 0 320 360 1600 810 0&");
}

TEST_F(StartupTest, ZntserverServesTheBoardsCards)
{
    std::string cmd = cbb_zntserver_command();
    // Position 1, not 0: one character stands before the program's path.
    EXPECT_EQ(cmd.find(root_ + "/opt/ipnc/zntserver"), 1u);
    EXPECT_NE(cmd.find("-url_rewrites '/sdcard/=" + root_ + "/mnt/mmc/,/microsd/=" + root_ + "/mnt/mmc2/'"),
              std::string::npos);
    EXPECT_EQ(cmd.find("-folder"), std::string::npos);
    // Folder mode 1 appears on the command line as 2; in mode 0 the option is left out altogether.
    g_folder_mode = 1;
    EXPECT_NE(cbb_zntserver_command().find(" -folder 2 &"), std::string::npos);
}

// A null voice means that no prompt may be heard; mode is the indicate_mode expected after the
// call.
struct SoundCase {
    int flag, req, lcd, voltcorr, model, forfree;
    const char *voice;
    int mode;
};

TEST_F(StartupTest, StartUpPromptFollowsFormatAndVoltageCorrection)
{
    // With flag 0 the mode becomes 0 even when g_forfree silences the prompt. With flag -1 and no
    // LCD the model picks the prompt, 0 for model 16 and 43 for model 13. Voltage correction gives
    // prompt 38 and mode 31.
    const SoundCase cases[] = {
        {0, 0, 1, 0, 0, 0, "[voice] prompt 6", 0},   {0, 0, 1, 0, 0, 1, nullptr, 0},
        {-1, 0, 1, 0, 0, 0, "[voice] prompt 16", -1}, {-1, 0, 0, 0, 16, 0, "[voice] prompt 0", -1},
        {-1, 0, 0, 0, 13, 0, "[voice] prompt 43", -1}, {-1, 0, 0, 1, 0, 0, "[voice] prompt 38", 31},
    };
    for (const SoundCase &c : cases) {
        g_req_format = c.req;
        g_HWLcdFunc = c.lcd;
        g_ModelName = c.model;
        g_forfree = c.forfree;
        // Preset to -1, so the rows that expect -1 show that the call left the mode alone.
        dev_->indicate_mode = -1;
        testing::internal::CaptureStdout();
        cbb_startup_sound(dev_, c.flag, c.voltcorr);
        std::string out = testing::internal::GetCapturedStdout();
        if (c.voice)
            EXPECT_NE(out.find(std::string(c.voice) + "\n"), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("[voice]"), std::string::npos) << out;
        EXPECT_EQ(dev_->indicate_mode, c.mode);
    }
    // TearDown does not reset these two, so the test puts them back itself.
    g_HWLcdFunc = 1;
    g_forfree = 0;
}

TEST_F(StartupTest, RearDecoderWaitEndsAtOnceWhenLocked)
{
    // The model and the camera are both present here, which leaves the lock as the reason to
    // return without waiting.
    g_tp2825_model = 1;
    g_rearcam_det = 1;
    g_tp2825_locked = 1;
    EXPECT_EQ(cbb_tp2825_wait(), 0);
    g_rearcam_det = 0;
    // The lock is taken away as well, so the second call can return at once only because there is
    // no camera.
    g_tp2825_locked = 0;
    EXPECT_EQ(cbb_tp2825_wait(), 0); // no rear camera: no wait
    g_tp2825_model = 0;
}

TEST_F(StartupTest, SupplyOutsideTheLowBandEndsTheWaitAtOnce)
{
    // All three readings are tried on one device context, so an earlier call must leave nothing
    // behind that makes a later one wait.
    for (const char *mv : {"3000", "9000", "12600"}) {
        set_sim("adc_mv", mv);
        EXPECT_EQ(cbb_voltage_wait(dev_), 0) << mv;
    }
}

} // namespace
