/*
 * Plays clips by the clock alone: a position grows by the time between steps until it reaches the
 * duration taken from the AVI header. Requests and steps change the state through enter, which
 * logs it and sends a notice; a running clip also sends one periodically. The control call takes
 * the player's lock itself, while the step relies on its caller holding it. Both must be given
 * times of the same clock.
 */
#include "mcfw_playback.h"

#include "evt_chan_msg.h"
#include "msg_util.h"

#include "platform/board_path.h"
#include "platform/sim_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/ipc.h>

namespace {

// The top byte is widened to unsigned first, as its shift could reach the sign bit of an int.
uint32_t le32(const uint8_t *b) { return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24; }

const char *state_name(int s)
{
    switch (s) {
    case MCFW_PLAY_RUNNING: return "running";
    case MCFW_PLAY_PAUSED: return "paused";
    case MCFW_PLAY_STOPPED: return "stopped";
    default: return "idle";
    }
}

void notify(McfwPlayer &p)
{
    // Opened at the first notice and tried again at later ones while it fails.
    if (p.evt_qid < 0)
        p.evt_qid = Msg_Init(EVT_CHAN_KEY);
    ALARM_MSG_BUF rec{};
    rec.type = EVT_CHAN_TYPE_EVTMGR;
    rec.body.src = 0;
    rec.body.cmd = EVT_CHAN_CMD_PLAYBACK;
    const PlaybackNoticeWords w = {(int32_t)p.duration_ms, (int32_t)p.position_ms, p.state, p.error};
    memcpy(rec.body.payload, &w, sizeof(w));
    // Sent without waiting; a lost notice is logged and playback goes on.
    if (p.evt_qid < 0 || msg_send_rec(p.evt_qid, rec, MSG_NOW) != 0)
        sim_append_line("mcfw.log", "playback notice not sent");
}

// A new state: logged once, and told to recorderd.
void enter(McfwPlayer &p, int state, int64_t now_ms)
{
    p.state = state;
    // Restarting the time base here keeps a pause out of the position: paused at 5000 and resumed
    // at 9000, a step at 9050 adds 50 ms.
    p.last_ms = now_ms;
    p.next_notice_ms = now_ms + MCFW_NOTICE_PERIOD_MS;
    std::string line = std::string("playback ") + state_name(state);
    if (p.error)
        line += " error=" + std::to_string(p.error);
    sim_append_line("mcfw.log", line);
    notify(p);
}

void start(McfwPlayer &p, const VideoCtrlRec &rec, int64_t now_ms)
{
    // The extra byte ends a path that fills its whole field.
    char path[VIDEO_CTRL_PATH_SIZE + 1] = {};
    memcpy(path, rec.path, VIDEO_CTRL_PATH_SIZE);
    sim_append_line("mcfw.log", std::string("play ") + path);
    p.position_ms = 0;
    p.duration_ms = 0;
    p.path = path[0] == '/' ? board_path(path) : std::string();
    // Counted even when the start fails or repeats the same path; the display uses it to notice a
    // new clip.
    p.starts++;
    // A path that is not absolute gets the same error 2 as a file that cannot be opened.
    p.error = p.path.empty() ? 2 : mcfw_clip_duration(p.path, &p.duration_ms);
    enter(p, p.error ? MCFW_PLAY_STOPPED : MCFW_PLAY_RUNNING, now_ms);
}

} // namespace

int mcfw_clip_duration(const std::string &host_path, int64_t *duration_ms)
{
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(host_path.c_str(), "rb"), fclose);
    if (!f)
        return 2;
    uint8_t h[56];
    // The main header's data begins at byte 32, so its chunk must be the first in the header list.
    if (fread(h, 1, sizeof(h), f.get()) != sizeof(h) || memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "AVI ", 4) != 0 ||
        memcmp(h + 24, "avih", 4) != 0)
        return 3;
    // Held in 64 bits so the product cannot overflow: 33333 us by 90 frames gives 2999 ms.
    const uint64_t us_per_frame = le32(h + 32), frames = le32(h + 48);
    *duration_ms = (int64_t)(us_per_frame * frames / 1000);
    return 0;
}

void mcfw_play_control(McfwPlayer &p, const VideoCtrlRec &rec, int64_t now_ms)
{
    std::lock_guard<std::mutex> g(p.lock);
    switch (rec.op) {
    case 1:
        // Stopping an idle or stopped player does nothing, so no second notice goes out.
        if (p.state == MCFW_PLAY_RUNNING || p.state == MCFW_PLAY_PAUSED) {
            p.error = 0;
            enter(p, MCFW_PLAY_STOPPED, now_ms);
        }
        break;
    case 2:
        start(p, rec, now_ms);
        break;
    case 3:
        if (p.state == MCFW_PLAY_RUNNING) {
            // Brings the position up to now before pausing. This may reach the end and stop the
            // clip, hence the second look at the state.
            mcfw_play_step(p, now_ms);
            if (p.state == MCFW_PLAY_RUNNING)
                enter(p, MCFW_PLAY_PAUSED, now_ms);
        }
        break;
    case 4:
        if (p.state == MCFW_PLAY_PAUSED)
            enter(p, MCFW_PLAY_RUNNING, now_ms);
        break;
    default:
        break;
    }
}

void mcfw_play_step(McfwPlayer &p, int64_t now_ms)
{
    if (p.state != MCFW_PLAY_RUNNING)
        return;
    p.position_ms += now_ms - p.last_ms;
    p.last_ms = now_ms;
    if (p.position_ms >= p.duration_ms) {
        // Cut to the duration so the last notice reports the exact end; a clip of zero length
        // stops at its first step.
        p.position_ms = p.duration_ms;
        enter(p, MCFW_PLAY_STOPPED, now_ms);
        return;
    }
    if (now_ms >= p.next_notice_ms) {
        p.next_notice_ms = now_ms + MCFW_NOTICE_PERIOD_MS;
        notify(p);
    }
}
