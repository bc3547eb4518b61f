// The environment record: the user's video, audio and sensor values as the
// system messages carry them (indices and levels per channel), with the
// lookup tables that turn them into the values of the system-data record.
//
// Setters return 0 (changed), 7 (unchanged) or -5 (argument out of range);
// with no context or no record they return 0 and change nothing. Lock order:
// the environment mutex may be held while the media-framework channel's
// mutex is taken, never the reverse.
#pragma once
#include "cbb_context.h"
#include "sem_util.h"
#include "sys_info.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct CbbEnv {
    int32_t reserved0;
    char *buffer; // read only by env_get_buffer
    int32_t reserved1[2];
    int32_t resolution[4];
    int32_t framerate[4]; // index into the frame-rate table
    int32_t quality[4];   // index into the bit-rate tables
    int32_t reserved2[4];
    int32_t brightness[4];
    int32_t picture_a[4];
    int32_t picture_b[4];
    int32_t sharpness[4];
    int32_t words_a[2];
    int32_t reserved3[2];
    int32_t audio_in_on;
    int32_t audio_in_gain;
    int32_t audio_out_on;
    int32_t audio_out_gain;
    int32_t gsensor_level_drive; // mode 1
    int32_t gsensor_level_park;  // every other mode
    int32_t motion_level;
    int32_t reserved4;
    int32_t words_3[3];
    int32_t words_1[3];
    int32_t reserved5;
    int32_t word_3;
    int32_t event_enable;
    int32_t motion_enable;
    int32_t word_1;
    int32_t words_119_242[2];
    int32_t word_0;
    int32_t heat_cutoff;
    int32_t word_2;
    int32_t words_1b[2];
    int32_t reserved6;
    int32_t clip_length2;
    int32_t clip_length;
    int32_t further_level_a;
    int32_t further_level_b;
    int32_t reserved7;
    int32_t recording_timer;
    int32_t roi[2][5];
    int32_t reserved8[8];
};

enum { ENV_CHANGED = 0, ENV_UNCHANGED = 7, ENV_OUT_OF_RANGE = -5, ENV_CHANNELS = 4 };

// The system semaphore around the busy flags; System_Init creates it,
// SysDrv_Cleanup destroys it.
extern std::atomic<SemHandl_t> hndlSysSem;

// Start-up: the environment, the system-data segment (its attachment is then
// SysEnv_Record(), which Cbb_InitCfg stores in the context), the accessors'
// view and "/tmp/sysenv.cfg".
void setup_env(CbbContext *ctx);
int updateEnvpfromZVConfig(CbbContext *ctx);
int update_env(CbbContext *ctx);
// The lock under which recorderd's threads write the system information
// area; a thread of recorderd reading several of its fields takes it too.
std::mutex &cbb_env_lock(void);

// Setters.
int env_set_framerate(CbbContext *ctx, int ch, int v);
int env_set_quality(CbbContext *ctx, int ch, int v);
int env_set_resolution(CbbContext *ctx, int ch, int v);
int env_set_brightness(CbbContext *ctx, int ch, int v);
int env_set_gsensor_level(CbbContext *ctx, int mode, int v);
int env_set_motion_level(CbbContext *ctx, int v);
int env_set_audio_in_mute(CbbContext *ctx, int v);
int env_set_audio_in_gain(CbbContext *ctx, int v);
int env_set_audio_out_mute(CbbContext *ctx, int v);
int env_set_audio_out_gain(CbbContext *ctx, int v);
int env_set_level_a(CbbContext *ctx, int v);
int env_set_level_b(CbbContext *ctx, int v);
int env_set_recording_timer(CbbContext *ctx, int v);
int env_set_heat_cutoff(CbbContext *ctx, int v);
int env_set_event_enable(CbbContext *ctx, int v);
int env_set_motion_enable(CbbContext *ctx, int v);
int env_set_roi(CbbContext *ctx, int mode, const int32_t rec[6]);

// Getters: copy the field into *out and return 0; -5 for a channel or mode
// out of range or a null out.
int env_get_framerate(CbbContext *ctx, int ch, int *out);
int env_get_quality(CbbContext *ctx, int ch, int *out);
int env_get_resolution(CbbContext *ctx, int ch, int *out);
int env_get_brightness(CbbContext *ctx, int ch, int *out);
int env_get_gsensor_level(CbbContext *ctx, int mode, int *out);
int env_get_motion_level(CbbContext *ctx, int *out);
int env_get_audio_in_mute(CbbContext *ctx, int *out);
int env_get_audio_in_gain(CbbContext *ctx, int *out);
int env_get_audio_out_mute(CbbContext *ctx, int *out);
int env_get_audio_out_gain(CbbContext *ctx, int *out);
int env_get_recording_timer(CbbContext *ctx, int *out);
int env_get_heat_cutoff(CbbContext *ctx, int *out);
int env_get_event_enable(CbbContext *ctx, int *out);
int env_get_motion_enable(CbbContext *ctx, int *out);
int env_get_roi(CbbContext *ctx, int mode, int32_t out[6]);
char *env_get_buffer(CbbContext *ctx);
int env_get_recording_timer_value(CbbContext *ctx);

// Lookups for the recorder.
int get_config_framerate_value(CbbContext *ctx, int ch);
int get_config_quality_value(CbbContext *ctx, int ch);
int get_config_brightness_value(CbbContext *ctx, int ch);
int env_get_motion_threshold(CbbContext *ctx);
// The bit-rate tables (bits per second by quality index 0..5). The settings
// application overwrites entries of them in the format-free modes.
enum EnvBitrateTable {
    ENV_BR_FRONT_A,
    ENV_BR_FRONT_B,
    ENV_BR_FRONT_C,
    ENV_BR_FRONT_Z,
    ENV_BR_MODEL23, // model 23, front and rear
    ENV_BR_REAR_A,
    ENV_BR_REAR_B,
    ENV_BR_TABLES
};
enum { ENV_BITRATE_STEPS = 6 };
// The entry (a quality outside 0..5 reads the nearest end); -5 for no table.
int env_bitrate(int table, int quality);
// 0, or -5 for a table or quality out of range.
int env_set_bitrate(int table, int quality, int value);
// The model's tables.
int env_front_bitrate(int model, int quality);
int env_rear_bitrate(int model, int quality);

// Busy flags.
int SysBusy_GetFlag0(void);
int SysBusy_SetFlag0(void);
int SysBusy_ClearFlag0(void);
int SysBusy_GetFlag1(void);
int SysBusy_SetFlag1(void);
int SysBusy_ClearFlag1(void);
int SysInfo_SetBusyFlag(int v);

// Shutdown of the video side.
int SysDrv_Cleanup(void);

// Small accessors (null when the record is not attached).
uint16_t *SysInfo_GetHttpPort(void);
int32_t *SysInfo_GetDhcpEnable(void);
char *SysInfo_GetNtpServer(void);
int SysInfo_SetNetmask(int value);

int Check_device_version(void);
// Links the local time to the zone of the record's time-zone index and
// daylight byte. 0, or -1 when the record is not attached or the index is
// outside the table.
int SysInfo_SetTimeZoneLink(void);
