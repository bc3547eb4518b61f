// The media-framework channel against the bare queue it is built on, and a
// frame lock+release against copying the frame.
//
// Counters: "ratio" is channel time / bare time (and lock+release time /
// copy time), measured in the same run on the same machine.
#include "bench_side_by_side.h"
#include "av_region.h"
#include "marlo_drv.h"
#include "msg_util.h"
#include "sim_ns.h"

#include "platform/physmem.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/msg.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const int kFrameBytes = 200 * 1024;
const int kRegionBytes = 1 << 20;

// Answers type-1 requests on a queue: replies to the requester's id with the
// frame descriptor a lock needs.
class Echo {
public:
    explicit Echo(int qid) : qid_(qid), thread_([this] { serve(); }) {}
    ~Echo()
    {
        MarloDrvMsg stop{};
        stop.mtype = 1;
        stop.body.cmd = -1;
        msg_send_rec(qid_, stop);
        thread_.join();
    }

private:
    void serve()
    {
        for (;;) {
            MarloDrvMsg m{};
            if (msg_recv_rec(qid_, m, 1) < 0 || m.body.cmd == -1)
                return;
            if (m.body.cmd == 1) {
                m.body.u.word[0] = (int32_t)PLAT_PHYS_BASE;
                m.body.u.word[1] = kRegionBytes;
            }
            if (m.body.cmd == 6) {
                m.body.u.av.desc.word[AVD_OFFSET] = 4096;
                m.body.u.av.desc.word[AVD_LENGTH] = kFrameBytes;
            }
            if (m.body.pid > 0) {
                m.mtype = m.body.pid;
                msg_send_rec(qid_, m);
            }
        }
    }
    int qid_;
    std::thread thread_;
};

double bare_round_trips(int qid, int n)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        MarloDrvMsg m{};
        m.mtype = 1;
        m.body.cmd = 82;
        m.body.pid = 7;
        msg_send_rec(qid, m);
        msg_recv_rec(qid, m, 7);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ChannelRoundTrip(benchmark::State &state)
{
    MarloDrvInit(MARLO_DAEMON_ID);
    Echo echo(Msg_Init(MARLO_MSG_KEY));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarloDrv_SetUseCpl(1));
    MarloDrvExit();
}
BENCHMARK(BM_ChannelRoundTrip);

void BM_BareMsgPingPong(benchmark::State &state)
{
    int qid = Msg_Init(MARLO_MSG_KEY);
    Echo echo(qid);
    for (auto _ : state)
        bare_round_trips(qid, 1);
}
BENCHMARK(BM_BareMsgPingPong);

// The channel against the bare exchange of its record, side by side
// (bench_side_by_side.h), both answered by a second process with bare calls
// in the framework's place.
void BM_ChannelOverBare(benchmark::State &state)
{
    BenchOneCpu pinned;
    int qid = Msg_Init(MARLO_MSG_KEY);
    MarloDrvInit(MARLO_DAEMON_ID);
    BenchBareEcho echo{qid, bench_fork_bare_echo<MarloDrvMsg>(qid, 1, [](MarloDrvMsg &m) { m.mtype = m.body.pid; })};
    MarloDrvMsg bare{};
    bare.mtype = 1;
    bare.body.cmd = 82;
    bare.body.pid = MARLO_DAEMON_ID;
    bench_channel_over_bare(state, echo, bare, MARLO_DAEMON_ID,
                            [] { benchmark::DoNotOptimize(MarloDrv_SetUseCpl(1)); });
    MarloDrvExit();
}
BENCHMARK(BM_ChannelOverBare)->Apply(bench_side_by_side_runs);

void BM_FrameLockReleaseOverCopy(benchmark::State &state)
{
    MarloDrvInit(MARLO_DAEMON_ID);
    Echo echo(Msg_Init(MARLO_MSG_KEY));
    if (MarloDrv_MapAVRegion() != 0) {
        state.SkipWithError("region not mapped");
        return;
    }
    std::vector<uint8_t> copy(kFrameBytes);
    const int n = 500;
    double locking = 0, copying = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            AVFrameInfo info{};
            MarloDrv_GetAVData(8, i, &info);
            benchmark::DoNotOptimize(info.addr);
            MarloDrv_GetAVData(10, i, &info);
        }
        auto t1 = std::chrono::steady_clock::now();
        AVFrameInfo info{};
        MarloDrv_GetAVData(8, 0, &info);
        for (int i = 0; i < n; ++i) {
            memcpy(copy.data(), info.addr, kFrameBytes);
            benchmark::ClobberMemory();
        }
        MarloDrv_GetAVData(10, 0, &info);
        auto t2 = std::chrono::steady_clock::now();
        locking += std::chrono::duration<double>(t1 - t0).count();
        copying += std::chrono::duration<double>(t2 - t1).count();
    }
    MarloDrv_UnmapAVRegion();
    const double per = 1e6 / ((double)n * state.iterations());
    bench_report(state, locking * per, copying * per, "us");
}
BENCHMARK(BM_FrameLockReleaseOverCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A private IPC namespace and board folder: the benchmark never meets a
    // running simulator's queues or files.
    if (sim_enter_private_ipc() != 0)
        return 1;
    char root[] = "/tmp/cbbbench.XXXXXX";
    if (!mkdtemp(root))
        return 1;
    setenv("CBB_ROOT", root, 1);
    std::string sim = std::string(root) + "/sim";
    mkdir(sim.c_str(), 0755);
    int fd = open(plat_physmem_file().c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, kRegionBytes) != 0)
        return 1;
    close(fd);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(plat_physmem_file().c_str());
    rmdir(sim.c_str());
    rmdir(root);
    return 0;
}
