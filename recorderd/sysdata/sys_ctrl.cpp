// The system-control setters that the daemon calls, and the advanced encoder
// parameter groups that SetCodecAdvParam sends.
#include "sys_ctrl.h"

#include "cbb_env.h"
#include "cbb_util.h"
#include "file_msg_drv.h"
#include "marlo_drv.h"
#include "sys_ctrl_internal.h"

#include <cstdio>

namespace {

// Setters for frame rate, bit rate, rate control, sharpness and the advanced encoder parameters.
// Each one goes through the FileMsgDrv accessors to keep the system-data record current and
// through MarloDrv to tell the media framework. The advanced parameters arrive one field at a time
// through SysCtrl_SetCodecAdv, which stores the field and counts the call in a group per stream;
// SetCodecAdvParam then reads the whole set back from the record and sends it as one. Rate control
// shares that last step, because a new mode is followed by the stream's full parameter set.
void send_codec_adv(int k) { SetCodecAdvParam(k); }

// One group per stream entry: the size of a batch, the function that sends it and the stream index
// handed to that function. The size has to equal CA_FIELDS.
CtrlGroup g_codec_adv[3] = {{7, send_codec_adv, 0}, {7, send_codec_adv, 1}, {7, send_codec_adv, 2}};

// What differs between the three frame-rate setters. set_rate stores the rate as requested and
// set_value the clamped one; stored is used for the printed line alone.
struct FramerateSetter {
    const char *name; // null: no printed lines
    int stream;
    int (*set_rate)(int);
    int (*set_value)(int);
    uint8_t LanConfig::*stored;
};

int set_framerate(const FramerateSetter &f, int v)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    // The requested rate is stored first; if the accessor refuses it, neither the clamped value
    // nor the framework is touched.
    int r = f.set_rate(v);
    if (r != 0)
        return r;
    if (f.name)
        printf("%s() - %u %u %d\r\n", f.name, si->lan_config.*f.stored, (unsigned)v, r);
    // The clamp depends on the day/night setting and the stream, so the effective rate can differ
    // from the requested one and is kept in a field of its own.
    int val = ClampFrameRate(si->lan_config.nDayNight, 0, 0, f.stream, v);
    r = f.set_value(val);
    if (f.name)
        printf("frameRateVal: %u\r\n", (unsigned)val);
    // While flag 0 is set the command is held back, but both stored values are already updated.
    if (!SysBusy_GetFlag0()) {
        if (f.name)
            printf("%s() SetStreamFramerate\r\n", f.name);
        // The framework takes the rate in thousandths: 30 is sent as 30000.
        MarloDrv_SetFramerate(f.stream, val * 1000);
    }
    return r;
}

int set_bitrate(int stream, int v, int hi, const char *fmt, int (*store)(int))
{
    if (!FileMsgDrv_View())
        return -1;
    // The lower bound is the same for both streams: a request for 50000 becomes 64000. The clamped
    // rate is what gets printed, sent and stored.
    int rate = SysCtrl_Clamp(64000, v, hi);
    printf(fmt, (unsigned)rate);
    MarloDrv_SetBitrate(stream, rate);
    return store(rate);
}

int set_rate_control(int k, int v, const char *fmt, uint8_t LanConfig::*stored, int (*store)(int))
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    // The old value has to be read before the store, as it decides whether there is anything to do
    // and is printed next to the new one.
    int old = si->lan_config.*stored;
    fprintf(stderr, fmt, old, v);
    if (v == old)
        return 0;
    int r = store(v);
    if (r == 0) {
        MarloDrv_SetRateControl(k, v);
        // The stream's advanced parameters are sent again after the mode, and only once the store
        // has succeeded.
        SetCodecAdvParam(k);
    }
    return r;
}

} // namespace

int SysCtrl_Clamp(int lo, int v, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int SetFramerate1(int v)
{
    static const FramerateSetter f = {"SetFramerate1", 0, FileMsgDrv_SetFrameRate1, FileMsgDrv_SetFrameRateVal1,
                                      &LanConfig::nFrameRate1};
    return set_framerate(f, v);
}

int SetFramerate2(int v)
{
    static const FramerateSetter f = {"SetFramerate2", 1, FileMsgDrv_SetFrameRate2, FileMsgDrv_SetFrameRateVal2,
                                      &LanConfig::nFrameRate2};
    return set_framerate(f, v);
}

int SetFramerate3(int v)
{
    static const FramerateSetter f = {nullptr, 2, FileMsgDrv_SetFrameRate3, FileMsgDrv_SetFrameRateVal3,
                                      &LanConfig::nFrameRate3};
    return set_framerate(f, v);
}

int SetMP41bitrate(int v) { return set_bitrate(0, v, 30000000, "SetMP41bitrate(%u)\r\n", FileMsgDrv_SetMpeg41Bitrate); }

int SetMP42bitrate(int v) { return set_bitrate(1, v, 10000000, "SetMP42bitrate(%u)\r\n", FileMsgDrv_SetMpeg42Bitrate); }

int SetRateControl1(int v)
{
    return set_rate_control(0, v, "SetRateControl1:nRateControl1(%d) value(%d)\n", &LanConfig::nRateControl1,
                            FileMsgDrv_SetRateControl1);
}

int SetRateControl2(int v)
{
    return set_rate_control(1, v, "SetRateControl2:nRateControl1(%d) value(%d)\n", &LanConfig::nRateControl2,
                            FileMsgDrv_SetRateControl2);
}

int SetCodecAdvParam(int k)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || k < 0 || k > 2)
        return -1;
    // Restarting the count here covers direct calls as well as a completed group, so the next
    // batch begins from zero in both cases.
    g_codec_adv[k].calls.store(0, std::memory_order_relaxed);
    const CodecAdvConfig &c = si->codec_advconfig[k];
    fprintf(stderr, "SetCodecAdvParam:codec_advconfig[%d].ipRatio=%d qpMax(%d) qpMin(%d) packetSize(%d)\n", k,
            c.ipRatio, c.qpMax, c.qpMin, c.packetSize);
    // The word order is that of CodecAdvField; the bytes of the record are widened to the 32-bit
    // words of the command.
    const int32_t rec[7] = {c.ipRatio, c.forceIframe, c.qpInit, c.qpMin, c.qpMax, c.meConfig, c.packetSize};
    return MarloDrv_SetCodecAdvParam(k, rec);
}

int SetSharpness(int v)
{
    if (!FileMsgDrv_View())
        return -1;
    // The framework is told before the field is stored, and the caller sees the accessor's result,
    // not the command's.
    MarloDrv_SetSharpness(v);
    return FileMsgDrv_SetSharpness(v);
}

// ---- advanced encoder parameter groups ----

namespace {

typedef int (*IntSetter)(int);
// Indexed by stream entry and then by CodecAdvField, so the columns must stay in the order of that
// enum.
const IntSetter kCodecAdvSetters[3][CA_FIELDS] = {
    {FileMsgDrv_SetIpRatio1, FileMsgDrv_SetForceIframe1, FileMsgDrv_SetQpInit1, FileMsgDrv_SetQpMin1,
     FileMsgDrv_SetQpMax1, FileMsgDrv_SetMeConfig1, FileMsgDrv_SetPacketSize1},
    {FileMsgDrv_SetIpRatio2, FileMsgDrv_SetForceIframe2, FileMsgDrv_SetQpInit2, FileMsgDrv_SetQpMin2,
     FileMsgDrv_SetQpMax2, FileMsgDrv_SetMeConfig2, FileMsgDrv_SetPacketSize2},
    {FileMsgDrv_SetIpRatio3, FileMsgDrv_SetForceIframe3, FileMsgDrv_SetQpInit3, FileMsgDrv_SetQpMin3,
     FileMsgDrv_SetQpMax3, FileMsgDrv_SetMeConfig3, FileMsgDrv_SetPacketSize3},
};

// Quantiser bounds by codec kind: H.264 4..51, MPEG-4 4..31, others as given.
int clamp_qp(int kind, int v)
{
    if (kind == 0)
        return SysCtrl_Clamp(4, v, 51);
    if (kind == 1)
        return SysCtrl_Clamp(4, v, 31);
    return v;
}

int codec_adv_member(SysInfo *si, int k, int field, int v)
{
    const LanConfig &l = si->lan_config;
    // The codec kind comes from the stream's own type field and selects the quantiser bounds and
    // whether meConfig may be non-zero.
    int kind = k == 0 ? l.nCodecType1 : k == 1 ? l.nCodecType2 : l.nCodecType3;
    IntSetter set = kCodecAdvSetters[k][field];
    switch (field) {
    case CA_IPRATIO:
        return set(SysCtrl_Clamp(1, v, k == 0 ? 60 : 30));
    case CA_QPINIT:
    case CA_QPMIN:
    case CA_QPMAX:
        return set(clamp_qp(kind, v));
    case CA_MECONFIG: {
        // Codecs other than kind 0 have meConfig forced to 0, whatever was asked for.
        if (kind != 0)
            v = 0;
        // The value 3 is accepted for stream 0 alone; the others ignore it and report success.
        if (k > 0 && v == 3)
            return 0;
        if (si->codec_advconfig[k].meConfig == (uint8_t)v)
            return 0;
        int r = set(v);
        // A changed meConfig also raises flag 0, which the other six fields do not do.
        if (r == 0)
            SysBusy_SetFlag0();
        return r;
    }
    default:
        return set(v);
    }
}

} // namespace

int SysCtrl_SetCodecAdv(int k, int field, int v)
{
    if (k < 0 || k > 2 || field < 0 || field >= CA_FIELDS)
        return -1;
    SysInfo *si = FileMsgDrv_View();
    int r = si ? codec_adv_member(si, k, field, v) : -1;
    // The call counts even when the value was refused or unchanged, so seven calls make up a batch
    // regardless of their results. Calls with a bad index return earlier and are not counted.
    ctrl_group_count(g_codec_adv[k]);
    return r;
}
