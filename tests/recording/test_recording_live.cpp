// The recording tasks with the real file-writer stand-ins on a board tree:
// continuous clips roll over without losing or repeating a frame, a shock
// gives an event clip and continuous recording resumes, and every clip
// carries the integrity digest.
#include "board_fixture.h"
#include "recording_support.h"

#include "avrec.h"
#include "board_tree.h"
#include "cbb_globals.h"
#include "cbbapp.h"
#include "mcfw_clock.h"
#include "sys_mon.h"
#include "zv_integrity.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

const TaskTableEntry kTasks[] = {{"SysMonTask", SysMonTask},  {"avrec_task", avrec_task}, {"StorageMgrTask", nullptr},
                                 {"CbbMsgTask", nullptr},  {"CbbAppTask", CbbAppTask}, {nullptr, nullptr}};
const unsigned kSerial = 123456;
const int kClipMs = 1500, kFps = 10;

class LiveRecording : public BoardTest {
protected:
    void SetUp() override { set_up(false); }

    // paused: the tasks stay held at their start, as while the daemon still
    // brings up the board.
    void set_up(bool paused)
    {
        BoardTest::SetUp();
        start_standin("devmgr", "/tmp/devmgr_run");
        ASSERT_NE(getcwd(cwd_, sizeof(cwd_)), nullptr);
        ASSERT_EQ(chdir(sim_work_dir(root_).c_str()), 0);
        set_sim("rfc_clip_ms", std::to_string(kClipMs));
        set_sim("rfc_fps", std::to_string(kFps));
        write_file(bp("/mnt/nand/zantu_serial.txt"), std::to_string(kSerial));
        g_HWLcdFunc = 0;
        g_DualSaveFunc = 0;
        g_En_KSC5078 = 1;
        g_req_format = 0;
        g_req_sdcard_format = 0;
        rig_.start(kTasks, paused, [](CbbContext *ctx) {
            ctx->front_cam = 1;
            ctx->rear_cam = 1;
        });
    }

    void TearDown() override
    {
        if (AvrCtx *h = cbbapp_recorder())
            avrec_close(h); // the writers end
        rig_.stop();
        chdir(cwd_);
        BoardTest::TearDown();
    }

    // Into the record mode, as the storage manager's mount result does.
    void enter_record_mode()
    {
        ASSERT_TRUE(wait_until([] { return cbbapp_get_mode() == CBB_MODE_LIVEVIEW; }, 15000));
        ASSERT_EQ(cbbapp_send_cmd_if(CBB_IF_TYPE_MOUNT_RESULT, 1, nullptr, 0), 0);
        ASSERT_TRUE(wait_until([] { return cbbapp_get_mode() == CBB_MODE_RECORD; }, 5000));
    }

    std::vector<ClipInfo> always(char cam) const { return clips_in(bp("/mnt/mmc/AlwaysMovie"), "alwa_", cam); }
    std::vector<ClipInfo> events(char cam) const { return clips_in(bp("/mnt/mmc/EventMovie"), "event_", cam); }

    void wait_clips(const std::function<std::vector<ClipInfo>(char)> &of, size_t n, int ms)
    {
        ASSERT_TRUE(wait_until([&] { return of('F').size() >= n && of('R').size() >= n; }, ms))
            << "front " << of('F').size() << " rear " << of('R').size();
    }

    // Ends the recording the way a temperature shut-down does, and waits
    // until every channel is idle.
    void stop_recording()
    {
        ASSERT_EQ(cbbapp_send_cmd_event(EVTMGR_TEMP, 0), 0);
        ASSERT_TRUE(wait_until([] { return cbbapp_is_any_rec_running() == 0; }, 10000));
    }

    TaskRig rig_;
    char cwd_[4096];
};

class LiveRecordingHeldStart : public LiveRecording {
protected:
    void SetUp() override { set_up(true); }
};

void expect_contiguous(const ClipInfo &prev, const ClipInfo &next)
{
    EXPECT_EQ(next.serials.front(), prev.serials.back() + 1) << prev.path << " -> " << next.path;
}

void expect_whole_clip(const ClipInfo &c)
{
    for (size_t i = 1; i < c.serials.size(); ++i)
        ASSERT_EQ(c.serials[i], c.serials[i - 1] + 1) << c.path;
    EXPECT_GE(c.size, 1L << 20) << c.path;
    EXPECT_TRUE(clip_digest_ok(c.path, kSerial)) << c.path;
}

} // namespace

TEST_F(LiveRecording, ContinuousClipsRollOverWithoutLosingOrRepeatingFrames)
{
    enter_record_mode();
    wait_clips([this](char c) { return always(c); }, 4, 30000);
    stop_recording();
    for (char cam : {'F', 'R'}) {
        std::vector<ClipInfo> clips = always(cam);
        ASSERT_GE(clips.size(), 4u);
        for (size_t i = 0; i < clips.size(); ++i) {
            expect_whole_clip(clips[i]);
            EXPECT_EQ(clips[i].channel, cam == 'F' ? 0 : 1);
            if (i > 0)
                expect_contiguous(clips[i - 1], clips[i]);
        }
        // Full continuous clips hold the clip length's frames.
        EXPECT_EQ(clips[1].serials.size(), (size_t)(kClipMs * kFps / 1000));
    }
}

TEST_F(LiveRecording, ShockRecordsAnEventClipThenContinuousRecordingResumes)
{
    enter_record_mode();
    wait_clips([this](char c) { return always(c); }, 2, 30000);
    ASSERT_EQ(cbbapp_send_cmd_event(EVTMGR_ACCEL_COLLISION, 0), 0);
    EXPECT_TRUE(wait_until([] { return (sysmon_get_event_mask() & EVTMGR_ACCEL_COLLISION) == 0; }, 5000))
        << "collision locked against re-triggering";
    wait_clips([this](char c) { return events(c); }, 1, 20000);
    size_t before = always('F').size();
    ASSERT_TRUE(wait_until([&] { return always('F').size() > before && always('R').size() > before; }, 20000));
    EXPECT_NE(sysmon_get_event_mask() & EVTMGR_ACCEL_COLLISION, 0) << "collision enabled again after the event clip";
    stop_recording();

    const int pre_frames = kClipMs * kFps / 1000 * CBB_EVENT_PRE_S / CBB_EVENT_TOTAL_S;
    for (char cam : {'F', 'R'}) {
        std::vector<ClipInfo> ev = events(cam), al = always(cam);
        ASSERT_EQ(ev.size(), 1u);
        expect_whole_clip(ev[0]);
        EXPECT_EQ(ev[0].serials.size(), (size_t)(kClipMs * kFps / 1000));
        // The event clip opens with the pre-event frames from the buffer up
        // to its base, the last frame of the continuous clip it stopped; the
        // continuous recording then goes on after its last frame.
        int base = ev[0].serials.front() + pre_frames - 1;
        auto stopped = std::find_if(al.begin(), al.end(), [&](const ClipInfo &c) { return c.serials.back() == base; });
        auto after = std::find_if(al.begin(), al.end(),
                                  [&](const ClipInfo &c) { return c.serials.front() == ev[0].serials.back() + 1; });
        EXPECT_NE(stopped, al.end()) << "no continuous clip ends at " << base;
        ASSERT_NE(after, al.end()) << "no continuous clip follows the event clip";
        for (auto c = al.begin() + 1; c != al.end(); ++c)
            if (c != after)
                expect_contiguous(*(c - 1), *c);
        for (const ClipInfo &c : al)
            expect_whole_clip(c);
    }
}

// A framework that stopped stamping its clock delivers no frames: the
// writers write none until it runs again.
TEST_F(LiveRecording, WritersStallWhileTheFrameworkIsStoppedAndGoOnWhenItRuns)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t long_ago = (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 - 60000;
    write_file(root_ + "/sim/mcfw_clock", std::string(reinterpret_cast<const char *>(&long_ago), sizeof(long_ago)));
    ASSERT_GT(mcfw_clock_age_ms(), (int64_t)MCFW_CLOCK_STALE_MS);
    enter_record_mode();
    usleep(3 * kClipMs * 1000);
    EXPECT_TRUE(always('F').empty() && always('R').empty()) << "clips closed with no framework";

    std::atomic<bool> beating{true};
    std::thread framework([&] {
        while (beating) {
            mcfw_clock_beat();
            usleep(50000);
        }
    });
    wait_clips([this](char c) { return always(c); }, 2, 30000);
    beating = false;
    framework.join();
    stop_recording();
    for (char cam : {'F', 'R'})
        for (const ClipInfo &c : always(cam))
            expect_whole_clip(c);
}

TEST_F(LiveRecording, IntegrityCheckAcceptsAWrittenClipAndRejectsItAfterOneFlippedByte)
{
    enter_record_mode();
    wait_clips([this](char c) { return always(c); }, 1, 30000);
    stop_recording();
    ClipInfo clip = always('F').front();
    // The check the user runs takes a board path and the device serial.
    ASSERT_EQ(clip.path.compare(0, root_.size(), root_), 0);
    const std::string board = clip.path.substr(root_.size());
    g_dev_serial = kSerial;
    ASSERT_EQ(CheckAviIntegrity(board.c_str()), 0);
    g_dev_serial = kSerial + 1;
    EXPECT_EQ(CheckAviIntegrity(board.c_str()), -2);
    g_dev_serial = kSerial;

    // One byte of video data, of the stream header, of the index.
    for (long at : {clip.size / 2, 140L - 4L, clip.size - 10}) {
        std::fstream f(clip.path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(at);
        char c = 0;
        f.read(&c, 1);
        f.seekp(at);
        char flipped = (char)(c ^ 0x01);
        f.write(&flipped, 1);
        f.close();
        EXPECT_EQ(CheckAviIntegrity(board.c_str()), -3) << "flipped byte at " << at;
        std::fstream g(clip.path, std::ios::in | std::ios::out | std::ios::binary);
        g.seekp(at);
        g.write(&c, 1);
    }
    EXPECT_EQ(CheckAviIntegrity(board.c_str()), 0);
}

// The GUI may ask for the system-on mode while the daemon still starts: the
// request waits for the recording task instead of being dropped.
TEST_F(LiveRecordingHeldStart, AModeRequestFromBeforeTheStartIsKept)
{
    ASSERT_TRUE(wait_until([] { return cbbapp_set_mode(CBB_MODE_SYS_ON, ENTRY_TYPE_NONE) == 0; }, 3000));
    EXPECT_EQ(cbbapp_get_mode(), CBB_MODE_UNDEF);
    Pause_off(rig_.ctx->pause);
    enter_record_mode();
}
