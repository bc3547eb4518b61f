// Clip integrity: an MD5 digest over an AVI clip, keyed with the device
// serial number, stored by the clip writer in the main AVI header
// (dwReserved) next to the serial (dwPaddingGranularity). The same code
// computes the digest for the writer and checks it for the user.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

enum { AVI_DIGEST_SIZE = 16, AVI_MAX_STREAMS = 4 };
// Byte offsets of the two fields in a clip.
enum { AVI_SERIAL_OFFSET = 40, AVI_DIGEST_OFFSET = 72 };

// The device serial number (LoadSerialNumber), used by CheckAviIntegrity.
extern std::atomic<uint32_t> g_dev_serial;

struct AviDigest {
    uint32_t serial;                   // dwPaddingGranularity of the clip
    uint8_t stored[AVI_DIGEST_SIZE];   // dwReserved of the clip
    uint8_t computed[AVI_DIGEST_SIZE]; // the digest the clip should carry
};

// Computes the digest of a clip file (host path) or an in-memory clip.
// 0, -1 when the layout cannot be read, -4 when the RIFF size is 0.
int avi_digest_file(const char *host_path, AviDigest *out);
int avi_digest_buffer(const void *clip, size_t len, AviDigest *out);
// Stores the digest in the clip's header (dwPaddingGranularity must already
// hold the serial). Same results; a file is synced.
int avi_seal_buffer(void *clip, size_t len);
int avi_seal_file(const char *host_path);

// Checks a clip (board path): 0 intact, -1 unreadable or wrong layout, -2 made
// by another device, -3 digest differs, -4 recording not closed.
int CheckAviIntegrity(const char *path);
