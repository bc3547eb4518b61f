// The card speed test of debug mode: write, read and copy a 50 MB file on the
// SD card ten times each and print the rates.
#include "zv_config.h"

#include "cbb_wdt.h"

#include "platform/board_path.h"
#include "platform/wallclock.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 50 MiB is exactly 200 blocks of kBlock (256 KiB), so the write loop, which puts out whole
// blocks, ends on this size to the byte.
const long kFileSize = 0x3200000;
const size_t kBlock = 0x40000;
const int kRounds = 10;

struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f)
            fclose(f);
    }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;

struct Stopwatch {
    struct timeval t0;
    Stopwatch() { plat_gettimeofday(&t0); }
    // Elapsed seconds and microseconds, with the microsecond borrow.
    void elapsed(long *sec, long *usec) const
    {
        struct timeval t1;
        plat_gettimeofday(&t1);
        *sec = (long)(t1.tv_sec - t0.tv_sec);
        *usec = (long)(t1.tv_usec - t0.tv_usec);
        // A start at 10.900000 and an end at 12.100000 give 2 s and -800000 us; the borrow makes
        // that 1 s and 200000 us.
        if (*usec < 0) {
            *usec += 1000000;
            --*sec;
        }
    }
    // The rate takes the whole test file as moved: 2.5 s give 50 / 2.5 = 20.00. A zero time prints
    // 0.00 instead of dividing by it. The leading \r returns over the progress text of a copy
    // round.
    void report(const char *what) const
    {
        long s, us;
        elapsed(&s, &us);
        double secs = (double)s + (double)us / 1e6;
        printf("\rFile %s time : %ld.%06ld \t %0.2fMb/sec\n", what, s, us,
               secs > 0 ? (double)(kFileSize >> 20) / secs : 0.0);
    }
};

bool write_test_file(const std::string &path, const std::vector<char> &buf)
{
    FilePtr f(fopen(path.c_str(), "wb"));
    if (!f)
        return false;
    for (long done = 0; done < kFileSize; done += (long)kBlock) {
        if (fwrite(buf.data(), 1, kBlock, f.get()) != kBlock)
            return false;
        WdtKeepAliveIfOpen();
    }
    // fflush has to come first: it hands stdio's buffer to the kernel, and fsync then waits for
    // the device, so the timed round covers more than filling the page cache.
    return fflush(f.get()) == 0 && fsync(fileno(f.get())) == 0;
}

bool read_test_file(const std::string &path, std::vector<char> &buf)
{
    FilePtr f(fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    // Ends at the first read that is not a full block; for the test file that is the 201st, which
    // gets 0 bytes.
    while (fread(buf.data(), 1, kBlock, f.get()) == kBlock)
        WdtKeepAliveIfOpen();
    return true;
}

bool copy_test_file(const std::string &from, const std::string &to, std::vector<char> &buf)
{
    FilePtr in(fopen(from.c_str(), "rb"));
    FilePtr out(fopen(to.c_str(), "wb"));
    if (!in || !out)
        return false;
    size_t n;
    while ((n = fread(buf.data(), 1, kBlock, in.get())) > 0) {
        // Writes n and not kBlock, so a short last block keeps its true length.
        if (fwrite(buf.data(), 1, n, out.get()) != n)
            return false;
        WdtKeepAliveIfOpen();
    }
    // The closer drops the result of fclose, so this flush is what brings a failed last write into
    // the return value.
    return fflush(out.get()) == 0;
}

} // namespace

// The write rounds must come first, since the read and copy rounds use the file they leave in src.
void zv_card_speed_test(void)
{
    char name[64];
    snprintf(name, sizeof(name), "%s.dat", "/mnt/mmc/speedt.dat");
    std::string src = board_path(name), dst = board_path("/mnt/mmc/speedu.dat");
    std::vector<char> buf(kBlock, 0x5a);
    printf("Write File Size :\t %dMB\n", (int)(kFileSize >> 20));
    printf("Write Buffer Size :\t %dKB\n", (int)(kBlock >> 10));
    printf("Write test count :\t %d\n", kRounds);
    for (int i = 0; i < kRounds; ++i) {
        Stopwatch sw;
        if (!write_test_file(src, buf))
            printf("File Write Error. Check your harddisk free space.");
        sw.report("write");
    }
    for (int i = 0; i < kRounds; ++i) {
        Stopwatch sw;
        if (!read_test_file(src, buf))
            printf("Oops, Source file open error...");
        sw.report("read");
    }
    for (int i = 0; i < kRounds; ++i) {
        printf("(%d/%d) Now file copy...", i + 1, kRounds);
        Stopwatch sw;
        if (!copy_test_file(src, dst, buf)) {
            printf("File copy Error. Check your harddisk free space.");
            break;
        }
        sw.report("copy");
    }
    remove(src.c_str());
    remove(dst.c_str());
}
