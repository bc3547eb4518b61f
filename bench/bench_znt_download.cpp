// A 256 MB card file downloaded from zntserver's web server over loopback,
// against the same file sent over loopback by `cat` (read in 128 KiB blocks,
// written to a socket), drained by the same client. The two are measured in
// turn, in every iteration, and compared by their medians; the download
// should reach at least 0.9 of cat's rate.
#include "bench_report.h"
#include "platform/web_server.h"
#include "znt_dispatch.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both sides must move this many bytes: CardFile writes it, timed_mb_per_s checks each transfer
// against it and also uses it as the size in the rate. It is 268,435,456 bytes, a whole number of
// the 1 MiB blocks that CardFile writes, so the write loop ends exactly on it after 256 rounds.
const size_t kFileSize = 256u << 20;

struct CardFile {
    std::string dir, path;
    CardFile()
    {
        const char *tmp = getenv("TMPDIR");
        // mkdtemp replaces the six X in place, so the template has to be a writable string. An
        // empty TMPDIR counts as unset.
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zntbench.XXXXXX";
        dir = mkdtemp(&tmpl[0]);
        path = dir + "/clip.avi";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 31);
        // Real data is written rather than a hole left by ftruncate, so both servers read ordinary
        // file pages.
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

// Counts the bytes until the peer closes the connection; a read error ends the count in the same
// way. The static buffer is shared by all calls, so only one drain may run at a time, which holds
// because the transfers take turns on the benchmark thread.
size_t drain(int fd)
{
    static char buf[1 << 16];
    size_t total = 0;
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        total += static_cast<size_t>(n);
    return total;
}

int connect_loopback(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// `cat file` into one loopback connection at a time.
struct CatServer {
    int listen_fd = -1;
    int port = 0;
    explicit CatServer()
    {
        listen_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        // Port 0 lets the kernel pick a free port, and getsockname reads back which one. If any
        // step fails, port stays 0, which the benchmark takes as "did not start".
        if (bind(listen_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 && listen(listen_fd, 4) == 0 &&
            getsockname(listen_fd, reinterpret_cast<sockaddr *>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    ~CatServer() { close(listen_fd); }
    size_t transfer(const std::string &path) const
    {
        // The sender needs its own thread because drain must empty the socket while cat fills it;
        // 256 MB does not fit in the socket buffers. The connection may be made before accept is
        // reached, since the listening socket queues it.
        std::thread cat([this, &path] {
            int c = accept(listen_fd, nullptr, nullptr);
            int fd = open(path.c_str(), O_RDONLY);
            static char buf[128 << 10];
            ssize_t n;
            while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
                if (write(c, buf, static_cast<size_t>(n)) != n)
                    break;
            close(fd);
            // Closing the connection is what ends drain on the other side; there is no length sent
            // ahead of the data.
            close(c);
        });
        int fd = connect_loopback(port);
        size_t got = fd >= 0 ? drain(fd) : 0;
        close(fd);
        // The thread uses path by reference and a static buffer, so it must finish before transfer
        // returns or another transfer starts.
        cat.join();
        return got;
    }
};

// The web server as zntserver runs it, serving the card folder.
struct WebServer {
    web_server *srv = nullptr;
    int port = 0;
    std::atomic<bool> run{true};
    std::thread poller;
    explicit WebServer(const std::string &card)
    {
        srv = web_create_server(nullptr, znt_http_event_handler);
        web_set_option(srv, "listening_port", "127.0.0.1:0");
        // Maps the URL prefix onto the card folder, so /sdcard/clip.avi is served from clip.avi in
        // the CardFile directory.
        web_set_option(srv, "url_rewrites", ("/sdcard/=" + card + "/").c_str());
        web_set_uri_filter(srv, znt_claims_uri);
        if (web_start_server(srv))
            return;
        std::string bound = web_get_option(srv, "listening_port");
        port = std::stoi(bound.substr(bound.rfind(':') + 1));
        poller = std::thread([this] {
            while (run)
                web_poll_server(srv, 50);
        });
    }
    ~WebServer()
    {
        // The poller uses srv until it sees run go false, so it is joined before the server is
        // destroyed. It was never started if the server failed to start, hence the joinable check.
        run = false;
        if (poller.joinable())
            poller.join();
        web_destroy_server(&srv);
    }
    // The whole reply, header included.
    size_t download(const char *uri) const
    {
        // "Connection: close" makes the server end the connection after the reply; without it
        // drain would go on waiting for more data.
        const std::string req = std::string("GET ") + uri + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        int fd = connect_loopback(port);
        size_t got = 0;
        if (fd >= 0 && write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size()))
            got = drain(fd);
        close(fd);
        return got;
    }
};

double process_cpu_s()
{
    // The process clock adds up all threads, so the sending thread and the draining one are both
    // counted.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The rate of one transfer; *cpu_ms gets the CPU time the process spent on
// it (both ends of the connection).
double timed_mb_per_s(const std::function<size_t()> &run, bool *short_read, double *cpu_ms)
{
    const double cpu0 = process_cpu_s();
    auto t0 = std::chrono::steady_clock::now();
    size_t got = run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *cpu_ms = (process_cpu_s() - cpu0) * 1000;
    // The flag is only ever set, so one short transfer marks the whole run even when later ones
    // are complete.
    if (got < kFileSize)
        *short_read = true;
    // MiB per second of the nominal size: 256 MiB in 0.5 s gives 512.
    return s > 0 ? static_cast<double>(kFileSize) / (1 << 20) / s : 0;
}

// Sorts its own copy, so the caller's samples keep their order. Eleven samples give index 5, the
// true middle; an even count gives the upper of the two middle values.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_DownloadAgainstCatOverLoopback(benchmark::State &state)
{
    // Destroyed in reverse order: the web server stops before the file it serves is removed.
    CardFile card;
    CatServer cat;
    WebServer web(card.dir);
    if (web.port == 0 || cat.port == 0) {
        state.SkipWithError("a server did not start");
        return;
    }
    bool short_read = false;
    cat.transfer(card.path); // the file into the page cache for both
    std::vector<double> cat_rates, download_rates, cat_cpu, download_cpu;
    double cpu = 0;
    for (auto _ : state) {
        cat_rates.push_back(timed_mb_per_s([&] { return cat.transfer(card.path); }, &short_read, &cpu));
        cat_cpu.push_back(cpu);
        download_rates.push_back(timed_mb_per_s([&] { return web.download("/sdcard/clip.avi"); }, &short_read, &cpu));
        download_cpu.push_back(cpu);
    }
    if (short_read) {
        state.SkipWithError("short transfer");
        return;
    }
    bench_report(state, median(download_rates), median(cat_rates), "MB/s", "ratio >= 0.9");
    // CPU of one transfer, both ends: what the zero-copy path saves.
    state.counters["cat_cpu_ms"] = median(cat_cpu);
    state.counters["download_cpu_ms"] = median(download_cpu);
    // Each iteration moves the file twice, once per server, so it counts 512 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize * 2));
}
// Wall time is used because much of the work runs on the server threads, which the benchmark
// thread's CPU time would miss.
BENCHMARK(BM_DownloadAgainstCatOverLoopback)->Iterations(11)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
