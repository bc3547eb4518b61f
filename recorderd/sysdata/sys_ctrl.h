// System-control setters: each changes a field of the system-data record
// through its accessor and sends the media-framework command that applies
// it. They return 0 or the accessor's result, -1 when the record is not
// attached (then nothing is sent).
#pragma once

// Called in the daemon.
int SetFramerate1(int v);
int SetFramerate2(int v);
int SetFramerate3(int v);
int SetMP41bitrate(int v);
int SetMP42bitrate(int v);
int SetRateControl1(int v);
int SetRateControl2(int v);
int SetCodecAdvParam(int k);
int SetSharpness(int v);

// The advanced encoder parameters of stream entry k (0..2), a group of
// seven calls that SetCodecAdvParam(k) sends.
enum CodecAdvField {
    CA_IPRATIO,
    CA_FORCEIFRAME,
    CA_QPINIT,
    CA_QPMIN,
    CA_QPMAX,
    CA_MECONFIG,
    CA_PACKETSIZE,
    CA_FIELDS
};
int SysCtrl_SetCodecAdv(int k, int field, int v);

// The rest of the family (no caller in the daemon), one setter per kind.
enum SysCtrlParam {
    SC_OPT3730,
    SC_DAYNIGHT,
    SC_OPT3728,
    SC_DAYTIME,
    SC_BRIGHTNESS,
    SC_CONTRAST,
    SC_SATURATION,
    SC_DEMOCFG,
    SC_OPT3819,
    SC_OPT3864,
    SC_CMD35,
    SC_CMD27,
    SC_JPEGQUALITY,
    SC_OPT3816,
    SC_IMAGE2A,
    SC_IMAGE2ATYPE,
    SC_OPT4062,
    SC_OPT3820,
    SC_OPT3850,
    SC_OPT3853,
    SC_COMPOSITEOUT,
    SC_AUDIOCODEC,     // 880
    SC_AUDIOSAMPLERATE, // 881
    SC_AUDIOBITRATE,   // 882/884, command 21
    SC_OPT888,
    SC_AUDIOINVOLUME,
    SC_AUDIOOUTVOLUME,
    SC_OPT876,         // group of 2 with SC_OPT878
    SC_OPT878,
    SC_AUDIOENABLE,    // 877, 889, 3857: the audio consistency step
    SC_OPT889,
    SC_OPT3857,
    SC_FD_ENABLE,      // face group of 12, command 25
    SC_FD_X,
    SC_FD_Y,
    SC_FD_W,
    SC_FD_H,
    SC_FD_CONFLEVEL,
    SC_FD_DIRECTION,
    SC_FR_ENABLE,
    SC_FR_CONFLEVEL,
    SC_FR_DATABASE,
    SC_PRIVACYMASK,
    SC_MASKOPTIONS,
    SC_VS_ENABLE,      // group of 5, commands 67 and 68
    SC_LDC_ENABLE,
    SC_VNF_ENABLE,
    SC_VNF_MODE,
    SC_VNF_STRENGTH,
    SC_GLBCE_MODE,     // group of 2, command 71
    SC_GLBCE_STRENGTH,
    SC_OPT3821,        // group of 4, command 40
    SC_OPT3822,
    SC_OPT3823,
    SC_OPT3824,
    SC_PARAM_COUNT
};
int SysCtrl_Set(int param, int v);
int SysCtrl_SetSnapname(const char *text, int length);

// On-screen text of stream entry k (group of 8, commands 52..54): fields
// 0..5 are the bytes at +0..+5, 6 is nDetailInfo; the text has its own call.
int SysCtrl_SetOsd(int k, int field, int v);
int SysCtrl_SetOsdText(int k, const char *text, int length);
// Regions of interest of stream entry k (group of 13, commands 58..60):
// field 0 is the enable, 1 + 4i + j word j (x, y, width, height) of
// rectangle i.
int SysCtrl_SetRoi(int k, int field, int v);
// Command 64 with the composite record of the current fields.
int SysCtrl_SendComposite(void);
// Read requests of the record server, forwarded.
int SysCtrl_Read21(void);
int SysCtrl_Read22(void);
// Stand-alone clamp (lower bound, value, upper bound).
int SysCtrl_Clamp(int lo, int v, int hi);
