// One g-sensor sample round trip as the control pass makes it (event
// channel, the event manager's reader, the device manager stand-in in its
// own process and back), against a bare System V round trip to a second
// process, and against the sample's own two hops made with bare calls (its
// floor: the path has two hops, each with its wake-ups). The three run
// side by side in blocks (bench_side_by_side.h). Runs in a private IPC
// namespace, on one CPU.
#include "bench_report.h"
#include "bench_side_by_side.h"
#include "bench_standin.h"
#include "cbb_globals.h"
#include "devices.h"
#include "evt_mgr.h"
#include "top_ctrl_thr.h"
#include "zv_config.h"
#include "zv_gsensor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/msg.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

pid_t g_devmgr = -1;

struct Msg {
    long type;
    struct {
        int32_t word[4];
    } body;
};

void answer_as_2(Msg &m) { m.type = 2; }

void bare_round_trip(int q)
{
    Msg m{};
    m.type = 1;
    bench_bare_exchange(q, m, 2);
}

// The sample's shape with bare calls: a thread of this process relays each
// request to a second process and its answer back, as the event manager's
// reader relays to the device manager.
struct TwoHops {
    int near = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    int far = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    pid_t echo = bench_fork_bare_echo<Msg>(far, 1, answer_as_2);
    std::thread relay{[this] {
        Msg m{};
        while (msgrcv(near, &m, sizeof m.body, 1, 0) >= 0) {
            m.type = 1;
            bench_bare_exchange(far, m, 2);
            m.type = 2;
            msgsnd(near, &m, sizeof m.body, 0);
        }
    }};
    ~TwoHops()
    {
        msgctl(near, IPC_RMID, nullptr);
        msgctl(far, IPC_RMID, nullptr);
        relay.join();
        waitpid(echo, nullptr, 0);
    }
};

int ignore_event(uint32_t, void *, void *, uint32_t) { return 0; }

enum { BARE, FLOOR, SAMPLE, PATHS };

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
    {
        // A bare round trip to a second process.
        int q = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        BenchBareEcho one{q, bench_fork_bare_echo<Msg>(q, 1, answer_as_2)};
        TwoHops two;
        SideBySide paths({getpid(), one.pid, two.echo, g_devmgr}, PATHS);
        for (auto _ : state) {
            paths.block(BARE, [&] { bare_round_trip(q); });
            paths.block(FLOOR, [&] { bare_round_trip(two.near); });
            paths.block(SAMPLE, [&] {
                ctx->p_gsensor_data->ts = -1;
                get_gsensor_data(ctx);
                benchmark::DoNotOptimize(ctx->p_gsensor_data->x);
            });
        }
        bench_report_floor(state, paths.us(SAMPLE), paths.us(BARE), paths.us(FLOOR), "us", "ratio <= 2",
                           "ratio <= 1.3");
        // The floor against the one bare hop: what the path's shape costs.
        state.counters["floor_over_bare"] = paths.us(BARE) > 0 ? paths.us(FLOOR) / paths.us(BARE) : 0;
        state.counters["percent_of_pass"] = paths.us(SAMPLE) / 500.0;
        state.counters["switches_sample"] = paths.switches(SAMPLE);
        state.counters["switches_bare"] = paths.switches(BARE);
        state.counters["switches_floor"] = paths.switches(FLOOR);
    }
    EvtMgr_Destroy(mgr);
    g_p_tarnel_cntxt = nullptr;
    top_ctrl_context_free(ctx);
}
BENCHMARK(BM_SampleRoundTrip)->Apply(bench_side_by_side_runs)->MinTime(0.5)->Repetitions(9);

} // namespace

int main(int argc, char **argv)
{
    if (!bench_queues_alone())
        return 1;
    std::string root = bench_board_tree(16);
    BenchStandin devmgr;
    if (!devmgr.start("devmgr", "/tmp/devmgr_run")) {
        fprintf(stderr, "the device manager stand-in did not start\n");
        return 1;
    }
    g_devmgr = devmgr.pid();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    devmgr.stop();
    sim_remove_all_ipc();
    return bench_remove_tree(root) ? 0 : 1;
}
