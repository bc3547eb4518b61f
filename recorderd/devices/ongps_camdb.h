// The speed-camera database file "rp_cam.idb": header, 22-byte records and
// the coordinate masking that the reader and the database tool share.
#pragma once
#include <cstddef>
#include <cstdint>

enum { CAMDB_HEADER_SIZE = 20, CAMDB_RECORD_SIZE = 22, CAMDB_VERSION_LEN = 12 };

#pragma pack(push, 1)
struct CamDbHeader {
    uint32_t count;
    char version[CAMDB_VERSION_LEN];
    uint8_t reserved[4];
};
struct CamDbRecord {
    uint8_t nKindCode;
    uint8_t nSubCode;
    uint8_t nRestrictSpeed;
    uint8_t entry_heading3; // heading / 3
    int32_t alert_lon;      // 1/36000 degree, masked
    int32_t alert_lat;
    uint8_t cam_heading3;
    int32_t cam_lon;
    int32_t cam_lat;
    uint8_t flag;
};
#pragma pack(pop)
static_assert(sizeof(CamDbHeader) == CAMDB_HEADER_SIZE, "database header is 20 bytes");
static_assert(sizeof(CamDbRecord) == CAMDB_RECORD_SIZE, "database record is 22 bytes");
static_assert(offsetof(CamDbRecord, alert_lon) == 4 && offsetof(CamDbRecord, alert_lat) == 8, "alert point");
static_assert(offsetof(CamDbRecord, cam_heading3) == 12 && offsetof(CamDbRecord, cam_lon) == 13, "camera point");
static_assert(offsetof(CamDbRecord, cam_lat) == 17 && offsetof(CamDbRecord, flag) == 21, "camera point");

// Which coordinate word of a record.
enum CamDbCoord { CAMDB_ALERT_LON, CAMDB_ALERT_LAT, CAMDB_CAM_LON, CAMDB_CAM_LAT };

// The addend stored on top of a coordinate word (from the record's own
// one-byte fields).
int32_t camdb_mask(const CamDbRecord &r, CamDbCoord which);
// Coordinate in degrees <-> stored word (masked units of 1/36000 degree).
int32_t camdb_encode(const CamDbRecord &r, CamDbCoord which, double degrees);
// Unmasked coordinate in arc-seconds.
double camdb_decode(const CamDbRecord &r, CamDbCoord which);
