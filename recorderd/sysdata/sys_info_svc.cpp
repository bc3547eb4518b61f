/*
 * Thin service functions over the system-data record and the file message driver: getters hand out
 * pointers into the record, and simple setters pass on the driver's result. Two kinds of settings
 * arrive as runs of calls, and the counters in g_svc tell when a run is complete. The third codec
 * call derives the codec mode from video mode and combination, fills in the stream types and sends
 * the video mode on; the second time-zone call applies the zone. The remaining services restore
 * image defaults, move an early clock forward and check the profile list.
 */
#include "sys_info_svc.h"

#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "sys_ctrl.h"
#include "sys_info.h"

#include "platform/wallclock.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

enum { CODEC_H264 = 0, CODEC_MPEG4 = 1, CODEC_MJPEG = 2, CODEC_NONE = 3 };
enum { CODEC_GROUP_CALLS = 3, TZ_PAIR_CALLS = 2, MARLO_VIDEO_MODE = 72 };
enum { TZ_KIND_DAYLIGHT = 0, TZ_KIND_ZONE = 1, IMAGE_DEFAULT_LEVEL = 128, RESET_YEAR = 2012 };

// The layer's own counters (the two stream-restart flags live with the
// environment's busy flags). Nothing that runs in the daemon uses them.
struct SvcState {
    // Daylight and zone calls in the current pair; the call that brings it to 2 can end the pair.
    uint8_t tz_calls;
    // Raised when a call of the pair brings a value that differs from the record; read and cleared
    // when the pair ends.
    uint8_t tz_changed;
    int32_t spare[8];
    // Group calls since the last codec restart, whichever of the three setters they came through.
    int32_t codec_changes;
};
SvcState g_svc;

// Streams 1 to 3 by codec mode; row 0 serves every mode outside 1..9.
const uint8_t kCodecCombo[10][3] = {
    {CODEC_H264, CODEC_NONE, CODEC_NONE},   {CODEC_MPEG4, CODEC_NONE, CODEC_NONE},
    {CODEC_MJPEG, CODEC_NONE, CODEC_NONE},  {CODEC_H264, CODEC_MJPEG, CODEC_NONE},
    {CODEC_MPEG4, CODEC_MJPEG, CODEC_NONE}, {CODEC_H264, CODEC_H264, CODEC_NONE},
    {CODEC_MPEG4, CODEC_MPEG4, CODEC_NONE}, {CODEC_H264, CODEC_MPEG4, CODEC_NONE},
    {CODEC_H264, CODEC_H264, CODEC_MJPEG},  {CODEC_MPEG4, CODEC_MPEG4, CODEC_MJPEG},
};

// One call of the codec-change group; the last of three reapplies.
int codec_group_step(int (*store)(int), int v)
{
    // Counted before the store and whatever it returns, so a refused value still moves the group
    // towards its third call.
    ++g_svc.codec_changes;
    int r = store(v);
    // The restart must follow the store, because it reads the record again to work out the mode.
    // Its own result is dropped; the caller gets the store's.
    if (g_svc.codec_changes == CODEC_GROUP_CALLS)
        SysInfo_RestartCodecs();
    return r;
}

bool carries_mjpeg(const LanConfig &l)
{
    return l.nCodecType1 == CODEC_MJPEG || l.nCodecType2 == CODEC_MJPEG || l.nCodecType3 == CODEC_MJPEG;
}

// The paired call's own field: 0 when unchanged, else the store's result.
int tz_store(const SysInfo *si, int kind, int value)
{
    int cur = kind == TZ_KIND_DAYLIGHT ? si->net_config.daylight : si->net_config.timezone;
    if (value == cur)
        return 0;
    // Noted before the store, so the flag stands for a differing value, not for a successful
    // write.
    g_svc.tz_changed = 1;
    return kind == TZ_KIND_DAYLIGHT ? FileMsgDrv_SetDaylight(value) : FileMsgDrv_SetTimezone(value);
}

} // namespace

// ---- getters ----

#define SYSINFO_GETTER(type, name, expr)    \
    type *SysInfo_Get##name(void)           \
    {                                       \
        SysInfo *si = GetSysInfo();         \
        return si ? (type *)(expr) : nullptr; \
    }
// The expression is pasted into a body where si is the local record pointer. Array fields decay to
// a pointer by themselves, while the single numbers further down need the address operator.
SYSINFO_GETTER(uint8_t, Mac, si->net_config.mac)
SYSINFO_GETTER(uint8_t, Ip, si->net_config.ip)
SYSINFO_GETTER(uint8_t, Gateway, si->net_config.gateway)
SYSINFO_GETTER(uint8_t, Netmask, si->net_config.netmask)
SYSINFO_GETTER(char, FtpServerIp, si->ftp_config.ftp_server)
SYSINFO_GETTER(char, FtpUsername, si->ftp_config.ftp_user)
SYSINFO_GETTER(char, FtpPassword, si->ftp_config.ftp_password)
SYSINFO_GETTER(char, FtpFoldername, si->ftp_config.ftp_folder)
SYSINFO_GETTER(int32_t, FtpImageAmount, &si->ftp_config.ftp_image_amount)
SYSINFO_GETTER(int32_t, FtpPid, &si->ftp_config.ftp_pid)
SYSINFO_GETTER(uint16_t, FtpPort, &si->ftp_config.ftp_port)
#undef SYSINFO_GETTER

// ---- FTP setters ----

int SysInfo_SetFtpFqdn(const void *text, int length) { return FileMsgDrv_SetFtpServer(text, length); }
int SysInfo_SetFtpUsername(const void *text, int length) { return FileMsgDrv_SetFtpUser(text, length); }
int SysInfo_SetFtpPassword(const void *text, int length) { return FileMsgDrv_SetFtpPassword(text, length); }
int SysInfo_SetFtpFoldername(const void *text, int length) { return FileMsgDrv_SetFtpFolder(text, length); }
int SysInfo_SetFtpImageAmount(int value) { return FileMsgDrv_SetFtpImageAmount(value); }
int SysInfo_SetFtpPid(int value) { return FileMsgDrv_SetFtpPid(value); }
int SysInfo_SetFtpPort(int value) { return FileMsgDrv_SetFtpPort(value); }

// ---- codecs ----

int SysInfo_SetCodecCombo(unsigned mode)
{
    SysInfo *si = GetSysInfo();
    if (!si)
        return -1;
    // The parameter is unsigned, so a negative number from a caller turns into a large one and
    // also lands in row 0. The types are written straight into the record, without a driver call.
    const uint8_t *c = kCodecCombo[mode <= 9 ? mode : 0];
    si->lan_config.nCodecType1 = c[0];
    si->lan_config.nCodecType2 = c[1];
    si->lan_config.nCodecType3 = c[2];
    return 0;
}

int SysInfo_ApplyCodecCombo(int combo)
{
    SysInfo *si = GetSysInfo();
    if (!si)
        return -1;
    int vm = si->lan_config.nVideomode;
    // The video mode shifts the combination to its table rows: combination 0 in video mode 1 gives
    // 3 (H.264 and Motion JPEG), combination 1 in video mode 2 gives 9 (two MPEG-4 streams and
    // Motion JPEG). The cast keeps the low 8 bits, so a sum of 258 would become 2.
    int mode = (uint8_t)(vm == 1 ? combo + 3 : vm == 2 ? combo + 8 : combo);
    if (mode == si->lan_config.nVideocodecmode)
        return 0;
    int r = FileMsgDrv_SetVideocodecmode(mode);
    // The first stream-restart flag goes up only for a mode that differs and that the driver
    // accepted.
    if (r == 0)
        SysBusy_SetFlag0();
    return r;
}

int SysInfo_RestartCodecs(void)
{
    SysInfo *si = GetSysInfo();
    if (!si)
        return -1;
    // The order matters: the count restarts for the next group, then the mode is derived and
    // stored, and only then are the stream types looked up from the mode now in the record.
    g_svc.codec_changes = 0;
    SysInfo_ApplyCodecCombo(si->lan_config.nVideocodeccombo);
    SysInfo_SetCodecCombo(si->lan_config.nVideocodecmode);
    // With no Motion JPEG stream among the three, these options are zeroed. Mode 5 (H.264 twice)
    // clears them; mode 3 (H.264 and Motion JPEG) leaves them as they are.
    if (!carries_mjpeg(si->lan_config)) {
        FileMsgDrv_SetOpt2203(0);
        FileMsgDrv_SetOpt3584(0);
        FileMsgDrv_SetOpt3582(0);
    }
    MarloDrv_SendByte(MARLO_VIDEO_MODE, si->lan_config.nVideomode);
    return 0;
}

int SysInfo_SetVideoMode(int v) { return codec_group_step(FileMsgDrv_SetVideomode, v); }
int SysInfo_SetCodecComboSel(int v) { return codec_group_step(FileMsgDrv_SetVideocodeccombo, v); }

int SysInfo_SetCodecRes(int v)
{
    SysInfo *si = GetSysInfo();
    if (!si)
        return -1;
    // An unchanged resolution is counted too; otherwise a group that keeps its resolution would
    // never reach the third call.
    ++g_svc.codec_changes;
    int r = 0;
    if (v != si->lan_config.nVideocodecres) {
        r = FileMsgDrv_SetVideocodecres(v);
        SysBusy_SetFlag0();
    }
    if (g_svc.codec_changes == CODEC_GROUP_CALLS)
        SysInfo_RestartCodecs();
    return r;
}

// ---- time zone ----

int SysInfo_SetTimeZonePart(int kind, int value)
{
    SysInfo *si = GetSysInfo();
    if (!si)
        return -1;
    // Example: an unchanged daylight value makes the count 1 and returns 0; a new zone then makes
    // it 2, is stored and leads on to the link step below.
    if (kind == TZ_KIND_DAYLIGHT || kind == TZ_KIND_ZONE) {
        ++g_svc.tz_calls;
        int r = tz_store(si, kind, value);
        if (r == -1 || g_svc.tz_calls != TZ_PAIR_CALLS)
            return r;
    } else if (g_svc.tz_calls != TZ_PAIR_CALLS) {
        return 0;
    }
    g_svc.tz_calls = 0;
    // A pair in which both values matched the record ends here, with the count already back at 0
    // and the zone not applied again.
    if (!g_svc.tz_changed)
        return 0;
    g_svc.tz_changed = 0;
    return SysInfo_SetTimeZoneLink();
}

int SysInfo_SetDaylight(int value) { return SysInfo_SetTimeZonePart(TZ_KIND_DAYLIGHT, value); }
int SysInfo_SetTimezone(int value) { return SysInfo_SetTimeZonePart(TZ_KIND_ZONE, value); }

// ---- small services ----

int32_t *SysInfo_GetStateBlock(void) { return g_svc.spare; }

int SysInfo_SetOpt3731(int value) { return FileMsgDrv_SetOpt3731(value); }
int SysInfo_SetOpt3812(int value) { return FileMsgDrv_SetOpt3812(value); }
int SysInfo_SetOpt3813(int value) { return FileMsgDrv_SetOpt3813(value); }
int SysInfo_SetOpt2203(int value) { return FileMsgDrv_SetOpt2203(value); }
int SysInfo_SetOpt3584(int value) { return FileMsgDrv_SetOpt3584(value); }
int SysInfo_SetOpt3582(int value) { return FileMsgDrv_SetOpt3582(value); }
int SysInfo_SetOpt3585(int value) { return FileMsgDrv_SetOpt3585(value); }
int SysInfo_SetOpt3806(int value) { return FileMsgDrv_SetOpt3806(value); }

int SysInfo_SetImageDefault(int value)
{
    // Any other value is a no-op that still reports success. The results of the single sets below
    // are not looked at either.
    if (value != 1)
        return 0;
    SysCtrl_Set(SC_OPT3728, 0);
    SysCtrl_Set(SC_OPT3730, 0);
    FileMsgDrv_SetOpt3731(1);
    SysCtrl_Set(SC_DAYTIME, 1);
    SysCtrl_Set(SC_BRIGHTNESS, IMAGE_DEFAULT_LEVEL);
    SysCtrl_Set(SC_CONTRAST, IMAGE_DEFAULT_LEVEL);
    SysCtrl_Set(SC_SATURATION, IMAGE_DEFAULT_LEVEL);
    SetSharpness(IMAGE_DEFAULT_LEVEL);
    SysCtrl_Set(SC_DAYNIGHT, 1);
    return 0;
}

int SysInfo_Nop(void) { return 0; }

// sleep returns the seconds left, so the result is 0 after a full second and nonzero when a signal
// cut it short.
int SysInfo_Wait(void) { return (int)sleep(1); }

int SysInfo_RequestReload(void)
{
    SysBusy_SetFlag1();
    return 0;
}

int SysInfo_ResetDate(void)
{
    time_t now = plat_time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    // tm_year counts from 1900. A clock at 31 December 2011 is reset, one at 1 January 2012 is
    // left alone.
    if (tm.tm_year + 1900 >= RESET_YEAR)
        return 0;
    tm.tm_year = RESET_YEAR - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // A negative value lets mktime work out from the zone rules whether summer time applies,
    // instead of reusing the flag of the old date.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t < 0)
        return -1;
    struct timeval tv = {t, 0};
    plat_settimeofday(&tv);
    // Copies the system clock to the hardware clock in UTC, so it has to come after the system
    // time is set.
    jxtr_system("hwclock -uw");
    sleep(1);
    printf("Date & Time Reset to Jan 1, 2012, 00:00:00AM \n");
    return 0;
}

int SysInfo_CheckProfileSlot(void)
{
    SysInfo *si = GetSysInfo();
    if (!si)
        return -1;
    // The search stops at the first empty token. Tokens in 0 and 1 with slot 2 empty give 0; an
    // empty slot 0 or a full list gives -1.
    for (int i = 0; i < PROFILE_COUNT; ++i)
        if (si->profile[i].profile_token[0] == '\0')
            return i == 0 ? -1 : 0;
    return -1;
}

#define SYSINFO_DEF_STUB(n) \
    int SysInfo_Stub##n(void) { return GetSysInfo() ? 0 : -1; }
// The header's list drives both declarations and definitions, so a stub added there gets its body
// here.
SYSINFO_STUBS(SYSINFO_DEF_STUB)
#undef SYSINFO_DEF_STUB
