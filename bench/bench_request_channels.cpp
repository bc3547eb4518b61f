// The daemon's request/reply channels against the bare System V exchange of
// the same record, side by side (bench_side_by_side.h), each answered by a
// second process with bare calls: the file-message channel, the metadata
// channel of the file writers and the device-manager requests. Runs in a
// private IPC namespace, on one CPU.
#include "RecFileConstruct_interface.h"
#include "bench_side_by_side.h"
#include "devmgr_api.h"
#include "file_msg_drv.h"
#include "msg_util.h"
#include "rfc_msg.h"
#include "sys_info.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr int kProcId = 2;

void BM_FileMsgRequest(benchmark::State &state)
{
    if (FileMsgDrv_Init(SYSINFO_SHM_KEY, kProcId) != 0) {
        state.SkipWithError("no file-message channel");
        return;
    }
    int q = Msg_Init(SYSINFO_SHM_KEY);
    // The record server: every request handled.
    BenchBareEcho echo{q, bench_fork_bare_echo<FILE_MSG_BUF>(q, 1, [](FILE_MSG_BUF &m) {
                           m.mtype = m.body.src;
                           m.body.length = SYSINFO_SIZE;
                       })};
    FILE_MSG_BUF bare{};
    bare.mtype = 1;
    bare.body.cmd = FILE_MSG_RESET;
    bare.body.src = kProcId;
    bench_channel_over_bare(state, echo, bare, kProcId, [] { benchmark::DoNotOptimize(FileMsgDrv_Reset()); });
    FileMsgDrv_Exit();
}
BENCHMARK(BM_FileMsgRequest)->Apply(bench_side_by_side_runs);

void BM_WriterMetadata(benchmark::State &state)
{
    if (RFC_Sensor_MsgInit(RFC_SENSOR_QUEUE_KEY) < 0) {
        state.SkipWithError("no metadata queue");
        return;
    }
    int q = Msg_Init(RFC_SENSOR_QUEUE_KEY);
    // The writer of channel 0: every g-sensor sample taken.
    BenchBareEcho echo{q, bench_fork_bare_echo<RfcMetaMsg>(q, rfc_meta_type(0), [](RfcMetaMsg &m) {
                           m.mtype = RFC_MSG_TYPE_META_REPLY;
                       })};
    RfcMetaMsg sample{};
    sample.body.request = RFC_META_GSENSOR;
    int32_t record_type = RFC_META_GSENSOR_TYPE;
    memcpy(sample.body.data, &record_type, sizeof record_type);
    RfcMetaMsg bare = sample;
    bare.mtype = rfc_meta_type(0);
    bare.body.source = RFC_SRC_META;
    bench_channel_over_bare(state, echo, bare, RFC_MSG_TYPE_META_REPLY, [&] {
        RfcMetaMsg m = sample;
        benchmark::DoNotOptimize(RFC_Send_SensorMsg(0, &m));
    });
    RFC_Sensor_MsgExit();
}
BENCHMARK(BM_WriterMetadata)->Apply(bench_side_by_side_runs);

void BM_DevMgrQuery(benchmark::State &state)
{
    int q = Msg_Init(DEVMGR_KEY);
    // The device manager: every request succeeds (the open's handle is 0).
    BenchBareEcho echo{q, bench_fork_bare_echo<DevMgrMsg>(q, DEVMGR_REQ_TYPE, [](DevMgrMsg &m) {
                           m.mtype = m.body.client_id;
                           m.body.result = 0;
                       })};
    devmgr_api_t *h = device_manager_open_within(5000);
    if (!h) {
        state.SkipWithError("no device-manager client");
        return;
    }
    DevMgrMsg bare{};
    bare.mtype = DEVMGR_REQ_TYPE;
    bare.body.client_id = h->client_id;
    bare.body.cmd = DEVMGR_CMD_QUERY;
    bench_channel_over_bare(state, echo, bare, h->client_id, [h] {
        int32_t power = 0;
        benchmark::DoNotOptimize(device_manager_query(h, 1, &power));
    });
    device_manager_close(h);
}
BENCHMARK(BM_DevMgrQuery)->Apply(bench_side_by_side_runs);

} // namespace

int main(int argc, char **argv)
{
    if (!bench_queues_alone())
        return 1;
    // The device manager's ready marker lives in a board tree.
    std::string root = bench_board_tree(19);
    if (FILE *f = fopen((root + "/tmp/devmgr_run").c_str(), "w"))
        fclose(f);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    sim_remove_all_ipc();
    return bench_remove_tree(root) ? 0 : 1;
}
