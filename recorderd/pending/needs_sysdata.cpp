#include "needs_sysdata.h"

#include "cbb_env.h"
#include "devices.h"
#include "marlo_drv.h"

void setup_rec_path(CbbContext *, const char *) {}

int updateZVConfigfromEnvp(CbbContext *ctx)
{
    if (!ctx || !ctx->env)
        return -5;
    tarnel_t *dev = g_p_tarnel_cntxt.load();
    CONFIG_DATA *cfg = dev ? dev->p_sys_config : nullptr;
    if (!cfg)
        return 0;
    CbbEnv *e = ctx->env;
    cfg->vid_brightness = (uint32_t)e->brightness[0];
    cfg->vid_brightness_R = (uint32_t)e->brightness[1];
    cfg->vid_sharpness = (uint32_t)e->sharpness[0];
    cfg->vid_sharpness_R = (uint32_t)e->sharpness[1];
    cfg->vid_enc_bitrate = (uint32_t)e->quality[0];
    cfg->vid_enc_bitrate_R = (uint32_t)e->quality[1];
    zv_osdbitrate((int)((cfg->vid_enc_bitrate & 0xFF) << 8 | (cfg->vid_enc_bitrate_R & 0xFF)));
    return 0;
}

int AlarmDrvExit(void) { return 0; }

int GetContinuousClipLength(void) { return 300; }
