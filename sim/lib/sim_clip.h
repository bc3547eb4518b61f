// Reads back a clip written by the file-writer stand-in: the channel and the
// frame serials that each frame's JPEG comment carries ("ch=%d serial=%d").
// The padding (a JUNK block, a hole on the card) is skipped, not read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// Where each frame of a clip lies, in order, for a player.
struct SimClipIndex {
    struct Frame {
        long offset = 0; // of the frame's data in the file
        uint32_t size = 0;
    };
    uint32_t us_per_frame = 0; // from the main header
    std::vector<Frame> frames;
};

// 0, or -1 as sim_clip_read.
int sim_clip_index(const std::string &host_path, SimClipIndex *out);
// The data of one frame of the index; false when it cannot be read.
bool sim_clip_frame(const std::string &host_path, const SimClipIndex::Frame &frame, std::vector<uint8_t> *data);
