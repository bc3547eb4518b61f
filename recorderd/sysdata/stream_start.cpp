/*
 * Turns the stored stream settings into the command line that launches the media framework, runs
 * it, and waits for its first frames. StreamConfig_FromSysInfo copies the record into a
 * StreamConfig, StartStreamCommand corrects it and builds the text, and StartStream hands that
 * text to the shell. On the way, corrected values and the resulting picture sizes, codecs and
 * ports are written back through the FileMsgDrv setters, so that other users see what was
 * launched. The option words come from tables indexed by the settings, and the codec mode picks a
 * layout that drives both the command and the recorded streams.
 */
#include "stream_start.h"

#include "cbb_globals.h"
#include "cbb_startfiles.h"
#include "cbb_sysenv.h"
#include "devices.h"
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "marlo_drv.h"
#include "devmgr_api.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_info_svc.h"
#include "sysenv.h"
#include "va_groups.h"
#include "zv_drv_info.h"
#include "zv_config.h"
#include "zv_formatfree.h"
#include "sysinfo_view.h"

#include "platform/board_path.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The model's version code carried on model 16's command line.
const char *const kModel16VersionCode = "CH07";

const char *const kStreamTypeWords[] = {"SINGLESTREAM", "DUALSTREAM", "TRISTREAM"};
// Indexed by codec mode in the same order as kLayouts, so an entry added or moved here needs the
// same change there.
const char *const kCodecModeWords[] = {"SINGLE_H264", "SINGLE_MPEG4", "SINGLE_JPEG", "H264_JPEG",   "MPEG4_JPEG",
                                       "DUAL_H264",   "DUAL_MPEG4",   "H264_MPEG4",  "TRIPLE_H264", "TRIPLE_MPEG4"};
const char *const kAudioWords[] = {"AUDIO 8000", "AUDIO 16000"};
// Settings 0 and 1 share the high-speed word, so index 0 also serves as the fallback of word_at.
const char *const kPreset1Words[] = {"HIGH_SPEED1", "HIGH_SPEED1", "HIGH_QUALITY1", "SVC1"};
const char *const kPreset2Words[] = {"HIGH_SPEED2", "HIGH_SPEED2", "HIGH_QUALITY2", "SVC2"};
const char *const k2AWords[] = {"NONE2A", "MARLO2A", "TI2A"};
const char *const k2AModeWords[] = {"", "AE", "AWB", "AEWB"};
const char *const kGlbceWords[] = {"", "GLBCE HS", "GLBCE HQ"};
const char *const kGlbceStrengthWords[] = {"LOW", "MED", "HIGH"};

void add_word(std::string &text, const char *word)
{
    if (!text.empty())
        text += ' ';
    text += word;
}

// An index past the end gives entry 0: video mode 7 reads as SINGLESTREAM.
template <size_t N> const char *word_at(const char *const (&table)[N], unsigned index)
{
    return index < N ? table[index] : table[0];
}

// Picture sizes a layout refers to.
enum Size { SZ_D, SZ_SD, SZ_BIG, SZ_A, SZ_B, SZ_C };
// C_NONE has to stay 0: layouts with fewer than three codecs leave the rest zero-initialised, and
// the loops skip those by this value.
enum Codec { C_NONE, C_H264, C_MPEG4, C_MJPEG };

// A kind of 0 marks an unused slot.
struct KindSize {
    int kind;
    Size size;
};
struct StreamRec {
    Size size;
    Codec codec;
    int port;
};
// Flag n-1 is set exactly when kind n appears in kinds: mode 3 has flags 0 and 4 and the kinds 1
// and 5. Keep the two in step when changing a row.
struct Layout {
    uint8_t flags[6];
    // Highest nVideocodecres the mode accepts; a larger one is reset to 0 before the command is
    // built.
    int max_res;
    // An empty prefix makes generic_command choose one by resolution.
    const char *prefix;
    Codec codecs[3];
    KindSize kinds[3];
    StreamRec streams[3];
};

constexpr StreamRec kNoStream = {SZ_D, C_NONE, 0};
constexpr KindSize kNoKind = {0, SZ_D};

// Layout of each codec mode at resolution 0 (mode 5 at 1 and mode 8 at 1-3
// below). Mode 8 at resolution 0 has its own command line.
const Layout kLayouts[10] = {
    {{0, 0, 0, 0, 1, 0}, 0, "1080P_D1", {C_H264}, {{5, SZ_D}, kNoKind, kNoKind}, {{SZ_D, C_H264, 8557}, kNoStream, kNoStream}},
    {{0, 1, 0, 0, 0, 0}, 0, "1080P_D1", {C_MPEG4}, {{2, SZ_D}, kNoKind, kNoKind}, {{SZ_D, C_MPEG4, 8553}, kNoStream, kNoStream}},
    {{1, 0, 0, 0, 0, 0}, 0, "1080P_D1", {C_MJPEG}, {{1, SZ_D}, kNoKind, kNoKind}, {{SZ_D, C_MJPEG, 8555}, kNoStream, kNoStream}},
    {{1, 0, 0, 0, 1, 0}, 0, "1080P_D1", {C_H264, C_MJPEG}, {{1, SZ_SD}, {5, SZ_D}, kNoKind},
     {{SZ_D, C_H264, 8557}, {SZ_SD, C_MJPEG, 8555}, kNoStream}},
    {{1, 1, 0, 0, 0, 0}, 0, "1080P_D1", {C_MPEG4, C_MJPEG}, {{1, SZ_SD}, {2, SZ_D}, kNoKind},
     {{SZ_D, C_MPEG4, 8553}, {SZ_SD, C_MJPEG, 8555}, kNoStream}},
    {{0, 0, 0, 0, 1, 1}, 1, "1080P_D1", {C_H264, C_H264}, {{5, SZ_D}, {6, SZ_SD}, kNoKind},
     {{SZ_D, C_H264, 8557}, {SZ_SD, C_H264, 8556}, kNoStream}},
    {{0, 1, 1, 0, 0, 0}, 0, "1080P_D1", {C_MPEG4, C_MPEG4}, {{2, SZ_D}, {3, SZ_SD}, kNoKind},
     {{SZ_D, C_MPEG4, 8553}, {SZ_SD, C_MPEG4, 8554}, kNoStream}},
    {{0, 0, 1, 0, 1, 0}, 0, "1080P_D1", {C_H264, C_MPEG4}, {{5, SZ_D}, {3, SZ_SD}, kNoKind},
     {{SZ_D, C_H264, 8557}, {SZ_SD, C_MPEG4, 8554}, kNoStream}},
    {{1, 0, 0, 0, 1, 1}, 3, "", {C_H264, C_H264, C_MJPEG}, {{1, SZ_A}, {5, SZ_C}, {6, SZ_B}},
     {{SZ_A, C_H264, 8557}, {SZ_B, C_H264, 8556}, {SZ_C, C_MJPEG, 8555}}},
    {{1, 1, 1, 0, 0, 0}, 0, "1080P_D1", {C_MPEG4, C_MPEG4, C_MJPEG}, {{1, SZ_D}, {2, SZ_D}, {3, SZ_SD}},
     {{SZ_D, C_MPEG4, 8553}, {SZ_SD, C_MPEG4, 8554}, {SZ_D, C_MJPEG, 8555}}},
};
const Layout kMode5Res1 = {{0, 0, 0, 0, 1, 1}, 1, "1080P_1080P", {C_H264, C_H264}, {{5, SZ_D}, {6, SZ_D}, kNoKind},
                           {{SZ_D, C_H264, 8557}, {SZ_D, C_H264, 8556}, kNoStream}};
// Used for mode 8 at resolutions 1 to 3, where SZ_BIG and the empty prefix both follow
// nVideocodecres.
const Layout kMode8Big = {{1, 0, 0, 0, 1, 1}, 3, "", {C_H264, C_H264, C_MJPEG}, {{1, SZ_BIG}, {5, SZ_BIG}, {6, SZ_SD}},
                          {{SZ_BIG, C_H264, 8557}, {SZ_SD, C_H264, 8556}, {SZ_BIG, C_MJPEG, 8555}}};
// Replaces the mode 8 entry at resolution 0 when VS is on: sizes are then fixed by SZ_D and SZ_SD
// instead of coming from the record's widths and heights.
const Layout kMode8Vs = {{1, 0, 0, 0, 1, 1}, 3, "", {C_H264, C_H264, C_MJPEG}, {{1, SZ_D}, {5, SZ_D}, {6, SZ_SD}},
                         {{SZ_D, C_H264, 8557}, {SZ_SD, C_H264, 8556}, {SZ_D, C_MJPEG, 8555}}};

struct Dim {
    int w, h;
};

// Carries one launch through the builders. cfg belongs to the caller and is modified; the presets
// are null until build_options has set them.
struct Launch {
    StreamConfig *cfg;
    std::string opts;
    const char *preset1;
    const char *preset2;
};

Dim size_of(const Launch &l, Size s)
{
    const StreamConfig *c = l.cfg;
    // The mask keeps the index within the four entries. Entry 0 is a filler, since SZ_BIG occurs
    // only in the layout for resolutions 1 to 3.
    static const Dim big[4] = {{0, 0}, {2560, 1920}, {3264, 2448}, {3648, 2736}};
    switch (s) {
    case SZ_D:
        // With VS on the full picture shrinks to 1600x900, so nVsEnable must be final before sizes
        // are recorded.
        return c->nVsEnable ? Dim{1600, 900} : Dim{1920, 1080};
    case SZ_SD:
        return {720, 480};
    case SZ_BIG:
        return big[c->nVideocodecres & 3];
    case SZ_A:
        return {c->width[0], c->height[0]};
    case SZ_B:
        return {c->width[1], c->height[1]};
    case SZ_C:
        return {c->width[2], c->height[2]};
    }
    return {0, 0};
}

// Anything but MPEG4 and MJPEG reads as H264, C_NONE included, which is why record_layout tests
// for C_NONE first.
const char *codec_name(Codec c) { return c == C_MPEG4 ? "MPEG4" : c == C_MJPEG ? "JPEG" : "H264"; }

// Publishes the sizes by kind and the streams by slot number. Unused slots are skipped, not
// cleared. It must run after the resolution has been corrected, because size_of reads it.
void record_layout(const Launch &l, const Layout &lay)
{
    for (const KindSize &k : lay.kinds) {
        if (k.kind) {
            Dim d = size_of(l, k.size);
            FileMsgDrv_SetResolution(k.kind, d.w, d.h);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const StreamRec &s = lay.streams[i];
        if (s.codec != C_NONE) {
            Dim d = size_of(l, s.size);
            FileMsgDrv_SetStream(i, d.w, d.h, codec_name(s.codec), s.port);
        }
    }
}

// "./bin/ipnc_rdk_mcfw.out <options> <prefix> <codec> <preset> ... &\n"
std::string generic_command(const Launch &l, const Layout &lay)
{
    static const char *const big_prefix[4] = {"", "5MP_D1", "8MP_D1", "10MP_D1"};
    std::string cmd = "./bin/ipnc_rdk_mcfw.out " + l.opts + " ";
    // Mode 8 at resolution 2 has no prefix of its own and gets "8MP_D1", followed by two H264
    // words with their presets and MJPEG with its quality.
    cmd += lay.prefix[0] ? lay.prefix : big_prefix[l.cfg->nVideocodecres & 3];
    int encoded = 0;
    for (Codec c : lay.codecs) {
        if (c == C_NONE)
            continue;
        if (c == C_MJPEG) {
            cmd += " MJPEG " + std::to_string(l.cfg->nJpegQuality);
        } else {
            cmd += c == C_H264 ? " H264 " : " MPEG4 ";
            // Counts only H.264 and MPEG4 entries, so the first gets preset1 and the second
            // preset2 even if a JPEG entry stood between them. JPEG takes a quality number
            // instead.
            cmd += encoded++ == 0 ? l.preset1 : l.preset2;
        }
    }
    return cmd + " &\n";
}

// The OSD model name as one argument the shell does not interpret.
std::string model_text_arg(void)
{
    if (g_ModelName == 16)
        return kModel16VersionCode;
    std::string name;
    for (const char *p = g_osdModelName; *p; ++p) {
        // Drops everything but letters and digits: "AB-12 X" becomes "AB12X". The cast is needed
        // because isalnum is undefined for a negative char.
        if (isalnum((unsigned char)*p))
            name += *p;
    }
    return shell_quote(name);
}

// The triple H.264 form with bit-rate, frame-rate, shared-memory and model
// arguments (codec mode 8 at resolution 0).
std::string triple_h264_command(const Launch &l)
{
    const StreamConfig *c = l.cfg;
    tarnel_t *dev = g_p_tarnel_cntxt;
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    const CONFIG_DATA *set = zv_settings_snapshot(dev ? dev->p_sys_config : nullptr, &snap);
    // Without a settings record both qualities are 0. A non-zero g_forfree then overrides whatever
    // was read with 3 for front and rear.
    int front_q = set ? (int)set->vid_enc_bitrate : 0;
    int rear_q = set ? (int)set->vid_enc_bitrate_R : 0;
    if (g_forfree != 0)
        front_q = rear_q = 3;
    int model = g_ModelName;
    char buf[1024];
    // Model 16 has a fixed D1 second stream and one number fewer after MODEL: the plate value is
    // absent. The arguments are positional, so each format and its list must change together.
    if (model == 16) {
        snprintf(buf, sizeof(buf),
                 "./bin/ipnc_rdk_mcfw.out %s 1080P_D1 H264 %s H264 %s MJPEG %d BIT_RATE %d %d %d %d FRAME_RATE %d %d "
                 "%d %d SHM %d MODEL %d %d %d %d %s&\n",
                 l.opts.c_str(), l.preset1, l.preset2, c->nJpegQuality, c->nMpeg41bitrate, c->nMpeg42bitrate, 0, 0,
                 c->nFrameRate1, c->nFrameRate2, 0, 0, GetSysEnvShmId(), model, front_q, rear_q, 1,
                 model_text_arg().c_str());
    } else {
        // The word follows stream_rear_is_d1, so the command agrees with what other callers of
        // that function are told.
        const char *second = stream_rear_is_d1() ? "D1" : "1080P";
        snprintf(buf, sizeof(buf),
                 "./bin/ipnc_rdk_mcfw.out %s 1080P_%s H264 %s H264 %s MJPEG %d BIT_RATE %d %d %d %d FRAME_RATE %d %d "
                 "%d %d SHM %d MODEL %d %d %d %d %d %s&\n",
                 l.opts.c_str(), second, l.preset1, l.preset2, c->nJpegQuality, c->nMpeg41bitrate,
                 c->nMpeg42bitrate, 0, 0, c->nFrameRate1, c->nFrameRate2, 0, 0, GetSysEnvShmId(), model, front_q,
                 rear_q, 1, 2 * g_Ulmo_Plate_Func, model_text_arg().c_str());
    }
    return buf;
}

// Called for demo settings 2 to 5 only. Setting 3 turns on VS, 4 VNF and 5 LDC, each turning the
// other two off, while 2 leaves all three off and uses a low bit rate with a region of interest.
void apply_demo_presets(StreamConfig *c)
{
    int rate = 8000000;
    c->nVsEnable = c->nDemoCfg == 3;
    c->nLdcEnable = c->nDemoCfg == 5;
    c->nVnfEnable = c->nDemoCfg == 4;
    if (c->nDemoCfg == 2) {
        rate = 512000;
        FileMsgDrv_SetRoiEnable1(1);
        // Centres the region in a 1920x1080 picture: it starts at 480,270 and measures 960x540,
        // leaving a quarter free on each side.
        FileMsgDrv_SetRoi1X1(1920 / 4);
        FileMsgDrv_SetRoi1Y1(1080 / 4);
        FileMsgDrv_SetRoi1W1(1920 / 2);
        FileMsgDrv_SetRoi1H1(1080 / 2);
        FileMsgDrv_SetRoiEnable2(0);
        FileMsgDrv_SetRoiEnable3(0);
    } else if (c->nDemoCfg == 4) {
        c->nVnfMode = 5;
        c->nVnfStrength = 1;
        FileMsgDrv_SetVnfMode(5);
        FileMsgDrv_SetVnfStrength(1);
    }
    // Each preset is set in the config, which the command is built from, and through FileMsgDrv,
    // which other users read; changing one alone would make them disagree.
    c->nMpeg41bitrate = c->nMpeg42bitrate = rate;
    FileMsgDrv_SetMpeg41Bitrate(rate);
    FileMsgDrv_SetMpeg42Bitrate(rate);
    // Mode 5 with resolution 1 leads StartStreamCommand to kMode5Res1, two full-size H.264
    // streams, which matches the DUALSTREAM word of video mode 1.
    c->nVideocodecmode = 5;
    c->nVideomode = 1;
    c->nVideocodecres = 1;
    FileMsgDrv_SetVideomode(1);
    FileMsgDrv_SetVideocodeccombo(2);
    FileMsgDrv_SetVideocodecres(1);
    FileMsgDrv_SetVideocodecmode(5);
}

void print_banner(const StreamConfig *c)
{
    static const char stars[] = "*****************************************************************";
    printf("DEMOCFG Value\t: %d\n", c->nDemoCfg);
    printf("Videocodecmode\t: %d\n", c->nVideocodecmode);
    printf("Videocodecres \t: %d\n", c->nVideocodecres);
    printf("nDayNight \t: %d\n", c->nDayNight);
    printf("\n%s\n", stars);
    printf("\n    DUZOV BUILD VERSION: %s\t\n", "GA v1.0");
    printf("%s\n\n", stars);
}

// Steps 3 to 15: the option words, the presets and the stored filters.
void build_options(Launch &l)
{
    StreamConfig *c = l.cfg;
    // Settings above 5 still get the DEMO word but skip the presets below.
    if (c->nDemoCfg == 1)
        add_word(l.opts, "VA");
    else if (c->nDemoCfg >= 2)
        add_word(l.opts, "DEMO");
    print_banner(c);
    FileMsgDrv_SetCpuStatus(CheckCpuSpeed() & 0xFF);
    if (c->nDemoCfg >= 2 && c->nDemoCfg <= 5)
        apply_demo_presets(c);
    // Comes after the presets, so filter mode 0 also clears the LDC or VNF a demo setting has just
    // turned on. VS is not affected.
    if (c->nFilterMode == 0)
        c->nLdcEnable = c->nVnfEnable = 0;
    if (c->nVsEnable)
        add_word(l.opts, "VS");
    FileMsgDrv_SetVsEnable(c->nVsEnable);
    if (c->nLdcEnable)
        add_word(l.opts, "LDC");
    FileMsgDrv_SetLdcEnable(c->nLdcEnable);
    if (c->nVnfEnable) {
        // Modes 0 and 3 give TNF alone, 1 and 4 give SNF alone, 2 and 5 give both. Modes above 2
        // are the quality variants when the filter mode is 1, so mode 5 there adds "SNF TNF
        // VNF_QUALITY".
        if (c->nVnfMode != 0 && c->nVnfMode != 3)
            add_word(l.opts, "SNF");
        if (c->nVnfMode != 1 && c->nVnfMode != 4)
            add_word(l.opts, "TNF");
    }
    FileMsgDrv_SetVnfEnable(c->nVnfEnable);
    if (c->nFilterMode == 1)
        add_word(l.opts, c->nVnfMode > 2 ? "VNF_QUALITY" : "VNF_SPEED");
    add_word(l.opts, word_at(kStreamTypeWords, c->nVideomode));
    // The two tables indexed by this mode have ten entries and no fallback, so this check must
    // stay ahead of the lookup below and of kLayouts in StartStreamCommand.
    if (c->nVideocodecmode > 9) {
        fprintf(stderr, "Error: \nCODEC Mode Error\n");
        c->nVideocodecmode = 0;
        FileMsgDrv_SetVideocodecmode(0);
    }
    add_word(l.opts, kCodecModeWords[c->nVideocodecmode]);
    fprintf(stderr, "[StartStream]pConfig -> nVideocodecmode=%d\n", c->nVideocodecmode);
    fprintf(stderr, "[StartStream]pConfig -> nVideocodecres=%d\n", c->nVideocodecres);
    // A non-zero codec type forces the preset setting to 0. This has to precede the word_at
    // lookups, which then give the high-speed words.
    if (c->nCodecType1 != 0) {
        c->meConfig1 = 0;
        FileMsgDrv_SetMeConfig1(0);
    }
    if (c->nCodecType2 != 0) {
        c->meConfig2 = 0;
        FileMsgDrv_SetMeConfig2(0);
    }
    l.preset1 = word_at(kPreset1Words, c->meConfig1);
    l.preset2 = word_at(kPreset2Words, c->meConfig2);
    // Audio is left out altogether for a rate index above 1; there is no fallback to 8000 here.
    if (c->audioenable && c->nAudioRate <= 1)
        add_word(l.opts, kAudioWords[c->nAudioRate]);
    if (c->nImage2A <= 2)
        add_word(l.opts, k2AWords[c->nImage2A]);
    // Type 0 is an empty word and adds no more than a space.
    if (c->nImage2AType <= 3)
        add_word(l.opts, k2AModeWords[c->nImage2AType]);
    if (c->nGlbceMode != 0) {
        add_word(l.opts, word_at(kGlbceWords, c->nGlbceMode));
        add_word(l.opts, word_at(kGlbceStrengthWords, c->nGlbceStrength));
    }
}

} // namespace

// True for model 16 whatever the two flags say; on other models, only when neither flag is set.
int stream_rear_is_d1(void) { return g_ModelName == 16 || !(g_HWRearFunc_Wren || g_rear_fullhd); }

void StreamConfig_FromSysInfo(StreamConfig *c, const SysInfo *si)
{
    // Clearing first means a missing record gives an all-zero config instead of stack leftovers.
    memset(c, 0, sizeof(*c));
    if (!si)
        return;
    c->nDayNight = si_u8(si, SI_DAYNIGHT);
    static const int image[6] = {SI_OPT3728, SI_DAYTIME, SI_BRIGHTNESS, SI_CONTRAST, SI_SATURATION, SI_SHARPNESS};
    for (int i = 0; i < 6; ++i)
        c->image[i] = si_u8(si, image[i]);
    c->nVideocodecmode = si_u8(si, SI_VIDEOMODE + 1);
    c->nVideocodecres = si_u8(si, SI_VIDEOMODE + 3);
    c->nVideomode = si_u8(si, SI_VIDEOMODE);
    c->byte3730 = si_u8(si, 3730);
    c->nJpegQuality = si_u8(si, SI_JPEG_QUALITY);
    c->byte3816 = si_u8(si, SI_OPT3816);
    c->nFdEnable = si_u8(si, SI_FD_ENABLE);
    c->nDemoCfg = si_u8(si, SI_DEMO_CFG);
    c->nFilterMode = si_u8(si, SI_FILTER_MODE);
    c->byte3822 = si_u8(si, SI_OPT3822);
    c->nImage2A = si_u8(si, SI_IMAGE2A);
    c->nImage2AType = si_u8(si, SI_IMAGE2A_TYPE);
    c->byte3864 = si_u8(si, SI_OPT3864);
    c->nRateControl1 = si_u8(si, SI_RATE_CONTROL1);
    c->nRateControl2 = si_u8(si, SI_RATE_CONTROL1 + 1);
    c->nFrameRate1 = si_u8(si, SI_FRAME_RATE1);
    c->nFrameRate2 = si_u8(si, SI_FRAME_RATE1 + 1);
    c->nFrameRate3 = si_u8(si, SI_FRAME_RATE1 + 2);
    // The three settings lie 12 bytes apart in the record, one per stream.
    c->meConfig1 = si_u8(si, SI_ME_CONFIG1);
    c->meConfig2 = si_u8(si, SI_ME_CONFIG1 + 12);
    c->meConfig3 = si_u8(si, SI_ME_CONFIG1 + 24);
    c->byte4062 = si_u8(si, SI_OPT4062);
    c->byte3854 = si_u8(si, SI_COMPOSITE_OUT);
    c->byte3819 = si_u8(si, SI_OPT3819);
    // Fills seven byte fields through one pointer, so in StreamConfig they must stay adjacent, of
    // type uint8_t, and in the record's order from SI_VS_ENABLE on.
    uint8_t *filters = &c->nVsEnable;
    for (int i = 0; i < 7; ++i)
        filters[i] = si_u8(si, SI_VS_ENABLE + i);
    c->byte3820 = si_u8(si, SI_OPT3820);
    c->audioenable = si_u8(si, SI_AUDIOENABLE);
    static const int audio[4] = {880, 882, 879, 890};
    for (int i = 0; i < 4; ++i)
        c->audio_bytes[i] = si_u8(si, audio[i]);
    c->nAudioRate = si_u8(si, SI_AUDIO_RATE);
    c->audio_bytes2[0] = si_u8(si, 889);
    c->audio_bytes2[1] = si_u8(si, 888);
    c->nCodecType1 = si_u8(si, SI_CODEC_TYPE1);
    c->nCodecType2 = si_u8(si, SI_CODEC_TYPE1 + 1);
    c->nCodecType3 = si_u8(si, SI_CODEC_TYPE1 + 2);
    c->nMpeg41bitrate = si_i32(si, SI_MPEG41_BITRATE);
    c->nMpeg42bitrate = si_i32(si, SI_MPEG42_BITRATE);
    for (int i = 0; i < 3; ++i) {
        // Width and height are pairs of 32-bit words: for i = 2 the width is at +16 and the height
        // at +20.
        c->width[i] = si_i32(si, SI_RES_WIDTH2 + 8 * i);
        c->height[i] = si_i32(si, SI_RES_WIDTH2 + 8 * i + 4);
    }
}

// Builds the command without running it, but changes c and the published settings all the same.
// The text is cut to size, terminator included, and the return value is 0 in every case.
int StartStreamCommand(StreamConfig *c, char *cmd, int size)
{
    Launch l = {c, std::string(), nullptr, nullptr};
    // Has to run before the mode is read: demo presets may replace it, and an invalid one becomes
    // 0.
    build_options(l);
    int mode = c->nVideocodecmode;
    const Layout *lay = &kLayouts[mode];
    // Taken from the base entry before a variant is chosen, which works because the mode 5 and
    // mode 8 variants carry the same flags as their base entries.
    FileMsgDrv_SetCodecFlags(lay->flags[0], lay->flags[1], lay->flags[2], lay->flags[3], lay->flags[4],
                             lay->flags[5]);
    // Mode 5 at resolution 2 exceeds its limit of 1 and falls back to 0. Doing this first also
    // sends mode 8 with resolution 4 or more to the resolution 0 command.
    if (c->nVideocodecres > lay->max_res) {
        fprintf(stderr, "Error: \nCODEC Resolution Error mode%d\n", mode);
        c->nVideocodecres = 0;
        FileMsgDrv_SetVideocodecres(0);
    }
    std::string line;
    if (mode == 8 && c->nVideocodecres == 0) {
        line = triple_h264_command(l);
        lay = c->nVsEnable ? &kMode8Vs : &kLayouts[8];
    } else {
        if (mode == 5 && c->nVideocodecres == 1)
            lay = &kMode5Res1;
        else if (mode == 8)
            lay = &kMode8Big;
        line = generic_command(l, *lay);
    }
    record_layout(l, *lay);
    snprintf(cmd, (size_t)size, "%s", line.c_str());
    return 0;
}

int StartStream(StreamConfig *cfg)
{
    char cmd[1024];
    StartStreamCommand(cfg, cmd, sizeof(cmd));
    printf("%s", cmd);
    // Pushes the printed command out before the framework, which shares the output, starts
    // writing.
    fflush(stdout);
    // The trailing & lets this return while the framework is still starting, so the 0 below does
    // not mean streams are up; WaitStreamReady finds that out.
    if (system(cmd) == -1)
        perror("StartStream");
    return 0;
}

// Polls for a frame up to 90 times with a 33 ms pause, about 3 seconds plus the time of the calls.
// Returns 0 once one arrives, and -1 on timeout, a bad stream number or a missing record.
int WaitStreamReady(int stream)
{
    const SysInfo *si = GetSysInfo();
    if (!si || stream < 0 || stream > 2)
        return -1;
    // Stream 1 keeps type 21. Stream 0 looks at the first codec type and stream 2 at the second,
    // and a value of 2 selects type 11 for either.
    unsigned type = 21;
    if (stream == 0)
        type = si_u8(si, SI_CODEC_TYPE1) == 2 ? 11 : 12;
    else if (stream == 2)
        type = si_u8(si, SI_CODEC_TYPE1 + 1) == 2 ? 11 : 21;
    for (int i = 0; i < 90; ++i) {
        AVFrameInfo info;
        memset(&info, 0, sizeof(info));
        // Set anew on each try so that stream 2, which also needs a word above 5, cannot pass on a
        // value left from the try before.
        info.word[0] = -1;
        int r = MarloDrv_GetAVData(type, -1, &info);
        if (r == 0 && (stream != 2 || info.word[0] > 5))
            return 0;
        usleep(33333);
    }
    return -1;
}
