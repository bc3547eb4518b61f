// The event manager: list order and duplicates, the mask, the event channel
// and the device-manager mapping. A first event whose callback blocks holds
// the run thread, so the events pushed meanwhile are delivered as one list.
#include "board_fixture.h"

#include "alarm_msg_drv.h"
#include "evt_mgr.h"
#include "msg_util.h"
#include "slowdown.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/msg.h>
#include <thread>
#include <vector>

namespace {

struct Delivered {
    uint32_t id;
    int32_t value;
    uint8_t payload[16];
};

// Collects delivered events; an event with the gate id blocks until opened.
struct Collector {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Delivered> events;
    uint32_t gate_id = 0;
    bool gate_entered = false;
    bool gate_open = false;

    static int notify(uint32_t id, void *payload, void *user, uint32_t)
    {
        Collector *c = static_cast<Collector *>(user);
        std::unique_lock<std::mutex> l(c->lock);
        Delivered d{id, 0, {}};
        memcpy(d.payload, payload, sizeof(d.payload));
        memcpy(&d.value, payload, sizeof(d.value));
        c->events.push_back(d);
        if (id == c->gate_id) {
            c->gate_entered = true;
            c->changed.notify_all();
            c->changed.wait(l, [c] { return c->gate_open; });
        }
        c->changed.notify_all();
        return 0;
    }

    // The run thread delivers at once; the bound only keeps a broken one
    // from hanging the test.
    [[nodiscard]] bool wait_for(size_t n)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, scaled(std::chrono::seconds(10)), [&] { return events.size() >= n; });
    }

    std::vector<uint32_t> ids()
    {
        std::lock_guard<std::mutex> l(lock);
        std::vector<uint32_t> out;
        for (auto &e : events)
            out.push_back(e.id);
        return out;
    }
};

class EvtMgrTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        start_standin("devmgr", "/tmp/devmgr_run");
        h_ = EvtMgr_Create(Collector::notify, &col_);
        ASSERT_NE(h_, nullptr);
    }

    void TearDown() override
    {
        open_gate();
        EXPECT_EQ(EvtMgr_Destroy(h_), 0);
        BoardTest::TearDown();
    }

    // Holds the run thread in the callback of a payload event.
    void close_gate()
    {
        col_.gate_id = EVTMGR_VALUE_EVENT_A;
        int32_t v = 0;
        ASSERT_EQ(EvtMgr_PushEvent(h_, EVTMGR_VALUE_EVENT_A, &v), 0);
        std::unique_lock<std::mutex> l(col_.lock);
        ASSERT_TRUE(col_.changed.wait_for(l, scaled(std::chrono::seconds(10)), [&] { return col_.gate_entered; }))
            << "the run thread never delivered the gate event";
    }

    void open_gate()
    {
        std::lock_guard<std::mutex> l(col_.lock);
        col_.gate_open = true;
        col_.changed.notify_all();
    }

    // Waits for a reply of the type on the event channel (the reader answers
    // at once; the bound only keeps a broken reader from hanging the test).
    static bool wait_reply(int qid, long type, ALARM_MSG_BUF &rec)
    {
        for (int i = 0; i < 5000; ++i) {
            if (msg_recv_rec(qid, rec, type, MSG_NOW) >= 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    Collector col_;
    EVTMGR_HANDLE h_ = nullptr;
};

} // namespace

TEST_F(EvtMgrTest, ListIsAscendingAndDropsPayloadlessDuplicates)
{
    close_gate();
    int32_t front = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(EvtMgr_PushEvent(h_, EVTMGR_ACCEL_DRIVING, nullptr), 0);
    EXPECT_EQ(EvtMgr_PushEvent(h_, EVTMGR_ACCEL_COLLISION, nullptr), 0);
    EXPECT_EQ(EvtMgr_PushEvent(h_, EVTMGR_ACCEL_COLLISION, nullptr), 0);
    EXPECT_EQ(EvtMgr_PushEvent(h_, EVTMGR_MOTION_FRONT, &front), 0);
    front = 7;
    EXPECT_EQ(EvtMgr_PushEvent(h_, EVTMGR_MOTION_FRONT, &front), 0);
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("EVTMGR_STATUS_OK"), std::string::npos);
    open_gate();
    ASSERT_TRUE(col_.wait_for(5)) << "events not delivered";
    std::vector<uint32_t> want = {EVTMGR_VALUE_EVENT_A, 0x80, 0x200, 0x400, 0x400};
    EXPECT_EQ(col_.ids(), want);
    EXPECT_EQ(col_.events[3].value, 0); // equal ids keep their arrival order
    EXPECT_EQ(col_.events[4].value, 7);
}

TEST_F(EvtMgrTest, MaskedEventIsTakenAndDiscarded)
{
    close_gate();
    EXPECT_EQ(EvtMgr_ClearMask(h_, EVTMGR_ACCEL_COLLISION), 0);
    uint32_t mask = 0;
    EXPECT_EQ(EvtMgr_GetMask(h_, &mask), 0);
    EXPECT_EQ(mask, 0x7FF7Fu);
    EvtMgr_PushEvent(h_, EVTMGR_ACCEL_COLLISION, nullptr);
    EvtMgr_PushEvent(h_, EVTMGR_ACCEL_PARKING, nullptr);
    open_gate();
    ASSERT_TRUE(col_.wait_for(2)) << "events not delivered";
    std::vector<uint32_t> want = {EVTMGR_VALUE_EVENT_A, 0x100};
    EXPECT_EQ(col_.ids(), want);
    // Unmasked again, a new collision goes through.
    EvtMgr_SetMask(h_, EVTMGR_ACCEL_COLLISION);
    EvtMgr_PushEvent(h_, EVTMGR_ACCEL_COLLISION, nullptr);
    ASSERT_TRUE(col_.wait_for(3)) << "events not delivered";
    EXPECT_EQ(col_.ids().back(), 0x80u);
}

TEST_F(EvtMgrTest, RefusedPushes)
{
    EXPECT_EQ(EvtMgr_PushEvent(nullptr, EVTMGR_ACCEL_COLLISION, nullptr), 1);
    EXPECT_EQ(EvtMgr_PushEvent(h_, EVTMGR_PLAYBACK_NOTICE, nullptr), 1);
    EXPECT_EQ(EvtMgr_DevMgrListener(4, 1, nullptr), 1);
    EXPECT_EQ(EvtMgr_SetMask(nullptr, 1), 1);
    EXPECT_EQ(EvtMgr_Destroy(nullptr), 1);
    EXPECT_EQ(EvtMgr_Create(nullptr, nullptr), nullptr);
}

TEST_F(EvtMgrTest, DeviceManagerNotificationsMapOntoEventBits)
{
    close_gate();
    const int notes[][2] = {{2, 4}, {2, 3}, {2, 0}, {4, 1}, {4, 0}, {1, 0}, {1, 1},
                            {8, 1}, {8, 2}, {16, 1}, {16, 0}, {3, 1}};
    for (auto &n : notes)
        EXPECT_EQ(EvtMgr_DevMgrListener(n[0], n[1], h_), 0);
    open_gate();
    std::vector<uint32_t> want = {EVTMGR_VALUE_EVENT_A, 0x1, 0x4, 0x8, 0x10, 0x80, 0x1000, 0x2000, 0x4000, 0x8000};
    ASSERT_TRUE(col_.wait_for(want.size())) << "events not delivered";
    EXPECT_EQ(col_.ids(), want);
}

TEST_F(EvtMgrTest, PropertiesGoToTheSlotOfTheLowestBit)
{
    int32_t in[4] = {0, 60, 0, 0}, out[4] = {};
    EXPECT_EQ(EvtMgr_SetProperty(h_, 1, in), 0);
    EXPECT_EQ(EvtMgr_GetProperty(h_, 1, out), 0);
    EXPECT_EQ(memcmp(in, out, sizeof(in)), 0);
    EXPECT_EQ(EvtMgr_GetProperty(h_, 2, out), 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(EvtMgr_SetProperty(h_, 1 << 18, in), 1);
    EXPECT_EQ(EvtMgr_SetProperty(h_, 0, in), 1);
}

TEST_F(EvtMgrTest, ChannelCommandsBecomeEvents)
{
    ASSERT_EQ(EvtMgr_EnableMsgQ(h_, 1), 0);
    int32_t cam2[4] = {0, 2, 0, 0}, cam1[4] = {0, 1, 0, 0};
    uint32_t play[4] = {60000, 1234, 2, 0};
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_MOTION, cam2, nullptr), 0);
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_MOTION, cam1, nullptr), 0);
    ASSERT_TRUE(col_.wait_for(1)) << "events not delivered";
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_PLAYBACK, nullptr, play), 0);
    ASSERT_TRUE(col_.wait_for(2)) << "events not delivered";
    ASSERT_EQ(AlarmDrvSendCmd(77, nullptr, nullptr), 0); // ignored
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_DRIVING, nullptr, nullptr), 0);
    ASSERT_TRUE(col_.wait_for(3)) << "events not delivered";
    std::vector<uint32_t> want = {EVTMGR_MOTION_REAR, EVTMGR_PLAYBACK_NOTICE, EVTMGR_ACCEL_DRIVING};
    EXPECT_EQ(col_.ids(), want);
    EXPECT_EQ(col_.events[0].value, 1);
    EXPECT_EQ(memcmp(col_.events[1].payload, play, sizeof(play)), 0);
    ASSERT_EQ(EvtMgr_EnableMsgQ(h_, 0), 0);
}

TEST_F(EvtMgrTest, GsensorRequestIsAnsweredToItsSenderOnly)
{
    ASSERT_EQ(EvtMgr_EnableMsgQ(h_, 1), 0);
    set_sim("gsensor_x", "5");
    set_sim("gsensor_y", "-6");
    set_sim("gsensor_z", "250");
    set_sim("temp_c", "33");
    int qid = Msg_Init(EVT_CHAN_KEY);
    ALARM_MSG_BUF rq{};
    testing::internal::CaptureStdout();
    for (int src : {0, 1, 0, 1}) {
        rq.type = EVT_CHAN_TYPE_EVTMGR;
        rq.body.src = src;
        rq.body.cmd = EVT_CHAN_CMD_GSENSOR;
        ASSERT_EQ(msg_send_rec(qid, rq), 0);
    }
    rq.body.src = 2;
    for (size_t i = 0; i < sizeof rq.body.payload; ++i)
        rq.body.payload[i] = (uint8_t)(0xA0 + i); // the requester's tag, echoed back
    ASSERT_EQ(msg_send_rec(qid, rq), 0);
    ALARM_MSG_BUF reply{};
    ASSERT_TRUE(wait_reply(qid, 2, reply));
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(reply.body.src, 1);
    EXPECT_EQ(reply.body.cmd, EVT_CHAN_CMD_GSENSOR);
    int32_t want[4] = {5, -6, 250, 18}; // the device manager's sample; 33 °C is the byte 2 x (33 - 24)
    EXPECT_EQ(memcmp(reply.body.word, want, sizeof(want)), 0);
    EXPECT_EQ(memcmp(reply.body.payload, rq.body.payload, sizeof rq.body.payload), 0);
    // One line per forged id, however many it sent.
    for (const char *line : {"g-sensor request from src 0 refused", "g-sensor request from src 1 refused"}) {
        size_t first = out.find(line);
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(out.find(line, first + 1), std::string::npos) << line;
    }
    // Nothing else is left on the channel.
    EXPECT_LT(msg_recv_rec(qid, reply, 0, MSG_NOW), 0);
}

TEST_F(EvtMgrTest, RemovedChannelEndsTheReader)
{
    ASSERT_EQ(EvtMgr_EnableMsgQ(h_, 1), 0);
    Msg_Remove(Msg_Init(EVT_CHAN_KEY));
    // The reader ends by itself; stopping it afterwards joins it cleanly.
    EXPECT_EQ(EvtMgr_EnableMsgQ(h_, 0), 0);
}

// A record longer than the channel's at the head of the queue is taken off
// and dropped; the reader goes on with the next.
TEST_F(EvtMgrTest, OversizeRecordIsDroppedAndTheNextServed)
{
    ASSERT_EQ(EvtMgr_EnableMsgQ(h_, 1), 0);
    int qid = Msg_Init(EVT_CHAN_KEY);
    struct {
        long type;
        char body[sizeof(ALARM_MSG_BUF::body) + 64];
    } big{};
    big.type = EVT_CHAN_TYPE_EVTMGR;
    ASSERT_EQ(msgsnd(qid, &big, sizeof big.body, 0), 0);
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_DRIVING, nullptr, nullptr), 0);
    ASSERT_TRUE(col_.wait_for(1)) << "the reader is stuck on the oversize record";
    EXPECT_EQ(col_.ids(), std::vector<uint32_t>{EVTMGR_ACCEL_DRIVING});
    ASSERT_EQ(EvtMgr_EnableMsgQ(h_, 0), 0);
}

// A requester that never reads its g-sensor replies (stuck, or forged)
// fills the channel with them: the reader drops them instead of waiting for
// room, and the events behind go on.
TEST_F(EvtMgrTest, RepliesNoOneReadsDoNotStopTheEvents)
{
    ASSERT_EQ(EvtMgr_EnableMsgQ(h_, 1), 0);
    int qid = Msg_Init(EVT_CHAN_KEY);
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(qid, IPC_STAT, &ds), 0);
    ds.msg_qbytes = 6 * sizeof(ALARM_MSG_BUF::body);
    ASSERT_EQ(msgctl(qid, IPC_SET, &ds), 0);
    ALARM_MSG_BUF req{};
    req.type = EVT_CHAN_TYPE_EVTMGR;
    req.body.src = 3;
    req.body.cmd = EVT_CHAN_CMD_GSENSOR;
    for (int i = 0; i < 40; ++i)
        for (int tries = 0; tries < 200 && msgsnd(qid, &req, sizeof req.body, IPC_NOWAIT) != 0; ++tries)
            usleep(5000);
    bool sent = false;
    for (int tries = 0; tries < 400 && !sent; ++tries) {
        sent = AlarmDrvSendCmd(EVT_CHAN_CMD_COLLISION, nullptr, nullptr) == 0;
        if (!sent)
            usleep(5000);
    }
    ASSERT_TRUE(sent) << "the channel stayed full: the reader is stuck";
    ASSERT_TRUE(col_.wait_for(1)) << "the collision never came";
    EXPECT_EQ(col_.ids(), std::vector<uint32_t>{EVTMGR_ACCEL_COLLISION});
    ASSERT_EQ(EvtMgr_EnableMsgQ(h_, 0), 0);
}
