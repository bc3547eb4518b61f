/*
 * Holds the user's recording settings as small indices in an environment record and turns them
 * through tables into the frame rates, bit rates and levels of the shared system record. Stored
 * settings are copied into the environment, and update_env then writes the shared record; the
 * per-channel setters run that last step themselves. One mutex guards the environment, and
 * settings are snapshotted before it is taken. setup_env comes first: it attaches the shared
 * segment and fills the defaults that the stored settings then override. Two busy flags under a
 * system semaphore and small accessors to the shared record complete it.
 */
#include "cbb_env.h"

#include "cbb_sysenv.h"
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "devices.h"
#include "file_msg_drv.h"
#include "jx_utils.h"
#include "shm_util.h"
#include "sysenv.h"
#include "zv_config.h"

#include "platform/board_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

// Null before creation and after SysDrv_Cleanup; busy_access then works without it.
std::atomic<SemHandl_t> hndlSysSem{nullptr};

namespace {

// Not recursive: code that holds it, including through cbb_env_lock(), must not call the setters,
// getters, update_env or updateEnvpfromZVConfig, or the thread deadlocks.
std::mutex g_env_mutex;
std::atomic<int> g_busy[2] = {{0}, {0}};

// Indexed by the environment's frame-rate index: 4 gives 30 frames, 3 gives 24. Entry 0 is also
// 30, so an index of 0 or below still yields a usable rate.
const int kFps[] = {30, 8, 15, 24, 30, 45, 60};
// Five steps; the start-up index 3 gives 148. The largest entry, 168, still fits the byte it is
// stored in.
const int kBrightness[] = {80, 118, 128, 148, 168};
const int kSharpness[] = {50, 100, 150, 200, 250};
// Equals 20 + 5 * level for levels 0 to 9, the range env_set_motion_level accepts; the start-up
// level 5 gives 45.
const int kMotionThreshold[] = {20, 25, 30, 35, 40, 45, 50, 55, 60, 65};
// Six entries for the indices 0 to 5 that env_set_recording_timer accepts.
const int kRecTimer[] = {0, 6, 12, 24, 36, 48};
// Format-free modes overwrite entries while recorder threads read them.
std::atomic<int> g_bitrate[ENV_BR_TABLES][ENV_BITRATE_STEPS] = {
    {4000000, 6000000, 8000000, 2000000, 1000000, 10000000},  // front A
    {5000000, 6000000, 7000000, 6000000, 1000000, 10000000},  // front B
    {1000000, 2000000, 3000000, 2000000, 1000000, 10000000},  // front C
    {5000000, 7000000, 9000000, 6000000, 1000000, 10000000},  // front Z
    {1000000, 2000000, 3000000, 4000000, 5000000, 6000000},   // model 23
    {2000000, 3000000, 4000000, 5000000, 700000, 7000000},    // rear A
    {3000000, 4000000, 5000000, 4000000, 700000, 7000000},    // rear B
};

// Settings validation bounds the indices; an index it missed still never
// reads outside a table.
template <size_t N> int lookup(const int (&table)[N], long index)
{
    // Negative values go first: cast to size_t below, -1 would become a huge number and pick the
    // last entry instead of the first.
    if (index < 0)
        index = 0;
    // An index of 9 into the seven frame rates ends up at 6 and reads 60.
    if ((size_t)index >= N)
        index = (long)N - 1;
    return table[index];
}

bool model_in(int model, std::initializer_list<int> list)
{
    for (int m : list)
        if (m == model)
            return true;
    return false;
}

// Null until the device context is published and has its settings. Callers here hand the result to
// zv_settings_snapshot instead of reading fields through it, because other threads may be saving.
CONFIG_DATA *settings(void)
{
    tarnel_t *dev = g_p_tarnel_cntxt.load();
    return dev ? dev->p_sys_config : nullptr;
}

// The per-channel arrays of CbbEnv have four entries, so this check has to precede any indexing by
// channel.
bool channel_ok(int ch) { return ch >= 0 && ch < ENV_CHANNELS; }

// The change-detecting setter: range already checked by the caller.
int env_change(CbbContext *ctx, int32_t CbbEnv::*field, int v, bool save)
{
    // This 0 equals ENV_CHANGED, so a caller can't tell a missing record from a successful change.
    if (!ctx || !ctx->env)
        return 0;
    std::lock_guard<std::mutex> lock(g_env_mutex);
    int32_t &f = ctx->env->*field;
    if (f == v)
        return ENV_UNCHANGED;
    f = v;
    // Runs with g_env_mutex held, so updateZVConfigfromEnvp must not take that mutex itself.
    if (save)
        updateZVConfigfromEnvp(ctx);
    return ENV_CHANGED;
}

// The per-channel setter saves each change to the settings and then refreshes the shared record.
// Range checks on v are left to the caller.
int env_change_ch(CbbContext *ctx, int32_t (CbbEnv::*arr)[4], int ch, int v)
{
    if (!channel_ok(ch))
        return ENV_OUT_OF_RANGE;
    int r = 0;
    if (ctx && ctx->env) {
        // The lock's scope ends before update_env below, which takes the same mutex.
        std::lock_guard<std::mutex> lock(g_env_mutex);
        int32_t &f = (ctx->env->*arr)[ch];
        r = ENV_UNCHANGED;
        if (f != v) {
            f = v;
            updateZVConfigfromEnvp(ctx);
            r = ENV_CHANGED;
        }
    }
    // Has to follow the save: update_env takes brightness and bit-rate quality from the stored
    // settings, not from the field just written. It runs for an unchanged value too, which brings
    // the shared record up to date.
    update_env(ctx);
    return r;
}

int env_get(CbbContext *ctx, int32_t CbbEnv::*field, int *out)
{
    if (!out)
        return ENV_OUT_OF_RANGE;
    // Returns 0 but leaves *out untouched, so a caller that may run before start-up should
    // initialise its variable.
    if (!ctx || !ctx->env)
        return 0;
    std::lock_guard<std::mutex> lock(g_env_mutex);
    *out = ctx->env->*field;
    return 0;
}

int env_get_ch(CbbContext *ctx, int32_t (CbbEnv::*arr)[4], int ch, int *out)
{
    if (!channel_ok(ch) || !out)
        return ENV_OUT_OF_RANGE;
    // As in env_get, *out keeps its old content here although the result is 0.
    if (!ctx || !ctx->env)
        return 0;
    std::lock_guard<std::mutex> lock(g_env_mutex);
    *out = (ctx->env->*arr)[ch];
    return 0;
}

// The caller holds g_env_mutex. Per-channel values are written for channels 0 and 1 alone; entries
// 2 and 3 keep what they had.
void write_startup_defaults(CbbEnv *e, CbbContext *ctx)
{
    // Shares the context's string instead of copying it, so the string must live as long as the
    // environment record, and make_config_path must have run before.
    e->buffer = ctx->config_path;
    e->resolution[0] = 3;
    e->resolution[1] = 2;
    for (int ch = 0; ch < 2; ++ch) {
        // Index 4 stands for 30 frames in kFps.
        e->framerate[ch] = 4;
        e->quality[ch] = 2;
        e->brightness[ch] = e->picture_a[ch] = e->picture_b[ch] = e->sharpness[ch] = 3;
    }
    e->audio_in_on = e->audio_out_on = 1;
    e->audio_in_gain = e->audio_out_gain = 3;
    e->gsensor_level_drive = e->gsensor_level_park = 4;
    e->motion_level = 5;
    for (int i = 0; i < 3; ++i) {
        e->words_3[i] = 3;
        e->words_1[i] = 1;
    }
    e->word_3 = 3;
    e->event_enable = e->motion_enable = e->word_1 = 1;
    e->words_119_242[0] = 119;
    e->words_119_242[1] = 242;
    e->heat_cutoff = 1;
    e->word_2 = 2;
    e->words_1b[0] = e->words_1b[1] = 1;
    e->clip_length2 = e->clip_length = g_rec_seamless_sec.load();
    e->further_level_a = e->further_level_b = 0;
    e->recording_timer = 0;
    memset(e->roi, 0, sizeof(e->roi));
}

// Gives the context a heap copy of the configuration path and makes sure its directory exists. If
// the allocation fails, config_path keeps its previous value.
void make_config_path(CbbContext *ctx)
{
    static const char path[] = "/mnt/nand/system/config.ini";
    char *p = static_cast<char *>(malloc(sizeof(path)));
    if (!p)
        return;
    memcpy(p, path, sizeof(path));
    p[strcspn(p, "\n")] = '\0';
    // Everything before the last slash, here "/mnt/nand/system".
    std::string dir(p, strrchr(p, '/') - p);
    struct stat st;
    // mkdir creates the last level alone, so the parent directory has to exist already. Its result
    // is not checked.
    if (stat(board_path(dir).c_str(), &st) != 0)
        mkdir(board_path(dir).c_str(), 0777);
    ctx->config_path = p;
}

// Creates or opens the record's segment and attaches it. Null on failure.
SysInfo *attach_sysinfo(void)
{
    int id = ShmInit(SYSINFO_SHM_KEY);
    if (id < 0)
        return nullptr;
    printf("Debug %s:mFileId=%d\n", "setup_env", id);
    void *p = shmat(id, nullptr, 0);
    // shmat reports failure as (void *)-1, not null, so a plain null test would miss it.
    if (p == (void *)-1)
        return nullptr;
    printf("Debug %s:Share Memory Addr=%p\n", "setup_env", p);
    // Registers the attachment, which the accessors further down then get from SysEnv_Record().
    SysEnv_SetShm(id, static_cast<SysInfo *>(p));
    return static_cast<SysInfo *>(p);
}

} // namespace

std::mutex &cbb_env_lock(void) { return g_env_mutex; }

// Brings everything up in dependency order: paths, shared segment, message driver, defaults,
// stored settings, file manager. A failure at the segment or the message driver ends it early,
// leaving the later steps undone.
void setup_env(CbbContext *ctx)
{
    if (!ctx)
        return;
    // Comes before the defaults, which copy this pointer into the environment's buffer field.
    make_config_path(ctx);
    setup_rec_path(ctx, "seamless=/mnt/mmc/AlwaysMovie");
    setup_rec_path(ctx, g_ModelName.load() == 13 ? "event=/mnt/mmc/EventMovie" : "motion=/mnt/mmc/MotionMovie");
    ctx->voice_path = "/opt/cbb/voice";
    printf("voice db path  %s \n", ctx->voice_path);
    printf("===== setup env ========\n");
    SysInfo *si = attach_sysinfo();
    if (!si)
        return;
    // Uses the same key as attach_sysinfo, so it comes after the segment has been created or
    // opened.
    if (FileMsgDrv_Init(SYSINFO_SHM_KEY, 2) != 0) {
        printf("Error File message driver init fail !!\r\n");
        return;
    }
    if (ctx->env) {
        printf("%s(%d)::Start...\n", "init_system_config", __LINE__);
        // Held for the defaults alone; updateEnvpfromZVConfig below locks the same mutex again.
        std::lock_guard<std::mutex> lock(g_env_mutex);
        write_startup_defaults(ctx->env, ctx);
    }
    // Overwrites part of the defaults with the stored settings. Its result is ignored: without
    // settings it returns before writing anything and the defaults stand.
    updateEnvpfromZVConfig(ctx);
    CBB_LOG("=== FileMngInit ===\n");
    if (FileMgnInit(si) != 0)
        CleanupFileEnv(2);
}

// Copies the stored settings into the environment for channels 0 and 1. Returns -5, with nothing
// written, when the context, its environment or the settings are missing.
int updateEnvpfromZVConfig(CbbContext *ctx)
{
    CBB_LOG("updateEnvpfromZVConfig...\n");
    CONFIG_DATA snap; // a key or a phone's save may change the record meanwhile
    // Taken before g_env_mutex, as in update_env, so the snapshot's own locking never nests inside
    // the environment's.
    const CONFIG_DATA *cfg = zv_settings_snapshot(settings(), &snap);
    if (!ctx || !ctx->env || !cfg)
        return ENV_OUT_OF_RANGE;
    // The recording task reads the environment meanwhile.
    std::lock_guard<std::mutex> lock(g_env_mutex);
    CbbEnv *e = ctx->env;
    e->clip_length = g_rec_seamless_sec.load();
    e->audio_in_on = 1;
    // Any nonzero encoder resolution setting puts both channels at index 2. Zero gives the front
    // index 3 and the rear 2, or 1 on model 12 with a nonzero size_rear.
    if (cfg->vid_enc_res != 0) {
        e->resolution[0] = e->resolution[1] = 2;
    } else {
        e->resolution[0] = 3;
        e->resolution[1] = (g_ModelName.load() == 12 && cfg->size_rear != 0) ? 1 : 2;
    }
    // One shared switch: motion detection on either camera turns it on.
    e->motion_enable = (g_front_motion_enable.load() || g_rear_motion_enable.load()) ? 1 : 0;
    // With either of these rear cameras the rates are fixed at 30 front and 24 rear, and the
    // flicker setting has no say.
    if (g_HWRearFunc_Wren.load() || g_rear_fullhd.load()) {
        e->framerate[0] = 4;
        e->framerate[1] = 3;
    } else {
        // The 50 Hz setting selects index 3, 24 frames; otherwise index 4, 30 frames.
        e->framerate[0] = e->framerate[1] = cfg->flicker_50Hz ? 3 : 4;
    }
    CBB_LOG("defcfg->framerate[FRONT_CH]=%d\n\n", e->framerate[0]);
    e->brightness[0] = (int32_t)cfg->vid_brightness;
    e->brightness[1] = (int32_t)cfg->vid_brightness_R;
    e->quality[0] = (int32_t)cfg->vid_enc_bitrate;
    e->quality[1] = (int32_t)cfg->vid_enc_bitrate_R;
    e->sharpness[0] = (int32_t)cfg->vid_sharpness;
    CBB_LOG("p_sys_config->vid_enc_bitrate_R=%d\n\n", (int)cfg->vid_enc_bitrate_R);
    return 0;
}

// Writes the environment and the stored settings into the shared record as real values, not
// indices. A missing shared record or environment is no error: it returns 0 with nothing written.
int update_env(CbbContext *ctx)
{
    if (!ctx)
        return ENV_OUT_OF_RANGE;
    SysInfo *si = ctx->sysinfo;
    CbbEnv *e = ctx->env;
    if (!si || !e)
        return 0;
    // A copy, taken before the environment's lock is held: a phone's save
    // may change the qualities meanwhile.
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(settings(), &snap);
    std::lock_guard<std::mutex> lock(g_env_mutex);
    LanConfig &l = si->lan_config;
    // The tables' largest entries (60 here, 168 for brightness, 250 for sharpness) all fit in a
    // byte, so these casts lose nothing; a new entry above 255 would.
    l.nFrameRate1 = (uint8_t)lookup(kFps, e->framerate[0]);
    l.nFrameRate2 = (uint8_t)lookup(kFps, e->framerate[1]);
    si->audio_config.audioenable = (uint8_t)e->audio_in_on;
    si->audio_config.audioinvolume = (uint8_t)e->audio_in_gain;
    // Without settings, the shared brightness, sharpness and bit rates keep their previous values.
    if (cfg) {
        // Written back so that env_get_brightness agrees with the setting just applied.
        e->brightness[0] = (int32_t)cfg->vid_brightness;
        l.nBrightness = (uint8_t)lookup(kBrightness, cfg->vid_brightness);
        // For model 13 and quality 2 this is 3000000, unless env_set_bitrate has replaced the
        // entry.
        l.nMpeg41bitrate = env_front_bitrate(g_ModelName.load(), (int)cfg->vid_enc_bitrate);
        l.nMpeg42bitrate = env_rear_bitrate(g_ModelName.load(), (int)cfg->vid_enc_bitrate_R);
        l.nSharpness = (uint8_t)lookup(kSharpness, cfg->vid_sharpness);
    }
    CBB_LOG("pSysInfo->lan_config.nMpeg42bitrate=%d\n\n", l.nMpeg42bitrate);
    CBB_LOG("pSysInfo->lan_config.nFrameRate1=%d\n\n", l.nFrameRate1);
    return 0;
}

// ---- setters and getters ----

int env_set_framerate(CbbContext *ctx, int ch, int v) { return env_change_ch(ctx, &CbbEnv::framerate, ch, v); }
int env_set_quality(CbbContext *ctx, int ch, int v) { return env_change_ch(ctx, &CbbEnv::quality, ch, v); }
int env_set_resolution(CbbContext *ctx, int ch, int v) { return env_change_ch(ctx, &CbbEnv::resolution, ch, v); }
int env_set_brightness(CbbContext *ctx, int ch, int v) { return env_change_ch(ctx, &CbbEnv::brightness, ch, v); }

// Mode 1 addresses the driving level and mode 0 the parking level, each from 0 to 9.
int env_set_gsensor_level(CbbContext *ctx, int mode, int v)
{
    if (mode < 0 || mode > 1 || v < 0 || v > 9)
        return ENV_OUT_OF_RANGE;
    return env_change(ctx, mode == 1 ? &CbbEnv::gsensor_level_drive : &CbbEnv::gsensor_level_park, v, true);
}

// Generates a setter that accepts 0 to hi inclusive. The save argument decides whether a change
// also goes to the stored settings or stays in the environment.
#define ENV_RANGED_SETTER(name, field, hi, save)                     \
    int name(CbbContext *ctx, int v)                                        \
    {                                                                       \
        if (v < 0 || v > (hi))                                              \
            return ENV_OUT_OF_RANGE;                                        \
        return env_change(ctx, &CbbEnv::field, v, save);                    \
    }
// The two mute setters store v as it comes into the audio "on" fields, so 1 means on. The
// recording timer and heat cut-off are the two that are not saved.
ENV_RANGED_SETTER(env_set_motion_level, motion_level, 9, true)
ENV_RANGED_SETTER(env_set_audio_in_mute, audio_in_on, 1, true)
ENV_RANGED_SETTER(env_set_audio_in_gain, audio_in_gain, 5, true)
ENV_RANGED_SETTER(env_set_audio_out_mute, audio_out_on, 1, true)
ENV_RANGED_SETTER(env_set_audio_out_gain, audio_out_gain, 5, true)
ENV_RANGED_SETTER(env_set_level_a, further_level_a, 5, true)
ENV_RANGED_SETTER(env_set_level_b, further_level_b, 5, true)
ENV_RANGED_SETTER(env_set_recording_timer, recording_timer, 5, false)
ENV_RANGED_SETTER(env_set_heat_cutoff, heat_cutoff, 1, false)
#undef ENV_RANGED_SETTER

int env_set_event_enable(CbbContext *ctx, int v)
{
    // The result is dropped, so callers get 0 whether or not the value changed. The value is
    // neither range-checked nor saved to the settings.
    env_change(ctx, &CbbEnv::event_enable, v, false);
    return 0;
}

int env_set_motion_enable(CbbContext *ctx, int v)
{
    env_change(ctx, &CbbEnv::motion_enable, v, false);
    return 0;
}

int env_set_roi(CbbContext *ctx, int mode, const int32_t rec[6])
{
    if (!rec || mode < 0 || mode > 1)
        return ENV_OUT_OF_RANGE;
    if (!ctx || !ctx->env)
        return 0;
    std::lock_guard<std::mutex> lock(g_env_mutex);
    // Starts at rec + 1: word 0 of the record is the mode slot, and the five words after it are
    // the region data.
    memcpy(ctx->env->roi[mode], rec + 1, sizeof(ctx->env->roi[mode]));
    return 0;
}

int env_get_framerate(CbbContext *ctx, int ch, int *out) { return env_get_ch(ctx, &CbbEnv::framerate, ch, out); }
int env_get_quality(CbbContext *ctx, int ch, int *out) { return env_get_ch(ctx, &CbbEnv::quality, ch, out); }
int env_get_resolution(CbbContext *ctx, int ch, int *out) { return env_get_ch(ctx, &CbbEnv::resolution, ch, out); }
int env_get_brightness(CbbContext *ctx, int ch, int *out) { return env_get_ch(ctx, &CbbEnv::brightness, ch, out); }

// Picks the field by mode as env_set_gsensor_level does; env_get checks for a null out.
int env_get_gsensor_level(CbbContext *ctx, int mode, int *out)
{
    if (mode < 0 || mode > 1)
        return ENV_OUT_OF_RANGE;
    return env_get(ctx, mode == 1 ? &CbbEnv::gsensor_level_drive : &CbbEnv::gsensor_level_park, out);
}

#define ENV_GETTER(name, field) \
    int name(CbbContext *ctx, int *out) { return env_get(ctx, &CbbEnv::field, out); }
ENV_GETTER(env_get_motion_level, motion_level)
ENV_GETTER(env_get_audio_in_mute, audio_in_on)
ENV_GETTER(env_get_audio_in_gain, audio_in_gain)
ENV_GETTER(env_get_audio_out_mute, audio_out_on)
ENV_GETTER(env_get_audio_out_gain, audio_out_gain)
ENV_GETTER(env_get_recording_timer, recording_timer)
ENV_GETTER(env_get_heat_cutoff, heat_cutoff)
ENV_GETTER(env_get_event_enable, event_enable)
ENV_GETTER(env_get_motion_enable, motion_enable)
#undef ENV_GETTER

int env_get_roi(CbbContext *ctx, int mode, int32_t out[6])
{
    if (!out || mode < 0 || mode > 1)
        return ENV_OUT_OF_RANGE;
    if (!ctx || !ctx->env)
        return 0;
    std::lock_guard<std::mutex> lock(g_env_mutex);
    // Puts the mode in front, which gives the same six-word layout env_set_roi takes.
    out[0] = mode;
    memcpy(out + 1, ctx->env->roi[mode], sizeof(ctx->env->roi[mode]));
    return 0;
}

// Returns the pointer itself, not a copy; after start-up it is the context's configuration path,
// so the caller must not free it.
char *env_get_buffer(CbbContext *ctx) { return ctx && ctx->env ? ctx->env->buffer : nullptr; }

// Translates the timer index into its table value: index 3 gives 24. Without a record it returns
// 0, the same as index 0.
int env_get_recording_timer_value(CbbContext *ctx)
{
    if (!ctx || !ctx->env)
        return 0;
    std::lock_guard<std::mutex> lock(g_env_mutex);
    return lookup(kRecTimer, ctx->env->recording_timer);
}

// ---- lookups ----

int env_bitrate(int table, int quality)
{
    // A bad table is an error, while a bad quality is clamped below: there is no nearest table to
    // fall back on.
    if (table < 0 || table >= ENV_BR_TABLES)
        return ENV_OUT_OF_RANGE;
    if (quality < 0)
        quality = 0;
    if (quality >= ENV_BITRATE_STEPS)
        quality = ENV_BITRATE_STEPS - 1;
    // Relaxed order is enough because each entry stands alone; a reader gets the old or the new
    // rate, never a mix.
    return g_bitrate[table][quality].load(std::memory_order_relaxed);
}

// Stricter than env_bitrate: a quality out of range is refused, since clamping it would overwrite
// the end entry.
int env_set_bitrate(int table, int quality, int value)
{
    if (table < 0 || table >= ENV_BR_TABLES || quality < 0 || quality >= ENV_BITRATE_STEPS)
        return ENV_OUT_OF_RANGE;
    g_bitrate[table][quality].store(value, std::memory_order_relaxed);
    return 0;
}

// Chooses the front table by model, then the step by quality: model 23 at quality 4 gives 5000000
// from the initial table. Models not listed use table A.
int env_front_bitrate(int model, int quality)
{
    if (model == 13)
        return env_bitrate(ENV_BR_FRONT_C, quality);
    if (model_in(model, {8, 9, 10, 11, 24, 15, 19, 20, 25, 27, 29}))
        return env_bitrate(ENV_BR_FRONT_B, quality);
    if (model == 23)
        return env_bitrate(ENV_BR_MODEL23, quality);
    // These two models have a front table of their own but share rear table B with the larger
    // group.
    if (model == 18 || model == 28)
        return env_bitrate(ENV_BR_FRONT_Z, quality);
    return env_bitrate(ENV_BR_FRONT_A, quality);
}

int env_rear_bitrate(int model, int quality)
{
    if (model_in(model, {8, 9, 10, 11, 24, 15, 18, 19, 20, 25, 27, 28, 29}))
        return env_bitrate(ENV_BR_REAR_B, quality);
    // The same table as the front, so equal qualities give equal rates on both cameras.
    if (model == 23)
        return env_bitrate(ENV_BR_MODEL23, quality);
    return env_bitrate(ENV_BR_REAR_A, quality);
}

namespace {

// The recorder's lookups: -1 for a channel above 3, 0 without a record, else
// the table value for the channel (front: channels 0 and 2, rear: 1 and 3).
template <typename F> int channel_lookup(CbbContext *ctx, int ch, F value)
{
    if (!channel_ok(ch)) {
        CBB_LOG("Not supported ch\n");
        return -1;
    }
    if (!ctx || !ctx->env)
        return 0;
    // Held while the callback runs, so a callback must read the record it is given and not call
    // the locking getters.
    std::lock_guard<std::mutex> lock(g_env_mutex);
    return value(*ctx->env, ch == 0 || ch == 2);
}

} // namespace

int get_config_framerate_value(CbbContext *ctx, int ch)
{
    return channel_lookup(ctx, ch, [ch](const CbbEnv &e, bool front) {
        // Channels 2 and 3 read entries 0 and 1, so values set for channels 2 and 3 themselves
        // have no effect here.
        int fps = lookup(kFps, e.framerate[front ? 0 : 1]);
        CBB_LOG("ch%d framerate=%d\n", ch, fps);
        return fps;
    });
}

// Uses the qualities in the environment, whereas update_env takes them from the stored settings.
int get_config_quality_value(CbbContext *ctx, int ch)
{
    return channel_lookup(ctx, ch, [ch](const CbbEnv &e, bool front) {
        int model = g_ModelName.load();
        int rate = front ? env_front_bitrate(model, e.quality[0]) : env_rear_bitrate(model, e.quality[1]);
        CBB_LOG("ch%d bitrate=%d\n", ch, rate);
        return rate;
    });
}

int get_config_brightness_value(CbbContext *ctx, int ch)
{
    // Entry 0 answers for each valid channel, front or rear.
    return channel_lookup(ctx, ch, [](const CbbEnv &e, bool) { return lookup(kBrightness, e.brightness[0]); });
}

int env_get_motion_threshold(CbbContext *ctx)
{
    if (!ctx || !ctx->env)
        return 0;
    std::lock_guard<std::mutex> lock(g_env_mutex);
    return lookup(kMotionThreshold, ctx->env->motion_level);
}

// ---- busy flags ----

namespace {

// A set of -1 just reads; 0 or 1 is stored first. Either way the flag is read back inside the
// semaphore, which lets the set and clear functions compare it with what they asked for.
int busy_access(int flag, int set)
{
    SemHandl_t sem = hndlSysSem.load();
    if (sem)
        SemWait(sem);
    if (set >= 0)
        g_busy[flag].store(set);
    int v = g_busy[flag].load();
    if (sem)
        SemRelease(sem);
    // Raising either flag also marks the shared record busy, after the semaphore is released.
    // Clearing a flag leaves that mark alone; SysInfo_SetBusyFlag(0) resets it.
    if (set == 1)
        SysInfo_SetBusyFlag(1);
    return v;
}

} // namespace

int SysBusy_GetFlag0(void) { return busy_access(0, -1); }
int SysBusy_SetFlag0(void) { return busy_access(0, 1) == 1 ? 0 : -1; }
int SysBusy_ClearFlag0(void) { return busy_access(0, 0) == 0 ? 0 : -1; }
int SysBusy_GetFlag1(void) { return busy_access(1, -1); }
int SysBusy_SetFlag1(void) { return busy_access(1, 1) == 1 ? 0 : -1; }
int SysBusy_ClearFlag1(void) { return busy_access(1, 0) == 0 ? 0 : -1; }

int SysInfo_SetBusyFlag(int v)
{
    SysInfo *si = SysEnv_Record();
    if (!si)
        return -1;
    si->lan_config.nStreamBusy = (uint8_t)v;
    return 0;
}

int SysDrv_Cleanup(void)
{
    // The exchange hands the handle to one caller alone, so a second call does not destroy it
    // again.
    if (SemHandl_t sem = hndlSysSem.exchange(nullptr))
        DestroySem(sem);
    MarloDrv_UnmapAVRegion();
    FileMsgDrv_Exit();
    // The alarm driver's result is the one reported; those of the calls before it are dropped.
    return AlarmDrvExit();
}

// ---- small accessors ----

uint16_t *SysInfo_GetHttpPort(void)
{
    SysInfo *si = SysEnv_Record();
    return si ? &si->net_config.web_port : nullptr;
}

int32_t *SysInfo_GetDhcpEnable(void)
{
    SysInfo *si = SysEnv_Record();
    return si ? &si->net_config.dhcp_enable : nullptr;
}

char *SysInfo_GetNtpServer(void)
{
    SysInfo *si = SysEnv_Record();
    return si ? si->net_config.ntp_server : nullptr;
}

int SysInfo_SetNetmask(int value) { return FileMsgDrv_SetNetmask(value); }

// Returns 1 when the file starts with '1', 0 for any other first character, and -1 when it can't
// be opened or is empty.
int Check_device_version(void)
{
    int fd = open(board_path("/proc/device_version").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        printf("Check_device_version : open device error !! \n");
        return -1;
    }
    char c = 0;
    // One byte decides, so "1" and "10" give the same answer.
    ssize_t n = read(fd, &c, 1);
    close(fd);
    if (n != 1) {
        printf("Check_device_version : read device error !!\n");
        return -1;
    }
    int ver = c == '1' ? 1 : 0;
    printf("Check_device_version : DEVICE VER = %d !!\n", ver);
    return ver;
}

int SysInfo_SetTimeZoneLink(void)
{
    // With daylight saving, a city zone of the same offset.
    static const char *const daylight[25] = {
        "Pacific/Kwajalein", "Pacific/Midway",  "US/Hawaii",     "US/Alaska",          "US/Pacific",
        "US/Mountain",       "US/Central",      "US/Eastern",    "Canada/Atlantic",    "America/Buenos_Aires",
        "Etc/GMT+2",         "Atlantic/Azores", "Europe/London", "Europe/Berlin",      "Europe/Athens",
        "Europe/Moscow",     "Asia/Muscat",     "Asia/Karachi",  "Asia/Dhaka",         "Asia/Bangkok",
        "Asia/Taipei",       "Asia/Tokyo",      "Australia/Brisbane", "Asia/Magadan", "Pacific/Fiji",
    };
    SysInfo *si = SysEnv_Record();
    if (!si || si->net_config.timezone >= 25)
        return -1;
    // Below 25 after the check above, so it fits the daylight table. Row 12 with daylight saving
    // gives "Europe/London"; without it, jxtr_zone_name supplies the zone.
    int row = si->net_config.timezone;
    jxtr_link_zone(si->net_config.daylight ? daylight[row] : jxtr_zone_name(row));
    return 0;
}
