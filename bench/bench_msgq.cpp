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
    SYSTEM_MSG_BUF bare{};
    bare.des = SYS_MSG_TYPE_SERVER;
    bare.body.cmd = 400;
    bare.body.src = kClient;
    bare.body.length = 4;
    char data[4] = {1, 2, 3, 4};
    bench_exchange_over_bare(state, g_queue, g_server, bare, kClient,
                             [&] { benchmark::DoNotOptimize(SysMsgSet_400(data, 4)); });
}
BENCHMARK(BM_MsgqWindowSet)->Apply(bench_side_by_side_runs);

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
