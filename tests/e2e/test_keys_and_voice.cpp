// The human side of the board: the greeting, the keys of model 16 with their
// prompts and the card format asked for by key and left to time out, and the
// clock on the segment display of model 13.
#include "sim_board.h"

#include "board_view.h"

namespace {

class KeysAndVoice : public SimBoardTest {
protected:
    std::string voice_log() const { return read_file(root_ + "/sim/voice.log"); }
    bool log_has(const std::string &text) const { return log_of_this_boot().find(text) != std::string::npos; }
};

TEST_F(KeysAndVoice, Model16GreetsAndTheKeysChangeVolumeAndAskForAFormat)
{
    boot();
    ASSERT_TRUE(wait_recording());
    EXPECT_TRUE(wait_until([this] { return voice_log().find(" /opt/cbb/voice/AL_rec.wav ") != std::string::npos; },
                           "greeting"));
    // A valid generated prompt: RIFF/WAVE with a plain 44-byte header.
    std::string wav = read_file(root_ + "/opt/cbb/voice/AL_rec.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(wav.substr(36, 4), "data");

    cbbsim({"key", "key3"});
    EXPECT_TRUE(wait_until([this] { return log_has("KEY 3 cam"); }, "the volume key"));
    EXPECT_TRUE(wait_until([this] { return log_has("jxtr_SetAudioOutVolume 3"); }, "volume 3"));
    EXPECT_TRUE(wait_until([this] { return voice_log().find("/opt/cbb/voice/touchsnd.wav") != std::string::npos; },
                           "the key tone"));
    EXPECT_NE(read_file(root_ + "/sim/tools.log").find("amixer -q cset name=SP Analog Gain"),
              std::string::npos);

    cbbsim({"key", "key1", "long"});
    EXPECT_TRUE(wait_until([this] { return voice_log().find("/opt/cbb/voice/AL_FR.wav") != std::string::npos; },
                           "the format prompt"));
    EXPECT_TRUE(wait_until([this] { return cbbsim({"state"}).find("indicator: mode 3,") != std::string::npos; },
                           "indicator mode 3"));
    EXPECT_TRUE(wait_until([this] { return log_has("[FORMAT] cancel 2!!!"); }, "the format time-out"));
    EXPECT_TRUE(wait_until([this] { return cbbsim({"state"}).find("indicator: mode 0,") != std::string::npos; },
                           "indicator mode 0"));
    EXPECT_EQ(boots(), 1) << "no reboot after a cancelled format";
    EXPECT_FALSE(log_has("[FORMAT] start"));
}

TEST_F(KeysAndVoice, Model13ShowsTheClockOnItsSegmentDisplay)
{
    Layout l;
    l.model = 13;
    lay_out(l);
    boot();
    ASSERT_TRUE(wait_recording());
    // The clock: hours on a 12-hour dial, minutes, the colon on alternate redraws.
    EXPECT_TRUE(wait_until(
        [this] {
            std::string s = cbbsim({"state"});
            size_t at = s.find("segment: \"");
            if (at == std::string::npos)
                return false;
            std::string d = s.substr(at + 10, 4);
            return d.find_first_not_of(" 0123456789") == std::string::npos && s.find(" on\n", at) != std::string::npos;
        },
        "the clock on the segment display"));
}

} // namespace
