// Clip playback of the media-framework stand-in: command 92 starts, pauses,
// resumes and stops a clip; while it runs, playback notices go to recorderd
// on the event channel about every 330 ms, and a last one when it stops.
#pragma once
#include "marlo_msg.h"

#include <cstdint>
#include <mutex>
#include <string>

struct McfwPlayer {
    std::mutex lock;
    int state = 0; // MCFW_PLAY_*
    int error = 0;
    int64_t duration_ms = 0;
    int64_t position_ms = 0;
    int64_t last_ms = 0;        // clock of the last step while running
    int64_t next_notice_ms = 0; // when the next running notice is due
    int evt_qid = -1;
    std::string path; // host path of the clip last started
    int starts = 0;   // clips started so far
};

enum { MCFW_NOTICE_PERIOD_MS = 330 };

// Length of an AVI clip (host path) from its main header; 0, or the player
// error: 2 when the file cannot be opened, 3 when it is no readable AVI.
int mcfw_clip_duration(const std::string &host_path, int64_t *duration_ms);

// One command-92 record at the clock `now_ms`.
void mcfw_play_control(McfwPlayer &p, const VideoCtrlRec &rec, int64_t now_ms);
// Advances a running clip to `now_ms`: notices when due, the stop at its end.
void mcfw_play_step(McfwPlayer &p, int64_t now_ms);
