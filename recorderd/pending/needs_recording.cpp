// Least working forms of what the recording modules call of other modules.
#include "needs_recording.h"

#include "platform/sim_files.h"

// ---- media framework and environment ----
// No frames, unless the simulated board says the streams run (sim/stub_av_frames):
// then every stream has frame 10, and start-up's stream waits pass.
int MarloDrv_GetAVData(unsigned, int, AVFrameInfo *out)
{
    if (sim_read_long("stub_av_frames", 0) == 0)
        return -1;
    out->word[0] = 10;
    return 0;
}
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

