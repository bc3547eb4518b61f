// The clip integrity digest: MD5 over an AVI clip in the order the integrity
// check defines, with the fields known only at the end hashed last, mixed
// with the device text. The check and every clip writer use this one
// function, so they can never disagree.
#pragma once
#include <cstdint>

enum {
    ZV_DIGEST_SIZE = 16,
    ZV_AVI_MAX_STREAMS = 4,
    ZV_AVI_PAD_BLOCK = 1328, // after the last stream list, up to "LIST" of movi
    ZV_AVI_OFS_SERIAL = 40,  // avih.dwPaddingGranularity
    ZV_AVI_OFS_DIGEST = 72,  // avih.dwReserved
};

// Results besides 0.
enum {
    ZV_AVI_BAD_LAYOUT = -1,   // not readable in the expected layout
    ZV_AVI_BAD_SERIAL = -2,   // another device's serial (only with expect_serial)
    ZV_AVI_NOT_CLOSED = -4,   // RIFF size 0: the recording was not closed
    ZV_AVI_CANNOT_OPEN = -5,
};

struct ZvAviDigest {
    uint32_t serial;                // avih.dwPaddingGranularity
    uint8_t stored[ZV_DIGEST_SIZE]; // avih.dwReserved as found
    uint8_t digest[ZV_DIGEST_SIZE]; // the computed digest, mixed with the device text
};

// Computes the digest of the clip at path (a host path). With expect_serial
// a clip of another device stops the walk with ZV_AVI_BAD_SERIAL.
int zv_avi_digest(const char *path, const uint32_t *expect_serial, ZvAviDigest *out);
