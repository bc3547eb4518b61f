// The LCD's video plane as the framework shows it under the GUI: the live
// cameras in the layout last set (command 90), or the clip being played at
// its position, its last frame staying after it stopped until the next
// layout. On the simulated board the picture is published as a JPEG file
// (sim_video_plane) for the GUI's display layer; a board without a panel
// publishes nothing.
#pragma once
#include "mcfw_playback.h"
#include "sim_clip.h"

#include <cstdint>

struct McfwDisplay {
    bool enabled = false; // the board has a panel
    bool front = true;    // the cameras deliver frames
    bool rear = true;
    int layout = 1;        // view layout of command 90
    bool clip = false;     // the clip stays shown after it stopped
    int clip_starts = 0;   // the player's start the index belongs to
    SimClipIndex index;
    long shown = -1;       // clip frame last published
    int64_t next_live_ms = 0;
};

enum { MCFW_DISPLAY_W = 640, MCFW_DISPLAY_H = 360, MCFW_LIVE_PERIOD_MS = 100 };

void mcfw_display_init(McfwDisplay &d, bool front, bool rear);
// Command 90: a new live layout ends the shown clip.
void mcfw_display_layout(McfwDisplay &d, int layout);
// Publishes what is due at now_ms (the caller holds the player's lock).
void mcfw_display_step(McfwDisplay &d, const McfwPlayer &p, int64_t now_ms);
// The picture of the cameras in a layout, packed RGB of the display size.
void mcfw_display_compose(const McfwDisplay &d, int32_t serial, time_t capture, std::vector<uint8_t> &rgb);
