/*
 * Brings up the daemon's side of the video pipeline in a fixed order: open the driver channel,
 * poll until the framework answers, map the AV region, wait for the initialisation report, then
 * check the cameras and send settings. The context carries the camera state through these steps:
 * the report fills front_cam and rear_cam, and the stream checks clear the flag of a camera that
 * delivers nothing. A timeout in either wait ends in the reboot path, while a camera failure
 * leaves the return value at 0.
 */
#include "video_env.h"

#include "cbb_board.h"
#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_task.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "jx_utils.h"
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "marlo_drv.h"
#include "devmgr_api.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_info_svc.h"
#include "sysenv.h"
#include "va_groups.h"
#include "zv_drv_info.h"
#include "zv_formatfree.h"
#include "stream_start.h"
#include "zv_camcal.h"
#include "zv_config.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Keeps the watchdog alive at most once a second inside a poll loop.
struct KeepAlive {
    // Starts at construction, so the first feed comes no earlier than one second into the loop.
    unsigned last = get_tickTime();
    void tick()
    {
        unsigned now = get_tickTime();
        // Unsigned subtraction gives the elapsed time even when the counter wraps at full width:
        // last 0xFFFFFF00 and now 0x2E8 differ by 1000.
        if (now - last >= 1000) {
            WdtKeepAlive();
            last = now;
        }
    }
};

// A framework that never answers takes the board's recovery path (a logged
// error and a restart) instead of hanging with the watchdog starved.
void give_up(const char *what)
{
    printf("Error: ### media framework %s !! ###\r\n", what);
    // The restart may discard buffered output, so the message is pushed out first.
    fflush(stdout);
    umount_nand_and_reboot(g_p_tarnel_cntxt);
}

// Steps 2: poll command 74 every 240 ms until it answers.
bool wait_framework_ready(int limit_ms)
{
    KeepAlive wdt;
    unsigned start = get_tickTime();
    while (MarloDrv_PollReady() < 0) {
        // Checked only after a failed poll, so one poll is made even with a limit of 0, and an
        // answer that comes late but before the check still counts.
        if ((int)(get_tickTime() - start) >= limit_ms)
            return false;
        usleep(240000);
        wdt.tick();
    }
    return true;
}

// Step 5: ask command 89 until the framework reports its initialisation done.
bool wait_init_done(CbbContext *envp, int limit_ms)
{
    KeepAlive wdt;
    unsigned start = get_tickTime();
    int rec[5] = {0, 0, 0, 0, 0};
    GetMcfwInitDone(rec);
    // Stays -1 in the final log line when the first request above already reported done; there it
    // is not an error.
    int last = -1;
    while (rec[0] == 0) {
        if ((int)(get_tickTime() - start) >= limit_ms)
            return false;
        last = GetMcfwInitDone(rec);
        usleep(50000);
        wdt.tick();
    }
    // The context is written only after a completed report; on timeout it keeps its earlier
    // values.
    envp->camera_state = rec[0];
    envp->front_cam = rec[1];
    envp->rear_cam = rec[2];
    printf("GetMcfwInitDone(end) - return[%d], mcfw init done state[%d], front cam[%d] rear cam[%d]\r\n", last,
           rec[0], rec[1], rec[2]);
    return true;
}

// Test mode drops only the signal, not the message. Without the LCD function there is nobody to
// signal and the step is a two-second pause.
void wake_launcher(void)
{
    if (g_HWLcdFunc) {
        if (!g_testMode)
            jxtr_system("killall -10 launcher");
        printf("\n\n################ send signal to launcher process (tick_time: %u ms) ##############\n\n",
               get_tickTime());
    } else {
        sleep(2);
    }
}

// A camera reported absent is only logged. One reported present whose stream fails has its flag
// cleared and, outside test mode, triggers the indication, the voice prompt and the reboot
// request.
void check_front_stream(CbbContext *envp)
{
    if (envp->front_cam == 0) {
        printf("Error: ### front camera is not exist !! ###\r\n");
        return;
    }
    if (WaitStreamReady(0) != -1)
        return;
    envp->front_cam = 0;
    printf("Error: ### first stream WaitStreamReady() error !! ###\r\n");
    if (!g_testMode) {
        set_indicate_mode(g_p_tarnel_cntxt, 23);
        PlayVoice(30);
        RebootSrv(1, 0);
    }
}

// Unlike the front check, recovery here depends on g_rearcam_det being set and g_HWLcdFunc being
// clear; test mode plays no part.
void check_rear_stream(CbbContext *envp)
{
    if (envp->rear_cam == 0) {
        printf("Error: ### rear camera is not exist !! ###\r\n");
        return;
    }
    if (WaitStreamReady(1) != -1)
        return;
    envp->rear_cam = 0;
    printf("Error: ### second stream WaitStreamReady() error !! ###\r\n");
    if (g_rearcam_det && !g_HWLcdFunc) {
        set_indicate_mode(g_p_tarnel_cntxt, 24);
        PlayVoice(31);
        RebootSrv(2, 0);
    }
}

// Steps 9 to 12: the model-dependent camera settings.
void send_camera_settings(void)
{
    tarnel_t *dev = g_p_tarnel_cntxt;
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    // The result may be null, so each use below has a fallback: no flicker command, and 0 for
    // mirror and CPL.
    const CONFIG_DATA *set = zv_settings_snapshot(dev ? dev->p_sys_config : nullptr, &snap);
    int model = g_ModelName;
    if (set && set->flicker_50Hz)
        MarloDrv_SetFlicker(25);
    if (model == 18 || model == 28) {
        LoadPosTestFlag();
        LoadVHPosFromNand();
        LoadCamCalFiles();
        MarloDrv_SetZoomCal();
        if (model == 18)
            MarloDrv_SetMirrorFlip(3);
        gpio_reset_sequence();
        MarloDrv_Cmd79(1);
    }
    // Model 23 takes its mirror value from the settings, 29 gets a fixed 3 and 18 got the same 3
    // above; other models are sent no mirror command.
    if (model == 23)
        MarloDrv_SetMirrorFlip(set ? (int)set->FrontMirrorFlip : 0);
    else if (model == 29)
        MarloDrv_SetMirrorFlip(3);
    MarloDrv_SetUseCpl(set ? (int)set->bUseCPL : 0);
}

} // namespace

// The limit applies to each wait separately, so 120000 ms allows about 240 s for both together. A
// null cfg only skips the last step.
int Init_SystemEnvWithin(CbbContext *envp, StreamConfig *cfg, int limit_ms)
{
    if (MarloDrvInit(7) < 0) {
        printf("Error: MarloDrvInit fail\n");
        return -1;
    }
    if (!wait_framework_ready(limit_ms)) {
        give_up("never answered");
        return -1;
    }
    if (MarloDrv_MapAVRegion() < 0) {
        MarloDrvExit();
        printf("Error: CMEM map fail\n");
        return -1;
    }
    if (!g_testMode)
        hwclockGet(g_p_tarnel_cntxt);
    if (!wait_init_done(envp, limit_ms)) {
        give_up("never reported its initialisation");
        return -1;
    }
    wake_launcher();
    // The KeepAlive objects ended with their waits, so the watchdog is fed directly between the
    // steps that can block.
    WdtKeepAlive();
    check_front_stream(envp);
    send_camera_settings();
    WdtKeepAlive();
    check_rear_stream(envp);
    printf("Init_SystemEnv envp->camState[%d %d]\n", envp->front_cam, envp->rear_cam);
    if (cfg && cfg->nDemoCfg == 1)
        SendAllVaGroups(0);
    return 0;
}

int Init_SystemEnv(CbbContext *envp, StreamConfig *cfg)
{
    return Init_SystemEnvWithin(envp, cfg, MCFW_ANSWER_LIMIT_MS);
}
