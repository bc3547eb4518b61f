/*
 * Runs the recording side of the camera by starting one background writer process per channel and
 * talking to it through message queues. Callers open a context, create a channel, then start and
 * stop clips on it; control messages go out under ctrl_lock and metadata requests under meta_lock.
 * Answers come back on a separate notification queue, where one thread turns each notice into a
 * new channel state and a call to the user's callback. Requests therefore only report how the send
 * went, and the real outcome arrives later through the callback. The context must outlive the
 * notification thread, so closing joins the thread before freeing anything.
 */
#include "mcr.h"

#include "RecFileConstruct_interface.h"
#include "cbb_globals.h"
#include "cbbapp.h"
#include "devices.h"
#include "msg_util.h"
#include "gui_notify.h"
#include "storage_tsk.h"
#include "zv_config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#define MCR_ERRLOG(fmt, ...) fprintf(stderr, "%d: MCR_ERR: " fmt, __LINE__, ##__VA_ARGS__)
#define MCR_LOG(fmt, ...) printf("%d: MCR_LOGS: " fmt, __LINE__, ##__VA_ARGS__)

// Counts the progress notices of each channel. The notification thread only ever adds to it here,
// so a reader has to compare two readings to see whether a writer is still moving.
std::atomic<int> g_rec_progress[MCR_MAX_CH];
// Raised to 1 when a writer asks for a restart and not cleared in this code, so whoever acts on it
// has to reset it.
std::atomic<int> g_rec_restart_req{0};
std::atomic<int> g_rec_started{0};

namespace {

// How long the notification thread waits before it looks at quit again.
enum { NOTI_LOOK_MS = 1000 };

bool ctx_ok(const mcr_ctx *ctx)
{
    if (!ctx) {
        MCR_ERRLOG("MCR_HANDLE error !!\r\n");
        return false;
    }
    return true;
}

// Context, channel range and (when need_enabled) a created channel.
bool channel_ok(const mcr_ctx *ctx, int ch, const char *fn, bool need_enabled)
{
    if (!ctx_ok(ctx))
        return false;
    if (ch < 0 || ch >= MCR_MAX_CH) {
        MCR_ERRLOG("%s() arg error!!\r\n", fn);
        return false;
    }
    if (need_enabled && !(ctx->enabled_ch.load() & (1 << ch))) {
        MCR_ERRLOG("%s() disable channel!!\r\n", fn);
        return false;
    }
    return true;
}

// Takes ctrl_lock itself, so it must not be called with that lock held. Code that already holds
// it, such as mcr_ch_destroy and mcr_stop, calls RFC_Send_CtrlMsg directly.
int send_ctrl(mcr_ctx *ctx, int ch, RfcCtrlMsg *msg)
{
    SemWait(ctx->ctrl_lock);
    int r = RFC_Send_CtrlMsg(ch, msg);
    SemRelease(ctx->ctrl_lock);
    return r;
}

// The info pointer has a different type for each event: a clip name, an McrStopInfo, an
// McrErrInfo, an int32_t delay, or null. It points at a local variable of the sender, so the
// receiver must copy what it wants to keep before it returns.
void callback(mcr_ctx *ctx, int ch, int kind, int state, void *info)
{
    if (ctx->callback)
        ctx->callback(ctx->cb_ctx, ch, kind, state, info);
}

// The channel's clip name as it stands, copied under its lock.
void copy_clip_name(mcr_ctx *ctx, int ch, char (&out)[RFC_PATH_SIZE])
{
    std::lock_guard<std::mutex> g(ctx->clip_name_lock);
    memcpy(out, ctx->clip_name[ch], RFC_PATH_SIZE);
}

// A writer that does not answer a request is reported on the error path.
void report_silent_writer(mcr_ctx *ctx, int ch)
{
    McrErrInfo info = {};
    info.err = MCR_ERR_GENERAL;
    copy_clip_name(ctx, ch, info.path);
    MCR_ERRLOG("channel %d writer did not answer a metadata request\r\n", ch);
    callback(ctx, ch, MCR_NOTI_ERROR, ctx->state[ch].load(), &info);
}

// Picks the queue by queue_ch: 1 and 3 have queues of their own, and any other value, such as the
// 0 most callers pass, goes to the shared sensor queue with ch as the addressee.
int meta_request(mcr_ctx *ctx, int ch, RfcMetaMsg *msg, int queue_ch)
{
    SemWait(ctx->meta_lock);
    int r;
    if (queue_ch == 1)
        r = RFC_Send_CH1Msg(1, msg);
    else if (queue_ch == 3)
        r = RFC_Send_CH3Msg(3, msg);
    else
        r = RFC_Send_SensorMsg(ch, msg);
    // The lock is released before a failure is reported, so a callback that sends another metadata
    // request does not wait on a lock its own thread holds.
    SemRelease(ctx->meta_lock);
    if (r < 0)
        report_silent_writer(ctx, ch);
    return r;
}

// Indexed by the raw error code of a notice, so the order must match the kinds table in
// mcr_err_from_code. Entry 0 stands for no error.
const char *const kErrNames[] = {"",
                                 "MCR_ERR_STREAM_WRITE_FAIL",
                                 "MCR_ERR_NO_STREAM",
                                 "MCR_ERR_NO_CONFIG",
                                 "MCR_ERR_RECORDER_CREATE_FAIL",
                                 "MCR_ERR_RECORD_START_FAIL",
                                 "MCR_ERR_OVER_WRITE_TIME",
                                 "MCR_ERR",
                                 "MCR_ERR_RET_OVERWRITE",
                                 "MCR_ERR_RET_DATAOVER"};

// Called once for each clip that reports running. In parking mode channels 0 and 1 count as motion
// and channel 2 as event, while channel 3 is not counted. Outside parking mode only channel 2
// counts, and only while g_parking_flag is set.
void parking_statistics(int ch)
{
    if (get_rec_mode() == REC_MODE_PARKING) {
        if (ch == 0 || ch == 1)
            Parking_MotNum++;
        else if (ch == 2)
            Parking_EvtNum++;
    } else if (g_parking_flag && ch == 2) {
        Parking_EvtNum++;
    }
}

// The new state is stored before the callback runs, so a callback that looks at the context
// already sees it.
void handle_writer_state(mcr_ctx *ctx, const RfcNotiBody &n)
{
    int ch = n.channel;
    switch (n.state) {
    case RFC_STATE_INITIALIZED:
        ctx->state[ch] = MCR_STATE_CREATED;
        MCR_LOG("channel %u constructor RFC_STATE_INITIALIZED \r\n", ch);
        callback(ctx, ch, MCR_NOTI_STATE, MCR_STATE_CREATED, nullptr);
        break;
    // This and RFC_STATE_END_PROC both end in MCR_STATE_CH_TERMINATED, but only this one passes
    // the clip name. A callback must therefore accept a null info for that state.
    case RFC_STATE_NOT_INITIALIZED:
        ctx->state[ch] = MCR_STATE_CH_TERMINATED;
        MCR_LOG("channel %u constructor RFC_STATE_NOT_INITIALIZED \r\n", ch);
        {
            char name[RFC_PATH_SIZE];
            copy_clip_name(ctx, ch, name);
            callback(ctx, ch, MCR_NOTI_STATE, MCR_STATE_CH_TERMINATED, name);
        }
        break;
    case RFC_STATE_END_PROC:
        ctx->state[ch] = MCR_STATE_CH_TERMINATED;
        MCR_LOG("channel %u constructor RFC_STATE_END_PROC \r\n", ch);
        callback(ctx, ch, MCR_NOTI_STATE, MCR_STATE_CH_TERMINATED, nullptr);
        break;
    default:
        MCR_ERRLOG("channel %u constructor RFC_CONSTRUCTOR_STATE error!! \r\n", ch);
        callback(ctx, ch, MCR_NOTI_STATE, ctx->state[ch].load(), nullptr);
        break;
    }
}

void handle_record_state(mcr_ctx *ctx, const RfcNotiBody &n)
{
    int ch = n.channel;
    switch (n.state) {
    case RFC_RECORD_STATE_INIT:
        ctx->state[ch] = MCR_STATE_REC_INIT;
        MCR_LOG("channel %u RFC_RECORD_STATE_INIT\r\n", ch);
        callback(ctx, ch, MCR_NOTI_STATE, MCR_STATE_REC_INIT, nullptr);
        break;
    case RFC_RECORD_STATE_RUNNING:
        ctx->state[ch] = MCR_STATE_REC_STARTED;
        parking_statistics(ch);
        MCR_LOG("channel %u RFC_RECORD_STATE_RUNNING \r\n", ch);
        {
            char name[RFC_PATH_SIZE];
            copy_clip_name(ctx, ch, name);
            callback(ctx, ch, MCR_NOTI_STATE, MCR_STATE_REC_STARTED, name);
        }
        break;
    // Changes only the display mode. The channel state stays as it was and no callback is made;
    // MCR_STATE_REC_STOPPED follows from the notice that the clip was closed.
    case RFC_RECORD_STATE_STOP:
        gRecordMode = (get_rec_mode() == REC_MODE_PARKING) ? REC_DISP_PARKING_STOP : REC_DISP_IDLE;
        MCR_LOG("channel %u RFC_RECORD_STATE_STOP\r\n", ch);
        break;
    default: { // RFC_RECORD_STATE_NOT_INITIALIZED: the clip was closed
        ctx->state[ch] = MCR_STATE_REC_STOPPED;
        McrStopInfo info = {};
        info.last_serial = n.value1;
        info.last_timestamp = n.value2;
        info.rec_type = n.rec_type;
        // Copies as many bytes as info.path holds, so the filename field of the notice must be at
        // least that large. The last byte is then forced to zero in case the name fills the field.
        memcpy(info.path, n.filename, sizeof(info.path));
        info.path[sizeof(info.path) - 1] = '\0';
        MCR_LOG("channel %u RFC_RECORD_STATE_NOT_INITIALIZED\r\n", ch);
        callback(ctx, ch, MCR_NOTI_STATE, MCR_STATE_REC_STOPPED, &info);
        break;
    }
    }
}

int handle_command(mcr_ctx *ctx, const RfcNotiBody &n)
{
    int ch = n.channel;
    switch (n.cmd) {
    case RFC_NOTI_CMD_STATE:
        handle_writer_state(ctx, n);
        return 0;
    case RFC_NOTI_CMD_RECORD_STATE:
        handle_record_state(ctx, n);
        return 0;
    case RFC_NOTI_CMD_PROGRESS:
        g_rec_progress[ch]++;
        return 0;
    case RFC_NOTI_CMD_GPS_TIME_CHANGED:
        ctx->state[ch] = MCR_STATE_GPSTIMECHANGED;
        callback(ctx, ch, MCR_NOTI_STATE, MCR_STATE_GPSTIMECHANGED, nullptr);
        return 0;
    case RFC_NOTI_CMD_REAR_SYNC:
        ctx->state[ch] = MCR_STATE_REAR_SYNC;
        // Channels 0 and 2 hand their reference values on to the channel after them, so 0 feeds 1
        // and 2 feeds 3. The request goes out from the notification thread and is refused if the
        // target channel has not been created.
        if (ch == 0 || ch == 2)
            mcr_set_rear_sync(ctx, ch + 1, n.value2, n.value3);
        return 0;
    case RFC_NOTI_CMD_SET_REAR_DELAY: {
        ctx->state[ch] = MCR_STATE_REAR_DELAY;
        int32_t delay = n.value1;
        MCR_LOG("channel %u RFC_NOTI_CMD_SET_REAR_DELAY delay=%d\r\n", ch, delay);
        callback(ctx, ch, MCR_NOTI_STATE, MCR_STATE_REAR_DELAY, &delay);
        return 0;
    }
    case RFC_NOTI_CMD_RESTART:
        g_rec_restart_req = 1;
        return 0;
    default:
        MCR_ERRLOG("notification command error!! %d\r\n", n.cmd);
        return -1;
    }
}

// Filters a notice before it is acted on. The channel is checked first because it indexes the
// per-channel arrays, and an error notice is reported and dropped without its state or command
// being looked at.
void mcr_notify_proc(mcr_ctx *ctx, const RfcNotiBody &n)
{
    int ch = n.channel;
    if (ch < 0 || ch >= MCR_MAX_CH) {
        MCR_ERRLOG("notice for channel %d dropped\r\n", ch);
        return;
    }
    if (n.err != 0) {
        McrErrInfo info = {};
        info.err = mcr_err_from_code(n.err);
        // Codes outside 1 to 9 come back as MCR_ERR_NONE, which keeps kErrNames from being read
        // past its end. The callback is still made for them, with that value in info.err.
        if (info.err != MCR_ERR_NONE)
            MCR_ERRLOG("channel %u %s\r\n", ch, kErrNames[n.err]);
        copy_clip_name(ctx, ch, info.path);
        callback(ctx, ch, MCR_NOTI_ERROR, ctx->state[ch].load(), &info);
        return;
    }
    // Applies to every command, so even a progress notice must carry a state from 0 to 3 or it is
    // discarded.
    if (n.state < 0 || n.state > 3) {
        MCR_ERRLOG("channel state error! %d\r\n", n.state);
        MCR_ERRLOG("mcr_notify_proc() error!!\r\n");
        return;
    }
    if (handle_command(ctx, n) != 0)
        MCR_ERRLOG("mcr_notify_proc() error!!\r\n");
}

void *mcr_notification_thread(void *arg)
{
    mcr_ctx *ctx = static_cast<mcr_ctx *>(arg);
    while (!ctx->quit.load()) {
        RfcNotiMsg msg;
        memset(&msg, 0, sizeof(msg));
        // The deadline bounds how long a quit request can go unnoticed when no notice arrives. A
        // timeout is the normal idle case and is not logged.
        if (msg_recv_rec(ctx->noti_qid, msg, RFC_MSG_TYPE_NOTI, msg_deadline_in(NOTI_LOOK_MS)) < 0) {
            // These two errors mean the queue has been removed or its id is not valid. Trying
            // again would fail at once each time and spin, so the thread ends.
            if (errno == EIDRM || errno == EINVAL) {
                MCR_ERRLOG("notification queue gone, thread ends\r\n");
                break;
            }
            if (errno != ETIMEDOUT)
                MCR_ERRLOG("notification receive error!!\r\n");
            continue;
        }
        // Looks again after the wait, so the empty notice that mcr_close sends as a wake-up is not
        // handled as a real one for channel 0.
        if (ctx->quit.load())
            break;
        mcr_notify_proc(ctx, msg.body);
    }
    return nullptr;
}

// The model test comes first, so for g_ModelName 13 the result is 1 whatever g_folder_mode says.
int folder_layout(void)
{
    if (g_ModelName == 13)
        return 1;
    return g_folder_mode ? 2 : 0;
}

// A result of -1 tells mcr_start to send the GUI nothing. That happens for collision clips on
// channels 1 and 3, so only channels 0 and 2 announce them.
int gui_rec_type(int ch, int rec_type)
{
    switch (rec_type) {
    case REC_TYPE_SEAMLESS:
    case REC_TYPE_MOTION:
        return rec_type + 1;
    case REC_TYPE_COLLISION:
        return (ch == 0 || ch == 2) ? 2 : -1;
    default:
        return 0;
    }
}

// Sends directly without locking, so the caller must hold ctrl_lock.
int send_config(int ch, const McrRecPrm *prm, int continue_flag)
{
    int sync = 1;
    bool parking = get_rec_mode() == REC_MODE_PARKING;
    // Sync is dropped only in parking mode: for motion clips in any case, and for collision clips
    // when g_rear_event_enable is off. A seamless clip keeps sync 1 even while parking.
    if (parking && (prm->rec_type == REC_TYPE_MOTION || (prm->rec_type == REC_TYPE_COLLISION && !g_rear_event_enable)))
        sync = 0;
    MCR_LOG("\nmcr_start() - ch(%u) sync=%d g_rear_event_enable=%d\r\n", ch, sync, g_rear_event_enable.load());
    RfcCtrlMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.command = RFC_CMD_CONFIG;
    msg.body.u.config.audio_enable = prm->audio_enable;
    msg.body.u.config.video_enable = prm->video_enable;
    msg.body.u.config.continue_flag = continue_flag;
    msg.body.u.config.sync = sync;
    msg.body.u.config.rec_type = prm->rec_type;
    msg.body.u.config.folder_layout = folder_layout();
    msg.body.u.config.wifi_model = g_HWWifiFunc ? 1 : 0;
    return RFC_Send_CtrlMsg(ch, &msg);
}

// Needs ctrl_lock held by the caller, which also guards the seq counter that start, stop and end
// messages of a channel share.
int send_start(mcr_ctx *ctx, int ch, const McrRecPrm *prm)
{
    RfcCtrlMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.command = RFC_CMD_START;
    memcpy(msg.body.u.start.path, prm->path, RFC_PATH_SIZE);
    msg.body.u.start.path[RFC_PATH_SIZE - 1] = '\0';
    {
        // The name is stored before the message is sent, because the running notice may be handled
        // on the other thread at once and reads clip_name for its callback.
        std::lock_guard<std::mutex> g(ctx->clip_name_lock);
        memcpy(ctx->clip_name[ch], msg.body.u.start.path, RFC_PATH_SIZE);
    }
    msg.body.u.start.pre = prm->pre;
    msg.body.u.start.post = prm->post;
    msg.body.u.start.base_serial = prm->base_serial;
    msg.body.u.start.seq = ctx->seq[ch]++;
    msg.body.u.start.base_ts = prm->base_timestamp;
    return RFC_Send_CtrlMsg(ch, &msg);
}

} // namespace

int mcr_err_from_code(int code)
{
    static const int kinds[] = {MCR_ERR_NONE,
                                MCR_ERR_STREAM_WRITE_FAIL,
                                MCR_ERR_NO_STREAM,
                                MCR_ERR_NO_CONFIG,
                                MCR_ERR_RECORDER_CREATE_FAIL,
                                MCR_ERR_RECORD_START_FAIL,
                                MCR_ERR_OVER_WRITE_TIME,
                                MCR_ERR_GENERAL,
                                MCR_ERR_RET_OVERWRITE,
                                MCR_ERR_RET_DATAOVER};
    return (code >= 1 && code <= 9) ? kinds[code] : MCR_ERR_NONE;
}

// Returns null when no callback is given or when the context, a semaphore or the thread cannot be
// made. The callback must be ready for use before this returns, since the thread is already
// running by then.
mcr_ctx *mcr_open(McrCallback cb, void *cb_ctx)
{
    printf("mcr_open\n");
    if (!cb) {
        MCR_ERRLOG("mcr_open() arg error!!\r\n");
        return nullptr;
    }
    mcr_ctx *ctx = new (std::nothrow) mcr_ctx();
    if (!ctx) {
        MCR_ERRLOG("\t mcr_ctx allocation failed!!\n");
        return nullptr;
    }
    ctx->callback = cb;
    ctx->cb_ctx = cb_ctx;
    ctx->noti_qid = RFC_Noti_MsgInit(RFC_NOTI_QUEUE_KEY);
    if (ctx->noti_qid < 0)
        MCR_ERRLOG("noti msg Q create fail!!\r\n");
    ctx->sensor_qid = RFC_Sensor_MsgInit(RFC_SENSOR_QUEUE_KEY);
    if (ctx->sensor_qid < 0)
        MCR_ERRLOG("RFC_Sensor_MsgInit create fail!!\r\n");
    ctx->ch1_qid = RFC_Ch1_MsgInit(RFC_CH1_QUEUE_KEY);
    if (ctx->ch1_qid < 0)
        MCR_ERRLOG("RFC_Ch1_MsgInit create fail!!\r\n");
    ctx->ch3_qid = RFC_Ch3_MsgInit(RFC_CH3_QUEUE_KEY);
    if (ctx->ch3_qid < 0)
        MCR_ERRLOG("RFC_Ch1_MsgInit create fail!!\r\n");
    ctx->ctrl_lock = MakeSem();
    ctx->meta_lock = MakeSem();
    if (!ctx->ctrl_lock || !ctx->meta_lock) {
        MCR_ERRLOG("\t mcr_open() mutex create faill !!\n");
        DestroySem(ctx->ctrl_lock);
        DestroySem(ctx->meta_lock);
        delete ctx;
        return nullptr;
    }
    // Comes last because the thread reads noti_qid and the callback fields as soon as it runs. The
    // failure path can free the context directly, since no thread is using it yet.
    if (pthread_create(&ctx->noti_thread, nullptr, mcr_notification_thread, ctx) != 0) {
        MCR_ERRLOG("\t mcr_notification_thread() Thread create fail !!\n");
        DestroySem(ctx->ctrl_lock);
        DestroySem(ctx->meta_lock);
        delete ctx;
        return nullptr;
    }
    ctx->noti_thread_started = true;
    MCR_LOG("mcr_open() success \n");
    return ctx;
}

// Must not be called from the callback on the notification thread, which would then be joining
// itself. No other call may be using the context, because it is freed here.
int mcr_close(mcr_ctx *ctx)
{
    if (!ctx_ok(ctx))
        return -1;
    // Set before the wake-up notice is sent, so the thread finds quit already raised when the
    // notice reaches it.
    ctx->quit = 1;
    for (int ch = 0; ch < MCR_MAX_CH; ++ch)
        if (ctx->enabled_ch.load() & (1 << ch))
            RFC_Ctrl_MsgExit(ch);
    // The thread blocks on the queue: one empty notice wakes it to see quit
    // (on a full queue it sees quit at its next look).
    RfcNotiMsg wake;
    memset(&wake, 0, sizeof(wake));
    wake.mtype = RFC_MSG_TYPE_NOTI;
    msg_send_rec(ctx->noti_qid, wake, MSG_NOW);
    if (ctx->noti_thread_started)
        pthread_join(ctx->noti_thread, nullptr);
    RFC_Noti_MsgExit();
    DestroySem(ctx->ctrl_lock);
    DestroySem(ctx->meta_lock);
    delete ctx;
    return 0;
}

int mcr_create(mcr_ctx *ctx, int ch)
{
    if (!channel_ok(ctx, ch, "mcr_create", false))
        return -1;
    // Both locks are held so that no control or metadata message goes out while the channel is
    // being set up. They are taken ctrl_lock first, then meta_lock; code that needs both must keep
    // this order or risk a deadlock.
    SemWait(ctx->ctrl_lock);
    SemWait(ctx->meta_lock);
    ctx->enabled_ch |= (1 << ch);
    // The trailing & puts the writer in the background, so system() returns without waiting for
    // it. The program is found relative to the working directory. Only channel 2 has a sixth %d,
    // where the others carry a fixed 1 or 0, hence the two snprintf calls below.
    static const char *const fmts[MCR_MAX_CH] = {
        "./rec_file_constructor_0 %d %d %d 1 %d %d &", "./rec_file_constructor_1 %d %d %d 0 %d %d &",
        "./rec_file_constructor_2 %d %d %d %d %d %d &", "./rec_file_constructor_3 %d %d %d 0 %d %d &"};
    // The longest command is that of channel 2: 24 characters of program name, six numbers of up
    // to 12 with their space, and the final two, so 98 plus the terminator.
    char cmd[128];
    int serial = LoadSerialNumber();
    if (ch == 2)
        snprintf(cmd, sizeof(cmd), fmts[ch], 16 + ch, ch, serial, g_meta_ch2.load(), g_En_KSC5078.load(),
                 g_EventSDSaveFunc.load());
    else
        snprintf(cmd, sizeof(cmd), fmts[ch], 16 + ch, ch, serial, g_En_KSC5078.load(), g_EventSDSaveFunc.load());
    printf("%s(%d)::cmd %s\n\n", __func__, __LINE__, cmd);
    // The queue is made before the writer is launched, so it exists when the writer looks for it.
    // Keys are 16 apart, which puts channel 3 at the base plus 48.
    int qid = RFC_Ctrl_MsgInit(ch, RFC_CTRL_QUEUE_KEY_BASE + 16 * ch);
    if (qid < 0) {
        SemRelease(ctx->meta_lock);
        SemRelease(ctx->ctrl_lock);
        MCR_LOG("%d channel msg Q create fail!!\r\n", ch);
        return -1;
    }
    ctx->ctrl_qid[ch] = qid;
    ctx->num_created++;
    if (system(cmd) != 0)
        MCR_ERRLOG("channel %d writer could not be started\r\n", ch);
    SemRelease(ctx->meta_lock);
    SemRelease(ctx->ctrl_lock);
    MCR_LOG("mcr_ch_create() ch: %d\r\n", ch);
    return 0;
}

// Only asks the writer to end. The state becomes MCR_STATE_CH_TERMINATED later, when the writer's
// notice is handled.
int mcr_ch_destroy(mcr_ctx *ctx, int ch)
{
    if (!channel_ok(ctx, ch, "mcr_ch_destroy", true))
        return -1;
    RfcCtrlMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.command = RFC_CMD_END;
    SemWait(ctx->ctrl_lock);
    msg.body.u.end.seq = ctx->seq[ch]++;
    int r = RFC_Send_CtrlMsg(ch, &msg);
    SemRelease(ctx->ctrl_lock);
    return r;
}

// Changes the caller's prm: pre and post are always overwritten, and the path may be replaced when
// g_forfree is set. The path must be absolute.
int mcr_start(mcr_ctx *ctx, int ch, McrRecPrm *prm, int continue_flag)
{
    if (!channel_ok(ctx, ch, "mcr_start", false) || !prm)
        return -1;
    if (prm->path[0] != '/') {
        printf("%d: MCR_LOGS: channel %u %s\n", __LINE__, ch, prm->path);
        MCR_ERRLOG("File Name Error!!\r\n");
        return -1;
    }
    if (!(ctx->enabled_ch.load() & (1 << ch))) {
        MCR_ERRLOG("mcr_start() disable channel!!\r\n");
        return -1;
    }
    int gui = gui_rec_type(ch, prm->rec_type);
    if (gui >= 0)
        push_to_gui(GUI_REC_TYPE, &gui, sizeof(gui));
    if (g_forfree) {
        StorageMgrGetList(prm->rec_type + 1, ch, prm->path, sizeof(prm->path));
        usleep(100);
    }
    // Seamless clips have no lead-in and run for the configured length. For the other types pre
    // and post together make up CBB_EVENT_TOTAL_S.
    if (prm->rec_type == REC_TYPE_SEAMLESS) {
        prm->pre = 0;
        prm->post = g_rec_seamless_sec;
    } else {
        prm->pre = CBB_EVENT_PRE_S;
        prm->post = CBB_EVENT_TOTAL_S - CBB_EVENT_PRE_S;
    }
    // One hold of the lock covers both messages, so no other control message gets between a clip's
    // configuration and its start. If the configuration cannot be sent, the start is skipped.
    SemWait(ctx->ctrl_lock);
    int r = send_config(ch, prm, continue_flag);
    if (r == 0)
        r = send_start(ctx, ch, prm);
    SemRelease(ctx->ctrl_lock);
    g_rec_started = 1;
    return r;
}

int mcr_stop(mcr_ctx *ctx, int ch, int stop_value)
{
    if (!channel_ok(ctx, ch, "mcr_stop", true))
        return -1;
    MCR_LOG("mcr_stop() - %u\r\n", ch);
    RfcCtrlMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.command = RFC_CMD_STOP;
    msg.body.u.stop.value = stop_value;
    msg.body.u.stop.shutdown = cbbapp_shutting_down();
    SemWait(ctx->ctrl_lock);
    msg.body.u.stop.seq = ctx->seq[ch]++;
    int r = RFC_Send_CtrlMsg(ch, &msg);
    SemRelease(ctx->ctrl_lock);
    return r;
}

// Keeps a copy for mcr_get_properties before sending. The lock is let go in between because
// send_ctrl takes it again.
int mcr_set_rec_properties(mcr_ctx *ctx, int ch, const RfcCtrlProps *props)
{
    if (!channel_ok(ctx, ch, "mcr_set_rec_properties", true) || !props)
        return -1;
    RfcCtrlMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.command = RFC_CMD_PROPERTIES;
    msg.body.u.props = *props;
    SemWait(ctx->ctrl_lock);
    ctx->props[ch] = *props;
    SemRelease(ctx->ctrl_lock);
    return send_ctrl(ctx, ch, &msg);
}

// Answers from the copy kept by mcr_set_rec_properties; the writer is not asked.
int mcr_get_properties(mcr_ctx *ctx, int ch, RfcCtrlProps *out)
{
    if (!channel_ok(ctx, ch, "mcr_get_properties", true) || !out)
        return -1;
    SemWait(ctx->ctrl_lock);
    *out = ctx->props[ch];
    SemRelease(ctx->ctrl_lock);
    return 0;
}

int mcr_set_mic_onoff(mcr_ctx *ctx, int ch, int enable)
{
    if (!channel_ok(ctx, ch, "mcr_set_mic_onoff", true))
        return -1;
    RfcCtrlMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.command = RFC_CMD_MIC;
    // The message carries mute, the opposite of enable, so any nonzero enable sends 0.
    msg.body.u.mic.mute = enable ? 0 : 1;
    return send_ctrl(ctx, ch, &msg);
}

int mcr_gps_time_changed(mcr_ctx *ctx, int ch)
{
    if (!channel_ok(ctx, ch, "mcr_set_rec_properties", true))
        return -1;
    RfcMetaMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.request = RFC_META_GPS_TIME_CHANGED;
    return meta_request(ctx, ch, &msg, 0);
}

// Accepts only channels 1 and 3, whose number also selects their own queue in meta_request. The
// data holds ref_ts in bytes 0 to 3 and ref2 in bytes 4 to 7.
int mcr_set_rear_sync(mcr_ctx *ctx, int ch, int32_t ref_ts, int32_t ref2)
{
    if (!channel_ok(ctx, ch, "mcr_set_rec_properties", true) || (ch != 1 && ch != 3))
        return -1;
    RfcMetaMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.request = RFC_META_REAR_SYNC;
    memcpy(msg.body.data, &ref_ts, 4);
    memcpy(msg.body.data + 4, &ref2, 4);
    return meta_request(ctx, ch, &msg, ch);
}

int mcr_set_rear_delay(mcr_ctx *ctx, int ch, int64_t delay)
{
    if (!channel_ok(ctx, ch, "mcr_set_rec_properties", true))
        return -1;
    RfcMetaMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.request = RFC_META_REAR_DELAY;
    memcpy(msg.body.data, &delay, sizeof(delay));
    return meta_request(ctx, ch, &msg, 0);
}

// Reads RFC_META_DATA_SIZE bytes from record624 whatever its content, so the caller's buffer must
// be at least that long.
int mcr_send_gps_data(mcr_ctx *ctx, int ch, const uint8_t *record624)
{
    if (!channel_ok(ctx, ch, "mcr_set_rec_properties", true) || !record624)
        return -1;
    RfcMetaMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.request = RFC_META_GPS;
    memcpy(msg.body.data, record624, RFC_META_DATA_SIZE);
    return meta_request(ctx, ch, &msg, 0);
}

// Tells the kind of clip from the folder that directly holds the file: /a/EventMovie/x.mp4 gives
// 2, and an unlisted folder gives 0. A null path or one with fewer than two slashes, such as
// EventMovie/x.mp4, gives -1.
int zv_WhatKindRec(const char *path)
{
    char buf[RFC_PATH_SIZE + 1];
    snprintf(buf, sizeof(buf), "%s", path ? path : "");
    char *last = strrchr(buf, '/');
    if (!last) {
        printf("zv_WhatKindRec ERROR 0 !!\n");
        return -1;
    }
    *last = '\0';
    // The file name has just been cut off, so the last slash left is the one in front of the
    // folder name.
    char *prev = strrchr(buf, '/');
    if (!prev) {
        printf("zv_WhatKindRec ERROR 1 !!\n");
        return -1;
    }
    const char *name = prev + 1;
    printf("[zv_WhatKindRec]pName %s\n", name);
    if (strcmp(name, "AlwaysMovie") == 0)
        return 1;
    if (strcmp(name, "EventMovie") == 0)
        return 2;
    if (strcmp(name, "MotionMovie") == 0)
        return 3;
    return 0;
}
