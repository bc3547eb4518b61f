// CbbMsgTask on the real queue: replies addressed to the requester, bad
// records dropped without stopping the server, and the two ways it ends.
#include "msg_fixture.h"

#include "cbb_tasks.h"
#include "sys_msg_records.h"

#include <cerrno>
#include <sys/msg.h>
#include <thread>
#include <unistd.h>

namespace {

class MsgTaskTest : public MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        TaskRecordInit(&task_);
        task_.name = "CbbMsgTask";
        task_.ctx = &ctx_;
        server_ = std::thread([this] { status_ = (intptr_t)CbbMsgTask(&task_); });
    }

    void TearDown() override
    {
        if (server_.joinable()) {
            SYSTEM_MSG_BUF quit = req(SYS_MSG_QUIT, 0, 0);
            msg_send_rec(ctx_.msg_qid, quit);
            server_.join();
        }
        DestroyMutexSem(task_.lock);
        MsgFixture::TearDown();
    }

    SYSTEM_MSG_BUF exchange(SYSTEM_MSG_BUF m)
    {
        EXPECT_EQ(msg_send_rec(ctx_.msg_qid, m), 0);
        SYSTEM_MSG_BUF reply{};
        EXPECT_EQ(msg_recv_rec(ctx_.msg_qid, reply, m.body.src), (ssize_t)sizeof(reply.body));
        return reply;
    }

    CbbTask task_{};
    std::thread server_;
    intptr_t status_ = 99;
};

} // namespace

TEST_F(MsgTaskTest, AnswersEachClientOnItsOwnType)
{
    SYSTEM_MSG_BUF r7 = exchange(req(SYS_MSG_GET_TOTAL_DURATION, 7, 4));
    EXPECT_EQ(r7.des, 7);
    EXPECT_EQ(r7.body.src, 1);
    EXPECT_EQ(r7.body.shmid, shmid_);
    EXPECT_EQ(word(r7), 60000);
    SYSTEM_MSG_BUF r8 = exchange(req(SYS_MSG_ZV_GET_ACC_STATUS, 8, 4));
    EXPECT_EQ(r8.des, 8);
    EXPECT_EQ(r8.body.offset, 0x12000);
}

TEST_F(MsgTaskTest, BadRecordsAreDroppedAndServingGoesOn)
{
    // A record longer than the system message, one shorter, and one from id 1.
    struct {
        long type;
        char body[600];
    } big{SYS_MSG_TYPE_SERVER, {}};
    ASSERT_EQ(msgsnd(ctx_.msg_qid, &big, sizeof(big.body), 0), 0);
    ASSERT_EQ(msgsnd(ctx_.msg_qid, &big, 12, 0), 0);
    SYSTEM_MSG_BUF fake = req(SYS_MSG_GET_SYSTEM_MODE, 1, 4);
    ASSERT_EQ(msg_send_rec(ctx_.msg_qid, fake), 0);
    SYSTEM_MSG_BUF r = exchange(req(SYS_MSG_GET_SYSTEM_MODE, 7, 4));
    EXPECT_EQ(r.body.cmd, SYS_MSG_GET_SYSTEM_MODE);
    EXPECT_EQ(r.body.length, 4);
    // Nothing else was answered: no stray reply of any type waits.
    SYSTEM_MSG_BUF stray;
    EXPECT_LT(msg_recv_rec(ctx_.msg_qid, stray, -10, MSG_NOW), 0);
}

// A neighbour repeating a bad record costs the log one line per command and
// id, not one per record.
TEST_F(MsgTaskTest, RepeatedBadRecordsAreLoggedOncePerCommandAndId)
{
    struct {
        long type;
        char body[12];
    } short_rec{SYS_MSG_TYPE_SERVER, {}};
    const struct {
        int cmd, src;
    } forged[] = {{SYS_MSG_GET_SYSTEM_MODE, 1}, {SYS_MSG_GET_SYSTEM_MODE, 1}, {SYS_MSG_GET_SYSTEM_MODE, -4},
                  {SYS_MSG_GET_SYSTEM_MODE, -4}, {SYS_MSG_GET_TOTAL_DURATION, 1}};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(msgsnd(ctx_.msg_qid, &short_rec, sizeof short_rec.body, 0), 0);
    for (const auto &f : forged) {
        SYSTEM_MSG_BUF m = req(f.cmd, f.src, 4);
        ASSERT_EQ(msg_send_rec(ctx_.msg_qid, m), 0);
    }
    exchange(req(SYS_MSG_GET_SYSTEM_MODE, 7, 4)); // served after all of them
    std::string out = testing::internal::GetCapturedStdout();
    auto count = [&out](const char *line) {
        int n = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Error Got Error message"), 3) << out;
    EXPECT_EQ(count("got a short message"), 1) << out;
}

TEST_F(MsgTaskTest, QuitCommandEndsTheTask)
{
    SYSTEM_MSG_BUF quit = req(SYS_MSG_QUIT, 0, 0);
    ASSERT_EQ(msg_send_rec(ctx_.msg_qid, quit), 0);
    server_.join();
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(IsSysQuit.load(), 1);
}

TEST_F(MsgTaskTest, RemovedQueueEndsTheTaskInsteadOfSpinning)
{
    exchange(req(SYS_MSG_GET_SYSTEM_MODE, 7, 4)); // the server is in its loop
    testing::internal::CaptureStdout();
    Msg_Remove(ctx_.msg_qid);
    server_.join();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status_, -1);
    EXPECT_NE(out.find("system-message queue"), std::string::npos);
    EXPECT_EQ(out.find("Error System server receive msg fail"), std::string::npos);
}

// Requests in the name of a client that never reads its replies: the server
// does not block on the full queue, and the clients that do read go on.
TEST_F(MsgTaskTest, RepliesNoOneReadsDoNotStopTheServer)
{
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(ctx_.msg_qid, IPC_STAT, &ds), 0);
    ds.msg_qbytes = 8 * sizeof(SysMsgBody);
    ASSERT_EQ(msgctl(ctx_.msg_qid, IPC_SET, &ds), 0);
    for (int i = 0; i < 40; ++i) {
        SYSTEM_MSG_BUF forged = req(SYS_MSG_GET_SYSTEM_MODE, 9, 4);
        // The queue may be full for a moment while the server catches up.
        for (int tries = 0; tries < 200 && msg_send_rec(ctx_.msg_qid, forged, MSG_NOW) != 0; ++tries)
            usleep(5000);
    }
    // Bounded: a blocked server must fail the test, not hang it.
    SYSTEM_MSG_BUF mine = req(SYS_MSG_GET_SYSTEM_MODE, 7, 4), r{};
    bool sent = false, answered = false;
    for (int tries = 0; tries < 400 && !answered; ++tries) {
        sent = sent || msg_send_rec(ctx_.msg_qid, mine, MSG_NOW) == 0;
        answered = sent && msg_recv_rec(ctx_.msg_qid, r, 7, MSG_NOW) > 0;
        usleep(10000);
    }
    ASSERT_TRUE(answered) << (sent ? "no reply" : "the queue stayed full");
    EXPECT_EQ(r.body.cmd, SYS_MSG_GET_SYSTEM_MODE);
}
