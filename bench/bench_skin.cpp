// The skin loaders: GetConfig against one bare QSettings pass over every key
// of the same generated skin file, and the heap the loaded records and the
// image cache hold.
#include "bench_report.h"
#include "config.h"
#include "skin_table.h"

#include "board_tree.h"

#include <benchmark/benchmark.h>

#include <QSettings>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>

namespace {

// A board tree with the generated skin, made once and removed at exit.
class SkinTree {
public:
    SkinTree()
    {
        char tmpl[] = "/tmp/benchskin.XXXXXX";
        if (mkdtemp(tmpl)) {
            root_ = tmpl;
            setenv("CBB_ROOT", root_.c_str(), 1);
            sim_layout_tree(root_, SimTreeOptions());
        }
    }
    ~SkinTree()
    {
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }
    const std::string &root() const { return root_; }

private:
    std::string root_;
};

const std::string &skinTree()
{
    static const SkinTree tree;
    return tree.root();
}

// Empties every record: the loaders on a root without a skin file.
void emptyRecords()
{
    std::string root = skinTree();
    setenv("CBB_ROOT", (root + "/no-such-board").c_str(), 1);
    GetConfig();
    setenv("CBB_ROOT", root.c_str(), 1);
}

void barePass()
{
    QSettings s(skinFilePath(), QSettings::IniFormat);
    const QStringList keys = s.allKeys();
    for (const QString &k : keys)
        benchmark::DoNotOptimize(s.value(k, QVariant()).toString());
}

double secondsOf(void (*fn)())
{
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_GetConfig(benchmark::State &state)
{
    skinTree();
    for (auto _ : state)
        GetConfig();
}
BENCHMARK(BM_GetConfig);

void BM_BareQSettingsPass(benchmark::State &state)
{
    skinTree();
    for (auto _ : state)
        barePass();
}
BENCHMARK(BM_BareQSettingsPass);

// One run of each, side by side: how much the loader frame costs over the file reads.
void BM_GetConfigOverBarePass(benchmark::State &state)
{
    skinTree();
    GetConfig(); // the first parse of the file is paid by neither side
    double loaders = 0, bare = 0;
    for (auto _ : state) {
        loaders += secondsOf(GetConfig);
        bare += secondsOf(barePass);
    }
    bench_report(state, 1e3 * loaders, 1e3 * bare, "ms");
}
BENCHMARK(BM_GetConfigOverBarePass)->Iterations(1);

// The heap in use, the blocks malloc serves by mmap (every large image)
// included.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Heap held by the records once loaded, and by the image cache once every
// image of the default skin was drawn (the cache keeps to its bound).
void BM_SkinHeap(benchmark::State &state)
{
    skinTree();
    size_t before = 0, records = 0, images = 0;
    for (auto _ : state) {
        emptyRecords();
        before = heapInUse();
        GetConfig();
        records = heapInUse();
        size_t n = 0;
        const SkinLoader *l = skinLoaders(&n);
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < l[i].count; ++k)
                if (l[i].fields[k].text)
                    benchmark::DoNotOptimize(skinImage(*l[i].fields[k].text));
        images = heapInUse();
    }
    state.counters["records_heap_bytes"] = double(records) - double(before);
    state.counters["image_cache_heap_bytes"] = double(images) - double(records);
}
BENCHMARK(BM_SkinHeap)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
