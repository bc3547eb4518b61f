// platescan's report to recorderd and its acknowledgement on the plate queue
// (key 4980), against the bare System V exchange of the same record, side by
// side (bench_side_by_side.h), both answered by a second process with bare
// calls in recorderd's place. Runs in a private IPC namespace, on one CPU.
#include "bench_side_by_side.h"
#include "ctrl_msg.h"
#include "main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

void BM_PlateReport(benchmark::State &state)
{
    int q = AdasMsgInit();
    if (q < 0) {
        state.SkipWithError("no plate queue");
        return;
    }
    adas_id = q;
    // recorderd's side: every report acknowledged.
    BenchBareEcho echo{q, bench_fork_bare_echo<ctrl_msg>(q, CTRL_MSG_REPORT, [](ctrl_msg &m) {
                           m.mtype = CTRL_MSG_ACK;
                       })};
    ctrl_msg report{};
    report.body.cmd = 3;
    report.body.ch = 0;
    snprintf(report.body.plate1, sizeof report.body.plate1, "%s", "12GA3456");
    ctrl_msg bare = report;
    bare.mtype = CTRL_MSG_REPORT;
    bare.body.src = CTRL_MSG_ACK;
    bench_channel_over_bare(state, echo, bare, CTRL_MSG_ACK, [&] {
        ctrl_msg m = report;
        benchmark::DoNotOptimize(Ulmo_to_Top_Send_Msg(m));
    });
}
BENCHMARK(BM_PlateReport)->Apply(bench_side_by_side_runs);

} // namespace

int main(int argc, char **argv)
{
    if (!bench_queues_alone())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    sim_remove_all_ipc();
    return 0;
}
