// The notification channels: registration, the push_to_gui filter with its
// record-status bookkeeping, and the acknowledged playback notice answered by
// a second process standing in for dashgui.
#include "msg_fixture.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "devices.h"
#include "gui_notify.h"
#include "sys_mon.h"
#include "sys_msg_records.h"

#include <atomic>
#include <sys/msg.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tests play the receiver themselves: they read the GUI queue and its shared memory segment
// directly. Where a sender waits for an answer, a forked child does the receiving, because the
// test's own thread is held inside the send.
class GuiNotifyTest : public MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        // With this global at 0, Gui_SendMsg returns -1 and queues nothing, so it has to be 1
        // before a test looks for notices.
        GUI_HWLcdFunc = 1;
        gui_qid_ = Msg_Init(GUI_MSG_KEY);
        gui_shm_ = ShmInit(GUI_MSG_KEY);
        ASSERT_GE(gui_qid_, 0);
        ASSERT_GE(gui_shm_, 0);
    }

    void TearDown() override
    {
        // One test clears the flag; it is set back here so that the 0 does not carry over into
        // later tests in the same process.
        GUI_HWLcdFunc = 1;
        MsgFixture::TearDown();
    }

    // The next notice on the GUI queue, without waiting.
    bool take_notice(GUI_MSG_BUF &n) { return msg_recv_rec(gui_qid_, n, GUI_MSG_TYPE_NOTICE, MSG_NOW) >= 0; }

    // Runs fn in a child process (the GUI's message thread) and returns its
    // exit status once the parent's part is done.
    template <typename Fn> pid_t spawn_gui(Fn fn)
    {
        pid_t pid = fork();
        // The child leaves through _exit, so it runs neither the rest of the test nor the exit
        // handlers and static destructors inherited from the parent.
        if (pid == 0)
            _exit(fn());
        return pid;
    }

    // Reaps the child and hands back the code its function returned. 100 stands for a child that
    // did not exit normally, such as one killed by a signal, and is distinct from the codes 0 to 4
    // used by the children here.
    static int exit_status(pid_t pid)
    {
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 100;
    }

    int gui_qid_ = -1;
    int gui_shm_ = -1;
};

} // namespace

TEST_F(GuiNotifyTest, RegistrationSendsGuiRegSysFromClient3)
{
    SYSTEM_MSG_BUF m = req(SYS_MSG_REG_CLIENT, 7, 1);
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, 1);
    GUI_MSG_BUF n;
    ASSERT_TRUE(take_notice(n));
    EXPECT_EQ(n.body.cmd, GUI_REG_SYS);
    // Id 3 is also the message type on which answers come back: a receiver copies src into des
    // before it replies.
    EXPECT_EQ(n.body.src, 3);
    EXPECT_EQ(n.body.shmid, gui_shm_);
    EXPECT_TRUE(ShmWindowFits(3, n.body.offset, n.body.length)) << n.body.offset;
    EXPECT_EQ(n.body.length, 1);
    EXPECT_EQ(n.body.ack, GUI_ACK_NO);
    EXPECT_FALSE(take_notice(n));
}

// One-way notices sent before the receiver reads any keep their own
// payloads, however many the window holds slots for.
TEST_F(GuiNotifyTest, BackToBackOneWayNoticesKeepTheirOwnPayloads)
{
    Sys_RegGuiMsg();
    GUI_MSG_BUF n;
    ASSERT_TRUE(take_notice(n)); // GUI_REG_SYS
    // All eleven notices are queued before the first is read. A queue record carries only the
    // offset of its payload, so a slot reused too early would show up as a later value, for
    // example 10 where 0 was sent.
    const int count = 11;
    for (int32_t v = 0; v < count; ++v)
        ASSERT_EQ(Gui_SendMsg(GUI_SD_STATUS, &v, 4, GUI_ACK_NO), 0);
    for (int32_t v = 0; v < count; ++v) {
        ASSERT_TRUE(take_notice(n)) << v;
        EXPECT_TRUE(ShmWindowFits(3, n.body.offset, n.body.length)) << n.body.offset;
        // Starts at a value that is not sent, so a read that copies nothing cannot pass for the
        // first payload, 0.
        int32_t got = -1;
        ShareMemReadByMid(gui_shm_, n.body.offset, &got, 4);
        EXPECT_EQ(got, v);
    }
}

TEST_F(GuiNotifyTest, ModelWithoutLcdAnswersRegistrationButSendsNothing)
{
    GUI_HWLcdFunc = 0;
    SYSTEM_MSG_BUF m = req(SYS_MSG_REG_CLIENT, 7, 1);
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, 1);
    int v = 1;
    EXPECT_EQ(Gui_SendMsg(GUI_SD_STATUS, &v, 4, GUI_ACK_NO), -1);
    GUI_MSG_BUF n;
    EXPECT_FALSE(take_notice(n));
}

TEST_F(GuiNotifyTest, ClientId1IsRefused)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Gui_RegClient(1), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error : Client ID is invalid"), std::string::npos);
}

TEST_F(GuiNotifyTest, PushToGuiFiltersByType)
{
    Sys_RegGuiMsg();
    GUI_MSG_BUF n;
    // Left in the queue, this notice would be taken as the result of the first case, which expects
    // none.
    ASSERT_TRUE(take_notice(n)); // GUI_REG_SYS
    // The return value alone does not tell whether a notice went out: 11 returns -1 and is sent,
    // while 30 returns -1, is not sent and logs "Not Supported msg_type=30". Types 9 and 44 return
    // -5 and send nothing. Hence the separate column for what reaches the queue.
    struct {
        int type;
        int ret;
        bool sent;
    } cases[] = {{9, -5, false},  {44, -5, false}, {30, -1, false}, {25, -1, false}, {17, -1, false},
                 {18, -1, false}, {11, -1, true},  {12, -1, true},  {14, -1, true},  {16, -1, true},
                 {22, -1, true},  {24, -1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        int32_t v = 7;
        testing::internal::CaptureStdout();
        EXPECT_EQ(push_to_gui(c.type, &v, 4), c.ret);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(take_notice(n), c.sent);
        if (c.sent) {
            EXPECT_EQ(n.body.cmd, c.type);
            EXPECT_EQ(n.body.ack, GUI_ACK_NO);
            int32_t got = 0;
            ShareMemReadByMid(gui_shm_, n.body.offset, &got, 4);
            EXPECT_EQ(got, 7);
        }
        if (c.ret == -1 && !c.sent) {
            EXPECT_NE(out.find("Not Supported msg_type=" + std::to_string(c.type)), std::string::npos);
        }
    }
}

TEST_F(GuiNotifyTest, RecordStatusKeepsTheRecordModeAndIndicators)
{
    Sys_RegGuiMsg();
    // Status 0 depends on rec_mode: with 1 it gives mode 5 and indicators 4, with 0 it gives 1 and
    // 1. Status 9 ends up like a plain 0.
    struct {
        int status, parking, mode, ind;
    } cases[] = {{2, 0, 2, 2}, {4, 0, 4, 4}, {3, 0, 3, 4}, {0, 1, 5, 4}, {0, 0, 1, 1}, {9, 0, 1, 1}};
    indicate_state[0] = indicate_state[1] = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // Must be set before the push, which takes it into account when it works out the mode.
        rec_mode = c.parking;
        int32_t v = c.status;
        push_to_gui(GUI_REC_TYPE, &v, 4);
        EXPECT_EQ(gRecordMode.load(), c.mode);
        EXPECT_EQ(indicate_state[0].load(), c.ind);
        EXPECT_EQ(indicate_state[1].load(), c.ind);
        GUI_MSG_BUF n;
        while (take_notice(n)) {
        }
    }
    rec_mode = 0;
}

TEST_F(GuiNotifyTest, PlaybackNoticeWaitsForTheGuisAnswer)
{
    Sys_RegGuiMsg();
    GUI_MSG_BUF n;
    // Taken before the fork, or the child would receive the registration notice first and exit
    // with 2.
    ASSERT_TRUE(take_notice(n));
    std::string marker = bp("/tmp/gui_answered");
    int qid = gui_qid_;
    // The exit code names the step that failed: 1 receiving, 2 the notice's header, 3 the payload,
    // 4 sending the answer.
    pid_t gui = spawn_gui([qid, marker] {
        GUI_MSG_BUF rec;
        if (msg_recv_rec(qid, rec, GUI_MSG_TYPE_NOTICE) < 0)
            return 1;
        tagGuiPlayBackNotification p{};
        ShareMemReadByMid(rec.body.shmid, rec.body.offset, &p, sizeof(p));
        if (rec.body.cmd != GUI_PLAYBACK_STATE || rec.body.ack != GUI_ACK_YES || rec.body.length != 16)
            return 2;
        if (p.duration != 9000 || p.cur_time != 330 || p.state != GUI_PLAY_STATE_PAUSED || p.error != 0)
            return 3;
        // The marker has to exist before the answer is sent; in the other order the parent could
        // return and look for it too early.
        FILE *f = fopen(marker.c_str(), "w");
        if (f)
            fclose(f);
        rec.des = rec.body.src;
        rec.body.ret = GUI_RET_NODATA;
        return msg_send_rec(qid, rec) == 0 ? 0 : 4;
    });
    int32_t notice[4] = {9000, 330, 3, 0}; // the framework's "paused"
    sysmon_event_callback(0x10000, notice, nullptr, 0x7FFFF);
    // Returning means the answer came: the GUI had already written its marker.
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(exit_status(gui), 0);
    EXPECT_FALSE(take_notice(n));
}

TEST_F(GuiNotifyTest, AnswerWithDataComesBackIntoThePayload)
{
    // Registers without Sys_RegGuiMsg, so the child's first notice is the one sent below and no
    // GUI_REG_SYS has to be taken first.
    Gui_RegClient(3);
    int qid = gui_qid_;
    // A late answer of an earlier notice must not be taken for this one.
    GUI_MSG_BUF stale{};
    // Addressed to the type the sender waits on. If it were taken for the answer, the call would
    // return GUI_RET_NORET instead of GUI_RET_DATA.
    stale.des = 3;
    stale.body.ret = GUI_RET_NORET;
    ASSERT_EQ(msg_send_rec(qid, stale), 0);
    pid_t gui = spawn_gui([qid] {
        GUI_MSG_BUF rec;
        if (msg_recv_rec(qid, rec, GUI_MSG_TYPE_NOTICE) < 0)
            return 1;
        int32_t changed[2] = {41, 42};
        ShareMemWriteByMid(rec.body.shmid, rec.body.offset, changed, sizeof(changed));
        rec.des = rec.body.src;
        rec.body.ret = GUI_RET_DATA;
        rec.body.length = 4096; // claims more than the sender's buffer
        return msg_send_rec(qid, rec) == 0 ? 0 : 4;
    });
    // Three words, of which only the first 8 bytes are passed on; the third is a guard against the
    // oversized length in the answer.
    int32_t payload[3] = {1, 2, 99};
    EXPECT_EQ(Gui_SendMsg(GUI_FW_NOTIFY, payload, 8, GUI_ACK_YES), GUI_RET_DATA);
    EXPECT_EQ(payload[0], 41);
    EXPECT_EQ(payload[1], 42);
    EXPECT_EQ(payload[2], 99); // nothing copied past the sender's 8 bytes
    EXPECT_EQ(exit_status(gui), 0);
}

TEST_F(GuiNotifyTest, AnswerWaitIsBounded)
{
    GUI_MSG_BUF rec;
    // A wait that runs out gives 1, while a queue that has been removed gives -1, so callers can
    // tell a slow client from a lost channel.
    EXPECT_EQ(GuiMsgWaitAnswer(gui_qid_, 3, &rec, 30), 1);
    Msg_Remove(gui_qid_);
    EXPECT_EQ(GuiMsgWaitAnswer(gui_qid_, 3, &rec, 30), -1);
}

TEST_F(GuiNotifyTest, ZntserverNoticesOnlyOnWifiModels)
{
    int zqid = Msg_Init(ZNTSERVER_MSG_KEY);
    int zshm = ShmInit(ZNTSERVER_MSG_KEY);
    int saved = g_HWWifiFunc;
    g_HWWifiFunc = 0;
    Sys_RegZntserverMsg();
    GUI_MSG_BUF n;
    EXPECT_LT(msg_recv_rec(zqid, n, 1, MSG_NOW), 0);
    zntListItem item{};
    snprintf(item.filename, sizeof(item.filename), "alwa_20240101_120000_F.avi");
    // 5 << 32 is 21474836480, whose low 32 bits are all zero; a size cut to 32 bits anywhere on
    // the way would arrive as 0.
    item.filesize = 5LL << 32;
    EXPECT_EQ(Zntserver_SendMsgIfWifi(ZNTSERVER_ADD_FILE, &item, sizeof(item), GUI_ACK_NO), -1);

    g_HWWifiFunc = 1;
    // Registered again because the call made with the flag at 0 sent no notice.
    Sys_RegZntserverMsg();
    ASSERT_GE(msg_recv_rec(zqid, n, 1, MSG_NOW), 0);
    EXPECT_EQ(n.body.cmd, ZNTSERVER_REG_SYS);
    EXPECT_EQ(Zntserver_SendMsgIfWifi(ZNTSERVER_ADD_FILE, &item, sizeof(item), GUI_ACK_NO), 0);
    ASSERT_GE(msg_recv_rec(zqid, n, 1, MSG_NOW), 0);
    EXPECT_EQ(n.body.cmd, ZNTSERVER_ADD_FILE);
    EXPECT_EQ(n.body.length, 112);
    zntListItem got{};
    ShareMemReadByMid(zshm, n.body.offset, &got, sizeof(got));
    EXPECT_STREQ(got.filename, item.filename);
    EXPECT_EQ(got.filesize, item.filesize);
    g_HWWifiFunc = saved;
}

// A GUI that registered and stopped reading: its queue fills, and the
// senders (recording, storage, the watchdog's feeder) go on without it.
TEST_F(GuiNotifyTest, FullQueueOfAClientThatStoppedReadingDropsNoticesWithoutWaiting)
{
    struct msqid_ds ds {};
    // IPC_SET also writes the owner and mode from this structure, so it is filled with the current
    // values before the size is changed.
    ASSERT_EQ(msgctl(gui_qid_, IPC_STAT, &ds), 0);
    // The limit counts message bodies without their type field, which leaves room for four
    // notices.
    ds.msg_qbytes = 4 * sizeof(GuiMsgBody);
    ASSERT_EQ(msgctl(gui_qid_, IPC_SET, &ds), 0);
    Sys_RegGuiMsg();
    // The counter is cumulative, so the test compares differences.
    unsigned before = Gui_DroppedNotices();

    std::atomic<bool> done{false};
    // Runs in its own thread so that a send that blocks can be noticed and released from here.
    std::thread sender([&] {
        int state = Rec_Seamless;
        for (int i = 0; i < 50; ++i)
            push_to_gui(GUI_REC_TYPE, &state, sizeof state);
        int v = 1;
        // Even a notice that asks for an answer must return when there is no room to queue it.
        Gui_SendMsg(GUI_CAM_INSERT, &v, sizeof v, GUI_ACK_YES);
        done = true;
    });
    // Waits at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !done; ++i)
        usleep(10000);
    // Sampled before the draining below, which also lets done become true and would hide that the
    // sender had been stuck.
    bool finished = done.load();
    if (!finished) {
        // Lets the blocked sender end so the test can report.
        GUI_MSG_BUF n;
        while (!done)
            while (take_notice(n)) {
            }
    }
    // Joined before the assertion, which may leave the function: destroying a thread that is still
    // joinable ends the whole process.
    sender.join();
    ASSERT_TRUE(finished) << "a sender waited on a client that does not read";
    // The thread sends 50 + 1 = 51 notices and the queue holds at most four, so at least 47 find
    // no room. The registration notice already occupies one of the four places.
    EXPECT_GE(Gui_DroppedNotices() - before, 47u);
    // What fitted is still there for a client that reads again.
    GUI_MSG_BUF n;
    EXPECT_TRUE(take_notice(n));
}
