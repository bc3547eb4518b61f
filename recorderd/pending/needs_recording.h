// What the recording modules call of modules that other work builds: the
// media-framework senders and the channel values of the environment record,
// and the log manager. Least working forms; deleted at integration.
#pragma once
#include "needs_messaging.h"

#include <cstdint>

// ---- media framework and environment ----
struct AVFrameInfo {
    int32_t word[13]; // word 0 the serial, word 7 the time stamp
    uint8_t *addr; // the frame in the AV region
};
int MarloDrv_GetAVData(unsigned type, int serial, AVFrameInfo *out);
int setEnc(int cmd);
int MarloDrv_SetMotionParam(const int32_t words[7]);
int MarloDrv_SetRoi(int stream, const void *record64);
int MarloDrv_SetBrightness(int value);
int SetFramerate1(int fps);
int SetFramerate2(int fps);
int SetMP41bitrate(int bitrate);
int SetMP42bitrate(int bitrate);
int get_config_framerate_value(CbbContext *ctx, int ch);
int get_config_quality_value(CbbContext *ctx, int ch);
int get_config_brightness_value(CbbContext *ctx, int ch);
int env_get_motion_threshold(CbbContext *ctx);

// ---- the log manager: built, see logmgr.h ----
#include "logmgr.h"
