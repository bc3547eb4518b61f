// The one receive and the one send of every program: oversize records at
// the head of a queue, deadlines, full queues and replies that would come
// back to their sender.
#include "board_fixture.h"

#include "msg_util.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <future>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A rival reader of the same type on demand: right after a receive meets
// an oversize record at the head, the rival takes that record, as a second
// thread reading the type can.
static std::atomic<bool> g_rival{false};
extern "C" ssize_t msgrcv(int id, void *rec, size_t size, long type, int flags)
{
    using Fn = ssize_t (*)(int, void *, size_t, long, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "msgrcv"));
    ssize_t n = real(id, rec, size, type, flags);
    if (n < 0 && errno == E2BIG && g_rival.exchange(false)) {
        struct {
            long type;
            char body[512];
        } taken;
        real(id, &taken, sizeof taken.body, type, MSG_NOERROR | IPC_NOWAIT);
        errno = E2BIG;
    }
    return n;
}

namespace {

struct Rec {
    long type;
    struct {
        int32_t word[4];
    } body;
};

struct Big {
    long type;
    char body[200];
};

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

class QueueDiscipline : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        q_ = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        ASSERT_GE(q_, 0);
    }
    void TearDown() override
    {
        msgctl(q_, IPC_RMID, nullptr);
        BoardTest::TearDown();
    }
    void put(long type, int32_t w0)
    {
        Rec r{type, {{w0, 0, 0, 0}}};
        ASSERT_EQ(msgsnd(q_, &r, sizeof r.body, IPC_NOWAIT), 0);
    }
    void put_big(long type)
    {
        Big b{type, {}};
        ASSERT_EQ(msgsnd(q_, &b, sizeof b.body, IPC_NOWAIT), 0);
    }
    // Makes the queue hold `records` records of Rec's size.
    void shrink(int records)
    {
        struct msqid_ds ds {};
        ASSERT_EQ(msgctl(q_, IPC_STAT, &ds), 0);
        ds.msg_qbytes = records * sizeof(Rec{}.body);
        ASSERT_EQ(msgctl(q_, IPC_SET, &ds), 0);
    }
    size_t waiting() const
    {
        struct msqid_ds ds {};
        msgctl(q_, IPC_STAT, &ds);
        return ds.msg_qnum;
    }
    int q_ = -1;
};

TEST_F(QueueDiscipline, OversizeRecordsAtTheHeadAreDroppedAndTheNextIsServed)
{
    // Exact type, any type, and the lowest type up to a bound; the log names
    // the record's type, whatever type was asked.
    const struct {
        long asked, sent;
    } cases[] = {{5, 5}, {0, 6}, {-7, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        MsgDropCounts before = msg_drop_counts();
        testing::internal::CaptureStderr();
        put_big(c.sent);
        put_big(c.sent);
        put(c.sent, 42);
        Rec r{};
        for (MsgDeadline dl : {MSG_NOW, MSG_FOREVER}) {
            EXPECT_EQ(msg_recv_rec(q_, r, c.asked, dl), (ssize_t)sizeof r.body);
            EXPECT_EQ(r.body.word[0], 42);
            put_big(c.sent);
            put(c.sent, 42);
        }
        EXPECT_EQ(msg_recv_rec(q_, r, c.asked, MSG_NOW), (ssize_t)sizeof r.body);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(msg_drop_counts().oversize - before.oversize, 4u);
        // One line for the queue and type, however many came.
        const std::string line = "record of type " + std::to_string(c.sent) + " longer than 16 bytes dropped";
        size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find("longer than 16 bytes dropped", first + line.size()), std::string::npos) << log;
        EXPECT_EQ(waiting(), 0u);
    }
}

// Another reader took the oversize record between the failed receive and the
// drop: the record now at the head fits, and it is the caller's.
TEST_F(QueueDiscipline, ARecordThatFitsIsNeverDroppedWhenARivalTookTheOversizeOne)
{
    const long asked[] = {5, 0, -6};
    for (long type : asked) {
        SCOPED_TRACE(type);
        MsgDropCounts before = msg_drop_counts();
        put_big(5);
        put(5, 42);
        g_rival = true;
        Rec r{};
        EXPECT_EQ(msg_recv_rec(q_, r, type, MSG_NOW), (ssize_t)sizeof r.body);
        EXPECT_FALSE(g_rival.load()) << "the rival never ran";
        EXPECT_EQ(r.type, 5);
        EXPECT_EQ(r.body.word[0], 42);
        EXPECT_EQ(msg_drop_counts().oversize, before.oversize);
        EXPECT_EQ(waiting(), 0u);
    }
}

TEST_F(QueueDiscipline, ABoundedReceiveTakesWhatComesInTimeAndEndsAtItsDeadline)
{
    Rec r{};
    auto t0 = Clock::now();
    EXPECT_EQ(msg_recv_rec(q_, r, 3, msg_deadline_in(150)), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_GE(ms_since(t0), 150);
    EXPECT_LT(ms_since(t0), 10000) << "the wait outlived its deadline";
    EXPECT_EQ(msg_recv_rec(q_, r, 3, MSG_NOW), -1);
    EXPECT_EQ(errno, ETIMEDOUT);

    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        put(3, 7);
    });
    EXPECT_EQ(msg_recv_rec(q_, r, 3, msg_deadline_in(20000)), (ssize_t)sizeof r.body);
    EXPECT_EQ(r.body.word[0], 7);
    late.join();
}

// The wake-up is the waiting thread's own: another thread's deadline never
// ends its wait, and a thread's later waits are not cut short by an earlier
// deadline.
TEST_F(QueueDiscipline, EachThreadIsWokenAtItsOwnDeadlineOnly)
{
    auto long_wait = std::async(std::launch::async, [this] {
        Rec r{};
        ssize_t n = msg_recv_rec(q_, r, 5, msg_deadline_in(30000));
        return n == (ssize_t)sizeof r.body ? r.body.word[0] : -1;
    });
    for (int i = 0; i < 5; ++i) {
        Rec r{};
        EXPECT_EQ(msg_recv_rec(q_, r, 6, msg_deadline_in(20)), -1);
        EXPECT_EQ(errno, ETIMEDOUT);
    }
    EXPECT_EQ(long_wait.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "another thread's deadline ended the wait";
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        put(6, 9);
    });
    Rec r{};
    EXPECT_EQ(msg_recv_rec(q_, r, 6, msg_deadline_in(20000)), (ssize_t)sizeof r.body);
    late.join();
    put(5, 11);
    ASSERT_EQ(long_wait.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(long_wait.get(), 11);
}

// Timers are not inherited: a child forked by a thread that waited before
// must still be woken at its deadline.
TEST_F(QueueDiscipline, AForkedChildIsWokenAtItsDeadline)
{
    Rec r{};
    ASSERT_EQ(msg_recv_rec(q_, r, 3, msg_deadline_in(10)), -1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Rec c{};
        bool ok = msg_recv_rec(q_, c, 3, msg_deadline_in(100)) == -1 && errno == ETIMEDOUT;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    auto t0 = Clock::now();
    while (waitpid(child, &status, WNOHANG) == 0 && ms_since(t0) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ms_since(t0) >= 10000) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child's wait outlived its deadline";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(QueueDiscipline, ASendToAFullQueueWaitsForRoomUntilItsDeadlineThenDrops)
{
    shrink(2);
    put(1, 1);
    put(1, 2);
    MsgDropCounts before = msg_drop_counts();
    Rec r{1, {{3, 0, 0, 0}}};
    EXPECT_EQ(msg_send_rec(q_, r, MSG_NOW), -1);
    EXPECT_EQ(errno, EAGAIN);
    auto t0 = Clock::now();
    EXPECT_EQ(msg_send_rec(q_, r, msg_deadline_in(100)), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_GE(ms_since(t0), 100);
    EXPECT_LT(ms_since(t0), 10000) << "the send outlived its deadline";
    EXPECT_EQ(msg_drop_counts().full - before.full, 2u);

    std::thread reader([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Rec got{};
        msg_recv_rec(q_, got, 1, MSG_NOW);
    });
    EXPECT_EQ(msg_send_rec(q_, r, msg_deadline_in(20000)), 0);
    reader.join();
    EXPECT_EQ(waiting(), 2u);
}

TEST_F(QueueDiscipline, RepliesNeverComeBackToTheirSenderAndNeverWait)
{
    const long reads[] = {14, 16};
    MsgDropCounts before = msg_drop_counts();
    for (long type : {14L, 16L, 0L, -3L}) {
        Rec r{type, {{1, 0, 0, 0}}};
        errno = 0;
        EXPECT_EQ(msg_reply_rec(q_, r, reads), -1) << type;
        EXPECT_EQ(errno, EPERM) << type; // the callers' perror lines read it
    }
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(msg_drop_counts().self_reply - before.self_reply, 4u);

    // A full queue: the unread replies to the same requester make room,
    // everything else stays.
    shrink(4);
    put(1, 100);
    put(9, 1);
    put(9, 2);
    put(1, 101);
    Rec reply{9, {{3, 0, 0, 0}}};
    EXPECT_EQ(msg_reply_rec(q_, reply, reads), 0);
    Rec r{};
    ASSERT_EQ(msg_recv_rec(q_, r, 9, MSG_NOW), (ssize_t)sizeof r.body);
    EXPECT_EQ(r.body.word[0], 3);
    EXPECT_EQ(msg_recv_rec(q_, r, 1, MSG_NOW), (ssize_t)sizeof r.body);
    EXPECT_EQ(r.body.word[0], 100);
    EXPECT_EQ(msg_recv_rec(q_, r, 1, MSG_NOW), (ssize_t)sizeof r.body);
    EXPECT_EQ(r.body.word[0], 101);
    EXPECT_EQ(waiting(), 0u);
}

// Two requesters that stopped reading, served in turn: the unread replies of
// both are trimmed near half the queue, whichever of them the fill was
// looked at for, and every reply still goes.
TEST_F(QueueDiscipline, UnreadRepliesOfEveryRequesterAreTrimmedNearHalfTheQueue)
{
    shrink(64);
    const long reads[] = {1};
    size_t most = 0;
    for (int i = 0; i < 400; ++i) {
        Rec reply{9 + i % 2, {{i, 0, 0, 0}}};
        ASSERT_EQ(msg_reply_rec(q_, reply, reads), 0) << i;
        most = std::max(most, waiting());
    }
    EXPECT_LE(most, 32u + 10u);
}

// A requester has no request out when it sends: records of its reply type
// on a full queue are junk or late replies, and make room for the request.
TEST_F(QueueDiscipline, ARequestToAFullQueueFirstDropsRecordsOfItsReplyType)
{
    shrink(3);
    put(1, 100);
    put(7, 1);
    put(7, 2);
    Rec req{1, {{101, 0, 0, 0}}};
    EXPECT_EQ(msg_request_rec(q_, req, 7, MSG_NOW), 0);
    Rec r{};
    EXPECT_EQ(msg_recv_rec(q_, r, 7, MSG_NOW), -1);
    for (int want : {100, 101}) {
        ASSERT_EQ(msg_recv_rec(q_, r, 1, MSG_NOW), (ssize_t)sizeof r.body);
        EXPECT_EQ(r.body.word[0], want);
    }
}

TEST_F(QueueDiscipline, ARemovedQueueEndsAWaitWithItsError)
{
    auto waiter = std::async(std::launch::async, [this] {
        Rec r{};
        ssize_t n = msg_recv_rec(q_, r, 1, MSG_FOREVER);
        return n < 0 ? errno : 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    msgctl(q_, IPC_RMID, nullptr);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), EIDRM);
    Rec r{};
    EXPECT_EQ(msg_recv_rec(q_, r, 1, msg_deadline_in(50)), -1);
    EXPECT_EQ(errno, EINVAL);
}

// Many kinds of bad records fill the log-once table: one line then says that
// later ones are only counted, and none of them is logged.
TEST(LogOnce, AFullTableSaysSoOnceAndLogsNoMore)
{
    static const char tag = 0;
    testing::internal::CaptureStderr();
    int first = 0;
    for (long a = 0; a < 1000; ++a)
        first += msg_first_seen(&tag, a, 0);
    EXPECT_FALSE(msg_first_seen(&tag, 0, 0));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 1000);
    size_t line = log.find("further bad records not logged");
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.find("further bad records not logged", line + 1), std::string::npos) << log;
}

} // namespace
