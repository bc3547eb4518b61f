// camdb_gen: writes a synthetic speed-camera database "rp_cam.idb".
//
//   camdb_gen --out FILE --records N --seed S [--add KIND,SUB,LIMIT,LAT,LON,HEADING,DIST]...
//
// Cameras stand on generated roads, in both directions, with their alert
// points 300-800 m before them; kinds in plausible shares (mostly fixed
// cameras of 30-110 km/h, speed-section pairs, some kind 99). The output
// depends on the seed only. --add puts a camera whose alert point is at
// LAT,LON (degrees), entered on HEADING, with the camera DIST metres further.
#include "ongps_camdb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const double kPi = 3.141592653589793;
// Holds along a meridian; move() shrinks it by the cosine of the latitude for east-west distances.
const double kMetresPerDegree = 111320.0;

// Positions are in degrees; heading is the driving direction in whole degrees, leading from the
// alert point to the camera.
struct Camera {
    int kind, sub, limit;
    double alert_lat, alert_lon;
    int heading;
    double cam_lat, cam_lon;
};

// The point dist metres from (lat, lon) along heading.
void move(double lat, double lon, int heading, double dist, double *out_lat, double *out_lon)
{
    // Heading 0 is north and 90 east, so cos feeds latitude and sin longitude. From latitude 36,
    // 1000 m on heading 90 adds 1000 / (111320 * 0.809) = 0.0111 degrees of longitude and leaves
    // the latitude as it was.
    double h = heading * kPi / 180.0;
    *out_lat = lat + dist * cos(h) / kMetresPerDegree;
    *out_lon = lon + dist * sin(h) / (kMetresPerDegree * cos(lat * kPi / 180.0));
}

Camera camera_before(int kind, int sub, int limit, double cam_lat, double cam_lon, int heading, double lead)
{
    Camera c{kind, sub, limit, 0, 0, heading, cam_lat, cam_lon};
    // The alert point lies behind the camera, so the step goes the opposite way: a camera on
    // heading 90 has its alert point lead metres along 270. The stored heading stays 90.
    move(cam_lat, cam_lon, (heading + 180) % 360, lead, &c.alert_lat, &c.alert_lon);
    return c;
}

// Every draw comes from this one rng in sequence, so adding, dropping or reordering a draw changes
// all the cameras after it for the same seed.
struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }

    // Kind and sub-code of a single camera (section pairs are made apart).
    void kind_of(int *kind, int *sub)
    {
        static const int others[][2] = {{2, 0}, {3, 0}, {4, 0}, {4, 4}, {5, 0}, {6, 0}, {6, 6},
                                        {7, 0}, {46, 0}, {48, 0}, {49, 0}, {50, 0}, {1, 2}, {1, 17}, {1, 18}};
        // Both bounds of pick() are inclusive: 0-69 gives 70 % plain 1/0, 70-79 gives 10 % kind
        // 99, and the remaining 20 % is spread evenly over the table.
        int r = pick(0, 99);
        if (r < 70) {
            *kind = 1, *sub = 0;
        } else if (r < 80) {
            *kind = 99, *sub = pick(0, 3);
        } else {
            const int *o = others[pick(0, (int)(sizeof(others) / sizeof(others[0])) - 1)];
            *kind = o[0], *sub = o[1];
        }
    }

    // One road with cameras along it, in both directions.
    void road(std::vector<Camera> &out, size_t want)
    {
        double lat = uniform(34.5, 38.0), lon = uniform(126.2, 129.4);
        // A multiple of 3, and so is its opposite, because record_of() stores a third of the
        // heading; nothing is lost in that division.
        int heading = pick(0, 119) * 3;
        int stops = pick(3, 12);
        // want caps the size of the whole list, not this road's share, so a road may end before
        // its last stop.
        for (int i = 0; i < stops && out.size() < want; i++) {
            move(lat, lon, heading, uniform(800, 6000), &lat, &lon);
            int dir = pick(0, 1) ? heading : (heading + 180) % 360;
            int limit = pick(3, 11) * 10;
            // A pair needs two free places; with one left, a single camera takes it, so a section
            // is never cut in half.
            if (pick(0, 99) < 8 && out.size() + 2 <= want) {
                // A speed section: its start here, its end a few km on.
                double end_lat, end_lon;
                // Only the end point moves on; the road itself continues from the section's start.
                move(lat, lon, dir, uniform(2000, 8000), &end_lat, &end_lon);
                out.push_back(camera_before(1, 12, limit, lat, lon, dir, uniform(300, 800)));
                out.push_back(camera_before(1, 13, limit, end_lat, end_lon, dir, uniform(300, 800)));
                continue;
            }
            int kind, sub;
            kind_of(&kind, &sub);
            out.push_back(camera_before(kind, sub, limit, lat, lon, dir, uniform(300, 800)));
        }
    }
};

CamDbRecord record_of(const Camera &c)
{
    CamDbRecord r;
    // The struct is written to the file byte for byte, so any byte not set below must still have a
    // fixed value.
    memset(&r, 0, sizeof(r));
    r.nKindCode = (uint8_t)c.kind;
    r.nSubCode = (uint8_t)c.sub;
    r.nRestrictSpeed = (uint8_t)c.limit;
    // Brings any heading into 0-359 before the division, so the result is 0-119 and fits a byte:
    // 359 gives 119, -90 gives 270 and then 90.
    int h3 = ((c.heading % 360) + 360) % 360 / 3;
    r.entry_heading3 = (uint8_t)h3;
    r.cam_heading3 = (uint8_t)h3;
    // camdb_encode() is handed the record with its codes, limit and headings filled in; called
    // earlier it would see zeros there.
    r.alert_lon = camdb_encode(r, CAMDB_ALERT_LON, c.alert_lon);
    r.alert_lat = camdb_encode(r, CAMDB_ALERT_LAT, c.alert_lat);
    r.cam_lon = camdb_encode(r, CAMDB_CAM_LON, c.cam_lon);
    r.cam_lat = camdb_encode(r, CAMDB_CAM_LAT, c.cam_lat);
    r.flag = 0;
    return r;
}

bool parse_add(const char *text, Camera *c)
{
    double lat, lon, dist;
    int kind, sub, limit, heading;
    if (sscanf(text, "%d,%d,%d,%lf,%lf,%d,%lf", &kind, &sub, &limit, &lat, &lon, &heading, &dist) != 7)
        return false;
    // The three codes end up in single bytes in record_of(), where a larger value would wrap.
    if (kind < 0 || kind > 255 || sub < 0 || sub > 255 || limit < 0 || limit > 255 || fabs(lat) > 90 ||
        fabs(lon) > 180 || dist < 0)
        return false;
    heading = ((heading % 360) + 360) % 360;
    *c = Camera{kind, sub, limit, lat, lon, heading, 0, 0};
    move(lat, lon, heading, dist, &c->cam_lat, &c->cam_lon);
    return true;
}

int usage(void)
{
    fprintf(stderr, "usage: camdb_gen --out FILE --records N --seed S [--add KIND,SUB,LIMIT,LAT,LON,HEADING,DIST]...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string out;
    // -1 marks the option as not given, since 0 is a valid count that leaves just the --add
    // cameras.
    long records = -1;
    unsigned long seed = 1;
    std::vector<Camera> added;
    for (int i = 1; i < argc; i++) {
        std::string k = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char *v = argv[++i];
        char *end = nullptr;
        if (k == "--out") {
            out = v;
        } else if (k == "--records") {
            records = strtol(v, &end, 10);
            if (*end || records < 0 || records > 10000000)
                return usage();
        } else if (k == "--seed") {
            seed = strtoul(v, &end, 10);
            if (*end)
                return usage();
        } else if (k == "--add") {
            Camera c;
            if (!parse_add(v, &c))
                return usage();
            added.push_back(c);
        } else {
            return usage();
        }
    }
    if (out.empty() || records < 0)
        return usage();
    std::vector<Camera> cams;
    Generator g((unsigned)seed);
    while (cams.size() < (size_t)records)
        g.road(cams, (size_t)records);
    // Added after the random cameras, so they neither count towards --records nor disturb the
    // draws.
    cams.insert(cams.end(), added.begin(), added.end());
    std::vector<CamDbRecord> recs;
    for (const Camera &c : cams)
        recs.push_back(record_of(c));
    // The reader's search needs the records by alert-point latitude.
    std::stable_sort(recs.begin(), recs.end(), [](const CamDbRecord &a, const CamDbRecord &b) {
        // Compares latitudes as read back from the records; equal ones keep their order, generated
        // cameras before added ones.
        return camdb_decode(a, CAMDB_ALERT_LAT) < camdb_decode(b, CAMDB_ALERT_LAT);
    });
    CamDbHeader h;
    memset(&h, 0, sizeof(h));
    h.count = (uint32_t)recs.size();
    // The remainder keeps the text to at most nine characters: seed 123456789 becomes G23456789.
    snprintf(h.version, sizeof(h.version), "G%lu", seed % 100000000UL);
    // Written beside the target and renamed once complete, so a failed write leaves an existing
    // file as it was.
    std::string tmp = out + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) {
        perror(tmp.c_str());
        return 1;
    }
    bool ok = fwrite(&h, sizeof(h), 1, f) == 1 &&
              (recs.empty() || fwrite(recs.data(), sizeof(CamDbRecord), recs.size(), f) == recs.size());
    // fclose stands first so that it runs even after a failed write; it can also report errors
    // from data still buffered.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), out.c_str()) != 0) {
        perror(out.c_str());
        remove(tmp.c_str());
        return 1;
    }
    printf("camdb_gen: %zu records, version %.12s, in %s\n", recs.size(), h.version, out.c_str());
    return 0;
}
