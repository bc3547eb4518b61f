// The GUI's system messages (632 to 729): SubHandleGuiMsg and the helpers of
// the same module.
#pragma once
#include "config_data.h"
#include "sys_msg_records.h"

struct SysInfo;

// Video change flags of a candidate settings record against the current one:
// 0x1 vid_enc_bitrate, 0x2 vid_enc_bitrate_R, 0x4 vid_brightness,
// 0x8 vid_brightness_R, 0x10 flip_video.
int CheckSetup_VideoConfig(const CONFIG_DATA *candidate);
// The access point's name and passphrase (with with_channel, its channel too)
// of the current settings into a candidate record. Only the Wi-Fi set (740)
// changes them; a whole-record save keeps what its sender does not own.
void KeepWifiFields(const CONFIG_DATA *current, CONFIG_DATA *candidate, int with_channel);
// The system-data record attached in the daemon context.
SysInfo *GetSysInfo(void);
// Live-view layout of a preview mode (0..6), with the PIP variant from
// lcd_pip_mode; -1 for another mode.
int PreviewModeLayout(int mode, int lcd_pip_mode);
// The SysInitStruct that 715 answers.
void GuiBuildSysInit(SysInitStruct *sys);
