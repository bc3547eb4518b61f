/*
 * Reads recorded AVI clips back and runs recorder tasks inside the test process. The clip readers
 * recover the channel and frame serials from text in each frame's payload, so a test can check
 * which frames were stored and in what order. TaskRig builds a context, starts the tasks its table
 * names and takes them down again; the context is also published through a global while they run.
 * RecorderRig puts an opened recorder and the application data on top of that, with the test
 * sending the writers' notices and reading what was posted to the task rings.
 */
#include "recording_support.h"

#include "avrec.h"
#include "msg_util.h"
#include "storage_tsk.h"
#include "sys_mon.h"
#include "zv_integrity.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>

namespace {

// The caller must make sure that four bytes exist at the offset. Each byte is widened to unsigned
// before the shift, since a high byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

enum { MOVI_ID = 1544 };

} // namespace

// Use the result only when this returns true: a bad frame found midway leaves the serials read so
// far in it.
bool read_clip(const std::string &path, ClipInfo *out)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The length test comes first because the reads after it, up to the movi tag, rely on it. A
    // RIFF size of 0 is refused as well.
    if (b.size() < MOVI_ID + 8 || memcmp(b.data(), "RIFF", 4) != 0 || le32(b, 4) == 0 ||
        memcmp(&b[MOVI_ID], "movi", 4) != 0)
        return false;
    // The list size stands just before the movi tag and counts from that tag, so a size of 4004
    // puts the index at 1544 + 4004 = 5548.
    size_t idx = MOVI_ID + le32(b, MOVI_ID - 4);
    if (idx + 8 > b.size() || memcmp(&b[idx], "idx1", 4) != 0)
        return false;
    size_t n = le32(b, idx + 4) / 16;
    out->path = path;
    out->size = (long)b.size();
    out->serials.clear();
    for (size_t i = 0; i < n; ++i) {
        // Index entries are 16 bytes, with the offset at byte 8 and the length at byte 12. Offsets
        // count from the movi tag: 4 means a chunk at 1548, whose payload starts 8 bytes later at
        // 1556.
        size_t chunk = MOVI_ID + le32(b, idx + 8 + 16 * i + 8);
        size_t len = le32(b, idx + 8 + 16 * i + 12);
        if (chunk + 8 + len > b.size())
            return false;
        std::string head(reinterpret_cast<const char *>(&b[chunk + 8]), std::min<size_t>(len, 200));
        size_t at = head.find("ch=");
        int ch = -1, serial = 0;
        if (at == std::string::npos || sscanf(head.c_str() + at, "ch=%d serial=%d", &ch, &serial) != 2)
            return false;
        out->channel = ch;
        out->serials.push_back(serial);
    }
    return true;
}

std::vector<ClipInfo> clips_in(const std::string &dir, const std::string &prefix, char camera)
{
    std::vector<ClipInfo> clips;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return clips;
    std::string tail = std::string("_") + camera + ".avi";
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < tail.size() ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        ClipInfo c;
        // Dropping clips without frames is also what lets the sort below call front() on each one.
        if (read_clip(dir + "/" + name, &c) && !c.serials.empty())
            clips.push_back(c);
    }
    closedir(d);
    // readdir gives no useful order, so clips are put in recording order by their first serial.
    std::sort(clips.begin(), clips.end(),
              [](const ClipInfo &a, const ClipInfo &b) { return a.serials.front() < b.serials.front(); });
    return clips;
}

bool clip_digest_ok(const std::string &path, unsigned serial)
{
    AviDigest d;
    return avi_digest_file(path.c_str(), &d) == 0 && d.serial == serial &&
           memcmp(d.computed, d.stored, sizeof(d.computed)) == 0;
}

void TaskRig::start(const TaskTableEntry *table, bool paused, const std::function<void(CbbContext *)> &before)
{
    ctx = std::make_unique<CbbContext>();
    env = CbbEnv{};
    for (int ch = 0; ch < 2; ++ch)
        env.framerate[ch] = 4, env.quality[ch] = 2, env.brightness[ch] = 3;
    ctx->env = &env;
    // The extra place is for the caller of start, which arrives at the very end.
    ctx->barrier = Barrier_create(TASK_COUNT + 1);
    ctx->pause = Pause_create();
    if (paused)
        Pause_on(ctx->pause);
    for (auto &t : ctx->tasks) {
        t = std::make_unique<CbbTask>();
        TaskRecordInit(t.get());
    }
    if (!table[TASK_STORAGE].entry) {
        // The storage manager without its thread: it names the clip folders,
        // and what it is sent stays in its ring.
        ctx->tasks[TASK_STORAGE]->ctx = ctx.get();
        StorageMgr_Attach(ctx->tasks[TASK_STORAGE].get());
    }
    // The hook runs when the task records exist but before any thread is created, so it can change
    // the context without locking.
    if (before)
        before(ctx.get());
    g_cbb_ctx = ctx.get();
    Cbb_CreateTaskFrom(ctx.get(), table);
    Barrier_arrive(ctx->barrier);
}

void TaskRig::stop()
{
    if (!ctx)
        return;
    // The pause is lifted first so that a paused task can go on to see its stop flag, and all the
    // flags are set before the first join.
    Pause_off(ctx->pause);
    for (auto &t : ctx->tasks)
        t->stop = 1;
    for (auto &t : ctx->tasks)
        if (t->thread_started)
            pthread_join(t->thread, nullptr);
    // Draining waits until the threads are joined, as a running task could still post to a ring
    // already emptied.
    for (auto &t : ctx->tasks)
        RingDrain(&t->ring); // what was posted to tasks that did not run
    StorageMgr_Reset();
    g_cbb_ctx = nullptr;
    Barrier_delete(ctx->barrier);
    Pause_delete(ctx->pause);
    ctx.reset();
}

namespace {

// The system monitor owns the event mask that recording control moves.
const TaskTableEntry kAvrecOnly[] = {{"SysMonTask", SysMonTask},  {"avrec_task", avrec_task}, {"StorageMgrTask", nullptr},
                                     {"CbbMsgTask", nullptr},  {"CbbAppTask", nullptr},   {nullptr, nullptr}};

// Words of a posted record worth reading (never past its end).
int record_words(bool app, int cmd)
{
    if (app)
        return cmd == CBB_CMD_REC_STATE ? 4 : 2;
    return cmd == AVR_CMD_REC_START ? 4 : 3;
}

// Each record becomes its command followed by its words, so a recording start gives five numbers;
// a message without data gives the command alone. The words are copied before the message that
// holds them is freed.
std::vector<std::vector<int>> take_ring(CbbTask *task, bool app)
{
    std::vector<std::vector<int>> out;
    TaskMsg *m = nullptr;
    while (ReceiveMessage(task, &m) == 0) {
        std::vector<int> rec = {m->cmd};
        const int32_t *w = static_cast<const int32_t *>(m->data);
        for (int i = 0; w && i < record_words(app, m->cmd); ++i)
            rec.push_back(w[i]);
        out.push_back(rec);
        FreeMessage(m);
    }
    return out;
}

} // namespace

void RecorderRig::SetUp()
{
    BoardTest::SetUp();
    start_standin("devmgr", "/tmp/devmgr_run");
    ASSERT_NE(getcwd(cwd_, sizeof(cwd_)), nullptr);
    // No writer programs here: the test plays them.
    ASSERT_EQ(chdir(bp("/tmp").c_str()), 0);
    noti_q_ = Msg_Init(RFC_NOTI_QUEUE_KEY);
    ASSERT_GE(noti_q_, 0);
    // These notices are queued before avrec_open, so the recorder finds all four writers reported
    // as initialized.
    for (int ch = 0; ch < 4; ++ch)
        writer_notice(ch, RFC_NOTI_CMD_STATE, RFC_STATE_INITIALIZED);
    rig_.start(kAvrecOnly, true);
    avr_ = avrec_open(4);
    ASSERT_NE(avr_, nullptr);
    for (int ch = 0; ch < 4; ++ch) {
        avrec_set_chain(avr_, ch, ch, ch);
        avrec_enable_chain(avr_, ch);
    }
    data_ = cbbapp_data_create();
    data_->avr_info.hAVR = avr_;
    data_->cbb_mode = CBB_MODE_RECORD;
    cbbapp_attach(rig_.ctx->tasks[TASK_APP].get(), data_);
}

void RecorderRig::TearDown()
{
    // The application data is detached before it is deleted, so the task is not left attached to
    // freed memory.
    cbbapp_attach(nullptr, nullptr);
    delete data_;
    if (avr_) {
        // With no real writers to report their end, the test queues the notices before closing the
        // recorder.
        for (int ch = 0; ch < 4; ++ch)
            writer_notice(ch, RFC_NOTI_CMD_STATE, RFC_STATE_END_PROC);
        avrec_close(avr_);
    }
    rig_.stop();
    chdir(cwd_);
    BoardTest::TearDown();
}

void RecorderRig::writer_notice(int ch, int cmd, int state, int err)
{
    ASSERT_EQ(msg_send_rec(noti_q_, rfc_noti(ch, cmd, state, err)), 0);
}

std::vector<std::vector<int>> RecorderRig::take_avrec() { return take_ring(rig_.ctx->tasks[TASK_AVREC].get(), false); }
std::vector<std::vector<int>> RecorderRig::take_app() { return take_ring(rig_.ctx->tasks[TASK_APP].get(), true); }

// Counts what is waiting without removing it; take_app empties the ring, so a later wait counts
// from zero again.
bool RecorderRig::wait_app(int n, int ms)
{
    return wait_until([&] { return GetMessageCount(rig_.ctx->tasks[TASK_APP].get()) >= n; }, ms);
}
