// The zntserver commands 730 to 749: what each answers and what it changes,
// the Wi-Fi values that 740 refuses, the settings round trip of 733 and 734,
// and the format request of 736 that ends in a reboot.
#include "znt_fixture.h"

#include "jx_utils.h"
#include "storage_tsk.h"
#include "sys_msg_records.h"
#include "platform/power.h"
#include "platform/wallclock.h"
#include "zv_config.h"
#include "zv_fileutil.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Puts the daemon's globals into a known state with the rear camera up and an OBD record present,
// and offers ask() and window8() for one request and its answer. The helpers are public because
// the command table's lambdas use them from outside the class.
class ZntCommands : public ZntFixture {
protected:
    void SetUp() override
    {
        ZntFixture::SetUp();
        // Eight bytes are the seven characters and their NUL.
        memcpy(RearCam_Version, "\x01R2.05a", 8);
        // Attached and brought up.
        g_rearcam_det = 1;
        RearCamInitialComplete = 1;
        system_rearcam_connect = 1;
        obd_rec_ = {};
        // Comes back as the OBD version in the 731 answer.
        obd_rec_.VER = 17;
        dev_.p_gps_data = &obd_rec_;
        // A start value other than 0, 33 and 34, so each firmware command has to change it
        // visibly.
        dev_.indicate_mode = 26;
        // These flags mean removed, so the 731 answer shows the opposite: system_sd is 1 and
        // system_microsd is 0.
        g_mmcremoved[0] = 0;
        g_mmcremoved[1] = 1;
        gPlayMode = 0;
        fw_reboot_count = 0;
        wifi_restart_req = 0;
    }

    void TearDown() override
    {
        system_rearcam_connect = 0;
        g_rearcam_det = 0;
        RearCamInitialComplete = 0;
        // The device points at a member of this fixture, so the pointer is dropped before the
        // object goes.
        dev_.p_gps_data = nullptr;
        ZntFixture::TearDown();
    }

    gps_obd_record obd_rec_{};

public:
    // Serves a request of zntserver (8) with the record or word given and
    // returns the reply.
    SYSTEM_MSG_BUF ask(int cmd, int length, const void *rec = nullptr)
    {
        // Here the record travels inside the message body, unlike the FTP setters, which take
        // theirs from the window. The reply is the same message after serve() has changed it.
        SYSTEM_MSG_BUF m = req(cmd, 8, length);
        if (rec)
            memcpy(m.body.data, rec, (size_t)length);
        EXPECT_TRUE(serve(m)) << cmd;
        return m;
    }
    // The word is sent as 4 bytes, the length that commands such as 735 insist on.
    SYSTEM_MSG_BUF ask_word(int cmd, int32_t v) { return ask(cmd, 4, &v); }

    template <typename T> T window8() const
    {
        // 0x12000 is the start of the window of id 8. The bytes are copied into a real object
        // because the buffer need not be aligned for T.
        T rec;
        std::vector<char> w = area(0x12000, sizeof(T));
        memcpy(&rec, w.data(), sizeof(T));
        return rec;
    }

    WifiPassport passport(const char *ssid, const char *pass, int channel) const
    {
        // Copies up to 16 characters, so a text of exactly 16 fills its field and leaves no NUL,
        // which a refusal test below needs. Shorter texts end in the zeros set here.
        WifiPassport p{};
        memcpy(p.SSID, ssid, strnlen(ssid, 16));
        memcpy(p.WPA, pass, strnlen(pass, 16));
        p.wifi_channel = channel;
        return p;
    }
};

// One request and what must follow. The effect gets the reply as well, since some answers lie in
// the message and others in the window.
struct CommandCase {
    const char *what;
    std::function<SYSTEM_MSG_BUF(ZntCommands &)> send;
    int reply_length; // -1: refused
    std::function<void(ZntCommands &, const SYSTEM_MSG_BUF &)> effect;
};

int32_t word_of(const SYSTEM_MSG_BUF &m)
{
    // Copied byte by byte, as the message data need not be aligned for an integer.
    int32_t v;
    memcpy(&v, m.body.data, sizeof(v));
    return v;
}

// The rows share one fixture and run in order, and most state is not reset between them. The
// refused lengths sit beside the accepted ones. For 747 to 749 the reply repeats the request's
// length, 0 here, and 4 when the library sends a word.
const CommandCase kCommands[] = {
    {"730 registers on the zntserver channel", [](ZntCommands &t) { return t.ask_word(730, 1); }, 4,
     [](ZntCommands &, const SYSTEM_MSG_BUF &) {
         GUI_MSG_BUF n;
         ASSERT_TRUE(ZntCommands::take_notice(ZNTSERVER_MSG_KEY, n));
         EXPECT_EQ(n.body.cmd, ZNTSERVER_REG_SYS);
         EXPECT_EQ(n.body.src, GUI_CLIENT_RECORDERD);
     }},
    {"731 answers the system-initial record", [](ZntCommands &t) { return t.ask(731, 64); }, 64,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &m) {
         // Pins the window address that window8() relies on.
         EXPECT_EQ(m.body.offset, 0x12000);
         ZntSystemInit s = t.window8<ZntSystemInit>();
         EXPECT_EQ(s.system_sd, 1);
         EXPECT_EQ(s.system_microsd, 0);
         EXPECT_EQ(s.system_enable_obd, 1);
         EXPECT_EQ(s.system_rearcam_connect, 1);
         EXPECT_EQ(s.system_obd_error, 1);
         EXPECT_EQ(s.system_model_id, 1);
         EXPECT_EQ(s.system_obd_version, 17);
         // The two fields are read by length and joined to 8 + 3 characters; the NUL after the
         // third is checked separately below.
         EXPECT_EQ(std::string(s.system_rootfs, 8) + std::string(s.system_rearcam, 3), "ZA-1.02.003");
         EXPECT_EQ(s.system_rearcam[3], '\0');
         // Serving 731 also leaves the global version text cut to its first four characters.
         EXPECT_STREQ(RearCam_Version, "\x01R2.");
     }},
    {"731 of another length", [](ZntCommands &t) { return t.ask(731, 88); }, -1, nullptr},
    {"732 answers the web port in two bytes", [](ZntCommands &t) { return t.ask(732, 0); }, 2,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) {
         EXPECT_EQ(t.window8<uint16_t>(), *SysInfo_GetHttpPort());
     }},
    {"733 answers the settings record", [](ZntCommands &t) { return t.ask(733, 428); }, 428,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) {
         CONFIG_DATA c = t.window8<CONFIG_DATA>();
         EXPECT_EQ(memcmp(&c, &t.cfg_, sizeof(c)), 0);
     }},
    {"733 of another length", [](ZntCommands &t) { return t.ask(733, 400); }, -1, nullptr},
    {"735 is always ready", [](ZntCommands &t) { return t.ask_word(735, 0); }, 4,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) { EXPECT_EQ(t.window8<int32_t>(), 1); }},
    {"735 of another length", [](ZntCommands &t) { return t.ask(735, 8); }, -1, nullptr},
    {"737 has no case", [](ZntCommands &t) { return t.ask_word(737, 0); }, -1, nullptr},
    {"738 sets the clock", [](ZntCommands &t) { return t.ask_word(738, 1700000000); }, 4,
     [](ZntCommands &, const SYSTEM_MSG_BUF &) {
         time_t now = plat_time(nullptr);
         EXPECT_GE(now, 1700000000);
         EXPECT_LT(now, 1700000000 + 60);
     }},
    {"739 answers name, passphrase and the settings' channel", [](ZntCommands &t) { return t.ask(739, 36); }, 36,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) {
         WifiPassport p = t.window8<WifiPassport>();
         // Name and passphrase are those the access point uses, while the channel below comes from
         // the settings record.
         EXPECT_STREQ(p.SSID, "ZantuD0001");
         EXPECT_STREQ(p.WPA, "73920584");
         EXPECT_EQ(p.wifi_channel, 6);
     }},
    {"741 starts video on demand", [](ZntCommands &t) { return t.ask_word(741, 0); }, 4,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) {
         EXPECT_EQ(indicate_state[4].load(), 1);
         EXPECT_EQ(t.window8<int32_t>(), 1);
     }},
    {"743 with 0 starts a download", [](ZntCommands &t) { return t.ask_word(743, 0); }, 4,
     [](ZntCommands &, const SYSTEM_MSG_BUF &) { EXPECT_EQ(indicate_state[2].load(), 1); }},
    {"743 with 10 starts streaming", [](ZntCommands &t) { return t.ask_word(743, 10); }, 4,
     [](ZntCommands &, const SYSTEM_MSG_BUF &) { EXPECT_EQ(indicate_state[3].load(), 1); }},
    {"743 with 5 changes nothing", [](ZntCommands &t) { return t.ask_word(743, 5); }, 4,
     [](ZntCommands &, const SYSTEM_MSG_BUF &) {
         // Values other than the known ones are still answered with 4 bytes, but no activity is
         // raised.
         EXPECT_EQ(indicate_state[2].load() + indicate_state[3].load() + indicate_state[4].load(), 0);
     }},
    {"745 leaves playback", [](ZntCommands &t) { return t.ask_word(745, 0); }, 4,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) {
         EXPECT_EQ(t.posted_if(), std::vector<int>{CBB_IF_TYPE_PLAYBACK_EXIT});
     }},
    {"746 stops recording for playback", [](ZntCommands &t) { return t.ask(746, 0); }, 4,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &m) {
         // This answer is in the message body, so it is read from there and not from the window.
         EXPECT_EQ(word_of(m), 1);
         EXPECT_EQ(gPlayMode.load(), 1);
         EXPECT_EQ(t.posted_if(), std::vector<int>{CBB_IF_TYPE_PLAYBACK_MODE});
     }},
    {"747 firmware upload starts", [](ZntCommands &t) { return t.ask(747, 0); }, 0,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) {
         EXPECT_EQ(t.dev_.indicate_mode.load(), 33);
         // Depends on the order of the rows: 748 sets this count to 80 further down and nothing
         // sets it back in between.
         EXPECT_EQ(fw_reboot_count.load(), 0);
     }},
    {"748 firmware upload ends", [](ZntCommands &t) { return t.ask(748, 0); }, 0,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) {
         EXPECT_EQ(t.dev_.indicate_mode.load(), 0);
         EXPECT_EQ(fw_reboot_count.load(), 80);
     }},
    {"749 firmware upload fails", [](ZntCommands &t) { return t.ask(749, 0); }, 0,
     [](ZntCommands &t, const SYSTEM_MSG_BUF &) {
         EXPECT_EQ(t.dev_.indicate_mode.load(), 34);
         EXPECT_EQ(fw_reboot_count.load(), 80);
     }},
};

} // namespace

TEST_F(ZntCommands, EachCommandAnswersWithItsRecordAndEffect)
{
    for (const CommandCase &c : kCommands) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so a state raised by 741 or 743 does not show in the next one.
        for (auto &w : indicate_state)
            w = 0;
        SYSTEM_MSG_BUF m = c.send(*this);
        // The reply is addressed to the requester, also when the command was refused.
        EXPECT_EQ(m.des, 8);
        EXPECT_EQ(m.body.length, c.reply_length);
        if (c.effect)
            c.effect(*this, m);
        // Empties the queue of posted messages, so 745 and 746 each find just their own.
        posted_if();
    }
}

// The phone server keeps the record it got at its start, which can be
// before the periodic checks first ran: it carries the camera as it stands.
TEST_F(ZntCommands, TheSystemInitialRecordCarriesTheRearCameraAsItStands)
{
    // "before" is the connection flag as the last check left it. In three of the four rows it
    // contradicts the wanted answer, so a reply that merely copied it would fail. Only a
    // completion value of 1 counts as up: -1 means still running and must give 0.
    const struct {
        const char *what;
        int det, complete, before, want;
    } cases[] = {
        {"attached and up, no pass yet", 1, 1, 0, 1},
        {"attached, bring-up failed", 1, 0, 1, 0},
        {"attached, bring-up running", 1, -1, 0, 0},
        {"detached", 0, 1, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_rearcam_det = c.det;
        RearCamInitialComplete = c.complete;
        system_rearcam_connect = c.before;
        ask(731, 64);
        EXPECT_EQ(window8<ZntSystemInit>().system_rearcam_connect, c.want);
    }
}

TEST_F(ZntCommands, PortGetterRefusesTheServersOwnIdAndMissingRecord)
{
    // The server's own id has no window for the two bytes.
    SYSTEM_MSG_BUF m = req(732, 1, 0);
    EXPECT_EQ(SubHandleZntServerMsg(&m, &ctx_), -1);
    FileMsgDrv_Exit();
    CleanupFileEnv(0);
    ctx_.sysinfo = nullptr;
    // Id 8 has a window, so this refusal is due to the missing record.
    SYSTEM_MSG_BUF m8 = req(732, 8, 0);
    EXPECT_EQ(SubHandleZntServerMsg(&m8, &ctx_), -1);
}

TEST_F(ZntCommands, StopCommandsClearEveryWifiActivity)
{
    // Each stop command has to clear states 2, 3 and 4 together, not just the activity it is named
    // after.
    for (int cmd : {742, 744}) {
        for (int i : {2, 3, 4})
            indicate_state[i] = 1;
        SYSTEM_MSG_BUF m = ask_word(cmd, 0);
        EXPECT_EQ(m.body.length, 4) << cmd;
        EXPECT_EQ(indicate_state[2] + indicate_state[3] + indicate_state[4], 0) << cmd;
    }
    // The start command doubles as a stop: with 11 or 20 it clears state 3, whereas 10 raises it.
    for (int v : {11, 20}) {
        indicate_state[3] = 1;
        ask_word(743, v);
        EXPECT_EQ(indicate_state[3].load(), 0) << v;
    }
}

TEST_F(ZntCommands, FirmwareNoticesReachTheGuiOnItsModelsAndModel16Blinks)
{
    // The GUI side is set up by hand: the LCD function on, a registered client, and the shared
    // memory from which the notice's value is read.
    GUI_HWLcdFunc = 1;
    Gui_RegClient(GUI_CLIENT_RECORDERD);
    int gui_shm = ShmInit(GUI_MSG_KEY);
    struct {
        int model;
        bool notice;
        // Model 16 gets no notice; its state 5 is raised instead, which is the blinking.
        int blink_after_start;
    } models[] = {{18, true, 0}, {28, true, 0}, {2, false, 0}, {16, false, 1}};
    for (const auto &c : models) {
        SCOPED_TRACE(c.model);
        g_ModelName = c.model;
        for (int cmd : {747, 748, 749}) {
            ask(cmd, 0);
            if (cmd == 747) {
                EXPECT_EQ(indicate_state[5].load(), c.blink_after_start);
            }
            GUI_MSG_BUF n;
            bool got = take_notice(GUI_MSG_KEY, n);
            // Compared with the expectation, so an unexpected notice on models 2 and 16 fails just
            // as a missing one does on 18 and 28.
            ASSERT_EQ(got, c.notice) << cmd;
            if (!got)
                continue;
            EXPECT_EQ(n.body.cmd, GUI_ZV_FWDOWN_STATUS);
            int32_t v = 0;
            // The notice carries an offset; the status word itself lies in the GUI's shared
            // memory.
            ShareMemReadByMid(gui_shm, n.body.offset, &v, sizeof(v));
            // 747, 748 and 749 are reported as 1, 2 and 3.
            EXPECT_EQ(v, cmd - 746);
        }
        // Whatever the model, nothing may blink once the end and error commands have been served.
        EXPECT_EQ(indicate_state[5].load(), 0);
    }
}

// ---- Wi-Fi name and passphrase ----------------------------------------------------

TEST_F(ZntCommands, HostileWifiValuesAreRefusedWithoutTouchingAnything)
{
    // Taken before the first row and compared after each, so a refusal that still wrote something
    // is noticed.
    const std::string conf_before = hostapd();
    const CONFIG_DATA cfg_before = cfg_;
    // Sixteen letters plus a NUL in the array; passport() copies the sixteen and leaves the field
    // without an end.
    char sixteen[17] = "ABCDEFGHIJKLMNOP";
    // Each row breaks one rule and keeps the other field valid, so the refusal can be traced to
    // it. A line break matters most, since the configuration has one setting per line and
    // "Cam\nchannel=1" would add a setting. The literal is split after \xa9 because the C and a of
    // "Cam" would otherwise be read as further hex digits.
    struct {
        const char *what;
        WifiPassport p;
    } cases[] = {
        {"newline in the name", passport("Cam\nchannel=1", "goodpass1", 3)},
        {"carriage return in the name", passport("ZantuCam\r", "goodpass1", 3)},
        {"tab in the name", passport("Zantu\tCam", "goodpass1", 3)},
        {"space in the name", passport("my dash cam", "goodpass1", 3)},
        {"escape in the name", passport("Cam\x1b" "[2J", "goodpass1", 3)},
        {"DEL in the name", passport("ZantuCam\x7f", "goodpass1", 3)},
        {"high byte in the name", passport("Zantu\xc3\xa9" "Cam", "goodpass1", 3)},
        {"name of 16 characters without NUL", passport(sixteen, "goodpass1", 3)},
        {"name too short", passport("Cam12", "goodpass1", 3)},
        {"empty name", passport("", "goodpass1", 3)},
        {"bare brand prefix", passport("ZantuD", "goodpass1", 3)},
        {"newline in the passphrase", passport("ZantuCam01", "pass\nword=1", 3)},
        {"passphrase of 16 characters without NUL", passport("ZantuCam01", sixteen, 3)},
        {"passphrase of 7 characters", passport("ZantuCam01", "1234567", 3)},
        {"space in the passphrase", passport("ZantuCam01", "pass word", 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wifi_restart_req = 0;
        testing::internal::CaptureStdout();
        SYSTEM_MSG_BUF m = ask(740, 36, &c.p);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(m.body.length, -1);
        EXPECT_EQ(hostapd(), conf_before);
        EXPECT_EQ(memcmp(&cfg_, &cfg_before, sizeof(cfg_)), 0);
        // The device keeps the name it had, so all three places, file, settings and device, still
        // agree.
        EXPECT_STREQ(dev_.wifi_ssid, "ZantuD0001");
        EXPECT_EQ(wifi_restart_req.load(), 0);
        // A refused request must not print the passphrase either.
        EXPECT_EQ(out.find("goodpass1"), std::string::npos);
    }
    // No row may have reached the step that stores the settings.
    EXPECT_FALSE(file_exists("/mnt/nand/config.bin"));
}

TEST_F(ZntCommands, AcceptedWifiValuesReachConfigurationSettingsAndDevice)
{
    // Channel 3 is used as sent. For 0 and 14, outside 1 to 13, the daemon picks one itself, here
    // 6. The passphrases cover the shortest accepted length, 8, and the longest that leaves room
    // for a NUL, 15.
    struct {
        const char *ssid;
        const char *pass;
        int channel;
        const char *conf_channel;
    } cases[] = {
        {"Rd$(rm);`id`|&", "p@ss|w0rd&&1", 3, "channel=3"}, // shell characters stay plain text
        {"ZantuD_Car_0001", "123456789012345", 0, "channel=6"}, // 15 characters; channel 0 is chosen
        {"ZantuCam", "abcdefgh", 14, "channel=6"},             // above 13 is chosen as well
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ssid);
        wifi_restart_req = 0;
        // Rewritten with other values for each row, so a match below was written by this request;
        // channel 11 is not expected in any row.
        write_file(bp("/opt/ipnc/rtl_hostapd_2G.conf"), "interface=wlan0\nssid=x\nwpa_passphrase=y\nchannel=11\n");
        WifiPassport p = passport(c.ssid, c.pass, c.channel);
        testing::internal::CaptureStdout();
        SYSTEM_MSG_BUF m = ask(740, 36, &p);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(m.body.length, 36);
        WifiPassport echoed = window8<WifiPassport>();
        // The answer repeats the request unchanged, including a channel of 0 or 14.
        EXPECT_EQ(memcmp(&echoed, &p, sizeof(p)), 0);
        std::string conf = hostapd();
        EXPECT_NE(conf.find(std::string("\nssid=") + c.ssid + "\n"), std::string::npos) << conf;
        EXPECT_NE(conf.find(std::string("\nwpa_passphrase=") + c.pass + "\n"), std::string::npos);
        EXPECT_NE(conf.find(c.conf_channel), std::string::npos);
        EXPECT_STREQ(dev_.wifi_ssid, c.ssid);
        EXPECT_STREQ(cfg_.wifi_password, c.pass);
        // The settings keep the channel as sent, even where the access point's file got 6.
        EXPECT_EQ(cfg_.wifi_channel, (uint32_t)c.channel);
        EXPECT_EQ(cfg_.checksum, config_checksum(&cfg_));
        EXPECT_EQ(wifi_restart_req.load(), 1);
        EXPECT_NE(out.find(std::string("ConfStrs.SSID[") + c.ssid + "]"), std::string::npos);
        EXPECT_EQ(out.find(c.pass), std::string::npos) << "the passphrase is never logged";
    }
    // Reading the stored copy back shows that the last row reached storage and not just memory.
    CONFIG_DATA stored{};
    EXPECT_EQ(LoadConfigFromNand(&stored), 0);
    EXPECT_STREQ(stored.wifi_ssid, "ZantuCam");
}

TEST_F(ZntCommands, NameRulesFollowTheBrand)
{
    // The rule depends on the brand. The prefix alone is refused ("ZantuD", "ToviD", "Umbravex"),
    // while "Zantu1", "Tovi1" and "Umbrave1" of the same lengths pass. "Tovi1" has five characters
    // and is accepted with the Tovi flag set; "Cam0001" has seven and is too short for model 16.
    struct {
        int model;
        int tovi;
        const char *ssid;
        int valid;
    } cases[] = {
        {1, 0, "ZantuD", 0},   {1, 0, "Zantu1", 1},    {1, 0, "ToviD", 0},       {1, 1, "ToviD", 0},
        {1, 1, "Tovi1", 1},    {1, 1, "Tovi", 0},      {16, 0, "Umbravex", 0},   {16, 0, "Umbrave1", 1},
        {16, 0, "Cam0001", 0}, {1, 0, "~!#%^*-+", 1},
    };
    for (const auto &c : cases) {
        g_ModelName = c.model;
        g_HWTovi = c.tovi;
        // The field starts as zeros and the longest name here has 8 characters, so a NUL follows
        // each name.
        char field[16] = {};
        memcpy(field, c.ssid, strlen(c.ssid));
        EXPECT_EQ(ZntWifiSsidValid(field), c.valid) << c.model << " " << c.tovi << " " << c.ssid;
    }
    g_HWTovi = 0;
}

// ---- settings round trip -------------------------------------------------------------

TEST_F(ZntCommands, SettingsRoundTripKeepsTheCheckWordValid)
{
    ask(733, 428);
    CONFIG_DATA c = window8<CONFIG_DATA>();
    c.wifi_channel = 11;
    c.checksum ^= 0x5A5A; // what the phone sends is not trusted to carry a good one
    SYSTEM_MSG_BUF m = ask(734, 428, &c);
    ASSERT_EQ(m.body.length, 428);
    CONFIG_DATA echoed = window8<CONFIG_DATA>();
    EXPECT_EQ(memcmp(&echoed, &c, sizeof(c)), 0); // the request is echoed
    EXPECT_EQ(cfg_.wifi_channel, 11u);
    EXPECT_EQ(cfg_.cfg_ver, (uint32_t)CONFIG_DATA_VERSION);
    EXPECT_EQ(cfg_.checksum, config_checksum(&cfg_));
    EXPECT_EQ(wifi_restart_req.load(), 1);
    // A new channel restarts the Wi-Fi but does not touch the video encoder: there is no waiting
    // and no message is posted.
    EXPECT_EQ(slept_ms, 0);
    EXPECT_TRUE(posted_if().empty());
    CONFIG_DATA stored{};
    // Loading must succeed before the stored channel is worth comparing.
    ASSERT_EQ(LoadConfigFromNand(&stored), 0);
    EXPECT_EQ(stored.wifi_channel, 11u);

    // Read back, it is the record as stored; saved again it changes nothing.
    ask(733, 428);
    CONFIG_DATA again = window8<CONFIG_DATA>();
    EXPECT_EQ(memcmp(&again, &cfg_, sizeof(again)), 0);
    // Cleared so that the 0 below shows that saving identical settings asks for no restart.
    wifi_restart_req = 0;
    ask(734, 428, &again);
    EXPECT_EQ(memcmp(&again, &cfg_, sizeof(again)), 0);
    EXPECT_EQ(wifi_restart_req.load(), 0);
}

// A settings record read before a passphrase was set over the Wi-Fi page
// takes its channel, not its old name and passphrase.
TEST_F(ZntCommands, ASettingsSaveTakesTheChannelButNotTheAccessPointsTexts)
{
    // Read before the new passphrase is set, so this record holds the old texts when it is sent
    // back below.
    ask(733, 428);
    CONFIG_DATA before = window8<CONFIG_DATA>();
    WifiPassport p = passport("ZantuCam", "Secret-NEW42", 6);
    ASSERT_EQ(ask(740, 36, &p).body.length, 36);
    before.wifi_channel = 9;
    ask(734, 428, &before);
    // The name and passphrase set by 740 survive, although the saved record carried the earlier
    // ones; the channel, 9, is taken from it.
    EXPECT_STREQ(cfg_.wifi_ssid, "ZantuCam");
    EXPECT_STREQ(cfg_.wifi_password, "Secret-NEW42");
    EXPECT_EQ(cfg_.wifi_channel, 9u);
    CONFIG_DATA stored{};
    ASSERT_EQ(LoadConfigFromNand(&stored), 0);
    EXPECT_STREQ(stored.wifi_password, "Secret-NEW42");
}

TEST_F(ZntCommands, FrontBitRateChangeReconfiguresChannelZeroAndWaits)
{
    // The first save may itself change the record, so it is done once beforehand and its messages
    // and waiting time are discarded.
    ask(734, 428, &cfg_); // settle the record through the save path once
    posted_if();
    slept_ms = 0;
    CONFIG_DATA c = cfg_;
    // Picks 1 or 2, whichever differs from the current rate, so the save always sees a change.
    c.vid_enc_bitrate = cfg_.vid_enc_bitrate == 2 ? 1 : 2;
    wifi_saved_bitrate = {};
    ask(734, 428, &c);
    EXPECT_EQ(posted_if(), std::vector<int>{CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP});
    EXPECT_EQ(last_video_.ch, 0);
    EXPECT_EQ(last_video_.framerate, 4);
    EXPECT_EQ(last_video_.resolution, 2);
    EXPECT_EQ(last_video_.quality, 1);
    EXPECT_EQ(last_video_.brightness, (int32_t)c.vid_brightness);
    // slept_ms adds up the waiting, so the pause can be checked as a number: 500 ms in all.
    EXPECT_EQ(slept_ms, 500);
    // The new rate is also noted separately, with a flag that marks the note as valid.
    EXPECT_EQ(wifi_saved_bitrate.front, (int)c.vid_enc_bitrate);
    EXPECT_EQ(wifi_saved_bitrate.front_valid, 1);
    EXPECT_EQ(cfg_.vid_enc_bitrate, c.vid_enc_bitrate);
}

TEST_F(ZntCommands, RearChangesRespectParkingAndTheCameraKind)
{
    ask(734, 428, &cfg_);
    posted_if();
    // The rear camera has to be ready for control, and of the standard kind, for the register
    // requests below to be raised.
    rearcam_ctrl_ready = 1;
    g_HWRearFunc_Std = 1;
    // Brightness follows the candidate's rear-off setting, the reversal the
    // stored one.
    struct {
        const char *what;
        int parking;
        uint32_t stored_rear_off;
        uint32_t cand_rear_off;
        // The value combines two requests, 0x10 for the reversal and 0x08 for the brightness; both
        // give 0x18. In the second row the candidate switches the camera off, so brightness drops
        // out and 0x10 remains. In the third the stored setting does, so the reversal drops out
        // and 0x08 remains. While driving, neither setting matters.
        int expect_regs;
    } cases[] = {
        {"driving", 0, 1, 1, 0x18},
        {"parking, the candidate turns the rear camera off", 1, 0, 1, 0x10},
        {"parking, the stored settings keep it off", 1, 1, 0, 0x08},
        {"parking, rear camera on", 1, 0, 0, 0x18},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rec_mode = c.parking;
        reqConfig_rearcam = 0;
        // The stored setting is written first and the candidate copied from it, so the two differ
        // in just the fields changed below.
        cfg_.parking_rear_off = c.stored_rear_off;
        CONFIG_DATA cand = cfg_;
        // Both values are chosen to differ from the stored ones, as an unchanged field would raise
        // no request.
        cand.vid_brightness_R = cfg_.vid_brightness_R == 1 ? 2 : 1;
        cand.flip_video = cfg_.flip_video ? 0 : 1;
        cand.parking_rear_off = c.cand_rear_off;
        ask(734, 428, &cand);
        EXPECT_EQ(reqConfig_rearcam.load(), c.expect_regs);
    }
    // A TP2825 decoder alone takes no register changes from the phone.
    g_HWRearFunc_Std = 0;
    // The same brightness change that raised a request above must now raise none.
    g_tp2825_model = 1;
    rec_mode = 0;
    reqConfig_rearcam = 0;
    CONFIG_DATA cand = cfg_;
    cand.vid_brightness_R = cfg_.vid_brightness_R == 1 ? 2 : 1;
    ask(734, 428, &cand);
    EXPECT_EQ(reqConfig_rearcam.load(), 0);
    // These globals belong to the process, not to the fixture, so they are put back for the tests
    // that follow.
    g_tp2825_model = 0;
    rec_mode = 0;
    rearcam_ctrl_ready = 0;
    g_HWRearFunc_Std = 0;
    reqConfig_rearcam = 0;
}

// ---- format by reboot -------------------------------------------------------------------

TEST_F(ZntCommands, FormatStoresTheRequestAndReboots)
{
    // The flag keeps the low two bits of the value: 7 becomes 3. The 4 is added from the exFAT
    // setting alone, so 3 becomes 7 when that is on. Model 16 reduces 3 to 1.
    struct {
        int model;
        int value;
        int exfat;
        int flag;
    } cases[] = {
        {1, 2, 0, 2},
        {1, 3, 1, 3 | 4},
        {16, 3, 0, 1},  // model 16 formats the SD card only
        {1, 0x7, 0, 3}, // upper bits never reach the file-system choice
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Both files are removed for each row, so what is found below was written by this row's
        // child.
        unlink(bp("/mnt/nand/FORMAT_VALID").c_str());
        unlink(bp("/mnt/mmc/config.bin").c_str());
        // The reboot ends the process that asks for it, so a child makes the request. The model
        // and exFAT values set there do not reach the parent.
        pid_t pid = fork();
        if (pid == 0) {
            g_ModelName = c.model;
            g_exfat = c.exfat;
            SYSTEM_MSG_BUF m = req(736, 8, 4, c.value);
            serve(m);
            _exit(0); // only when the reboot did not happen
        }
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFEXITED(st));
        // Separates a real reboot from the child's own exit code of 0.
        EXPECT_EQ(WEXITSTATUS(st), PLAT_SIM_EXIT_REBOOT);
        EXPECT_EQ(jxtr_get_formatflag(), c.flag);
        // The settings file has to be on the card's path by the time of the reboot.
        EXPECT_TRUE(file_exists("/mnt/mmc/config.bin"));
    }
}

TEST_F(ZntCommands, FormatOfAnotherLengthDoesNothing)
{
    SYSTEM_MSG_BUF m = ask(736, 8);
    EXPECT_EQ(m.body.length, -1);
    // No format flag is stored at all; a stored one would read as 0 or more.
    EXPECT_EQ(jxtr_get_formatflag(), -1);
    EXPECT_EQ(reboot_in_progress.load(), 0);
}
