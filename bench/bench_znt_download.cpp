// A 256 MB card file downloaded from zntserver's web server over loopback,
// against reading the same file to nothing as `cat file > /dev/null` does.
// The download should reach at least 0.8 of the plain read's rate.
#include "bench_report.h"
#include "platform/web_server.h"
#include "znt_dispatch.h"

#include <chrono>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const size_t kFileSize = 256u << 20;

struct CardFile {
    std::string dir, path;
    CardFile()
    {
        const char *tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zntbench.XXXXXX";
        dir = mkdtemp(&tmpl[0]);
        path = dir + "/clip.avi";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 31);
        for (size_t done = 0; done < kFileSize; done += block.size())
            if (write(fd, block.data(), block.size()) < 0)
                break;
        close(fd);
    }
    ~CardFile()
    {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
};

CardFile &card()
{
    static CardFile f;
    return f;
}

size_t drain(int fd)
{
    static char buf[1 << 16];
    size_t total = 0;
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        total += static_cast<size_t>(n);
    return total;
}

double mb_per_s(const benchmark::State &state, std::chrono::steady_clock::time_point t0)
{
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s > 0 ? (double)state.iterations() * (double)kFileSize / (1 << 20) / s : 0;
}

void BM_CatToDevNull(benchmark::State &state)
{
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int fd = open(card().path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(drain(fd));
        close(fd);
    }
    bench_baselines()["cat_mb_per_s"] = mb_per_s(state, t0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadOverLoopback(benchmark::State &state)
{
    web_server *srv = web_create_server(nullptr, znt_http_event_handler);
    web_set_option(srv, "listening_port", "127.0.0.1:0");
    web_set_option(srv, "url_rewrites", ("/sdcard/=" + card().dir + "/").c_str());
    web_set_uri_filter(srv, znt_claims_uri);
    if (web_start_server(srv)) {
        state.SkipWithError("server did not start");
        return;
    }
    std::string bound = web_get_option(srv, "listening_port");
    int port = std::stoi(bound.substr(bound.rfind(':') + 1));
    std::atomic<bool> run{true};
    std::thread poller([&] {
        while (run)
            web_poll_server(srv, 50);
    });
    const std::string req = "GET /sdcard/clip.avi HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size_t got = 0;
        if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
            write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size()))
            got = drain(fd);
        close(fd);
        if (got < kFileSize) {
            state.SkipWithError("short download");
            break;
        }
    }
    // Rates: the ratio is the download's share of the plain read's rate.
    bench_report(state, mb_per_s(state, t0), bench_baselines()["cat_mb_per_s"], "MB/s", "ratio >= 0.8");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    run = false;
    poller.join();
    web_destroy_server(&srv);
}
BENCHMARK(BM_DownloadOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
