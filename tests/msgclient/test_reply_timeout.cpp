// The client's reply time-out: a request that gets no reply in time fails,
// and the reply that comes late is never taken by the next request.
#include "fake_recorderd.h"
#include "sys_msg_records.h"
#include "slowdown.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t0)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

class MsgqReplyTimeout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SysDrvInit(7), 0);
        previous_ = SysDrvSetReplyTimeout(150);
    }
    void TearDown() override
    {
        SysDrvSetReplyTimeout(previous_);
        SysDrvClose();
        sim_remove_all_ipc();
    }
    // A preview poll that times out: the daemon answers it in the window
    // only after `late_ms`, while the requests after it are on their way.
    void poll_answered_late(FakeRecorderd &server, int late_ms)
    {
        server.set_handler([&server, late_ms](SYSTEM_MSG_BUF &m) {
            if (m.body.cmd == 706) {
                std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
                server.put_reply(m, std::string(sizeof(_LCD_GPS_DATA), 'L'), FakeRecorderd::WINDOW);
            }
            return true;
        });
        _LCD_GPS_DATA gps{};
        EXPECT_EQ(ControlSystemData(SFIELD_ZV_GET_PREVIEW_INFO, &gps, sizeof gps), MSGQ_TIMED_OUT);
    }
    int previous_ = 0;
};

TEST_F(MsgqReplyTimeout, DefaultIsTenSecondsAndTheSetterReturnsThePreviousValue)
{
    EXPECT_EQ(previous_, 10000);
    EXPECT_EQ(SysDrvSetReplyTimeout(0), 150);
    EXPECT_EQ(SysDrvSetReplyTimeout(150), 0);
}

// Each reply names the request it answers: "r1", "r2", ... in arrival order.
FakeRecorderd::Handler numbered(FakeRecorderd &server, std::atomic<int> &n)
{
    return [&server, &n](SYSTEM_MSG_BUF &m) {
        server.put_reply(m, "r" + std::to_string(++n), FakeRecorderd::WINDOW);
        return true;
    };
}

TEST_F(MsgqReplyTimeout, SilentDaemonFailsTheRequestsAndTheirLateRepliesAreDropped)
{
    FakeRecorderd server(false);
    std::atomic<int> n{0};
    server.set_handler(numbered(server, n));

    char got[2] = {};
    for (int i = 0; i < 3; ++i) {
        auto t0 = Clock::now();
        EXPECT_EQ(SysMsgGet_10(got, 2), MSGQ_TIMED_OUT) << i;
        long waited = ms_since(t0);
        EXPECT_GE(waited, 140) << i;
        EXPECT_LT(waited, scaled_ms(3000)) << i;
    }

    // The daemon wakes up and answers the three requests late; the next
    // request gets the fourth reply, never one of theirs.
    server.start();
    EXPECT_EQ(SysMsgGet_10(got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "r4");
    EXPECT_EQ(SysMsgGet_10(got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "r5");
}

// A refusal is not a time-out: callers tell a daemon that said no from one
// that said nothing.
TEST_F(MsgqReplyTimeout, ARefusalIsMinusOneAndSilenceIsTimedOut)
{
    FakeRecorderd server;
    server.set_handler(refuse());
    int v = 0;
    EXPECT_EQ(ControlSystemData(SFIELD_ZV_GET_ACC_STATUS, &v, sizeof v), -1);
    server.set_handler([](SYSTEM_MSG_BUF &) { return false; });
    EXPECT_EQ(ControlSystemData(SFIELD_ZV_GET_ACC_STATUS, &v, sizeof v), MSGQ_TIMED_OUT);
}

// A poll answered in the window times out; its answer comes while the next
// request, which puts a path in the window, is on its way. The daemon must
// read the path that was sent, not the late answer written over it.
TEST_F(MsgqReplyTimeout, ALateAnswerNeverOverwritesThePathOfTheNextRequest)
{
    FakeRecorderd server;
    poll_answered_late(server, 400);

    SysDrvSetReplyTimeout(3000);
    char path[50] = "/mnt/sd/NORMAL/F_20260101_000000.mp4";
    EXPECT_EQ(ControlSystemData(SFIELD_VIDEO_PLAY_OPEN, path, sizeof path), (int)sizeof path);
    FakeRecorderd::Seen open = server.last();
    ASSERT_EQ(open.msg.body.cmd, 673);
    EXPECT_STREQ(open.window.c_str(), path);
}

// The poll is held longer than the bound of the window request after it:
// that one gives up without sending, and the one after it still waits for
// the late answer before it writes its path.
TEST_F(MsgqReplyTimeout, ALateAnswerHeldPastTheNextBoundStillNeverOverwritesAPath)
{
    FakeRecorderd server;
    poll_answered_late(server, 600);
    char path[50] = "/mnt/sd/NORMAL/F_20260101_000000.mp4";
    EXPECT_EQ(ControlSystemData(SFIELD_VIDEO_PLAY_OPEN, path, sizeof path), MSGQ_TIMED_OUT);

    // (The fake is not asked anything before this: it is still in the poll.)
    SysDrvSetReplyTimeout(3000);
    EXPECT_EQ(ControlSystemData(SFIELD_VIDEO_PLAY_OPEN, path, sizeof path), (int)sizeof path);
    std::vector<FakeRecorderd::Seen> seen = server.seen();
    ASSERT_EQ(seen.size(), 2u) << "the first open is not sent while the late answer is owed";
    ASSERT_EQ(seen[1].msg.body.cmd, 673);
    EXPECT_STREQ(seen[1].window.c_str(), path);
}

// The late answer never comes (a daemon that lost the request): window
// requests time out without sending until any later request is answered.
TEST_F(MsgqReplyTimeout, ALateAnswerThatNeverComesHoldsWindowRequestsUntilTheNextAnswer)
{
    FakeRecorderd server;
    std::atomic<bool> lose{true};
    server.set_handler([&](SYSTEM_MSG_BUF &m) { return m.body.cmd != 706 || !lose; });
    _LCD_GPS_DATA gps{};
    EXPECT_EQ(ControlSystemData(SFIELD_ZV_GET_PREVIEW_INFO, &gps, sizeof gps), MSGQ_TIMED_OUT);
    char path[50] = "/mnt/sd/a.mp4";
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(ControlSystemData(SFIELD_VIDEO_PLAY_OPEN, path, sizeof path), MSGQ_TIMED_OUT) << i;
    EXPECT_EQ(server.last().msg.body.cmd, 706);
    lose = false;
    EXPECT_GE(ControlSystemData(SFIELD_ZV_GET_PREVIEW_INFO, &gps, sizeof gps), 0) << "the next poll";
    EXPECT_EQ(ControlSystemData(SFIELD_VIDEO_PLAY_OPEN, path, sizeof path), (int)sizeof path);
    EXPECT_STREQ(server.last().window.c_str(), path);
}

TEST_F(MsgqReplyTimeout, ZeroWaitsForASlowDaemonWithoutLimit)
{
    SysDrvSetReplyTimeout(0);
    FakeRecorderd server(false);
    std::atomic<int> result{-2};
    std::thread client([&] {
        char b[4] = {};
        result = SysMsgSet_400(b, 4);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(result.load(), -2);
    server.start();
    client.join();
    EXPECT_EQ(result.load(), 4);
}

// Any local process may park a record of the client's type that is longer
// than a reply at the head of the queue: it is dropped, and the reply
// behind it is taken.
TEST_F(MsgqReplyTimeout, AnOversizeRecordOfTheClientsTypeIsDroppedAndTheReplyTaken)
{
    FakeRecorderd server;
    std::atomic<int> n{0};
    server.set_handler([&](SYSTEM_MSG_BUF &m) {
        struct {
            long type;
            char body[sizeof(SysMsgBody) + 100];
        } big{7, {}};
        msgsnd(server.queue(), &big, sizeof big.body, 0);
        server.put_reply(m, "r" + std::to_string(++n), FakeRecorderd::WINDOW);
        return true;
    });
    char got[2] = {};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(SysMsgGet_10(got, 2), 2) << i;
        EXPECT_EQ(std::string(got, 2), "r" + std::to_string(i));
    }
}

// Requests in other threads while the client is closed and opened again:
// none may wait on the mutex that the close destroys (a sanitizer build
// shows the use after free; without one it may crash).
TEST_F(MsgqReplyTimeout, CloseWhileOtherThreadsRequestLeavesNoneOnAFreedMutex)
{
    FakeRecorderd server;
    server.set_handler([&](SYSTEM_MSG_BUF &m) {
        server.put_reply(m, "ok", FakeRecorderd::WINDOW);
        return true;
    });
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&] {
            char got[2];
            while (!stop.load())
                SysMsgGet_10(got, 2);
        });
    for (int i = 0; i < 300; ++i) {
        SysDrvClose();
        ASSERT_EQ(SysDrvInit(7), 0);
    }
    stop = true;
    for (std::thread &c : clients)
        c.join();
    char got[2] = {};
    EXPECT_EQ(SysMsgGet_10(got, 2), 2);
}

} // namespace
