// Least working forms of what the recording modules call of other modules.
#include "needs_recording.h"

// ---- media framework and environment ----
int MarloDrv_GetAVData(unsigned, int, AVFrameInfo *) { return -1; }
int setEnc(int) { return 0; }
int MarloDrv_SetMotionParam(const int32_t *) { return 0; }
int MarloDrv_SetRoi(int, const void *) { return 0; }
int MarloDrv_SetBrightness(int) { return 0; }
int SetFramerate1(int) { return 0; }
int SetFramerate2(int) { return 0; }
int SetMP41bitrate(int) { return 0; }
int SetMP42bitrate(int) { return 0; }
int get_config_framerate_value(CbbContext *, int ch) { return (ch >= 0 && ch <= 3) ? 30 : -1; }
int get_config_quality_value(CbbContext *, int) { return 8000000; }
int get_config_brightness_value(CbbContext *, int) { return 5; }
int env_get_motion_threshold(CbbContext *) { return 0; }

// ---- the log manager ----
int logmgr_start(const char *, int) { return 0; }
int logmgr_stop(void) { return -1; }
