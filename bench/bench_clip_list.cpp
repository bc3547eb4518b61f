// The clip list's folder read on 10,000 clips, newest first, against `ls -t`
// of the same folder, one run each (the ratio is the counter to watch).
#include "bench_report.h"
#include "filelist.h"

#include "platform/board_path.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace
{

// Builds a throwaway board folder of 10,000 empty clips, times FileList reading it once, then
// times a shell running ls on the same folder. The Folder object must exist before either reading,
// because it points CBB_ROOT at the temporary root, and its destructor removes the tree when the
// benchmark returns. The count check after the loop ties the timing to a complete listing.
const int kClips = 10000;

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Folder {
    std::string root, dir;
    Folder()
    {
        char tmpl[] = "/tmp/cbbbench.XXXXXX";
        root = mkdtemp(tmpl);
        setenv("CBB_ROOT", root.c_str(), 1);
        std::string mnt = root + "/mnt", mmc = mnt + "/mmc";
        mkdir(mnt.c_str(), 0755);
        mkdir(mmc.c_str(), 0755);
        dir = board_path("/mnt/mmc/AlwaysMovie");
        mkdir(dir.c_str(), 0755);
        for (int i = 0; i < kClips; i++) {
            char name[64];
            // The index becomes a time of day, one second per clip, so names are unique: clip 9999
            // gets 024639.
            snprintf(name, sizeof name, "/alwa_20240315_%02d%02d%02d_F.avi", i / 3600, i / 60 % 60, i % 60);
            const std::string path = dir + name;
            int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                close(fd);
            // Files created in a tight loop could share a modification time. Stamping them one
            // second apart leaves a single right newest-first order, with clip 9999 at the top.
            struct utimbuf t = {1700000000 + i, 1700000000 + i};
            utime(path.c_str(), &t);
        }
    }
    ~Folder()
    {
        const std::string cmd = "rm -rf " + board_arg("/");
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", root.c_str());
    }
};

void BM_ReadFileAgainstLs(benchmark::State &state)
{
    Folder f;
    Menu_Config menu;
    menu.Id = "always";
    menu.ListOrder = ORDER_NEWTIME;
    FileList list;
    double read_s = 0, ls_s = 0;
    const std::string cmd = "ls -t " + board_arg("/mnt/mmc/AlwaysMovie") + " > /dev/null";
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        list.readFile(&menu);
        read_s = secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        // The ls figure includes starting the shell and the process, not just the listing.
        if (system(cmd.c_str()) != 0)
            state.SkipWithError("ls failed");
        ls_s = secondsSince(t0);
    }
    if (list.getMaxItem() != kClips)
        state.SkipWithError("not every clip listed");
    bench_report(state, read_s * 1e3, ls_s * 1e3, "ms");
}
BENCHMARK(BM_ReadFileAgainstLs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
