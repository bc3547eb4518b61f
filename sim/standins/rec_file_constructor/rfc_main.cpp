// rec_file_constructor_N: the file writer of recording channel N on the
// simulated board. It obeys its control queue, writes MJPEG AVI clips of a
// test pattern paced in real time, reports on the notification queue and
// answers metadata requests in a thread of its own. While the framework's
// clock (sim/mcfw_clock) is stale, no frames come and none are written.
//
// Knobs under sim/: rfc_clip_ms (length of every clip in ms, pre and post
// in their ratio; lowered while a continuous clip runs, it ends that one too), rfc_clip_mb (size of every clip in MB, the padding left
// as a hole, so a card fills without the writes), rfc_fps (frame rate), rfc_error_N (a writer error code
// reported once at the next start; 2 to 5 also refuse the start),
// rfc_silent_N (metadata requests go unanswered).
#include "avi_clip.h"
#include "mcfw_clock.h"
#include "pool_clip.h"
#include "test_pattern.h"

#include "msg_util.h"
#include "rfc_msg.h"

#include "platform/board_path.h"
#include "platform/plat_init.h"
#include "platform/sim_files.h"
#include "platform/wallclock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

enum { MIN_CLIP_BYTES = 1 << 20, FRAMES_PER_PASS = 8, MAX_BACKLOG_US = 2000000, FRAMEWORK_CHECK_US = 100000,
       NOTICE_WAIT_MS = 2000 };

// The simulator ends the board with SIGTERM: the clip being written is
// closed first (a SIGKILL leaves it as a power cut would). Lock-free: set in
// the handler, read by the writer's threads.
std::atomic<int> g_term{0};
static_assert(std::atomic<int>::is_always_lock_free);
void on_term(int) { g_term = 1; }

struct Writer {
    int ch = 0;
    uint32_t device_serial = 0;
    bool digest = false;
    int ctrl_q = -1, noti_q = -1, meta_q = -1, ch_q = -1;
    RfcCtrlConfig cfg = {};
    int fps = 30;
    int width = 1920, height = 1080;
    int mute = 0; // the clips have no sound track; kept as commanded
    // the clip being written
    bool recording = false;
    AviClip clip;
    char board_file[RFC_PATH_SIZE] = {0};
    int rec_type = 0;
    long frames_total = 0, frames_done = 0;
    long clip_ms_at_start = 0; // rfc_clip_ms when the clip started
    int32_t next_serial = 1;
    int64_t next_due_us = 0;
    int32_t base_serial = 0;
    int64_t base_ts = 0;
    // the stream: the last frame written
    bool have_clock = false;
    int32_t last_serial = 0;
    int64_t last_ts = 0;
    PatternFrame pattern;
    // the framework's clock, read at most every FRAMEWORK_CHECK_US
    int64_t framework_checked_us = 0;
    bool framework_stalled = false;
};

int64_t mono_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

std::string clock_text()
{
    struct timeval tv;
    plat_gettimeofday(&tv);
    time_t t = tv.tv_sec;
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void notify(Writer &w, int cmd, int state, int err = 0)
{
    RfcNotiMsg m = rfc_noti(w.ch, cmd, state, err);
    m.body.source = RFC_SRC_WRITER;
    if (cmd == RFC_NOTI_CMD_RECORD_STATE && state == RFC_RECORD_STATE_NOT_INITIALIZED) {
        m.body.value1 = w.last_serial;
        m.body.value2 = (int32_t)w.last_ts;
        memcpy(m.body.filename, w.board_file, sizeof(m.body.filename));
        m.body.rec_type = w.rec_type;
    }
    // A daemon that stops reading costs the notice, not the frames.
    if (msg_send_rec(w.noti_q, m, msg_deadline_in(NOTICE_WAIT_MS)) != 0)
        fprintf(stderr, "rfc %d: notice %d not sent\n", w.ch, cmd);
}

// ---- metadata requests ----

struct MetaQueue {
    Writer *w;
    int q;
    long req_type;
    long reply_type;
};

void *meta_thread(void *arg)
{
    MetaQueue *mq = static_cast<MetaQueue *>(arg);
    std::string silent = "rfc_silent_" + std::to_string(mq->w->ch);
    for (;;) {
        RfcMetaMsg m;
        if (msg_recv_rec(mq->q, m, mq->req_type, MSG_FOREVER) < 0) {
            if (errno == EIDRM || errno == EINVAL)
                return nullptr;
            continue;
        }
        if (sim_exists(silent))
            continue;
        m.mtype = mq->reply_type;
        const long reads[] = {mq->req_type};
        msg_reply_rec(mq->q, m, reads);
    }
}

void start_meta_thread(MetaQueue *mq)
{
    pthread_t t;
    if (pthread_create(&t, nullptr, meta_thread, mq) == 0)
        pthread_detach(t);
}

// ---- clips ----

void clip_lengths(const RfcCtrlStart &s, long *pre_ms, long *total_ms)
{
    long pre = s.pre > 0 ? s.pre : 0, post = s.post > 0 ? s.post : 0;
    *pre_ms = pre * 1000;
    *total_ms = (pre + post) * 1000;
    long knob = sim_read_long("rfc_clip_ms", 0);
    if (knob > 0 && pre + post > 0) {
        *pre_ms = knob * pre / (pre + post);
        *total_ms = knob;
    }
}

// Where the clip's first frame lies in the stream: a continued clip goes on
// after the last frame written; a new one takes pre-event frames before its
// base from the stream buffer.
void place_first_frame(Writer &w, const RfcCtrlStart &s, long pre_ms)
{
    int64_t period = 1000000 / w.fps;
    int64_t now = mono_us();
    w.base_serial = s.base_serial;
    w.base_ts = s.base_ts;
    if (w.cfg.continue_flag == 1) {
        // The stream buffer holds a couple of seconds: an older gap restarts
        // the pacing (the serials still go on).
        bool same_stream = w.have_clock && s.base_serial == w.last_serial && now - w.next_due_us < MAX_BACKLOG_US;
        w.next_serial = s.base_serial + 1;
        if (!same_stream)
            w.next_due_us = now;
        return;
    }
    long pre_frames = pre_ms * w.fps / 1000;
    int32_t first = s.base_serial - (int32_t)pre_frames + 1;
    if (first < 1)
        first = 1;
    w.next_serial = first;
    w.next_due_us = now - (int64_t)(s.base_serial + 1 - first) * period + period;
}

// A start the writer cannot carry out: the error, then the clip reported
// closed without a file, so the daemon's channel comes back to idle.
void refuse_start(Writer &w, int err)
{
    notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_INIT, err);
    notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_STOP);
    notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_NOT_INITIALIZED);
}

bool start_clip(Writer &w, const RfcCtrlStart &s)
{
    w.rec_type = w.cfg.rec_type;
    char given[RFC_PATH_SIZE];
    memcpy(given, s.path, sizeof(given));
    given[sizeof(given) - 1] = '\0';
    struct timeval now;
    plat_gettimeofday(&now);
    snprintf(w.board_file, sizeof(w.board_file), "%s", pool_clip_claim(given, w.rec_type, w.ch, now.tv_sec).c_str());
    std::string err_knob = "rfc_error_" + std::to_string(w.ch);
    long err = sim_read_long(err_knob, 0);
    if (err) {
        unlink(sim_path(err_knob).c_str());
        if (err >= RFC_ERR_NO_STREAM && err <= RFC_ERR_RECORD_START_FAIL) {
            refuse_start(w, (int)err);
            return false;
        }
        notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_INIT, (int)err);
    }
    long fps = sim_read_long("rfc_fps", 0);
    if (fps > 0)
        w.fps = (int)fps;
    int ew = w.width / 3 > 160 ? w.width / 3 : 160, eh = w.height / 3 > 120 ? w.height / 3 : 120;
    if (w.pattern.width != ew || w.pattern.height != eh)
        pattern_init(&w.pattern, ew, eh);
    if (avi_open(&w.clip, board_path(w.board_file), ew, eh, w.fps, w.device_serial) != 0) {
        fprintf(stderr, "rec_file_constructor_%d: cannot create %s\n", w.ch, w.board_file);
        refuse_start(w, RFC_ERR_RECORD_START_FAIL);
        return false;
    }
    long pre_ms, total_ms;
    w.clip_ms_at_start = sim_read_long("rfc_clip_ms", 0);
    clip_lengths(s, &pre_ms, &total_ms);
    w.frames_total = total_ms * w.fps / 1000;
    if (w.frames_total < 1)
        w.frames_total = 1;
    w.frames_done = 0;
    place_first_frame(w, s, pre_ms);
    w.recording = true;
    notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_INIT);
    notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_RUNNING);
    return true;
}

void close_clip(Writer &w)
{
    if (!w.recording)
        return;
    w.recording = false;
    long min_bytes = sim_read_long("rfc_clip_mb", 0) << 20;
    int r = avi_close(&w.clip, w.digest, min_bytes > MIN_CLIP_BYTES ? min_bytes : (long)MIN_CLIP_BYTES);
    notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_STOP);
    if (r != 0)
        notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_STOP, RFC_ERR_STREAM_WRITE_FAIL);
    notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_NOT_INITIALIZED);
}

// A continuous clip follows rfc_clip_ms when it is lowered while the clip
// runs (once a second), so a shorter length shows at once; event clips keep
// their pre- and post-event parts.
void shorten_continuous_clip(Writer &w)
{
    long knob = w.rec_type == 0 ? sim_read_long("rfc_clip_ms", 0) : 0;
    if (knob <= 0 || knob == w.clip_ms_at_start)
        return;
    w.clip_ms_at_start = knob;
    long frames = knob * w.fps / 1000;
    if (frames < w.frames_total)
        w.frames_total = frames > w.frames_done ? frames : w.frames_done;
}

void write_frame(Writer &w)
{
    int32_t serial = w.next_serial;
    int64_t ts = w.base_ts ? w.base_ts + (int64_t)(serial - w.base_serial) * 1000 / w.fps : mono_us() / 1000;
    std::vector<uint8_t> jpeg;
    pattern_encode(&w.pattern, w.ch, serial, ts, clock_text(), &jpeg);
    if (avi_add_frame(&w.clip, jpeg) != 0)
        notify(w, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_RUNNING, RFC_ERR_STREAM_WRITE_FAIL);
    w.last_serial = serial;
    w.last_ts = ts;
    w.have_clock = true;
    w.next_serial++;
    w.next_due_us += 1000000 / w.fps;
    if (++w.frames_done % w.fps == 0) {
        notify(w, RFC_NOTI_CMD_PROGRESS, 0);
        shorten_continuous_clip(w);
    }
}

// A framework that stopped delivering frames stalls the writer: no frames,
// no progress reports, until it runs again.
bool framework_stalled(Writer &w)
{
    int64_t now = mono_us();
    if (now - w.framework_checked_us >= FRAMEWORK_CHECK_US) {
        w.framework_checked_us = now;
        bool stalled = mcfw_clock_age_ms() > MCFW_CLOCK_STALE_MS;
        if (stalled != w.framework_stalled)
            fprintf(stderr, "rec_file_constructor_%d: %s\n", w.ch,
                    stalled ? "no frames from the framework" : "frames again");
        w.framework_stalled = stalled;
    }
    if (w.framework_stalled)
        w.next_due_us = now + 1000000 / w.fps; // the frames it did not deliver are not owed
    return w.framework_stalled;
}

void write_due_frames(Writer &w)
{
    if (w.recording && framework_stalled(w))
        return;
    for (int i = 0; i < FRAMES_PER_PASS && w.recording && mono_us() >= w.next_due_us; ++i) {
        write_frame(w);
        if (w.frames_done >= w.frames_total)
            close_clip(w);
    }
}

// ---- control ----

void handle(Writer &w, const RfcCtrlMsg &m)
{
    const RfcCtrlBody &b = m.body;
    switch (b.command) {
    case RFC_CMD_CONFIG:
        w.cfg = b.u.config;
        break;
    case RFC_CMD_START:
        close_clip(w);
        start_clip(w, b.u.start);
        break;
    case RFC_CMD_STOP:
        close_clip(w);
        break;
    case RFC_CMD_END:
        close_clip(w);
        notify(w, RFC_NOTI_CMD_STATE, RFC_STATE_END_PROC);
        exit(0);
    case RFC_CMD_PROPERTIES:
        if (b.u.props.video[1] > 0 && b.u.props.video[2] > 0) {
            w.width = b.u.props.video[1];
            w.height = b.u.props.video[2];
        }
        if (b.u.props.video[3] > 0)
            w.fps = b.u.props.video[3];
        break;
    case RFC_CMD_MIC:
        w.mute = b.u.mic.mute;
        break;
    default:
        break;
    }
}

// Serves the control queue; false when the queue is gone.
bool serve_control(Writer &w)
{
    RfcCtrlMsg m;
    if (!w.recording) {
        // The wait ends now and then, so a stop signal is seen.
        if (msg_recv_rec(w.ctrl_q, m, RFC_MSG_TYPE_CTRL, msg_deadline_in(200)) < 0)
            return errno != EIDRM && errno != EINVAL;
        handle(w, m);
        return true;
    }
    while (msg_recv_rec(w.ctrl_q, m, RFC_MSG_TYPE_CTRL, MSG_NOW) >= 0)
        handle(w, m);
    if (errno == EIDRM || errno == EINVAL)
        return false;
    int64_t wait = w.next_due_us - mono_us();
    if (wait > 5000)
        wait = 5000;
    if (wait > 0)
        usleep((useconds_t)wait);
    return true;
}

int channel_of(int argc, char **argv)
{
    std::string name = argv[0];
    size_t u = name.rfind('_');
    if (u != std::string::npos && u + 2 == name.size() && name[u + 1] >= '0' && name[u + 1] <= '3')
        return name[u + 1] - '0';
    return argc > 2 ? atoi(argv[2]) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    static Writer w;
    w.ch = channel_of(argc, argv);
    std::string name = "rec_file_constructor_" + std::to_string(w.ch);
    if (plat_init(name.c_str()) != 0 || w.ch < 0 || w.ch >= RFC_MAX_CH)
        return 1;
    w.device_serial = argc > 3 ? (uint32_t)strtoul(argv[3], nullptr, 10) : 0;
    w.digest = argc > 5 && atoi(argv[5]) != 0;
    w.ctrl_q = Msg_Init(RFC_CTRL_QUEUE_KEY_BASE + 16 * w.ch);
    w.noti_q = Msg_Init(RFC_NOTI_QUEUE_KEY);
    w.meta_q = Msg_Init(RFC_SENSOR_QUEUE_KEY);
    if (w.ctrl_q < 0 || w.noti_q < 0 || w.meta_q < 0) {
        fprintf(stderr, "%s: cannot open the queues\n", name.c_str());
        return 1;
    }
    static MetaQueue meta = {&w, w.meta_q, rfc_meta_type(w.ch), RFC_MSG_TYPE_META_REPLY};
    start_meta_thread(&meta);
    if (w.ch == 1 || w.ch == 3) {
        w.ch_q = Msg_Init(w.ch == 1 ? RFC_CH1_QUEUE_KEY : RFC_CH3_QUEUE_KEY);
        static MetaQueue chq = {&w, w.ch_q, w.ch == 1 ? RFC_MSG_TYPE_CH1_REQ : RFC_MSG_TYPE_CH3_REQ,
                                RFC_MSG_TYPE_CH_REPLY};
        if (w.ch_q >= 0)
            start_meta_thread(&chq);
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_term;
    sigaction(SIGTERM, &sa, nullptr);
    notify(w, RFC_NOTI_CMD_STATE, RFC_STATE_INITIALIZED);
    while (!g_term && serve_control(w))
        write_due_frames(w);
    close_clip(w);
    return 0;
}
