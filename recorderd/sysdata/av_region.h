// The AV data region: the media framework's encoded frames, mapped once and
// read in place. Frames are found, locked and released over the request
// channel; the reader hands out addresses inside the region.
#pragma once
#include <cstdint>

// The frame record the reader fills (the caller zeroes it first; each
// operation fills only the words its type names).
enum {
    AVF_SERIAL = 0, // frame serial
    AVF_LENGTH = 1, // frame field; the block length of a header copy
    AVF_VALUE = 5,  // command 8's reply for type 24
    AVF_TIME = 7,   // frame time stamp
    AVF_WORDS = 13,
};
struct AVFrameInfo {
    int32_t word[AVF_WORDS];
    uint8_t *addr; // the frame in the region, or a header buffer
};

enum {
    AV_HEADER_SIZE = 256,
    AV_ERR_BAD_SERIAL = -100,
    AV_ERR_OVERWRITE = -102,
    AV_ERR_NO_MEM = -103,
    AV_ERR_NOT_MAPPED = -104,
    AV_ERR_BAD_TYPE = -200,
    AV_ERR_UNKNOWN = -400,
};

int MarloDrv_MapAVRegion(void);
int MarloDrv_UnmapAVRegion(void);
int MarloDrv_GetAVData(unsigned type, int serial, AVFrameInfo *out);
// Maps len bytes at a physical address through the contiguous-memory
// driver; null after logging. Undo with plat_phys_unmap.
void *MarloDrv_MapPhys(unsigned phys, int len);
