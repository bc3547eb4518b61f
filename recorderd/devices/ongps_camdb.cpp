/*
 * Masks and unmasks camera coordinates with an addend built from the record's own speed and
 * heading bytes, which must therefore be final before camdb_encode runs.
 */
#include "ongps_camdb.h"

#include <cmath>

int32_t camdb_mask(const CamDbRecord &r, CamDbCoord which)
{
    int limit = r.nRestrictSpeed, entry = r.entry_heading3, cam = r.cam_heading3;
    switch (which) {
    case CAMDB_ALERT_LON:
        return 7 * limit + 3 * entry;
    case CAMDB_ALERT_LAT:
        return 11 * entry + 5 * limit;
    case CAMDB_CAM_LON:
        return 13 * cam + 2 * limit;
    default:
        return 9 * cam + 6 * entry;
    }
}

int32_t camdb_encode(const CamDbRecord &r, CamDbCoord which, double degrees)
{
    return (int32_t)std::lround(degrees * 36000.0) + camdb_mask(r, which);
}

double camdb_decode(const CamDbRecord &r, CamDbCoord which)
{
    int32_t word = which == CAMDB_ALERT_LON  ? r.alert_lon
                   : which == CAMDB_ALERT_LAT ? r.alert_lat
                   : which == CAMDB_CAM_LON   ? r.cam_lon
                                              : r.cam_lat;
    // 36000 units per degree over 10 gives arc-seconds: an unmasked 36000 is one degree, returned
    // as 3600.0.
    return ((double)word - camdb_mask(r, which)) / 10.0;
}
