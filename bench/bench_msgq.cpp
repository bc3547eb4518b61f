// Round trip of one system-message request through libmsgq, against a bare
// msgsnd/msgrcv ping-pong of the same record, both answered by an echo server
// in a second process. The counter ratio is the first over the second (goal: at most 1.3).
#include "bench_report.h"
#include "msgq.h"
#include "sim_ns.h"
#include "sys_msg.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <chrono>
#include <sched.h>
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

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BarePingPong(benchmark::State &state)
{
    SYSTEM_MSG_BUF m{};
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        m.des = SYS_MSG_TYPE_SERVER;
        m.body.cmd = 400;
        m.body.src = kClient;
        m.body.length = 4;
        msgsnd(g_queue, &m, sizeof m.body, 0);
        msgrcv(g_queue, &m, sizeof m.body, kClient, 0);
        benchmark::DoNotOptimize(m.body.length);
    }
    bench_baselines()["bare_ping_pong_s"] = bench_seconds_per_iteration(state, seconds_since(t0));
}
BENCHMARK(BM_BarePingPong);

// Reported against the bare ping-pong of the same run.
void BM_MsgqWindowSet(benchmark::State &state)
{
    char data[4] = {1, 2, 3, 4};
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int r = SysMsgSet_400(data, 4);
        benchmark::DoNotOptimize(r);
    }
    bench_report(state, 1e6 * bench_seconds_per_iteration(state, seconds_since(t0)),
                 1e6 * bench_baselines()["bare_ping_pong_s"], "us", "ratio <= 1.3");
}
BENCHMARK(BM_MsgqWindowSet);

} // namespace

int main(int argc, char **argv)
{
    if (sim_enter_private_ipc() != 0) {
        perror("cannot enter a private IPC namespace");
        return 1;
    }
    // Client and echo server share one CPU: each round trip is then two
    // context switches in both benchmarks, not a wake-up across CPUs whose
    // cost depends on what else the machine runs.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
    if (SysDrvInit(kClient) != 0)
        return 1;
    g_queue = msgget(SYS_MSG_KEY, 0);
    pid_t server = fork();
    if (server == 0)
        echo_server(g_queue);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    SYSTEM_MSG_BUF stop{};
    stop.des = SYS_MSG_TYPE_SERVER;
    stop.body.cmd = kStop;
    msgsnd(g_queue, &stop, sizeof stop.body, 0);
    waitpid(server, nullptr, 0);
    SysDrvClose();
    sim_remove_all_ipc();
    benchmark::Shutdown();
    return 0;
}
