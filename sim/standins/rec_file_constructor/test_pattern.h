// Test-pattern frames for the file-writer stand-in: colour bars, a bar that
// moves with the frame count, and the channel, time and frame serial as
// text, encoded as baseline JPEG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PatternFrame {
    int width;
    int height;
    std::vector<uint8_t> rgb; // the static bars, drawn once
};

void pattern_init(PatternFrame *p, int width, int height);
// Draws the frame's moving parts over a copy of the bars and encodes it. The
// comment carries "ch=%d serial=%d ts=%lld" for whoever reads the clip.
int pattern_encode(const PatternFrame *p, int ch, int serial, int64_t ts_ms, const std::string &clock_text,
                   std::vector<uint8_t> *jpeg);
