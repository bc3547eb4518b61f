// Reads back a clip written by the file-writer stand-in: the channel and the
// frame serials that each frame's JPEG comment carries ("ch=%d serial=%d").
// The padding (a JUNK block, a hole on the card) is skipped, not read.
#pragma once
#include <string>

struct SimClipFrames {
    int channel = -1;
    int frames = 0;
    int first = -1;       // serial of the first frame
    int last = -1;        // serial of the last frame
    int breaks = 0;       // places where a serial does not follow its predecessor
    bool complete = false; // the index is there: the writer closed the clip
};

// 0, or -1 when the file cannot be read or is not a RIFF/AVI file.
int sim_clip_read(const std::string &host_path, SimClipFrames *out);
