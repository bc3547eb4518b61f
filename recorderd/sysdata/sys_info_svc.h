// The system-data service layer: getters that hand out a pointer to a network
// or FTP field of the system-data record (null while no record is attached),
// FTP setters that forward to the file message driver, the codec setters, the
// paired time-zone setter and a few small services. Setters return 0, or -1
// without a record or for a text that does not fit its field.
#pragma once
#include <cstdint>

// Getters behind system messages 5 to 15.
uint8_t *SysInfo_GetMac(void);     // 6 bytes
uint8_t *SysInfo_GetIp(void);      // 4 bytes each
uint8_t *SysInfo_GetGateway(void);
uint8_t *SysInfo_GetNetmask(void);
char *SysInfo_GetFtpServerIp(void); // zero-terminated texts
char *SysInfo_GetFtpUsername(void);
char *SysInfo_GetFtpPassword(void);
char *SysInfo_GetFtpFoldername(void);
int32_t *SysInfo_GetFtpImageAmount(void);
int32_t *SysInfo_GetFtpPid(void);
uint16_t *SysInfo_GetFtpPort(void);

// Setters behind system messages 32 to 38.
int SysInfo_SetFtpFqdn(const void *text, int length);     // at most 40 characters
int SysInfo_SetFtpUsername(const void *text, int length); // 32
int SysInfo_SetFtpPassword(const void *text, int length); // 16
int SysInfo_SetFtpFoldername(const void *text, int length); // 127
int SysInfo_SetFtpImageAmount(int value);
int SysInfo_SetFtpPid(int value);
int SysInfo_SetFtpPort(int value); // 16 bits

// Codecs of the three streams (0 H.264, 1 MPEG-4, 2 Motion JPEG, 3 none)
// from the codec mode; start-up calls it before the media framework starts.
int SysInfo_SetCodecCombo(unsigned mode);
// The codec-change group: video mode, codec combination and resolution are
// set as a set of three calls; the third call reapplies the codecs.
int SysInfo_ApplyCodecCombo(int combo);
int SysInfo_RestartCodecs(void);
int SysInfo_SetVideoMode(int v);
int SysInfo_SetCodecComboSel(int v);
int SysInfo_SetCodecRes(int v);

// The time zone (kind 1) and summer time (kind 0), set as a pair: the second
// call applies the zone when either call changed its field.
int SysInfo_SetTimeZonePart(int kind, int value);
int SysInfo_SetDaylight(int value);
int SysInfo_SetTimezone(int value);

// Eight spare words of the layer.
int32_t *SysInfo_GetStateBlock(void);

// Forwarders to the single-field setters of the same field.
int SysInfo_SetOpt3731(int value);
int SysInfo_SetOpt3812(int value);
int SysInfo_SetOpt3813(int value);
int SysInfo_SetOpt2203(int value);
int SysInfo_SetOpt3584(int value);
int SysInfo_SetOpt3582(int value);
int SysInfo_SetOpt3585(int value);
int SysInfo_SetOpt3806(int value);

// value 1 restores the image defaults through the system-control setters.
int SysInfo_SetImageDefault(int value);
int SysInfo_Nop(void);
// Sleeps one second; the sleep's result.
int SysInfo_Wait(void);
// Raises the second stream-restart flag.
int SysInfo_RequestReload(void);
// A clock before 2012 is set to 1 January 2012, 00:00:00 local time.
int SysInfo_ResetDate(void);
// 0 when media profile 0 has a token and a later one has none, else -1.
int SysInfo_CheckProfileSlot(void);

// Stubs: 0 with a record, -1 without.
#define SYSINFO_STUBS(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17)
#define SYSINFO_DECL_STUB(n) int SysInfo_Stub##n(void);
SYSINFO_STUBS(SYSINFO_DECL_STUB)
#undef SYSINFO_DECL_STUB
