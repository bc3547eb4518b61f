// The record mode of CbbAppTask and the recording operations: start, stop,
// opening the recorder, channel properties, microphone, motion detection,
// region of interest.
#include "avrec.h"
#include "cbb_context.h"
#include "cbb_env.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "zv_config.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "devices.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "gui_notify.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_mon.h"

#include "platform/wallclock.h"

#include <cstring>

// Carries out record mode: messages become starts and stops of recorder channels, with the
// bookkeeping held in CbbAppData. A start marks its channels in running_ch at once, but a stop
// only asks the recorder, and the bits stay set until the idle notices reach
// cbbapp_msg_handler_rec_state. That handler gathers notices in sync_ch and, once they match
// running_ch, starts a follow-up recording or performs the pending stop action and mode change. So
// code that stops a recording leaves its wishes in next_rec_type, stop_act and the next mode
// instead of starting again itself. The remaining functions open the recorder and send channel,
// microphone, motion and region settings to the drivers.
std::atomic<int64_t> event_time_stamp{0};

namespace {

// Block counts seen at the previous motion event, kept so that motion_event logs them only when
// they change.
int s_last_front_block = -1;
int s_last_rear_block = -1;
// Input volume last sent to the recorder. The start value -1 makes the first call with a volume of
// 0 or more count as a change.
std::atomic<int> s_mic_applied{-1};

tarnel_t *dev(void) { return g_p_tarnel_cntxt.load(); }
// Null until the device context is published, so callers test the result before reading a setting.
const CONFIG_DATA *config(void)
{
    tarnel_t *t = dev();
    return t ? t->p_sys_config : nullptr;
}
bool parking(const CbbAppData *data) { return data->rec_mode == REC_MODE_PARKING; }
bool dual(void) { return g_DualSaveFunc != 0; }

// While a video reconfiguration waits for live view, the follow-ups must not start a new
// recording: stop_action requests the mode change only once nothing runs.
bool video_conf_pending(const CbbAppData *data)
{
    return data->next_cbb_mode == CBB_MODE_LIVEVIEW && data->next_entry_type == ENTRY_TYPE_VIDEO_CONF;
}

// sync_ch gains the channel; a match with running_ch synchronises.
int cbbapp_cmp_sync_ch(CbbAppData *data, int bit)
{
    // With running_ch 3, a notice from channel 0 gives 1 and no match. One from channel 1 then
    // gives 3, which matches and clears the word for the next round.
    data->avr_info.sync_ch.word |= bit;
    if (data->avr_info.sync_ch.word == data->avr_info.running_ch.word) {
        data->avr_info.sync_ch.word = 0;
        return 1;
    }
    return 0;
}

// Forgets recordings without stopping them. cbbapp_rec_start refuses channels still set in
// running_ch, so this has to come before a start that must not be held up by old bits.
void reset_bookkeeping(CbbAppData *data)
{
    data->avr_info.running_ch.word = 0;
    data->avr_info.sync_ch.word = 0;
    cbbapp_set_avr_state(data, data->avr_info.enabled_ch.word, 0, 0);
    data->rec_type = REC_TYPE_NONE;
    // The second CBB_MODE_UNDEF fills the entry type, where -1 equals no ENTRY_TYPE value.
    cbbapp_set_next_mode(data, CBB_MODE_UNDEF, CBB_MODE_UNDEF);
    data->next_rec_type = REC_TYPE_NONE;
}

// The first recording of the start-up still runs: the start skipped every
// channel, so the enabled channels count as running.
void adopt_first_recording(CbbContext *ctx, CbbAppData *data, const char *log)
{
    // Call this after cbbapp_rec_start, which reads the same flag to skip the recorder calls.
    // Clearing the flag here makes the next start a real one.
    if (ctx->first_rec == 1 && !cbbapp_format_pending()) {
        if (log)
            CBB_LOG("%s", log);
        // The start left the channels at AVR_STATE_START. They are moved on to RUNNING because
        // that recording began earlier.
        cbbapp_set_avr_state(data, data->avr_info.enabled_ch.word, AVR_STATE_RUNNING, 0);
        ctx->first_rec = 0;
    }
}

void enable_parking_motion(void)
{
    if (g_front_motion_enable)
        sysmon_unlock_event(EVTMGR_MOTION_FRONT);
    if (g_rear_motion_enable)
        sysmon_unlock_event(EVTMGR_MOTION_REAR);
}

// Entering the mode records continuously when driving. In parking it only arms motion detection,
// and clips start later from events.
int record_init(CbbContext *ctx, CbbAppData *data)
{
    reset_bookkeeping(data);
    cbbapp_set_mode_event_mask(CBB_MODE_RECORD);
    // During a format nothing may write to the card, so no recording starts and
    // gsensor_ready_count stays as it was.
    if (cbbapp_format_pending())
        return 0;
    if (parking(data)) {
        enable_parking_motion();
        if (g_front_motion_enable || g_rear_motion_enable)
            cbbapp_set_motion_detection(ctx, 1);
    } else {
        // Passing first_rec lets the start mark the channels as running without starting them a
        // second time when the start-up recording is still going.
        cbbapp_rec_start(cbbapp_seamless_word(), REC_TYPE_SEAMLESS, -1, &ctx->first_rec, data);
        adopt_first_recording(ctx, data, nullptr);
    }
    gsensor_ready_count = 1;
    return 0;
}

int record_exit(CbbContext *ctx, CbbAppData *data)
{
    data->next_rec_type = REC_TYPE_NONE;
    // The mode change has now happened. Clearing the request keeps a later stop_action from
    // posting it again.
    cbbapp_set_next_mode(data, CBB_MODE_UNDEF, CBB_MODE_UNDEF);
    data->avr_info.sync_ch.word = 0;
    // Only the states of enabled channels are cleared. running_ch keeps its value until
    // record_init resets it on the next entry.
    for (int ch = 0; ch < CBB_MAX_CH; ++ch)
        if (data->avr_info.enabled_ch.word & (1 << ch))
            data->avr_info.ch[ch].state = 0;
    data->rec_type = REC_TYPE_NONE;
    cbbapp_set_motion_detection(ctx, 0);
    return 0;
}

// ---- events ----

void collision_event(CbbContext *ctx, CbbAppData *data)
{
    // Holds back further collisions while this one is handled. event_follow_up unlocks the event
    // when the clip has ended.
    sysmon_lock_event(EVTMGR_ACCEL_COLLISION, 0);
    CBB_LOG("[cbbapp_msg_handler_record_event]EVTMGR_ACCEL_COLLISION \n");
    // Without the dual recorder the channels are shared, so a continuous recording must end before
    // the event clip can start. In parking, a clip that already runs is left alone.
    if (!dual() && cbbapp_is_rec_running(data, -1) == 1) {
        if (parking(data))
            return;
        // seamless_follow_up reads this value when the channels go idle and starts the collision
        // clip then. The start further down is refused meanwhile, because running_ch still holds
        // the channels.
        data->next_rec_type = REC_TYPE_COLLISION;
        CBB_LOG("[cbbapp_msg_handler_record_event]EVTMGR_ACCEL_COLLISION :cbbapp_rec_stop\n\n");
        cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_NONE, data);
    }
    CBB_LOG("g_rear_event_enable=%d g_rear_on_count=%d\n", g_rear_event_enable.load(), g_rear_on_count.load());
    // The rear is left out when g_rear_on_count is not zero, or in parking when rear events are
    // disabled.
    bool front_only = g_rear_on_count != 0 || (g_rear_event_enable == 0 && parking(data));
    // The dual recorder puts events on the second copies: 4 is channel 2, and 12 is channels 2 and
    // 3. Otherwise 1 is the front alone and 15 every enabled channel.
    int word = front_only ? (dual() ? 4 : 1) : (dual() ? 12 : 15);
    // The display values, time stamp and count below change only after a successful start, so a
    // refused event leaves the display as it was.
    if (cbbapp_rec_start(word, REC_TYPE_COLLISION, -1, &ctx->first_rec, data) != 0)
        return;
    gRecordMode = REC_DISP_EVENT;
    gRecordDisp[0] = REC_DISP_EVENT;
    if (!front_only)
        gRecordDisp[1] = REC_DISP_EVENT;
    event_time_stamp = plat_time_ms();
    event_disp_count = 800;
}

void driving_event(CbbContext *ctx, CbbAppData *data)
{
    sysmon_lock_event(EVTMGR_MOTION_DETECTION, 0);
    sysmon_unlock_event(EVTMGR_ACCEL_COLLISION);
    // The mode must change before the stop, because the idle notices choose their follow-up by it:
    // in parking no continuous recording would restart.
    cbbapp_set_rec_mode(REC_MODE_DRIVING);
    cbbapp_set_motion_detection(ctx, 0);
    // 12 leaves out channels 2 and 3, so only the pair used for continuous recording is asked
    // about. If it runs, the restart waits for its idle notices.
    if (cbbapp_is_rec_running(data, 12) == 1) {
        data->next_rec_type = REC_TYPE_SEAMLESS;
        cbbapp_rec_stop(3, STOP_ACT_NONE, data);
        return;
    }
    CBB_LOG("EVTMGR_ACCEL_DRIVING : stop && start !!\n");
    cbbapp_rec_stop(3, STOP_ACT_NONE, data);
    // With nothing reported as running there may be no idle notice to wait for, so the recorder
    // gets 100 ms after the stop and the start is made directly.
    WdtSleepMs(100);
    cbbapp_rec_start(cbbapp_seamless_word(), REC_TYPE_SEAMLESS, -1, nullptr, data);
}

void motion_event(int evt, CbbAppData *data)
{
    if (front_motion_block_count != s_last_front_block || rear_motion_block_count != s_last_rear_block)
        CBB_LOG("[cbbapp_msg_handler_record_event:EVTMGR_MOTION_DETECTION] evt=0x%x front_motion_block_count=%d %d\n",
                evt, front_motion_block_count.load(), rear_motion_block_count.load());
    s_last_front_block = front_motion_block_count;
    s_last_rear_block = rear_motion_block_count;
    // Motion clips belong to parking. While driving, the event is only logged.
    if (!parking(data))
        return;
    bool front = evt == EVTMGR_MOTION_FRONT;
    std::atomic<int> &block = front ? front_motion_block_count : rear_motion_block_count;
    // A side whose count is not yet zero drops the event. The count is set to 400 after each
    // successful start, and front and rear are counted apart.
    if (block != 0)
        return;
    // Locks this side only, so the other side can still start its own clip. motion_follow_up
    // unlocks it when the clip ends.
    sysmon_lock_event(evt, 0);
    if (cbbapp_rec_start(front ? 1 : 2, REC_TYPE_MOTION, -1, nullptr, data) != 0)
        return;
    gRecordMode = REC_MOTION_EVENT;
    gRecordDisp[front ? 0 : 1] = REC_MOTION_EVENT;
    block = 400;
    deferred_event_count = 0;
    event_time_stamp = plat_time_ms();
    (front ? front_motion_disp_count : rear_motion_disp_count) = 800;
    CBB_LOG("%s", front ? "0. gRecordDisp[0]=REC_MOTION_EVENT\n\n" : "0. gRecordDisp[1]=REC_MOTION_EVENT\n\n");
}

void power_event(CbbContext *ctx, const CbbEvtPrm *evt, CbbAppData *data)
{
    int entry = evt->evt_type == 0x10 ? ENTRY_TYPE_SHUTDOWN : ENTRY_TYPE_POWER_OFF;
    CBB_LOG("EVTMGR_PRE_REBOOT:cbbapp_is_rec_running(pAppData, -1) EntryType=%d\n", entry);
    // Unlike the other stops, this one does not wait for idle notices: cbbapp_proc_sys_off runs
    // right after the stop request.
    if (cbbapp_is_rec_running(data, -1) == 1) {
        storage_send_noti_msg(1);
        // Keeps seamless_follow_up from starting a new recording during the power-off.
        data->next_rec_type = REC_TYPE_NONE;
        cbbapp_set_next_mode(data, CBB_MODE_SYS_OFF, entry);
        cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_SYS_OFF, data);
        cbbapp_proc_sys_off(ctx, entry);
        return;
    }
    CBB_LOG("\npower --> Not running,but stop !!\n\n\n");
    // The stop is sent even when nothing is reported as running, then the common handler takes the
    // event.
    cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_SYS_OFF, data);
    cbbapp_msg_handler_common_event(ctx, evt, data);
}

// ---- interface requests ----

// Stop, then perform the request in live view once every channel is idle.
bool stop_then_liveview(CbbContext *ctx, CbbIfPrm *prm, int entry, CbbAppData *data)
{
    // When idle, the request is performed at once and false is returned. True means it was put
    // off, and the caller must then keep what it needs from the payload.
    if (cbbapp_is_rec_running(data, -1) != 1) {
        cbbapp_msg_handler_common_if(ctx, prm, data);
        return false;
    }
    cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_NONE, data);
    // stop_action posts this mode change after the last channel goes idle. The entry type tells
    // live view which request to perform.
    cbbapp_set_next_mode(data, CBB_MODE_LIVEVIEW, entry);
    return true;
}

void restart_mcfw(void)
{
    for (int ch = 0; ch < cbbapp_max_avrec_ch(); ++ch) {
        CBB_LOG("Called RestartMcFW(2);\n");
        RestartMcFW(2);
    }
}

void playback_mode(CbbAppData *data)
{
    cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_PLAYBACK, data);
    CBB_LOG("CBB_IF_TYPE_PLAYBACK_MODE !!\n\n");
    // Gives the recorder 2.5 s to finish its files, and 1.5 s more if it still reports running, so
    // at most 4 s pass before the restarts. The calling thread is blocked for that time.
    WdtSleepMs(2500);
    if (cbbapp_is_rec_running(data, -1) == 1)
        WdtSleepMs(1500);
    CBB_LOG("enabled_ch=0x%x\n", data->avr_info.enabled_ch.word.load());
    restart_mcfw();
}

void playback_exit(CbbContext *ctx, CbbAppData *data)
{
    cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_PLAYBACK_EXIT, data);
    CBB_LOG("CBB_IF_TYPE_PLAYBACK_EXIT enabled_ch(0x%x)\n\n", data->avr_info.enabled_ch.word.load());
    WdtSleepMs(3500);
    // The continuous recording restarts only when driving and with no change to parking under way.
    // In parking, events start the clips.
    if (!parking(data) && !bParkingReady) {
        event_block_count = 200;
        // Any channel still marked as running after the wait would make the start below fail, so
        // the bookkeeping is emptied first.
        reset_bookkeeping(data);
        sysmon_lock_event(EVTMGR_MOTION_DETECTION, 1);
        if (!cbbapp_format_pending()) {
            cbbapp_rec_start(cbbapp_seamless_word(), REC_TYPE_SEAMLESS, -1, &ctx->first_rec, data);
            adopt_first_recording(ctx, data, "CBB_IF_TYPE_PLAYBACK_EXIT envp->firstRec\n\n");
        }
        gsensor_ready_count = 1;
    }
    event_block_count = 200;
    rec_restart_hold = 500;
    if (parking(data))
        g_firstparkingcount = 200;
    // Cleared last, since the follow-ups start nothing while it is set.
    gPlayMode = 0;
    CBB_LOG("gPlayMode=%d\n\n", gPlayMode.load());
}

// ---- recorder notices ----

void event_follow_up(int ch, CbbAppData *data)
{
    if (!parking(data)) {
        CBB_LOG("CH(%d) Event idle stop --> idle next rec_type=%d bbapp_get_stop_act(pAppData)=%d gPlayMode=%d\n\n", ch,
                data->next_rec_type.load(), cbbapp_get_stop_act(data), gPlayMode.load());
        // A stop action still waiting for other channels takes precedence, and a new recording
        // would delay it further.
        bool held = data->stop_act != STOP_ACT_NONE && cbbapp_is_rec_running(data, -1) == 1;
        if (!held && !gPlayMode && !cbbapp_shutting_down() && !video_conf_pending(data)) {
            data->next_rec_type = REC_TYPE_NONE;
            // Returns to continuous recording on channels 0 and 1. The -1 makes cbbapp_rec_start
            // take the current tick as ccr, while 0 is passed on unchanged.
            cbbapp_rec_start(3, REC_TYPE_SEAMLESS, dual() ? -1 : 0, nullptr, data);
        }
    }
    CBB_LOG("ACR_STATE_IDLE rec_type:REC_TYPE_COLLISION\n\n");
    // Undoes the lock set by collision_event, in both recording modes, so that the next collision
    // is reported.
    sysmon_unlock_event(EVTMGR_ACCEL_COLLISION);
}

void motion_follow_up(int ch, CbbAppData *data)
{
    if (parking(data)) {
        // Another clip still runs, so only the side that ended is unlocked and next_rec_type is
        // left alone.
        if (cbbapp_is_rec_running(data, -1) == 1) {
            CBB_LOG("(%d)AVR_STATE_IDLE:REC_TYPE_MOTION other running\n\n", ch);
            if (ch == 0 && g_front_motion_enable)
                sysmon_unlock_event(EVTMGR_MOTION_FRONT);
            if (ch == 1 && g_rear_motion_enable)
                sysmon_unlock_event(EVTMGR_MOTION_REAR);
            return;
        }
        CBB_LOG("CH(%d) Motion idle stop in Parking Mode --> idle next rec_type=%d front_motion_block_count(%d) "
                "rear_motion_block_count(%d)\n\n",
                ch, data->next_rec_type.load(), front_motion_block_count.load(), rear_motion_block_count.load());
        data->next_rec_type = REC_TYPE_NONE;
        // A side with a count left is not unlocked here. stop_action may unlock it soon after, but
        // motion_event tests the count again, so no clip starts early.
        if (g_front_motion_enable && front_motion_block_count == 0) {
            CBB_LOG("sysmon_unlock_event(EVTMGR_MOTION_FRONT);\n\n");
            sysmon_unlock_event(EVTMGR_MOTION_FRONT);
        }
        if (g_rear_motion_enable && rear_motion_block_count == 0) {
            CBB_LOG("sysmon_unlock_event(EVTMGR_MOTION_REAR);\n\n");
            sysmon_unlock_event(EVTMGR_MOTION_REAR);
        }
        return;
    }
    int other = ch == 0 ? 1 : 0;
    // The mask leaves out all but the other side. For channel 0, other is 1 and 0xF & ~2 is 13, so
    // only channel 1 is looked at.
    bool other_runs = cbbapp_is_rec_running(data, 0xF & ~(1 << other)) == 1;
    // The restart asks for channels 0 and 1 together, and cbbapp_rec_start refuses the whole word
    // if either runs. It therefore waits for the side that ends last.
    if (!other_runs && !cbbapp_shutting_down() && !gPlayMode && !video_conf_pending(data)) {
        CBB_LOG("CH(%d) Motion idle stop in Driving Mode--> idle next rec_type=%d\n\n", ch, data->next_rec_type.load());
        data->next_rec_type = REC_TYPE_NONE;
        cbbapp_rec_start(3, REC_TYPE_SEAMLESS, -1, nullptr, data);
    }
}

void seamless_follow_up(CbbAppData *data)
{
    if (parking(data))
        return;
    int next = data->next_rec_type;
    // A continuous recording restarts only if the code that stopped it asked for a next type. A
    // plain stop leaves REC_TYPE_NONE and ends here.
    if (next == REC_TYPE_NONE || gPlayMode || video_conf_pending(data) || cbbapp_shutting_down())
        return;
    // Taken and cleared before the start, so one request gives one recording.
    data->next_rec_type = REC_TYPE_NONE;
    // With the dual recorder, channels 0 and 1 go back to continuous recording whatever type was
    // asked for, as collisions use channels 2 and 3. Otherwise the requested type starts on every
    // enabled channel.
    if (dual())
        cbbapp_rec_start(3, REC_TYPE_SEAMLESS, -1, nullptr, data);
    else
        cbbapp_rec_start(CBB_CH_ALL, next, -1, nullptr, data);
}

void stop_action(CbbAppData *data)
{
    // The stop action waits for the last channel. Until then stop_act and the next mode stay
    // stored for a later notice.
    if (cbbapp_is_rec_running(data, -1) == 1)
        return;
    int act = data->stop_act;
    CBB_LOG("stop_act=%d\n", act);
    int v = 0;
    push_to_gui(GUI_REC_TYPE, &v, sizeof(v));
    if (act == STOP_ACT_PLAYBACK) {
        CBB_LOG("enabled_ch=0x%x\n", data->avr_info.enabled_ch.word.load());
        for (int ch = 0; ch < cbbapp_max_avrec_ch(); ++ch) {
            if (!(data->avr_info.enabled_ch.word & (1 << ch)))
                continue;
            CBB_LOG("Called\n");
            CBB_LOG("Called RestartMcFW(2);\n");
            RestartMcFW(2);
        }
    } else if (act == STOP_ACT_PLAYBACK_EXIT) {
        CBB_LOG(" STOP_ACT_PLAYBACK_EXIT\n\n");
    }
    if (!parking(data)) {
        CBB_LOG("stop_act=%d for STOP_ACT_PLAYBACK \n\n", act);
        // Leaving playback brings the continuous recording back without a next_rec_type. ccr is 0
        // here, not the current tick.
        if (act == STOP_ACT_PLAYBACK_EXIT)
            cbbapp_rec_start(cbbapp_seamless_word(), REC_TYPE_SEAMLESS, 0, nullptr, data);
    } else {
        if (g_front_motion_enable)
            sysmon_unlock_event(EVTMGR_ACCEL_COLLISION | EVTMGR_MOTION_FRONT);
        if (g_rear_motion_enable)
            sysmon_unlock_event(EVTMGR_ACCEL_COLLISION | EVTMGR_MOTION_REAR);
    }
    // Posts the change that was put off when the stop was requested. The request itself is cleared
    // when record mode is left or entered.
    if (data->next_cbb_mode != CBB_MODE_UNDEF)
        cbbapp_set_mode(data->next_cbb_mode, data->next_entry_type);
    data->stop_act = STOP_ACT_NONE;
}

// Notice type after its rules: 0, 7 or a writer error that stays.
int notice_type(int ch, int bit, int nt, CbbAppData *data)
{
    if (nt == 0)
        return 0;
    // A failed start leads to live view with the failure as entry type, once stop_action runs.
    if (nt == AVR_NOTI_ERR_RECORD_START_FAIL) {
        cbbapp_set_next_mode(data, CBB_MODE_LIVEVIEW, ENTRY_TYPE_REC_FAIL);
        return nt;
    }
    // These two are treated as harmless: the stored notice becomes 0 and the recording goes on.
    if (nt == AVR_NOTI_ERR_OVER_WRITE_TIME || nt == AVR_NOTI_ERR_RET_OVERWRITE) {
        CBB_LOG("(%d)SS AVR_NOTI_ERR_OVER_WRITE_TIME clear\n\n", ch);
        return 0;
    }
    CBB_LOG("(%d)running_ch.word(%d) Error noti noti_type=%d\n\n", ch, data->avr_info.running_ch.word.load(), nt);
    // One channel failed while others run, so the others are stopped too and all can restart
    // together. With running_ch 3 and channel 1 failing, 3 & ~2 stops channel 0.
    if (cbbapp_is_rec_running(data, bit) == 1) {
        cbbapp_rec_stop(data->avr_info.running_ch.word & ~bit, STOP_ACT_NONE, data);
        if (!parking(data))
            data->next_rec_type = REC_TYPE_SEAMLESS;
        return nt;
    }
    CBB_LOG("(%d)BB AVR_NOTI_ERR_OVER_WRITE_TIME clear\n\n", ch);
    return 0;
}

// ---- recording properties ----

int frame_rate(CbbContext *ctx, int ch)
{
    // Odd channels are the rear camera and its second copy, even ones the front.
    bool rear = ch % 2 == 1;
    bool rear_type = g_rear_cam_type_a || g_rear_cam_type_b;
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    const CONFIG_DATA *cfg = zv_settings_snapshot(config(), &snap);
    // The rules below run in order and the last match wins. A rear camera of type A gives 25 at 50
    // Hz, then 15 if rear_framerate is set, then 24 with g_rear_fhd, and 25 again with
    // g_rear_25fps.
    int fps = get_config_framerate_value(ctx, ch);
    if (cfg && cfg->flicker_50Hz && (!rear || rear_type))
        fps = 25;
    if (cfg && cfg->rear_framerate && rear_type && rear)
        fps = 15;
    if (g_rear_fhd && rear)
        fps = 24;
    if (g_rear_25fps && rear)
        fps = 25;
    return fps;
}

// The front is 1920x1080 unless g_front_720p is set. An analog rear is 720x480 whatever the other
// flags say, and a digital rear is 1280x720 unless one of the two full HD flags is set.
void video_size(int ch, int *w, int *h)
{
    bool hd = true;
    if (ch % 2 == 0)
        hd = !g_front_720p;
    else if (g_rear_analog) {
        *w = 720;
        *h = 480;
        return;
    } else
        hd = g_rear_fhd || g_rear_fhd_cam;
    *w = hd ? 1920 : 1280;
    *h = hd ? 1080 : 720;
}

} // namespace

// ---- record mode ----

int cbbapp_mode_record_handler(int state, CbbContext *ctx, TaskMsg *msg, CbbAppData *data)
{
    // INIT and EXIT do not read msg; only the run state needs a message.
    if (state == MODE_STATE_INIT)
        return record_init(ctx, data);
    if (state == MODE_STATE_EXIT)
        return record_exit(ctx, data);
    switch (msg->cmd) {
    case CBB_CMD_NOTIFY_EVENT:
        return cbbapp_msg_handler_record_event(ctx, static_cast<const CbbEvtPrm *>(msg->data), data);
    case CBB_CMD_IF_CTRL:
        cbbapp_msg_handler_record_if(ctx, static_cast<CbbIfPrm *>(msg->data), data);
        return 0;
    case CBB_CMD_REC_STATE:
        cbbapp_msg_handler_rec_state(ctx, static_cast<const CbbRecStatePrm *>(msg->data), data);
        return 0;
    default:
        return 0;
    }
}

int cbbapp_msg_handler_record_event(CbbContext *ctx, const CbbEvtPrm *evt, CbbAppData *data)
{
    int e = evt->evt_type;
    CBB_LOG("pPrmEvt->evt_type=0x%x\n", e);
    switch (e) {
    case EVTMGR_ACCEL_COLLISION:
        collision_event(ctx, data);
        break;
    case EVTMGR_ACCEL_PARKING:
        // Set before the stop, so that the idle notices take the parking branches: no continuous
        // recording restarts, and stop_action unlocks the motion events of the enabled sides.
        cbbapp_set_rec_mode(REC_MODE_PARKING);
        data->next_rec_type = REC_TYPE_NONE;
        if (cbbapp_is_rec_running(data, -1) != 1)
            CBB_LOG("EVTMGR_ACCEL_PARKING : Not Running But stop !!\n\n");
        cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_NONE, data);
        break;
    case EVTMGR_ACCEL_DRIVING:
        driving_event(ctx, data);
        break;
    case EVTMGR_MOTION_FRONT:
    case EVTMGR_MOTION_REAR:
        motion_event(e, data);
        break;
    case 0x1:
    case 0x10:
    case EVTMGR_PRE_REBOOT:
        power_event(ctx, evt, data);
        break;
    case EVTMGR_TEMP:
        // The mask covers bits 0 to 18, so events in that range are held back while the system
        // goes down.
        sysmon_lock_event(0x7FFFF, 0);
        if (cbbapp_is_rec_running(data, -1) == 1) {
            data->next_rec_type = REC_TYPE_NONE;
            cbbapp_rec_stop(CBB_CH_ALL, STOP_ACT_SYS_OFF, data);
            cbbapp_proc_sys_off(ctx, ENTRY_TYPE_POWER_OFF);
        } else {
            cbbapp_msg_handler_common_event(ctx, evt, data);
        }
        break;
    case 0x8:
        cbbapp_msg_handler_common_event(ctx, evt, data);
        break;
    default:
        CBB_LOG("Not supported event 0x%x\n", e);
        cbbapp_msg_handler_common_event(ctx, evt, data);
        break;
    }
    return 0;
}

int cbbapp_msg_handler_record_if(CbbContext *ctx, CbbIfPrm *prm, CbbAppData *data)
{
    CBB_LOG("IFType=%d, result=%d\n", prm->if_type, prm->result);
    const int32_t *p = static_cast<const int32_t *>(prm->payload);
    // A null payload does not count as short. The cases that read values test the pointer
    // themselves.
    bool short_payload = p && prm->size < cbbapp_if_payload_size(prm->if_type);
    switch (prm->if_type) {
    case CBB_IF_TYPE_UMOUNT_REQ:
        stop_then_liveview(ctx, prm, ENTRY_TYPE_UMOUNT, data);
        break;
    case CBB_IF_TYPE_CHECK_REQ:
        stop_then_liveview(ctx, prm, ENTRY_TYPE_CHECK, data);
        break;
    case CBB_IF_TYPE_FORMAT_REQ:
        data->next_rec_type = REC_TYPE_NONE;
        // With the type cleared, the idle notice finds no ended recording and runs no follow-up.
        // Only stop_action runs, so nothing starts writing again before the format.
        data->rec_type = REC_TYPE_NONE;
        stop_then_liveview(ctx, prm, ENTRY_TYPE_FORMAT, data);
        break;
    case CBB_IF_TYPE_VIDEO_CONFIGURATION:
        if (short_payload)
            break;
        // Kept only when the request was put off, because the payload is freed after this message
        // and live view reads the channel later. When idle, the common handler gets the payload
        // itself.
        if (stop_then_liveview(ctx, prm, ENTRY_TYPE_VIDEO_CONF, data) && p) {
            data->video_conf_ch = p[0];
            CBB_LOG("CBB_IF_TYPE_VIDEO_CONFIGURATION pAppData->video_conf_ch=%d\n\n", data->video_conf_ch.load());
        }
        break;
    case CBB_IF_TYPE_SET_TIME:
        if (short_payload)
            break;
        // The time is copied for the same reason, before the stop is requested.
        if (cbbapp_is_rec_running(data, -1) == 1 && p) {
            data->set_time_sec = p[0];
            data->set_time_flag = p[1];
        }
        stop_then_liveview(ctx, prm, ENTRY_TYPE_SET_TIME, data);
        break;
    case CBB_IF_TYPE_ROI:
        cbbapp_msg_handler_common_if(ctx, prm, data);
        break;
    case CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP:
        CBB_LOG("CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP pAppData->video_conf_ch=%d\n\n", data->video_conf_ch.load());
        cbbapp_msg_handler_common_if(ctx, prm, data);
        break;
    case CBB_IF_TYPE_PLAYBACK_MODE:
        playback_mode(data);
        break;
    case CBB_IF_TYPE_PLAYBACK_EXIT:
        playback_exit(ctx, data);
        break;
    // Sends the motion settings again: off when driving, on in parking if a side is enabled. In
    // parking with both sides disabled nothing is sent.
    case CBB_IF_TYPE_MOTION_CONFIG:
        if (!parking(data))
            cbbapp_set_motion_detection(ctx, 0);
        else if (g_front_motion_enable || g_rear_motion_enable)
            cbbapp_set_motion_detection(ctx, 1);
        break;
    default:
        break;
    }
    return 0;
}

int cbbapp_msg_handler_rec_state(CbbContext *, const CbbRecStatePrm *noti, CbbAppData *data)
{
    CBB_LOG("ch=0x%x, tid=%d, state=%d, noti_type=%d\n", noti->ch, noti->tid, noti->state, noti->noti_type);
    int ch = noti->ch;
    // The channel comes from a message and is used as a shift count and an array index, so values
    // outside 0 to 3 are refused before either.
    if (ch < 0 || ch >= CBB_MAX_CH)
        return -1;
    int bit = 1 << ch;
    // Read first, because a follow-up start overwrites rec_type with the new type.
    int ended = data->rec_type;
    int nt = notice_type(ch, bit, noti->noti_type, data);
    cbbapp_set_avr_state(data, bit, noti->state, nt);
    // Compared before the idle bit is cleared below. With running_ch 3, channel 0 going idle gives
    // 1 against 3 and leaves 2. Channel 1 then gives 2 against 2, so the last channel to stop
    // makes the match.
    int synced = cbbapp_cmp_sync_ch(data, bit);
    if (noti->state == AVR_STATE_IDLE) {
        data->avr_info.running_ch.word &= ~bit;
        data->avr_info.sync_ch.word &= ~bit;
        CBB_LOG("AVR_STATE_IDLE: avr_info.running_ch.word=%d sync_ch.word=%d\n\n",
                data->avr_info.running_ch.word.load(), data->avr_info.sync_ch.word.load());
    }
    if (!synced) {
        CBB_LOG("Skipped the noti msg\n");
        return 0;
    }
    // Starting and running notices only update the channel state; what follows is for recordings
    // that have ended.
    if (noti->state != AVR_STATE_IDLE)
        return 0;
    if (ended == REC_TYPE_COLLISION)
        event_follow_up(ch, data);
    else if (ended == REC_TYPE_MOTION)
        motion_follow_up(ch, data);
    else if (ended == REC_TYPE_SEAMLESS)
        seamless_follow_up(data);
    // If a follow-up has started a recording, cbbapp_rec_start has already set stop_act back to
    // STOP_ACT_NONE.
    stop_action(data);
    return 0;
}

// ---- recording operations ----

int cbbapp_rec_init(CbbContext *ctx, CbbAppData *data)
{
    // An open recorder is kept, so repeated calls do no harm.
    if (data->avr_info.hAVR)
        return 0;
    int n = cbbapp_max_avrec_ch();
    AvrCtx *h = avrec_open(n);
    if (!h) {
        CBB_LOG("pAppData->avr_info.hAVR == NULL\n");
        return -1;
    }
    // Stored before the loop, because cbbapp_rec_set_property receives the address of this field
    // and reads the handle through it.
    data->avr_info.hAVR = h;
    data->stop_act = STOP_ACT_NONE;
    CBB_LOG("pAppData->avr_info.enabled_ch.word(%d)\n", data->avr_info.enabled_ch.word.load());
    for (int ch = 0; ch < n; ++ch) {
        if (!(data->avr_info.enabled_ch.word & (1 << ch)))
            continue;
        // Each enabled channel gets its chain, then its properties, and is enabled last, so it is
        // configured by the time it is switched on.
        avrec_set_chain(h, ch, ch, ch);
        cbbapp_rec_set_property(ctx, &data->avr_info.hAVR, ch);
        avrec_enable_chain(h, ch);
    }
    return 0;
}

// Turns clip seconds into a count of 50 ms steps with a margin. For a collision clip, pre 10 and
// post 20, parking gives 25000 / 50 = 500, a single recorder 26000 / 50 = 520, g_EventSDSaveFunc
// 35000 / 50 = 700, and a set indicate_state entry 40000 / 50 = 800.
static int event_block_ticks(int pre, int post, const CbbAppData *data)
{
    if (parking(data))
        return (post * 1000 + 5000) / 50;
    if (!dual())
        return (pre * 1000 + 16000) / 50;
    if (g_EventSDSaveFunc)
        return ((pre + post) * 1000 + 5000) / 50;
    if (indicate_state[4] || indicate_state[2] || indicate_state[3])
        return (post * 1000 + 20000) / 50;
    return (post * 1000 + 5000) / 50;
}

static bool type_conflict(int chans, int rec_type, const CbbAppData *data)
{
    int running = data->avr_info.running_ch.word;
    // Nothing running, or the same type again, is no conflict. Overlapping channels have already
    // been refused by the caller.
    if (!running || rec_type == data->rec_type)
        return false;
    if (!dual()) {
        CBB_LOG("Not Support different rec type = %d\n", rec_type);
        return true;
    }
    // The dual recorder may mix types between the pairs 0-1 and 2-3, but not within one. A
    // collision on 12 beside a continuous recording on 3 passes both tests.
    if ((chans & 0xC) && (running & 0xC)) {
        CBB_LOG("1 Not Support different rec type = %d\n", rec_type);
        return true;
    }
    if ((chans & 0x3) && (running & 0x3)) {
        CBB_LOG("2 Not Support different rec type = %d\n", rec_type);
        return true;
    }
    return false;
}

int cbbapp_rec_start(int word, int rec_type, int ccr, std::atomic<int> *early_start, CbbAppData *data)
{
    CBB_LOG("[cbbapp_rec_start] ch(0x%d) rec_type=%d !!\n", word, rec_type);
    CBB_LOG("running_ch.word=0x%x\n", data->avr_info.running_ch.word.load());
    int enabled = data->avr_info.enabled_ch.word & 0xF;
    // Disabled channels drop out of the request: with enabled 5, a word of 3 becomes 1.
    int chans = word == CBB_CH_ALL ? enabled : (enabled & word);
    // One busy channel refuses the whole request, so callers wait for the idle notices or reset
    // the bookkeeping first.
    if (chans & data->avr_info.running_ch.word) {
        CBB_LOG("Already running\n");
        return -1;
    }
    if (type_conflict(chans, rec_type, data))
        return -1;
    int index = -1, pre = 0, post = 0, cont = 0;
    if (rec_type == REC_TYPE_SEAMLESS) {
        // Continuous clips have no pre-roll and set the continuous flag; post is the configured
        // clip length.
        index = 1, post = g_rec_seamless_sec, cont = 1;
    } else if (rec_type == REC_TYPE_COLLISION) {
        // Of the 30 seconds, 10 come from before the event and 20 after it.
        index = 2, pre = CBB_EVENT_PRE_S, post = CBB_EVENT_TOTAL_S - CBB_EVENT_PRE_S;
    } else if (rec_type == REC_TYPE_MOTION) {
        // Model 13 puts motion clips under the same directory index as continuous recording.
        index = g_ModelName == 13 ? 1 : 3, pre = CBB_MOTION_PRE_S, post = CBB_MOTION_TOTAL_S - CBB_MOTION_PRE_S;
    } else {
        CBB_LOG("Invalid rec type=%d\n", rec_type);
    }
    char folder[RFC_PATH_SIZE] = {0};
    // Without a folder the start is refused before any sound, count or channel state changes.
    if (index >= 0 && StorageMgrGetDirPath(index, folder) != 1)
        return -1;
    if (rec_type == REC_TYPE_COLLISION) {
        event_lock_count = 40;
        AudioVoice(dev(), 25);
        event_block_count = event_block_ticks(pre, post, data);
    }
    // The tick is read once, outside the loop, so all channels of this start get the same value.
    if (ccr == -1)
        ccr = (int)get_tickTime();
    for (int ch = 0; ch < CBB_MAX_CH; ++ch) {
        if (!(chans & (1 << ch)))
            continue;
        CBB_LOG("Called ch=0x%x, rec_type=%u, pre=%u, post=%u, continuousFlag=%u, ccr=%u\n", 1 << ch, rec_type, pre,
                post, cont, (unsigned)ccr);
        // Skips only the recorder call. The bookkeeping after the loop still runs, and
        // adopt_first_recording relies on that.
        if (early_start && *early_start) {
            CBB_LOG("#### Skipped recording as early recording has started\n\n");
            continue;
        }
        if (avrec_start(data->avr_info.hAVR, 1 << ch, folder, pre, post, cont, ccr, rec_type) != 0)
            return -1;
    }
    // Marked only after the recorder has accepted every channel. From here until their idle
    // notices, further starts on these channels are refused.
    data->avr_info.running_ch.word |= chans;
    // A new recording cancels a stop action that has not run yet.
    data->stop_act = STOP_ACT_NONE;
    cbbapp_set_avr_state(data, chans, AVR_STATE_START, 0);
    data->rec_type = rec_type;
    if (rec_type == REC_TYPE_COLLISION || rec_type == REC_TYPE_MOTION)
        g_req_plate_save = rec_type == REC_TYPE_COLLISION ? 1 : 2;
    return 0;
}

int cbbapp_rec_stop(int word, int stop_act, CbbAppData *data)
{
    // 15 stands for whatever runs now, so idle channels are not sent a stop.
    if (word == CBB_CH_ALL)
        word = data->avr_info.running_ch.word;
    CBB_LOG("Stop ch=%x\n", word);
    // If the recorder refuses the stop, the earlier stop action and sync_ch stay as they were.
    if (avrec_stop(data->avr_info.hAVR, word, 0) != 0)
        return -1;
    data->stop_act = stop_act;
    // Notices gathered before the stop must not count towards the idle round that now begins.
    // running_ch is kept, since those notices are compared with it.
    data->avr_info.sync_ch.word = 0;
    return 0;
}

int cbbapp_rec_set_property(CbbContext *ctx, AvrCtx **handle, int ch)
{
    if (ch < 0 || ch > 3 || !handle)
        return -1;
    bool front = ch % 2 == 0;
    int w, h;
    video_size(ch, &w, &h);
    int fps = frame_rate(ctx, ch);
    int bitrate = get_config_quality_value(ctx, ch);
    CBB_LOG("AvrLinkVideo.args.video.nFramePerSec =%d\n", fps);
    AvrLinkPrm video = {1, {front ? 3 : 4, w, h, fps, bitrate, 30}};
    avrec_set_linkParam(*handle, 0, ch, &video);
    AvrLinkPrm audio = {1, {1, 1, 16000, g_HWWifiFunc ? 16 : 8, 0, 0}};
    avrec_set_linkParam(*handle, 1, ch, &audio);
    const CONFIG_DATA *cfg = config();
    // Any volume other than 0 switches the microphone on. Without a configuration it stays off.
    AvrLinkPrm mic = {(int16_t)(cfg && zv_settings_read(cfg->aud_input_vol) ? 1 : 0), {0}};
    avrec_set_linkParam(*handle, 2, ch, &mic);
    // Channels 0 and 2 share the first pair of rate settings, channels 1 and 3 the second.
    if (front) {
        SetFramerate1(fps);
        SetMP41bitrate(bitrate);
    } else {
        SetFramerate2(fps);
        SetMP42bitrate(bitrate);
    }
    int brightness = get_config_brightness_value(ctx, ch);
    CBB_LOG("SetBrightness(%d)\n\n", brightness);
    MarloDrv_SetBrightness(brightness & 0xFF);
    return 0;
}

int cbbapp_rec_set_miconoff(int value)
{
    const CONFIG_DATA *cfg = config();
    CbbTask *task = cbbapp_get_task();
    // Returns before s_mic_applied is touched, so a volume set too early is still applied by a
    // later call. The value argument is only handed back.
    if (!gsensor_mux_started || !cfg || !task)
        return value;
    // Called from the control pass while a phone's save may replace the record.
    const int vol = (int)zv_settings_read(cfg->aud_input_vol);
    // Repeated calls with the same volume do not reach the recorder.
    if (vol == s_mic_applied)
        return value;
    s_mic_applied = vol;
    int enable = vol ? 1 : 0;
    CBB_LOG("AvrLinkAudio2.enable=%d\n\n", enable);
    AvrCtx *h = cbbapp_recorder();
    AvrLinkPrm mic = {(int16_t)enable, {0}};
    // The front and its second copy are set on every model, the rear pair only where there is a
    // rear camera.
    avrec_set_linkParam(h, 2, 0, &mic);
    avrec_set_linkParam(h, 2, 2, &mic);
    if (cbbapp_dual_camera_model()) {
        avrec_set_linkParam(h, 2, 1, &mic);
        avrec_set_linkParam(h, 2, 3, &mic);
    }
    return value;
}

// Builds the seven-word driver record for both callers: mode is the enable value from
// cbbapp_set_motion_detection, or 100 when cbbapp_set_motion_param sends parameters.
static int send_motion(CbbContext *ctx, int mode)
{
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(config(), &snap);
    int32_t rec[7];
    rec[0] = mode;
    rec[1] = real_block_motion720p;
    rec[2] = real_block_motion;
    rec[3] = env_get_motion_threshold(ctx);
    // Front blocks take the low half and rear blocks start at bit 16: front 5 and rear 3 give
    // 0x30005. Without a configuration the word is 0.
    rec[4] = cfg ? (int32_t)(cfg->motionBlock | (cfg->rear_motionBlock << 16)) : 0;
    rec[5] = g_front_motion_enable;
    rec[6] = g_rear_motion_enable;
    if (mode == 100)
        CBB_LOG("[cbbapp_set_motion_param]FrontThr=%d RearThr=%d bFrontEnable=(%d %d)\n\n", rec[2], rec[1], rec[5],
                rec[6]);
    else
        CBB_LOG("enable=%d MotionCValue=%d bFrontEnable=(%d %d) MotionBlock=0x%x\n\n", mode, rec[3], rec[5], rec[6],
                rec[4]);
    return MarloDrv_SetMotionParam(rec);
}

int cbbapp_set_motion_detection(CbbContext *ctx, int enable)
{
    if (!ctx)
        return -1;
    return send_motion(ctx, enable);
}

int cbbapp_set_motion_param(CbbContext *ctx)
{
    if (!ctx)
        return -1;
    return send_motion(ctx, 100);
}

int cbbapp_set_roi_param(const CbbRoiPrm *roi)
{
    if (!roi)
        return 0;
    CBB_LOG("Called ch=%d, enable=%d, x=%d, y=%d, w=%d, h=%d\n", roi->ch, roi->enable, roi->x, roi->y, roi->w, roi->h);
    // The record has room for three channels, so any other number is ignored and still returns 0.
    if (roi->ch < 0 || roi->ch > 2)
        return 0;
    // Four leading bytes and three slots of 20 bytes fill the 64 exactly: channel 2 starts at 4 +
    // 40 = 44 and ends at 64.
    uint8_t rec[64] = {0};
    rec[0] = roi->enable == 1 ? 1 : 0;
    int32_t slot[5] = {0, 0, 0, 0, 2};
    // When disabled, the slot keeps zero coordinates and is still sent, which replaces an earlier
    // region.
    if (roi->enable) {
        slot[0] = roi->x;
        slot[1] = roi->y;
        slot[2] = roi->w;
        slot[3] = roi->h;
    }
    // Only this channel's slot is filled. The other slots go out as zeros, with the channel number
    // passed beside the record.
    memcpy(rec + 4 + 20 * roi->ch, slot, sizeof(slot));
    MarloDrv_SetRoi(roi->ch, rec);
    return 0;
}
