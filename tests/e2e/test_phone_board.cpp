// The phone's settings pages on a running model 16 (Wi-Fi, no screen): a save
// whose connection drops mid-body changes nothing, and a passphrase set over
// HTTP is not undone by a later settings save, nor by a restart.
#include "http_client.h"
#include "sim_board.h"

#include "config_data.h"

#include <cstdlib>
#include <cstring>

namespace {

class PhoneBoard : public SimBoardTest {
protected:
    // A value of get_config.xml, -1 when it is not there.
    int http_setting(const char *key) const
    {
        std::string doc = http_unchunk(http_get(http_port(), "/get_config.xml"));
        std::string open = std::string("<") + key + ">";
        size_t at = doc.find(open);
        return at == std::string::npos ? -1 : atoi(doc.c_str() + at + open.size());
    }
    std::string hostapd_conf() const { return read_file(bp("/opt/ipnc/rtl_hostapd_2G.conf")); }
    std::string stored_passphrase() const
    {
        std::string raw = read_file(bp("/mnt/nand/config.bin"));
        if (raw.size() != sizeof(CONFIG_DATA))
            return "";
        return std::string(raw.c_str() + offsetof(CONFIG_DATA, wifi_password),
                           strnlen(raw.c_str() + offsetof(CONFIG_DATA, wifi_password), 16));
    }
};

TEST_F(PhoneBoard, ASaveCutMidBodyChangesNothing)
{
    boot();
    ASSERT_TRUE(wait_recording());
    ASSERT_GT(http_port(), 0);
    const int threshold = http_setting("basic_gsen_x_threshold");
    ASSERT_GT(threshold, 9) << "a cut value must differ from the whole one";
    const std::string value = std::to_string(threshold);
    const std::string pair = "basic_gsen_x_threshold=" + value;
    const std::string cut = pair.substr(0, pair.size() - 1);
    const std::string nand = read_file(bp("/mnt/nand/config.bin"));
    std::string reply = http_raw_cut(http_port(), "POST /save_config.xml HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                                      std::to_string(pair.size()) + "\r\n\r\n" + cut);
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;

    // Requests are served in order: once a later whole save is stored, a cut
    // one would have been too.
    const int mic = http_setting("audio_mic_volume");
    const int other = mic == 1 ? 2 : 1;
    EXPECT_NE(http_post(http_port(), "/save_config.xml", "audio_mic_volume=" + std::to_string(other))
                  .find("success='true'"),
              std::string::npos);
    ASSERT_TRUE(wait_until([&] { return http_setting("audio_mic_volume") == other; }, "the whole save", 10000));
    EXPECT_EQ(http_setting("basic_gsen_x_threshold"), threshold) << "the cut body reached the settings";
    ASSERT_TRUE(wait_until([&] { return read_file(bp("/mnt/nand/config.bin")) != nand; }, "the stored record", 10000));
    CONFIG_DATA stored;
    std::string raw = read_file(bp("/mnt/nand/config.bin"));
    ASSERT_EQ(raw.size(), sizeof stored);
    memcpy(&stored, raw.data(), sizeof stored);
    EXPECT_EQ(stored.gsen_x_threshold, static_cast<uint32_t>(threshold));
}

TEST_F(PhoneBoard, APassphraseSetOverHttpSurvivesALaterSaveAndARestart)
{
    boot();
    ASSERT_TRUE(wait_recording());
    const int port = http_port();
    ASSERT_GT(port, 0);
    // The phone reads the settings and the access point, then sets a new
    // passphrase, then saves a setting.
    const int ledoff = http_setting("basic_ledoff") == 1 ? 0 : 1;
    ASSERT_NE(http_unchunk(http_get(port, "/get_wifi_passport.xml")).find("<wifi_ssid>"), std::string::npos);
    std::string set = http_post(port, "/set_wifi_passport.xml", "wifi_password=Secret-NEW42&password_length=12");
    ASSERT_NE(set.find("success='true'"), std::string::npos) << set;
    ASSERT_TRUE(wait_until([this] { return stored_passphrase() == "Secret-NEW42"; }, "the passphrase stored"));
    ASSERT_NE(http_post(port, "/save_config.xml", "basic_ledoff=" + std::to_string(ledoff)).find("success='true'"),
              std::string::npos);
    ASSERT_TRUE(wait_until([&] { return http_setting("basic_ledoff") == ledoff; }, "the saved setting", 10000));
    std::string wifi = http_unchunk(http_get(port, "/get_wifi_passport.xml"));
    EXPECT_NE(wifi.find("<wifi_password>Secret-NEW42</wifi_password>"), std::string::npos)
        << "the save put the old passphrase back: " << wifi;

    // Power-up writes the stored passphrase into the access point's file.
    ASSERT_NE(quit(), -1);
    boot();
    ASSERT_TRUE(wait_recording());
    ASSERT_TRUE(wait_until([this] { return hostapd_conf().find("wpa_passphrase=Secret-NEW42\n") != std::string::npos; },
                           "the new passphrase in the access point's file"));
    ASSERT_GT(http_port(), 0);
    EXPECT_TRUE(wait_until(
        [&] {
            wifi = http_unchunk(http_get(http_port(), "/get_wifi_passport.xml"));
            return wifi.find("<wifi_password>Secret-NEW42</wifi_password>") != std::string::npos;
        },
        "the passphrase after the restart", 15000))
        << wifi;
    EXPECT_EQ(http_setting("basic_ledoff"), ledoff);
}

} // namespace
