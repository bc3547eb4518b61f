// The Wi-Fi access point: configuration rewrites, the card's test SSID, the
// channel survey, switching against the board's stand-ins, the connection
// watch and the policy of each model.
#include "devices_fixture.h"

#include "zv_wifi.h"

#include "cbb_globals.h"
#include "rtsp_ctrl.h"

#include "platform/power.h"

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A path as the board knows it. The tests pass it through bp() to reach the file in their own
// tree.
const char *kConf = "/opt/ipnc/rtl_hostapd_2G.conf";

// Real waits up to the daemon checks (the stand-ins start in the
// background), short ones for the long settle waits.
void short_sleep(int ms) { usleep((useconds_t)(ms <= 200 ? ms : 30) * 1000); }
void no_rtsp_sleep(int) {}

// Whether a board process of that name runs, allowing it up to 2 s to
// start or to go.
bool running_within(const char *name, bool want)
{
    // Polls 200 times at 10 ms. The result is whether the process runs, not whether the wait
    // succeeded: when waiting for an end, false means that it has gone and true that the time ran
    // out.
    for (int i = 0; i < 200; ++i) {
        if ((FindProcess(name, 0) == 1) == want)
            return want;
        usleep(10 * 1000);
    }
    return !want;
}

} // namespace

class Wifi : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        zv_wifi_reset();
        zv_wifi_set_sleep(short_sleep);
        rtsp_set_sleep(no_rtsp_sleep);
        ASSERT_EQ(rtsp_ctrl_init(), 0);
        g_HWWifiFunc = 1;
        g_HWTovi = 0;
        g_sdcard_state = 0;
        // No web server in these tests: the switch-on finds none to start.
        unlink(bp("/opt/ipnc/zntserver").c_str());
    }
    void TearDown() override
    {
        FindProcess("hostapd", 1);
        FindProcess("dnsmasq", 1);
        rtsp_ctrl_exit();
        zv_wifi_set_sleep(nullptr);
        rtsp_set_sleep(nullptr);
        g_HWWifiFunc = 0;
        DevicesTest::TearDown();
    }
    std::string conf() const { return read_file(bp(kConf)); }
    // Runs the policy as the Wi-Fi thread does, n passes.
    void passes(int n)
    {
        for (int i = 0; i < n; ++i)
            WIFIonIfYouCan();
    }
};

TEST_F(Wifi, RewritesOnlyTheFirstKeyLineAndKeepsTheRest)
{
    // The second ssid line and the comment must survive in their places, which shows that the
    // value is replaced inside its line and nothing is appended. The setters return 1 for a
    // rewrite, 0 for an unchanged value and -1 for a refusal.
    write_file(bp(kConf), "# top\nssid=Old\nchannel=6\nssid=Second\nwpa_passphrase=73920584\n");
    EXPECT_EQ(wifi_set_ssid("Umbravex-ABC123"), 1);
    EXPECT_EQ(conf(), "# top\nssid=Umbravex-ABC123\nchannel=6\nssid=Second\nwpa_passphrase=73920584\n");
    EXPECT_EQ(wifi_set_ssid("Umbravex-ABC123"), 0) << "same value: no rewrite";
    EXPECT_EQ(wifi_set_passphrase("new-pass99"), 1);
    int ch = 11;
    ChangeBestCh(&ch);
    EXPECT_EQ(conf(), "# top\nssid=Umbravex-ABC123\nchannel=11\nssid=Second\nwpa_passphrase=new-pass99\n");
    struct stat st;
    ASSERT_EQ(stat(bp(kConf).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the passphrase";
}

TEST_F(Wifi, MissingEmptyOrKeylessFilesAndHostileValuesChangeNothing)
{
    unlink(bp(kConf).c_str());
    EXPECT_EQ(wifi_set_ssid("Umbravex-ABC123"), -1);
    // A failed rewrite must not create the file.
    EXPECT_NE(access(bp(kConf).c_str(), F_OK), 0);
    write_file(bp(kConf), "");
    EXPECT_EQ(wifi_set_ssid("Umbravex-ABC123"), -1);
    write_file(bp(kConf), "channel=6\n");
    EXPECT_EQ(wifi_set_passphrase("12345678"), -1);
    const std::string before = "ssid=Cam-0001\nwpa_passphrase=73920584\nchannel=6\n";
    write_file(bp(kConf), before);
    char unterminated[16];
    // Sixteen letters without a terminator: the name has to be refused by a search limited to the
    // 16 bytes of an SSID buffer, without looking for an end beyond them.
    memset(unterminated, 'A', sizeof(unterminated));
    // A line break in a value would add a line of its own to the configuration, such as channel=1.
    // The literal after \x7f is split because the letters a to f would otherwise be read as more
    // hex digits.
    const char *ssids[] = {"evil\nchannel=1", "two words", "", "tab\tname", "\x7f" "abcdefg", unterminated, nullptr};
    for (const char *s : ssids)
        EXPECT_EQ(wifi_set_ssid(s), -1) << (s ? s : "null");
    // A WPA passphrase has at least 8 characters, so "short" is refused for its length and the
    // others for their line break or blanks.
    const char *passes_bad[] = {"short", "pass\nssid=x1", "with space 1", nullptr};
    for (const char *p : passes_bad)
        EXPECT_EQ(wifi_set_passphrase(p), -1) << (p ? p : "null");
    EXPECT_EQ(conf(), before);
}

TEST_F(Wifi, TwoWritersLoseNoLine)
{
    // Each writer changes one line but has to rewrite the whole file, so without a common lock one
    // could put back the other's old line. The last pass has i = 39: it is odd, which gives
    // Cam-A0001, and 39 % 13 is 0, which gives channel 1.
    write_file(bp(kConf), "ssid=Cam-0001\nwpa_passphrase=73920584\nchannel=6\n");
    std::thread a([] {
        for (int i = 0; i < 40; ++i)
            wifi_set_ssid(i % 2 ? "Cam-A0001" : "Cam-B0002");
    });
    for (int i = 0; i < 40; ++i) {
        int ch = 1 + i % 13;
        ChangeBestCh(&ch);
    }
    a.join();
    EXPECT_EQ(conf(), "ssid=Cam-A0001\nwpa_passphrase=73920584\nchannel=1\n");
}

TEST_F(Wifi, NewSsidHasTheBrandPrefixAndSixRandomCharacters)
{
    // The longest prefix has 9 characters, and with the 6 random ones the name is 15 long, which
    // just leaves room for the terminator in 16 bytes.
    struct {
        int model, tovi;
        const char *prefix;
    } cases[] = {{16, 0, "Umbravex-"}, {13, 0, "ZantuC-"}, {14, 0, "ZantuD-"}, {28, 0, "ZantuD-"}, {30, 1, "ToviD-"}};
    for (const auto &c : cases) {
        set_model(c.model);
        g_HWTovi = c.tovi;
        char ssid[16];
        // The buffer is filled with x so that the check of its last byte proves it was written,
        // also for the shorter names.
        memset(ssid, 'x', sizeof(ssid));
        ASSERT_EQ(wifi_init_ssid(ssid), 1) << c.model;
        std::string s(ssid, strnlen(ssid, 16));
        ASSERT_EQ(s.size(), strlen(c.prefix) + 6) << s;
        EXPECT_EQ(s.compare(0, strlen(c.prefix), c.prefix), 0) << s;
        for (char ch : s.substr(strlen(c.prefix)))
            EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z')) << s;
        EXPECT_EQ(ssid[15], '\0');
        EXPECT_NE(conf().find("ssid=" + s + "\n"), std::string::npos);
    }
    g_HWTovi = 0;
    // Model 30 has a prefix only while g_HWTovi is set, so the same model now fails.
    set_model(30);
    char ssid[16];
    EXPECT_EQ(wifi_init_ssid(ssid), -1) << "no prefix on this model";
}

TEST_F(Wifi, ReadsThePassportBack)
{
    // The key is matched by its beginning, so ssid2 counts as an ssid, and a later match replaces
    // an earlier one: the name is Later. The last ssid line comes after the passphrase and is not
    // read.
    write_file(bp(kConf), "# c\nbad line\nssid=\nssid = First\nssid2=Later\nwpa_passphrase=abcdefgh9\nssid=After\n");
    // The two results share one buffer, the name in the first 16 bytes and the passphrase in the
    // second.
    char p[32];
    EXPECT_EQ(read_hostapd_conf(p), 1);
    EXPECT_STREQ(p, "Later");
    EXPECT_STREQ(p + 16, "abcdefgh9") << "stops at the passphrase";
    write_file(bp(kConf), "channel=6\n");
    EXPECT_EQ(read_hostapd_conf(p), 0);
}

TEST_F(Wifi, TestSsidFromTheCard)
{
    // A name needs more than five characters, may not begin with a digit and may not hold a blank.
    // A line end is dropped, and 20 letters are cut to 15 so that the terminator fits.
    struct {
        const char *text;
        int ok;
        const char *want;
    } cases[] = {{"Tester\n", 1, "Tester"},
                 {"Short", 0, ""},
                 {"1abcdefg", 0, ""},
                 {"Abc def ghi", 0, ""},
                 {"ABCDEFGHIJKLMNOPQRST", 1, "ABCDEFGHIJKLMNO"}};
    for (const auto &c : cases) {
        write_file(bp("/mnt/mmc/sstest.txt"), c.text);
        char ssid[16] = {};
        EXPECT_EQ(ReadTestSSID(ssid), c.ok) << c.text;
        if (c.ok) {
            EXPECT_STREQ(ssid, c.want);
        }
    }
    unlink(bp("/mnt/mmc/sstest.txt").c_str());
    char ssid[16];
    EXPECT_EQ(ReadTestSSID(ssid), 0);
}

TEST_F(Wifi, SurveyChannelFromTheScript)
{
    write_file(bp(kConf), "ssid=Cam-0001\nchannel=1\n");
    // An answer that is no number or no usable channel must not reach the file. After x and 99 it
    // reads 10, which is also the value the row before them left.
    struct {
        const char *best;
        const char *want;
    } cases[] = {{"6", "6"}, {"11", "11"}, {"10", "10"}, {"x", "10"}, {"99", "10"}};
    for (const auto &c : cases) {
        write_file(bp("/sim/wifi/best_channel"), c.best);
        getBestChannel();
        EXPECT_EQ(conf(), std::string("ssid=Cam-0001\nchannel=") + c.want + "\n") << c.best;
    }
}

TEST_F(Wifi, KeyBringsTheAccessPointUpAndDownWithoutLeakingThePassphrase)
{
    set_model(16);
    g_wifidongle_state = 1;
    // Without this the switch-on would wait out its delay and one pass would not be enough.
    g_wifi.on_delay = 0;
    // Empties the list of prompts, so that the later checks see only those of this switch-on and
    // switch-off.
    take_voices();
    wifi_key_req = 1;
    passes(1);
    EXPECT_EQ(bWifiOn, 1);
    EXPECT_EQ(FindProcess("hostapd", 0), 1);
    EXPECT_EQ(FindProcess("dnsmasq", 0), 1);
    EXPECT_EQ(pin(7), 1) << "dongle powered";
    EXPECT_EQ(pin(93), 0) << "Wi-Fi LED on";
    EXPECT_EQ(take_voices(), std::vector<int>{40});
    wifi_key_req = 0;
    // Dropping the key request does not act at once; the switch-off is given 61 passes to come
    // through.
    passes(61);
    EXPECT_EQ(bWifiOn, 0);
    EXPECT_FALSE(running_within("hostapd", false));
    EXPECT_EQ(pin(7), 0);
    // 2 asks for the recording quality to be restored, as 1 asks for it to be lowered.
    EXPECT_EQ(g_req_wifi_fps_change, 2);
    EXPECT_EQ(take_voices(), std::vector<int>{41});
    std::string log = read_file(bp("/sim/tools.log"));
    // Finding hostapd first shows that the log was really filled, so the missing passphrase on the
    // next line means something.
    EXPECT_NE(log.find("hostapd"), std::string::npos);
    EXPECT_EQ(log.find("73920584"), std::string::npos);
}

TEST_F(Wifi, NoDongleMeansFailureNotAnAccessPoint)
{
    set_model(16);
    g_wifidongle_state = 1;
    // The dongle is pulled by removing its device node and then the folders from the inside out,
    // since rmdir takes only empty ones.
    std::string usb = bp("/dev/usb");
    unlink((usb + "/001/002").c_str());
    rmdir((usb + "/001").c_str());
    rmdir(usb.c_str());
    take_voices();
    Set_WIFI_OnOff_Sub(1);
    EXPECT_EQ(bWifiOn, 1) << "stays set until a switch-off";
    EXPECT_EQ(g_wifi.fail_count, 1);
    EXPECT_EQ(FindProcess("hostapd", 0), 0);
    EXPECT_EQ(pin(7), 0);
    // The switch-on prompt 40 is queued before the outcome is known, and the failure prompt 42
    // follows it.
    EXPECT_EQ(take_voices(), (std::vector<int>{40, 42}));
    // The dongle is looked at only every 60th call, so the count is cleared to make the next call
    // look. bWifiOn is cleared too, because a missing dongle reboots the board while the access
    // point is on.
    g_wifi.dongle_calls = 0;
    bWifiOn = 0;
    CheckWifiDongle();
    EXPECT_EQ(g_wifidongle_state, 0);
}

TEST_F(Wifi, ThirdEmptyPollReportsTheDisconnect)
{
    set_model(16);
    g_wifidongle_state = 1;
    bWifiOn = 1;
    // A phone seen through an established connection.
    write_file(bp("/sim/wifi/phone"), "");
    // Clearing poll_pass makes each call a real poll instead of one that waits for its turn.
    auto poll = [] {
        g_wifi.poll_pass = 0;
        CheckWifiState();
    };
    write_file(bp("/sim/wifi/wlan0_up"), "192.168.10.1\n");
    start_standin("hostapd");
    ASSERT_TRUE(running_within("hostapd", true));
    poll();
    EXPECT_EQ(g_wifi.client_connected, 1);
    EXPECT_EQ(g_cam_wifi_off_count, 0);
    EXPECT_EQ(g_req_wifi_fps_change, 1);
    unlink(bp("/sim/wifi/phone").c_str());
    poll();
    // One or two empty polls can be a short gap. The third in a row is taken as a disconnect: it
    // starts the switch-off count at 6000 and asks for the quality to be restored.
    poll();
    EXPECT_EQ(g_wifi.client_connected, 1) << "two empty polls are not yet a verdict";
    poll();
    EXPECT_EQ(g_wifi.client_connected, 0);
    EXPECT_EQ(g_cam_wifi_off_count, 6000);
    EXPECT_EQ(g_req_wifi_fps_change, 2);
}

TEST_F(Wifi, ModelThirteenSwitchesOnOnceAfterFiftyNinePasses)
{
    set_model(13);
    g_wifidongle_state = 1;
    // The switch-on comes exactly on pass 59: 58 passes leave it off and one more turns it on.
    passes(58);
    EXPECT_EQ(bWifiOn, 0);
    passes(1);
    EXPECT_EQ(bWifiOn, 1);
    EXPECT_EQ(FindProcess("hostapd", 0), 1);
    // More passes than the 6000 of the switch-off count that a disconnect sets on model 16.
    passes(7000);
    EXPECT_EQ(bWifiOn, 1) << "never switched off";
}

TEST_F(Wifi, UserRequestModelsFollowTheGuiAndTheThreadPausesWithoutCard)
{
    set_model(18);
    g_wifidongle_state = 1;
    g_wifi.on_delay = 0;
    wifi_cmd = 0;
    EXPECT_EQ(zv_wifi_step(ctx_), 0);
    EXPECT_EQ(bWifiOn, 0);
    g_sdcard_state = 1;
    // The request arrives while the card is out. It is not lost: the first step after the card
    // returns carries it out.
    wifi_cmd = 1;
    zv_wifi_step(ctx_);
    EXPECT_EQ(bWifiOn, 0) << "paused while the card is out";
    g_sdcard_state = 0;
    zv_wifi_step(ctx_);
    EXPECT_EQ(bWifiOn, 1);
    // A return of 1 tells the thread's loop to end.
    g_wifi.stop = 1;
    EXPECT_EQ(zv_wifi_step(ctx_), 1);
}

TEST_F(Wifi, SwitchOffBeforeAPowerDownStopsTheDaemonsByNameAndUnpowersTheDongle)
{
    set_model(16);
    g_wifidongle_state = 1;
    Set_WIFI_OnOff_Sub(1);
    ASSERT_EQ(FindProcess("hostapd", 0), 1);
    ASSERT_EQ(g_wifi.usb_host, 1);
    // The daemons must be gone and the dongle without power once this returns, apart from the
    // short time a stopped process takes to disappear.
    EXPECT_EQ(AV_Off(), 0);
    EXPECT_FALSE(running_within("hostapd", false));
    EXPECT_FALSE(running_within("dnsmasq", false));
    EXPECT_EQ(pin(7), 0);
    EXPECT_EQ(g_wifi.usb_host, 0) << "the next switch-on powers the USB host again";
    std::string log = read_file(bp("/sim/tools.log"));
    // The tools log records the commands run, so the daemons must have been stopped directly and
    // not through killall.
    EXPECT_EQ(log.find("killall hostapd"), std::string::npos);
    EXPECT_EQ(log.find("killall dnsmasq"), std::string::npos);
}

TEST_F(Wifi, StationFormsNeverPutThePassphraseOnACommandLineOrInAFile)
{
    const char *pass = "120456789012";
    set_model(13);
    // The script form: the passphrase on the script's standard input.
    EXPECT_EQ(StationModeOnIfYouCan(pass), 1);
    EXPECT_EQ(read_file(bp("/sim/wifi/station")), "zantu\n") << "the script got its passphrase";
    EXPECT_TRUE(running_within("udhcpc", true));

    // The supplicant form: the key WPA derives (the 802.11i test vector for
    // "password" on "IEEE"), the name in hex, in a 0600 file.
    EXPECT_EQ(write_station_conf("IEEE", "password"), 0);
    std::string conf = read_file(bp("/opt/wifi/wpa.conf"));
    EXPECT_NE(conf.find("\tssid=49454545\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\tpsk=f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e\n"),
              std::string::npos)
        << conf;
    EXPECT_EQ(conf.find("password"), std::string::npos);
    EXPECT_EQ(write_station_conf("IEEE", "short"), -1);
    EXPECT_EQ(write_station_conf("two words", "password"), -1);
    EXPECT_EQ(read_file(bp("/opt/wifi/wpa.conf")), conf) << "a refused value leaves the file alone";

    EXPECT_EQ(StationSupplicantOn(pass), 1);
    EXPECT_EQ(FindProcess("wpa_supplicant", 0), 1);
    struct stat st;
    ASSERT_EQ(stat(bp("/opt/wifi/wpa.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(bp("/opt/wifi/wpa.conf")).find(pass), std::string::npos);
    // The log is read after both forms have run, so one search for the passphrase covers both
    // command lines. The two finds before it show that the commands were logged.
    std::string log = read_file(bp("/sim/tools.log"));
    EXPECT_NE(log.find("wlan0.sh zantu"), std::string::npos);
    EXPECT_NE(log.find("-Dwext -iwlan1 -c"), std::string::npos);
    EXPECT_EQ(log.find(pass), std::string::npos);
    FindProcess("wpa_supplicant", 1);
    FindProcess("udhcpc", 1);
}

namespace {

// Takes the place of the sleep and returns at once. It prints to stderr because that is the stream
// an exit test matches, and it records the indicator mode at the moment of each wait.
void wait_shown(int ms) { fprintf(stderr, "wait %d mode %d\n", ms, get_indicate_mode(g_p_tarnel_cntxt)); }

} // namespace

TEST_F(Wifi, ADongleGoneWhileTheAccessPointIsOnRebootsTheBoard)
{
    set_model(16);
    bWifiOn = 1;
    // The first call looks straight away and starts the count of 60, so the 59 calls in the loop
    // below do not notice that the dongle has gone.
    CheckWifiDongle();
    EXPECT_EQ(g_wifidongle_state, 1) << "dongle found";
    std::string usb = bp("/dev/usb");
    unlink((usb + "/001/002").c_str());
    rmdir((usb + "/001").c_str());
    rmdir(usb.c_str());
    for (int i = 1; i < 60; ++i)
        CheckWifiDongle(); // looked at every 60th call only
    EXPECT_EQ(g_wifidongle_state, 1);
    zv_wifi_set_sleep(wait_shown);
    // This is the 60th call since the last look and finds the dongle missing. The reboot ends only
    // the child process, and the pattern checks that the mode is already 35 at the first wait.
    EXPECT_EXIT(CheckWifiDongle(), ::testing::ExitedWithCode(PLAT_SIM_EXIT_REBOOT),
                "wait 2000 mode 35.*wait 3000 mode 35.*wait 3000 mode 35");
    // The log was written by the child, but it is a file and so can be read here.
    EXPECT_NE(read_file(bp("/sim/reboot.log")).find("umount_nand_and_reboot"), std::string::npos);
    // With the access point off the missing dongle only pauses the thread.
    bWifiOn = 0;
    // The count of the child was lost with it, so it is cleared to make the next call look.
    g_wifi.dongle_calls = 0;
    CheckWifiDongle();
    EXPECT_EQ(g_wifidongle_state, 0);
}

TEST(WifiText, DecimalTextOfNumbersBelowAHundred)
{
    const struct {
        int n;
        const char *text;
        int len;
    } cases[] = {{0, "0", 1}, {7, "7", 1}, {13, "13", 2}, {99, "99", 2}, {100, "", -1}, {-1, "", -1}};
    for (const auto &c : cases) {
        // Room for two digits and the terminator. The x filling shows up if the terminator is left
        // out, and a refused number must still leave an empty string.
        char out[3] = {'x', 'x', 'x'};
        EXPECT_EQ(wifi_decimal_text(c.n, out), c.len) << c.n;
        EXPECT_STREQ(out, c.text) << c.n;
    }
}

TEST_F(Wifi, TheThreadStartsOnceAndNeedsAContext)
{
    EXPECT_EQ(zv_wifi_init(nullptr), -1);
    g_sdcard_state = 1; // the thread idles without the SD card
    EXPECT_EQ(zv_wifi_init(ctx_), 0);
    EXPECT_EQ(zv_wifi_init(ctx_), 0) << "already running";
    // The thread works on ctx_, so it has to end before the fixture takes the context down.
    zv_wifi_stop();
    g_HWWifiFunc = 0;
    // The check for Wi-Fi comes before the one for the context, so the null refused above is
    // accepted here.
    EXPECT_EQ(zv_wifi_init(nullptr), 0) << "nothing to do without Wi-Fi";
}
