// Firmware upload: the archive the phone copied to the SD card is unpacked,
// the model's image checked by its 48-byte header, recorderd told.
#pragma once
#include "platform/web_server.h"

#include <cstddef>
#include <cstdint>

enum { FW_SYNC_WORD = 0x16161616, FW_PART_COUNT = 6 };

// The image header, little-endian, as the file holds it.
struct FwImageHeader {
    uint32_t sync;
    char version[4];
    uint8_t present[FW_PART_COUNT];
    uint8_t filler[2];
    uint32_t length[FW_PART_COUNT];
    uint32_t totallen;
    uint32_t crc;
};
static_assert(sizeof(FwImageHeader) == 48, "image header is 48 bytes");
static_assert(offsetof(FwImageHeader, present) == 8, "part flags at 8");
static_assert(offsetof(FwImageHeader, length) == 16, "part lengths at 16");
static_assert(offsetof(FwImageHeader, totallen) == 40, "total length at 40");
static_assert(offsetof(FwImageHeader, crc) == 44, "CRC at 44");

// Upload results of the reply's errorCode.
enum {
    FW_NO_ARCHIVE = -1,
    FW_NO_IMAGE = -2,
    FW_BAD_IMAGE = -3,
    FW_BAD_SIZE = -4,
};

int fwimage_checker(const char *path, FwImageHeader *header);
uint32_t znt_crc32(uint32_t start, const void *bytes, size_t count);
// The image file of a model (a board path on the SD card root).
const char *znt_firmware_image(int model_id);
// The first ".zip" regular file of the SD card root, in directory order;
// writes its name and returns 1, or 0 (name "") when there is none.
int znt_find_firmware_archive(char *name, size_t size);
// Finds the archive (its name into archive, "" for none), unpacks it and
// checks the image; 0 or one of the codes above.
int znt_upload_check(char *archive, size_t size);
int znt_upload_end(web_connection *conn);
int znt_upload_error(web_connection *conn);
