// Speed-camera databases written with the reader's own record code, and a
// vehicle that drives through them sentence by sentence.
#pragma once
#include <gtest/gtest.h>

#include "ongps_camdb.h"
#include "ongps_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct TestCamera {
    int kind, sub, limit;
    double alert_lat, alert_lon;
    int heading;
    double cam_lat, cam_lon;
};

const double kTestMetresPerDegree = 111319.49;

// A camera whose alert point is at (lat, lon), entered northwards (or on
// heading), the camera dist metres on along that heading (plane of degrees).
inline TestCamera camera_at(int kind, int sub, int limit, double lat, double lon, double dist, int heading = 0)
{
    double h = heading * M_PI / 180;
    return TestCamera{kind,
                      sub,
                      limit,
                      lat,
                      lon,
                      heading,
                      lat + dist * cos(h) / kTestMetresPerDegree,
                      lon + dist * sin(h) / kTestMetresPerDegree};
}

inline CamDbRecord test_record(const TestCamera &c)
{
    CamDbRecord r;
    memset(&r, 0, sizeof(r));
    r.nKindCode = (uint8_t)c.kind;
    r.nSubCode = (uint8_t)c.sub;
    r.nRestrictSpeed = (uint8_t)c.limit;
    r.entry_heading3 = r.cam_heading3 = (uint8_t)(c.heading / 3);
    r.alert_lon = camdb_encode(r, CAMDB_ALERT_LON, c.alert_lon);
    r.alert_lat = camdb_encode(r, CAMDB_ALERT_LAT, c.alert_lat);
    r.cam_lon = camdb_encode(r, CAMDB_CAM_LON, c.cam_lon);
    r.cam_lat = camdb_encode(r, CAMDB_CAM_LAT, c.cam_lat);
    return r;
}

// Writes the database (records in the given order; count as stated, or the
// number of records when negative).
inline void write_camdb(const std::string &path, const std::vector<TestCamera> &cams, long count = -1,
                        const char *version = "T1")
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    CamDbHeader h;
    memset(&h, 0, sizeof(h));
    h.count = (uint32_t)(count < 0 ? (long)cams.size() : count);
    memcpy(h.version, version, std::min(strlen(version), sizeof(h.version)));
    fwrite(&h, sizeof(h), 1, f);
    for (const TestCamera &c : cams) {
        CamDbRecord r = test_record(c);
        fwrite(&r, sizeof(r), 1, f);
    }
    fclose(f);
}

// Filler cameras spread in latitude far east of the test road (lon 130).
inline std::vector<TestCamera> filler(int n, double lat0, double lat1)
{
    std::vector<TestCamera> v;
    for (int i = 0; i < n; i++) {
        double lat = lat0 + (lat1 - lat0) * i / (n > 1 ? n - 1 : 1);
        v.push_back(camera_at(1, 0, 60, lat, 130.0, 500));
    }
    return v;
}

inline std::string rmc(double lat, double lon, double kmh, int course, char status = 'A', const char *talker = "GP")
{
    char la[32], lo[32], buf[160];
    double a = fabs(lat), o = fabs(lon);
    snprintf(la, sizeof(la), "%02d%07.4f,%c", (int)a, (a - (int)a) * 60, lat < 0 ? 'S' : 'N');
    snprintf(lo, sizeof(lo), "%03d%07.4f,%c", (int)o, (o - (int)o) * 60, lon < 0 ? 'W' : 'E');
    snprintf(buf, sizeof(buf), "$%sRMC,080000.00,%c,%s,%s,%.2f,%d.0,151225,,,A*00\r\n", talker, status, la, lo,
             kmh / 1.852, course);
    return buf;
}

// One fix as the alert thread hands it over: -1 when ParseRMC refused it,
// else the display result; released gets the release report.
struct FixResult {
    int result = -1;
    int released = 0, rel_kind = 0, rel_sub = 0;
    int kind = 0, sub = 0, limit = 0;
    double distance = 0;
    OnGpsDisplay first{};
};

inline FixResult fix_at(double lat, double lon, double kmh, int course)
{
    FixResult f;
    std::string s = rmc(lat, lon, kmh, course);
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back(0);
    double plon, plat;
    int pcourse, pspeed, status;
    if (ParseRMC(buf.data(), &plon, &plat, &pcourse, &pspeed, &status) != 1)
        return f;
    f.released = GetSoundReleaseInfo(&f.rel_kind, &f.rel_sub);
    OnGpsDisplay list[ONGPS_SLOTS];
    memset(list, 0, sizeof(list));
    f.result = GetDisplayInfo(list, &f.kind, &f.sub, &f.limit, &f.distance, plon, plat);
    f.first = list[0];
    return f;
}

// Drives north along lon from lat0 in steps of metres.
inline std::vector<FixResult> drive_north(double lat0, double lon, int steps, double metres, double kmh,
                                          int course = 0)
{
    std::vector<FixResult> out;
    for (int i = 0; i < steps; i++)
        out.push_back(fix_at(lat0 + i * metres / kTestMetresPerDegree, lon, kmh, course));
    return out;
}
