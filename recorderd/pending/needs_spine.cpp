// Least working forms of the functions declared in needs_spine.h: enough for
// the daemon to start and stop on the simulated board. Each goes when its
// module lands.
#include "needs_spine.h"

#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_sysenv.h"
#include "devices.h"
#include "shm_util.h"
#include "sysinfo_view.h"

#include "platform/sim_files.h"

#include <cstdlib>
#include <cstring>
#include <sys/shm.h>

SemHandl_t hndlSysSem = nullptr;

uint8_t *SysInfo_DefaultImage(void)
{
    // The fields the start-up and the media-framework launch read.
    static uint8_t image[SYSINFO_SIZE];
    static const struct {
        int off, val;
    } bytes[] = {{SI_AUDIOENABLE, 1},   {SI_AUDIOINVOLUME, 80}, {SI_AUDIO_RATE, 1},   {SI_DAYNIGHT, 1},
                 {SI_DAYTIME, 1},       {SI_BRIGHTNESS, 128},  {SI_CONTRAST, 128},   {SI_SATURATION, 128},
                 {SI_SHARPNESS, 128},   {SI_VIDEOMODE, 1},     {SI_VIDEOMODE + 1, 8}, {SI_FRAME_RATE1, 1},
                 {SI_JPEG_QUALITY, 80}, {SI_IMAGE2A, 2},       {SI_IMAGE2A_TYPE, 3}, {SI_VS_ENABLE + 3, 5},
                 {SI_VS_ENABLE + 5, 1}, {SI_VS_ENABLE + 6, 1}, {SI_FILTER_MODE, 1},  {SI_RATE_CONTROL1, 1}};
    static const struct {
        int off, val;
    } words[] = {{SI_MPEG41_BITRATE, 8000000}, {SI_MPEG42_BITRATE, 5000000}, {3760, 1920}, {3764, 1080},
                 {3768, 1280},                 {3772, 720},                  {3776, 1920}, {3780, 1080}};
    for (const auto &b : bytes)
        image[b.off] = (uint8_t)b.val;
    for (const auto &w : words)
        memcpy(image + w.off, &w.val, 4);
    return image;
}

// The environment record as set-up leaves it: 91 words.
struct CbbEnv {
    int32_t words[91];
};
CbbEnv *cbb_env_alloc(void) { return static_cast<CbbEnv *>(calloc(1, sizeof(CbbEnv))); }
void cbb_env_free(CbbEnv *env) { free(env); }
namespace {
void *g_si_shm = nullptr;
uint8_t *si_rw() { return reinterpret_cast<uint8_t *>(GetSysInfo()); }
int si_put8(int off, int v)
{
    uint8_t *p = si_rw();
    if (!p)
        return -1;
    p[off] = (uint8_t)v;
    return 0;
}
int si_put32(int off, int v)
{
    uint8_t *p = si_rw();
    if (!p)
        return -1;
    memcpy(p + off, &v, 4);
    return 0;
}
} // namespace

void setup_env(CbbContext *ctx)
{
    if (!ctx)
        return;
    free(ctx->config_path);
    ctx->config_path = strdup("/mnt/nand/system/config.ini");
    setup_rec_path(ctx, "seamless=/mnt/mmc/AlwaysMovie");
    setup_rec_path(ctx, g_ModelName == 13 ? "event=/mnt/mmc/EventMovie" : "motion=/mnt/mmc/MotionMovie");
    ctx->voice_path = "/opt/cbb/voice";
    int id = ShmInit(0xC54BE5);
    if (id < 0)
        return;
    g_si_shm = shmat(id, nullptr, 0);
    if (g_si_shm == (void *)-1) {
        g_si_shm = nullptr;
        return;
    }
    SetSysEnvShm(id, static_cast<SysInfo *>(g_si_shm));
    if (FileMgnInit(static_cast<SysInfo *>(g_si_shm)) != 0)
        CleanupFileEnv(2);
}

int SysDrv_Cleanup(void)
{
    if (hndlSysSem) {
        DestroySem(hndlSysSem);
        hndlSysSem = nullptr;
    }
    return 0;
}

int FileMsgDrv_Exit(void) { return 0; }
int FileMsgDrv_SetMpeg41Bitrate(int v) { return si_put32(SI_MPEG41_BITRATE, v); }
int FileMsgDrv_SetMpeg42Bitrate(int v) { return si_put32(SI_MPEG42_BITRATE, v); }
int FileMsgDrv_SetFrameRate1(int v) { return si_put8(SI_FRAME_RATE1, v); }
int FileMsgDrv_SetFrameRate2(int v) { return si_put8(SI_FRAME_RATE1 + 1, v); }
int FileMsgDrv_SetFrameRate3(int v) { return si_put8(SI_FRAME_RATE1 + 2, v); }
int FileMsgDrv_SetFrameRateVal1(int v) { return si_put32(3968, v); }
int FileMsgDrv_SetFrameRateVal2(int v) { return si_put32(3972, v); }
int FileMsgDrv_SetFrameRateVal3(int v) { return si_put32(3976, v); }
int FileMsgDrv_SetVsEnable(int v) { return si_put8(SI_VS_ENABLE, v); }
int FileMsgDrv_SetLdcEnable(int v) { return si_put8(SI_VS_ENABLE + 1, v); }
int FileMsgDrv_SetVnfEnable(int v) { return si_put8(SI_VS_ENABLE + 2, v); }
int FileMsgDrv_SetVnfMode(int v) { return si_put8(SI_VS_ENABLE + 3, v); }
int FileMsgDrv_SetVnfStrength(int v) { return si_put8(SI_VS_ENABLE + 4, v); }
int FileMsgDrv_SetVideomode(int v) { return si_put8(SI_VIDEOMODE, v); }
int FileMsgDrv_SetVideocodecmode(int v) { return si_put8(SI_VIDEOMODE + 1, v); }
int FileMsgDrv_SetVideocodeccombo(int v) { return si_put8(SI_VIDEOMODE + 2, v); }
int FileMsgDrv_SetVideocodecres(int v) { return si_put8(SI_VIDEOMODE + 3, v); }
int FileMsgDrv_SetResolution(int kind, int width, int height)
{
    static const int offs[] = {-1, 3776, 3760, 3768, 3776, 3784, 3792};
    if (kind < 1 || kind > 6)
        return 0;
    return si_put32(offs[kind], width) | si_put32(offs[kind] + 4, height);
}
int FileMsgDrv_SetStream(int stream, int width, int height, const char *name, int port)
{
    uint8_t *p = si_rw();
    if (!p || stream < 0 || stream > 2 || !name || strlen(name) > 74)
        return -1;
    uint8_t *e = p + SI_STREAM_CONFIG + SI_STREAM_CONFIG_SIZE * stream;
    uint16_t w = (uint16_t)width, h = (uint16_t)height, pt = (uint16_t)port;
    memcpy(e, &w, 2);
    memcpy(e + 2, &h, 2);
    memcpy(e + 4, &pt, 2);
    memcpy(e + 6, name, strlen(name) + 1);
    return 0;
}
int FileMsgDrv_SetCodecFlags(int a, int b, int c, int d, int e, int f)
{
    int v[6] = {a, b, c, d, e, f};
    int r = 0;
    for (int i = 0; i < 6; ++i)
        r |= si_put8(SI_CODEC_FLAGS + i, v[i]);
    return r;
}
int FileMsgDrv_SetMeConfig1(int v) { return si_put8(SI_ME_CONFIG1, v); }
int FileMsgDrv_SetMeConfig2(int v) { return si_put8(SI_ME_CONFIG1 + 12, v); }
int FileMsgDrv_SetRoiEnable1(int v) { return si_put8(1280, v); }
int FileMsgDrv_SetRoiEnable2(int v) { return si_put8(1352, v); }
int FileMsgDrv_SetRoiEnable3(int v) { return si_put8(1424, v); }
int FileMsgDrv_SetRoi1X1(int v) { return si_put32(1292, v); }
int FileMsgDrv_SetRoi1Y1(int v) { return si_put32(1296, v); }
int FileMsgDrv_SetRoi1W1(int v) { return si_put32(1300, v); }
int FileMsgDrv_SetRoi1H1(int v) { return si_put32(1304, v); }
int FileMsgDrv_SetCpuStatus(int v) { return si_put8(SI_CPU_STATUS, v); }
int SysInfo_SetCodecCombo(unsigned) { return 0; }
int SetRateControl1(int) { return 0; }
int SetRateControl2(int) { return 0; }
int SysInfo_SetBusyFlag(int v) { return si_put8(3868, v); }
int SetScheduleAction0(int) { return 0; }
int SetScheduleAction1(int) { return 0; }
int SetScheduleAction2(int) { return 0; }
int SetScheduleAction3(int) { return 0; }
int SetScheduleState(int) { return 0; }

// The media framework is not started by these forms: it answers at once.
int MarloDrvInit(int) { return 0; }
int MarloDrvExit(void) { return 0; }
int MarloDrv_PollReady(void) { return 0; }
int GetMcfwInitDone(int *record5)
{
    record5[0] = 1;
    record5[1] = 1;
    record5[2] = zv_gpio_read(115) ? 0 : 1;
    return 0;
}
int MarloDrv_SetFlicker(int) { return 0; }
int MarloDrv_SetMirrorFlip(int) { return 0; }
int MarloDrv_Cmd79(int) { return 0; }
int MarloDrv_SetUseCpl(int) { return 0; }
int MarloDrv_SetZoomCal(void) { return 0; }
int MarloDrv_MapAVRegion(void) { return 0; }
int SendAllVaGroups(void) { return 0; }

