// Simulated wall clock: host time plus a board offset in milliseconds kept in
// sim/clock_offset, so every process on the tree sees the same board time.
#include "platform/wallclock.h"

#include "platform/sim_files.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<long long> g_offset_ms{0};
std::atomic<bool> g_loaded{false};
std::mutex g_load_lock;

// Identity of the offset file last read: another process setting the clock
// replaces the file (new inode, new time), and the cache follows it.
struct FileStamp {
    ino_t ino = 0;
    long long mtime_ns = -1;
    bool operator!=(const FileStamp &o) const { return ino != o.ino || mtime_ns != o.mtime_ns; }
};
FileStamp g_stamp;

FileStamp offset_file_stamp()
{
    FileStamp s;
    struct stat st;
    if (stat(sim_path("clock_offset").c_str(), &st) == 0) {
        s.ino = st.st_ino;
        s.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return s;
}

long long offset_ms()
{
    FileStamp now = offset_file_stamp();
    std::lock_guard<std::mutex> lk(g_load_lock);
    if (!g_loaded.load(std::memory_order_relaxed) || now != g_stamp) {
        g_offset_ms.store(sim_read_long("clock_offset", 0), std::memory_order_relaxed);
        g_stamp = now;
        g_loaded.store(true, std::memory_order_release);
    }
    return g_offset_ms.load(std::memory_order_relaxed);
}

long long host_ms(const struct timeval &tv) { return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000; }

} // namespace

int plat_gettimeofday(struct timeval *tv)
{
    struct timeval host;
    if (gettimeofday(&host, nullptr) != 0)
        return -1;
    long long us = (long long)host.tv_sec * 1000000 + host.tv_usec + offset_ms() * 1000;
    tv->tv_sec = (time_t)(us / 1000000);
    tv->tv_usec = (suseconds_t)(us % 1000000);
    return 0;
}

int plat_settimeofday(const struct timeval *tv)
{
    struct timeval host;
    if (!tv || gettimeofday(&host, nullptr) != 0)
        return -1;
    long long off = host_ms(*tv) - host_ms(host);
    if (sim_write_long("clock_offset", (long)off) != 0)
        return -1;
    std::lock_guard<std::mutex> lk(g_load_lock);
    g_offset_ms.store(off, std::memory_order_relaxed);
    g_stamp = offset_file_stamp();
    g_loaded.store(true, std::memory_order_release);
    return 0;
}

time_t plat_time(time_t *out)
{
    struct timeval tv;
    plat_gettimeofday(&tv);
    if (out)
        *out = tv.tv_sec;
    return tv.tv_sec;
}

int64_t plat_time_ms(void)
{
    struct timeval tv;
    plat_gettimeofday(&tv);
    return (int64_t)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

void plat_clock_reload(void)
{
    std::lock_guard<std::mutex> lk(g_load_lock);
    g_loaded.store(false, std::memory_order_release);
}
