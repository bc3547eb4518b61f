// The media-framework request channel: requests and their replies, stale
// replies, the readiness poll, gates and change filters, failures.
#include "board_fixture.h"
#include "bounded_call.h"
#include "fake_mcfw.h"

#include "marlo_drv.h"
#include "shm_util.h"
#include "sys_msg.h"
#include "slowdown.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <sys/msg.h>
#include <unistd.h>

namespace {

// Tests here call the MarloDrv functions in this process and let a FakeMcfw play the framework on
// the same message queue. Each request goes to the fake's answer function, which may fill in the
// reply or return false to withhold it; cmds() and seen() then show what arrived and in which
// order. SetUp opens the channel once the board exists, and TearDown closes it before the board
// goes. A test that needs a silent or failing framework starts the fake late or gives it an answer
// function that misbehaves.
class MarloChannel : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ASSERT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
    }
    void TearDown() override
    {
        MarloDrvExit();
        BoardTest::TearDown();
    }
};

// The framework answers every request with result = 10 x command.
bool result_by_cmd(MarloDrvMsg &m)
{
    // The result names the command it answers: 820 can only belong to command 82, so a reply taken
    // from another request shows at once.
    m.body.result = m.body.cmd * 10;
    return true;
}

// Reply of command 89: init-done state `done`, both cameras present.
FakeMcfw::Answer init_done_answer(std::atomic<int> &done)
{
    // The flag is captured by reference, so it must outlive the fake that uses this function. A
    // test can then switch the state between two requests without starting a new fake.
    return [&done](MarloDrvMsg &m) {
        if (m.body.cmd == 89) {
            int32_t v[3] = {done.load(), 1, 1};
            memcpy(m.body.u.data + marlo_data_index(MCFW_INIT_DONE_OFS), &v[0], 4);
            memcpy(m.body.u.data + marlo_data_index(MCFW_FRONT_CAM_OFS), &v[1], 4);
            memcpy(m.body.u.data + marlo_data_index(MCFW_REAR_CAM_OFS), &v[2], 4);
        }
        return true;
    };
}

// The offset counts in the board's record, not in u.data, so it goes through marlo_data_index
// first. Copying the four bytes avoids any demand on their alignment.
int32_t word_at(const MarloDrvMsg &m, int board_offset)
{
    int32_t v;
    memcpy(&v, m.body.u.data + marlo_data_index(board_offset), 4);
    return v;
}

TEST_F(MarloChannel, SendersPutTheirCommandAndDataAndReturnTheResult)
{
    FakeMcfw fw(result_by_cmd);
    // The values show the conversions as well as the places. Brightness 0x1C8 is cut to its low
    // byte 0xC8, and since word_at compares four bytes, the other three must be zero. Streams 2
    // and 5 both end at command 30, and 2 << 8 \| 3 packs to 0x203.
    struct Case {
        const char *what;
        std::function<int()> call;
        int cmd;
        int board_offset; // where the value lies in the request
        int32_t value;
    } cases[] = {
        {"brightness byte", [] { return MarloDrv_SetBrightness(0x1C8); }, 15, 16, 0xC8},
        {"front bit rate", [] { return MarloDrv_SetBitrate(0, 8000000); }, 22, 16, 8000000},
        {"rear bit rate, any other stream", [] { return MarloDrv_SetBitrate(3, 2000000); }, 23, 16, 2000000},
        {"frame rate stream 1", [] { return MarloDrv_SetFramerate(1, 30000); }, 29, 16, 30000},
        {"frame rate stream 2", [] { return MarloDrv_SetFramerate(2, 24000); }, 30, 16, 24000},
        {"frame rate stream 5", [] { return MarloDrv_SetFramerate(5, 15000); }, 30, 16, 15000},
        {"rate control, rear", [] { return MarloDrv_SetRateControl(1, 0); }, 76, 16, 0},
        {"flicker", [] { return MarloDrv_SetFlicker(25); }, 77, 16, 25},
        {"ldws third word", [] { return MarloDrv_SetLdwsParam(170, 140, 2); }, 120, 24, 2},
        {"cmd 79 carries ref pos + 1", [] { return MarloDrv_Cmd79(1); }, 79, 16, 2},
        {"osd bit rate word", [] { return zv_osdbitrate(2 << 8 | 3); }, 115, 16, 0x203},
    };
    for (const Case &c : cases) {
        // Forgets the previous row's request, so that the size check below proves one request per
        // call.
        fw.clear();
        EXPECT_EQ(c.call(), c.cmd * 10) << c.what;
        auto seen = fw.seen();
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].body.cmd, c.cmd) << c.what;
        EXPECT_EQ(seen[0].body.pid, MARLO_DAEMON_ID) << c.what;
        EXPECT_EQ(word_at(seen[0], c.board_offset), c.value) << c.what;
    }
}

TEST_F(MarloChannel, RecordsLandAtTheirBoardOffsets)
{
    FakeMcfw fw;
    uint8_t video[68];
    // The bytes run from 1 to 68, all different and none zero, so a shifted, shortened or
    // unwritten copy cannot match.
    for (int i = 0; i < 68; ++i)
        video[i] = (uint8_t)(i + 1);
    MarloDrv_VideoCtrl(video);
    ctrl_msg plate{};
    plate.mtype = 0;
    plate.body.cmd = 3;
    plate.body.maxNumHeight = 54;
    strcpy(plate.body.plate1, "12A3456");
    MarloDrv_SetPlateInfo(&plate);
    auto seen = fw.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body.cmd, 92);
    EXPECT_EQ(0, memcmp(seen[0].body.u.data + marlo_data_index(84), video, 68));
    EXPECT_EQ(seen[1].body.cmd, 121);
    // The plate record keeps its board layout: 4-byte type, then the body.
    EXPECT_EQ(word_at(seen[1], 16 + 8), 3);
    // The plate record starts at board offset 16; the command lies 8 bytes into it and
    // maxNumHeight 28 bytes in.
    EXPECT_EQ(word_at(seen[1], 16 + 28), 54);
    // This is a plain index into u.data, not a board offset, so it does not pass through
    // marlo_data_index.
    EXPECT_STREQ(reinterpret_cast<const char *>(seen[1].body.u.data + 56), "12A3456");
}

TEST_F(MarloChannel, StaleRepliesAreNotTakenForTheAnswer)
{
    // A reply to an earlier poll is still waiting for this process.
    MarloDrvMsg stale{};
    // Replies are addressed by message type, so this one would fit a receive that looks at the
    // type alone. The command number is what tells it apart.
    stale.mtype = MARLO_DAEMON_ID;
    stale.body.cmd = 74;
    stale.body.result = 5;
    int qid = Msg_Init(MARLO_MSG_KEY);
    // The reply is queued before the fake starts and so lies ahead of the real answer. Were it
    // accepted, the first call would return 5 instead of 820.
    ASSERT_EQ(msg_send_rec(qid, stale), 0);
    FakeMcfw fw(result_by_cmd);
    EXPECT_EQ(MarloDrv_SetUseCpl(1), 820);
    // A second request shows that the replies have not slipped by one: a leftover answer would
    // give 820 here instead of 780.
    EXPECT_EQ(MarloDrv_SetMirrorFlip(3), 780);
}

TEST_F(MarloChannel, ReadinessPollNeverBlocksAndDrainsEarlierReplies)
{
    // Nothing answers yet: -1 at once, the request stays queued; past the
    // queue's room (a framework that never reads) still -1 at once.
    int qid = Msg_Init(MARLO_MSG_KEY);
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(qid, IPC_STAT, &ds), 0);
    msglen_t room = ds.msg_qbytes;
    // Room for three bodies is less than six polls need, so the loop below reaches the full queue
    // while nobody reads it.
    ds.msg_qbytes = 3 * sizeof(MarloDrvBody);
    ASSERT_EQ(msgctl(qid, IPC_SET, &ds), 0);
    // The polls run under a time limit because a blocking send would otherwise hang the whole test
    // program. An empty optional means that the limit passed first.
    std::optional<bool> all_failed = call_within<bool>(20000, [] {
        bool failed = true;
        for (int i = 0; i < 6; ++i)
            failed = failed && MarloDrv_PollReady() == -1;
        return failed;
    });
    ASSERT_TRUE(all_failed.has_value()) << "the poll blocked on the full queue";
    EXPECT_TRUE(*all_failed);
    // The old room comes back before the fake starts, since requests and replies share this queue.
    ds.msg_qbytes = room;
    ASSERT_EQ(msgctl(qid, IPC_SET, &ds), 0);
    FakeMcfw fw(result_by_cmd);
    int r = -1;
    // The queued polls are answered only once the fake runs, so -1 is still allowed for a while:
    // up to 2000 tries with a pause of 1 ms after each miss.
    for (int i = 0; i < 2000 && r < 0; ++i) {
        r = MarloDrv_PollReady();
        if (r < 0)
            usleep(1000);
    }
    EXPECT_EQ(r, 740);
    // Whatever poll reply came late, the next request gets its own answer.
    EXPECT_EQ(MarloDrv_SetUseCpl(0), 820);
}

TEST_F(MarloChannel, OpenRejectsIdsOutsideOneToTwenty)
{
    // SetUp has opened the channel already; closing it first lets IsOpen show that the refused id
    // 0 opened nothing.
    MarloDrvExit();
    EXPECT_EQ(MarloDrvInit(0), -1);
    EXPECT_FALSE(MarloDrv_IsOpen());
    EXPECT_EQ(MarloDrvInit(21), -1);
    EXPECT_EQ(MarloDrvInit(20), 0);
    EXPECT_EQ(MarloDrvExit(), 0);
    EXPECT_EQ(MarloDrvExit(), 0); // closing a closed channel is harmless
    // The usual id is opened again, which leaves the channel as SetUp left it.
    EXPECT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
}

TEST_F(MarloChannel, ClosedChannelSendsNothing)
{
    FakeMcfw fw;
    MarloDrvExit();
    const int32_t motion[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t osd[72] = {};
    // A closed channel is not reported in one way: SetMotionParam and SetUseCpl return -1, the
    // other three calls 0. A 0 from those is therefore no proof that a request went out; the empty
    // command list is the real check.
    EXPECT_EQ(MarloDrv_SetMotionParam(motion), -1);
    EXPECT_EQ(MarloDrv_SetOsdInfo(osd), 0);
    EXPECT_EQ(SetEventStateToIss(3), 0);
    EXPECT_EQ(MarloDrv_GetStatus83(), 0);
    EXPECT_EQ(MarloDrv_SetUseCpl(1), -1);
    EXPECT_TRUE(fw.cmds().empty());
}

TEST_F(MarloChannel, AFailedReceiveIsAFailureNotResultZero)
{
    // The framework removes the queue instead of answering.
    FakeMcfw fw([](MarloDrvMsg &) {
        // Removing a System V queue wakes a process waiting on it with an error, so the receive
        // fails instead of waiting for a reply.
        msgctl(Msg_Init(MARLO_MSG_KEY), IPC_RMID, nullptr);
        return false;
    });
    EXPECT_EQ(MarloDrv_SetUseCpl(1), -1);
    EXPECT_EQ(MarloDrv_GetStatus83(), 0); // gated: asks 89, which fails
    // Both start at 1, so that phys being 0 afterwards shows that the failed call cleared it.
    unsigned phys = 1, size = 1;
    EXPECT_EQ(MarloDrv_GetAVRegion(&phys, &size), -1);
    EXPECT_EQ(phys, 0u);
}

// A framework that stopped answering (stopped, or died after start-up)
// fails each request after the wait instead of holding the channel; its
// late replies are not taken for a later request's.
TEST_F(MarloChannel, SilentFrameworkFailsTheRequestAfterTheWait)
{
    // A wait of 100 ms keeps the test short. The call returns the wait that was in force, which is
    // put back at the end.
    int previous = MarloDrv_SetReplyTimeout(100);
    EXPECT_EQ(previous, (int)MARLO_REPLY_WAIT_MS);
    {
        // The inner block ends this silent fake before the next one starts, so two fakes never
        // read the queue together. The flag is declared first because the fake's answer function
        // refers to it.
        std::atomic<bool> answer{false};
        FakeMcfw fw([&](MarloDrvMsg &m) {
            m.body.result = 1;
            return answer.load();
        });
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(MarloDrv_SetUseCpl(1), -1);
        long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                      .count();
        // The lower bound leaves 10 ms below the 100 ms wait for timer rounding, yet still proves
        // that the call did wait.
        EXPECT_GE(ms, 90);
        EXPECT_LT(ms, scaled_ms(3000));
        answer = true;
    }
    // A late reply of another command is dropped; the answer is this one's.
    MarloDrvMsg late{};
    late.mtype = MARLO_DAEMON_ID;
    late.body.cmd = 82;
    late.body.result = 5;
    ASSERT_EQ(msg_send_rec(Msg_Init(MARLO_MSG_KEY), late), 0);
    FakeMcfw fw(result_by_cmd);
    // The waiting reply carries command 82 and result 5; only the answer to command 78 gives 780.
    EXPECT_EQ(MarloDrv_SetMirrorFlip(3), 780);
    MarloDrv_SetReplyTimeout(previous);
}

TEST_F(MarloChannel, SpeedBandIsSentOnlyWhenItChanges)
{
    FakeMcfw fw;
    MarloDrv_SetSpeedLevel(40, 1);
    MarloDrv_SetSpeedLevel(40, 1);
    MarloDrv_SetSpeedLevel(60, 0);
    MarloDrv_SetSpeedLevel(60, 1);
    // Two requests for four calls: half of the calls sent nothing. The list holds command numbers
    // only, so it does not tell which of the two calls with 60 was sent.
    EXPECT_EQ(fw.cmds(), (std::vector<int>{80, 80}));
}

TEST_F(MarloChannel, GatedCommandsAskForInitDoneUntilItIsReported)
{
    std::atomic<int> done{0};
    FakeMcfw fw(init_done_answer(done));
    EXPECT_EQ(SetEventStateToIss(3), 0);
    EXPECT_EQ(MarloDrv_GetStatus84(), 0);
    // While init-done is 0, each gated call asks 89 for itself and stops there, so neither 81 nor
    // the status request follows.
    EXPECT_EQ(fw.cmds(), (std::vector<int>{89, 89}));
    done = 1;
    fw.clear();
    SetEventStateToIss(3);
    SetEventStateToIss(3);            // unchanged plain state: not sent
    SetEventStateToIss(1 << 24 | 40); // a guide position is always sent
    SetEventStateToIss(1 << 24 | 40);
    // The first call asks 89, hears 1 and sends its state. The answer is remembered, so 89 does
    // not come again; the repeated 3 is dropped and both guide positions go out, which makes three
    // times 81.
    EXPECT_EQ(fw.cmds(), (std::vector<int>{89, 81, 81, 81}));
}

TEST_F(MarloChannel, ZoomCalibrationRecordTravelsBothWays)
{
    FakeMcfw fw([](MarloDrvMsg &m) {
        if (m.body.cmd == 86) {
            memset(m.body.u.data, 0xAB, MARLO_ZOOMCAL_SIZE);
            m.body.result = 9;
        }
        return true;
    });
    // The call reports 1 for success and not the framework's own result, which is 9 here.
    EXPECT_EQ(MarloDrv_GetZoomCalResult(), 1);
    EXPECT_EQ(MarloDrv_CalState()->zoom_cal[107], 0xAB);
    // Nothing is passed in: the record sent with command 85 is the one that the reply to 86 left
    // in CalState, hence the same 0xAB bytes.
    MarloDrv_SetZoomCal();
    auto seen = fw.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body.cmd, 85);
    EXPECT_EQ(seen[1].body.u.data[0], 0xAB);
    EXPECT_EQ(seen[1].body.u.data[107], 0xAB);
}

TEST_F(MarloChannel, WindowPayloadGoesThroughTheOwnWindow)
{
    FakeMcfw fw;
    uint8_t payload[312];
    // Steps of 7 modulo 256 repeat only after 256 bytes, so a block copied from a slightly wrong
    // place does not match. Index 37 gives 259, stored as 3.
    for (size_t i = 0; i < sizeof(payload); ++i)
        payload[i] = (uint8_t)(i * 7);
    EXPECT_EQ(MarloDrv_SendWindow(99, payload, sizeof(payload)), -1); // no area yet
    ASSERT_GE(ShmInitGlobal(SYS_MSG_KEY), 0);
    EXPECT_EQ(MarloDrv_SendWindow(99, payload, sizeof(payload)), 0);
    // One byte over the limit is refused before anything is sent, so the list below still holds a
    // single request.
    EXPECT_EQ(MarloDrv_SendWindow(104, payload, MARLO_WINDOW_MAX + 1), -1);
    auto seen = fw.seen();
    ASSERT_EQ(seen.size(), 1u);
    // The request carries only the window's offset in its first word; the payload itself is read
    // back from the shared area at that offset.
    int32_t off = seen[0].body.u.word[0];
    EXPECT_EQ(off, 0xF000);
    uint8_t back[312];
    ASSERT_EQ(ShareMemRead(off, back, sizeof(back)), 0);
    EXPECT_EQ(0, memcmp(back, payload, sizeof(back)));
}

} // namespace
