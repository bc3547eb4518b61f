// The periodic loops of the device side on the simulated board, each as a
// share of its period: one control pass (no sleep) against 50 ms, one key
// scan step against 20 ms, one indicator pass with a segment redraw against
// 100 ms. The share is the counter ratio (1.0 = the whole period).
#include "bench_report.h"
#include "board_tree.h"
#include "cbb_globals.h"
#include "devices.h"
#include "jx_indicate_thr.h"
#include "jx_keyscan_thr.h"
#include "key_actions.h"
#include "mcr.h"
#include "segment_display.h"
#include "top_ctrl_thr.h"
#include "zv_config.h"
#include "zv_gsensor.h"

#include "platform/plat_init.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

void no_sleep(int) {}

struct Board {
    std::string root;
    tarnel_t *ctx = nullptr;
    Board(int model)
    {
        char tmpl[] = "/tmp/bench_control_XXXXXX";
        root = mkdtemp(tmpl);
        setenv("CBB_ROOT", root.c_str(), 1);
        SimTreeOptions opt;
        opt.model = model;
        sim_layout_tree(root, opt);
        plat_init("bench");
        ctx = context_init();
        load_default_data2(ctx->p_sys_config);
        g_p_tarnel_cntxt = ctx;
        g_ModelName = model;
        top_ctrl_reset_state();
    }
    ~Board()
    {
        g_p_tarnel_cntxt = nullptr;
        top_ctrl_context_free(ctx);
        std::string cmd = "rm -rf '" + root + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "cannot remove %s\n", root.c_str());
    }
};

// Wall time per iteration against the loop's period (the ratio is the share).
void share_of(benchmark::State &state, std::chrono::steady_clock::time_point t0, double period_s,
              const char *goal = nullptr)
{
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bench_report(state, 1e6 * bench_seconds_per_iteration(state, s), 1e6 * period_s, "us", goal);
}

void BM_ControlPass(benchmark::State &state)
{
    Board b(16);
    TopCtrlThread t;
    t.sleep_ms = no_sleep;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        top_ctrl_pass(b.ctx, &t); // the periodic checks
        top_ctrl_count_down();    // and the record-mode part
        key_pass_step(b.ctx, &t, key_queue_pop(b.ctx));
        gSensorDataCompare(b.ctx, 0, 0, 0);
        g_rec_progress[0]++; // the writers report progress
        g_rec_progress[1]++;
    }
    share_of(state, t0, 0.050, "ratio < 0.02");
}
BENCHMARK(BM_ControlPass)->Unit(benchmark::kMicrosecond);

void BM_KeyScanStep(benchmark::State &state)
{
    Board b(16);
    KeyDecoder d;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        jx_keyscan_step(b.ctx, &d);
    share_of(state, t0, 0.020);
}
BENCHMARK(BM_KeyScanStep)->Unit(benchmark::kMicrosecond);

void BM_IndicatorPassWithRedraw(benchmark::State &state)
{
    Board b(14);
    JxIndicateData d;
    b.ctx->indicate_mode = 31; // redrawn on every pass
    b.ctx->adc_value = 123;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        indicate_pass(b.ctx, &d);
    share_of(state, t0, 0.100);
}
BENCHMARK(BM_IndicatorPassWithRedraw)->Unit(benchmark::kMicrosecond);

// One shock comparison on a swinging sample, against the 50 ms pass.
void BM_GSensorCompare(benchmark::State &state)
{
    Board b(16);
    gsensor_reset();
    b.ctx->p_sys_config->g_sensor_enable = 0; // compare only, dispatch nothing
    int i = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.ctx->p_gsensor_data->x = (i++ & 1) ? 256 : -256;
        benchmark::DoNotOptimize(gsensor_compare_at(b.ctx, 1000));
    }
    share_of(state, t0, 0.050);
}
BENCHMARK(BM_GSensorCompare)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
