// The phone's settings pages on a running model 16 (Wi-Fi, no screen): a save
// whose connection drops mid-body changes nothing, a passphrase set over HTTP
// is not undone by a later settings save, nor by a restart; phones log in
// under password files.
#include "child_process.h"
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

// Set up as the owner does (zntserver -A, then the option file): the global
// file's users read the card, only the write file's users write, the rest are
// refused.
TEST_F(PhoneBoard, LoginsUnderBothPasswordFiles)
{
    const std::string work = bp("/opt/ipnc");
    const std::vector<std::vector<std::string>> users = {
        {"htdigest", "phone", "pw"}, {"htdigest", "admin", "apw"}, {"davdigest", "admin", "apw"}};
    for (const auto &u : users) {
        pid_t pid = spawn_in(work, {work + "/zntserver", "-A", u[0], "cam", u[1], u[2]}, bp("/sim/passwd.log"));
        const int st = wait_exit(pid, 20000);
        ASSERT_TRUE(st >= 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0) << slurp(bp("/sim/passwd.log"));
    }
    write_file(work + "/zntserver.conf", read_file(work + "/zntserver.conf") +
                                             "global_auth_file htdigest\ndav_auth_file davdigest\nauth_domain cam\n");
    boot();
    ASSERT_TRUE(wait_recording());
    const int port = http_port();
    ASSERT_GT(port, 0);
    const std::string uri = "/sdcard/phone.txt";
    const int put = http_status(digest_request(port, "PUT", uri, "from admin", "admin", "cam", "apw"));
    EXPECT_TRUE(put == 200 || put == 201) << put;
    EXPECT_EQ(http_body(digest_request(port, "GET", uri, "", "phone", "cam", "pw")), "from admin");
    EXPECT_EQ(http_status(digest_request(port, "PUT", uri, "from phone", "phone", "cam", "pw")), 401);
    EXPECT_EQ(http_status(digest_request(port, "DELETE", uri, "", "phone", "cam", "pw")), 401);
    EXPECT_EQ(http_status(digest_request(port, "GET", uri, "", "phone", "cam", "bad")), 401);
    EXPECT_EQ(http_status(digest_request(port, "GET", uri, "", "nobody", "cam", "pw")), 401);
    EXPECT_EQ(http_status(http_get(port, uri)), 401);
    EXPECT_EQ(read_file(bp("/mnt/mmc/phone.txt")), "from admin");
}

} // namespace
