/*
 * Runs the event manager in one task and lets other threads act on it through request functions.
 * SysMonTask creates the handles, publishes them in g_sysmon, serves its message loop and tears
 * everything down in the reverse direction. Requests that need a handle borrow it through
 * with_evtmgr, while sensitivity changes are posted to the task as messages. Events travel the
 * other way: the event manager calls sysmon_event_callback, which forwards them to cbbapp or, for
 * playback, to the GUI. While the task does not run, borrowed handles are null and posts are
 * dropped but still reported as success.
 */
#include "sys_mon.h"

#include "cbb_context.h"
#include "cbb_env.h"
#include "cbb_log.h"
#include "cbb_tasks.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "evt_mgr.h"
#include "gui_notify.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "devmgr_api.h"
#include "cbbapp.h"
#include "zv_reboot.h"

#include "platform/power.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The monitor record, kept in the task record's data.
struct SysMonData {
    EVTMGR_HANDLE hEvtMgr;
    DEVMGR_HANDLE hDev;
};

// Payload of SYSMON_CMD_AXIS_SENSITIVE. The sender has already turned the level into a threshold,
// so the task applies the number without knowing the level.
struct AxisMsg {
    int32_t mode;
    int32_t threshold;
};

// Both tables are indexed by level 0 to 9, and a higher level means a lower threshold: level 3
// gives 110 for driving and 60 for parking.
const int kDriveThreshold[10] = {140, 130, 120, 110, 100, 90, 80, 70, 60, 50};
const int kParkThreshold[10] = {90, 80, 70, 60, 50, 40, 30, 20, 10, 5};

std::atomic<CbbTask *> g_sysmon_task{nullptr};
std::atomic<SysMonData *> g_sysmon{nullptr};
// Request functions run in other threads; they use the monitor record under
// the shared lock so the task's shutdown never frees it under them.
std::shared_mutex g_sysmon_lock;
// Last playback state and error seen. They limit logging to changes and do not filter what the GUI
// gets.
std::atomic<int> g_play_state{0};
std::atomic<int> g_play_err{0};
// The stored playback path; only the system-message task touches it.
char g_play_path[SYSMON_PLAY_PATH_SIZE];

// Runs fn with the event manager (null while the task does not run).
template <typename Fn> int with_evtmgr(Fn fn)
{
    // The lock stays held while fn runs, so fn must not call with_evtmgr again: taking a
    // std::shared_mutex twice in one thread is undefined.
    std::shared_lock<std::shared_mutex> lock(g_sysmon_lock);
    SysMonData *d = g_sysmon.load();
    return fn(d ? d->hEvtMgr : nullptr, d);
}

void set_event_properties(EVTMGR_HANDLE h)
{
    // Word 1 of property 1 is the collision threshold. It starts at 60 and stays so until
    // set_collision_threshold rewrites it.
    int32_t gsensor[4] = {0, 60, 0, 0};
    int32_t type4[4] = {2000, 0, 0, 0};
    int32_t type2[4] = {100, 60000, 90, 80};
    EvtMgr_SetProperty(h, 1, gsensor);
    EvtMgr_SetProperty(h, 4, type4);
    EvtMgr_SetProperty(h, 2, type2);
}

// A failure may leave the first handle open. The record was zeroed by calloc, so sysmon_close can
// tell which handles exist and release just those.
int sysmon_open(CbbTask *task, SysMonData *d)
{
    d->hEvtMgr = EvtMgr_Create(sysmon_event_callback, task);
    if (!d->hEvtMgr) {
        CBB_LOG("evtp->hEvtMgr == NULL\n");
        return -1;
    }
    d->hDev = device_manager_open();
    if (!d->hDev)
        return -1;
    set_event_properties(d->hEvtMgr);
    return 0;
}

void set_collision_threshold(const AxisMsg *m)
{
    with_evtmgr([m](EVTMGR_HANDLE h, SysMonData *) {
        int32_t prop[4] = {};
        if (!h || EvtMgr_GetProperty(h, 1, prop) != 0)
            return -1;
        // The property was read first because only this word changes; the other three go back as
        // they were.
        prop[1] = m->threshold;
        EvtMgr_SetProperty(h, 1, prop);
        CBB_LOG("collision threshold=%d\n", m->threshold);
        return 0;
    });
}

void sysmon_message(CbbTask *, TaskMsg *msg)
{
    if (msg->cmd == SYSMON_CMD_AXIS_SENSITIVE && msg->data)
        set_collision_threshold(static_cast<const AxisMsg *>(msg->data));
    FreeMessage(msg);
}

void sysmon_idle(CbbTask *task)
{
    SysMonData *d = static_cast<SysMonData *>(task->data);
    int32_t q[5] = {};
    if (!d || !d->hDev || device_manager_query(d->hDev, 0, q) != 0)
        return;
    char text[64];
    snprintf(text, sizeof(text), "x=%d y=%d z=%d", q[1], q[2], q[3]);
    SysMon_IdleHook();
}

void sysmon_close(SysMonData *d)
{
    {
        // The exclusive lock waits for requests already inside with_evtmgr. Later ones find a null
        // record, so the handles can be destroyed after the lock is released.
        std::unique_lock<std::shared_mutex> lock(g_sysmon_lock);
        g_sysmon.store(nullptr);
    }
    if (d->hEvtMgr) {
        EvtMgr_Stop(d->hEvtMgr);
        EvtMgr_Destroy(d->hEvtMgr);
    }
    if (d->hDev)
        device_manager_close(d->hDev);
}

// Playback progress of the media framework, as the GUI knows it.
void notify_playback(const int32_t *w)
{
    int state = w[2], err = w[3];
    if (state != g_play_state.load() || err != g_play_err.load()) {
        g_play_state = state;
        g_play_err = err;
        CBB_LOG("playback status=(%d) prev_err=(%d)\n", state, err);
    }
    // Indexed by the framework's state, 0 to 5. State 1 has no GUI counterpart and is dropped
    // below, while state 3 is sent on as GUI_PLAY_STATE_PAUSED.
    static const int kStateMap[6] = {GUI_PLAY_STATE_IDLE,    -1, GUI_PLAY_STATE_RUNNNIG,
                                     GUI_PLAY_STATE_PAUSED, GUI_PLAY_STATE_STOPPED, GUI_PLAY_STATE_SEEKING};
    if (state < 0 || state > 5 || kStateMap[state] < 0 || err < 0 || err > 3)
        return;
    tagGuiPlayBackNotification n = {(uint32_t)w[0], (uint32_t)w[1], kStateMap[state], err};
    push_to_gui(GUI_PLAYBACK_STATE, &n, sizeof(n));
}

int post_to_sysmon(uint16_t cmd, const void *payload, size_t size)
{
    CbbTask *task = g_sysmon_task.load();
    if (!task)
        return 0;
    // The payload lives on the caller's stack and the task reads it later, so a heap copy travels
    // with the message.
    void *data = malloc(size);
    if (!data)
        return -1;
    memcpy(data, payload, size);
    if (PostMessage(task, cmd, data, TASK_MSG_OWN_DATA) != 0) {
        CBB_LOG(" Error PostMessage\n");
        return -1;
    }
    return 0;
}

} // namespace

void *SysMonTask(void *arg)
{
    CBB_LOG("Create  in progress ...\n");
    CbbTask *task = static_cast<CbbTask *>(arg);
    if (!task)
        return reinterpret_cast<void *>(intptr_t{-6});
    if (!task->ctx)
        return reinterpret_cast<void *>(intptr_t{-5});
    TaskBegin(task);
    SysMonData *d = static_cast<SysMonData *>(calloc(1, sizeof(SysMonData)));
    // A failed open does not end the task: it still arrives and serves its loop, and the -1 is
    // returned only when the loop has finished.
    intptr_t status = d ? sysmon_open(task, d) : -1;
    task->data = d;
    // Published before TaskArrive and before the sysmon_lock_event call below, which reaches the
    // event manager through g_sysmon.
    g_sysmon.store(d);
    g_sysmon_task.store(task);
    CBB_LOG("Create Done !!!\n");
    TaskArrive(task);
    CBB_LOG("Start  %s (%d) Task\n", task->name, TASK_SYSMON);
    sysmon_lock_event(EVTMGR_MOTION_DETECTION, 0);
    TaskRunLoop(task, TASK_WAIT_MS, sysmon_message, sysmon_idle);
    // Shutdown order matters: posting is turned off first, then queued messages are drained, and
    // only then are the handles closed.
    g_sysmon_task.store(nullptr);
    RingDrain(&task->ring);
    if (d)
        sysmon_close(d);
    else
        g_sysmon.store(nullptr);
    TaskEnd(task);
    return reinterpret_cast<void *>(status);
}

int sysmon_event_callback(uint32_t id, void *payload, void *, uint32_t)
{
    const int32_t *w = static_cast<const int32_t *>(payload);
    switch (id) {
    case EVTMGR_POWER_OFF:
    case EVTMGR_CARD_INSERT:
    case EVTMGR_CARD_REMOVE:
    case EVTMGR_SYSTEM_OFF:
    case EVTMGR_ACCEL_COLLISION:
    case EVTMGR_ACCEL_PARKING:
    case EVTMGR_ACCEL_DRIVING:
    case EVTMGR_COMPOSITE_ON:
    case EVTMGR_COMPOSITE_OFF:
    case EVTMGR_PRE_REBOOT:
    case EVTMGR_TEMP:
        cbbapp_send_cmd_event(id, 0);
        break;
    // These events carry a value in the first payload word; a missing payload counts as 0. The
    // group above is forwarded with a fixed 0.
    case EVTMGR_VALUE_EVENT_A:
    case EVTMGR_VALUE_EVENT_B:
    case EVTMGR_MOTION_FRONT:
    case EVTMGR_MOTION_REAR:
        cbbapp_send_cmd_event(id, w ? w[0] : 0);
        break;
    case EVTMGR_PLAYBACK_NOTICE:
        if (w)
            notify_playback(w);
        break;
    default:
        break;
    }
    return 0;
}

// Modes 0 to 12 reach the driver. Others are logged and skipped, yet the result is 0 in both
// cases, so a caller cannot detect a refusal.
int SetViewMode(int mode)
{
    CBB_LOG("[SetViewMode]mode=%d\n", mode);
    if (mode < 0 || mode > 12) {
        CBB_LOG("\n\n[Error!!! SetViewMode] mode=%d\n", mode);
        return 0;
    }
    MarloDrv_SetViewMode(mode);
    return 0;
}

int sysmon_req_composite_out(int a, int on)
{
    if (a != 1 || (on != 0 && on != 1))
        return -1;
    return MarloDrv_Cmd106(on);
}

int sysmon_req_video_ctrl(int cmd, const char *path)
{
    CBB_LOG("video_cmd = %d\n", cmd);
    // Translates the command to the driver's op: 0 and 1 share op 0, while 2, 3, 4 and 5 become 2,
    // 1, 3 and 4.
    static const int kOp[6] = {0, 0, 2, 1, 3, 4};
    if (cmd < 0 || cmd > 5) {
        CBB_LOG("Not Supported cmd=%d\n", cmd);
        return 0;
    }
    VideoCtrlRec rec{};
    rec.op = kOp[cmd];
    // Command 0 stores a path, 1 only clears it, and 2 plays what was stored. A path must
    // therefore be set by 0 before 2 is sent; one longer than 199 characters is cut.
    if (cmd == 0 || cmd == 1)
        memset(g_play_path, 0, sizeof(g_play_path));
    if (cmd == 0 && path)
        snprintf(g_play_path, sizeof(g_play_path), "%s", path);
    if (cmd == 2) {
        // The framework's record holds at most 63 characters of path.
        if (strlen(g_play_path) >= sizeof(rec.path)) {
            CBB_LOG("path too long to play [%s]\n", g_play_path);
            return -1;
        }
        // No terminator is copied; rec was zero-initialised and the length check left at least one
        // byte free.
        memcpy(rec.path, g_play_path, strlen(g_play_path));
    }
    MarloDrv_VideoCtrl(&rec);
    return 0;
}

int sysmon_get_video_path(char *out, size_t size)
{
    if (!out || size == 0)
        return -1;
    snprintf(out, size, "%s", g_play_path);
    return 0;
}

int sysmon_axis_threshold(int mode, int level)
{
    if (level < 0 || level > 9)
        return -1;
    return mode == 1 ? kDriveThreshold[level] : kParkThreshold[level];
}

int SetAxisSensitive(int mode, int level)
{
    // A negative threshold marks a bad level. Mode 1 with level 4 posts 100, and level 10 is
    // refused here before anything is posted.
    AxisMsg m = {mode, sysmon_axis_threshold(mode, level)};
    if (m.threshold < 0) {
        CBB_LOG("level %d out of range\n", level);
        return -1;
    }
    return post_to_sysmon(SYSMON_CMD_AXIS_SENSITIVE, &m, sizeof(m));
}

int SetMotionSensitive(int level)
{
    int32_t payload[3] = {level, 0, 0};
    return post_to_sysmon(SYSMON_CMD_MOTION_SENSITIVE, payload, sizeof(payload));
}

int sysmon_lock_event(uint32_t mask, int reset)
{
    CBB_LOG("Called evt_mask=0x%x, clear=%d\n", mask, reset);
    int r = with_evtmgr([mask, reset](EVTMGR_HANDLE h, SysMonData *) {
        // A set bit lets an event through. With reset 1 all bits are set first, so only the given
        // mask ends up locked; otherwise earlier locks stay in force.
        if (reset == 1 && EvtMgr_SetMask(h, EVTMGR_ALL_EVENTS) != 0)
            return -1;
        return EvtMgr_ClearMask(h, mask) == 0 ? 0 : -1;
    });
    if (r != 0)
        return -1;
    // The motion drivers are switched only after the mask was changed, so a failed request leaves
    // them as they were.
    if (mask & EVTMGR_MOTION_FRONT)
        MarloDrv_SetMotionEnableFront(0);
    if (mask & EVTMGR_MOTION_REAR)
        MarloDrv_SetMotionEnableRear(0);
    CBB_LOG("Curr evt_mask=0x%x\n", sysmon_get_event_mask());
    return 0;
}

int sysmon_unlock_event(uint32_t mask)
{
    CBB_LOG("Called evt_mask=0x%x\n", mask);
    if (with_evtmgr([mask](EVTMGR_HANDLE h, SysMonData *) { return EvtMgr_SetMask(h, mask); }) != 0)
        return -1;
    if (mask & EVTMGR_MOTION_FRONT)
        MarloDrv_SetMotionEnableFront(1);
    if (mask & EVTMGR_MOTION_REAR)
        MarloDrv_SetMotionEnableRear(1);
    return 0;
}

uint32_t sysmon_get_event_mask(void)
{
    uint32_t mask = 0;
    int r = with_evtmgr([&mask](EVTMGR_HANDLE h, SysMonData *) { return EvtMgr_GetMask(h, &mask); });
    // A failed query yields 0, which looks the same as a mask with no events enabled.
    return r == 0 ? mask : 0;
}

int sysmon_req_pwr_off(void)
{
    CBB_LOG("System Power OFF\n");
    return 0;
}

int sysmon_req_reboot(void)
{
    CBB_LOG("System reboot -> ToReboot\n");
    card_slot_control_reset();
    ToReboot();
    WdtSleepMs(1000);
    plat_reboot("sysmon_req_reboot");
    return 0;
}

int sysmon_start_event_queue(void)
{
    return with_evtmgr([](EVTMGR_HANDLE h, SysMonData *) { return EvtMgr_EnableMsgQ(h, 1) == 0 ? 0 : -1; });
}

int sysmon_start_event_source(void)
{
    return with_evtmgr([](EVTMGR_HANDLE h, SysMonData *) {
        // The message queue is enabled only once the event manager has started; a failed start
        // leaves it untouched.
        if (EvtMgr_Start(h) != 0)
            return -1;
        return EvtMgr_EnableMsgQ(h, 1) == 0 ? 0 : -1;
    });
}

int sysmon_stop_event_source(void)
{
    // The device is stopped before the event manager. The pause that follows runs outside the
    // shared lock, so it does not hold up sysmon_close.
    int r = with_evtmgr([](EVTMGR_HANDLE h, SysMonData *d) {
        if (d && d->hDev)
            device_manager_stop(d->hDev);
        return EvtMgr_Stop(h) == 0 ? 0 : -1;
    });
    usleep(10 * 1000);
    return r;
}

int sysmon_get_sys_info(void *) { return 0; }

EVTMGR_HANDLE sysmon_get_evtmgr(void)
{
    EVTMGR_HANDLE out = nullptr;
    with_evtmgr([&out](EVTMGR_HANDLE h, SysMonData *) {
        out = h;
        return 0;
    });
    return out;
}

int sysmon_get_motion_level(void)
{
    int v = 0;
    env_get_motion_level(g_cbb_ctx.load(), &v);
    return v;
}

int sysmon_get_gsensor_level(int mode)
{
    int v = 0;
    env_get_gsensor_level(g_cbb_ctx.load(), mode, &v);
    return v;
}
