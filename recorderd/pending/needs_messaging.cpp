// Least working forms of what the messaging modules need from modules that
// are still being built. Deleted when the owning modules land.
#include "needs_messaging.h"

#include "cbb_context.h"
#include "cbb_log.h"

#include <cstdlib>

// ---- environment record -----------------------------------------------------
namespace {
struct StubEnv {
    std::atomic<int> framerate[4]{4, 4, 0, 0};
    std::atomic<int> quality[4]{2, 2, 0, 0};
    std::atomic<int> resolution[4]{3, 2, 0, 0};
    std::atomic<int> brightness[4]{3, 3, 0, 0};
    std::atomic<int> gsensor[2]{4, 4};
    std::atomic<int> motion_level{5};
    std::atomic<int> in_on{1}, in_gain{3}, out_on{1}, out_gain{3};
    std::atomic<int> rec_timer{0}, heat_cutoff{1}, event_enable{1}, motion_enable{1};
} g_env;

int set_field(std::atomic<int> &f, int v, int lo, int hi)
{
    if (v < lo || v > hi)
        return -5;
    return f.exchange(v) == v ? 7 : 0;
}

int get_field(const std::atomic<int> &f, int *out)
{
    if (!out)
        return -5;
    *out = f.load();
    return 0;
}

int set_ch(std::atomic<int> *a, int ch, int v)
{
    if (ch < 0 || ch > 3)
        return -5;
    return a[ch].exchange(v) == v ? 7 : 0;
}

int get_ch(const std::atomic<int> *a, int ch, int *out)
{
    if (ch < 0 || ch > 3 || !out)
        return -5;
    *out = a[ch].load();
    return 0;
}
} // namespace

int updateEnvpfromZVConfig(CbbContext *) { return 0; }
int update_env(CbbContext *) { return 0; }
int env_set_framerate(CbbContext *, int ch, int v) { return set_ch(g_env.framerate, ch, v); }
int env_set_quality(CbbContext *, int ch, int v) { return set_ch(g_env.quality, ch, v); }
int env_set_resolution(CbbContext *, int ch, int v) { return set_ch(g_env.resolution, ch, v); }
int env_set_brightness(CbbContext *, int ch, int v) { return set_ch(g_env.brightness, ch, v); }
int env_get_framerate(CbbContext *, int ch, int *out) { return get_ch(g_env.framerate, ch, out); }
int env_get_quality(CbbContext *, int ch, int *out) { return get_ch(g_env.quality, ch, out); }
int env_get_resolution(CbbContext *, int ch, int *out) { return get_ch(g_env.resolution, ch, out); }
int env_get_brightness(CbbContext *, int ch, int *out) { return get_ch(g_env.brightness, ch, out); }

int env_set_gsensor_level(CbbContext *, int mode, int v)
{
    if (mode < 0 || mode > 1)
        return -5;
    return set_field(g_env.gsensor[mode], v, 0, 9);
}

int env_get_gsensor_level(CbbContext *, int mode, int *out)
{
    return get_field(g_env.gsensor[mode == 1 ? 1 : 0], out);
}

int env_set_motion_level(CbbContext *, int v) { return set_field(g_env.motion_level, v, 0, 9); }
int env_get_motion_level(CbbContext *, int *out) { return get_field(g_env.motion_level, out); }
int env_set_audio_in_mute(CbbContext *, int v) { return set_field(g_env.in_on, v, 0, 1); }
int env_get_audio_in_mute(CbbContext *, int *out) { return get_field(g_env.in_on, out); }
int env_set_audio_in_gain(CbbContext *, int v) { return set_field(g_env.in_gain, v, 0, 5); }
int env_get_audio_in_gain(CbbContext *, int *out) { return get_field(g_env.in_gain, out); }
int env_set_audio_out_mute(CbbContext *, int v) { return set_field(g_env.out_on, v, 0, 1); }
int env_get_audio_out_mute(CbbContext *, int *out) { return get_field(g_env.out_on, out); }
int env_set_audio_out_gain(CbbContext *, int v) { return set_field(g_env.out_gain, v, 0, 5); }
int env_get_audio_out_gain(CbbContext *, int *out) { return get_field(g_env.out_gain, out); }
int env_set_recording_timer(CbbContext *, int v) { return set_field(g_env.rec_timer, v, 0, 5); }
int env_get_recording_timer(CbbContext *, int *out) { return get_field(g_env.rec_timer, out); }
int env_set_heat_cutoff(CbbContext *, int v) { return set_field(g_env.heat_cutoff, v, 0, 1); }
int env_get_heat_cutoff(CbbContext *, int *out) { return get_field(g_env.heat_cutoff, out); }

int env_set_event_enable(CbbContext *, int v)
{
    g_env.event_enable = v;
    return 0;
}

int env_get_event_enable(CbbContext *, int *out) { return get_field(g_env.event_enable, out); }

int env_set_motion_enable(CbbContext *, int v)
{
    g_env.motion_enable = v;
    return 0;
}

int env_get_motion_enable(CbbContext *, int *out) { return get_field(g_env.motion_enable, out); }

int env_get_roi(CbbContext *, int mode, int32_t out[6])
{
    if (!out || mode < 0 || mode > 1)
        return -5;
    out[0] = mode;
    for (int i = 1; i < 6; ++i)
        out[i] = 0;
    return 0;
}

// ---- media-framework channel -------------------------------------------------
std::atomic<int> g_rear_d1{0};
int MarloDrv_SetViewMode(int) { return 0; }
int MarloDrv_Cmd106(int) { return 0; }
int MarloDrv_VideoCtrl(const void *) { return 0; }
int MarloDrv_SetMotionEnableFront(int) { return 0; }
int MarloDrv_SetMotionEnableRear(int) { return 0; }
int MarloDrv_ReqSnapshot(int) { return 0; }
int RestartMcFW(int) { return 0; }
int SetEventStateToIss(int) { return 0; }

// ---- device-manager client -----------------------------------------------------
