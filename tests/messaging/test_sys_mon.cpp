// The system monitor task with its event manager: events from the event
// channel reach CbbAppTask, sensitivities become the collision threshold,
// the lock and unlock calls move the mask, playback progress reaches the GUI.
#include "msg_fixture.h"

#include "alarm_msg_drv.h"
#include "cbb_tasks.h"
#include "cbbapp.h"
#include "gui_notify.h"
#include "sys_mon.h"

#include <chrono>
#include <sys/msg.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class SysMonTest : public MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        for (int i : {TASK_SYSMON, TASK_APP}) {
            ctx_.tasks[i] = std::make_unique<CbbTask>();
            TaskRecordInit(ctx_.tasks[i].get());
            ctx_.tasks[i]->ctx = &ctx_;
            ctx_.tasks[i]->name = i == TASK_SYSMON ? "SysMonTask" : "CbbAppTask";
        }
        // CbbAppTask does not run: its ring is where the events are read.
        cbbapp_attach(ctx_.tasks[TASK_APP].get(), nullptr);
        sysmon_ = std::thread([this] { status_ = (intptr_t)SysMonTask(ctx_.tasks[TASK_SYSMON].get()); });
        // Started once the event manager is there and motion is locked.
        until([] {
            uint32_t mask = sysmon_get_event_mask();
            return mask != 0 && (mask & 0xC00) == 0;
        });
    }

    void TearDown() override
    {
        ctx_.tasks[TASK_SYSMON]->stop = 1;
        sysmon_.join();
        EXPECT_EQ(status_, 0);
        EXPECT_EQ(sysmon_get_evtmgr(), nullptr);
        cbbapp_attach(nullptr, nullptr);
        RingDrain(&ctx_.tasks[TASK_APP]->ring);
        DestroyMutexSem(ctx_.tasks[TASK_SYSMON]->lock);
        MsgFixture::TearDown();
    }

    // Polls a condition that another thread makes true; the bound only keeps
    // a broken build from hanging.
    template <typename Pred> static void until(Pred p)
    {
        bool met = false;
        for (int i = 0; i < 5000 && !(met = p()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(met);
    }

    TaskMsg *next_app_message()
    {
        CbbTask *app = ctx_.tasks[TASK_APP].get();
        until([app] { return GetMessageCount(app) > 0; });
        TaskMsg *m = nullptr;
        ReceiveMessage(app, &m);
        return m;
    }

    std::thread sysmon_;
    intptr_t status_ = 99;
};

} // namespace

TEST_F(SysMonTest, StartsWithMotionEventsLocked) { EXPECT_EQ(sysmon_get_event_mask(), 0x7F3FFu); }

TEST_F(SysMonTest, LockAndUnlockMoveTheMask)
{
    EXPECT_EQ(sysmon_lock_event(0xC80, 0), 0);
    EXPECT_EQ(sysmon_get_event_mask(), 0x7F37Fu);
    EXPECT_EQ(sysmon_unlock_event(0x480), 0);
    EXPECT_EQ(sysmon_get_event_mask(), 0x7F7FFu);
    EXPECT_EQ(sysmon_lock_event(0x100, 1), 0); // all on, then 0x100 off
    EXPECT_EQ(sysmon_get_event_mask(), 0x7FEFFu);
}

TEST_F(SysMonTest, ChannelEventReachesCbbAppTaskOnce)
{
    ASSERT_EQ(sysmon_start_event_queue(), 0);
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_COLLISION, nullptr, nullptr), 0);
    TaskMsg *m = next_app_message();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cmd, CBB_CMD_NOTIFY_EVENT);
    EXPECT_EQ(static_cast<int32_t *>(m->data)[0], 0x80);
    EXPECT_EQ(static_cast<int32_t *>(m->data)[1], 0);
    FreeMessage(m);
    // A later event is the next and only message: the collision came once.
    int32_t cam0[4] = {0, 0, 0, 0};
    sysmon_unlock_event(0x400);
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_MOTION, cam0, nullptr), 0);
    m = next_app_message();
    EXPECT_EQ(static_cast<int32_t *>(m->data)[0], 0x400);
    FreeMessage(m);
    EXPECT_EQ(GetMessageCount(ctx_.tasks[TASK_APP].get()), 0);
}

TEST_F(SysMonTest, MaskedChannelEventNeverReachesCbbAppTask)
{
    ASSERT_EQ(sysmon_start_event_queue(), 0);
    int32_t cam1[4] = {0, 1, 0, 0};
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_MOTION, cam1, nullptr), 0); // rear motion is locked
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_PARKING, nullptr, nullptr), 0);
    TaskMsg *m = next_app_message();
    EXPECT_EQ(static_cast<int32_t *>(m->data)[0], 0x100);
    FreeMessage(m);
    EXPECT_EQ(GetMessageCount(ctx_.tasks[TASK_APP].get()), 0);
}

TEST_F(SysMonTest, AxisSensitivityBecomesTheCollisionThreshold)
{
    EXPECT_EQ(sysmon_axis_threshold(0, 9), 5);
    EXPECT_EQ(sysmon_axis_threshold(1, 0), 140);
    EXPECT_EQ(sysmon_axis_threshold(1, 9), 50);
    EXPECT_EQ(sysmon_axis_threshold(0, 10), -1);
    EXPECT_EQ(SetAxisSensitive(0, 10), -1);
    int32_t prop[4] = {};
    ASSERT_EQ(EvtMgr_GetProperty(sysmon_get_evtmgr(), 1, prop), 0);
    EXPECT_EQ(prop[1], 60); // set at start
    ASSERT_EQ(SetAxisSensitive(0, 9), 0);
    until([&] {
        EvtMgr_GetProperty(sysmon_get_evtmgr(), 1, prop);
        return prop[1] == 5;
    });
    sysmon_get_event_mask(); // orders the reads above before the task's shutdown
}

TEST_F(SysMonTest, VideoControlsKeepOrForgetThePath)
{
    char path[SYSMON_PLAY_PATH_SIZE];
    sysmon_req_video_ctrl(0, "/mnt/mmc/EventMovie/event_1.avi");
    sysmon_get_video_path(path, sizeof(path));
    EXPECT_STREQ(path, "/mnt/mmc/EventMovie/event_1.avi");
    EXPECT_EQ(sysmon_req_video_ctrl(2, nullptr), 0);
    testing::internal::CaptureStdout();
    sysmon_req_video_ctrl(6, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Not Supported cmd=6"), std::string::npos);
    std::string long_path = "/mnt/mmc/" + std::string(300, 'x');
    sysmon_req_video_ctrl(0, long_path.c_str());
    sysmon_get_video_path(path, sizeof(path));
    EXPECT_EQ(strlen(path), (size_t)SYSMON_PLAY_PATH_SIZE - 1);
    EXPECT_EQ(sysmon_req_video_ctrl(2, nullptr), -1); // does not fit the framework's record
    sysmon_req_video_ctrl(1, nullptr);
    sysmon_get_video_path(path, sizeof(path));
    EXPECT_STREQ(path, "");
    EXPECT_EQ(sysmon_req_composite_out(1, 2), -1);
    EXPECT_EQ(sysmon_req_composite_out(0, 1), -1);
}

TEST_F(SysMonTest, PlaybackProgressReachesTheGuiMapped)
{
    int qid = Msg_Init(GUI_MSG_KEY);
    Gui_RegClient(3);
    int seen_pipe[2];
    ASSERT_EQ(pipe(seen_pipe), 0);
    // The GUI (a process of its own) answers every notice and reports the
    // state and error it read; a notice with duration 0 ends it.
    pid_t gui = fork();
    if (gui == 0) {
        close(seen_pipe[0]);
        for (;;) {
            GUI_MSG_BUF rec;
            if (msg_recv_rec(qid, rec, GUI_MSG_TYPE_NOTICE) < 0)
                _exit(1);
            tagGuiPlayBackNotification p;
            ShareMemReadByMid(rec.body.shmid, rec.body.offset, &p, sizeof(p));
            rec.des = rec.body.src;
            msg_send_rec(qid, rec);
            if (p.duration == 0)
                _exit(0);
            int32_t code = p.state * 10 + p.error;
            if (write(seen_pipe[1], &code, sizeof(code)) != sizeof(code))
                _exit(2);
        }
    }
    close(seen_pipe[1]);
    // {framework state, error}: 1 and 6 are not sent, nor error 4.
    const int32_t notes[][2] = {{0, 0}, {2, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {1, 0}, {6, 0}, {2, 4}};
    testing::internal::CaptureStdout();
    for (auto &n : notes) {
        int32_t w[4] = {1000, 10, n[0], n[1]};
        sysmon_event_callback(0x10000, w, nullptr, 0);
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    int32_t last[4] = {0, 0, 0, 0};
    sysmon_event_callback(0x10000, last, nullptr, 0);
    int st = -1;
    waitpid(gui, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    std::vector<int> seen;
    int32_t code;
    while (read(seen_pipe[0], &code, sizeof(code)) == sizeof(code))
        seen.push_back(code);
    close(seen_pipe[0]);
    std::vector<int> want = {0, 20, 20, 41, 32, 53};
    EXPECT_EQ(seen, want);
    // "status=(2)" is logged once for the two identical notices.
    size_t at = out.find("playback status=(2) prev_err=(0)");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.find("playback status=(2) prev_err=(0)", at + 1), std::string::npos);
}
