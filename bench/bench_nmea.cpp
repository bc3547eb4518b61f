// NMEA to records: the receiver's whole parse (assembly, checksum, fields,
// jump filter, distance and record) against a loop that only splits lines
// and checks their checksums. The ratio of the two is the cost of the parse.
#include "bench_report.h"
#include "devices.h"
#include "zv_gps_distance.h"
#include "zv_gps_thr.h"
#include "zv_gps_time.h"

#include <chrono>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns a synthetic minute of GPS sentences into two timings. A body is framed with a dollar sign
// and the XOR of its characters, 180 such sentences form the drive, and both benchmarks consume
// that same text. The split loop stores its seconds per iteration under a shared key that the full
// parse reads for its ratio, so the split has to run earlier in the same process. One iteration is
// the whole minute, not one sentence.
std::string nmea(const std::string &body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= (unsigned char)c;
    char tail[8];
    snprintf(tail, sizeof(tail), "*%02X\r\n", sum);
    return "$" + body + tail;
}

// One minute of a drive: GGA, GSV and RMC each second.
std::string drive()
{
    std::string out;
    for (int s = 0; s < 60; ++s) {
        char t[16], lat[16];
        snprintf(t, sizeof(t), "0800%02d.00", s);
        // Each second adds 0.0009 minutes of latitude, about 1.7 m, so the position creeps from
        // 3730.0000 to 3730.0531.
        snprintf(lat, sizeof(lat), "3730.%04d", s * 9);
        out += nmea(std::string("GPGGA,") + t + "," + lat + ",N,12700.0000,E,1,08,0.9,45.0,M,20.0,M,,");
        out += nmea("GPGSV,1,1,04,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");
        out += nmea(std::string("GPRMC,") + t + ",A," + lat + ",N,12700.0000,E,32.4,45.0,151225,,,A");
    }
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SplitAndCheck(benchmark::State &state)
{
    std::string text = drive();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int good = 0;
        size_t at = 0;
        char line[GPS_LINE_MAX];
        while (at < text.size()) {
            // Every sentence from drive ends with a newline, so the search succeeds; n counts that
            // newline, and n plus the terminator must fit in GPS_LINE_MAX.
            size_t end = text.find('\n', at);
            size_t n = end - at + 1;
            memcpy(line, text.data() + at, n);
            line[n] = 0;
            good += nmea_checksum_ok(line);
            at = end + 1;
        }
        benchmark::DoNotOptimize(good);
    }
    bench_baselines()["split_and_check_s"] = bench_seconds_per_iteration(state, seconds_since(t0));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_SplitAndCheck);

void BM_NmeaToRecords(benchmark::State &state)
{
    std::string text = drive();
    tarnel_t *ctx = top_ctrl_context_init();
    ctx->gps_enable = 1;
    zvOnceGPStoRTCSync = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each iteration replays the same minute, so state from the previous replay is cleared
        // first; otherwise time and position would step back to the start in mid-stream.
        // link_state is set after the reset so that the reset cannot undo it.
        gps_state_reset();
        gps_distance_reset();
        g_gps.link_state = 1;
        zvOnceGPStoRTCSync = 0;
        ctx->p_gps_data->text_len = 0;
        for (unsigned char c : text)
            gps_assemble_byte(ctx, &g_gps.as, c, 1, 1);
        benchmark::DoNotOptimize(ctx->gps_distance.load());
    }
    bench_report(state, 1e6 * bench_seconds_per_iteration(state, seconds_since(t0)),
                 1e6 * bench_baselines()["split_and_check_s"], "us");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    top_ctrl_context_free(ctx);
}
BENCHMARK(BM_NmeaToRecords);

} // namespace

BENCHMARK_MAIN();
