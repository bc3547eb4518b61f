// CbbAppTask: the task, its messages, the dispatch and every mode but the
// record mode (cbbapp_rec.cpp).
#include "cbbapp.h"

#include "avrec.h"
#include "cbb_context.h"
#include "cbb_env.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "cbb_msg_task.h"
#include "gui_notify.h"
#include "logmgr.h"
#include "storage_tsk.h"
#include "sys_mon.h"
#include "sys_msg.h"
#include "zv_config.h"
#include "zv_sidefiles.h"

#include "platform/wallclock.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

std::atomic<int> gRecordMode{0};
std::atomic<int> gRecordDisp[2];
// Set to 1 by parking_notice and back to 0 by driving_notice, on the thread that reports the
// event. It can therefore change before CbbAppTask handles the matching message.
std::atomic<int> g_parking_flag{0};
// Both times are plat_time_ms milliseconds. Entering parking sets them to the same instant and
// leaving it moves the stop alone, so stop minus start is the length of the last parking period.
std::atomic<int64_t> g_parking_start_time{0};
std::atomic<int64_t> g_parking_stop_time{0};
// Both counters are zeroed when parking begins and reported when driving resumes, so what is
// counted in between belongs to one parking period.
std::atomic<int> Parking_EvtNum{0};
std::atomic<int> Parking_MotNum{0};
std::atomic<int> g_en_autoformat{0};
std::atomic<int> g_front_720p{0};
std::atomic<int> g_rear_analog{0};
std::atomic<int> g_rear_fhd{0};
std::atomic<int> g_rear_fhd_cam{0};
std::atomic<int> g_rear_cam_type_a{0};
std::atomic<int> g_rear_cam_type_b{0};
std::atomic<int> g_rear_25fps{0};
// When set, start-up skips the first recording and begins in REC_MODE_PARKING instead of
// REC_MODE_DRIVING.
std::atomic<int> g_boot_parking{0};

namespace {

// Null while no task is attached. The posting functions test it and return -1, so callers must
// expect a refusal before start-up and after the task has detached.
std::atomic<CbbTask *> s_app_task{nullptr};
std::atomic<CbbAppData *> s_app_data{nullptr};

typedef int (*ModeHandler)(int, CbbContext *, TaskMsg *, CbbAppData *);
// Indexed directly by mode number, so the order must follow the CBB_MODE values. CBB_MODE_UNDEF
// has no handler; change_mode and dispatch test for it before they index with the current mode.
const ModeHandler kModeHandlers[CBB_MODE_NUM] = {cbbapp_mode_sys_on_handler, cbbapp_mode_liveview_handler,
                                                 cbbapp_mode_record_handler, cbbapp_mode_playback_handler,
                                                 cbbapp_rec_exit};

tarnel_t *dev(void) { return g_p_tarnel_cntxt.load(); }

// Takes ownership of rec whatever the outcome: it is freed here when no task is attached and
// otherwise travels with the message. It must come from malloc or calloc, and the caller must not
// touch it afterwards.
int post(uint16_t cmd, void *rec)
{
    CbbTask *task = s_app_task.load();
    if (!task) {
        free(rec);
        return -1;
    }
    return PostMessage(task, cmd, rec, TASK_MSG_OWN_DATA);
}

int parking_rear_off(void)
{
    tarnel_t *t = dev();
    return (t && t->p_sys_config) ? (int)zv_settings_read(t->p_sys_config->parking_rear_off) : 0;
}

// The parking figures are filled in for the driving notice alone, when a parking period has just
// ended. A parking notice carries zeros in those fields.
void send_rec_mode_notice(int mode)
{
    ZvRecStateStruct st = {};
    st.Mode = mode;
    if (mode == REC_MODE_DRIVING) {
        st.Parking_StartTime = g_parking_start_time;
        st.Parking_StopTime = g_parking_stop_time;
        st.Parking_EvtNum = Parking_EvtNum;
        st.Parking_MotNum = Parking_MotNum;
        st.En_AutoFormat = g_en_autoformat;
    }
    Gui_SendMsg(GUI_ZV_REC_MODE, &st, sizeof(st), GUI_ACK_NO);
}

void parking_notice(void)
{
    g_parking_flag = 1;
    if (cbbapp_dual_camera_model()) {
        // With the setting on, the rear camera is shut down here and now, on the calling thread.
        // Otherwise a request flag is raised and the camera stays powered.
        if (parking_rear_off()) {
            RearCamInitialComplete = -1;
            RearCamI2C_ISPnone_PowerOff(0);
            zv_gpio_write(118, 0);
            SetUart1PinMux(0);
        } else {
            rearcam_parking_req = 1;
        }
    }
    Parking_EvtNum = 0;
    Parking_MotNum = 0;
    // One clock reading serves both times, so a new parking period starts with a length of exactly
    // zero.
    int64_t now = plat_time_ms();
    g_parking_start_time = now;
    g_parking_stop_time = now;
    send_rec_mode_notice(REC_MODE_PARKING);
}

void driving_notice(void)
{
    g_parking_flag = 0;
    if (cbbapp_dual_camera_model())
        rearcam_driving_req = 1;
    // The stop time and the auto-format result must be stored before the notice goes out, because
    // send_rec_mode_notice reads the globals. A start of 1000 and a stop of 61000 describe 60000
    // ms of parking.
    g_parking_stop_time = plat_time_ms();
    g_en_autoformat = Check_AutoFormat_TimeOver();
    send_rec_mode_notice(REC_MODE_DRIVING);
}

// The layout of msg->data depends on the command, so the cast is valid for CBB_CMD_SET_MODE alone.
// Other messages yield ENTRY_TYPE_NONE.
int msg_entry_type(TaskMsg *msg)
{
    if (msg && msg->cmd == CBB_CMD_SET_MODE && msg->data)
        return static_cast<CbbModePrm *>(msg->data)->entry_type;
    return ENTRY_TYPE_NONE;
}

void set_clock(int32_t seconds, int32_t flag)
{
    if (flag == 1)
        SetSystemTimeUtcPlus9(seconds);
    else
        SetSystemTimeUtc(seconds);
}

// Bit n stands for channel n: 0 and 2 belong to the front camera, 1 and 3 to the rear one. With
// both cameras present the word gains 0x3, or 0xF when g_DualSaveFunc is on. Bits are added and
// not removed, so a caller that needs a fresh set must clear them first.
void set_enabled_bits(CbbContext *ctx, CbbAppData *data)
{
    int w = data->avr_info.enabled_ch.word;
    if (ctx->front_cam)
        w |= 0x1 | (g_DualSaveFunc ? 0x4 : 0);
    if (ctx->rear_cam)
        w |= 0x2 | (g_DualSaveFunc ? 0x8 : 0);
    data->avr_info.enabled_ch.word = w;
}

void send_roi(CbbContext *ctx, int mode)
{
    int32_t roi[6] = {0};
    if (env_get_roi(ctx, mode, roi) != 0)
        return;
    // Filled by position, so the order of the six values from env_get_roi must match the member
    // order of CbbRoiPrm.
    CbbRoiPrm prm = {roi[0], roi[1], roi[2], roi[3], roi[4], roi[5]};
    if (prm.enable)
        cbbapp_set_roi_param(&prm);
}

// ---- task start-up ----

void first_recording(CbbContext *ctx, CbbAppData *data)
{
    if (cbbapp_format_pending())
        return;
    CBB_LOG("FIRST REC START g_req_sdcard_format=%d\n", g_req_sdcard_format.load());
    if (g_boot_parking)
        return;
    // A dual-camera model without its rear camera holds the task here for 100 seconds. Messages
    // queue up meanwhile, and if the process is still running afterwards the recording starts
    // anyway.
    if (cbbapp_dual_camera_model() && !ctx->rear_cam) {
        CBB_LOG("wait to Reboot 1 !!\n");
        WdtSleepMs(100000);
    }
    cbbapp_rec_start(cbbapp_seamless_word(), REC_TYPE_SEAMLESS, -1, &ctx->first_rec, data);
    ctx->first_rec = 1;
}

// Runs on the app task before its message loop, so requests posted during these waits and the
// first recording stay queued until it returns.
void task_startup(CbbContext *ctx, CbbAppData *data)
{
    char folder[128] = {0};
    StorageMgrGetDirPath(0, folder);
    logmgr_start(folder, 500000);
    WdtSleepMs(400);
    if (!g_HWLcdFunc || g_testMode) {
        SYSTEM_MSG_BUF req;
        memset(&req, 0, sizeof(req));
        req.des = SYS_MSG_TYPE_SERVER;
        req.body.cmd = 690;
        req.body.length = 22;
        SubHandleGuiMsg(&req, ctx);
    }
    WdtSleepMs(1000);
    CBB_LOG("#### Reording started at %u ms\n", get_tickTime());
    // set_enabled_bits can only add channels, so the low four bits are cleared first. The word
    // then reflects the cameras present now, while its higher bits are kept.
    data->avr_info.enabled_ch.word = data->avr_info.enabled_ch.word & ~0xF;
    set_enabled_bits(ctx, data);
    cbbapp_rec_init(ctx, data);
    osd_update_status_text(dev());
    sync();
    first_recording(ctx, data);
    cbbapp_set_motion_detection(ctx, 0);
    cbbapp_set_rec_mode(g_boot_parking ? REC_MODE_PARKING : REC_MODE_DRIVING);
    gsensor_ready_count = 1;
}

void task_loop(CbbTask *task, CbbAppData *data)
{
    while (!task->stop.load()) {
        // The count is a snapshot. Messages that arrive while a batch is handled are taken on the
        // next pass, and a stop request takes effect after the current batch has been finished.
        int n = GetMessageCount(task);
        if (n <= 0) {
            struct timespec dl;
            make_abs_deadline(&dl, TASK_WAIT_MS);
            pthread_mutex_lock(&task->wait_mutex);
            // The wait is bounded by TASK_WAIT_MS, so the stop flag and the queue are looked at
            // again even if no signal arrives.
            pthread_cond_timedwait(&task->wait_cond, &task->wait_mutex, &dl);
            pthread_mutex_unlock(&task->wait_mutex);
            continue;
        }
        CBB_LOG("!!! ... wake up (%s) count=%d !!!\n", task->name, n);
        for (int i = 0; i < n; ++i) {
            TaskMsg *msg = nullptr;
            if (ReceiveMessage(task, &msg) != 0)
                continue;
            cbbapp_msg_handler(task->ctx, msg, data);
            // The message is released as soon as its handler returns, so handlers must copy
            // whatever they want to keep from it.
            FreeMessage(msg);
        }
    }
}

// ---- dispatch ----

int change_mode(CbbContext *ctx, TaskMsg *msg, CbbAppData *data)
{
    // A switch runs EXIT of the old mode, then INIT and RUN of the new one, all with the same
    // message. The RUN step matters: system-on uses it to move on to live view, and system-off
    // uses it to request the power-off or reboot.
    const CbbModePrm *prm = static_cast<const CbbModePrm *>(msg->data);
    int cur = data->cbb_mode;
    if (prm->mode < 0 || prm->mode >= CBB_MODE_NUM)
        return -1;
    // cbbapp_set_mode drops requests for the current mode, but two equal requests can be queued
    // before the first is handled. The second then ends up here and gets a RUN without EXIT or
    // INIT.
    if (prm->mode == cur)
        return kModeHandlers[cur](MODE_STATE_RUN, ctx, msg, data);
    // There is nothing to leave on the first switch. If EXIT fails, the mode fields are still
    // untouched and the old mode stays current.
    if (cur != CBB_MODE_UNDEF) {
        int r = kModeHandlers[cur](MODE_STATE_EXIT, ctx, msg, data);
        if (r != 0) {
            CBB_LOG("MODE_STATE_EXIT error ret=%d prev_cbb_mode=%d\n", r, cur);
            return r;
        }
    }
    // The fields change before INIT, so code called from INIT already sees the new mode through
    // cbbapp_get_mode. If INIT fails they are not rolled back: the new mode stays current and its
    // RUN is skipped.
    data->prev_cbb_mode = cur;
    data->cbb_mode = prm->mode;
    int r = kModeHandlers[prm->mode](MODE_STATE_INIT, ctx, msg, data);
    if (r != 0) {
        CBB_LOG("MODE_STATE_INIT error ret=%d curr_cbb_mode=%d\n", r, prm->mode);
        return r;
    }
    return kModeHandlers[prm->mode](MODE_STATE_RUN, ctx, msg, data);
}

void undef_mode_event(CbbContext *ctx, const CbbEvtPrm *evt, CbbAppData *data)
{
    // A recording can be running although no mode has been set, because start-up begins the first
    // one before the loop handles any message. This path stops it for the two events accepted
    // here.
    if (evt->evt_type != EVTMGR_PRE_REBOOT && evt->evt_type != EVTMGR_TEMP)
        return;
    if (cbbapp_is_rec_running(data, -1) != 1) {
        CBB_LOG("Not rec_running !! \n");
        return;
    }
    CBB_LOG("rec_running !! --> stop for CBB_MODE_UNDEF\n");
    data->next_rec_type = REC_TYPE_NONE;
    if (evt->evt_type == EVTMGR_PRE_REBOOT) {
        storage_send_noti_msg(1);
        cbbapp_set_next_mode(data, CBB_MODE_SYS_OFF, ENTRY_TYPE_POWER_OFF);
    }
    cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_SYS_OFF, data);
    cbbapp_proc_sys_off(ctx, ENTRY_TYPE_POWER_OFF);
}

int dispatch(CbbContext *ctx, TaskMsg *msg, CbbAppData *data)
{
    if (msg->cmd == CBB_CMD_NOTIFY_EVENT) {
        int evt = static_cast<const CbbEvtPrm *>(msg->data)->evt_type;
        // The two ACCEL events bypass the event mask. cbbapp_send_cmd_event has already changed
        // g_parking_flag and notified the GUI, so dropping the message would leave the recording
        // mode out of step with them.
        if (evt != EVTMGR_ACCEL_PARKING && evt != EVTMGR_ACCEL_DRIVING && !(sysmon_get_event_mask() & evt)) {
            CBB_LOG("Skipped Event Type=0x%x\n", evt);
            return 0;
        }
    }
    if (msg->cmd == CBB_CMD_SET_MODE)
        return change_mode(ctx, msg, data);
    // Until a first CBB_CMD_SET_MODE arrives no handler exists to run, so other messages are
    // discarded, apart from the events undef_mode_event accepts.
    if (data->cbb_mode == CBB_MODE_UNDEF) {
        if (msg->cmd == CBB_CMD_NOTIFY_EVENT)
            undef_mode_event(ctx, static_cast<const CbbEvtPrm *>(msg->data), data);
        return 0;
    }
    int r = kModeHandlers[data->cbb_mode](MODE_STATE_RUN, ctx, msg, data);
    if (r != 0)
        CBB_LOG("MODE_STATE_RUN error ret=%d curr_cbb_mode=%d\n", r, data->cbb_mode.load());
    return r;
}

} // namespace

// ---- task ----

void *CbbAppTask(void *arg)
{
    CbbTask *task = static_cast<CbbTask *>(arg);
    if (!task || !task->ctx)
        return nullptr;
    TaskBegin(task);
    CbbAppData *data = cbbapp_data_create();
    if (!data)
        return nullptr;
    CBB_LOG(" Create Done !!!\n");
    // Attached before the start barrier: the other tasks are released with
    // it, and a request that reaches them first (the GUI's start-up
    // hand-shake sets the system-on mode) waits in this task's ring instead
    // of being dropped.
    cbbapp_attach(task, data);
    TaskArrive(task);
    task_startup(task->ctx, data);
    task_loop(task, data);
    cbbapp_attach(nullptr, nullptr);
    delete data;
    TaskEnd(task);
    return nullptr;
}

// The caller owns the result, which is null if allocation fails. CBB_MODE_UNDEF makes the first
// mode switch skip EXIT, and a rec_mode of -1 keeps the first cbbapp_set_rec_mode from being taken
// for a repeat.
CbbAppData *cbbapp_data_create(void)
{
    CbbAppData *data = new (std::nothrow) CbbAppData();
    if (!data)
        return nullptr;
    data->cbb_mode = CBB_MODE_UNDEF;
    data->prev_cbb_mode = CBB_MODE_UNDEF;
    data->next_cbb_mode = CBB_MODE_UNDEF;
    data->next_entry_type = CBB_MODE_UNDEF;
    data->rec_mode = -1;
    return data;
}

void cbbapp_attach(CbbTask *task, CbbAppData *data)
{
    // On attach the data goes in before the task, so a thread that sees the new task pointer can
    // also see its data.
    s_app_data = data;
    s_app_task = task;
}

int cbbapp_msg_handler(CbbContext *ctx, TaskMsg *msg, CbbAppData *data)
{
    // Past this check the mode handlers may dereference msg->data without testing it.
    if (!msg || !msg->data || !data)
        return -1;
    int r = dispatch(ctx, msg, data);
    // An interface payload is consumed by whichever path handled the message.
    if (msg->cmd == CBB_CMD_IF_CTRL) {
        CbbIfPrm *prm = static_cast<CbbIfPrm *>(msg->data);
        free(prm->payload);
        // Cleared so that no dangling pointer stays in the record, which FreeMessage has yet to
        // release.
        prm->payload = nullptr;
    }
    return r;
}

// ---- posting operations ----

int cbbapp_send_cmd_event(int evt, int value)
{
    // Tested before anything else so that an event without a task to receive it does not trigger
    // the parking or driving notice.
    if (!s_app_task.load())
        return -1;
    CbbEvtPrm *prm = static_cast<CbbEvtPrm *>(calloc(1, sizeof(CbbEvtPrm)));
    if (!prm)
        return -1;
    prm->evt_type = evt;
    // The value is passed on for these four events; for others it is forced to 0, whatever the
    // caller supplied.
    prm->value = (evt == 32 || evt == 64 || evt == EVTMGR_MOTION_FRONT || evt == EVTMGR_MOTION_REAR) ? value : 0;
    // The notices run at once on the calling thread, ahead of the queued message. The camera
    // request and the GUI therefore do not wait for the app task, which changes the recording mode
    // later.
    if (evt == EVTMGR_ACCEL_PARKING)
        parking_notice();
    else if (evt == EVTMGR_ACCEL_DRIVING)
        driving_notice();
    return post(CBB_CMD_NOTIFY_EVENT, prm);
}

// The notice is copied, so the caller keeps its own record and may reuse it as soon as this
// returns.
int cbbapp_send_cmd_rec_state(const CbbRecStatePrm *noti)
{
    if (!noti || !s_app_task.load())
        return -1;
    CbbRecStatePrm *prm = static_cast<CbbRecStatePrm *>(malloc(sizeof(CbbRecStatePrm)));
    if (!prm)
        return -1;
    *prm = *noti;
    return post(CBB_CMD_REC_STATE, prm);
}

// This only queues the switch. Called from a handler, it takes effect after the current message is
// done: live view can ask for CBB_MODE_RECORD during its INIT and still completes its own RUN
// first. A request for the current mode returns 0 and posts nothing.
int cbbapp_set_mode(int mode, int entry_type)
{
    if (!s_app_task.load())
        return -1;
    if (mode == cbbapp_get_mode())
        return 0;
    CbbModePrm *prm = static_cast<CbbModePrm *>(calloc(1, sizeof(CbbModePrm)));
    if (!prm)
        return -1;
    prm->mode = mode;
    prm->entry_type = entry_type;
    return post(CBB_CMD_SET_MODE, prm);
}

// The payload is duplicated, so the caller keeps its buffer. The copy hangs off the record as a
// second allocation, which cbbapp_msg_handler frees after dispatch. A null payload or a size of 0
// or less is sent as no payload with size 0.
int cbbapp_send_cmd_if(int if_type, int result, const void *payload, int size)
{
    if (!s_app_task.load())
        return -1;
    CbbIfPrm *prm = static_cast<CbbIfPrm *>(calloc(1, sizeof(CbbIfPrm)));
    if (!prm)
        return -1;
    prm->if_type = if_type;
    prm->result = result;
    void *copy = nullptr;
    if (payload && size > 0) {
        copy = malloc((size_t)size);
        if (!copy) {
            free(prm);
            return -1;
        }
        memcpy(copy, payload, (size_t)size);
    }
    prm->payload = copy;
    prm->size = copy ? size : 0;
    int r = post(CBB_CMD_IF_CTRL, prm);
    if (r != 0)
        free(copy); // the record went with the refused message
    return r;
}

// ---- queries ----

int cbbapp_get_mode(void)
{
    CbbAppData *d = s_app_data.load();
    return d ? d->cbb_mode.load() : CBB_MODE_UNDEF;
}

int cbbapp_get_prev_mode(void)
{
    CbbAppData *d = s_app_data.load();
    return d ? d->prev_cbb_mode.load() : CBB_MODE_UNDEF;
}

// exclude is a bit mask of channels to ignore, with -1 meaning that none are ignored. The result
// has three values, and -1 for missing data is true in a plain condition, so callers should
// compare with 1.
int cbbapp_is_rec_running(CbbAppData *data, int exclude)
{
    if (!data)
        return -1;
    int running = data->avr_info.running_ch.word;
    for (int ch = 0; ch < CBB_MAX_CH; ++ch) {
        if (exclude != -1 && (exclude & (1 << ch)))
            continue;
        // A channel counts when both its running bit and a nonzero state agree; either one alone
        // is not enough.
        if ((running & (1 << ch)) && data->avr_info.ch[ch].state != 0)
            return 1;
    }
    return 0;
}

int cbbapp_is_any_rec_running(void) { return cbbapp_is_rec_running(s_app_data.load(), -1); }
// 12 is binary 1100, so channels 2 and 3 are ignored and channels 0 and 1 decide the result.
int cbbapp_is_main_rec_running(void) { return cbbapp_is_rec_running(s_app_data.load(), 12); }
CbbTask *cbbapp_get_task(void) { return s_app_task.load(); }

// The mode is kept both in the task data and in the global rec_mode. Without attached data the
// global is still updated, and there is no check for a repeat.
int cbbapp_set_rec_mode(int mode)
{
    CbbAppData *d = s_app_data.load();
    if (d && d->rec_mode == mode) {
        CBB_LOG("skipped by same rec_mode\n");
        return 0;
    }
    if (d)
        d->rec_mode = mode;
    rec_mode = mode;
    return 0;
}

int top_always_rec_stop(void)
{
    CbbAppData *d = s_app_data.load();
    if (!d)
        return -1;
    // The next type is stored before the stop is requested, and also when nothing is running. The
    // return value tells whether channel 0 or 1 was running before the stop.
    d->next_rec_type = REC_TYPE_SEAMLESS;
    int r = cbbapp_is_rec_running(d, 12);
    if (r == 1)
        cbbapp_rec_stop(3, STOP_ACT_NONE, d);
    return r;
}

// ---- small operations on CbbAppData ----

int cbbapp_set_avr_state(CbbAppData *data, int word, int state, int noti_type)
{
    if (state < 0 || state > 5) {
        CBB_LOG("Invalid rec_type=%d\n", state);
        return -1;
    }
    // word picks channels by bit: 0x5 updates channels 0 and 2 and leaves 1 and 3 alone. Setting
    // state 0 makes cbbapp_is_rec_running treat the channel as stopped even if its running bit is
    // still set.
    for (int ch = 0; ch < CBB_MAX_CH; ++ch) {
        if (word & (1 << ch)) {
            data->avr_info.ch[ch].state = state;
            data->avr_info.ch[ch].noti_type = noti_type;
        }
    }
    return 0;
}

int cbbapp_set_rec_type(CbbAppData *data, int rec_type)
{
    if (rec_type < -1 || rec_type > 4) {
        CBB_LOG("Invalid rec_type=%d\n", rec_type);
        return -1;
    }
    data->rec_type = rec_type;
    return 0;
}

int cbbapp_get_rec_type(CbbAppData *data) { return data->rec_type; }
int cbbapp_set_next_rec_type(CbbAppData *data, int rec_type)
{
    data->next_rec_type = rec_type;
    return 0;
}
int cbbapp_get_next_rec_type(CbbAppData *data) { return data->next_rec_type; }
void cbbapp_init_sync_ch(CbbAppData *data) { data->avr_info.sync_ch.word = 0; }
void cbbapp_set_stop_act(CbbAppData *data, int act) { data->stop_act = act; }
int cbbapp_get_stop_act(CbbAppData *data) { return data->stop_act; }
void cbbapp_set_next_mode(CbbAppData *data, int mode, int entry_type)
{
    data->next_cbb_mode = mode;
    data->next_entry_type = entry_type;
}
int cbbapp_get_next_mode(CbbAppData *data) { return data->next_cbb_mode; }

void cbbapp_set_mode_event_mask(int mode)
{
    if (mode == CBB_MODE_RECORD)
        sysmon_lock_event(0xF04, 1);
    else if (mode == CBB_MODE_SYS_OFF)
        sysmon_lock_event(0x7FFFF, 0);
    else
        sysmon_lock_event(0xF80, 1);
}

// Gives the smallest payload in bytes that the common interface handler may read for a type, with
// 0 for no minimum. CBB_IF_TYPE_SET_TIME needs 8, two 32-bit values: seconds and flag. A handler
// that starts reading more must raise the size here.
int cbbapp_if_payload_size(int if_type)
{
    switch (if_type) {
    case CBB_IF_TYPE_VIDEO_CONFIGURATION:
    case CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP:
        return 20;
    case CBB_IF_TYPE_SET_TIME:
        return 8;
    case CBB_IF_TYPE_ROI:
        return (int)sizeof(CbbRoiPrm);
    case CBB_IF_TYPE_FW_UPGRADE:
        return 4;
    default:
        return 0;
    }
}

int cbbapp_dual_camera_model(void) { return g_HWRearFunc_Std || g_HWRearFunc_I2c4 || g_HWRearFunc_Wren; }

AvrCtx *cbbapp_recorder(void)
{
    CbbAppData *d = s_app_data.load();
    return d ? d->avr_info.hAVR : nullptr;
}

// With dual saving, the word 3 selects channels 0 and 1 and leaves 2 and 3 out of seamless
// recording.
int cbbapp_seamless_word(void) { return g_DualSaveFunc ? 3 : CBB_CH_ALL; }
int cbbapp_max_avrec_ch(void) { return g_DualSaveFunc ? 4 : 2; }
// The two request words use different bits: a value of 2 counts as pending in g_req_format but not
// in g_req_sdcard_format.
int cbbapp_format_pending(void) { return (g_req_format & 3) || (g_req_sdcard_format & 1); }

int cbbapp_shutting_down(void)
{
    tarnel_t *t = dev();
    return t ? t->shutdown.load() : 0;
}

int cbbapp_proc_sys_off(CbbContext *, int entry_type)
{
    CBB_LOG("EntryType=%d cbbapp_get_mode()=%d\n", entry_type, cbbapp_get_mode());
    // Limits the prompt to the way into system-off. change_mode stores the new mode before INIT,
    // so the later call from cbbapp_rec_exit returns here and does not repeat it.
    if (cbbapp_get_mode() == CBB_MODE_SYS_OFF)
        return 0;
    if (entry_type == ENTRY_TYPE_POWER_OFF) {
        voice_play_request(dev(), 46, 3);
    } else if (entry_type == ENTRY_TYPE_SHUTDOWN) {
        int v = 2;
        push_to_gui(GUI_CBB_STATE, &v, sizeof(v));
        voice_play_request(dev(), 13, 3);
        WdtSleepMs(2000);
    }
    return 0;
}

// ---- modes other than record ----

int cbbapp_mode_sys_on_handler(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data)
{
    if (state == MODE_STATE_INIT) {
        cbbapp_set_mode_event_mask(CBB_MODE_SYS_ON);
        cbbapp_set_motion_detection(ctx, 0);
        send_roi(ctx, 0);
        send_roi(ctx, 1);
        sysmon_start_event_queue();
    } else if (state == MODE_STATE_RUN) {
        if (msg->cmd == CBB_CMD_SET_MODE) {
            set_enabled_bits(ctx, data);
            CBB_LOG("enabled_ch=%d\n", data->avr_info.enabled_ch.word.load());
            // System-on is a passing mode: the message that entered it also queues the move to
            // live view. That switch then runs the EXIT branch below, which starts the event
            // source and initialises the recorder again.
            cbbapp_set_mode(CBB_MODE_LIVEVIEW, ENTRY_TYPE_NONE);
        }
    } else {
        sysmon_start_event_source();
        cbbapp_rec_init(ctx, data);
    }
    return 0;
}

// The entry type says which job live view was entered for. For a format, the storage message is
// sent here, the result comes back as CBB_IF_TYPE_FORMAT_RESULT, and a result of 1 makes the
// common handler queue CBB_MODE_RECORD. The video and clock jobs finish here and queue that return
// themselves.
static void liveview_entry(CbbContext *ctx, int entry, CbbAppData *data)
{
    switch (entry) {
    case ENTRY_TYPE_REC_FAIL:
        voice_play_request(dev(), 33, 2);
        break;
    case ENTRY_TYPE_FORMAT:
        storage_send_if_msg(3);
        break;
    case ENTRY_TYPE_CHECK:
        storage_send_if_msg(4);
        break;
    case ENTRY_TYPE_VIDEO_CONF:
        CBB_LOG("ENTRY_TYPE_VIDEO_CONF\n");
        if (cbbapp_dual_camera_model())
            cbbapp_rec_set_property(ctx, &data->avr_info.hAVR, 1);
        cbbapp_rec_set_property(ctx, &data->avr_info.hAVR, 0);
        cbbapp_set_mode(CBB_MODE_RECORD, ENTRY_TYPE_NONE);
        break;
    case ENTRY_TYPE_SET_TIME: {
        // The time comes from the app data because a set-mode record carries just a mode and an
        // entry type. It must be stored there before this entry is requested.
        set_clock(data->set_time_sec, data->set_time_flag);
        int v = 0;
        push_to_gui(GUI_SET_TIME, &v, sizeof(v));
        WdtSleepMs(2000);
        cbbapp_set_mode(CBB_MODE_RECORD, ENTRY_TYPE_NONE);
        break;
    }
    case ENTRY_TYPE_UMOUNT:
        storage_send_if_msg(2);
        break;
    default:
        break;
    }
}

static void liveview_event(CbbContext *ctx, const CbbEvtPrm *evt, CbbAppData *data)
{
    // Right after system-on this event yields a GUI status and a voice prompt. Without the early
    // return it would reach the common handler, which turns 0x8 into a reboot.
    if (evt->evt_type == 0x8 && data->prev_cbb_mode == CBB_MODE_SYS_ON) {
        int v = 0;
        push_to_gui(GUI_SD_STATUS, &v, sizeof(v));
        voice_play_request(dev(), 33, 2);
        return;
    }
    // This logs and does not filter; the event still goes to the common handler.
    if (evt->evt_type != 0x4 && evt->evt_type != 0x8)
        CBB_LOG("Not supported event 0x%x\n", evt->evt_type);
    cbbapp_msg_handler_common_event(ctx, evt, data);
}

int cbbapp_mode_liveview_handler(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data)
{
    if (state == MODE_STATE_INIT) {
        int entry = msg_entry_type(msg);
        CBB_LOG("EntryType=%d\n", entry);
        cbbapp_set_mode_event_mask(CBB_MODE_LIVEVIEW);
        liveview_entry(ctx, entry, data);
        return 0;
    }
    if (state != MODE_STATE_RUN)
        return 0;
    if (msg->cmd == CBB_CMD_NOTIFY_EVENT) {
        liveview_event(ctx, static_cast<const CbbEvtPrm *>(msg->data), data);
    } else if (msg->cmd == CBB_CMD_IF_CTRL) {
        CbbIfPrm *prm = static_cast<CbbIfPrm *>(msg->data);
        // Format and check requests must be served here. The common handler answers them by asking
        // for live view, which cbbapp_set_mode would drop because live view is already the current
        // mode.
        if (prm->if_type == CBB_IF_TYPE_FORMAT_REQ)
            storage_send_if_msg(3);
        else if (prm->if_type == CBB_IF_TYPE_FW_UPGRADE)
            cbbapp_set_mode(CBB_MODE_RECORD, ENTRY_TYPE_NONE);
        else if (prm->if_type == CBB_IF_TYPE_CHECK_REQ)
            storage_send_if_msg(4);
        else
            cbbapp_msg_handler_common_if(ctx, prm, data);
    }
    return 0;
}

int cbbapp_mode_playback_handler(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data)
{
    if (state == MODE_STATE_INIT) {
        CBB_LOG("MODE_STATE_INIT setEnc(ENC_CMD_DISABLE);\n");
        cbbapp_set_mode_event_mask(CBB_MODE_PLAYBACK);
        // Paired with the call in EXIT: the encoder is disabled for as long as playback is the
        // current mode and enabled again on leaving.
        setEnc(2);
    } else if (state == MODE_STATE_EXIT) {
        CBB_LOG("MODE_STATE_EXIT setEnc(ENC_CMD_ENABLE);\n");
        setEnc(1);
    } else if (msg->cmd == CBB_CMD_NOTIFY_EVENT) {
        cbbapp_msg_handler_common_event(ctx, static_cast<const CbbEvtPrm *>(msg->data), data);
    } else if (msg->cmd == CBB_CMD_IF_CTRL) {
        cbbapp_msg_handler_common_if(ctx, static_cast<CbbIfPrm *>(msg->data), data);
    }
    return 0;
}

int cbbapp_rec_exit(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data)
{
    int entry = msg_entry_type(msg);
    if (state == MODE_STATE_INIT) {
        cbbapp_set_mode_event_mask(CBB_MODE_SYS_OFF);
        cbbapp_proc_sys_off(ctx, entry);
        logmgr_stop();
        sysmon_stop_event_source();
        if (!data->avr_info.hAVR)
            CBB_LOG("pAppData->avr_info.hAVR == NULL\n");
    } else if (state == MODE_STATE_RUN && msg->cmd == CBB_CMD_SET_MODE) {
        // RUN follows INIT with the same message, so the request goes out once the log manager and
        // event source have been stopped. Other entry types request neither a power-off nor a
        // reboot.
        if (entry == ENTRY_TYPE_POWER_OFF || entry == ENTRY_TYPE_SHUTDOWN) {
            voice_play_request(dev(), 45, 3);
            sysmon_req_pwr_off();
        } else if (entry == ENTRY_TYPE_REBOOT) {
            sysmon_req_reboot();
        }
    }
    return 0;
}

// ---- common handling ----

int cbbapp_msg_handler_common_event(CbbContext *ctx, const CbbEvtPrm *evt, CbbAppData *data)
{
    int e = evt->evt_type;
    CBB_LOG("event type=0x%x\n", e);
    if (e == 0x1 || e == 0x10 || e == EVTMGR_PRE_REBOOT) {
        // Event 0x10 takes the shutdown entry, while 0x1 and EVTMGR_PRE_REBOOT take the power-off
        // one. The entry selects the prompt now and travels with the mode request, so that
        // cbbapp_rec_exit can act on it.
        int entry = e == 0x10 ? ENTRY_TYPE_SHUTDOWN : ENTRY_TYPE_POWER_OFF;
        sysmon_lock_event(0x7FFFF, 0);
        cbbapp_proc_sys_off(ctx, entry);
        cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_SYS_OFF, data);
        cbbapp_set_mode(CBB_MODE_SYS_OFF, entry);
    } else if (e == 0x4) {
        int v = 1;
        storage_send_if_msg(4);
        push_to_gui(GUI_SD_STATUS, &v, sizeof(v));
    } else if (e == 0x8) {
        cbbapp_set_mode(CBB_MODE_SYS_OFF, ENTRY_TYPE_REBOOT);
    } else if (e == EVTMGR_ACCEL_PARKING) {
        voice_play_request(dev(), 22, 2);
        cbbapp_set_rec_mode(REC_MODE_PARKING);
    } else if (e == EVTMGR_ACCEL_DRIVING) {
        // No driving prompt is played while live view is still the mode entered straight from
        // system-on; the recording mode changes either way.
        if (data->prev_cbb_mode != CBB_MODE_SYS_ON)
            voice_play_request(dev(), 23, 2);
        cbbapp_set_rec_mode(REC_MODE_DRIVING);
    } else if (e == 0x4000) {
        if (data->prev_cbb_mode != CBB_MODE_SYS_ON)
            sysmon_req_composite_out(1, 1);
    } else if (e == 0x8000) {
        sysmon_req_composite_out(1, 0);
    } else if (e == EVTMGR_TEMP) {
        sysmon_lock_event(0x7FFFF, 0);
        cbbapp_proc_sys_off(ctx, ENTRY_TYPE_POWER_OFF);
    }
    return 0;
}

// Any result other than 1 reaches the GUI as 0.
static void notify_result(int gui_type, int result)
{
    int v = result == 1 ? 1 : 0;
    push_to_gui(gui_type, &v, sizeof(v));
}

int cbbapp_msg_handler_common_if(CbbContext *ctx, CbbIfPrm *prm, CbbAppData *data)
{
    CBB_LOG("IFType=%d, result=%d\n", prm->if_type, prm->result);
    const int32_t *p = static_cast<const int32_t *>(prm->payload);
    // A null payload passes this test, so each case that reads p must check it for null itself.
    // One that is present but too short is rejected before any field is read.
    if (p && prm->size < cbbapp_if_payload_size(prm->if_type)) {
        CBB_LOG("IFType=%d payload of %d bytes is too short\n", prm->if_type, prm->size);
        return -1;
    }
    switch (prm->if_type) {
    case CBB_IF_TYPE_MOUNT_REQ:
        storage_send_if_msg(1);
        break;
    case CBB_IF_TYPE_MOUNT_RESULT:
        notify_result(GUI_STORAGE_MOUNT, prm->result);
        // Last link of the card check: a good check result sends storage message 1, the same one a
        // mount request sends, and a good mount result then starts the return to recording.
        if (prm->result == 1)
            cbbapp_set_mode(CBB_MODE_RECORD, ENTRY_TYPE_NONE);
        else
            voice_play_request(dev(), 33, 2);
        break;
    case CBB_IF_TYPE_UMOUNT_RESULT:
        notify_result(GUI_STORAGE_UMOUNT, prm->result);
        break;
    case CBB_IF_TYPE_CHECK_REQ:
        cbbapp_set_mode(CBB_MODE_LIVEVIEW, ENTRY_TYPE_CHECK);
        break;
    case CBB_IF_TYPE_FORMAT_REQ:
        cbbapp_set_mode(CBB_MODE_LIVEVIEW, ENTRY_TYPE_FORMAT);
        break;
    case CBB_IF_TYPE_CHECK_RESULT:
        notify_result(GUI_SD_CHECK_STATE, prm->result);
        if (prm->result == 1)
            storage_send_if_msg(1);
        else
            voice_play_request(dev(), 33, 2);
        break;
    case CBB_IF_TYPE_FORMAT_RESULT:
        // cbbapp_set_mode only queues the switch, so the GUI is told the result below before the
        // mode changes.
        if (prm->result == 1)
            cbbapp_set_mode(CBB_MODE_RECORD, ENTRY_TYPE_NONE);
        else
            voice_play_request(dev(), 33, 2);
        notify_result(GUI_SD_FORMAT_STATE, prm->result);
        break;
    case CBB_IF_TYPE_PLAYBACK_EXIT:
        // The wait blocks the app task, so other queued messages are held for 3.5 seconds.
        WdtSleepMs(3500);
        break;
    case CBB_IF_TYPE_VIDEO_CONFIGURATION:
    case CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP:
        if (p)
            cbbapp_rec_set_property(ctx, &data->avr_info.hAVR, p[0]);
        break;
    case CBB_IF_TYPE_SET_TIME:
        if (p) {
            set_clock(p[0], p[1]);
            int v = 0;
            push_to_gui(GUI_SET_TIME, &v, sizeof(v));
        }
        break;
    case CBB_IF_TYPE_MOTION_CONFIG:
        cbbapp_set_motion_detection(ctx, 0);
        break;
    case CBB_IF_TYPE_ROI:
        if (p)
            cbbapp_set_roi_param(reinterpret_cast<const CbbRoiPrm *>(p));
        break;
    default:
        break;
    }
    return -1;
}
