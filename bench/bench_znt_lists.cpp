// zntserver's recording lists on a card of about 3,400 sparse clips:
// - the flat clip-list reply over loopback against `ls -f` of the three
//   recording folders (goal: no slower);
// - the start scan against `find` of the same folders;
// - the settings document while a large clip downloads against idle (goal:
//   within 2x).
#include "bench_report.h"
#include "platform/board_path.h"
#include "platform/web_server.h"
#include "znt_dispatch.h"
#include "znt_list.h"
#include "zntserver.h"

#include <chrono>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Has to stay at or below 3,600 for the clip names to differ: minute and second are built from i %
// 60 and i / 60, which repeat after 3,600 values.
const int kClips = 3400;
// Apparent size only. At 60 MiB each the clips add up to about 199 GiB, which is why they must be
// sparse.
const off_t kClipSize = 60 << 20;

// A board tree whose first card holds the clips (sparse files), and a 256 MB
// clip to download.
struct Card {
    std::string root;
    Card()
    {
        const char *tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zntlists.XXXXXX";
        root = mkdtemp(&tmpl[0]);
        // The root is set before the state is initialised and before any folder path is asked for,
        // so the clips land in the temporary tree that the destructor removes.
        setenv("CBB_ROOT", root.c_str(), 1);
        znt_init_state();
        snprintf(g_znt.rec_folder[1], sizeof g_znt.rec_folder[1], "%s", "/mnt/mmc/EventMovie");
        for (int t = 0; t < ZNT_TYPES; ++t)
            system(("mkdir -p '" + znt_rec_folder_path(t) + "'").c_str());
        static const char *const prefix[] = {"alwa", "event", "motion"};
        for (int i = 0; i < kClips; ++i) {
            // Of every ten clips seven go to type 0, two to type 1 and one to type 2: 2,380, 680
            // and 340 of the 3,400.
            int t = i % 10 < 7 ? 0 : (i % 10 < 9 ? 1 : 2);
            char name[64];
            // The name is made from i alone, so every run gets the same card. For i = 61: type 0,
            // month 2, day 6, 13:01:01 and 'R', giving alwa_20250206_130101_R.avi. Days stop at
            // 28, so each date exists in every month.
            snprintf(name, sizeof name, "%s_2025%02d%02d_%02d%02d%02d_%c.avi", prefix[t], 1 + i % 12, 1 + i % 28,
                     i % 24, i % 60, (i / 60) % 60, i % 2 ? 'R' : 'F');
            make_file(znt_rec_folder_path(t) + "/" + name, kClipSize);
        }
        make_file(root + "/mnt/mmc/big.avi", 256 << 20);
        znt_lists_create();
    }
    static void make_file(const std::string &path, off_t size)
    {
        // ftruncate sets the length without writing data, so the file takes next to no disk space
        // and reads back as zeros.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0 && ftruncate(fd, size) == 0)
            close(fd);
    }
    // Quoted for the shell, as the result is pasted into the ls and find command lines.
    std::string folders() const
    {
        return "'" + znt_rec_folder_path(0) + "' '" + znt_rec_folder_path(1) + "' '" + znt_rec_folder_path(2) + "'";
    }
    ~Card() { system(("rm -rf '" + root + "'").c_str()); }
};

// Built on first use, shared by all benchmarks of the run and removed at exit. Benchmarks call it
// before they start their clock, so making the files is not timed.
Card &card()
{
    static Card c;
    return c;
}

size_t drain(int fd)
{
    // On the heap: static TLS would come out of every server thread's stack.
    std::vector<char> buf(1 << 16);
    size_t total = 0;
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0)
        total += static_cast<size_t>(n);
    return total;
}

// Reads the output to its end, so the command never stalls on a full pipe, then pclose waits for
// it to exit. The time therefore covers starting the shell and the command as well as the listing.
size_t run_command(const std::string &cmd)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return 0;
    size_t n = drain(fileno(p));
    pclose(p);
    return n;
}

struct Server {
    web_server *srv = nullptr;
    int port = 0;
    std::atomic<bool> run{true};
    std::thread poller;
    Server()
    {
        srv = web_create_server(nullptr, znt_http_event_handler);
        web_set_option(srv, "listening_port", "127.0.0.1:0");
        // Maps /sdcard/ to the card's mount folder, which makes big.avi reachable as
        // /sdcard/big.avi.
        web_set_option(srv, "url_rewrites", ("/sdcard/=" + card().root + "/mnt/mmc/").c_str());
        web_set_uri_filter(srv, znt_claims_uri);
        if (web_start_server(srv))
            return;
        std::string bound = web_get_option(srv, "listening_port");
        // The kernel chose the port, so it is taken from the text after the last colon once the
        // server has started.
        port = std::stoi(bound.substr(bound.rfind(':') + 1));
        poller = std::thread([this] {
            while (run)
                web_poll_server(srv, 50);
        });
    }
    ~Server()
    {
        // The poller must have left web_poll_server for good before the server is destroyed.
        run = false;
        if (poller.joinable())
            poller.join();
        web_destroy_server(&srv);
    }
    // Opens a new connection for every request, so connecting is part of the measured time.
    // Returns the bytes of the reply with its header, or 0 if the request could not be sent.
    size_t get(const std::string &uri) const
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string req = "GET " + uri + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        size_t got = 0;
        if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
            write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size()))
            got = drain(fd);
        close(fd);
        return got;
    }
};

using Clock = std::chrono::steady_clock;

// Seconds per iteration of the loop started at t0.
double per_iteration(const benchmark::State &state, Clock::time_point t0)
{
    return bench_seconds_per_iteration(state, std::chrono::duration<double>(Clock::now() - t0).count());
}

void BM_LsOfTheFolders(benchmark::State &state)
{
    std::string cmd = "ls -f " + card().folders();
    auto t0 = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(run_command(cmd));
    // Kept for BM_FileListReply, which must run later in the same process; benchmarks run in the
    // order they are registered. The library may call this function several times with growing
    // iteration counts, and the last call's figure stays.
    bench_baselines()["ls_s"] = per_iteration(state, t0);
}
BENCHMARK(BM_LsOfTheFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileListReply(benchmark::State &state)
{
    znt_lists_scan_all();
    Server s;
    auto t0 = Clock::now();
    // At least 30 bytes per clip, 102,000 in all, are expected. A clip name such as
    // alwa_20250206_130101_R.avi already has 26 characters, so a reply that lacks many clips falls
    // below that.
    for (auto _ : state)
        if (s.get("/makefilelist.xml") < static_cast<size_t>(kClips) * 30)
            state.SkipWithError("short list");
    bench_report(state, 1e3 * per_iteration(state, t0), 1e3 * bench_baselines()["ls_s"], "ms", "ratio <= 1");
}
BENCHMARK(BM_FileListReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindOfTheFolders(benchmark::State &state)
{
    std::string cmd = "find " + card().folders();
    auto t0 = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(run_command(cmd));
    // The reference for BM_StartScan, which is registered after this one for that reason.
    bench_baselines()["find_s"] = per_iteration(state, t0);
}
BENCHMARK(BM_FindOfTheFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartScan(benchmark::State &state)
{
    // Makes the card before the clock starts.
    card();
    auto t0 = Clock::now();
    for (auto _ : state)
        znt_lists_scan_all();
    bench_report(state, 1e3 * per_iteration(state, t0), 1e3 * bench_baselines()["find_s"], "ms");
    state.counters["clips"] = g_znt_lists.merged->count;
}
BENCHMARK(BM_StartScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the settings request with or without a second client that downloads big.avi over and over.
// The idle run stores its time as the baseline, so it has to be registered ahead of the download
// run.
void settings_document(benchmark::State &state, bool downloading)
{
    card();
    Server s;
    std::atomic<bool> busy{downloading};
    // When idle, busy is false from the start and the thread ends without a request.
    std::thread dl([&] {
        while (busy)
            s.get("/sdcard/big.avi");
    });
    auto t0 = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.get("/get_config.xml"));
    // Taken before the join, which waits for the download under way to finish and would otherwise
    // be added to the result.
    const double each = per_iteration(state, t0);
    busy = false;
    dl.join();
    if (!downloading)
        bench_baselines()["settings_idle_s"] = each;
    else
        bench_report(state, 1e6 * each, 1e6 * bench_baselines()["settings_idle_s"], "us", "ratio <= 2");
}

void BM_SettingsDocumentIdle(benchmark::State &state) { settings_document(state, false); }
BENCHMARK(BM_SettingsDocumentIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SettingsDocumentDuringDownload(benchmark::State &state) { settings_document(state, true); }
BENCHMARK(BM_SettingsDocumentDuringDownload)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// recorderd's side of the settings read: a record at once, so the benchmark
// measures the server alone.
extern "C" int SysDrvInit(unsigned int)
{
    return 0;
}

// Every request gets a record of zeros over the full length and the result 0. It is defined
// outside the unnamed namespace with C linkage, so the server's calls link to it.
extern "C" int ControlSystemData(unsigned int, void *data, int length)
{
    memset(data, 0, static_cast<size_t>(length));
    return 0;
}

BENCHMARK_MAIN();
