// The storage manager on a card of 10,000 clips (100 day folders of 100):
// the start-up scan that builds the lists, and one clip added with the oldest
// deleted (what the storage task does per finished clip), each against a
// `find` over the same tree. The scan's own pauses (1 ms per entry, 2 ms from
// the 1000th, left to the recorder by design) are skipped here and reported
// as the counter pause_s. Goal of the scan: at most 2x `find`. The simulated
// card keeps its space figure while nothing on it changes, as a card driver
// keeps its free count, so scans after the first measure the firmware's own
// work.
#include "bench_report.h"
#include "board_tree.h"
#include "cbb_context.h"
#include "cbb_globals.h"
#include "devices.h"
#include "storage_tsk.h"

#include "platform/board_path.h"
#include "platform/sdcard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kDays = 100;
const int kClipsPerDay = 100;
const long long kClipBytes = 2 * 1048576;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void make_clip(const std::string &host, long long size)
{
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (ftruncate(fd, (off_t)size) != 0)
            perror("ftruncate");
        close(fd);
    }
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// One board tree with a mounted 64 GB card holding the clips, for the whole run.
struct Card {
    std::string root;
    CbbTask task{};
    tarnel_t *dev = nullptr;
    double find_s = 0;
    int next_clip = 0;

    Card()
    {
        char tmpl[] = "/tmp/cbbbench.XXXXXX";
        root = mkdtemp(tmpl);
        setenv("CBB_ROOT", root.c_str(), 1);
        SimTreeOptions opt;
        opt.card_mb[0] = 65536;
        sim_layout_tree(root, opt);
        plat_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat");
        std::string movies = board_path("/mnt/mmc/AlwaysMovie");
        mkdir(movies.c_str(), 0755);
        make_clip(board_path("/mnt/mmc/arrangeok.bin"), 0);
        for (int d = 0; d < kDays; ++d) {
            char day[16];
            snprintf(day, sizeof(day), "/2024%02d%02d", 1 + d / 28, 1 + d % 28);
            mkdir((movies + day).c_str(), 0755);
            for (int c = 0; c < kClipsPerDay; ++c) {
                char name[64];
                snprintf(name, sizeof(name), "/ALWAYS_2024%02d%02d_%02d%02d00_F.avi", 1 + d / 28, 1 + d % 28, c / 60,
                         c % 60);
                make_clip(movies + day + name, kClipBytes);
            }
        }
        g_folder_mode = 1;
        g_testMode = 1;
        dev = top_ctrl_context_init();
        dev->p_sys_config->sd_mem_always_ratio = 100;
        g_p_tarnel_cntxt = dev;
        StorageHooks hooks = {[](unsigned) {}, nullptr, nullptr};
        storage_set_hooks(&hooks);
        TaskRecordInit(&task);
        StorageMgr_Attach(&task);
        find_s = time_find();
    }
    ~Card()
    {
        StorageMgr_Reset();
        top_ctrl_context_free(dev);
        nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }

    // `find` listing every clip with its size over the same folders.
    double time_find()
    {
        std::string cmd = "find " + board_arg("/mnt/mmc/AlwaysMovie") + " -type f -printf '%s %p\\n' > /dev/null";
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            if (system(cmd.c_str()) != 0)
                return 0;
            best = std::min(best, seconds_since(t0));
        }
        return best;
    }
};

Card &card()
{
    static Card c;
    return c;
}

void BM_StartUpScan(benchmark::State &state)
{
    Card &c = card();
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        StorageMgr_Init(StorageMgr_GetInfo(), 0);
        total += seconds_since(t0);
    }
    int entries = kDays * kClipsPerDay + kDays;
    state.counters["clips"] = StorageMgr_GetInfo()->media[0].num[POI_ALWAYS];
    bench_report(state, 1e3 * bench_seconds_per_iteration(state, total), 1e3 * c.find_s, "ms", "ratio <= 2");
    state.counters["pause_s"] = (1000 * 1 + (entries - 1000) * 2) / 1000.0;
}
BENCHMARK(BM_StartUpScan)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddClipDeleteOldest(benchmark::State &state)
{
    Card &c = card();
    StorageMgr_Init(StorageMgr_GetInfo(), 0);
    std::string day = "/mnt/mmc/AlwaysMovie/20250101";
    mkdir(board_path(day).c_str(), 0755);
    double total = 0;
    for (auto _ : state) {
        char name[96];
        snprintf(name, sizeof(name), "%s/ALWAYS_20250101_%06d_F.avi", day.c_str(), c.next_clip++);
        state.PauseTiming();
        make_clip(board_path(name), kClipBytes);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        StorageMgrAddList(&c.task, POI_ALWAYS, name, 0);
        StorageMgrDeletList(&c.task, POI_ALWAYS, 0);
        total += seconds_since(t0);
    }
    bench_report(state, 1e3 * bench_seconds_per_iteration(state, total), 1e3 * c.find_s, "ms");
    state.counters["clips_left"] = (double)StorageMgr_GetInfo()->media[0].soi[POI_ALWAYS] / (kClipBytes / 1024);
}
BENCHMARK(BM_AddClipDeleteOldest)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
