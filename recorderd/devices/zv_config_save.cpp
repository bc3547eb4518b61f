/*
 * Writes settings from a background worker and the preview layout on the caller's thread, both on
 * request through a flag. The worker looks at req_config_save about twice a second and makes one
 * last round after a stop or a power-down.
 */
#include "zv_config_save.h"

#include "cbb_log.h"
#include "zv_config.h"
#include "zv_model.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

std::atomic<int> req_config_save{0};
std::atomic<int> req_preview_save{0};

namespace {

const int kSaveTries = 3;
const int kRoundMs = 500;

struct SaveWorker {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock;
};
SaveWorker *g_save = nullptr;

void worker(tarnel_t *ctx, SaveWorker *w)
{
    while (!w->stop && !ctx->power_down) {
        {
            std::lock_guard<std::mutex> hold(w->lock);
            ConfigDataSave();
        }
        // Sleeps in 50 ms slices so that a stop or power-down is noticed without waiting out the
        // round.
        for (int ms = 0; ms < kRoundMs && !w->stop && !ctx->power_down; ms += 50)
            usleep(50000);
    }
    // A request made just before the power-down is written before the end.
    std::lock_guard<std::mutex> hold(w->lock);
    ConfigDataSave();
    printf("thread's working is done.\n");
}

} // namespace

void ConfigDataSave(void)
{
    // Taken before the write, so a request made during the save stays pending for the next round.
    if (!req_config_save.exchange(0))
        return;
    CBB_LOG("\ndoTest_ConfigCommon(0);=================\n\n");
    int rc = doTest_ConfigCommon(0);
    CBB_LOG("\nEnd doTest_ConfigCommon(0);===============\n\n");
    static int failed = 0; // only the worker thread saves
    if (rc == 0) {
        failed = 0;
        return;
    }
    if (++failed < kSaveTries) {
        printf("[ConfigDataSave] save failed (%d), tried again\n", failed);
        int none = 0;
        // Failures 1 and 2 put the request back, the third gives up. The exchange leaves a newer
        // request untouched.
        req_config_save.compare_exchange_strong(none, 1);
    } else {
        printf("[ConfigDataSave] save failed %d times, given up\n", failed);
        failed = 0;
    }
}

void PreviewDataSave(void)
{
    if (!req_preview_save)
        return;
    CBB_LOG("SavePreviewModeTo_Nand();\n\n");
    SavePreviewModeTo_Nand();
    CBB_LOG("End SavePreviewModeTo_Nand();\n\n");
    req_preview_save = 0;
}

int ConfigSave_thread_start(tarnel_t *ctx)
{
    if (!ctx || g_save)
        return -1;
    g_save = new SaveWorker();
    g_save->thread = std::thread(worker, ctx, g_save);
    return 0;
}

void ConfigSave_thread_stop(void)
{
    if (!g_save)
        return;
    // The flag must precede the join, and the join the delete, because the worker uses this record
    // until it ends.
    g_save->stop = true;
    g_save->thread.join();
    delete g_save;
    g_save = nullptr;
}
