// Putting the settings record into effect: volumes, card shares, format-free
// overrides, motion thresholds, LEDs, clip length and the other run-time
// values, and the save path after a client changed the record.
#include "zv_config.h"

#include "zv_fileutil.h"
#include "zv_model.h"


#include "cbb_context.h"
#include "cbb_env.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbbapp.h"
#include "devices.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "storage_tsk.h"

#include <cstdio>

// Run-time values derived from the settings record.
std::atomic<int> g_ledoff{0};
// g_rear_ledoff_flag forces this to 1. Without it, bit 0 of External_RearLedOn forces it to 0, and
// after that the ledoff_rear setting counts.
std::atomic<int> g_ledoff_rear{0};
std::atomic<int> g_front_motion_enable{0};
std::atomic<int> g_rear_motion_enable{0};
// A motion setting of 0 clears the matching enable flag but leaves the last threshold here, so a
// reader has to check the flag as well.
std::atomic<int> real_block_motion{0};
std::atomic<int> real_block_motion720p{0};
std::atomic<int> g_rear_event_enable{1};
std::atomic<int> g_rec_seamless_sec{300};
std::atomic<int> g_m13_rec_sel{0};
std::atomic<int> g_ext_power_on{0};
// The setting value 20 is stored here as 0; other values pass unchanged.
std::atomic<int> g_park_power_time{0};
#include <cstring>

namespace {

// What was applied before; -1 = never.
struct ApplyCache {
    int in_vol = -1, out_vol = -1;
    int always = -1, motion = -1, event = -1;
    // Taken at the first apply and kept until the cache is reset. doTest_ConfigCommon compares
    // against these rather than the previous apply, because the pre-allocated files still have the
    // sizes of the first values.
    int first_always = -1, first_motion = -1, first_event = -1;
    int first_q_front = -1, first_q_rear = -1;
    int cur_q_rear = -1;
};
// Has no lock of its own. doTest_ConfigCommon reaches it under zv_settings_apply_lock(), and
// another caller of apply_config_data needs the same exclusion.
ApplyCache g_applied;

// Call without the settings lock held: zv_settings_read takes it, and a std::mutex cannot be
// locked twice by one thread.
void apply_volumes(const CONFIG_DATA *cfg)
{
    // The volume keys change these meanwhile.
    int in = (int)zv_settings_read(cfg->aud_input_vol), out = (int)zv_settings_read(cfg->aud_output_vol);
    // With -1 cached nothing was applied yet, so the first pass records the volumes without
    // calling the setters. Later passes call them on a change.
    if (g_applied.in_vol != -1 && in != g_applied.in_vol)
        jxtr_SetAudioInVolume(in & 0xff);
    if (g_applied.out_vol != -1 && out != g_applied.out_vol) {
        printf("jxtr_SetAudioOutVolume(%d)\n", out);
        jxtr_SetAudioOutVolume(out & 0xff, g_ModelName);
    }
    g_applied.in_vol = in;
    g_applied.out_vol = out;
}

// Runs before apply_overrides and apply_clip_length, so it sees the shares and qualities as they
// came in. A share that those steps rewrite shows up as a change at the next apply.
void apply_shares(const CONFIG_DATA *cfg)
{
    int a = (int)cfg->sd_mem_always_ratio, m = (int)cfg->sd_mem_motion_ratio, e = (int)cfg->sd_mem_event_ratio;
    bool applied = g_applied.always != -1;
    if (applied && (a != g_applied.always || m != g_applied.motion || e != g_applied.event))
        StorageRatioSetting(0);
    g_applied.always = a, g_applied.motion = m, g_applied.event = e;
    if (!applied) {
        g_applied.first_always = a, g_applied.first_motion = m, g_applied.first_event = e;
        g_applied.first_q_front = (int)zv_settings_read(cfg->vid_enc_bitrate);
        g_applied.first_q_rear = (int)zv_settings_read(cfg->vid_enc_bitrate_R);
    }
}

// Codes 0, 1 and 2 stand for 30, 24 and 15 frames; a larger code carries the rate in bits 8 to 15.
// The result lies in 24..30.
int motion_frame_rate(uint32_t code)
{
    int fps;
    switch (code) {
    case 0:
        fps = 30;
        break;
    case 1:
        fps = 24;
        break;
    case 2:
        fps = 15;
        break;
    default:
        // 0x1900 gives 25. A rate of 0 or above 30, such as 0x3C00 with 60, becomes 30.
        fps = (int)((code >> 8) & 0xff);
        if (fps == 0 || fps > 30)
            fps = 30;
    }
    // Rates below 24 count as 30 for the motion thresholds, so code 2 (15 frames) also returns 30.
    return fps < 24 ? 30 : fps;
}

// values[0] goes to step first, so first 1 with count 2 changes steps 1 and 2 and leaves step 0
// alone.
void set_steps(int table, int first, int count, const int *values)
{
    for (int i = 0; i < count; ++i)
        env_set_bitrate(table, first + i, values[i]);
}

// Format-free modes size the pre-allocated files for fixed bit rates.
void override_bitrate_tables(int mode)
{
    if (mode == 1 || mode == 2) {
        // Both steps of a range get the same rate, so moving between them cannot outgrow a file.
        // Mode 2 lowers tables A and B to 7 Mbit/s, while table Z stays at 9.
        const int hi = mode == 1 ? 9000000 : 7000000;
        const int z[2] = {9000000, 9000000}, f[2] = {hi, hi}, r[2] = {5000000, 5000000};
        set_steps(ENV_BR_FRONT_Z, 1, 2, z);
        set_steps(ENV_BR_FRONT_B, 1, 2, f);
        // The A tables are set at steps 2 and 3, the others at 1 and 2. Step 2, the quality that
        // apply_overrides forces in these modes, is covered in both ranges.
        set_steps(ENV_BR_FRONT_A, 2, 2, f);
        set_steps(ENV_BR_REAR_B, 1, 2, r);
        set_steps(ENV_BR_REAR_A, 2, 2, r);
    } else if (mode == 3 || mode == 4) {
        // Here the quality stays selectable: steps 0, 1 and 2 give 5, 7 and 9 Mbit/s in front and
        // 3, 5 and 7 in the rear.
        const int f[3] = {5000000, 7000000, 9000000}, r[3] = {3000000, 5000000, 7000000};
        set_steps(ENV_BR_FRONT_Z, 0, 3, f);
        set_steps(ENV_BR_FRONT_B, 0, 3, f);
        set_steps(ENV_BR_FRONT_A, 0, 3, f);
        set_steps(ENV_BR_REAR_B, 0, 3, r);
        set_steps(ENV_BR_REAR_A, 0, 3, r);
    }
}

// Changes the record itself, so a save after the apply stores the forced values too. It has to run
// before the quality is read for the motion thresholds.
void apply_overrides(CONFIG_DATA *cfg)
{
    int mode = g_forfree;
    bool forfree = mode >= 1 && mode <= 4;
    {
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        // Comes before the format-free block, so modes 1 and 2 win and raise the front quality
        // from 1 to 2.
        if (g_HWUmbravex) {
            cfg->vid_enc_bitrate = 1;
            cfg->vid_enc_bitrate_R = 2;
        }
        if (forfree) {
            if (mode <= 2) {
                cfg->vid_enc_bitrate = 2;
                cfg->vid_enc_bitrate_R = 2;
            }
            // apply_clip_length runs later and turns this into clips of 180 seconds.
            cfg->filesize_3min = 1;
            if (mode == 4 || !g_EventSDSaveFunc)
                cfg->sd_mem_event_ratio = 0;
            // The second card's shares add up to 100, with 98 of them for events.
            cfg->sd2_mem_always_ratio = 1, cfg->sd2_mem_event_ratio = 98, cfg->sd2_mem_motion_ratio = 1;
        }
    }
    // Done after the settings lock is released. updateZVConfigfromEnvp takes that lock inside the
    // environment record's lock, so environment calls stay outside it here.
    if (forfree)
        override_bitrate_tables(mode);
}

} // namespace

int zv_front_bitrate(int quality)
{
    // An index outside the table falls back to step 0 instead of reading past its ends.
    if (quality < 0 || quality >= ENV_BITRATE_STEPS)
        quality = 0;
    // Unlike the recorder's choice, the second model group reads table A here.
    switch ((int)g_ModelName) {
    case ID_ZT_Petrel:
        return env_bitrate(ENV_BR_FRONT_C, quality);
    case ID_ZT_Ibis:
        return env_bitrate(ENV_BR_MODEL23, quality);
    case ID_ZT_Osprey:
    case ID_ZT_Pipit:
        return env_bitrate(ENV_BR_FRONT_Z, quality);
    default:
        return env_bitrate(ENV_BR_FRONT_A, quality);
    }
}

namespace {

// One step can be named by either of two setting values, for example 2 or 70 for the front
// threshold 7500.
struct MotionStep {
    uint32_t level, legacy;
    int threshold;
};
// Sensitivity 1..5 (or the legacy values) to a threshold above the offset;
// 4 and any other value take the middle one.
const MotionStep kFrontSteps[] = {{1, 65, 8500}, {2, 70, 7500}, {3, 90, 6500}, {5, 130, 5500}};
// Each rear threshold lies 1000 above the front one of the same step, as does the middle value
// 7000 against 6000.
const MotionStep kRearSteps[] = {{1, 50, 9500}, {2, 60, 8500}, {3, 75, 7500}, {5, 150, 6500}};

// The value 0 means off and must be handled by the caller; here it would match no step and get the
// middle threshold.
int motion_threshold(const MotionStep (&steps)[4], int middle, uint32_t level, int r)
{
    for (const MotionStep &s : steps) {
        if (level == s.level || level == s.legacy)
            return r + s.threshold;
    }
    return r + middle;
}

void apply_motion(const CONFIG_DATA *cfg, int fps, int bitrate)
{
    // The division comes first and drops the fraction: 9500000 counts as 9, and a rate below
    // 1000000 makes fm 0.
    int fm = fps * (bitrate / 1000000);
    // The offset raises the thresholds at 25 frames or fewer. 24 frames at 5 Mbit/s give fm 120,
    // 300 / 120 = 2 and r = 40; at 30 frames r is 0. The test fm > 0 prevents a division by zero.
    int r = (fps <= 25 && fm > 0 && fm < 300) ? 20 * (300 / fm) : 0;
    if (cfg->motionCValue_1080P == 0) {
        g_front_motion_enable = 0;
    } else {
        real_block_motion = motion_threshold(kFrontSteps, 6000, cfg->motionCValue_1080P, r);
        g_front_motion_enable = 1;
    }
    if (cfg->motionCValue_720P == 0) {
        g_rear_motion_enable = 0;
    } else {
        real_block_motion720p = motion_threshold(kRearSteps, 7000, cfg->motionCValue_720P, r);
        g_rear_motion_enable = 1;
    }
    printf("[MOTION]config_data->motionCValue_1080P=%d real_block_motion=%d g_front_motion_enable=%d\n",
           (int)cfg->motionCValue_1080P, real_block_motion.load(), g_front_motion_enable.load());
    printf("[MOTION]config_data->motionCValue_720P=%d real_block_motion720p=%d g_rear_motion_enable=%d\n",
           (int)cfg->motionCValue_720P, real_block_motion720p.load(), g_rear_motion_enable.load());
    cbbapp_set_motion_param(g_cbb_ctx.load());
}

void apply_plate_and_power(CONFIG_DATA *cfg)
{
    printf("%.8s %d \n", cfg->plate8, (int)cfg->plate_number);
    g_high_temp_threshold = 87;
    g_safe_temp_threshold = 75;
    // Builds the plate text from the number when no text is stored. 42 becomes "42" with two
    // leading spaces, and a nine-digit number keeps its first eight digits.
    if (cfg->plate8[0] == '\0' && cfg->plate_number != 0) {
        // The text may fill all 8 bytes; it never runs into the next field.
        char text[16];
        snprintf(text, sizeof(text), "%4d", (int)cfg->plate_number);
        {
            // The status refresh copies the plate for the OSD meanwhile.
            std::lock_guard<std::mutex> hold(zv_settings_lock());
            memset(cfg->plate8, 0, sizeof(cfg->plate8));
            // A text of 8 characters leaves no terminating zero, so readers must limit the length
            // as the %.8s here does.
            memcpy(cfg->plate8, text, strnlen(text, sizeof(cfg->plate8)));
        }
        printf("%.8s %d \n", cfg->plate8, (int)cfg->plate_number);
    }
    // The two reserve fields and Brightness1 are used here as carriers for the external power
    // flag, the parking power time and the voice language.
    g_ext_power_on = (int)cfg->sd_mem_event_reserv;
    g_park_power_time = cfg->sd_mem_motion_reserv == 20 ? 0 : (int)cfg->sd_mem_motion_reserv;
    g_voice_lang = g_bootarg_lang == 0 ? 0 : (int)cfg->Brightness1;
}

void apply_leds_and_modes(CONFIG_DATA *cfg)
{
    g_ledoff = (int)cfg->ledoff;
    int rear = (cfg->External_RearLedOn & 1) ? 0 : (int)cfg->ledoff_rear;
    g_ledoff_rear = g_rear_ledoff_flag ? 1 : rear;
    // Any nonzero timeout switches both automatic modes on, and 0 switches both off, whatever the
    // record held for them.
    uint32_t autom = cfg->always_mode_timeout ? 1 : 0;
    {
        // The control pass reads the mode switches meanwhile.
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        // Bit 0 stays: with it the rear LED follows the reverse gear.
        if (g_rear_ledoff_flag)
            cfg->External_RearLedOn = 0;
        cfg->auto_drive_in_mode_on = autom;
        cfg->auto_park_in_mode_on = autom;
    }
    printf("g_ledoff=%d\n", g_ledoff.load());
    // Has to follow apply_motion, which may just have set g_rear_motion_enable; with the rear off
    // in parking, that flag is cleared again.
    g_rear_event_enable = cfg->parking_rear_off == 0 ? 1 : 0;
    if (!g_rear_event_enable)
        g_rear_motion_enable = 0;
}

void apply_clip_length(CONFIG_DATA *cfg)
{
    std::lock_guard<std::mutex> hold(zv_settings_lock());
    // The value 2 means 30 minutes on this model; on the others it is simply nonzero and gives 180
    // seconds.
    if (g_ModelName == ID_ZT_Ibis && cfg->filesize_3min == 2)
        g_rec_seamless_sec = 1800;
    else
        g_rec_seamless_sec = cfg->filesize_3min ? 180 : 300;
    if (g_ModelName == ID_ZT_Petrel) {
        // apply_leds_and_modes has just set this from the timeout, so the clearing must come after
        // it.
        cfg->auto_park_in_mode_on = 0;
        cfg->sd_mem_always_ratio = 90, cfg->sd_mem_event_ratio = 10, cfg->sd_mem_motion_ratio = 0;
        g_m13_rec_sel = cfg->always_motion_sel ? 2 : 1;
    } else {
        g_m13_rec_sel = 0;
    }
    if (!g_HWRearFunc_Std && !g_HWRearFunc_I2c4)
        cfg->rear_framerate = 0;
    // Settings 1..7 map to indexes 0..6. Anything else takes index 3, the same as setting 4.
    g_volt_corr_index = (cfg->CableVoltCorr >= 1 && cfg->CableVoltCorr <= 7) ? (int)cfg->CableVoltCorr - 1 : 3;
}

// A first value of -1 means no apply has recorded one, which does not count as a difference.
bool differs_from_first(int value, int first) { return first != -1 && value != first; }

} // namespace

// The steps take the settings lock themselves, so the caller must not hold it. Their order matters
// because later steps overwrite fields and flags set by earlier ones.
int apply_config_data(CONFIG_DATA *cfg)
{
    if (!cfg)
        return -3;
    apply_volumes(cfg);
    apply_shares(cfg);
    int fps = motion_frame_rate(cfg->vid_framerate);
    apply_overrides(cfg);
    // A phone's video save changes the qualities meanwhile: the clamp reads
    // and writes under one hold, so a value stored between them stays.
    int q_front;
    {
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        g_applied.cur_q_rear = (int)cfg->vid_enc_bitrate_R;
        // Written back to the record, so the motion thresholds, the dump and a following save all
        // use the corrected quality.
        if (cfg->vid_enc_bitrate > 2)
            cfg->vid_enc_bitrate = 1;
        q_front = (int)cfg->vid_enc_bitrate;
    }
    apply_motion(cfg, fps, zv_front_bitrate(q_front));
    if (get_rec_mode() == 1 && get_play_mode() == 0) {
        // A changed setting in parking mode holds motion recording off briefly.
        front_motion_block_count = 3;
        rear_motion_block_count = 3;
    }
    apply_plate_and_power(cfg);
    apply_leds_and_modes(cfg);
    apply_clip_length(cfg);
    CONFIG_DATA shown;
    dump_config_data(zv_settings_snapshot(cfg, &shown));
    return 0;
}

std::mutex &zv_settings_apply_lock(void)
{
    static std::mutex lock;
    return lock;
}

// Applies before saving, so that clamped and forced values reach the files. Also returns -3 when
// there is no record. The apply lock is taken first and the settings lock inside it; keep that
// order.
int doTest_ConfigCommon(int sync)
{
    std::lock_guard<std::mutex> one(zv_settings_apply_lock());
    CONFIG_DATA *cfg = zv_settings();
    if (!cfg)
        return -3;
    apply_config_data(cfg);
    // A result of -5 means a copy was written anew, so it counts as success.
    int saved = save_config_data(cfg, sync) == -1 ? -1 : 0;
    CbbContext *ctx = g_cbb_ctx.load();
    updateEnvpfromZVConfig(ctx);
    update_env(ctx);
    if (!g_forfree)
        return saved;
    CONFIG_DATA snap; // a phone's video save changes the qualities meanwhile
    const CONFIG_DATA *now = zv_settings_snapshot(cfg, &snap);
    // Starting with an always share of 70 and now having 60 leads to a restart. The event share
    // counts only with g_EventSDSaveFunc, since apply_overrides otherwise forces it to 0. The
    // record is already saved at this point.
    bool resize = differs_from_first((int)now->sd_mem_always_ratio, g_applied.first_always) ||
                  differs_from_first((int)now->sd_mem_motion_ratio, g_applied.first_motion) ||
                  differs_from_first((int)now->vid_enc_bitrate, g_applied.first_q_front) ||
                  differs_from_first((int)now->vid_enc_bitrate_R, g_applied.first_q_rear) ||
                  (g_EventSDSaveFunc && differs_from_first((int)now->sd_mem_event_ratio, g_applied.first_event));
    if (resize) {
        // The pre-allocated files were sized for the first values.
        zv_sync();
        CBB_LOG("RebootSrv\n\n");
        umount_nand_and_reboot(g_p_tarnel_cntxt.load());
    }
    return saved;
}

// Takes the settings lock, so the caller must not hold it. Values are copied as they are; the
// front quality is clamped at the next apply. Returns -5 when the context, its environment or the
// record is absent.
int updateZVConfigfromEnvp(CbbContext *ctx)
{
    CONFIG_DATA *cfg = zv_settings();
    if (!ctx || !ctx->env || !cfg)
        return -5;
    // The environment setters call this while they hold the record's lock.
    const CbbEnv *e = ctx->env;
    CBB_LOG("updateZVConfigfromEnvp...\n");
    {
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        cfg->vid_brightness = (uint32_t)e->brightness[0], cfg->vid_brightness_R = (uint32_t)e->brightness[1];
        cfg->vid_sharpness = (uint32_t)e->sharpness[0], cfg->vid_sharpness_R = (uint32_t)e->sharpness[1];
        cfg->vid_enc_bitrate = (uint32_t)e->quality[0], cfg->vid_enc_bitrate_R = (uint32_t)e->quality[1];
    }
    CBB_LOG("vid_enc_bitrate (%d %d)\n\n", e->quality[0], e->quality[1]);
    // The front quality goes into bits 8 to 15 and the rear into bits 0 to 7: qualities 2 and 1
    // give 0x0201.
    if (!g_forfree)
        zv_osdbitrate(((e->quality[0] & 0xff) << 8) | (e->quality[1] & 0xff));
    return 0;
}

// Test support: forget what was applied (a fresh process).
void zv_config_reset_apply_cache(void) { g_applied = ApplyCache(); }
