// Opening and closing the client, the exchange, and the generic requests of
// commands 0 to 631 in each of their forms.
#include "fake_recorderd.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Checks the client from opening to closing, with the fake server as its peer on a real queue and
// shared area. A request puts its bytes in the window of the calling process, sends a message to
// the server and waits for the reply, whose length and offset decide the result. The tests look at
// both ends: the message and window as the server saw them, and the return value and buffer left
// to the caller. Later tests put the wait under strain with a removed queue, two threads and a
// signal. Process 7 has its window at 7 * 0x3000 - 0x6000 = 0xF000.
const int kWindow7 = 0xF000;

// The ids lie just outside 2 to 10, whose windows fill the area exactly: that of 2 starts at 0,
// that of 10 ends at 0x1B000. Each round opens the client as 7 first, so the refused call has an
// open client to close.
TEST(MsgqOpen, InvalidProcessIdIsRefusedAndLeavesTheClientClosed)
{
    for (unsigned id : {0u, 1u, 11u}) {
        ASSERT_EQ(SysDrvInit(7), 0);
        FakeRecorderd server;
        testing::internal::CaptureStderr();
        EXPECT_EQ(SysDrvInit(id), -1) << id;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error:Invalid Parameter\n");
        // Closed: a request fails at once and nothing reaches the queue.
        char b[4] = {1, 2, 3, 4};
        EXPECT_EQ(SysMsgSet_400(b, 4), -1);
        EXPECT_EQ(server.count(), 0u);
        SysDrvClose();
    }
    sim_remove_all_ipc();
}

// The client is opened twice but closed once. The second close must find no semaphore left, which
// it reports on stderr while still returning 0; a mutex made anew by the second open would break
// this balance.
TEST(MsgqOpen, ReopenKeepsOneMutexAndCloseEndsRequests)
{
    ASSERT_EQ(SysDrvInit(7), 0);
    ASSERT_EQ(SysDrvInit(7), 0);
    {
        FakeRecorderd server;
        char b[4] = {};
        EXPECT_EQ(SysMsgSet_400(b, 4), 4);
        EXPECT_EQ(SysDrvClose(), 0);
        EXPECT_EQ(SysMsgSet_400(b, 4), -1);
        EXPECT_EQ(SysMsgQuit(), -1);
        EXPECT_EQ(server.count(), 1u);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(SysDrvClose(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: DestroySem: Invalid Semaphore handler\n");
    sim_remove_all_ipc();
}

TEST(MsgqOpen, FirstOpenCreatesTheQueueAndAreaTheDaemonLaterServes)
{
    // Without IPC_CREAT this fails only while the key has no queue, so it also proves that earlier
    // tests cleaned up. The checks after the open must come before the server is made, because its
    // constructor would create both objects itself.
    ASSERT_LT(msgget(SYS_MSG_KEY, 0), 0);
    ASSERT_EQ(SysDrvInit(8), 0);
    EXPECT_GE(msgget(SYS_MSG_KEY, 0), 0);
    EXPECT_GE(shmget(SYS_MSG_KEY, 0, 0), 0);
    // The request waits in the queue until the server starts.
    {
        FakeRecorderd server(false);
        // Neither a failure (-1) nor the expected count (4), so it shows that the client thread is
        // still waiting.
        std::atomic<int> result{-2};
        std::thread client([&] {
            char b[4] = {};
            result = SysMsgSet_400(b, 4);
        });
        struct msqid_ds ds {};
        // Polls for about five seconds at least before giving up, and stops as soon as the request
        // is in the queue.
        for (int i = 0; i < 5000 && msgctl(server.queue(), IPC_STAT, &ds) == 0 && ds.msg_qnum == 0; ++i)
            usleep(1000);
        EXPECT_EQ(ds.msg_qnum, 1u);
        EXPECT_EQ(result.load(), -2);
        server.start();
        client.join();
        EXPECT_EQ(result.load(), 4);
    }
    SysDrvClose();
    sim_remove_all_ipc();
}

using MsgqExchange = MsgqClientTest;

TEST_F(MsgqExchange, WindowSetUsesTheCallersOwnWindow)
{
    std::string payload = "abcd";
    EXPECT_EQ(SysMsgSet_400(payload.data(), 4), 4);
    auto s = server().last();
    EXPECT_EQ(s.msg.body.cmd, 400);
    EXPECT_EQ(s.msg.body.src, 7);
    EXPECT_EQ(s.msg.body.offset, kWindow7);
    EXPECT_EQ(s.msg.body.length, 4);
    EXPECT_EQ(s.window.substr(0, 4), payload);
    // Nothing travels inline, and the words a request does not use are zero.
    EXPECT_EQ(std::string(s.msg.body.data, sizeof s.msg.body.data), std::string(sizeof s.msg.body.data, '\0'));
    EXPECT_EQ(s.msg.body.shmid, 0);
    // The reserved word carries the request's tag, which the daemon echoes.
    EXPECT_NE(s.msg.body.reserved, 0);

    // The window follows the id set here, without a new open: 8 * 0x3000 - 0x6000 = 0x12000.
    SysDrvSetClientId(8);
    EXPECT_EQ(SysMsgSet_84("z", 1), 1);
    EXPECT_EQ(server().last().msg.body.offset, 0x12000);
    EXPECT_EQ(server().area_base()[0x12000], 'z');
}

TEST_F(MsgqExchange, WindowPayloadsFillTheWindowBothWaysButNeverMore)
{
    std::string big(0x3000, '\0');
    // As 7 is odd, the pattern takes all 256 byte values before it repeats, so a shifted copy
    // shows.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 7);
    EXPECT_EQ(SysMsgSet_331(big.data(), (int)big.size()), 0x3000);
    EXPECT_EQ(server().last().window, big);

    // Reversed, the pattern differs from the original in every byte, so data left in the window by
    // the set cannot pass for the reply.
    std::string reply(big.rbegin(), big.rend());
    server().set_handler(answer(server(), reply));
    std::string got(0x3000, '\0');
    EXPECT_EQ(SysMsgGet_10(got.data(), (int)got.size()), 0x3000);
    EXPECT_EQ(got, reply);

    size_t before = server().count();
    std::string over(0x3001, 'x');
    EXPECT_EQ(SysMsgSet_331(over.data(), (int)over.size()), -1);
    EXPECT_EQ(SysMsgSet_331(over.data(), -1), -1);
    EXPECT_EQ(server().count(), before);
}

// One case per form: what the server answers, what the request returns and
// what the caller's buffer holds afterwards.
struct FormCase {
    const char *what;
    std::function<int(char *buf)> call;
    // Takes the server as an argument because the handler for window data needs it, and it exists
    // only once the test is set up.
    FakeRecorderd::Handler (*reply)(FakeRecorderd &);
    int sent_cmd;
    // Zero for the gets, the byte count for the window sets, and for the word set the word itself,
    // 77 in the table.
    int sent_length;
    int sent_offset;
    int result;
    std::string buffer_after;  // the first bytes of the caller's buffer
};

FakeRecorderd::Handler ack(FakeRecorderd &) { return acknowledge(); }
FakeRecorderd::Handler no(FakeRecorderd &) { return refuse(); }
FakeRecorderd::Handler mac(FakeRecorderd &s) { return answer(s, "MACADR"); }
FakeRecorderd::Handler user(FakeRecorderd &s) { return answer(s, "username"); }

// The caller's buffer is filled with dots, so a byte copied by mistake shows.
const std::string kUntouched = "........";

TEST_F(MsgqExchange, EachGenericFormTurnsTheReplyIntoItsResult)
{
    // The fixed get wants a reply of exactly its count: MACADR gives 0 for 6 and -1 for 4, with
    // nothing copied. The variable get copies the smaller of the two lengths: the 8 bytes of
    // username give 4 for a count of 4 and 8 for a count of 64.
    const FormCase cases[] = {
        {"fixed get, exact length", [](char *b) { return SysMsgGet_5(b, 6); }, mac, 5, 0, 0, 0, "MACADR.."},
        {"fixed get, other length", [](char *b) { return SysMsgGet_5(b, 4); }, mac, 5, 0, 0, -1, kUntouched},
        {"fixed get, refused", [](char *b) { return SysMsgGet_1(b, 2); }, no, 1, 0, 0, -1, kUntouched},
        {"variable get, clamped", [](char *b) { return SysMsgGet_10(b, 4); }, user, 10, 0, 0, 4, "user...."},
        {"variable get, whole", [](char *b) { return SysMsgGet_10(b, 64); }, user, 10, 0, 0, 8, "username"},
        {"variable get, refused", [](char *b) { return SysMsgGet_11(b, 64); }, no, 11, 0, 0, -1, kUntouched},
        {"variable get result 0", [](char *b) { return SysMsgGet_9(b, 64); }, user, 9, 0, 0, 0, "username"},
        {"variable get result 0, refused", [](char *b) { return SysMsgGet_16(b, 64); }, no, 16, 0, 0, -1,
         kUntouched},
        {"window set", [](char *b) { return SysMsgSet_34(b, 16); }, ack, 34, 16, kWindow7, 16, kUntouched},
        {"window set, refused", [](char *b) { return SysMsgSet_2(b, 4); }, no, 2, 4, kWindow7, -1, kUntouched},
        {"set by command", [](char *b) { return SysMsgSetCmd(b, 4, 236); }, ack, 236, 4, kWindow7, 4, kUntouched},
        {"confirmed set", [](char *b) { return SysMsgSet_248(b, 8); }, ack, 248, 8, kWindow7, 0, kUntouched},
        {"confirmed set, refused", [](char *b) { return SysMsgSet_248(b, 8); }, no, 248, 8, kWindow7, -1,
         kUntouched},
        {"set with read-back", [](char *b) { return SysMsgSet_249(b, 8); }, ack, 249, 8, kWindow7, 0, kUntouched},
        {"set with read-back, answered", [](char *b) { return SysMsgSet_249(b, 6); }, mac, 249, 6, kWindow7, 0,
         "MACADR.."},
        {"set with read-back, refused", [](char *b) { return SysMsgSet_249(b, 8); }, no, 249, 8, kWindow7, -1,
         kUntouched},
        {"word set", [](char *) { int v = 77; return SysMsgSet_260(&v); }, ack, 260, 77, 0, 4, kUntouched},
        {"word set, refused", [](char *) { int v = 77; return SysMsgSet_260(&v); }, no, 260, 77, 0, -1, kUntouched},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.what);
        server().set_handler(c.reply(server()));
        std::string buf = kUntouched;
        // 64 bytes cover the largest count that the table passes.
        buf.resize(64, '.');
        size_t before = server().count();
        EXPECT_EQ(c.call(buf.data()), c.result);
        ASSERT_EQ(server().count(), before + 1);
        // last() returns a copy; binding a reference to a member of it keeps the whole copy alive
        // to the end of the loop body.
        const SysMsgBody &sent = server().last().msg.body;
        EXPECT_EQ(sent.cmd, c.sent_cmd);
        EXPECT_EQ(sent.length, c.sent_length);
        EXPECT_EQ(sent.offset, c.sent_offset);
        EXPECT_EQ(buf.substr(0, c.buffer_after.size()), c.buffer_after);
    }
}

// A reply whose data would lie outside the caller's window is never copied.
TEST_F(MsgqExchange, ReplyOutsideTheCallersWindowIsAnError)
{
    // In turn: just past the window, one byte before it, a start inside with two of the four bytes
    // beyond the end, a negative offset, and the area's first byte, which belongs to process 2.
    const int offsets[] = {FakeRecorderd::window_of(8), kWindow7 - 1, kWindow7 + 0x3000 - 2, -4, 0};
    for (int offset : offsets) {
        SCOPED_TRACE(offset);
        server().set_handler([offset](SYSTEM_MSG_BUF &m) {
            m.body.length = 4;
            m.body.offset = offset;
            return true;
        });
        std::string buf = kUntouched;
        // The reply has the length this get asks for, so only the offset can make it fail.
        EXPECT_EQ(SysMsgGet_6(buf.data(), 4), -1);
        EXPECT_EQ(SysMsgGet_10(buf.data(), 8), -1);
        EXPECT_EQ(buf, kUntouched);
    }
}

TEST_F(MsgqExchange, QuitIsSentWithoutSenderAndAwaitsNothing)
{
    EXPECT_EQ(SysMsgQuit(), 0);
    char b[4] = {};
    EXPECT_EQ(SysMsgSet_400(b, 4), 4);  // the next request gets its own reply
    // The quit returns without waiting, so the server may not have read it by then. Both have type
    // 1 and are taken in order, so the answered set proves that the quit was recorded.
    auto seen = server().seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg.body.cmd, 254);
    EXPECT_EQ(seen[0].msg.body.src, 0);
    EXPECT_EQ(seen[0].msg.body.length, 0);
}

TEST_F(MsgqExchange, ExchangeWithAnEndedDaemonFails)
{
    server_.reset();
    msgctl(msgget(SYS_MSG_KEY, 0), IPC_RMID, nullptr);
    char b[4] = {};
    EXPECT_EQ(SysMsgSet_400(b, 4), -1);
    EXPECT_EQ(SysMsgGet_5(b, 0), -1);
}

// Threads of one process take turns: each gets the reply to its own request.
TEST_F(MsgqExchange, ConcurrentRequestsEachGetTheirOwnReply)
{
    std::atomic<int> wrong{0};
    auto run = [&wrong](int base) {
        char b[64] = {};
        for (int i = 0; i < 300; ++i) {
            // The lengths are 1 to 20 in one thread and 30 to 49 in the other. The server returns
            // the length it got, so a reply taken by the wrong thread always shows, and each
            // length fits the buffer.
            int n = base + i % 20;
            if (SysMsgSet_500(b, n) != n)
                ++wrong;
        }
    };
    std::thread a(run, 1), b(run, 30);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A signal that arrives while a request waits for its reply must not make
// the request give up: its reply would then go to the next request.
std::atomic<int> g_signals{0};
// A handler must be installed, since SIGUSR1 would end the process by default; it does no more
// than an atomic increment.
void on_signal(int) { ++g_signals; }

// The first field of this proc file is the number of the system call the thread is blocked in. For
// a running thread it is a word instead, the read fails and the result is false.
bool blocked_in_msgrcv(pid_t tid)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long nr = -1;
    return (f >> nr) && nr == SYS_msgrcv;
}

TEST_F(MsgqExchange, InterruptedWaitStillTakesItsOwnReply)
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;  // no SA_RESTART: the wait is interrupted
    struct sigaction old {};
    sigaction(SIGUSR1, &sa, &old);

    std::atomic<pid_t> tid{0};
    pthread_t requester{};
    // Set after requester is assigned. The thread sends nothing before it sees the flag, so the
    // handler cannot use an unset thread handle.
    std::atomic<bool> have_thread{false};
    server().set_handler([&](SYSTEM_MSG_BUF &m) {
        if (m.body.cmd == 401 && have_thread) {
            // Wait (bounded) until the requester sleeps in its receive.
            for (int i = 0; i < 2000 && !blocked_in_msgrcv(tid); ++i)
                usleep(1000);
            pthread_kill(requester, SIGUSR1);
            // Leaves the requester time to be woken by the signal while its reply is still not in
            // the queue.
            usleep(2000);
        }
        m.body.length = m.body.cmd;  // tells the replies apart
        return true;
    });
    int first = 0, second = 0;
    std::thread t([&] {
        tid = (pid_t)syscall(SYS_gettid);
        while (!have_thread)
            std::this_thread::yield();
        char b[4] = {};
        first = SysMsgSet_401(b, 4);
        second = SysMsgSet_402(b, 4);
    });
    requester = t.native_handle();
    have_thread = true;
    t.join();
    server().set_handler(acknowledge());  // the handler's locals end here
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(g_signals.load(), 1);
    // Had the first request given up on the signal, it would have returned -1 and the second would
    // have taken the reply 401.
    EXPECT_EQ(first, 401);
    EXPECT_EQ(second, 402);
}

} // namespace
