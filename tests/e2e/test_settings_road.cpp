// One settings record seen from both sides on a running model 19: a value
// stepped on the GUI's audio setup screen is what zntserver's get_config.xml
// returns once the setup is left, a value saved over HTTP is what that screen
// shows when it is opened next, and both copies of config.bin stay valid.
#include "http_client.h"
#include "sim_board.h"

#include "config_data.h"
#include "zv_config.h"

#include <cstring>

namespace {

const int kModel = 19;
// Model 19's 480x272 screens.
const int kMenu = 9, kSetupMain = 18, kSetupAudio = 28;

class SettingsRoad : public SimBoardTest {
protected:
    void SetUp() override
    {
        SimBoardTest::SetUp();
        lay_out_model(kModel);
    }
    // A value of get_config.xml, -1 when it is not there.
    int http_setting(const char *key) const
    {
        std::string doc = http_unchunk(http_get(http_port(), "/get_config.xml"));
        std::string open = std::string("<") + key + ">";
        size_t at = doc.find(open);
        return at == std::string::npos ? -1 : atoi(doc.c_str() + at + open.size());
    }
    // A value of the audio setup screen's gui-state line, -1 when not shown.
    int screen_setting(const char *key) const
    {
        std::string line = " " + gui_line("setup"), k = std::string(" ") + key + "=";
        size_t at = line.find(k);
        return line.compare(0, 7, " audio ") != 0 || at == std::string::npos ? -1 : atoi(line.c_str() + at + k.size());
    }
    // From the home menu into the audio setup screen.
    bool open_audio_setup() const
    {
        return touch_to(260, 195, kSetupMain) && touch_to(240, 115, kSetupAudio);
    }
    // A copy of the settings record as the daemon would load it: the right
    // size, its checksum, and nothing its rules would repair.
    void expect_valid_config(const char *board_file, const char *field, size_t off, uint32_t want) const
    {
        std::string raw = read_file(bp(board_file));
        ASSERT_EQ(raw.size(), sizeof(CONFIG_DATA)) << board_file;
        CONFIG_DATA cfg;
        memcpy(&cfg, raw.data(), sizeof(cfg));
        EXPECT_EQ(cfg.checksum, config_checksum(&cfg)) << board_file;
        CONFIG_DATA copy = cfg;
        EXPECT_EQ(isValid_config_data(&copy), 1) << board_file << " breaks the daemon's rules";
        uint32_t v;
        memcpy(&v, raw.data() + off, sizeof(v));
        EXPECT_EQ(v, want) << field << " in " << board_file;
    }
    // The daemon's save worker writes within a round of it.
    void expect_both_copies(const char *field, size_t off, uint32_t want) const
    {
        auto holds = [&](const char *f) {
            std::string raw = read_file(bp(f));
            uint32_t v = ~want;
            if (raw.size() >= off + sizeof(v))
                memcpy(&v, raw.data() + off, sizeof(v));
            return v == want;
        };
        wait_until([&] { return holds("/mnt/nand/config.bin") && holds("/mnt/mmc/config.bin"); }, field, 10000);
        expect_valid_config("/mnt/nand/config.bin", field, off, want);
        expect_valid_config("/mnt/mmc/config.bin", field, off, want);
    }
};

TEST_F(SettingsRoad, GuiAndHttpSeeOneRecord)
{
    boot_offscreen();
    ASSERT_TRUE(wait_recording(120000));
    ASSERT_GT(http_port(), 0);
    const int speaker = http_setting("audio_speaker_volume");
    ASSERT_GE(speaker, 0);

    // The GUI steps the speaker volume; leaving the setup tree saves it.
    ASSERT_TRUE(touch_to(50, 40, kMenu));
    ASSERT_TRUE(open_audio_setup());
    ASSERT_TRUE(wait_until([&] { return screen_setting("speaker") == speaker; }, "the saved speaker volume shown", 5000));
    const int stepped = speaker >= 3 ? 0 : speaker + 1;
    touch(187, 170);
    ASSERT_TRUE(wait_until([&] { return screen_setting("speaker") == stepped; }, "the stepped speaker volume", 5000));
    ASSERT_TRUE(touch_to(30, 30, kMenu));
    ASSERT_TRUE(wait_until([&] { return http_setting("audio_speaker_volume") == stepped; },
                           "the GUI's speaker volume in get_config.xml", 10000));
    expect_both_copies("aud_output_vol", offsetof(CONFIG_DATA, aud_output_vol), (uint32_t)stepped);

    // zntserver saves the microphone volume; the screen shows it when opened.
    const int mic = http_setting("audio_mic_volume");
    ASSERT_GE(mic, 0);
    const int saved = mic >= 3 ? 0 : mic + 1;
    std::string reply = http_post(http_port(), "/save_config.xml", "audio_mic_volume=" + std::to_string(saved));
    EXPECT_NE(reply.find("success='true'"), std::string::npos) << reply;
    ASSERT_TRUE(wait_until([&] { return http_setting("audio_mic_volume") == saved; }, "the saved mic volume", 10000));
    ASSERT_TRUE(open_audio_setup());
    EXPECT_TRUE(wait_until([&] { return screen_setting("mic") == saved; }, "the HTTP mic volume on the screen", 5000));
    EXPECT_EQ(screen_setting("speaker"), stepped) << "the GUI's own change stays";
    ASSERT_TRUE(touch_to(30, 30, kMenu));
    expect_both_copies("aud_input_vol", offsetof(CONFIG_DATA, aud_input_vol), (uint32_t)saved);
    EXPECT_EQ(http_setting("audio_speaker_volume"), stepped);
    EXPECT_EQ(quit(), 0);
}

} // namespace
