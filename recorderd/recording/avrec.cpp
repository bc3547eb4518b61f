/*
 * Runs the daemon's recorder: start, stop and state requests are posted as messages to one task,
 * which steps a state machine for each channel and tells the writers to start or stop. The writers
 * answer through avrec_callback_func, which posts the next states, sends notices and restarts a
 * channel whose clip ended during continuous recording. Chain, link, close and state queries skip
 * the message queue and run in the caller's thread under the instance lock. avrec_task makes the
 * instance, so it must run before avrec_open, and a chain must be enabled before avrec_start
 * accepts its channel. Clip parameters pass between task and callback under prm_lock.
 */
#include "avrec.h"

#include "RecFileConstruct_interface.h"
#include "av_region.h"
#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "devices.h"
#include "jx_utils.h"
#include "storage_tsk.h"

#include "platform/board_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

// Both are written in note_writer_error only. A new clip does not reset them, so the type stands
// until the next error replaces it and the count keeps growing.
std::atomic<int> g_rec_noti[MAX_NUM_CHAIN];
std::atomic<int> g_rec_err_count[MAX_NUM_CHAIN];

namespace {

// The recorder instance (made by avrec_task) and the task record that
// receives the posted commands.
std::atomic<AvrCtx *> gAvrCtx{nullptr};
std::atomic<CbbTask *> s_avr_task{nullptr};

// Channel sets are bit masks: word 5 selects channels 0 and 2, but not 1.
inline bool ch_in(int word, int ch) { return (word >> ch) & 1; }

// A channel that fails this test can still change state, but its writer is neither started nor
// stopped. A kept error therefore blocks the writer until noti_type is cleared, for example by the
// next start command.
bool chain_usable(AvrCtx *c, int ch) { return c->chains[ch].enable && c->noti_type[ch] == 0; }

void send_notice(AvrCtx *c, int ch, int state)
{
    CbbRecStatePrm n = {ch, c->tid, state, c->noti_type[ch].load()};
    cbbapp_send_cmd_rec_state(&n);
}

// The error path of a channel: the last error and its count for the
// recording monitor; kept types stay with the channel's next notices.
void note_writer_error(AvrCtx *c, int ch, int err_kind)
{
    // An error without a notice type changes nothing. One that is not kept, such as a stream write
    // failure, is counted but sets noti_type to 0, so the channel stays usable and may restart
    // after the clip.
    int type = avrec_noti_type_from_err(err_kind);
    CBB_LOG("channel[%u] MCR_NOTI_ERROR - err_type[%u] \r\n\n", ch, err_kind);
    if (type == 0)
        return;
    g_rec_noti[ch] = type;
    g_rec_err_count[ch]++;
    c->noti_type[ch] = avrec_noti_type_kept(type) ? type : 0;
}

bool wait_created(AvrCtx *c, int bits, int ms)
{
    // Polls about once per millisecond until each bit in bits is set. The watchdog is fed on the
    // first poll and then on every thousandth, so a long wait for the writers does not starve it.
    for (int waited = 0; (c->createdChannel.load() & bits) != bits; ++waited) {
        if (waited >= ms)
            return false;
        if (waited % 1000 == 0)
            WdtKeepAliveIfOpen();
        usleep(1000);
    }
    return true;
}

bool wait_state(AvrCtx *c, int ch, int state, int ms)
{
    // The state is changed by the recorder task, so this must run on another thread. On the task
    // itself the awaited message could not be handled and the wait would run to its end.
    for (int waited_us = 0; c->cur_state[ch].load() != state; waited_us += 100) {
        if (waited_us >= ms * 1000)
            return false;
        usleep(100);
    }
    return true;
}

int post_to_task(uint16_t cmd, void *rec)
{
    CbbTask *task = s_avr_task.load();
    // TASK_MSG_OWN_DATA hands the record over to the message, so callers pass heap memory and must
    // not touch it after posting.
    if (PostMessage(task, cmd, rec, TASK_MSG_OWN_DATA) != 0) {
        CBB_LOG(" Error PostMessage\n");
        return -1;
    }
    return 0;
}

void reset_instance(AvrCtx *c, int num_ch)
{
    c->tid = 0;
    c->num_ch = num_ch;
    c->sync_flag = 0;
    c->createdChannel = 0;
    for (int ch = 0; ch < MAX_NUM_CHAIN; ++ch) {
        c->cur_state[ch] = AVR_STATE_IDLE;
        c->next_state[ch] = AVR_STATE_IDLE;
        c->last_serial[ch] = 0;
        c->last_timestamp[ch] = 0;
        c->restart[ch] = 0;
        c->start_prm[ch] = AvrStartPrm();
        c->stop_prm[ch] = AvrStopPrm();
        // An index of -1 marks a link or chain that is not attached yet. avrec_set_chain fills
        // them in, and cmd_set_linkparam refuses a channel while both of its links are unattached.
        c->video_link[ch] = AvrLink{-1, 0, -1, 0, {0}};
        c->audio_link[ch] = AvrLink{-1, 1, -1, 0, {0}};
        c->chains[ch].enable = 0;
        c->chains[ch].video = -1;
        c->chains[ch].audio = -1;
        c->noti_type[ch] = 0;
        c->mcr_state[ch] = 0;
        c->rec_prm[ch] = McrRecPrm();
    }
    c->last_path[0] = '\0';
    c->hMcr = nullptr;
}

// ---- immediate commands ----

int cmd_close(AvrCtx *c)
{
    if (!c->hMcr) {
        CBB_LOG("did not call the avrec_open() !!\n");
        return -1;
    }
    // The writers are asked to end first, and each clears its createdChannel bit through the
    // callback. mcr_close comes only after the last bit is gone or the wait has run out, because
    // the reports need the open handle's callback until then.
    for (int ch = 0; ch < c->num_ch; ++ch)
        mcr_ch_destroy(c->hMcr, ch);
    for (int waited = 0; c->createdChannel.load() != 0 && waited < AVR_CREATE_WAIT_MS; ++waited)
        usleep(1000);
    if (c->createdChannel.load() != 0)
        CBB_LOG("writers 0x%x did not end\n", c->createdChannel.load());
    mcr_close(c->hMcr);
    c->hMcr = nullptr;
    return 0;
}

int send_properties(AvrCtx *c, int chain)
{
    // A chain outside the range counts as success with nothing sent. Parameters of an unattached
    // link stay zero in the record, while both on flags are set whatever the links' enable values
    // are.
    if (chain < 0 || chain >= MAX_NUM_CHAIN)
        return 0;
    int v = c->chains[chain].video, a = c->chains[chain].audio;
    RfcCtrlProps props = {};
    props.video_on = 1;
    props.audio_on = 1;
    if (a >= 0)
        memcpy(props.audio, c->audio_link[a].prm, sizeof(props.audio));
    if (v >= 0)
        memcpy(props.video, c->video_link[v].prm, sizeof(props.video));
    return mcr_set_rec_properties(c->hMcr, chain, &props);
}

int cmd_set_linkparam(AvrCtx *c, const int32_t *rec)
{
    // The record is the link kind, the channel, then an AvrLinkPrm, as avrec_set_linkParam packs
    // it. Kind 0 is video, 1 is audio and 2 switches the microphone.
    int link = rec[0], ch = rec[1];
    const AvrLinkPrm *prm = reinterpret_cast<const AvrLinkPrm *>(rec + 2);
    AvrLink *vl = &c->video_link[ch], *al = &c->audio_link[ch];
    if (vl->chain < 0 && al->chain < 0) {
        CBB_LOG("before using AVR_CMD_SET_LINKPARAM, must setting the avrec_set_chain() !!\r\n \n");
        return -1;
    }
    std::lock_guard<std::mutex> g(c->prm_lock);
    if (link == 0) {
        vl->enable = prm->enable;
        memcpy(vl->prm, prm->args, sizeof(vl->prm));
        if (vl->chain >= 0)
            c->rec_prm[vl->chain].video_enable = prm->enable;
        // One message carries the properties of both links, so if the video link has no chain the
        // audio link's chain is used. The audio branch does the reverse.
        return send_properties(c, vl->chain >= 0 ? vl->chain : al->chain);
    }
    if (link == 1) {
        al->enable = prm->enable;
        memcpy(al->prm, prm->args, sizeof(al->prm));
        if (al->chain >= 0)
            c->rec_prm[al->chain].audio_enable = prm->enable;
        return send_properties(c, al->chain >= 0 ? al->chain : vl->chain);
    }
    return al->chain >= 0 ? mcr_set_mic_onoff(c->hMcr, al->chain, prm->enable) : -1;
}

// ---- avrec_task: prepare, base frame, state machine ----

const char *clip_prefix(int rec_type)
{
    switch (rec_type) {
    case REC_TYPE_SEAMLESS:
        return "alwa";
    case REC_TYPE_COLLISION:
        return "event";
    case REC_TYPE_MOTION:
        // Model 13 names its motion clips like continuous ones.
        return g_ModelName == 13 ? "alwa" : "motion";
    default:
        return "alwa";
    }
}

void avrec_prepare_record(AvrCtx *c, int ch, const JxLocalTime *t)
{
    // Builds the writer's parameters from the stored start command. An automatic restart keeps
    // that command, so it comes through here again and gets the same folder and lengths under a
    // name with the new time.
    std::lock_guard<std::mutex> g(c->prm_lock);
    AvrStartPrm &s = c->start_prm[ch];
    McrRecPrm &p = c->rec_prm[ch];
    avrec_make_clip_name(p.path, sizeof(p.path), s.path, s.rec_type, ch, t);
    p.rec_type = s.rec_type;
    p.pre = s.pre;
    p.post = s.post;
    CBB_LOG("[avrec_prepare_record]%s rec_type=%d\n\n", p.path, p.rec_type);
}

// Serial and time stamp of the newest frame of the channel's stream.
int avrec_get_currentVideoFrame(int ch, int32_t *serial, int32_t *ts)
{
    bool front = (ch % 2) == 0;
    AVFrameInfo info;
    int r = -1;
    // The first query gets two tries and alone decides the result. A failed lock or unlock is only
    // logged, and the frame found is still returned. When both tries fail the outputs stay
    // untouched, so the caller keeps the values it put in.
    for (int attempt = 0; attempt < 2 && r != 0; ++attempt) {
        memset(&info, 0, sizeof(info));
        r = MarloDrv_GetAVData(front ? 12 : 21, -1, &info);
        if (r != 0)
            CBB_LOG("(%d)Fail GET_MPEG4_SERIAL\n\n", ch);
    }
    if (r == 0) {
        AVFrameInfo lk;
        memset(&lk, 0, sizeof(lk));
        if (MarloDrv_GetAVData(front ? 8 : 18, info.word[0], &lk) != 0)
            CBB_LOG("(%d)Fail LOCK\n\n", ch);
        else if (MarloDrv_GetAVData(front ? 10 : 20, info.word[0], &lk) != 0)
            CBB_LOG(" (%d) UNLOCK_MP4 error!!\r\n\n", ch);
        *serial = info.word[0];
        *ts = info.word[7];
    }
    CBB_LOG("channel %u current video serial[%u], timestamp[%u] ret=%d\r\n\n", ch, (unsigned)info.word[0],
            (unsigned)info.word[7], r);
    return r == 0 ? 0 : -1;
}

void avrec_check_startStream(AvrCtx *c, int word)
{
    for (int ch = 0; ch < c->num_ch; ++ch) {
        if (!ch_in(word, ch) || !chain_usable(c, ch))
            continue;
        // The base frame starts as the last frame of the previous clip. With ccr 0 it stays so: a
        // clip that ended at serial 1500 gives the next one base_serial 1500. A nonzero ccr
        // replaces it with the newest frame of the stream, or keeps the old value if none can be
        // read.
        int32_t serial = c->last_serial[ch], ts = c->last_timestamp[ch];
        int ccr;
        {
            std::lock_guard<std::mutex> g(c->prm_lock);
            ccr = c->start_prm[ch].ccr;
        }
        if (ccr != 0 && avrec_get_currentVideoFrame(ch, &serial, &ts) != 0)
            CBB_LOG("channel %d avrec_get_currentVideoSerial() error !!\r\n\n", ch);
        std::lock_guard<std::mutex> g(c->prm_lock);
        c->rec_prm[ch].base_serial = serial;
        c->rec_prm[ch].base_timestamp = (uint32_t)ts;
        CBB_LOG("[after avrec_check_startStream (%d)]ccr=%d base_serial=%d base_timestamp=%lld\n", ch, ccr, serial,
                (long long)c->rec_prm[ch].base_timestamp);
    }
}

// A writer that cannot be told to start or stop leaves the channel idle and
// says so on the error path, instead of a channel waiting for ever.
void channel_failed(AvrCtx *c, int ch, int err_kind, int *next)
{
    // The state machine stores next as the new current state, so setting it to idle here also ends
    // the pending start or stop.
    note_writer_error(c, ch, err_kind);
    if (c->noti_type[ch] == 0)
        c->noti_type[ch] = avrec_noti_type_from_err(err_kind);
    *next = AVR_STATE_IDLE;
}

bool start_writer(AvrCtx *c, int ch, int continue_flag)
{
    McrRecPrm prm;
    {
        // mcr_start works on a copy, so prm_lock is not held while the writer is being started.
        // What it leaves in pre, post and path is then written back; the base frame fields are
        // not.
        std::lock_guard<std::mutex> g(c->prm_lock);
        prm = c->rec_prm[ch];
    }
    int r = mcr_start(c->hMcr, ch, &prm, continue_flag);
    std::lock_guard<std::mutex> g(c->prm_lock);
    c->rec_prm[ch].pre = prm.pre;
    c->rec_prm[ch].post = prm.post;
    memcpy(c->rec_prm[ch].path, prm.path, sizeof(prm.path));
    return r == 0;
}

int stop_value(AvrCtx *c, int ch)
{
    std::lock_guard<std::mutex> g(c->prm_lock);
    return c->stop_prm[ch].value;
}

int ccr_of(AvrCtx *c, int ch)
{
    std::lock_guard<std::mutex> g(c->prm_lock);
    return c->start_prm[ch].ccr;
}

// One step of a channel's state machine. Returns true when a notice is due.
bool step_start_or_running(AvrCtx *c, int ch, int cur, int *next)
{
    // Only a move to AVR_STATE_STOP reports a notice from here. If mcr_stop fails, next has become
    // idle and the notice carries that instead. Notices for running and stopped are sent by the
    // callback side, so sending them here too would double them.
    if (*next == AVR_STATE_STOP) {
        if (chain_usable(c, ch)) {
            CBB_LOG("%u channel go to AVR_STATE_STOP - ccr[%u]\r\n\n", ch, ccr_of(c, ch));
            if (mcr_stop(c->hMcr, ch, stop_value(c, ch)) != 0)
                channel_failed(c, ch, MCR_ERR_GENERAL, next);
        }
        return true;
    }
    if (*next == AVR_STATE_RUNNING && cur == AVR_STATE_START) {
        CBB_LOG("%u channel go to AVR_STATE_RUNNING\r\n\n", ch);
        return false;
    }
    // A clip can end without a stop command, for instance when the writer closes it in a
    // continuous recording, so running may go straight to stopped.
    if (*next == AVR_STATE_STOPPED) {
        CBB_LOG("%u channel go to AVR_STATE_STOPPED\r\n\n", ch);
        return false;
    }
    if (cur == AVR_STATE_START)
        CBB_LOG("AVR_STATE_START: next state[%u] is not operation!!\r\n\n", *next);
    else
        CBB_LOG("AVR_STATE_RUNNING: next state[%u] is not operation!!\r\n\n", *next);
    *next = cur;
    return false;
}

bool step_idle_or_stopped(AvrCtx *c, int ch, int cur, int *next)
{
    if (*next == AVR_STATE_START) {
        // An automatic restart goes from stopped to start with restart set and stays silent; a
        // start from idle is reported.
        bool notice = cur == AVR_STATE_IDLE || !c->restart[ch];
        if (chain_usable(c, ch)) {
            CBB_LOG("%u channel go to AVR_STATE_START - ccr[%u]\r\n\n", ch, ccr_of(c, ch));
            // The last argument is 1 when the channel comes from stopped, which marks the clip as
            // a continuation of the one before.
            if (!start_writer(c, ch, cur == AVR_STATE_STOPPED ? 1 : 0)) {
                channel_failed(c, ch, MCR_ERR_RECORD_START_FAIL, next);
                return true;
            }
        }
        return notice;
    }
    if (cur == AVR_STATE_IDLE) {
        CBB_LOG("AVR_STATE_IDLE: next state %u is not operation!!\r\n\n", *next);
        *next = AVR_STATE_IDLE;
    } else if (*next == AVR_STATE_IDLE) {
        CBB_LOG("%u channel go to AVR_STATE_IDLE\r\n\n", ch);
    } else {
        CBB_LOG("AVR_STATE_STOPPED: next state[%u] is not operation!!\r\n\n", *next);
        *next = AVR_STATE_STOPPED;
    }
    return false;
}

void avrec_state_machine(AvrCtx *c, int ch)
{
    // A usual round is idle, start, running, stop, stopped, idle; a continuous recording goes from
    // running to stopped and back to start. A request that does not fit is logged and replaced by
    // the current state, so asking an idle channel for running leaves it idle with both state
    // fields equal.
    int cur = c->cur_state[ch], next = c->next_state[ch];
    CBB_LOG("avrec_state_machine: path[%s] cur_state[%u] next_state[%u]\r\n\n", c->last_path, cur, next);
    bool notice = false;
    switch (cur) {
    case AVR_STATE_IDLE:
    case AVR_STATE_STOPPED:
        notice = step_idle_or_stopped(c, ch, cur, &next);
        break;
    case AVR_STATE_STOP:
        if (next == AVR_STATE_STOPPED) {
            if (c->chains[ch].enable)
                CBB_LOG("%u channel go to AVR_STATE_STOPPED\r\n\n", ch);
        } else {
            CBB_LOG("AVR_STATE_STOPPED: next state[%u] is not operation!!\r\n\n", next);
            next = AVR_STATE_STOP;
        }
        break;
    case AVR_STATE_START:
    case AVR_STATE_RUNNING:
        notice = step_start_or_running(c, ch, cur, &next);
        break;
    default:
        CBB_LOG("unknown AVR_STATE !!\r\n\n");
        return;
    }
    c->next_state[ch] = next;
    c->cur_state[ch] = next;
    if (notice)
        send_notice(c, ch, next);
}

void apply_command(AvrCtx *c, TaskMsg *msg)
{
    if (msg->cmd == AVR_CMD_SET_STATE) {
        const AvrStateCmd *s = static_cast<const AvrStateCmd *>(msg->data);
        // A plain state change also reaches disabled channels, while start and stop commands skip
        // them.
        for (int ch = 0; ch < c->num_ch; ++ch)
            if (ch_in(s->word, ch))
                c->next_state[ch] = s->state;
    } else if (msg->cmd == AVR_CMD_REC_START) {
        const AvrStartPrm *s = static_cast<const AvrStartPrm *>(msg->data);
        for (int ch = 0; ch < c->num_ch; ++ch) {
            if (!ch_in(s->word, ch) || !c->chains[ch].enable)
                continue;
            printf("AVR_STATE_START instance->chains[%d].enable=%d\n", ch, c->chains[ch].enable.load());
            c->next_state[ch] = AVR_STATE_START;
            // A new start wipes what the last recording left: the kept error, the restart mark and
            // the stop request. Without that, chain_usable would still refuse the channel or the
            // clip's end would be taken for a requested stop.
            std::lock_guard<std::mutex> g(c->prm_lock);
            c->start_prm[ch] = *s;
            snprintf(c->last_path, sizeof(c->last_path), "%s", s->path);
            c->noti_type[ch] = 0;
            c->restart[ch] = 0;
            c->stop_prm[ch] = AvrStopPrm();
        }
    } else {
        const AvrStopPrm *s = static_cast<const AvrStopPrm *>(msg->data);
        for (int ch = 0; ch < c->num_ch; ++ch) {
            if (!ch_in(s->word, ch) || !c->chains[ch].enable)
                continue;
            c->next_state[ch] = AVR_STATE_STOP;
            // Clearing the start parameters also drops continuousFlag, and the stored stop record
            // has flag 1. When the writer reports the clip closed, clip_closed_follow_up sees this
            // and ends the channel instead of restarting it.
            std::lock_guard<std::mutex> g(c->prm_lock);
            c->stop_prm[ch] = *s;
            c->start_prm[ch] = AvrStartPrm();
        }
    }
    c->sync_flag = 0;
}

void avrec_handle_message(CbbTask *, TaskMsg *msg)
{
    AvrCtx *c = gAvrCtx.load();
    // A message that cannot be handled must still be freed, since the task owns it.
    bool known = msg->cmd == AVR_CMD_SET_STATE || msg->cmd == AVR_CMD_REC_START || msg->cmd == AVR_CMD_REC_STOP;
    if (!c || !msg->data || !known) {
        FreeMessage(msg);
        return;
    }
    // A close of the recorder from another thread waits for the writers
    // this pass starts, and never tears them down under it.
    std::lock_guard<std::mutex> g(c->lock);
    apply_command(c, msg);
    // Reads the channel mask without knowing the record's type, so word must stay the first member
    // of AvrStateCmd, AvrStartPrm and AvrStopPrm.
    int word = *static_cast<const int32_t *>(msg->data);
    // One time is taken for the whole message, so front and rear clips started together carry the
    // same stamp. Names and base frames must be in rec_prm before the state machine runs, because
    // start_writer copies them from there.
    JxLocalTime now;
    jxtr_get_localtime(&now);
    bool prepared = false;
    for (int ch = 0; ch < c->num_ch; ++ch) {
        if (c->next_state[ch] == AVR_STATE_START && chain_usable(c, ch)) {
            printf("\tnext_state[%d]==AVR_STATE_START\n", ch);
            avrec_prepare_record(c, ch, &now);
            prepared = true;
        }
    }
    if (prepared)
        avrec_check_startStream(c, word);
    for (int ch = 0; ch < c->num_ch; ++ch)
        if (ch_in(word, ch))
            avrec_state_machine(c, ch);
    FreeMessage(msg);
}

// ---- callback ----

void memory_check(void)
{
    // A result of -1 means less than 4096 kB free or an unreadable meminfo. Writing 1 to
    // drop_caches makes the kernel release clean page cache.
    if (avrec_get_freeMemInfo() == -1)
        system(("echo 1 > " + board_arg("/proc/sys/vm/drop_caches")).c_str());
}

void avrec_add_file(const McrStopInfo *info)
{
    // Record types 0 to 2 become kinds 1 to 3 and anything else becomes kind 1, so type 2 is filed
    // as 3 and type 5 as 1.
    int kind = (info->rec_type > 2 || info->rec_type < 0) ? 1 : info->rec_type + 1;
    CBB_LOG("rec_type=%d [%s]\n\n", info->rec_type, info->path);
    AddNandList(info->path, kind);
    storage_send_add_file(info->path, kind);
}

void update_display(int ch, int rec_type)
{
    // Channels 2 and 3 share the display entries of 0 and 1, as even channels are front and odd
    // ones rear.
    int cam = ch % 2;
    if (rec_type == REC_TYPE_COLLISION)
        event_disp_count = 0;
    else if (rec_type == REC_TYPE_MOTION)
        (cam == 0 ? front_motion_disp_count : rear_motion_disp_count) = 0;
    if (get_rec_mode() != REC_MODE_PARKING) {
        gRecordDisp[cam] = REC_DISP_IDLE;
        return;
    }
    if (ch < 2 && gRecordDisp[0] == REC_DISP_EVENT)
        return;
    if (ch >= 2 && gRecordDisp[cam] == REC_MOTION_EVENT)
        return;
    gRecordDisp[cam] = REC_DISP_PARKING_STOP;
}

// The channel ends its recording: stopped, then idle, with both notices.
void finish_channel(AvrCtx *c, int ch, bool log_flag)
{
    // Idle can only be reached through stopped, so both states are posted in that order. The state
    // machine gives no notice for either step, which is why they are sent from here.
    avrec_set_state(1 << ch, AVR_STATE_STOPPED);
    avrec_set_state(1 << ch, AVR_STATE_IDLE);
    if (!wait_state(c, ch, AVR_STATE_IDLE, AVR_IDLE_WAIT_MS))
        CBB_LOG("channel %u did not reach AVR_STATE_IDLE\n", ch);
    send_notice(c, ch, AVR_STATE_STOPPED);
    int flag;
    {
        std::lock_guard<std::mutex> g(c->prm_lock);
        flag = c->start_prm[ch].continuousFlag;
        c->restart[ch] = 0;
        // The parameters are cleared only after the wait for idle, so that the task is normally
        // done with them. The flag is saved first because the log line still needs it.
        c->start_prm[ch] = AvrStartPrm();
        c->stop_prm[ch] = AvrStopPrm();
    }
    if (log_flag)
        CBB_LOG("tid[%u], continuousFlag[%u]\r\n\n", c->tid, flag);
    send_notice(c, ch, AVR_STATE_IDLE);
}

void clip_closed_follow_up(AvrCtx *c, int ch)
{
    int flag, stop_flag;
    {
        std::lock_guard<std::mutex> g(c->prm_lock);
        flag = c->start_prm[ch].continuousFlag;
        stop_flag = c->stop_prm[ch].flag;
    }
    // A restart needs all three: no kept error, no stop command and a continuousFlag of exactly 1.
    // Otherwise the recording is over and the channel goes to idle.
    if (c->noti_type[ch] != 0 || stop_flag == 1 || flag != 1) {
        if (c->noti_type[ch] != 0)
            CBB_LOG("instance->noti_type[%d]=%d\n\n", ch, c->noti_type[ch].load());
        else
            CBB_LOG("instance->stop_prm[%d].flag=%d\n\ninstance->start_prm[%d].continuousFlag=%d\n\n", ch, stop_flag, ch,
                    flag);
        finish_channel(c, ch, c->noti_type[ch] == 0);
        return;
    }
    avrec_set_state(1 << ch, AVR_STATE_STOPPED);
    send_notice(c, ch, AVR_STATE_STOPPED);
    if (get_rec_mode() == REC_MODE_PARKING) {
        CBB_LOG("channel %u force to Clear continuousFlag(%d)\n\n", ch, flag);
        {
            std::lock_guard<std::mutex> g(c->prm_lock);
            c->start_prm[ch].continuousFlag = 0;
        }
        // Stopped was already posted above, so the one that finish_channel posts finds the channel
        // stopped and leaves it there before idle follows.
        finish_channel(c, ch, true);
        return;
    }
    {
        std::lock_guard<std::mutex> g(c->prm_lock);
        // With ccr 0 the next clip takes its base from last_serial and last_timestamp, which
        // on_rec_stopped has just stored, and so joins on to the clip that ended.
        c->start_prm[ch].ccr = 0;
    }
    // Must be set before the start is posted: the task may handle the message at once, and it
    // reads restart to decide whether to send a notice.
    c->restart[ch] = 1;
    avrec_set_state(1 << ch, AVR_STATE_START);
    CBB_LOG("channel %u automatically restart recording !!\r\n\n", ch);
}

void on_rec_stopped(AvrCtx *c, int ch, const McrStopInfo *info)
{
    // A channel already idle has finished its recording, so a late report neither adds the file
    // nor changes the state again.
    if (c->cur_state[ch] == AVR_STATE_IDLE) {
        CBB_LOG("(%d)MCR_STATE_REC_STOPPED break by AVR_STATE_IDLE !!\n\n", ch);
        return;
    }
    // A clip whose channel holds notice type 1, 6 or 7 is not added to the file lists.
    int nt = c->noti_type[ch];
    if (nt != 1 && nt != 6 && nt != 7)
        avrec_add_file(info);
    // During shutdown the finished clip is still listed, but no state is posted and no new clip is
    // begun.
    if (cbbapp_shutting_down())
        return;
    update_display(ch, info->rec_type);
    CBB_LOG("avrec callback - channel[%u] MCR_STATE_REC_STOPPED - last_serial[%u], last_timestamp[%u]\r\n\n", ch,
            (unsigned)info->last_serial, (unsigned)info->last_timestamp);
    // Stored ahead of clip_closed_follow_up, because the restart it posts may use them as the next
    // clip's base right away.
    c->last_serial[ch] = info->last_serial;
    c->last_timestamp[ch] = info->last_timestamp;
    int flag;
    {
        std::lock_guard<std::mutex> g(c->prm_lock);
        flag = c->start_prm[ch].continuousFlag;
    }
    CBB_LOG("ch[%u] start_prm[%d].continuousFlag[%u],sync_flag[%u] normal_ch.word[%u] enable[%d] noti_type[%d]\r\n\n",
            ch, ch, (unsigned)flag, (unsigned)c->sync_flag.load(),
            (unsigned)c->createdChannel.load(), c->chains[ch].enable.load(), c->noti_type[ch].load());
    if (c->chains[ch].enable)
        clip_closed_follow_up(c, ch);
    memory_check();
}

void on_state(AvrCtx *c, int ch, int state, void *info)
{
    switch (state) {
    case MCR_STATE_REC_INIT:
        c->noti_type[ch] = 0;
        break;
    case MCR_STATE_REC_STARTED:
        // The state change is only queued here, so the running notice may go out before cur_state
        // shows it.
        avrec_set_state(1 << ch, AVR_STATE_RUNNING);
        send_notice(c, ch, AVR_STATE_RUNNING);
        CBB_LOG("avrec callback - channel[%u] MCR_STATE_REC_STARTED\r\n\n", ch);
        memory_check();
        break;
    case MCR_STATE_REC_STOPPED:
        if (info)
            on_rec_stopped(c, ch, static_cast<const McrStopInfo *>(info));
        break;
    case MCR_STATE_CREATED:
        CBB_LOG("MCR_STATE_CREATED - channel[%u]\r\n\n", ch);
        c->noti_type[ch] = 0;
        // avrec_open waits for these bits and avrec_start requires them. With writers 0 and 1
        // created the word is 3, and the termination report takes the bit out again.
        c->createdChannel |= (1 << ch);
        break;
    case MCR_STATE_CH_TERMINATED:
        CBB_LOG("MCR_STATE_CH_TERMINATED - channel[%u]\r\n\n", ch);
        c->noti_type[ch] = 0;
        c->createdChannel &= ~(1 << ch);
        break;
    case MCR_STATE_GPSTIMECHANGED:
        CBB_LOG("MCR_STATE_GPSTIMECHANGEDr\n\n");
        mcr_gps_time_changed(c->hMcr, 1);
        break;
    case MCR_STATE_REAR_DELAY:
        // The rear channel reports the delay, but it is applied to the front channel of its pair:
        // 1 sets it on 0, and 3 on 2.
        if (info && (ch == 1 || ch == 3))
            mcr_set_rear_delay(c->hMcr, ch - 1, *static_cast<const int32_t *>(info));
        break;
    case MCR_STATE_REAR_SYNC:
        break;
    default:
        CBB_LOG("!!! Oops, unknow event happend !!!\n");
        break;
    }
}

int meta_ready(int ch)
{
    // Three results: 0 when sensor data is not running yet, which callers pass on as success with
    // nothing sent, -1 for no recorder task or a bad channel, and 1 to go ahead.
    if (!gsensor_mux_started)
        return 0;
    if (!s_avr_task.load() || ch < 0 || ch > 3)
        return -1;
    return 1;
}

// A metadata request that found no answer within its bound.
void meta_failed(int ch)
{
    AvrCtx *c = gAvrCtx.load();
    // Only a timeout from a writer that has reported itself created counts as an error of the
    // channel. The error is of a kept type, so unless it is cleared first the channel goes idle at
    // the end of the clip instead of restarting.
    if (c && errno == ETIMEDOUT && (c->createdChannel.load() & (1 << ch))) {
        CBB_LOG("channel %d writer did not answer a metadata request\n", ch);
        note_writer_error(c, ch, MCR_ERR_GENERAL);
    }
}

} // namespace

// ---- public operations ----

int avrec_noti_type_from_err(int err_kind)
{
    // Unknown codes give AVR_NOTI_NONE, which makes note_writer_error ignore them.
    switch (err_kind) {
    case MCR_ERR_NO_CONFIG:
        return AVR_NOTI_ERR_NO_CONFIG;
    case MCR_ERR_NO_STREAM:
        return AVR_NOTI_ERR_NO_STREAM;
    case MCR_ERR_STREAM_WRITE_FAIL:
        return AVR_NOTI_ERR_STREAM_WRITE_FAIL;
    case MCR_ERR_OVER_WRITE_TIME:
        return AVR_NOTI_ERR_OVER_WRITE_TIME;
    case MCR_ERR_RECORDER_CREATE_FAIL:
        return AVR_NOTI_ERR_RECORDER_CREATE_FAIL;
    case MCR_ERR_RECORD_START_FAIL:
        return AVR_NOTI_ERR_RECORD_START_FAIL;
    case MCR_ERR_RET_DATAOVER:
        return AVR_NOTI_ERR_RET_DATAOVER;
    case MCR_ERR_RET_OVERWRITE:
        return AVR_NOTI_ERR_RET_OVERWRITE;
    case MCR_ERR_GENERAL:
        return AVR_NOTI_ERR_GENERAL;
    default:
        return AVR_NOTI_NONE;
    }
}

int avrec_noti_type_kept(int t)
{
    // The four types excluded here do not hold the channel back; the other errors stay in
    // noti_type and keep its writer from being started.
    return t != AVR_NOTI_NONE && t != AVR_NOTI_ERR_STREAM_WRITE_FAIL && t != AVR_NOTI_ERR_OVER_WRITE_TIME &&
           t != AVR_NOTI_ERR_RET_DATAOVER && t != AVR_NOTI_ERR_RET_OVERWRITE;
}

int avrec_make_clip_name(char *out, int size, const char *folder, int rec_type, int ch, const JxLocalTime *t)
{
    // At 14:07:09 a collision clip of channel 1 ends in "_140709_R.avi" after "event" and the
    // date. Channels 0 and 2 get the same name for the same second, so only the folder tells them
    // apart. The result is snprintf's length, which reaches size or more when the name was cut.
    return snprintf(out, (size_t)size, "%s/%s_%04d%02d%02d_%02d%02d%02d_%c.avi", folder, clip_prefix(rec_type),
                    t->year, t->month, t->day, t->hour, t->minute, t->second, (ch % 2) ? 'R' : 'F');
}

AvrCtx *avrec_open(int num_ch)
{
    AvrCtx *c = gAvrCtx.load();
    if (!c) {
        CBB_LOG("did not call the avrec_open() !!\n");
        return nullptr;
    }
    if (c->opened) {
        CBB_LOG("already open() !! \n");
        return nullptr;
    }
    if (num_ch < 1 || num_ch > MAX_NUM_CHAIN) {
        CBB_LOG("over MAX_NUM_CHAIN !!\n");
        return nullptr;
    }
    // The reset must come before the writers are created: their reports set bits in
    // createdChannel, and a later reset would wipe them.
    reset_instance(c, num_ch);
    c->hMcr = mcr_open(avrec_callback_func, s_avr_task.load());
    if (!c->hMcr) {
        CBB_LOG("mcr_open() fail !!\n");
        return nullptr;
    }
    for (int ch = 0; ch < num_ch; ++ch) {
        if (mcr_create(c->hMcr, ch) != 0) {
            CBB_LOG("mcr #%d channel create error !! \n", ch);
            // One writer that cannot be created fails the whole open. opened is still false at
            // this point, so the caller may try again.
            mcr_close(c->hMcr);
            c->hMcr = nullptr;
            return nullptr;
        }
    }
    c->opened = true;
    // Two channels give the mask 3. A writer that stays silent does not fail the open: its error
    // is noted and sent, the handle is returned, and avrec_start refuses the channel until its bit
    // appears.
    int bits = (1 << num_ch) - 1;
    if (!wait_created(c, bits, AVR_CREATE_WAIT_MS)) {
        for (int ch = 0; ch < num_ch; ++ch) {
            if (c->createdChannel.load() & (1 << ch))
                continue;
            CBB_LOG("channel %d writer did not report itself created\n", ch);
            note_writer_error(c, ch, MCR_ERR_RECORDER_CREATE_FAIL);
            send_notice(c, ch, c->cur_state[ch]);
        }
    }
    return c;
}

int avrec_close(AvrCtx *h)
{
    if (!h) {
        CBB_LOG("AVR_HANDLE error !!\n");
        return -1;
    }
    int result = 0;
    int r = avrec_proc_command(AVR_CMD_CLOSE, nullptr, &result);
    // Cleared even when the close command fails, so that avrec_open can be called again.
    h->opened = false;
    return r;
}

int avrec_set_chain(AvrCtx *h, int ch, int video, int audio)
{
    if (!h) {
        CBB_LOG("AVR_HANDLE error !!\n");
        return -1;
    }
    if (ch < 0 || ch >= 4 || video < 0 || video >= 4 || audio < 0 || audio >= 4) {
        CBB_LOG("param error !!\n");
        return -1;
    }
    int32_t rec[3] = {ch, video, audio};
    return avrec_proc_command(AVR_CMD_SET_CHAIN, rec, nullptr);
}

static int chain_switch(AvrCtx *h, int ch, int cmd)
{
    if (!h) {
        CBB_LOG("AVR_HANDLE error !!\n");
        return -1;
    }
    if (ch < 0 || ch > 3) {
        CBB_LOG("over MAX_NUM_CHAIN !!\n");
        return -1;
    }
    int32_t rec = ch;
    return avrec_proc_command(cmd, &rec, nullptr);
}

int avrec_enable_chain(AvrCtx *h, int ch) { return chain_switch(h, ch, AVR_CMD_ENABLE_CHAIN); }
int avrec_disable_chain(AvrCtx *h, int ch) { return chain_switch(h, ch, AVR_CMD_DISABLE_CHAIN); }

int avrec_set_linkParam(AvrCtx *h, int link, int ch, const AvrLinkPrm *prm)
{
    if (!h || link < 0 || link > 2 || ch < 0 || ch > 3 || !prm) {
        CBB_LOG("param error !!\n");
        return -1;
    }
    // Channels 2 and 3 exist for links only when g_DualSaveFunc is on.
    if (ch >= 2 && !g_DualSaveFunc) {
        CBB_LOG("linkID error !!\n");
        return -1;
    }
    // The parameter block follows two header words. Its size must be a multiple of 4, or the
    // division would leave the array too small for the copy.
    int32_t rec[2 + sizeof(AvrLinkPrm) / 4];
    rec[0] = link;
    rec[1] = ch;
    memcpy(rec + 2, prm, sizeof(AvrLinkPrm));
    return avrec_proc_command(AVR_CMD_SET_LINKPARAM, rec, nullptr);
}

int avrec_get_state(int ch)
{
    int32_t rec = ch;
    // An invalid channel or a recorder that is not running leaves this default, so the caller
    // reads idle rather than an error.
    int result = AVR_STATE_IDLE;
    avrec_proc_command(AVR_CMD_GET_STATE, &rec, &result);
    return result;
}

int avrec_set_state(int word, int state)
{
    // The channel needs at least one of the low four bits. Success means only that the request was
    // queued; the state machine may still reject it.
    if ((word & 0xF) == 0 || state < 0 || state > AVR_STATE_RUNNING) {
        CBB_LOG("avrec_set_state() param error!! \n");
        return -1;
    }
    AvrStateCmd *rec = static_cast<AvrStateCmd *>(calloc(1, sizeof(AvrStateCmd)));
    if (!rec)
        return -1;
    rec->word = word;
    rec->state = state;
    return post_to_task(AVR_CMD_SET_STATE, rec);
}

int avrec_start(AvrCtx *h, int word, const char *path, int pre, int post, int continuousFlag, int ccr, int rec_type)
{
    if (!h || (word & 0xF) == 0 || !path || !path[0]) {
        CBB_LOG("param error !!\n");
        return -1;
    }
    for (int ch = 0; ch < MAX_NUM_CHAIN; ++ch) {
        if (!ch_in(word, ch))
            continue;
        CBB_LOG("chains[%d].enable(%d) createdChannel.word=%d\n", ch, h->chains[ch].enable.load(),
                h->createdChannel.load());
        // Leans on the numeric order of the states: anything above AVR_STATE_STOPPED counts as
        // busy. One busy or unready channel rejects the whole request, and as nothing has been
        // posted yet, no channel is started.
        if (h->cur_state[ch] > AVR_STATE_STOPPED) {
            CBB_LOG("illegal avrec control !!(%d) state=%d \n", ch, h->cur_state[ch].load());
            return -1;
        }
        if (!h->chains[ch].enable || !(h->createdChannel.load() & (1 << ch))) {
            CBB_LOG("%d channel is not enable !! \n", ch);
            return -1;
        }
    }
    AvrStartPrm *rec = static_cast<AvrStartPrm *>(calloc(1, sizeof(AvrStartPrm)));
    if (!rec)
        return -1;
    rec->word = word;
    rec->pre = pre;
    rec->post = post;
    rec->ccr = ccr;
    rec->continuousFlag = (int16_t)continuousFlag;
    rec->rec_type = rec_type;
    snprintf(rec->path, sizeof(rec->path), "%s", path);
    CBB_LOG(">>PostMessage (AVR_CMD_REC_START ch.word=0x%x continuousFlag=%d)\n", word, continuousFlag);
    return post_to_task(AVR_CMD_REC_START, rec);
}

int avrec_stop(AvrCtx *h, int word, int stop_value)
{
    if (!h || (word & 0xF) == 0) {
        CBB_LOG("AVR_HANDLE error !!\n");
        return -1;
    }
    for (int ch = 0; ch < MAX_NUM_CHAIN; ++ch) {
        if (!ch_in(word, ch))
            continue;
        int st = h->cur_state[ch];
        // A channel that has already stopped does not fail the call and stays in the mask; the
        // state machine then turns its stop request down.
        if (st < AVR_STATE_START) {
            CBB_LOG("ch(%d)already stop state[%u] !! \n", ch, st);
        } else if (!h->chains[ch].enable || !(h->createdChannel.load() & (1 << ch))) {
            CBB_LOG("%d channel is not enable !! \n", ch);
            return -1;
        }
    }
    AvrStopPrm *rec = static_cast<AvrStopPrm *>(calloc(1, sizeof(AvrStopPrm)));
    if (!rec)
        return -1;
    rec->word = word;
    rec->flag = 1;
    rec->value = stop_value;
    CBB_LOG("PostMessage(hAvTask, AVR_CMD_REC_STOP..  ch.word=0x%x\n", word);
    return post_to_task(AVR_CMD_REC_STOP, rec);
}

int avrec_proc_command(int cmd, void *record, int *result)
{
    AvrCtx *c = gAvrCtx.load();
    if (!c)
        return -1;
    // The task holds the same lock while it handles a message, so a command never runs in the
    // middle of a pass. A close keeps it for its whole wait, which also holds back new starts.
    std::lock_guard<std::mutex> g(c->lock);
    int32_t *rec = static_cast<int32_t *>(record);
    switch (cmd) {
    case AVR_CMD_CLOSE:
        return cmd_close(c);
    case AVR_CMD_SET_CHAIN:
        // The indexes go straight into the arrays, so a record must hold values from 0 to 3;
        // avrec_set_chain and chain_switch check that before coming here.
        c->chains[rec[0]].video = rec[1];
        c->chains[rec[0]].audio = rec[2];
        c->video_link[rec[1]].chain = rec[0];
        c->video_link[rec[1]].ch = rec[1];
        c->audio_link[rec[2]].chain = rec[0];
        c->audio_link[rec[2]].ch = rec[2];
        break;
    case AVR_CMD_ENABLE_CHAIN:
    case AVR_CMD_DISABLE_CHAIN:
        c->chains[rec[0]].enable = cmd == AVR_CMD_ENABLE_CHAIN ? 1 : 0;
        break;
    case AVR_CMD_SET_LINKPARAM:
        return cmd_set_linkparam(c, rec);
    case AVR_CMD_GET_STATE:
        if (rec[0] < 0 || rec[0] >= MAX_NUM_CHAIN)
            return -1;
        if (result)
            *result = c->cur_state[rec[0]];
        CBB_LOG("AVR_CMD_GET_STATE(%u) %u\r\n\n", rec[0], c->cur_state[rec[0]].load());
        break;
    default:
        return -1;
    }
    return 0;
}

int avrec_get_freeMemInfo(void)
{
    FILE *f = fopen(board_path("/proc/meminfo").c_str(), "r");
    if (!f) {
        CBB_LOG("/proc/meminfo open file fail \n");
        return -1;
    }
    char buf[200] = {0};
    // MemFree stands near the top of meminfo, so the first 199 bytes are enough, and the zeroed
    // last byte ends the string for strstr.
    size_t n = fread(buf, 1, 199, f);
    fclose(f);
    if (n == 0) {
        CBB_LOG("/proc/meminfo read fail !!\n");
        return -1;
    }
    const char *line = strstr(buf, "MemFree");
    if (!line)
        return 0;
    long kb = 0;
    sscanf(line, "MemFree: %ld", &kb);
    // With 3900 kB free the result is -1, with 8192 it is 8192. A missing MemFree line gives 0,
    // which memory_check does not treat as low.
    if (kb < 4096) {
        CBB_LOG("check free Memory = %ld Kbyte is not enough !!!!!!!!!!!!!\n", kb);
        return -1;
    }
    return (int)kb;
}

void *avrec_task(void *arg)
{
    CbbTask *task = static_cast<CbbTask *>(arg);
    if (!task)
        return nullptr;
    if (!task->ctx)
        return nullptr;
    AvrCtx *c = new (std::nothrow) AvrCtx();
    if (!c)
        return nullptr;
    TaskBegin(task);
    // Instance and task are published before TaskArrive, so that threads released by the start
    // barrier already find them.
    gAvrCtx = c;
    s_avr_task = task;
    printf("### avrec_task Create Done ###\r\n\n");
    TaskArrive(task);
    printf("Starting the %s (%d) Task !!\r\n\n", task->name, TASK_AVREC);
    TaskRunLoop(task, TASK_WAIT_MS, avrec_handle_message, nullptr);
    // Clearing the pointers first turns away new callbacks and commands; the lock below then waits
    // for one already at work before the instance is deleted.
    s_avr_task = nullptr;
    gAvrCtx = nullptr;
    {
        // A close of the recorder that is under way finishes first; then the
        // writers' notification thread, which calls back into this instance
        // and posts to the tasks, ends before either goes.
        std::lock_guard<std::mutex> g(c->lock);
        if (c->hMcr) {
            mcr_close(c->hMcr);
            c->hMcr = nullptr;
        }
    }
    delete c;
    TaskEnd(task);
    return nullptr;
}

int avrec_callback_func(void *, int ch, int kind, int state, void *info)
{
    AvrCtx *c = gAvrCtx.load();
    if (!c || ch < 0 || ch >= MAX_NUM_CHAIN)
        return -1;
    c->mcr_state[ch] = state;
    // Errors are handled by their own code and never reach the state switch; one without info is
    // dropped.
    if (kind == MCR_NOTI_ERROR) {
        if (info)
            note_writer_error(c, ch, static_cast<const McrErrInfo *>(info)->err);
        return 0;
    }
    on_state(c, ch, state, info);
    return 0;
}

int avrec_send_sensor_meta(int ch, const GSensorSample *sample)
{
    int ready = meta_ready(ch);
    if (ready <= 0)
        return ready;
    if (!sample)
        return -1;
    // The type code is set on a copy, because the caller's sample is const.
    GSensorSample copy = *sample;
    copy.code = RFC_META_GSENSOR_TYPE;
    RfcMetaMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.request = RFC_META_GSENSOR;
    memcpy(msg.body.data, &copy, sizeof(copy));
    // A missing reply does not reach the caller as a failure; it goes to the channel's error path
    // and the function still returns 0.
    if (RFC_Send_SensorMsg(ch, &msg) < 0)
        meta_failed(ch);
    return 0;
}

int avrec_send_gps_meta(const gps_obd_record *record, int32_t word_a, int32_t word_b)
{
    int ready = meta_ready(0);
    if (ready <= 0)
        return ready;
    if (!record)
        return -1;
    RfcMetaMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.request = RFC_META_GPS;
    // The two words and the record sit at fixed offsets in the data area; memcpy places them
    // without relying on alignment.
    memcpy(msg.body.data + RFC_META_GPS_WORD_A, &word_a, 4);
    memcpy(msg.body.data + RFC_META_GPS_WORD_B, &word_b, 4);
    gps_obd_record copy = *record;
    copy.type = RFC_META_GPS_TYPE;
    memcpy(msg.body.data + RFC_META_GPS_RECORD, &copy, sizeof(copy));
    if (RFC_Send_SensorMsg(0, &msg) < 0)
        meta_failed(0);
    if (g_meta_ch2) {
        RfcMetaMsg again = msg;
        if (RFC_Send_SensorMsg(2, &again) < 0)
            meta_failed(2);
    }
    return 0;
}
