// Prompt names, the pause after a prompt, hostile WAV files and playback
// through the simulated sound output.
#include "devices_fixture.h"

#include "cbb_globals.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// rl goes in twice, in the message and as an argument. An empty result means that there is nothing
// to play.
std::string name_of(int id, int lang, int rl, int hour = 10, int play = 1)
{
    AudioPlayMsg m = {play, 16000, id, rl};
    char buf[256];
    voice_file_name(m, lang, rl, hour, buf, sizeof(buf));
    return buf;
}

std::string path_of(const std::string &name, int lang)
{
    char buf[300];
    voice_file_path(name.c_str(), lang, buf, sizeof(buf));
    return buf;
}

// Writes the lowest byte first, as WAV headers store their numbers: 64000 is 0xFA00 and becomes 00
// FA 00 00. The string must already reach at least four bytes past at.
void put_u32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = (char)(v >> (8 * i));
}

// A 44-byte header claiming data_len bytes, followed by body bytes of samples.
std::string wav(uint32_t data_len, size_t body, const char *riff = "RIFF", const char *wave = "WAVE")
{
    // Only the four tags and the data length are filled in. The other header fields, the sample
    // rate among them, stay zero, and the loader is expected to accept that.
    std::string s(44 + body, '\0');
    memcpy(&s[0], riff, 4);
    memcpy(&s[8], wave, 4);
    memcpy(&s[12], "fmt ", 4);
    memcpy(&s[36], "data", 4);
    put_u32(s, 40, data_len);
    // The pattern never has two zero bytes in a row, so a sample taken from the body cannot be
    // mistaken for the silence that pads the last block.
    for (size_t i = 44; i < s.size(); ++i)
        s[i] = (char)(i * 7);
    return s;
}

} // namespace

TEST(VoiceNames, TheVoiceTableInEachLanguage)
{
    // Hours are spoken on a twelve-hour clock: 0 gives 12oclock and 15 gives 3oclock. A language
    // usually adds a folder and a suffix, but voice 46 in language 1 has the suffix alone, and 47
    // and 86 keep their plain names. An empty name stands for a prompt that is not played: voice
    // 19 is silent with rl 0 and named with rl 2.
    const struct {
        int id, lang, rl, hour;
        const char *name;
    } cases[] = {
        {14, 0, 0, 0, "AL_12oclock.wav"},      {14, 1, 0, 15, "ENG/AL_3oclock_E.wav"},
        {13, 9, 0, 10, "IND/AL_noSD_I.wav"},   {47, 9, 0, 10, "snd_ldws.wav"},
        {34, 0, 2, 10, ""},                    {19, 0, 2, 10, "AL_LonVoff.wav"},
        {19, 0, 0, 10, ""},                    {17, 0, 0, 10, "AL_LonVon.wav"},
        {24, 0, 0, 10, ""},                    {0, 0, 0, 10, "AL_rec.wav"},
        {46, 0, 0, 10, "AL_FmS.wav"},          {46, 1, 0, 10, "AL_FmS_E.wav"},
        {46, 2, 0, 10, "FRA/AL_FS_F.wav"},     {48, 0, 0, 10, "ongps/01_SP_01.wav"},
        {77, 0, 0, 10, "ongps/02_12.wav"},     {84, 0, 0, 10, "ongps/speedover.wav"},
        {86, 20, 0, 10, "snd_fcws.wav"},       {3, 0, 0, 10, ""},
        {4, 20, 1, 10, "MAL/AL_FR_L.wav"},     {34, 0, 4, 10, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(name_of(c.id, c.lang, c.rl, c.hour), c.name) << "voice " << c.id << " lang " << c.lang;
    // With the play field 0 the name comes out empty.
    EXPECT_EQ(name_of(4, 0, 0, 10, 0), "");
    // Name and language decide the root together. Language 9 moves a name with a folder to
    // /mnt/nand2, while its plain snd_ldws.wav stays under /opt/cbb/voice, as do the files of
    // language 1.
    EXPECT_EQ(path_of("IND/AL_noSD_I.wav", 9), "/mnt/nand2/zantu_voice/IND/AL_noSD_I.wav");
    EXPECT_EQ(path_of("ENG/AL_noSD_E.wav", 1), "/opt/cbb/voice/ENG/AL_noSD_E.wav");
    EXPECT_EQ(path_of("snd_ldws.wav", 9), "/opt/cbb/voice/snd_ldws.wav");
}

// The start-up greeting: the alternative one on models 21 and 24 and where
// the model profile asks for it.
TEST(VoiceNames, TheGreetingByModelAndProfile)
{
    const struct {
        int model, alt;
        const char *name;
    } cases[] = {{19, 0, "etc_13.wav"}, {21, 0, "etc_15.wav"}, {24, 0, "etc_15.wav"}, {19, 1, "etc_15.wav"},
                 {22, 1, "etc_15.wav"}};
    for (const auto &c : cases) {
        g_ModelName = c.model;
        g_alt_greeting = c.alt;
        EXPECT_EQ(name_of(16, 0, 0), c.name) << "model " << c.model << " flag " << c.alt;
    }
    // These are plain tests without a fixture, so the globals have to be put back by hand for the
    // tests that run later in the same process.
    g_alt_greeting = 0;
    g_ModelName = 16;
}

TEST(VoiceNames, ThePauseFollowsThePromptLength)
{
    // A 2-second prompt: 64000 data bytes, 63 KiB blocks, 32256 frames.
    EXPECT_EQ(voice_wait_count(32256), 28);
    // f is the number of frames divided by 800 with the rest dropped: 10240 gives 12 and a pause
    // of 10, 24000 gives 30 and a pause of 27. From f = 35 to f = 40 the pause stays at 28.
    EXPECT_EQ(voice_wait_count(8000 * 4), 28);
    EXPECT_EQ(voice_wait_count(512 * 20), 10); // f = 12
    EXPECT_EQ(voice_wait_count(800 * 30), 27);  // f = 30
    EXPECT_EQ(voice_wait_count(800 * 35), 28);  // f = 35
}

class VoicePlayback : public DevicesTest {
protected:
    // The tree's opt/cbb/voice links the build's generated prompts: the
    // files written here go into a folder of the tree's own instead.
    void SetUp() override
    {
        DevicesTest::SetUp();
        // The link has to go first: mkdir fails on a name that exists, and put would otherwise
        // write through the link into the generated prompts.
        remove_tree(voice_dir());
        ASSERT_EQ(mkdir(voice_dir().c_str(), 0755), 0) << voice_dir();
    }
    std::string voice_dir() const { return root_ + "/opt/cbb/voice"; }
    void put(const std::string &name, const std::string &data) { write_file(voice_dir() + "/" + name, data); }
};

TEST_F(VoicePlayback, HostileHeadersAreClampedOrSkipped)
{
    // Frames are 16-bit samples rounded up to whole blocks of 512. 64000 bytes are 32000 samples,
    // or 62.5 blocks, so 63 * 512 = 32256; 10 bytes are 5 samples and still take one block. The
    // two oversized lengths have the top bit set and would be negative as signed 32-bit numbers;
    // the result must follow the bytes really in the file.
    const struct {
        const char *what;
        std::string data;
        int rc;
        long frames;
    } cases[] = {
        {"honest 64000 bytes", wav(64000, 64000), 0, 32256},
        {"length beyond the file", wav(0xFFFFFFF0u, 2048), 0, 1024},
        {"length of 2 GiB on a short file", wav(0x80000000u, 10), 0, 512},
        {"empty data", wav(0, 0), 0, 0},
        {"not RIFF", wav(100, 100, "RIFX"), -1, 0},
        {"not WAVE", wav(100, 100, "RIFF", "AVI "), -1, 0},
        {"shorter than a header", std::string("RIFF"), -1, 0},
    };
    for (const auto &c : cases) {
        put("t.wav", c.data);
        // Starts as null so that the free below does nothing when the load fails and leaves it
        // untouched.
        int16_t *samples = nullptr;
        long frames = -1;
        int rc = wave_file_load((voice_dir() + "/t.wav").c_str(), &samples, &frames);
        EXPECT_EQ(rc, c.rc) << c.what;
        if (rc == 0) {
            EXPECT_EQ(frames, c.frames) << c.what;
            // The samples past the data are silence.
            size_t data = std::min<size_t>(c.data.size() - 44, 16u << 20);
            // data / 2 is the first sample after those the file holds. For the 64000-byte file
            // this looks at samples 32000 to 32255.
            for (long i = (long)(data / 2); i < frames; ++i)
                ASSERT_EQ(samples[i], 0) << c.what << " frame " << i;
        }
        free(samples);
    }
    EXPECT_EQ(wave_file_load((voice_dir() + "/missing.wav").c_str(), nullptr, nullptr), -1);
}

TEST_F(VoicePlayback, APromptGoesToTheSimulatedOutputAndTheLog)
{
    // 3200 bytes are 1600 samples, just over three blocks, so four blocks or 2048 frames are
    // played and logged.
    put("touchsnd.wav", wav(3200, 3200));
    ctx_->p_sys_config->aud_output_vol = 2;
    ASSERT_EQ(wave_file_play("touchsnd.wav"), 0);
    std::string log = read_file(root_ + "/sim/voice.log");
    EXPECT_NE(log.find(" /opt/cbb/voice/touchsnd.wav 2048\n"), std::string::npos) << log;
    struct stat st;
    ASSERT_EQ(stat((root_ + "/sim/voice.pcm").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2048 * 2); // four blocks of 512 frames
    EXPECT_EQ(read_file(root_ + "/sim/status/prompt"), "/opt/cbb/voice/touchsnd.wav\n");
    EXPECT_EQ(wave_file_play("absent.wav"), -1);
    // Volume 0 silences every prompt.
    ctx_->p_sys_config->aud_output_vol = 0;
    // Silence counts as success. The log is compared with the copy read earlier, which shows that
    // no line was added.
    EXPECT_EQ(wave_file_play("touchsnd.wav"), 0);
    EXPECT_EQ(read_file(root_ + "/sim/voice.log"), log);
    // The pause left by the played prompt would otherwise carry over into later tests.
    g_voice_out_wait_count = 0;
}

TEST_F(VoicePlayback, TheTargetOfDeleteToModeDropsTheSpeedOverPromptsBeforeIt)
{
    ctx_->p_sys_config->aud_output_vol = 0; // nothing is played, only named
    // While a target is set, the step drops queued speed-over prompts (84) until it meets the
    // target. Each of the three steps still takes one message and returns 1, and reaching 66
    // clears the target.
    g_deleteToMode = 66;
    for (int id : {84, 84, 66})
        AudioVoice(ctx_, id);
    int count = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(jx_audioplay_step(ctx_, &count), 1);
    EXPECT_EQ(g_deleteToMode, 0);
    // After six other prompts the target is given up.
    g_deleteToMode = 51;
    for (int i = 0; i < 6; ++i)
        AudioVoice(ctx_, 1);
    for (int i = 0; i < 6; ++i)
        jx_audioplay_step(ctx_, &count);
    EXPECT_EQ(g_deleteToMode, 0);
    // The six steps emptied the queue, and a step without a message returns 0.
    EXPECT_EQ(jx_audioplay_step(ctx_, &count), 0);
}

TEST_F(VoicePlayback, MixerControlsTakeTheirTablesAndRefuseOutOfRange)
{
    // Out-of-range values are refused with -5. The mutes take only 0 or 1.
    EXPECT_EQ(voice_set_input_gain(ctx_, 128), -5);
    EXPECT_EQ(voice_set_output_gain(ctx_, 200), -5);
    EXPECT_EQ(voice_set_input_mute(ctx_, -1), -5);
    EXPECT_EQ(voice_set_output_mute(ctx_, 2), -5);
    EXPECT_EQ(voice_set_output_gain(ctx_, 3), 0);
    EXPECT_EQ(voice_set_input_gain(ctx_, 2), 0);
    EXPECT_EQ(voice_set_input_mute(ctx_, 1), 0);
    // Gains are steps looked up in tables, so output step 3 is sent as 95 and input step 2 as 65.
    // The mute is inverted on its way out: muting the input with 1 sends 0.
    std::string tools = read_file(root_ + "/sim/tools.log");
    EXPECT_NE(tools.find("SP Analog Gain 95"), std::string::npos) << tools;
    EXPECT_NE(tools.find("ADC MIC_PGA GAIN 65"), std::string::npos) << tools;
    EXPECT_NE(tools.find("ADC Mute 0"), std::string::npos) << tools;
    EXPECT_EQ(voice_playback_by_idx(ctx_, 1), 0);
    EXPECT_EQ(voice_playback_by_idx(ctx_, 3), -1);
}

TEST_F(VoicePlayback, TheThreadsStartPlayAQueuedPromptAndStop)
{
    put("AL_rec.wav", wav(2048, 2048));
    ctx_->p_sys_config->aud_output_vol = 2;
    ASSERT_EQ(jx_indicate_init(ctx_), 0);
    ASSERT_EQ(jx_keyscan_init(ctx_), 0);
    ASSERT_EQ(top_ctrl_thread_init(ctx_), 0);
    // The refused second start must leave the first thread running, since that thread has to play
    // the prompt below.
    EXPECT_EQ(top_ctrl_thread_init(ctx_), -1) << "one control thread";
    AudioVoice(ctx_, 0);
    std::string log;
    // Playback happens in another thread, so the log is polled for up to 100 * 50 ms = 5 seconds
    // and the loop ends as soon as the name appears.
    for (int i = 0; i < 100 && log.find("AL_rec.wav") == std::string::npos; ++i) {
        usleep(50000);
        log = read_file(root_ + "/sim/voice.log");
    }
    EXPECT_NE(log.find(" /opt/cbb/voice/AL_rec.wav 1024\n"), std::string::npos) << log;
    // The threads are stopped in the reverse order of their start, and the context pointers must
    // be null afterwards.
    EXPECT_EQ(top_ctrl_thread_deinit(ctx_), 0);
    EXPECT_EQ(jx_keyscan_deinit(ctx_), 0);
    EXPECT_EQ(jx_indicate_deinit(ctx_), 0);
    EXPECT_EQ(ctx_->p_jx_indicate_data, nullptr);
    EXPECT_EQ(ctx_->p_top_ctrl, nullptr);
    g_voice_out_wait_count = 0;
}
