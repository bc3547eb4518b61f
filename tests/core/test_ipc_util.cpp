// Mutex wrapper, shared-memory windows and message queues, within one process
// and between two.
#include "board_fixture.h"

#include "msg_util.h"
#include "sem_util.h"
#include "shm_util.h"
#include "sys_msg.h"

#include <cstring>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class IpcUtilTest : public BoardTest {};

// Each call must return -1 on a null handle instead of touching it. The plain semaphore calls also
// print an error, while the mutex variants must stay silent, hence the two separate captures.
TEST_F(IpcUtilTest, NullSemaphoresAreRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(SemWait(nullptr), -1);
    EXPECT_EQ(SemRelease(nullptr), -1);
    EXPECT_EQ(DestroySem(nullptr), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: SemWait: Invalid Semaphore handler\n"), std::string::npos);
    EXPECT_NE(err.find("Error: DestroySem: Invalid Semaphore handler\n"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MutexSemWait(nullptr), -1);
    EXPECT_EQ(DestroyMutexSem(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    SemHandl_t s = MakeSem();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SemWait(s), 0);
    EXPECT_EQ(SemRelease(s), 0);
    EXPECT_EQ(DestroySem(s), 0);
}

TEST_F(IpcUtilTest, WindowOffsetsAndBounds)
{
    // Windows belong to pids 2 to 10 and start at (pid - 2) * 0x3000: pid 7 gets 5 * 0x3000 =
    // 0xF000. Numbers on either side of that range give -1.
    const struct {
        int pid, offset;
    } cases[] = {{2, 0}, {3, 0x3000}, {7, 0xF000}, {8, 0x12000}, {10, 0x18000}, {1, -1}, {11, -1}, {0, -1}};
    for (auto c : cases)
        EXPECT_EQ(ShmWindowOffset(c.pid), c.offset) << "pid " << c.pid;
    // The last window ends exactly where the area ends.
    EXPECT_EQ(ShmWindowOffset(10) + SHM_WINDOW_SIZE, SHM_AREA_SIZE);
    EXPECT_TRUE(ShmWindowFits(7, 0xF000, 0x3000));
    // 0xF000 + 0x3000 = 0x12000 is where pid 8's window starts, so one byte more would reach into
    // it. The next case starts one byte too early.
    EXPECT_FALSE(ShmWindowFits(7, 0xF000, 0x3001));
    EXPECT_FALSE(ShmWindowFits(7, 0xEFFF, 1));
    EXPECT_FALSE(ShmWindowFits(7, 0xF000, -1));
    EXPECT_FALSE(ShmWindowFits(1, 0, 1));
}

TEST_F(IpcUtilTest, SharedAreaIsCreatedOnceAndCopiesStayInside)
{
    int a = ShmInitGlobal(SYS_MSG_KEY);
    ASSERT_GE(a, 0);
    EXPECT_EQ(ShmInit(SYS_MSG_KEY), a);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(a, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0660u);
    const char text[] = "window payload";
    // Written without an id and read back through a's, which shows that both ways reach the same
    // segment.
    EXPECT_EQ(ShareMemWrite(0xF000, text, sizeof(text)), 0);
    char back[sizeof(text)] = {};
    EXPECT_EQ(ShareMemReadByMid(a, 0xF000, back, sizeof(back)), 0);
    EXPECT_STREQ(back, text);
    char big[16];
    // Only 8 bytes are left before the end, so a copy of 16 must be refused whole.
    EXPECT_EQ(ShareMemReadByMid(a, SHM_AREA_SIZE - 8, big, 16), -1);
    EXPECT_EQ(ShareMemWriteByMid(a, -4, big, 4), -1);
    EXPECT_EQ(ShareMemReadByMid(-1, 0, big, 4), -1);
}

TEST_F(IpcUtilTest, SegmentOfAnotherSizeIsRefused)
{
    // A segment of 4096 bytes already holds the key. Handing it out would let window offsets run
    // past its end, so ShmInit has to fail.
    int other = shmget(0x2468FF, 4096, IPC_CREAT | 0660);
    ASSERT_GE(other, 0);
    EXPECT_EQ(ShmInit(0x2468FF), -1);
}

TEST_F(IpcUtilTest, QueueIsOpenedBeforeCreatedAndKeepsItsMode)
{
    // Made beforehand with mode 0600, which differs from the 0660 of a new queue. Msg_Init must
    // return this same queue and leave its mode alone.
    int q = msgget(0x3579FF, IPC_CREAT | 0600);
    ASSERT_GE(q, 0);
    EXPECT_EQ(Msg_Init(0x3579FF), q);
    struct msqid_ds ds;
    ASSERT_EQ(msgctl(q, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.msg_perm.mode & 0777, 0600u);
    int fresh = Msg_Init(0x542C7AE6);
    ASSERT_GE(fresh, 0);
    ASSERT_EQ(msgctl(fresh, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.msg_perm.mode & 0777, 0660u);
}

// A client process sends a 528-byte system-message record with a payload in
// its window; the server answers in the same window.
TEST_F(IpcUtilTest, SystemMessageExchangeBetweenTwoProcesses)
{
    // Both are set up before the fork, so the child can use them at once and need not wait for the
    // server.
    int qid = Msg_Init(SYS_MSG_KEY);
    int area = ShmInitGlobal(SYS_MSG_KEY);
    ASSERT_GE(qid, 0);
    ASSERT_GE(area, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, and _exit keeps it from running the rest of the
    // test program a second time.
    if (child == 0) {
        const int me = 7;
        std::vector<char> payload(SHM_WINDOW_SIZE, 'q');
        // The payload must be in the window before the message goes out, because the server reads
        // it as soon as the message arrives.
        ShareMemWrite(ShmWindowOffset(me), payload.data(), (int)payload.size());
        SYSTEM_MSG_BUF m = {};
        // des is the message type that picks the receiver. Requests carry the server's type and
        // the reply the client's number 7, so both directions share one queue without taking each
        // other's messages.
        m.des = SYS_MSG_TYPE_SERVER;
        m.body.cmd = 708;
        m.body.src = me;
        m.body.length = SHM_WINDOW_SIZE;
        m.body.offset = ShmWindowOffset(me);
        Msg_SendReceive(qid, me, &m, 528);
        std::vector<char> reply(16);
        ShareMemRead(m.body.offset, reply.data(), 16);
        bool ok = m.des == me && m.body.src == 1 && m.body.length == 16 &&
                  memcmp(reply.data(), "answer-from-srv!", 16) == 0;
        _exit(ok ? 0 : 1);
    }
    SYSTEM_MSG_BUF req = {};
    // A received length does not include the type field, so it is the size of the body alone.
    ASSERT_EQ(msg_recv_rec(qid, req, SYS_MSG_TYPE_SERVER), (ssize_t)sizeof(SysMsgBody));
    EXPECT_EQ(req.body.cmd, 708);
    // Offset and length come from the other process, so they are checked before they size the
    // buffer and the copy.
    ASSERT_TRUE(ShmWindowFits(req.body.src, req.body.offset, req.body.length));
    std::vector<char> got(req.body.length);
    ASSERT_EQ(ShareMemReadByMid(area, req.body.offset, got.data(), req.body.length), 0);
    EXPECT_EQ(got, std::vector<char>(SHM_WINDOW_SIZE, 'q'));
    SYSTEM_MSG_BUF rep = req;
    rep.des = req.body.src;
    rep.body.src = 1;
    rep.body.length = 16;
    // The answer is stored before the reply is sent, since the reply is what wakes the client. The
    // text is 16 bytes without its zero, hence the memcmp there.
    ShareMemWriteByMid(area, req.body.offset, "answer-from-srv!", 16);
    ASSERT_EQ(msg_send_rec(qid, rep), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
