// A speed-camera database "rp_cam.idb" of any content (it comes from the
// card): the reader, then a drive past its first record's alert point
// through the window, the slots and the announcements.
#include "fuzz_board.h"

#include "ongps_camdb.h"
#include "ongps_engine.h"

#include "platform/board_path.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// One fix as the alert thread hands it over.
void fix_at(double lat, double lon, double kmh, int course)
{
    char la[32], lo[32], s[160];
    double a = fabs(lat), o = fabs(lon);
    snprintf(la, sizeof(la), "%02d%07.4f,%c", (int)a % 100, (a - (int)a) * 60, lat < 0 ? 'S' : 'N');
    snprintf(lo, sizeof(lo), "%03d%07.4f,%c", (int)o % 1000, (o - (int)o) * 60, lon < 0 ? 'W' : 'E');
    snprintf(s, sizeof(s), "$GPRMC,080000.00,A,%s,%s,%.2f,%d.0,151225,,,A*00\r\n", la, lo, kmh / 1.852, course);
    double plon, plat;
    int pcourse, pspeed, status, kind, sub, limit;
    if (ParseRMC(s, &plon, &plat, &pcourse, &pspeed, &status) != 1)
        return;
    GetSoundReleaseInfo(&kind, &sub);
    OnGpsDisplay list[ONGPS_SLOTS];
    double distance = 0;
    GetDisplayInfo(list, &kind, &sub, &limit, &distance, plon, plat);
    GetSoundNotiInfo(&kind, &sub, &limit);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = board_path("/mnt/nand/rp_cam.idb");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), (std::streamsize)size);
    }
    if (InitializeLib(path.c_str()) != 1)
        return 0;
    GetDBVersion();
    double lat = 37.5, lon = 127.0;
    if (size >= CAMDB_HEADER_SIZE + CAMDB_RECORD_SIZE) {
        CamDbRecord r;
        memcpy(&r, data + CAMDB_HEADER_SIZE, sizeof(r));
        double la = camdb_decode(r, CAMDB_ALERT_LAT), lo = camdb_decode(r, CAMDB_ALERT_LON);
        if (std::isfinite(la) && std::isfinite(lo) && fabs(la) < 90 && fabs(lo) < 180)
            lat = la, lon = lo;
    }
    for (int i = -4; i <= 4; ++i)
        fix_at(lat + i * 0.0005, lon, 60, 0);
    return 0;
}
