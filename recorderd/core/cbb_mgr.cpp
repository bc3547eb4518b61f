/*
 * Builds the daemon's shared context, brings the system up and takes it down again. CbbMgr_Init
 * fills the record from CbbContext_New; System_Init then opens the channels, merges the user's
 * settings into the stream configuration, starts the stream and ends in CbbMgr_Start, which opens
 * the barrier and lifts the pause. For shutdown, CbbMgr_StopWait blocks until IsSysQuit is raised
 * and then stops the tasks. CbbContext_Free has to follow that step, because the count of tasks
 * left running decides whether memory may be released.
 */
#include "cbb_mgr.h"

#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_sysenv.h"
#include "cbb_task.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "jx_utils.h"
#include "msg_util.h"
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
#include "zv_config.h"
#include "zv_formatfree.h"
#include "rtsp_ctrl.h"
#include "shm_util.h"
#include "stream_start.h"
#include "sys_msg.h"
#include "sysinfo_view.h"
#include "video_env.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kBrightness[5] = {80, 118, 128, 148, 168};
const int kSharpness[5] = {50, 100, 150, 200, 250};
const int kFrameRate[7] = {30, 8, 15, 24, 30, 45, 60};

// The unsigned cast turns a negative index into a huge one, so one comparison covers both ends.
// Indexes -1 and 7 into kFrameRate both give entry 0, which is 30.
template <size_t N> int at(const int (&table)[N], int index) { return table[(unsigned)index < N ? index : 0]; }

// Memory from here belongs to calloc and must be released with free, not delete.
void *zeroed(size_t size) { return calloc(1, size); }

void make_task_records(CbbContext *ctx)
{
    for (int i = 0; i < TASK_COUNT; ++i) {
        CbbTask *t = new (std::nothrow) CbbTask();
        if (!t) {
            CBB_LOG("task memory init fail\n\n");
            // The slot stays null and the loop goes on, so users of the task table must test for
            // null.
            continue;
        }
        TaskRecordInit(t);
        ctx->tasks[i].reset(t);
    }
}

// Nothing here feeds the watchdog during the sleep, so seconds must stay below its timeout. The
// result is that of the second feed.
int keepalive_sleep(int seconds)
{
    WdtKeepAlive();
    sleep((unsigned)seconds);
    return WdtKeepAlive();
}

// Steps 1 to 3: platform scripts, event channel, system-data mutex and the
// RTSP lock. False when the rest of the bring-up must be skipped.
bool system_init_channels(void)
{
    CBB_LOG("\t # System_Init start (tick_time: %u ms) #\r\n\n", get_tickTime());
    jxtr_system("./scripts/load_vpss.sh&");
    jxtr_system("./scripts/wait_cmd.sh s m3vpss");
    CBB_LOG("AlarmDrvInit\n\n");
    if (AlarmDrvInit(3) < 0) {
        CBB_LOG("AlarmDrvInit fail\n\n");
        IsSysQuit = 1;
        return false;
    }
    CBB_LOG("MakeSem\n\n");
    hndlSysSem = MakeSem();
    if (!hndlSysSem) {
        FileMsgDrv_Exit();
        CBB_LOG("hndlSysSem error!! \r\n\n");
        IsSysQuit = 1;
        return false;
    }
    if (g_HWWifiFunc && rtsp_ctrl_init() != 0) {
        // The exchange empties the global before the semaphore is destroyed, so a later reader
        // finds null instead of a dead handle.
        DestroySem(hndlSysSem.exchange(nullptr));
        FileMsgDrv_Exit();
        IsSysQuit = 1;
        return false;
    }
    return true;
}

void build_working_config(StreamConfig *cfg)
{
    CBB_LOG("GetSysInfo\n\n");
    const SysInfo *si = GetSysInfo();
    CBB_LOG("After GetSysInfo\n\n");
    // Called even when there is no record, so the conversion has to accept null.
    StreamConfig_FromSysInfo(cfg, si);
    if (!si) {
        CBB_LOG("::--->pSysInfo is Null <---::\n");
        return;
    }
    CBB_LOG("[System_Init]1.pSysInfo->lan_config.nBrightness=%d\n\n", si_u8(si, SI_BRIGHTNESS));
    printf("[System_Init]tConfig.audioenable =%d pSysInfo->audio_config.audioenable=%d\n", cfg->audioenable,
           si_u8(si, SI_AUDIOENABLE));
}

} // namespace

CbbContext *CbbContext_New(void)
{
    CbbContext *ctx = new (std::nothrow) CbbContext();
    if (ctx) {
        ctx->tasks_left_running = 0;
        // Teardown treats an id of 0 as valid, so "none" has to be -1.
        ctx->msg_qid = -1;
        ctx->msg_shmid = -1;
    }
    return ctx;
}

void CbbContext_FreePaths(CbbContext *ctx)
{
    free(ctx->seamless_path);
    free(ctx->event_path);
    free(ctx->motion_path);
    free(ctx->config_path);
    // Cleared so that a second call frees only null pointers.
    ctx->seamless_path = ctx->event_path = ctx->motion_path = ctx->config_path = nullptr;
}

void CbbContext_Free(CbbContext *ctx)
{
    if (!ctx || ctx->tasks_left_running)
        return;
    // Cbb_InitCfg may have replaced the private record with the attached one, which this context
    // does not own.
    if (ctx->sysinfo != SysEnv_Record())
        free(ctx->sysinfo);
    free(ctx->env);
    // Messages posted to a task after it took its last ones are freed with it.
    for (auto &task : ctx->tasks) {
        if (task) {
            // The rings live inside the task records, so they are emptied before the context and
            // its tasks are deleted.
            RingDrain(&task->ring);
            RingDrain(&task->ring2);
        }
    }
    Barrier_delete(ctx->barrier);
    Pause_delete(ctx->pause);
    CbbContext_FreePaths(ctx);
    delete ctx;
}

// Only a null context gives an error code. A failed shared area raises IsSysQuit but still returns
// 0, so the caller must look at the flag too.
int CbbMgr_Init(CbbContext *ctx)
{
    CBB_LOG("Cbb Make Env\n");
    if (!ctx)
        return -5;
    ctx->barrier = Barrier_create(CBB_START_BARRIER);
    ctx->pause = Pause_create();
    ctx->sysinfo = static_cast<SysInfo *>(zeroed(SYSINFO_SIZE));
    ctx->env = static_cast<CbbEnv *>(zeroed(sizeof(CbbEnv)));
    ctx->msg_qid = Msg_Init(SYS_MSG_KEY);
    ctx->msg_shmid = ShmInitGlobal(SYS_MSG_KEY);
    if (ctx->msg_shmid < 0) {
        IsSysQuit = 1;
        printf("Error Share memory init fail");
    }
    Sys_RegGuiMsg();
    make_task_records(ctx);
    // Must follow the allocation of ctx->sysinfo, which it may free and replace.
    Cbb_InitCfg(ctx);
    if (ctx->config_path) {
        // Mode "r+" neither creates nor truncates, so the contents stay as they are and a missing
        // file is no error.
        FILE *f = fopen(board_path(ctx->config_path).c_str(), "r+");
        if (f)
            fclose(f);
    }
    return 0;
}

int Cbb_InitCfg(CbbContext *ctx)
{
    CBB_LOG("Initialize CBB Default Values\n\n");
    if (!ctx)
        return -6;
    setup_env(ctx);
    SysInfo *attached = SysEnv_Record();
    // The zeroed record from CbbMgr_Init stays in use only when no other one is attached.
    if (attached && attached != ctx->sysinfo) {
        free(ctx->sysinfo);
        ctx->sysinfo = attached;
    }
    return 0;
}

// Writes the user's settings into the shared record and then derives both cfg and the message
// driver's values from it. If the record, the environment or the device context is missing, cfg
// stays as the caller built it.
void System_ApplyUserConfig(CbbContext *ctx, StreamConfig *cfg)
{
    SysInfo *si = GetSysInfo();
    tarnel_t *dev = g_p_tarnel_cntxt;
    if (!si || !ctx->env || !dev)
        return;
    CONFIG_DATA snap; // the message task runs: a phone's save may replace the record
    const CONFIG_DATA *set = zv_settings_snapshot(dev->p_sys_config, &snap);
    // The zeros stand if a getter stores nothing; a rate index of 0, for example, gives 30 frames.
    int fr[2] = {0, 0}, q[2] = {0, 0}, audio_on = 0, audio_gain = 0;
    for (int ch = 0; ch < 2; ++ch) {
        env_get_framerate(ctx, ch, &fr[ch]);
        env_get_quality(ctx, ch, &q[ch]);
    }
    env_get_audio_in_mute(ctx, &audio_on);
    env_get_audio_in_gain(ctx, &audio_gain);
    int model = g_ModelName;
    // The setting is an index into the table, not the level itself: 2 becomes 128.
    si_set_u8(si, SI_BRIGHTNESS, at(kBrightness, (int)set->vid_brightness));
    si_set_u8(si, SI_SATURATION, (int)set->vid_saturation);
    si_set_u8(si, SI_CONTRAST, (int)set->vid_contrast);
    si_set_u8(si, SI_SHARPNESS, at(kSharpness, (int)set->vid_sharpness));
    si_set_u8(si, SI_DAYTIME, (int)set->DayTime);
    si_set_u8(si, SI_FRAME_RATE1, at(kFrameRate, fr[0]));
    // The second channel's rate is the byte right after the first one's.
    si_set_u8(si, SI_FRAME_RATE1 + 1, at(kFrameRate, fr[1]));
    si_set_i32(si, SI_MPEG41_BITRATE, env_front_bitrate(model, q[0]));
    si_set_i32(si, SI_MPEG42_BITRATE, env_rear_bitrate(model, q[1]));
    si_set_u8(si, SI_AUDIOENABLE, audio_on);
    si_set_u8(si, SI_AUDIOINVOLUME, audio_gain);
    printf("[set_user_config]config->voice=%d\n", audio_on);
    // Has to come after the writes above, or cfg would carry the old rates and levels into
    // StartStream.
    StreamConfig_FromSysInfo(cfg, si);
    SysInfo_SetCodecCombo(cfg->nVideocodecmode);
    FileMsgDrv_SetMpeg41Bitrate(cfg->nMpeg41bitrate);
    FileMsgDrv_SetMpeg42Bitrate(cfg->nMpeg42bitrate);
    FileMsgDrv_SetFrameRate1(cfg->nFrameRate1);
    FileMsgDrv_SetFrameRateVal1(cfg->nFrameRate1);
    FileMsgDrv_SetFrameRate2(cfg->nFrameRate2);
    FileMsgDrv_SetFrameRateVal2(cfg->nFrameRate2);
    FileMsgDrv_SetFrameRate3(cfg->nFrameRate3);
    FileMsgDrv_SetFrameRateVal3(cfg->nFrameRate3);
}

int System_Init(CbbContext *ctx)
{
    if (!ctx)
        return -5;
    if (system_init_channels()) {
        StreamConfig cfg;
        build_working_config(&cfg);
        System_ApplyUserConfig(ctx, &cfg);
        const SysInfo *si = GetSysInfo();
        CBB_LOG("[System_Init]2.pSysInfo->lan_config.nBrightness=%d\n\n", si ? si_u8(si, SI_BRIGHTNESS) : 0);
        CBB_LOG("pConfig->nFrameRate1=%d\n\n", cfg.nFrameRate1);
        CBB_LOG("\t # StartStream start (tick_time: %u ms) # \r\n\n", get_tickTime());
        StartStream(&cfg);
        CBB_LOG("\t # StartStream end (tick_time: %u ms) # \r\n\n", get_tickTime());
        SetLcdBackLight(0);
        CBB_LOG("\t # Init_StreamEnv start (tick_time: %u ms) # \r\n\n", get_tickTime());
        Init_SystemEnv(ctx, &cfg);
        CBB_LOG("\t # Init_StreamEnv end (tick_time: %u ms) # \r\n\n", get_tickTime());
        FileMsgDrv_SetVideomode(cfg.nVideomode);
        ctx->video_mode = cfg.nVideomode;
        if (SysInfo *rw = GetSysInfo()) {
            if (g_HWRearFunc_Wren)
                si_set_i32(rw, SI_IP_RATIO1, 24);
            // Tested second, so with both flags set 25 replaces 24.
            if (g_rear_fullhd)
                si_set_i32(rw, SI_IP_RATIO1, 25);
        }
        SetRateControl1(0);
        SetRateControl2(0);
        SysInfo_SetBusyFlag(0);
        // Writing 1 drops the page cache but not the cached directory entries and inodes.
        std::string drop = "echo 1 > " + board_arg("/proc/sys/vm/drop_caches");
        jxtr_system(drop.c_str());
        CBB_LOG("\t # System_Init end_2 (tick_time: %u ms) # \r\n\n", get_tickTime());
        WdtKeepAlive();
    }
    // Reached after a failed channel step as well, so the barrier and the pause are released even
    // when IsSysQuit is already raised.
    return CbbMgr_Start(ctx);
}

int CbbMgr_Start(CbbContext *ctx)
{
    if (!ctx)
        return -5;
    WdtKeepAlive();
    CBB_LOG(" [[[[ START ... CBB]]]] IsSysQuit=%d\n", IsSysQuit.load());
    Barrier_arrive(ctx->barrier);
    // The first operand is widened so that the two card sizes are added in 64 bits.
    long long kb = (long long)g_disk_size_kb[0] + g_disk_size_kb[1];
    // The wait sits between the barrier and the end of the pause: 7 seconds above the limit, 2 at
    // or below it.
    keepalive_sleep(kb > CBB_BIG_CARDS_KB ? 7 : 2);
    CBB_LOG(" [[[[  Pause_off   ]]]]\n");
    Pause_off(ctx->pause);
    return 0;
}

namespace {

// A quit record wakes the system-message task out of its receive (src 0 gets
// no reply). A queue too full to take it is removed instead, which ends the
// receive as well.
void wake_msg_server(CbbContext *ctx)
{
    if (ctx->msg_qid < 0)
        return;
    SYSTEM_MSG_BUF wake{};
    wake.des = SYS_MSG_TYPE_SERVER;
    wake.body.cmd = SYS_MSG_QUIT;
    wake.body.src = 0;
    // MSG_NOW keeps shutdown from blocking on a full queue.
    if (msg_send_rec(ctx->msg_qid, wake, MSG_NOW) != 0) {
        Msg_Remove(ctx->msg_qid);
        // Marks the queue as gone, so CbbMgr_ShmRemove does not remove it a second time.
        ctx->msg_qid = -1;
    }
}

// The deadline is an absolute CLOCK_REALTIME time, as pthread_timedjoin_np expects, not a
// duration.
bool join_bounded(CbbTask *t, const struct timespec *deadline)
{
    if (pthread_timedjoin_np(t->thread, nullptr, deadline) == 0) {
        t->thread_started = false;
        return true;
    }
    CBB_ERR("CbbMgr", "task %s did not stop; left running\n", t->name ? t->name : "?");
    // A detached thread can no longer be joined. Clearing thread_started below keeps a later stop
    // from trying.
    pthread_detach(t->thread);
    t->thread_started = false;
    return false;
}

} // namespace

int CbbMgr_StopTasks(CbbContext *ctx)
{
    for (int i = 0; i < TASK_COUNT; ++i) {
        if (CbbTask *t = cbb_task(ctx, i)) {
            // The flag is set before the broadcast so that a task woken by it finds the flag
            // raised.
            t->stop.store(1);
            pthread_cond_broadcast(&t->wait_cond);
        }
    }
    wake_msg_server(ctx);
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    // All tasks share this one deadline, so the joins together take about CBB_TASK_JOIN_S seconds,
    // not that long for each task.
    deadline.tv_sec += CBB_TASK_JOIN_S;
    int left = 0;
    for (int i = 0; i < TASK_COUNT; ++i) {
        CbbTask *t = cbb_task(ctx, i);
        if (t && t->thread_started && !join_bounded(t, &deadline))
            ++left;
    }
    // Added, not assigned: a second call finds no started threads and counts 0, which must not
    // erase the tasks left by the first.
    ctx->tasks_left_running += left;
    return left;
}

int CbbMgr_StopWait(CbbContext *ctx)
{
    if (!ctx)
        return -5;
    CBB_LOG(" 4 stop...\n");
    // Polling once a second means a quit can be noticed up to a second late.
    while (!IsSysQuit)
        sleep(1);
    CBB_LOG(" GoodBye Block-Box\n");
    // The control pass reads the recording task's state: it ends first.
    top_ctrl_thread_deinit(g_p_tarnel_cntxt);
    return CbbMgr_StopTasks(ctx) == 0 ? 0 : -1;
}

int CbbMgr_ShmRemove(CbbContext *ctx)
{
    if (!ctx)
        return -5;
    SysDrv_Cleanup();
    if (ctx->msg_shmid >= 0)
        ShmRemove(ctx->msg_shmid);
    if (ctx->msg_qid >= 0)
        Msg_Remove(ctx->msg_qid);
    // Forgetting both ids makes a repeated call skip the two removals.
    ctx->msg_shmid = ctx->msg_qid = -1;
    return 0;
}
