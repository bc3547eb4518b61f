// Recording benchmarks on a simulated board tree:
// - shock to writer start: from the collision event posted to CbbAppTask to
//   the start command on the event channel's control queue (dual recorder,
//   the benchmark plays the writers);
// - the serial gap across 20 clip boundaries of continuous recording with
//   the real file-writer stand-ins (target 0).
#include "bench_report.h"
#include "bench_standin.h"
#include "avrec.h"
#include "board_tree.h"
#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbbapp.h"
#include "msg_util.h"
#include "storage_tsk.h"
#include "sys_mon.h"
#include "rfc_msg.h"
#include "sim_ns.h"

#include "platform/plat_init.h"
#include "platform/sim_files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The storage manager is attached without its thread: it names the folders.
const TaskTableEntry kTasks[] = {{"SysMonTask", SysMonTask},  {"avrec_task", avrec_task}, {"StorageMgrTask", nullptr},
                                 {"CbbMsgTask", nullptr},  {"CbbAppTask", CbbAppTask}, {nullptr, nullptr}};

// The predicate is tested before the clock, so it runs at least once even with ms at 0, and a slow
// predicate can overrun the deadline.
bool wait_for(const std::function<bool()> &pred, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A board tree with CbbAppTask and avrec_task running from dir.
struct Board {
    std::string root;
    std::unique_ptr<CbbContext> ctx;
    std::vector<std::pair<std::string, long>> knobs; // sim/ knobs set before the tasks start
    BenchStandin devmgr;

    // stop() walks ctx, which is made only after the last step that can fail, so it needs a
    // start() that returned true.
    bool start(bool in_work_dir)
    {
        // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/cbbbench.XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        root = tmpl;
        setenv("CBB_ROOT", root.c_str(), 1);
        SimTreeOptions opt;
        if (sim_layout_tree(root, opt) != 0 || plat_init("bench") != 0)
            return false;
        for (const auto &k : knobs)
            sim_write_long(k.first, k.second);
        // The daemon restarts the board when no device manager answers.
        if (!devmgr.start("devmgr", "/tmp/devmgr_run"))
            return false;
        std::string dir = in_work_dir ? sim_work_dir(root) : root + "/tmp";
        if (chdir(dir.c_str()) != 0)
            return false;
        g_HWLcdFunc = 0;
        g_En_KSC5078 = 0;
        ctx = std::make_unique<CbbContext>();
        // The extra party is this thread, which arrives at the end of start().
        ctx->barrier = Barrier_create(TASK_COUNT + 1);
        ctx->pause = Pause_create();
        ctx->front_cam = 1;
        ctx->rear_cam = 1;
        // Tasks without a thread get a record too: stop() visits every entry.
        for (auto &t : ctx->tasks) {
            t = std::make_unique<CbbTask>();
            TaskRecordInit(t.get());
        }
        ctx->tasks[TASK_STORAGE]->ctx = ctx.get();
        StorageMgr_Attach(ctx->tasks[TASK_STORAGE].get());
        // Published before the threads are created, so they can find it from their first line.
        g_cbb_ctx = ctx.get();
        Cbb_CreateTaskFrom(ctx.get(), kTasks);
        Barrier_arrive(ctx->barrier);
        return true;
    }

    bool enter_record_mode()
    {
        if (!wait_for([] { return cbbapp_get_mode() == CBB_MODE_LIVEVIEW; }, 15000))
            return false;
        cbbapp_send_cmd_if(CBB_IF_TYPE_MOUNT_RESULT, 1, nullptr, 0);
        return wait_for([] { return cbbapp_get_mode() == CBB_MODE_RECORD; }, 5000);
    }

    // The recorder is closed while the tasks still run; queues and folder go last, once no task
    // thread can use them.
    void stop()
    {
        if (AvrCtx *h = cbbapp_recorder())
            avrec_close(h);
        // All flags are set before the first join, so no joined task waits on one that has not
        // been told to stop.
        for (auto &t : ctx->tasks)
            t->stop = 1;
        // Table entries with a null function have no thread to join.
        for (auto &t : ctx->tasks)
            if (t->thread_started)
                pthread_join(t->thread, nullptr);
        for (auto &t : ctx->tasks)
            RingDrain(&t->ring);
        StorageMgr_Reset();
        devmgr.stop();
        sim_remove_all_ipc();
        std::string cmd = "rm -rf '" + root + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "cannot remove %s\n", root.c_str());
    }
};

void writer_notice(int q, int ch, int cmd, int state, int err = 0)
{
    msg_send_rec(q, rfc_noti(ch, cmd, state, err));
}

// Waits for the next start command on a control queue.
bool wait_start(int q)
{
    RfcCtrlMsg m;
    // Other commands are taken off the queue and dropped, so leftovers of an earlier clip do not
    // count as a start.
    do {
        if (msg_recv_rec(q, m, RFC_MSG_TYPE_CTRL) < 0)
            return false;
    } while (m.body.command != RFC_CMD_START);
    return true;
}

// Each iteration times one shock up to channel 2's start command, then plays a whole event clip
// untimed so that the next shock meets an idle recorder.
void BM_ShockToWriterStart(benchmark::State &state)
{
    g_DualSaveFunc = 1;
    int noti = Msg_Init(RFC_NOTI_QUEUE_KEY);
    // Queued before the board starts, so the recorder finds all four writers already announced.
    for (int ch = 0; ch < 4; ++ch)
        writer_notice(noti, ch, RFC_NOTI_CMD_STATE, RFC_STATE_INITIALIZED);
    Board board;
    if (!board.start(false) || !board.enter_record_mode()) {
        state.SkipWithError("the board did not come up");
        return;
    }
    // Control queue keys lie 16 apart per channel: 2 * 16 = 32 and 3 * 16 = 48.
    int ctrl2 = Msg_Init(RFC_CTRL_QUEUE_KEY_BASE + 32), ctrl3 = Msg_Init(RFC_CTRL_QUEUE_KEY_BASE + 48);
    CbbTask *app = board.ctx->tasks[TASK_APP].get();
    double latency = 0;
    for (auto _ : state) {
        // With the dual recorder the g-sensor code enables the collision
        // before each shock it sends.
        sysmon_unlock_event(EVTMGR_ACCEL_COLLISION);
        auto t0 = std::chrono::steady_clock::now();
        cbbapp_send_cmd_event(EVTMGR_ACCEL_COLLISION, 0);
        if (!wait_start(ctrl2)) {
            state.SkipWithError("no start command");
            break;
        }
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        latency += std::chrono::duration<double>(t1 - t0).count();
        // The event clip runs and closes; collisions are taken again.
        wait_start(ctrl3);
        // No real writer runs here, so these notices are what brings both channels back to idle.
        for (int ch : {2, 3}) {
            writer_notice(noti, ch, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_RUNNING);
            writer_notice(noti, ch, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_NOT_INITIALIZED);
        }
        wait_for([] { return avrec_get_state(2) == AVR_STATE_IDLE && avrec_get_state(3) == AVR_STATE_IDLE; }, 5000);
        // The pause lets late messages reach the app task's ring; the ring must then empty, or the
        // next latency would include the backlog.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wait_for([app] { return GetMessageCount(app) == 0; }, 5000);
    }
    // A total of 0.01 s over 50 iterations gives 200 us. The zero baseline leaves out the ratio.
    bench_report(state, 1e6 * bench_seconds_per_iteration(state, latency), 0, "us");
    // Sent before stop(), which removes the queues.
    for (int ch = 0; ch < 4; ++ch)
        writer_notice(noti, ch, RFC_NOTI_CMD_STATE, RFC_STATE_END_PROC);
    board.stop();
    g_DualSaveFunc = 0;
}
// Manual time keeps the untimed clip wind-down out of the reported time.
BENCHMARK(BM_ShockToWriterStart)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    // The casts come before the shifts because a byte promoted to int could overflow at << 24. The
    // caller checks that four bytes remain.
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// First and last frame serial of a complete stand-in clip.
bool clip_span(const std::string &path, int *first, int *last)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Position of the movi list's tag: its size field lies 4 bytes before, and the index offsets
    // count from here.
    const size_t movi = 1544;
    // A RIFF size of zero is taken as a clip still being written.
    if (b.size() < movi + 8 || le32(b, 4) == 0)
        return false;
    // A list size of 1000 puts the index at 2544.
    size_t idx = movi + le32(b, movi - 4);
    if (idx + 8 > b.size() || memcmp(&b[idx], "idx1", 4) != 0)
        return false;
    size_t n = le32(b, idx + 4) / 16;
    // Visits only the first and last entries: 11 entries give a step of 10, so i is 0 and 10. An
    // empty index skips the loop and returns false.
    for (size_t i = 0; i < n; i += (n > 1 ? n - 1 : 1)) {
        // Skips the 8-byte index header and the entry's tag and flags to read the chunk offset.
        size_t chunk = movi + le32(b, idx + 16 + 16 * i);
        std::string head(reinterpret_cast<const char *>(&b[chunk + 8]), std::min<size_t>(200, b.size() - chunk - 8));
        size_t at = head.find("serial=");
        if (at == std::string::npos)
            return false;
        (i == 0 ? *first : *last) = atoi(head.c_str() + at + 7);
        if (n == 1)
            *last = *first;
    }
    return n > 0;
}

// Incomplete clips are skipped and a missing folder gives an empty list, so this can be polled
// during recording.
std::vector<std::pair<int, int>> spans(const std::string &dir, const std::string &tail)
{
    std::vector<std::pair<int, int>> out;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        int first, last;
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
            clip_span(dir + "/" + name, &first, &last))
            out.push_back({first, last});
    }
    if (d)
        closedir(d);
    // readdir gives no order; sorting by first serial makes neighbours consecutive clips.
    std::sort(out.begin(), out.end());
    return out;
}

void BM_SerialGapAcross20ClipBoundaries(benchmark::State &state)
{
    // 21 clips have 20 boundaries between them.
    const size_t clips = 21;
    g_DualSaveFunc = 0;
    for (auto _ : state) {
        Board board;
        // About 11 frames a clip, so 21 clips take some 23 s of the 120 s allowed.
        board.knobs = {{"rfc_clip_ms", 1100}, {"rfc_fps", 10}};
        if (!board.start(true)) {
            state.SkipWithError("the board did not come up");
            return;
        }
        std::string dir = board.root + "/mnt/mmc/AlwaysMovie";
        bool done = wait_for(
            [&] { return spans(dir, "_F.avi").size() >= clips && spans(dir, "_R.avi").size() >= clips; }, 120000);
        long gap = 0, boundaries = 0;
        // Read before stop(), which deletes the folder.
        for (const char *tail : {"_F.avi", "_R.avi"}) {
            std::vector<std::pair<int, int>> s = spans(dir, tail);
            // A clip ending at serial 10 followed by one starting at 13 adds 2; a repeated serial
            // counts as well. Clips beyond the 21st are ignored, so both cameras together give at
            // most 40 boundaries.
            for (size_t i = 1; i < s.size() && i < clips; ++i, ++boundaries)
                gap += std::abs(s[i].first - (s[i - 1].second + 1));
        }
        board.stop();
        // Checked after stop(), so the board is taken down on a timeout too.
        if (!done) {
            state.SkipWithError("too few clips");
            return;
        }
        bench_report(state, (double)gap, 0, "frames", "figure <= 0");
        state.counters["boundaries"] = (double)boundaries;
    }
}
BENCHMARK(BM_SerialGapAcross20ClipBoundaries)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before any queue exists: the queue keys are fixed, and stop() removes all IPC
    // objects.
    if (sim_enter_private_ipc() != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
