// The board's device supervision end to end: the access point switched by
// the key of model 16 and set up again from the phone's passport, and a rear
// camera whose capture the framework keeps resetting.
#include "sim_board.h"

#include "znt_cmd.h"
#include "znt_msg_records.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

class DevicesBoard : public SimBoardTest {
protected:
    std::string conf() const { return read_file(bp("/opt/ipnc/rtl_hostapd_2G.conf")); }
    std::string tools_log() const { return read_file(root_ + "/sim/tools.log"); }
    std::string voice_log() const { return read_file(root_ + "/sim/voice.log"); }
    bool log_has(const std::string &text) const { return log_of_this_boot().find(text) != std::string::npos; }

    // The passport as zntserver passes it on from the phone (command 740).
    void send_passport(const char *ssid, const char *wpa, int channel) const
    {
        WifiPassport p;
        memset(&p, 0, sizeof(p));
        snprintf(p.SSID, sizeof(p.SSID), "%s", ssid);
        snprintf(p.WPA, sizeof(p.WPA), "%s", wpa);
        p.wifi_channel = channel;
        send_system_record(SYS_MSG_ZNTSERVER_SET_WIFI_PASSPORT, &p, sizeof(p));
    }
};

TEST_F(DevicesBoard, TheWifiKeyBringsTheAccessPointUpAndAPassportChangeRestartsIt)
{
    boot();
    ASSERT_TRUE(wait_recording());
    ASSERT_EQ(pid_of("hostapd"), -1) << "model 16 starts with Wi-Fi off";

    cbbsim({"key", "key2"});
    ASSERT_TRUE(wait_until([this] { return pid_of("hostapd") > 0 && pid_of("dnsmasq") > 0; }, "the access point"));
    EXPECT_TRUE(wait_until([this] { return voice_log().find("AL_wifion.wav") != std::string::npos; }, "AL_wifion"));
    EXPECT_NE(cbbsim({"state"}).find("Wi-Fi: on"), std::string::npos);
    int first = pid_of("hostapd");

    // A hostile SSID is refused whole: the file stays as it was.
    std::string before = conf();
    send_passport("evil\nchannel=1", "Secret-4711x", 3);
    EXPECT_TRUE(wait_until([this] { return log_has("refused: SSID invalid"); }, "the refusal"));
    EXPECT_EQ(conf(), before);

    // The three lines are rewritten one after another: all of them arrive.
    send_passport("Umbravex-NEW001", "Secret-4711x", 3);
    ASSERT_TRUE(wait_until(
        [this] {
            std::string c = conf();
            return c.find("ssid=Umbravex-NEW001\n") != std::string::npos &&
                   c.find("wpa_passphrase=Secret-4711x\n") != std::string::npos &&
                   c.find("channel=3\n") != std::string::npos;
        },
        "the new SSID, passphrase and channel in the configuration"));
    EXPECT_TRUE(wait_until(
        [this, first] {
            int now = pid_of("hostapd");
            return now > 0 && now != first;
        },
        "the access point restarted", 30000));
    // The passphrase stays in the 0600 file: no log, no command line.
    EXPECT_EQ(daemon_log().find("Secret-4711x"), std::string::npos);
    EXPECT_EQ(tools_log().find("Secret-4711x"), std::string::npos);

    cbbsim({"key", "key2"});
    EXPECT_TRUE(wait_until([this] { return pid_of("hostapd") == -1; }, "the access point off"));
}

// A phone joining the access point lowers the recording's bit rate through
// the recording environment (the Wi-Fi thread must not hang on the settings
// lock there); the stored settings keep the user's quality.
TEST_F(DevicesBoard, APhoneOnTheAccessPointLowersTheRunningBitRateOnly)
{
    lay_out_model(19);
    boot_offscreen();
    ASSERT_TRUE(wait_recording(150000));
    ASSERT_TRUE(log_has("SetMP41bitrate(9000000)")) << "the user's front quality 2";
    cbbsim({"wifi", "phone", "on"});
    ASSERT_TRUE(wait_until([this] { return log_has("Change bitrate down"); }, "the bit rate lowered"));
    EXPECT_TRUE(wait_until([this] { return log_has("[Front] after2 vid_enc_bitrate(2)"); }, "the lowering done"));
    EXPECT_TRUE(wait_until([this] { return log_has("SetMP41bitrate(5000000)"); }, "the encoder at quality 0"));
    EXPECT_EQ(quit(), 0);
}

// The framework answers its capture-reset count from sim/mcfw_cap_resets.
TEST_F(DevicesBoard, ARearCaptureResetMoreThanThreeTimesRestartsTheBoard)
{
    boot();
    ASSERT_TRUE(wait_recording());
    set_sim("mcfw_cap_resets", "4");
    ASSERT_TRUE(wait_until([this] { return log_has("ERROR rearframe omitted!!"); }, "the capture-reset check"));
    // Taken away before the board is up again, so it starts only once more.
    unlink((root_ + "/sim/mcfw_cap_resets").c_str());
    EXPECT_TRUE(log_has("zv_GetReqCapReset=0x4"));
    ASSERT_TRUE(wait_until([this] { return boots() == 2; }, "restart after the capture resets"));
    EXPECT_NE(read_file(root_ + "/sim/reboot.log").find("reboot"), std::string::npos);
    ASSERT_TRUE(wait_recording());
}

} // namespace
