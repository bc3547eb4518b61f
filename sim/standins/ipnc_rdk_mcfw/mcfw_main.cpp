// Stand-in for the media-framework program of the board: it answers the
// request channel of key 0x12345 (requests of type 1 only, replies addressed
// to the requester's process id, none for the one-way commands 2 and 7),
// serves the AV data region with JPEG test frames, and relays plate requests
// (command 121) to the plate-recognition queue of key 4980 as type 14 with
// the address of a luma plane, plays clips on command 92 (mcfw_playback) and
// shows the cameras or the played clip on the LCD (mcfw_display).
// Its clock thread stamps sim/mcfw_clock: the writers take frames only while
// it runs.
//
// Knobs (files under sim/): mcfw_init_delay_ms (initialisation reported done
// after this many ms, default 0), mcfw_rear_absent (1: no rear camera),
// mcfw_front_dead (1: the front camera is reported but its streams deliver
// no frames), mcfw_plate (a grey PGM picture the front camera sees: in every
// front luma plane and on the LCD), mcfw_night (status 83: non-zero is night,
// default 0), mcfw_zoom (status 84: the zoom camera's zoom, 0..15 or 100,
// default 0). Rear luma planes are 1280 x 720 unless the command line asks
// for "1080P_1080P". Log: sim/mcfw.log, its command line and every command
// (the speed level 80 and state word 81 of the zoom-camera models among them).
#include "ctrl_msg.h"
#include "marlo_msg.h"
#include "mcfw_clock.h"
#include "mcfw_display.h"
#include "mcfw_frames.h"
#include "mcfw_playback.h"
#include "msg_util.h"

#include "platform/plat_init.h"
#include "platform/sim_files.h"
#include "platform/wallclock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/msg.h>
#include <thread>
#include <unistd.h>

namespace {

// A lock-free atomic: safe to set in a signal handler and to read on any thread.
std::atomic<int> g_quit{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct Knobs {
    long init_delay_ms;
    bool rear_absent;
    bool front_dead;
};

struct Framework {
    Knobs knobs;
    int qid;
    int adas_qid = -1;
    struct timespec start;
    McfwPlayer player;
    McfwDisplay display; // guarded by player.lock
};

void on_signal(int) { g_quit = 1; }

void install_signals(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_signal; // no SA_RESTART: a blocked receive returns
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

long elapsed_ms(const Framework &fw)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - fw.start.tv_sec) * 1000 + (now.tv_nsec - fw.start.tv_nsec) / 1000000;
}

void log_line(const std::string &line) { sim_append_line("mcfw.log", line); }

void log_command(const MarloDrvMsg &m, bool replied)
{
    int last = MARLO_DATA_SIZE / 4;
    while (last > 0 && m.body.u.word[last - 1] == 0)
        --last;
    std::string line = "cmd=" + std::to_string(m.body.cmd) + " pid=" + std::to_string(m.body.pid) +
                       " result=" + std::to_string(m.body.result) + (replied ? "" : " (no reply)") + " data=";
    for (int i = 0; i < last; ++i)
        line += (i ? "," : "") + std::to_string(m.body.u.word[i]);
    log_line(line);
}

void query_current(AVFrameDesc &d)
{
    int code = d.word[AVD_STREAM];
    int32_t cur = mcfw_current_serial(code);
    if (cur < 0 || mcfw_frame(code, cur, 0, d) != 0) {
        memset(&d, 0, sizeof(d));
        d.word[AVD_SERIAL] = -1;
        d.word[AVD_STREAM] = code;
    }
}

// Command 11: the frame after the given serial; -1 when there is none yet,
// -2 when it has been overwritten.
void query_next(AVFrameDesc &d)
{
    int code = d.word[AVD_STREAM];
    int32_t want = d.word[AVD_SERIAL] + 1;
    int32_t cur = mcfw_current_serial(code);
    if (want < 1)
        want = cur;
    if (cur < 0 || want > cur || mcfw_frame(code, want, 0, d) != 0) {
        int32_t serial = (cur >= 0 && want <= cur - MCFW_RING) ? -2 : -1;
        memset(&d, 0, sizeof(d));
        d.word[AVD_SERIAL] = serial;
        d.word[AVD_STREAM] = code;
    }
}

void init_done(const Framework &fw, MarloDrvMsg &m)
{
    int32_t done = elapsed_ms(fw) >= fw.knobs.init_delay_ms ? 1 : 0;
    const int32_t values[5] = {done, 1, fw.knobs.rear_absent ? 0 : 1, 0, 0};
    const int ofs[5] = {MCFW_INIT_DONE_OFS, MCFW_FRONT_CAM_OFS, MCFW_REAR_CAM_OFS, MCFW_EXTRA1_OFS,
                        MCFW_EXTRA2_OFS};
    for (int i = 0; i < 5; ++i)
        memcpy(m.body.u.data + marlo_data_index(ofs[i]), &values[i], 4);
}

// Command 121: the plate request goes on to platescan with the frame.
void relay_plate(Framework &fw, MarloDrvMsg &m)
{
    ctrl_msg req;
    ctrl_msg_unpack(m.body.u.data, req);
    req.mtype = CTRL_MSG_REQUEST;
    time_t capture;
    int w, h;
    req.body.phyaddr = (uint32_t)mcfw_luma_next(req.body.ch, &w, &h, &capture);
    req.body.width = w;
    req.body.height = h;
    req.body.time = (int32_t)capture;
    if (fw.adas_qid < 0)
        fw.adas_qid = Msg_Init(ADAS_MSG_KEY);
    int r = msg_send_rec(fw.adas_qid, req, MSG_NOW);
    log_line("relay type=14 cmd=" + std::to_string(req.body.cmd) + " ch=" + std::to_string(req.body.ch) +
             " phyaddr=" + std::to_string(req.body.phyaddr) + (r == 0 ? "" : " (queue full or missing)"));
    m.body.result = r == 0 ? 0 : -1;
}

// Handles one request in place; false for the one-way commands.
bool handle(Framework &fw, MarloDrvMsg &m)
{
    AVFrameDesc &d = m.body.u.av.desc;
    m.body.result = 0;
    switch (m.body.cmd) {
    case 2:
        return false;
    case 7:
        mcfw_frame(d.word[AVD_STREAM], d.word[AVD_SERIAL], -1, d);
        return false;
    case 1:
        m.body.u.word[0] = (int32_t)mcfw_region_phys();
        m.body.u.word[1] = MCFW_AV_SIZE;
        break;
    case 5:
    case 10:
        query_current(d);
        break;
    case 6:
        m.body.result = mcfw_frame(d.word[AVD_STREAM], d.word[AVD_SERIAL], 1, d);
        break;
    case 8:
        d.word[AVD_STREAM] = 0;
        break;
    case 9: // MJPEG streams carry no header block
        d.word[AVD_OFFSET] = 0;
        d.word[AVD_LENGTH] = 0;
        break;
    case 11:
        query_next(d);
        break;
    case 89:
        init_done(fw, m);
        break;
    case 111: {
        int64_t t = plat_time_ms();
        memcpy(m.body.u.data, &t, sizeof(t));
        break;
    }
    case 112: // capture resets of the rear camera, as sim/mcfw_cap_resets sets them
        m.body.u.word[0] = (int32_t)sim_read_long("mcfw_cap_resets", 0);
        break;
    case 83:
        m.body.u.word[0] = (int32_t)sim_read_long("mcfw_night", 0);
        break;
    case 84:
        m.body.u.word[0] = (int32_t)sim_read_long("mcfw_zoom", 0);
        break;
    case 92: {
        VideoCtrlRec rec;
        memcpy(&rec, m.body.u.data + marlo_data_index(VIDEO_CTRL_OFS), sizeof(rec));
        mcfw_play_control(fw.player, rec, elapsed_ms(fw));
        break;
    }
    case 90: {
        std::lock_guard<std::mutex> g(fw.player.lock);
        mcfw_display_layout(fw.display, m.body.u.data[0]);
        break;
    }
    case 121:
        relay_plate(fw, m);
        break;
    default:
        break;
    }
    return true;
}

void reply(const Framework &fw, MarloDrvMsg &m)
{
    if (m.body.pid <= 0)
        return;
    m.mtype = m.body.pid;
    // Never waits; never to the requests' own type.
    const long reads[] = {MARLO_MSG_TYPE_REQUEST};
    msg_reply_rec(fw.qid, m, reads);
}

// Moves a running clip on and stamps the frame clock about every 50 ms.
void play_loop(Framework &fw)
{
    while (!g_quit) {
        mcfw_clock_beat();
        {
            std::lock_guard<std::mutex> g(fw.player.lock);
            mcfw_play_step(fw.player, elapsed_ms(fw));
            mcfw_display_step(fw.display, fw.player, elapsed_ms(fw));
        }
        usleep(50 * 1000);
    }
}

int serve(Framework &fw)
{
    while (!g_quit) {
        MarloDrvMsg m{};
        // The wait ends now and then, so a stop signal is seen.
        ssize_t n = msg_recv_rec(fw.qid, m, MARLO_MSG_TYPE_REQUEST, msg_deadline_in(200));
        if (n < 0) {
            if (errno == ETIMEDOUT)
                continue;
            log_line("queue gone: " + std::string(strerror(errno)));
            return 1;
        }
        bool answer = handle(fw, m);
        log_command(m, answer);
        if (answer)
            reply(fw, m);
    }
    log_line("stop");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (plat_init("ipnc_rdk_mcfw.out") != 0)
        return 1;
    std::string cmdline = "start:";
    for (int i = 0; i < argc; ++i)
        cmdline += std::string(" ") + argv[i];
    mcfw_rear_fullhd(cmdline.find("1080P_1080P") != std::string::npos);
    log_line(cmdline);
    Framework fw;
    fw.knobs = {sim_read_long("mcfw_init_delay_ms", 0), sim_read_long("mcfw_rear_absent", 0) != 0,
                sim_read_long("mcfw_front_dead", 0) != 0};
    clock_gettime(CLOCK_MONOTONIC, &fw.start);
    if (fw.knobs.front_dead) {
        mcfw_stream_dead(0);
        mcfw_stream_dead(1);
    }
    if (fw.knobs.rear_absent)
        mcfw_stream_dead(2);
    mcfw_display_init(fw.display, !fw.knobs.front_dead, !fw.knobs.rear_absent);
    install_signals();
    if (mcfw_frames_open() != 0) {
        log_line("cannot create the physical memory file");
        return 1;
    }
    fw.qid = Msg_Init(MARLO_MSG_KEY);
    if (fw.qid < 0) {
        log_line("cannot open the request queue");
        return 1;
    }
    mcfw_frames_start();
    std::thread player(play_loop, std::ref(fw));
    int r = serve(fw);
    g_quit = 1;
    player.join();
    return r;
}
