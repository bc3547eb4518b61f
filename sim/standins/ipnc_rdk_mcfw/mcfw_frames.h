// The simulated framework's memory: the AV data region with a ring of JPEG
// frames per stream code, and two luma planes for plate requests, all in
// the file that stands in for physical memory.
//
// Physical layout (from PLAT_PHYS_BASE):
//   + 0                 AV region: 4 stream codes x 16 slots x 128 KB
//   + MCFW_AV_SIZE      luma plane A, 1920 x 1080 bytes (page-aligned)
//   + ... + 2076672     luma plane B (the plane size rounded to a page)
// Frames are numbered from 1 at 30 per second since start; a frame is
// encoded when first asked for (its picture depends only on its serial).
#pragma once
#include "marlo_msg.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

enum {
    MCFW_STREAMS = 4,
    MCFW_RING = 16,
    MCFW_SLOT = 128 * 1024,
    MCFW_AV_SIZE = MCFW_STREAMS * MCFW_RING * MCFW_SLOT,
    MCFW_LUMA_W = 1920,
    MCFW_LUMA_H = 1080,
    MCFW_REAR_W = 1280,
    MCFW_REAR_H = 720,
    MCFW_FRAME_W = 640,
    MCFW_FRAME_H = 360,
    // Results of the lock command.
    MCFW_RET_OVERWRITE = -99,
    MCFW_RET_NO_MEM = -100,
    MCFW_RET_ERROR_OP = -101,
};

// Creates the memory file and maps it. Returns 0 or -1.
int mcfw_frames_open(void);
// Physical address of the AV region.
unsigned long mcfw_region_phys(void);
// Marks a stream code as delivering no frames.
void mcfw_stream_dead(int code);
// Starts the frame clock (frames exist from now on).
void mcfw_frames_start(void);
// Newest serial of a stream code, or -1 when it has none.
int32_t mcfw_current_serial(int code);
// Fills the descriptor of frame `serial` of a stream code, encoding it when
// needed; lock > 0 also locks it, lock < 0 releases it. Returns 0 or a lock
// result code.
int mcfw_frame(int code, int32_t serial, int lock, AVFrameDesc &d);
// Rear luma planes are 1920 x 1080 when on, else 1280 x 720.
void mcfw_rear_fullhd(bool on);
// Renders the next luma plane of a camera; its physical address, size and
// capture time are returned.
unsigned long mcfw_luma_next(int ch, int *width, int *height, time_t *capture);
