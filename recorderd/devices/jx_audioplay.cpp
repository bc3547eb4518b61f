// The prompt player: takes AUDPLY requests one by one, names the file in the
// current voice language and plays it with ALSA through the board layer.
#include "jx_audioplay.h"

#include "jx_indicate_thr.h"
#include "top_ctrl_thr.h"

#include "cbb_globals.h"
#include "jx_utils.h"
#include "zv_config.h"

#include "platform/board_path.h"
#include "platform/pcm.h"
#include "platform/status.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>

// Holds the voice the player is waiting for, 0 for none. Until it is popped, requests for voice 84
// are dropped and other voices still play. The sixth popped request or an empty ring also ends the
// wait.
std::atomic<int> g_deleteToMode{0};
// Index into kLangFolder and kLangSuffix. 0 and values above 20 give plain names with no folder or
// suffix.
std::atomic<int> g_voice_lang{0};

namespace {

// Serialises the mixer commands of run_mixer. Playback does not take it, so a volume change need
// not wait for a prompt to end.
std::mutex g_audio_lock;

// Folder and suffix are looked up with the same language index, so both tables must keep the same
// order and length. The slash is part of the entry, and voice_file_path looks for it at the fourth
// character.
const char *const kLangFolder[21] = {"",     "ENG/", "FRA/", "SPA/", "ARA/", "CHI/", "RUS/",
                                     "JAP/", "TAI/", "IND/", "BAE/", "MON/", "NAM/", "GER/",
                                     "TUR/", "ITA/", "HIN/", "KWN/", "CZE/", "POR/", "MAL/"};
const char *const kLangSuffix[21] = {"",   "_E", "_F", "_S", "_A", "_C", "_R", "_J", "_H", "_I", "_B",
                                     "_M", "_N", "_G", "_T", "_Y", "_O", "_D", "_Z", "_P", "_L"};

// The voice table: a language base ("lang") or a fixed file; null for none.
struct VoiceEntry {
    bool lang;
    const char *file;
};
// Indexed by voice id. Only ids 0 to 47 are spelled out; the rest are zero-filled and table_name
// answers them before it gets here. A null file means either a name built in code (14, 16, 46) or
// a silent id.
const VoiceEntry kVoices[87] = {
    {true, "AL_rec"},      {true, "AL_drv"},       {true, "AL_park"},      {false, nullptr},
    {true, "AL_FR"},       {true, "AL_FS"},        {true, "AL_FE"},        {false, "AL_FmS.wav"},
    {false, "AL_FmS_E.wav"}, {false, "AL_FaS.wav"}, {false, "AL_FaS_E.wav"}, {false, nullptr},
    {false, nullptr},      {true, "AL_noSD"},      {true, nullptr /* hour */}, {true, "AL_nodriving"},
    {true, nullptr /* greeting */}, {true, "AL_LonVon"}, {true, "AL_LoffVon"}, {true, "AL_LonVoff"},
    {true, "AL_LoffVoff"}, {false, nullptr},       {true, "AL_Vstart"},    {true, "AL_Vstop"},
    {false, nullptr},      {false, "ring.wav"},    {true, "poweroff"},     {false, "AL_mute.wav"},
    {true, "AL_nopower"},  {true, "AK_sdchk"},     {true, "AL_recerr1"},   {true, "AL_recerr2"},
    {true, "AL_recerr3"},  {true, "AL_NoReadSD"},  {false, "touchsnd.wav"}, {false, "snd_update.wav"},
    {false, "snd_lowpower.wav"}, {false, "snd_noti.wav"}, {false, "AL_voltcorr.wav"}, {false, "AL_voltcorr_end.wav"},
    {false, "AL_wifion.wav"}, {false, "AL_wifioff.wav"}, {false, "AL_wififail.wav"}, {true, "AL_alwaysRec"},
    {true, "AL_motionRec"}, {false, "AL_eventerr.wav"}, {true, nullptr /* microSD format */}, {false, "snd_ldws.wav"},
};

// Joins folder, base and suffix: "AL_rec" gives "AL_rec.wav" for language 0 and "ENG/AL_rec_E.wav"
// for language 1.
void lang_name(const char *base, int lang, char *out, size_t size)
{
    if (lang <= 0 || lang > 20)
        snprintf(out, size, "%s.wav", base);
    else
        snprintf(out, size, "%s%s%s.wav", kLangFolder[lang], base, kLangSuffix[lang]);
}

// Handles the computed ids first and then falls back to the table. The id must already be within 0
// to 86, because the table is indexed without a check, and out must hold "" because silent ids
// leave it untouched.
void table_name(int id, int lang, int hour, char *out, size_t size)
{
    if (id == 14) {
        // Turns a 24-hour value into a 12-hour one: 15 becomes 3, 0 becomes 12, and 12 stays 12.
        int h = hour > 12 ? hour - 12 : hour == 0 ? 12 : hour;
        if (lang <= 0 || lang > 20)
            snprintf(out, size, "AL_%doclock.wav", h);
        else
            snprintf(out, size, "%sAL_%doclock%s.wav", kLangFolder[lang], h, kLangSuffix[lang]);
        return;
    }
    if (id == 16) {
        int m = g_ModelName;
        lang_name(m == 21 || m == 24 || g_alt_greeting ? "etc_15" : "etc_13", lang, out, size);
        return;
    }
    // Languages 0 and 1 use fixed files outside the language folders. The others share the base of
    // voice 5, so language 2 gives "FRA/AL_FS_F.wav".
    if (id == 46) {
        if (lang == 0)
            snprintf(out, size, "AL_FmS.wav");
        else if (lang == 1)
            snprintf(out, size, "AL_FmS_E.wav");
        else
            lang_name("AL_FS", lang, out, size);
        return;
    }
    // The number in the file name starts at 01: id 48 gives "01_SP_01" and id 65 gives "01_SP_18".
    if (id >= 48 && id <= 65) {
        snprintf(out, size, "ongps/01_SP_%02d.wav", id - 47);
        return;
    }
    if (id >= 66 && id <= 77) {
        snprintf(out, size, "ongps/02_%02d.wav", id - 65);
        return;
    }
    // Names for ids 78 to 86 in order, so id 84 is tail[6], "ongps/speedover.wav". The table and
    // the range test below must change together.
    static const char *const tail[] = {"ongps/05_03.wav", "ongps/06_01.wav",       "ongps/06_03.wav",
                                       "ongps/ding.wav",  "ongps/dingdong.wav",    "ongps/releasemelody.wav",
                                       "ongps/speedover.wav", "snd_adas_on.wav",   "snd_fcws.wav"};
    if (id >= 78 && id <= 86) {
        snprintf(out, size, "%s", tail[id - 78]);
        return;
    }
    const VoiceEntry &e = kVoices[id];
    if (!e.file)
        return;
    if (e.lang)
        lang_name(e.file, lang, out, size);
    else
        snprintf(out, size, "%s", e.file);
    if (id == 27)
        printf("AL_mute.wav\n");
}

// Builds the value byte by byte, so neither alignment nor the host's byte order matters. The top
// byte is widened to unsigned first, because 128 or more shifted by 24 would not fit a signed int.
uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Fixes the device to 16 kHz, mono, signed 16-bit. These values are not taken from the WAV header,
// so the prompt files have to be in this format. The chain stops at the first call that fails and
// logs it.
void set_hw_params(snd_pcm_t *pcm)
{
    snd_pcm_hw_params_t *hw = nullptr;
    // The record lives in this function's stack frame, so there is nothing to free.
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = 16000;
    int rc;
    if ((rc = snd_pcm_hw_params_any(pcm, hw)) < 0) {
        printf("Failed snd_pcm_hw_params_any on AUDIO_DEVICE (%s)\n", snd_strerror(rc));
    } else if ((rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
        printf("Failed snd_pcm_hw_params_set_access on AUDIO_DEVICE (%s)\n", snd_strerror(rc));
    } else if ((rc = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0) {
        printf("Failed snd_pcm_hw_params_set_format on AUDIO_DEVICE (%s)\n", snd_strerror(rc));
    } else if ((rc = snd_pcm_hw_params_set_channels(pcm, hw, 1)) < 0) {
        printf("Failed snd_pcm_hw_params_set_channels on AUDIO_DEVICE (%s)\n", snd_strerror(rc));
    } else if ((rc = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0) {
        // The call may settle on a neighbouring rate and writes it back into rate. The next test
        // therefore compares it, and parameters with another rate are not applied.
        printf("Failed snd_pcm_hw_params_set_rate_near on AUDIO_DEVICE (%s)\n", snd_strerror(rc));
    } else if (rate != 16000) {
        printf("Rate doesn't match (requested %iHz, get %iHz)\n", 16000, (int)rate);
    } else if ((rc = snd_pcm_hw_params(pcm, hw)) < 0) {
        printf("unable to set hw parameters: %s\n", snd_strerror(rc));
    }
}

// Recovers from an under-run or a suspend; the resume is tried a bounded
// number of times. Returns 0 or the error.
int xrun_recovery(snd_pcm_t *pcm, int err)
{
    if (err == -ESTRPIPE) {
        for (int tries = 0; tries < 5 && (err = snd_pcm_resume(pcm)) == -EAGAIN; ++tries)
            sleep(1);
    }
    // Runs after an under-run and after a resume alike. Its result replaces that of the resume, so
    // prepare alone decides whether recovery worked.
    err = snd_pcm_prepare(pcm);
    if (err < 0)
        printf("%s(%d)::Failed to recover from over or underrun on %s\n\n", "xrunRecovery", __LINE__, "default");
    return err;
}

// Sends the whole buffer, however many pieces the device takes it in. With one channel a frame is
// one sample, so done serves as both the frame count and the sample offset.
void write_frames(snd_pcm_t *pcm, const int16_t *samples, long frames)
{
    long done = 0;
    while (done < frames) {
        // Waits at most 40 ms for room. The result is not needed, since the write that follows
        // reports any error itself.
        snd_pcm_wait(pcm, 40);
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples + done, (snd_pcm_uframes_t)(frames - done));
        if (n == -EAGAIN)
            continue;
        if (n >= 0) {
            done += n;
            continue;
        }
        if (n == -EPIPE || n == -ESTRPIPE) {
            // After a recovery the loop resumes at done, so frames already accepted are not sent
            // again. A failed recovery gives up the rest of the prompt.
            if (xrun_recovery(pcm, (int)n) < 0) {
                printf("%s(%d)::Failed to write to %s (%s)\n\n", "audio_write", __LINE__, "default",
                       snd_strerror((int)n));
                return;
            }
            continue;
        }
        printf("%s(%d)::Failed to write to %s (%s)\n\n", "audio_write", __LINE__, "default", snd_strerror((int)n));
        return;
    }
}

void audio_sleep(tarnel_t *ctx, int ms)
{
    // A sleep function in the indicator record takes the place of the real sleep; without the
    // record or the function usleep is used.
    JxIndicateData *d = ctx->p_jx_indicate_data;
    if (d && d->sleep_ms)
        d->sleep_ms(ms);
    else
        usleep((useconds_t)ms * 1000);
}

int run_mixer(const char *cmd, bool newline)
{
    // Held until the command has finished, so two mixer changes run one after the other.
    std::lock_guard<std::mutex> lk(g_audio_lock);
    printf(newline ? "%s\n" : "%s", cmd);
    jxtr_system(cmd);
    return 0;
}

// Null while there is no context, so callers have to test the result before reading a setting.
const CONFIG_DATA *live_settings(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    return ctx ? ctx->p_sys_config : nullptr;
}

} // namespace

void voice_file_name(const AudioPlayMsg &msg, int lang, int rl, int hour, char *out, size_t size)
{
    // Clearing first makes "" the answer for every request refused below and for table entries
    // without a file.
    memset(out, 0, size);
    int id = msg.voice_id;
    if (msg.play == 0 || id < 0 || id > 86 || rl > 3 || rl < 0)
        return;
    // In modes 2 and 3 only voices 19 and 20 pass, and in modes 0 and 1 those two are refused.
    // With mode 2, voice 34 gives "" while voice 19 still gets its name.
    bool voice_off = rl == 2 || rl == 3;
    if (voice_off != (id == 19 || id == 20))
        return;
    table_name(id, lang, hour, out, size);
}

void voice_file_path(const char *name, int lang, char *out, size_t size)
{
    // A slash at the fourth character marks a language folder. With language 9, "IND/AL_rec_I.wav"
    // comes from the NAND folder, while "snd_noti.wav" stays under /opt. The length test comes
    // first so that short names are not read past their end.
    bool nand = lang > 8 && strlen(name) > 3 && name[3] == '/';
    snprintf(out, size, "%s%s", nand ? "/mnt/nand2/zantu_voice/" : "/opt/cbb/voice/", name);
}

int voice_wait_count(long frames)
{
    // 800 frames are 50 ms at 16 kHz, so f is the length in passes. It is then cut to 90, 80 or 70
    // percent: 16000 frames give 20 and return 18, 32000 give 40 and return 28.
    long f = frames * 625 / 500000;
    return (int)(f <= 30 ? f * 9 / 10 : f <= 38 ? f * 8 / 10 : f * 7 / 10);
}

// Expects the plain 44-byte header with the data length at offset 40. On success the caller owns
// the buffer and must release it with free; on failure the outputs are left alone.
int wave_file_load(const char *path, int16_t **samples, long *frames)
{
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return -1;
    unsigned char hdr[44];
    fseek(fp, 0, SEEK_END);
    long size = ftell(fp);
    fseek(fp, 0, SEEK_SET);
    // The size test also catches a failed ftell, which returns -1, and keeps the subtraction below
    // from going negative.
    if (size < 44 || fread(hdr, 1, 44, fp) != 44 || memcmp(hdr, "RIFF", 4) != 0 || memcmp(hdr + 8, "WAVE", 4) != 0) {
        fclose(fp);
        return -1;
    }
    // The header's length is trusted only as far as the file and a sane prompt go.
    const uint64_t kMaxData = 16u << 20;
    uint64_t len = le32(hdr + 40);
    uint64_t avail = (uint64_t)(size - 44);
    len = len > avail ? avail : len;
    len = len > kMaxData ? kMaxData : len;
    // Rounds up to whole blocks of 1024 bytes, or 512 frames: 1025 bytes become 2 blocks and 1024
    // frames. No data gives 0 frames.
    uint64_t c = (len + 1023) / 1024;
    int16_t *buf = static_cast<int16_t *>(malloc(c * 1024 + 512));
    if (!buf) {
        fclose(fp);
        return -1;
    }
    // The zeros are the silence that fills the last block, and they also cover the rest if the
    // read comes up short.
    memset(buf, 0, c * 1024 + 512);
    size_t got = fread(buf, 1, (size_t)len, fp);
    fclose(fp);
    (void)got;
    *samples = buf;
    *frames = (long)(c * 512);
    return 0;
}

// Plays one prompt to its end in the calling thread. Returns 0 when it was played or when the
// volume is 0 or the name null, and -1 when the file or the device cannot be opened.
int wave_file_play(const char *name)
{
    // The message task replaces the live record while prompts play.
    const CONFIG_DATA *cfg = live_settings();
    if (!name || (cfg && zv_settings_read(cfg->aud_output_vol) == 0))
        return 0;
    char rel[300];
    voice_file_path(name, g_voice_lang, rel, sizeof(rel));
    printf("soundcard_open_file:%s\n", rel);
    // Uses up the wait left by the previous prompt, 50 ms a pass, before the next file and the
    // device are opened.
    while (g_voice_out_wait_count > 0) {
        count_down(g_voice_out_wait_count);
        usleep(50000);
    }
    std::string path = board_path(rel);
    if (access(path.c_str(), R_OK) != 0)
        return -1;
    int16_t *raw = nullptr;
    long frames = 0;
    if (wave_file_load(path.c_str(), &raw, &frames) != 0)
        return -1;
    // Takes over the malloc buffer, so the early returns below free it too.
    std::unique_ptr<int16_t, decltype(&free)> samples(raw, free);
    snd_pcm_t *pcm = nullptr;
    int rc = -1;
    // Tries the device three times with 20 ms between tries and no wait after the last.
    for (int tries = 0; tries < 3; ++tries) {
        if ((rc = plat_pcm_open(&pcm, "default")) >= 0)
            break;
        if (tries < 2) {
            printf("%s(%d)::snd_pcm_open error ->wait\n\n", "wave_file_play", __LINE__);
            usleep(20000);
        }
    }
    if (rc < 0) {
        printf("unable to open pcm device: %s\n", snd_strerror(rc));
        return -1;
    }
    set_hw_params(pcm);
    write_frames(pcm, samples.get(), frames);
    // Drain blocks until the queued samples have been heard. Closing without it would cut off the
    // end of the prompt.
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    plat_pcm_played(rel, frames);
    plat_status_publish("prompt", "%s", rel);
    int wait = voice_wait_count(frames);
    // Left for the next call, which waits it out before playing. The log shows the full length in
    // ms: 16000 frames give 1000.
    g_voice_out_wait_count = wait;
    printf("%s(%d)::g_voice_out_wait_count=%d %ld ms\n\n", "wave_file_play", __LINE__, wait, frames * 625 / 10000);
    return 0;
}

int jx_audioplay_step(tarnel_t *ctx, int *delete_count)
{
    AudioPlayMsg msg;
    // An empty ring also cancels a pending g_deleteToMode, so a voice that never arrives cannot
    // affect later requests.
    if (JxQueuePop(ctx->p_q_audioplay_cmd, &msg, sizeof(msg)) != 0) {
        g_deleteToMode = 0;
        *delete_count = 0;
        return 0;
    }
    int target = g_deleteToMode;
    if (target != 0) {
        ++*delete_count;
        printf("%s(%d)::g_deleteToMode=%d Mode=%d count=%d\n\n", "jx_audioplay_thr", __LINE__, target, msg.voice_id,
               *delete_count);
        // The request that ends the wait is not dropped: it goes on to be played below.
        if (msg.voice_id == target || *delete_count > 5) {
            g_deleteToMode = 0;
            *delete_count = 0;
            printf("%s(%d)::clear g_deleteToMode=0;\n\n", "jx_audioplay_thr", __LINE__);
        } else if (msg.voice_id == 84) {
            printf("%s(%d)::continue\n\n", "jx_audioplay_thr", __LINE__);
            return 1;
        }
    }
    // With g_HWLcdFunc the mode stored in the request is ignored and 0 is used, so voices 19 and
    // 20 are refused there and the others are not silenced.
    int rl = g_HWLcdFunc ? 0 : msg.rl_mode;
    JxLocalTime t;
    jxtr_get_localtime(&t);
    char name[256];
    voice_file_name(msg, g_voice_lang, rl, t.hour, name, sizeof(name));
    printf("[jx_audioplay_thr]%s g_lang=%d RL_Mode=%d \n", name, g_voice_lang.load(), rl);
    if (name[0])
        wave_file_play(name);
    return 1;
}

void jx_audioplay_thr(tarnel_t *ctx)
{
    JxIndicateData *d = ctx->p_jx_indicate_data;
    int delete_count = 0;
    // The stop flag is tested between requests, so a stop takes effect after the current prompt.
    // The sleep applies only to an empty ring; queued prompts follow without it.
    while (!d->stop) {
        if (jx_audioplay_step(ctx, &delete_count) == 0)
            audio_sleep(ctx, 100);
    }
}

// Queues the prompt and returns without playing it; the player thread does the rest. Returns -1
// without a context, or the error of the push.
int AudioVoice(tarnel_t *ctx, int voice_id)
{
    if (!ctx)
        return -1;
    AudioPlayMsg msg;
    msg.play = voice_id == 24 ? 0 : 1;
    msg.freq = ctx->p_sys_config ? (int32_t)zv_settings_read(ctx->p_sys_config->aud_sampling_freq) : 0;
    msg.voice_id = voice_id;
    // Stored now, so a later change of voice_off does not affect requests already queued. A caller
    // that changes the mode for its own prompt must do so before this call.
    msg.rl_mode = ctx->voice_off;
    printf("[voice] prompt %d\n", voice_id);
    int rc = JxQueuePush(ctx->p_q_audioplay_cmd, &msg, sizeof(msg));
    if (rc != 0) {
        printf(" ERROR  (%s|%s|%d): [APLY] can't push audio play command\n", "jx_indicate_thr.c", "AudioVoice",
               __LINE__);
        return rc;
    }
    return 0;
}

int PlayVoice(int voice_id) { return AudioVoice(g_p_tarnel_cntxt, voice_id); }

int voice_play_request(tarnel_t *, int, int) { return 0; }

int voice_playback_by_idx(tarnel_t *, int index)
{
    if (index == 1 || index == 2)
        return 0;
    printf("%s(%d)::Not Supported idx=%d\n", "voice_playback_by_idx", __LINE__, index);
    return -1;
}

int voice_set_input_mute(tarnel_t *, int v)
{
    if (v < 0)
        return -5;
    char cmd[96];
    // The control gets the opposite of v: 1 sends 0 and 0 sends 1.
    snprintf(cmd, sizeof(cmd), "amixer -q cset name='ADC Mute' %d", v ^ 1);
    return run_mixer(cmd, false);
}

int voice_set_input_gain(tarnel_t *, int level)
{
    // Levels 5 to 8 share the value 110. Negative levels and 9 to 127 send 0, and from 128 the
    // call is refused with -5.
    static const int kMic[9] = {0, 50, 65, 80, 95, 110, 110, 110, 110};
    if (level >= 128)
        return -5;
    char cmd[96];
    snprintf(cmd, sizeof(cmd), "amixer -q cset name='ADC MIC_PGA GAIN' %d", level >= 0 && level < 9 ? kMic[level] : 0);
    return run_mixer(cmd, true);
}

int voice_set_output_mute(tarnel_t *, int v)
{
    if (v > 1)
        return -5;
    char cmd[96];
    // Unlike the input mute, v is sent as it is.
    snprintf(cmd, sizeof(cmd), "amixer -q cset name='SP driver mute' %d", v);
    return run_mixer(cmd, false);
}

int voice_set_output_gain(tarnel_t *, int level)
{
    // Same scheme as the microphone table: level 3 sends 95 and levels 5 to 8 all send 115.
    static const int kSpeaker[9] = {0, 75, 85, 95, 105, 115, 115, 115, 115};
    if (level >= 128)
        return -5;
    printf("[voice_set_output_gain]level=%d\n", level);
    char cmd[96];
    snprintf(cmd, sizeof(cmd), "amixer -q cset name='SP Analog Gain' %d",
             level >= 0 && level < 9 ? kSpeaker[level] : 0);
    return run_mixer(cmd, true);
}
