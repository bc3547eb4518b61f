// What the settings modules call of modules that other engineers are
// building: the top control's motion hold-off, the environment record and
// the media-framework channel. Least working
// forms; deleted when those modules land.
#pragma once
#include <atomic>

#include "needs_messaging.h"

struct CbbContext;

// The motion hold-off counter (50 ms ticks) of the top control thread.
extern std::atomic<int> motion_holdoff_count;

// Environment record: environment <- settings, system data <- environment.
// Environment record, read without its lock (the setters call
// updateZVConfigfromEnvp while they hold it): quality, brightness and
// sharpness of channel ch. 0, or -5 without an environment record.
int env_peek_video(CbbContext *ctx, int ch, int *quality, int *brightness, int *sharpness);
// Environment record: the bit-rate tables (bit/s by quality index 0..5).
// Format-free modes overwrite some entries of them.
enum { ENV_BITRATE_STEPS = 6 };
extern int env_bitrate_front_A[ENV_BITRATE_STEPS];
extern int env_bitrate_front_B[ENV_BITRATE_STEPS];
extern int env_bitrate_front_C[ENV_BITRATE_STEPS];
extern int env_bitrate_front_Z[ENV_BITRATE_STEPS];
extern int env_bitrate_model23[ENV_BITRATE_STEPS];
extern int env_bitrate_rear_A[ENV_BITRATE_STEPS];
extern int env_bitrate_rear_B[ENV_BITRATE_STEPS];

// Media-framework channel: command 115 (front/rear quality to the OSD) and
// command 81 (event state or guide-line position).
int zv_osdbitrate(int word);
