// The system-control setters that nothing in the daemon calls, table-driven
// by kind: plain fields with their rules, batched groups and the few with
// steps of their own.
#include "sys_ctrl.h"

#include "cbb_env.h"
#include "file_msg_drv.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "sys_ctrl_internal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Applies a setting chosen by number: SysCtrl_Set routes it to a table row, a counted group or a
// function of its own. Table rows share set_plain, whose flags decide the order of store and
// command and what an unchanged value does. Group members store their field and count the call,
// and the group's send function later builds one record from the stored fields. On-screen text and
// regions of interest work the same way with one group per stream entry. Changes that need the
// streams reconfigured raise flag 0 through SysBusy_SetFlag0.
typedef int (*IntSetter)(int);

// Flags of a table row, combined with a bitwise or. CMD_FIRST makes set_plain return early, so
// RET0, CMD_IF_CHANGED, NO_CMD and RESTART have no effect beside it.
enum {
    ON_CHANGE = 1,      // an unchanged value returns 0, nothing sent
    CMD_FIRST = 2,      // command, then the field
    RET0 = 4,           // returns 0 whatever the command answers
    CMD_IF_CHANGED = 8, // the field always, the command only on change
    NO_CMD = 16,
    RESTART = 32,       // a successful change reconfigures the streams
    WORD = 64,          // the command carries a word (else a byte)
};

// Offset of a member, nested ones included, from the start of the system-data record.
#define SI_OFF(m) offsetof(SysInfo, m)

// One setting that needs no code of its own. The offset lets set_plain compare the stored byte
// without knowing the field.
struct PlainRow {
    int param;
    IntSetter set;
    size_t off; // the 8-bit field
    int cmd;
    unsigned flags;
    int lo, hi; // clamp when lo < hi
};

// A parameter without a row here falls through to set_special. Bounds of 0, 0 switch the clamp
// off, and rows with NO_CMD carry command 0 as a filler.
const PlainRow kPlain[] = {
    {SC_OPT3730, FileMsgDrv_SetOpt3730, SI_OFF(lan_config.opt3730), 38, ON_CHANGE, 0, 0},
    {SC_OPT3728, FileMsgDrv_SetOpt3728, SI_OFF(lan_config.opt3728), 13, CMD_FIRST, 0, 0},
    {SC_DAYTIME, FileMsgDrv_SetDayTime, SI_OFF(lan_config.nDayTime), 14, CMD_FIRST, 0, 0},
    {SC_BRIGHTNESS, FileMsgDrv_SetBrightness, SI_OFF(lan_config.nBrightness), 15, CMD_FIRST, 0, 0},
    {SC_CONTRAST, FileMsgDrv_SetContrast, SI_OFF(lan_config.nContrast), 18, CMD_FIRST, 0, 0},
    {SC_SATURATION, FileMsgDrv_SetSaturation, SI_OFF(lan_config.nSaturation), 19, CMD_FIRST, 0, 0},
    {SC_OPT3819, FileMsgDrv_SetOpt3819, SI_OFF(lan_config.opt3819), 50, ON_CHANGE | RET0, 0, 0},
    {SC_OPT3864, FileMsgDrv_SetOpt3864, SI_OFF(lan_config.opt3864), 34, ON_CHANGE | RET0, 0, 0},
    {SC_JPEGQUALITY, FileMsgDrv_SetJpegQuality, SI_OFF(lan_config.nJpegQuality), 24, ON_CHANGE | CMD_FIRST | WORD,
     2, 97},
    {SC_OPT3816, FileMsgDrv_SetOpt3816, SI_OFF(lan_config.opt3816), 26, ON_CHANGE | CMD_FIRST | WORD, 0, 0},
    {SC_IMAGE2A, FileMsgDrv_SetImage2A, SI_OFF(lan_config.nImage2A), 32, ON_CHANGE, 0, 0},
    {SC_IMAGE2ATYPE, FileMsgDrv_SetImage2AType, SI_OFF(lan_config.nImage2AType), 33, ON_CHANGE, 0, 0},
    {SC_OPT4062, FileMsgDrv_SetOpt4062, SI_OFF(net_config.opt4062), 37, CMD_FIRST, 0, 0},
    {SC_OPT3820, FileMsgDrv_SetOpt3820, SI_OFF(lan_config.opt3820), 36, CMD_IF_CHANGED, 0, 0},
    {SC_OPT3850, FileMsgDrv_SetOpt3850, SI_OFF(lan_config.opt3850), 57, 0, 0, 0},
    {SC_OPT3853, FileMsgDrv_SetOpt3853, SI_OFF(lan_config.opt3853), 0, ON_CHANGE | NO_CMD, 0, 0},
    {SC_COMPOSITEOUT, FileMsgDrv_SetCompositeOut, SI_OFF(lan_config.nCompositeOut), 55, CMD_FIRST, 0, 0},
    {SC_AUDIOCODEC, FileMsgDrv_SetOpt880, SI_OFF(audio_config.opt880), 0, ON_CHANGE | NO_CMD | RESTART, 0, 0},
    {SC_AUDIOSAMPLERATE, FileMsgDrv_SetOpt881, SI_OFF(audio_config.opt881), 0, ON_CHANGE | NO_CMD | RESTART, 0, 0},
    {SC_OPT888, FileMsgDrv_SetOpt888, SI_OFF(audio_config.opt888), 69, CMD_FIRST, 1, 100},
};

// Reads a single byte, so a row's offset must name an 8-bit field; for a wider one the change test
// would see only part of the value.
uint8_t byte_at(const SysInfo *si, size_t off) { return reinterpret_cast<const uint8_t *>(si)[off]; }

int send(const PlainRow &row, int v)
{
    return (row.flags & WORD) ? MarloDrv_SendWord(row.cmd, v) : MarloDrv_SendByte(row.cmd, v);
}

int set_plain(SysInfo *si, const PlainRow &row, int v)
{
    // Clamping comes before the change test: a JPEG quality of 100 becomes 97, and if 97 is
    // already stored nothing is sent.
    if (row.lo < row.hi)
        v = SysCtrl_Clamp(row.lo, v, row.hi);
    // Only the low byte is compared, as that is the width of the field: 256 counts as unchanged
    // against a stored 0.
    bool changed = byte_at(si, row.off) != (uint8_t)v;
    if ((row.flags & ON_CHANGE) && !changed)
        return 0;
    if (row.flags & CMD_FIRST) {
        // The command's result is dropped here; the caller gets the accessor's.
        send(row, v);
        return row.set(v);
    }
    // In this order a refused store stops everything after it, so the framework is not told a
    // value that the record did not take.
    int r = row.set(v);
    if (r != 0)
        return r;
    if ((row.flags & RESTART) && changed)
        SysBusy_SetFlag0();
    if ((row.flags & NO_CMD) || ((row.flags & CMD_IF_CHANGED) && !changed))
        return 0;
    int c = send(row, v);
    // Without RET0 the caller gets the framework's answer, even though the field is already
    // stored.
    return (row.flags & RET0) ? 0 : c;
}

// Switches between day and night and clears the frame rates that belonged to the previous setting.
int set_day_night(SysInfo *si, int v)
{
    if (si->lan_config.nDayNight == (uint8_t)v)
        return 0;
    int r = FileMsgDrv_SetDayNight(v);
    if (r != 0)
        return r;
    MarloDrv_SendByte(12, v);
    // Both the requested and the effective rate of the three streams go to 0, matching the zero
    // rates sent to the framework below.
    const IntSetter rates[] = {FileMsgDrv_SetFrameRate1, FileMsgDrv_SetFrameRate2, FileMsgDrv_SetFrameRate3,
                               FileMsgDrv_SetFrameRateVal1, FileMsgDrv_SetFrameRateVal2,
                               FileMsgDrv_SetFrameRateVal3};
    for (IntSetter s : rates)
        s(0);
    MarloDrv_SetFramerate(0, 0);
    MarloDrv_SetFramerate(1, 0);
    // Only the answer to this last command reaches the caller.
    return MarloDrv_SetFramerate(2, 0);
}

int set_demo_cfg(SysInfo *si, int v)
{
    if (si->lan_config.nDemoCfg == (uint8_t)v)
        return 0;
    int r = FileMsgDrv_SetDemoCfg(v);
    if (r != 0)
        return r;
    // Turning the setting off also restores a fixed set of defaults for filters, bit rates and
    // video layout. They are only stored here, with no command for each; a non-zero value leaves
    // those fields alone.
    if (v == 0) {
        const struct {
            IntSetter set;
            int value;
        } layout[] = {
            {FileMsgDrv_SetVsEnable, 0},          {FileMsgDrv_SetLdcEnable, 0},     {FileMsgDrv_SetVnfEnable, 0},
            {FileMsgDrv_SetVnfMode, 5},           {FileMsgDrv_SetVnfStrength, 0},   {FileMsgDrv_SetGlbceMode, 1},
            {FileMsgDrv_SetGlbceStrength, 1},     {FileMsgDrv_SetMpeg41Bitrate, 8000000},
            {FileMsgDrv_SetMpeg42Bitrate, 5000000}, {FileMsgDrv_SetVideocodecmode, 8},
            {FileMsgDrv_SetVideocodecres, 0},     {FileMsgDrv_SetVideocodeccombo, 0},
            {FileMsgDrv_SetVideomode, 2},
        };
        for (const auto &l : layout)
            l.set(l.value);
    }
    // Raised after the defaults are written, so that a reconfiguration finds them in the record.
    SysBusy_SetFlag0();
    return 0;
}

int set_cmd27(int v)
{
    static std::atomic<int> calls{0};
    // Calls are counted over the life of the process: the first three return v unchanged, the
    // fourth sends the command with the constant 1, and then the cycle repeats. The value passed
    // in is never sent.
    if (calls.fetch_add(1, std::memory_order_relaxed) % 4 == 3)
        return MarloDrv_SendWord(27, 1);
    return v;
}

// Audio bit rate by codec (SI 880), sample-rate index (SI 881) and the
// bit-rate index; -1 when the index is outside the codec's table.
int audio_bitrate_for(const AudioConfig &a, int index)
{
    static const int first[] = {24000, 36000, 48000, 32000, 48000, 64000};
    static const int second[] = {64000, 128000};
    bool codec1 = a.opt880 == 1;
    // Codec 1 has three rates for each sample-rate index: opt881 1 with index 2 gives slot 5,
    // which is 64000. The other table has one step per index: opt881 1 with index 0 gives 128000.
    int slot = codec1 ? 3 * a.opt881 + index : a.opt881 + index;
    // A negative index needs its own test, because a sample-rate index of 1 would lift -1 to slot
    // 2, which exists in the first table.
    if (index < 0 || slot < 0 || slot >= (codec1 ? 6 : 2))
        return -1;
    return codec1 ? first[slot] : second[slot];
}

// Codec 1 also tells the framework the new rate.
int set_audio_bitrate(SysInfo *si, int index)
{
    int rate = audio_bitrate_for(si->audio_config, index);
    // An index without a rate leaves both the framework and the record untouched.
    if (rate < 0)
        return -1;
    if (si->audio_config.opt880 == 1)
        MarloDrv_SendWord(21, rate);
    int r = FileMsgDrv_SetAudiobitrate(rate);
    // The index is stored only after the rate was accepted, and it is what SysCtrl_SendComposite
    // uses later to find the rate again.
    return r != 0 ? r : FileMsgDrv_SetOpt882(index);
}

int set_amixer_volume(int v, bool input)
{
    // The device version decides between addressing the mixer control by name and by number.
    bool ver = Check_device_version() != 0;
    char cmd[64];
    if (input)
        snprintf(cmd, sizeof(cmd), ver ? "amixer sset 'PGA' %d" : "amixer cset numid=15 %d", v * (ver ? 119 : 127) / 100);
    else
        snprintf(cmd, sizeof(cmd), ver ? "amixer sset 'PCM' %d" : "amixer cset numid=1 %d", v * 127 / 100);
    jxtr_system(cmd);
    // The record keeps the percentage, not the scaled mixer value.
    return input ? FileMsgDrv_SetAudioinvolume(v) : FileMsgDrv_SetAudiooutvolume(v);
}

// Keeps the audio input bytes consistent with SI 876 and SI 878.
int audio_consistency(SysInfo *si)
{
    AudioConfig &a = si->audio_config;
    // With opt876 at zero the audio input is off, and all three dependent fields are cleared.
    if (!a.opt876) {
        FileMsgDrv_SetAudioenable(0);
        FileMsgDrv_SetOpt3857(0);
        return FileMsgDrv_SetOpt889(0);
    }
    // opt878 at 1 switches audioenable off and clears opt889 but leaves opt3857 as it is; any
    // other value switches audioenable on and leaves opt889 alone.
    if (a.opt878 == 1) {
        FileMsgDrv_SetAudioenable(0);
        FileMsgDrv_SetOpt889(0);
    } else {
        FileMsgDrv_SetAudioenable(1);
    }
    // Tested separately from the branch above: 0 clears opt3857, while values above 1 keep both
    // opt889 and opt3857.
    if (a.opt878 == 0)
        FileMsgDrv_SetOpt3857(0);
    return 0;
}

// ---- groups ----

std::atomic<int> g_audio_flag{0};

// The audio group needs a send function like the others but has no command; its members raise
// g_audio_flag instead.
void send_nothing(int) {}

void send_face(int)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return;
    const FaceConfig &f = si->face_config;
    // The words follow the order of the SC_FD_ENABLE to SC_MASKOPTIONS parameters, each byte
    // widened to 32 bits.
    const int32_t rec[12] = {f.nFdEnable,    f.nFdX,         f.nFdY,        f.nFdW,
                             f.nFdH,         f.nFdConfLevel, f.nFdDirection, f.nFrEnable,
                             f.nFrConfLevel, f.nFrDatabase,  f.nPrivacyMask, f.nMaskOptions};
    MarloDrv_SendRecord(25, rec, sizeof(rec));
}

void send_vnf(int)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return;
    // The two commands are independent: modes above 2 send the nLdcEnable word, and a non-zero
    // nFilterMode sends the filter record, so one batch can produce both, either or none.
    if (si->nVnfMode > 2)
        MarloDrv_SendWord(67, si->nLdcEnable);
    if (si->lan_config.nFilterMode != 0) {
        const int32_t rec[3] = {si->nVnfEnable, si->nVnfMode, si->nVnfStrength};
        MarloDrv_SendRecord(68, rec, sizeof(rec));
    }
}

void send_glbce(int)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return;
    // The first word is an on/off flag derived from the mode: mode 2 is sent as 1, 2 and the
    // strength.
    const int32_t rec[3] = {si->nGlbceMode != 0, si->nGlbceMode, si->nGlbceStrength};
    MarloDrv_SendRecord(71, rec, sizeof(rec));
}

void send_opt3821(int)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return;
    const uint8_t *o = si->lan_config.opt3821;
    // The second and third bytes change places on the way into the record, so it does not follow
    // the parameter order.
    const int32_t rec[4] = {o[0], o[2], o[1], o[3]};
    MarloDrv_SendRecord(40, rec, sizeof(rec));
}

// The leading number is how many calls make up a batch and has to match the number of parameters
// that group_member routes to the group.
CtrlGroup g_audio_group = {2, send_nothing, 0};
CtrlGroup g_face_group = {12, send_face, 0};
CtrlGroup g_vnf_group = {5, send_vnf, 0};
CtrlGroup g_glbce_group = {2, send_glbce, 0};
CtrlGroup g_opt3821_group = {4, send_opt3821, 0};

// A member write that only happens on change; true when it changed.
bool write_if_changed(uint8_t stored, IntSetter set, int v, int *r)
{
    // A false result has two meanings, unchanged with *r at 0 or refused with *r non-zero, so
    // callers have to return *r and not rely on the flag alone.
    if (stored == (uint8_t)v) {
        *r = 0;
        return false;
    }
    *r = set(v);
    return *r == 0;
}

int vnf_member(SysInfo *si, int param, int v)
{
    int r = 0;
    switch (param) {
    case SC_VS_ENABLE:
        // A change here raises flag 0 as well as being stored; an unchanged or refused value does
        // not.
        if (write_if_changed(si->nVsEnable, FileMsgDrv_SetVsEnable, v, &r))
            SysBusy_SetFlag0();
        return r;
    case SC_LDC_ENABLE:
        if (write_if_changed(si->nLdcEnable, FileMsgDrv_SetLdcEnable, v, &r))
            SysBusy_SetFlag0();
        return r;
    case SC_VNF_ENABLE:
        write_if_changed(si->nVnfEnable, FileMsgDrv_SetVnfEnable, v, &r);
        return r;
    case SC_VNF_MODE: {
        // Taken before the write so that the old mode is the one compared. Only crossing the
        // boundary at 3 raises flag 0: going from 2 to 3 does, from 3 to 4 does not. send_vnf uses
        // the same boundary.
        bool was_high = si->nVnfMode >= 3;
        if (write_if_changed(si->nVnfMode, FileMsgDrv_SetVnfMode, v, &r) && was_high != ((uint8_t)v >= 3))
            SysBusy_SetFlag0();
        return r;
    }
    default:
        return FileMsgDrv_SetVnfStrength(v);
    }
}

int glbce_member(SysInfo *si, int param, int v)
{
    if (param == SC_GLBCE_STRENGTH)
        return FileMsgDrv_SetGlbceStrength(v);
    int r = 0;
    // As with the filter mode, only a switch between off and on raises flag 0; moving from mode 1
    // to 2 is just stored.
    bool was_on = si->nGlbceMode != 0;
    if (write_if_changed(si->nGlbceMode, FileMsgDrv_SetGlbceMode, v, &r) && was_on != ((uint8_t)v != 0))
        SysBusy_SetFlag0();
    return r;
}

int audio_member(SysInfo *si, int param, int v)
{
    uint8_t stored = param == SC_OPT876 ? si->audio_config.opt876 : si->audio_config.opt878;
    int r = 0;
    // The flag marks a real change of either field; writing the stored value again leaves it
    // alone.
    if (write_if_changed(stored, param == SC_OPT876 ? FileMsgDrv_SetOpt876 : FileMsgDrv_SetOpt878, v, &r))
        g_audio_flag.store(1, std::memory_order_relaxed);
    return r;
}

// Indexed by the distance from SC_FD_ENABLE, so the order must follow SysCtrlParam. The same holds
// for the four setters below, counted from SC_OPT3821.
const IntSetter kFaceSetters[12] = {
    FileMsgDrv_SetFdEnable,    FileMsgDrv_SetFdX,        FileMsgDrv_SetFdY,         FileMsgDrv_SetFdW,
    FileMsgDrv_SetFdH,         FileMsgDrv_SetFdConfLevel, FileMsgDrv_SetFdDirection, FileMsgDrv_SetFrEnable,
    FileMsgDrv_SetFrConfLevel, FileMsgDrv_SetFrDatabase, FileMsgDrv_SetPrivacyMask, FileMsgDrv_SetMaskOptions};
const IntSetter kOpt3821Setters[4] = {FileMsgDrv_SetOpt3821, FileMsgDrv_SetOpt3822, FileMsgDrv_SetOpt3823,
                                      FileMsgDrv_SetOpt3824};

// Group members: the member's own step (null record: -1), then the count.
int group_member(SysInfo *si, int param, int v)
{
    CtrlGroup *g;
    int r = -1;
    // The ranges rely on the members of a group being neighbours in SysCtrlParam; a parameter
    // inserted between them would be sent to the wrong setter.
    if (param >= SC_OPT876 && param <= SC_OPT878) {
        g = &g_audio_group;
        r = si ? audio_member(si, param, v) : -1;
    } else if (param >= SC_FD_ENABLE && param <= SC_MASKOPTIONS) {
        g = &g_face_group;
        r = kFaceSetters[param - SC_FD_ENABLE](v);
    } else if (param >= SC_VS_ENABLE && param <= SC_VNF_STRENGTH) {
        g = &g_vnf_group;
        r = si ? vnf_member(si, param, v) : -1;
    } else if (param >= SC_GLBCE_MODE && param <= SC_GLBCE_STRENGTH) {
        g = &g_glbce_group;
        r = si ? glbce_member(si, param, v) : -1;
    } else {
        g = &g_opt3821_group;
        r = kOpt3821Setters[param - SC_OPT3821](v);
    }
    // Failed and unchanged members count too, which keeps a batch in step with the number of calls
    // made.
    ctrl_group_count(*g);
    return r;
}

int set_special(SysInfo *si, int param, int v)
{
    switch (param) {
    case SC_DAYNIGHT:
        return set_day_night(si, v);
    case SC_DEMOCFG:
        return set_demo_cfg(si, v);
    case SC_CMD35:
        // Passed straight to the framework; nothing is stored and the answer is not reported.
        MarloDrv_SendByte(35, v);
        return 0;
    case SC_AUDIOBITRATE:
        return set_audio_bitrate(si, v);
    case SC_AUDIOINVOLUME:
        return set_amixer_volume(v, true);
    case SC_AUDIOOUTVOLUME:
        return set_amixer_volume(v, false);
    default: { // SC_AUDIOENABLE, SC_OPT889, SC_OPT3857
        const IntSetter set = param == SC_AUDIOENABLE ? FileMsgDrv_SetAudioenable
                              : param == SC_OPT889    ? FileMsgDrv_SetOpt889
                                                      : FileMsgDrv_SetOpt3857;
        int r = set(v);
        // The step runs after the store and may overrule it: setting SC_AUDIOENABLE to 1 while
        // opt876 is 0 ends with the field back at 0.
        return r != 0 ? r : audio_consistency(si);
    }
    }
}

} // namespace

int SysCtrl_Set(int param, int v)
{
    if (param < 0 || param >= SC_PARAM_COUNT)
        return -1;
    SysInfo *si = FileMsgDrv_View();
    // From SC_OPT876 on, everything belongs to a group except the three audio fields, which take
    // the ordinary path. Groups go before the record test so that their calls are counted even
    // without a record.
    if (param >= SC_OPT876 && param != SC_AUDIOENABLE && param != SC_OPT889 && param != SC_OPT3857)
        return group_member(si, param, v);
    // Needs no record, so it is handled before the test for one.
    if (param == SC_CMD27)
        return set_cmd27(v);
    if (!si)
        return -1;
    for (const PlainRow &row : kPlain)
        if (row.param == param)
            return set_plain(si, row, v);
    // Reached only by parameters without a table row, and with a record present, so the functions
    // behind it may use si without a test.
    return set_special(si, param, v);
}

int SysCtrl_SetSnapname(const char *text, int length)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    int r = FileMsgDrv_SetSnapname(text, length);
    // The name is stored in every case, but the framework hears of it only while opt3586 is 3.
    if (r != 0 || si->smtp_config.opt3586 != 3)
        return r;
    return MarloDrv_SendText56(text, length);
}

// ---- per-stream groups ----

namespace {

void send_osd(int k)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return;
    const OsdConfig &o = si->osd_config[k];
    // nDetailInfo leads the record although it is the last field of SysCtrl_SetOsd. Words 7 to 12
    // start at zero and receive the text.
    int32_t rec[13] = {o.nDetailInfo, o.nDateStampEnable, o.nTimeStampEnable, o.nLogoEnable,
                       o.nLogoPosition, o.nTextPosition, o.nTextEnable};
    // Six words remain, 24 bytes, so overlaytext must not grow past that without enlarging the
    // record.
    memcpy(&rec[7], o.overlaytext, sizeof(o.overlaytext));
    MarloDrv_SendRecord(52 + k, rec, sizeof(rec));
}

void send_roi(int k)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return;
    const RoiConfig &c = si->roi_config[k];
    // Layout of the 16 words: the count, then five words for each of the three rectangles.
    int32_t rec[16] = {(int32_t)(c.nRoiCount & 0xFF)};
    for (int i = 0; i < 3; ++i) {
        const RoiRect &r = c.roi[i];
        const int32_t words[5] = {r.x, r.y, r.width, r.height, 2};
        // Rectangle i starts at word 1 + 5i, so the last one fills words 11 to 15. The fifth word
        // of a rectangle is the constant 2 and has no setter.
        memcpy(&rec[1 + 5 * i], words, sizeof(words));
    }
    MarloDrv_SetRoi(k, rec);
}

// Eight calls are the seven byte fields plus the text; thirteen are the enable plus four words for
// each of three rectangles.
CtrlGroup g_osd[3] = {{8, send_osd, 0}, {8, send_osd, 1}, {8, send_osd, 2}};
CtrlGroup g_roi[3] = {{13, send_roi, 0}, {13, send_roi, 1}, {13, send_roi, 2}};

// The setter names carry the suffixes 1 to 3 for stream entries 0 to 2. The order here defines the
// field numbers of SysCtrl_SetOsd.
#define OSD_SETTERS(s)                                                                                         \
    {                                                                                                          \
        FileMsgDrv_SetDateStampEnable##s, FileMsgDrv_SetTimeStampEnable##s, FileMsgDrv_SetLogoEnable##s,      \
            FileMsgDrv_SetLogoPosition##s, FileMsgDrv_SetTextPosition##s, FileMsgDrv_SetTextEnable##s,        \
            FileMsgDrv_SetDetailInfo##s                                                                        \
    }
const IntSetter kOsdSetters[3][7] = {OSD_SETTERS(1), OSD_SETTERS(2), OSD_SETTERS(3)};
int (*const kOsdText[3])(const void *, int) = {FileMsgDrv_SetOverlaytext1, FileMsgDrv_SetOverlaytext2,
                                               FileMsgDrv_SetOverlaytext3};

#define ROI_RECT(s, i) FileMsgDrv_SetRoi##s##X##i, FileMsgDrv_SetRoi##s##Y##i, FileMsgDrv_SetRoi##s##W##i, FileMsgDrv_SetRoi##s##H##i
// The expansion yields the numbering 1 + 4i + j: field 7 is the width of the second rectangle.
#define ROI_SETTERS(s) {FileMsgDrv_SetRoiEnable##s, ROI_RECT(s, 1), ROI_RECT(s, 2), ROI_RECT(s, 3)}
const IntSetter kRoiSetters[3][13] = {ROI_SETTERS(1), ROI_SETTERS(2), ROI_SETTERS(3)};

} // namespace

int SysCtrl_SetOsd(int k, int field, int v)
{
    if (k < 0 || k > 2 || field < 0 || field > 6)
        return -1;
    int r = kOsdSetters[k][field](v);
    // Counted whatever the setter returned; only an index out of range leaves the count alone.
    ctrl_group_count(g_osd[k]);
    return r;
}

int SysCtrl_SetOsdText(int k, const char *text, int length)
{
    if (k < 0 || k > 2)
        return -1;
    int r = kOsdText[k](text, length);
    // The text shares the group of the byte fields and is the eighth call of a batch, so leaving
    // it out leaves the batch one short.
    ctrl_group_count(g_osd[k]);
    return r;
}

int SysCtrl_SetRoi(int k, int field, int v)
{
    if (k < 0 || k > 2 || field < 0 || field > 12)
        return -1;
    int r = kRoiSetters[k][field](v);
    ctrl_group_count(g_roi[k]);
    return r;
}

int SysCtrl_SendComposite(void)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    const AudioConfig &a = si->audio_config;
    // The rate is worked out from the stored index rather than read back; an index that fits no
    // rate is sent as 0 below.
    int rate = audio_bitrate_for(a, a.opt882);
    // The order of the words is fixed by the command. The audio word is 0 when opt878 is 1, in
    // line with audio_consistency, and the sample rate is sent in hertz, 16000 for any non-zero
    // opt881 and 8000 for zero.
    const int32_t rec[15] = {si->lan_config.nDemoCfg,
                             si->lan_config.nVideomode,
                             si->lan_config.nImage2A,
                             si->lan_config.nImage2AType,
                             si->codec_advconfig[0].meConfig,
                             si->codec_advconfig[1].meConfig,
                             a.opt878 != 1 ? a.opt876 : 0,
                             a.opt881 ? 16000 : 8000,
                             a.opt880,
                             rate < 0 ? 0 : rate,
                             si->nVsEnable ? 1 : 0,
                             si->nLdcEnable ? 1 : 0,
                             si->nVnfEnable ? 1 : 0,
                             si->nVnfEnable ? 1 : 0,
                             0};
    return MarloDrv_SendRecord(64, rec, sizeof(rec));
}

int SysCtrl_Read21(void) { return FileMsgDrv_Request21(); }
int SysCtrl_Read22(void) { return FileMsgDrv_Request22(); }
