// Round trip of one system-message request through libmsgq, against a bare
// msgsnd/msgrcv ping-pong of the same record, side by side
// (bench_side_by_side.h), both answered by an echo server in a second
// process. The counter ratio is the first over the second (goal: at most 1.3).
#include "bench_side_by_side.h"
#include "msgq.h"
#include "sys_msg.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kClient = 7;
constexpr int kStop = -1;

// The stand-in daemon: answers every request with its own length, as
// recorderd acknowledges a command it does not act on.
[[noreturn]] void echo_server(int queue)
{
    SYSTEM_MSG_BUF m{};
    for (;;) {
        if (msgrcv(queue, &m, sizeof m.body, SYS_MSG_TYPE_SERVER, 0) < 0)
            _exit(1);
        if (m.body.cmd == kStop)
            _exit(0);
        m.des = m.body.src;
        m.body.src = 1;
        msgsnd(queue, &m, sizeof m.body, 0);
    }
}

int g_queue = -1;
pid_t g_server = -1;

// The bare ping-pong and the library's request side by side.
void BM_MsgqWindowSet(benchmark::State &state)
{
    enum { BARE, OURS };
    SideBySide paths({getpid(), g_server}, 2);
    char data[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        paths.block(BARE, [] {
            SYSTEM_MSG_BUF m{};
            m.des = SYS_MSG_TYPE_SERVER;
            m.body.cmd = 400;
            m.body.src = kClient;
            m.body.length = 4;
            msgsnd(g_queue, &m, sizeof m.body, 0);
            msgrcv(g_queue, &m, sizeof m.body, kClient, 0);
            benchmark::DoNotOptimize(m.body.length);
        });
        paths.block(OURS, [&] { benchmark::DoNotOptimize(SysMsgSet_400(data, 4)); });
    }
    bench_report(state, paths.us(OURS), paths.us(BARE), "us", "ratio <= 1.3");
    state.counters["switches"] = paths.switches(OURS);
    state.counters["switches_bare"] = paths.switches(BARE);
}
BENCHMARK(BM_MsgqWindowSet)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (!bench_queues_alone())
        return 1;
    if (SysDrvInit(kClient) != 0)
        return 1;
    g_queue = msgget(SYS_MSG_KEY, 0);
    g_server = fork();
    if (g_server == 0)
        echo_server(g_queue);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    SYSTEM_MSG_BUF stop{};
    stop.des = SYS_MSG_TYPE_SERVER;
    stop.body.cmd = kStop;
    msgsnd(g_queue, &stop, sizeof stop.body, 0);
    waitpid(g_server, nullptr, 0);
    SysDrvClose();
    sim_remove_all_ipc();
    benchmark::Shutdown();
    return 0;
}
