// One g-sensor sample round trip as the control pass makes it (event
// channel, the event manager's reader, the device manager stand-in in its
// own process and back), against the 50 ms pass and a bare System V
// round trip to a second process. Runs in a private IPC namespace, on one
// CPU (see main).
#include "bench_report.h"
#include "bench_standin.h"
#include "board_tree.h"
#include "cbb_globals.h"
#include "devices.h"
#include "evt_mgr.h"
#include "sim_ns.h"
#include "top_ctrl_thr.h"
#include "zv_config.h"
#include "zv_gsensor.h"

#include "platform/plat_init.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <sched.h>
#include <cstdlib>
#include <string>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string g_root;

struct Msg {
    long type;
    int32_t word[4];
};

void BM_BareSysVRoundTrip(benchmark::State &state)
{
    int q = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    pid_t echo = fork();
    if (echo == 0) {
        Msg m{};
        while (msgrcv(q, &m, sizeof m.word, 1, 0) >= 0) {
            m.type = 2;
            msgsnd(q, &m, sizeof m.word, 0);
        }
        _exit(0);
    }
    auto t0 = std::chrono::steady_clock::now();
    Msg m{};
    for (auto _ : state) {
        m.type = 1;
        msgsnd(q, &m, sizeof m.word, 0);
        msgrcv(q, &m, sizeof m.word, 2, 0);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["percent_of_pass"] = 100.0 * s / ((double)state.iterations() * 0.050);
    bench_baselines()["sysv_round_trip_s"] = bench_seconds_per_iteration(state, s);
    msgctl(q, IPC_RMID, nullptr);
    waitpid(echo, nullptr, 0);
}
BENCHMARK(BM_BareSysVRoundTrip)->Unit(benchmark::kMicrosecond);

int ignore_event(uint32_t, void *, void *, uint32_t) { return 0; }

void BM_SampleRoundTrip(benchmark::State &state)
{
    tarnel_t *ctx = context_init();
    load_default_data2(ctx->p_sys_config);
    g_p_tarnel_cntxt = ctx;
    g_ModelName = 16;
    top_ctrl_reset_state();
    EVTMGR_HANDLE mgr = EvtMgr_Create(ignore_event, nullptr);
    if (!mgr || EvtMgr_EnableMsgQ(mgr, 1) != 0) {
        state.SkipWithError("no event manager");
        return;
    }
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ctx->p_gsensor_data->ts = -1;
        get_gsensor_data(ctx);
        benchmark::DoNotOptimize(ctx->p_gsensor_data->x);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bench_report(state, 1e6 * bench_seconds_per_iteration(state, s), 1e6 * bench_baselines()["sysv_round_trip_s"], "us",
                 "ratio <= 2");
    state.counters["percent_of_pass"] = 100.0 * s / ((double)state.iterations() * 0.050);
    EvtMgr_Destroy(mgr);
    g_p_tarnel_cntxt = nullptr;
    top_ctrl_context_free(ctx);
}
BENCHMARK(BM_SampleRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (sim_enter_private_ipc() != 0) {
        fprintf(stderr, "no private IPC namespace\n");
        return 1;
    }
    // Every thread and process of both benchmarks shares one CPU: a round
    // trip is then its context switches in both, not wake-ups across CPUs
    // whose cost depends on what else the machine runs.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
    char tmpl[] = "/tmp/bench_sample_XXXXXX";
    g_root = mkdtemp(tmpl);
    setenv("CBB_ROOT", g_root.c_str(), 1);
    SimTreeOptions opt;
    opt.model = 16;
    sim_layout_tree(g_root, opt);
    plat_init("bench");
    BenchStandin devmgr;
    if (!devmgr.start("devmgr", "/tmp/devmgr_run")) {
        fprintf(stderr, "the device manager stand-in did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    devmgr.stop();
    sim_remove_all_ipc();
    std::string cmd = "rm -rf '" + g_root + "'";
    return system(cmd.c_str()) == 0 ? 0 : 1;
}
