// The speed-camera engine per GPS fix on a 50,000-record database, against
// a linear scan of every record with the local distance (goal: at most
// 50 us per fix).
#include "bench_report.h"
#include "ongps_camdb.h"
#include "ongps_engine.h"
#include "zv_geodesy.h"

#include <chrono>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes a synthetic camera database to a temporary file, then moves a simulated car north along
// longitude 127 and times what each fix costs. One benchmark goes through the engine, from an RMC
// sentence to the display list; the other decodes and measures every record in memory. The scan
// leaves its seconds per fix in the shared baselines, where the engine run reads them for its
// ratio.
const int kRecords = 50000;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string make_database(std::vector<CamDbRecord> *out)
{
    std::vector<CamDbRecord> recs;
    for (int i = 0; i < kRecords; i++) {
        CamDbRecord r;
        memset(&r, 0, sizeof(r));
        r.nKindCode = 1;
        r.nRestrictSpeed = 60;
        r.entry_heading3 = (uint8_t)((i * 7) % 120);
        r.cam_heading3 = r.entry_heading3;
        // Latitude climbs evenly from 33.0 to just under 38.5 while longitude cycles through 1000
        // values between 126.0 and 129.33, which spreads the records over an area. Record 1 lands
        // at about 33.00011, 126.12333.
        double lat = 33.0 + 5.5 * i / kRecords, lon = 126.0 + (i * 37 % 1000) / 300.0;
        r.alert_lat = camdb_encode(r, CAMDB_ALERT_LAT, lat);
        r.alert_lon = camdb_encode(r, CAMDB_ALERT_LON, lon);
        r.cam_lat = camdb_encode(r, CAMDB_CAM_LAT, lat + 0.004);
        r.cam_lon = camdb_encode(r, CAMDB_CAM_LON, lon);
        recs.push_back(r);
    }
    // The process id keeps concurrent runs apart; the caller has to unlink the file.
    std::string path = "/tmp/bench_rp_cam_" + std::to_string(getpid()) + ".idb";
    FILE *f = fopen(path.c_str(), "wb");
    CamDbHeader h;
    memset(&h, 0, sizeof(h));
    h.count = kRecords;
    fwrite(&h, sizeof(h), 1, f);
    fwrite(recs.data(), sizeof(CamDbRecord), recs.size(), f);
    fclose(f);
    *out = recs;
    return path;
}

std::string rmc(double lat, double lon)
{
    char buf[160];
    // Degrees and minutes share one field: 36.5 becomes 3630.0000, and the zero-padded width of 7
    // keeps two minute digits, as in 05.0000.
    snprintf(buf, sizeof(buf), "$GPRMC,080000.00,A,%02d%07.4f,N,%03d%07.4f,E,43.2,0.0,151225,,,A*00", (int)lat,
             (lat - (int)lat) * 60, (int)lon, (lon - (int)lon) * 60);
    return buf;
}

void BM_EngineFix(benchmark::State &state)
{
    std::vector<CamDbRecord> recs;
    std::string path = make_database(&recs);
    InitializeLib(path.c_str());
    double lat = 36.0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::string s = rmc(lat, 127.0);
        double lon, la;
        int course, speed, status;
        if (ParseRMC(&s[0], &lon, &la, &course, &speed, &status)) {
            int k, sub;
            GetSoundReleaseInfo(&k, &sub);
            OnGpsDisplay list[ONGPS_SLOTS];
            int limit;
            double d;
            benchmark::DoNotOptimize(GetDisplayInfo(list, &k, &sub, &limit, &d, lon, la));
        }
        lat += 22.0 / 111320; // 80 km/h, one fix a second
        // Wrapping after about 10,100 fixes keeps the car within the latitudes the database
        // covers, however many iterations run.
        if (lat > 38.0)
            lat = 36.0;
    }
    bench_report(state, 1e6 * bench_seconds_per_iteration(state, seconds_since(t0)),
                 1e6 * bench_baselines()["linear_scan_s"], "us", "figure <= 50");
    unlink(path.c_str());
}

void BM_LinearScanFix(benchmark::State &state)
{
    std::vector<CamDbRecord> recs;
    std::string path = make_database(&recs);
    // The scan works on the records in memory, so the file can go at once.
    unlink(path.c_str());
    double lat = 36.0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int near = 0;
        for (const CamDbRecord &r : recs) {
            // Decoded values are divided by 3600 to give degrees, the unit of lat and 127.0;
            // longitude is passed before latitude.
            double d = GetLocalDistance(camdb_decode(r, CAMDB_ALERT_LON) / 3600, camdb_decode(r, CAMDB_ALERT_LAT) / 3600,
                                        127.0, lat);
            near += d < 50.0;
        }
        benchmark::DoNotOptimize(near);
        lat += 22.0 / 111320;
    }
    bench_baselines()["linear_scan_s"] = bench_seconds_per_iteration(state, seconds_since(t0));
}
// The baseline runs first.
BENCHMARK(BM_LinearScanFix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFix)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
