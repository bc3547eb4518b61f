// A playable MJPEG AVI clip written frame by frame: RIFF/AVI with hdrl
// (avih, one video strl), a JUNK block so the movie list starts where the
// integrity check expects it, movi and idx1. The header fields known only at
// the end are patched when the clip is closed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct AviIndexEntry {
    uint32_t offset; // from the "movi" identifier
    uint32_t size;
};

struct AviClip {
    FILE *f = nullptr;
    std::string path; // host path
    int width = 0;
    int height = 0;
    int fps = 30;
    uint32_t serial = 0;
    uint32_t movi_bytes = 4; // "movi" and the chunks after it
    uint32_t max_frame = 0;
    std::vector<AviIndexEntry> index;
};

// Creates the file (and its folder) and writes the header. Returns 0 or -1.
int avi_open(AviClip *clip, const std::string &host_path, int width, int height, int fps, uint32_t device_serial);
int avi_add_frame(AviClip *clip, const std::vector<uint8_t> &jpeg);
// Pads the movie list to min_size bytes of file, writes the index, patches
// the header and, with digest, stores the integrity digest. Returns 0 or -1.
int avi_close(AviClip *clip, bool digest, long min_size);
