// The device-manager client against the device-manager stand-in.
#include "board_fixture.h"
#include "child_process.h"

#include "devmgr_api.h"
#include "msg_util.h"
#include "slowdown.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <sys/msg.h>
#include <thread>

// Receives on the queue in g_fail_qid fail with EACCES, as on a queue whose
// permission was taken away, and are counted.
static std::atomic<int> g_fail_qid{-1};
static std::atomic<int> g_failed_receives{0};
extern "C" ssize_t msgrcv(int id, void *rec, size_t size, long type, int flags)
{
    using Fn = ssize_t (*)(int, void *, size_t, long, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "msgrcv"));
    if (id == g_fail_qid.load()) {
        ++g_failed_receives;
        errno = EACCES;
        return -1;
    }
    return real(id, rec, size, type, flags);
}

namespace {

int count_lines(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class DevMgrTest : public BoardTest {
protected:
    void start_devmgr(bool ready = true) { start_standin("devmgr", ready ? "/tmp/devmgr_run" : ""); }
    void TearDown() override
    {
        if (h_)
            device_manager_close(h_);
        BoardTest::TearDown();
    }
    void open_client()
    {
        start_devmgr();
        h_ = device_manager_open_within(30000);
        ASSERT_NE(h_, nullptr);
    }
    devmgr_api_t *h_ = nullptr;
};

// Notifications as the listener thread delivers them.
struct Inbox {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<int, int>> got;
    void *user_seen = nullptr;

    static int callback(int type, int source, void *user)
    {
        Inbox *in = static_cast<Inbox *>(user);
        std::lock_guard<std::mutex> lk(in->lock);
        in->got.push_back({type, source});
        in->user_seen = user;
        in->cv.notify_all();
        return 0;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lk(lock);
        got.clear();
    }
    bool wait_for(std::pair<int, int> want)
    {
        std::unique_lock<std::mutex> lk(lock);
        return cv.wait_for(lk, scaled(std::chrono::seconds(30)), [&] {
            return std::find(got.begin(), got.end(), want) != got.end();
        });
    }
};

TEST_F(DevMgrTest, OpenWaitsUntilTheDeviceManagerRuns)
{
    set_sim("devmgr_no_marker", "1");
    start_devmgr(false);
    std::atomic<devmgr_api_t *> opened{nullptr};
    std::atomic<bool> done{false};
    std::thread t([&] {
        opened = device_manager_open_within(30000);
        done = true;
    });
    usleep(300000);
    EXPECT_FALSE(done); // no marker yet
    write_file(bp("/tmp/devmgr_run"), "");
    t.join();
    h_ = opened;
    EXPECT_NE(h_, nullptr);
}

TEST_F(DevMgrTest, QueriesAnswerFromTheBoard)
{
    set_sim("gsensor_x", "12");
    set_sim("gsensor_y", "-3");
    set_sim("gsensor_z", "250");
    set_sim("temp_c", "31");
    open_client();
    int32_t g[5] = {};
    ASSERT_EQ(device_manager_query(h_, 0, g), 0);
    EXPECT_EQ(g[1], 12);
    EXPECT_EQ(g[2], -3);
    EXPECT_EQ(g[3], 250);
    EXPECT_EQ(g[4], 14); // the sensor's byte for 31 °C: 2 x (31 - 24)

    // A shock of 2 g: one axis swings 2 g peak to peak, another 0.5 g, then
    // rest, step by step by the clock (long steps here, so that the queries
    // meet each of them).
    set_sim("gsensor_swing_ms", "400");
    set_sim("shock", "200");
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (int i = 0; i < 300 && (seen.size() < 5 || seen.back() != std::make_pair(12, -3)); ++i) {
        ASSERT_EQ(device_manager_query(h_, 0, g), 0);
        if (seen.empty() || seen.back() != std::make_pair(g[1], g[2]))
            seen.push_back({g[1], g[2]});
        usleep(20000);
    }
    const std::vector<std::pair<int32_t, int32_t>> want = {
        {12 + 256, -3 + 64}, {12 - 256, -3 - 64}, {12 + 256, -3 + 64}, {12 - 256, -3 - 64}, {12, -3}};
    EXPECT_EQ(seen, want);

    set_sim("card_removed/1", "1");
    uint8_t buf[8];
    memset(buf, 0xEE, sizeof(buf));
    ASSERT_EQ(device_manager_query(h_, 2, buf), 0);
    int32_t cards;
    memcpy(&cards, buf, 4);
    EXPECT_EQ(cards, 1); // first card only
    EXPECT_EQ(buf[4], 0xEE); // four bytes copied, no more

    EXPECT_EQ(device_manager_query(h_, 3, buf), 2);
    EXPECT_EQ(device_manager_query(h_, 0, nullptr), 2);
    EXPECT_EQ(device_manager_query(nullptr, 0, buf), 2);
}

TEST_F(DevMgrTest, EventPropertiesOfUnknownTypesAreRefused)
{
    open_client();
    uint8_t prop[16] = {1};
    EXPECT_EQ(device_manager_set_event_property(h_, 32, prop), 1);
    EXPECT_EQ(device_manager_set_event_property(h_, 2, prop), 0);
    EXPECT_EQ(device_manager_set_event_property(h_, 2, nullptr), 2);
    EXPECT_EQ(device_manager_set_device_property(h_, prop), 1);
    EXPECT_EQ(device_manager_control(h_, 3, 1, prop), 2);
    EXPECT_EQ(device_manager_control(h_, 0, 6, prop), 1);
}

TEST_F(DevMgrTest, CardPowerAndCompositeNoticesReachTheListener)
{
    open_client();
    Inbox in;
    devmgr_listener_t *l = device_manager_register_listener(h_, Inbox::callback, &in);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(device_manager_start(h_), 0);
    // The start reports the card as found at boot; a removal made before
    // that report is read would be taken into it.
    ASSERT_TRUE(in.wait_for({4, 1}));
    in.clear();
    set_sim("card_removed/0", "1");
    EXPECT_TRUE(in.wait_for({4, 0}));
    set_sim("card_removed/0", "0");
    EXPECT_TRUE(in.wait_for({4, 1}));
    set_sim("composite", "1");
    EXPECT_TRUE(in.wait_for({16, 1}));
    set_sim("gpio/111", "0");
    EXPECT_TRUE(in.wait_for({2, 4}));
    EXPECT_EQ(in.user_seen, &in);
    EXPECT_EQ(device_manager_deregister_listener(h_, l), 0);
}

TEST_F(DevMgrTest, TenListenersFitAndAnEleventhDoesNot)
{
    open_client();
    Inbox in;
    std::vector<devmgr_listener_t *> ls;
    for (int i = 0; i < DEVMGR_MAX_LISTENERS; ++i) {
        ls.push_back(device_manager_register_listener(h_, Inbox::callback, &in));
        ASSERT_NE(ls.back(), nullptr) << i;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(device_manager_register_listener(h_, Inbox::callback, &in), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("hthread pool is full"), std::string::npos);
    for (devmgr_listener_t *l : ls)
        EXPECT_EQ(device_manager_deregister_listener(h_, l), 0);
    EXPECT_NE(device_manager_register_listener(h_, Inbox::callback, &in), nullptr);
}

TEST_F(DevMgrTest, AbsentDeviceManagerTakesTheRecoveryPath)
{
    EXPECT_EXIT(device_manager_open_within(300), testing::ExitedWithCode(120), "");
    EXPECT_NE(read_file(root_ + "/sim/reboot.log").find("reboot"), std::string::npos);
}

TEST_F(DevMgrTest, SilentDeviceManagerTakesTheRecoveryPath)
{
    set_sim("devmgr_silent", "1");
    start_devmgr();
    EXPECT_EXIT(device_manager_open_within(300), testing::ExitedWithCode(120), "");
    EXPECT_NE(read_file(root_ + "/sim/reboot.log").find("reboot"), std::string::npos);
}

// A reply that came after its request gave up is not taken for the answer
// to the next request.
TEST_F(DevMgrTest, ALateReplyIsNotTakenForTheNextAnswer)
{
    set_sim("gsensor_x", "12");
    open_client();
    DevMgrMsg late{};
    late.mtype = h_->client_id;
    late.body.client_id = h_->client_id;
    late.body.cmd = DEVMGR_CMD_QUERY;
    int32_t stale[5] = {0, 777, 777, 777, 777};
    memcpy(late.body.reply + 12, stale, sizeof stale);
    ASSERT_EQ(msgsnd(h_->msg_qid, &late, sizeof late.body, IPC_NOWAIT), 0);
    int32_t g[5] = {};
    ASSERT_EQ(device_manager_query(h_, 0, g), 0);
    EXPECT_EQ(g[1], 12);
    DevMgrMsg left;
    EXPECT_LT(msg_recv_rec(h_->msg_qid, left, h_->client_id, MSG_NOW), 0) << "a reply was left on the queue";
}

// The listener's own queue: a notification longer than its word still
// reaches the callback, a record too long to be one is dropped, and a queue
// removed by someone else ends the listener with one line instead of an
// error line every few milliseconds.
TEST_F(DevMgrTest, AListenerTakesLongNotificationsDropsJunkAndEndsQuietlyWhenItsQueueIsRemoved)
{
    open_client();
    Inbox in;
    devmgr_listener_t *l = device_manager_register_listener(h_, Inbox::callback, &in);
    ASSERT_NE(l, nullptr);
    struct {
        long type;
        int32_t word[DEVMGR_NOTI_MAX];
    } rec{4, {9}};
    ASSERT_EQ(msgsnd(l->qid, &rec, sizeof rec.word, 0), 0); // junk: dropped
    rec.word[0] = 7;
    ASSERT_EQ(msgsnd(l->qid, &rec, 16, 0), 0);
    EXPECT_TRUE(in.wait_for({4, 7}));
    {
        std::lock_guard<std::mutex> lk(in.lock);
        EXPECT_EQ(in.got, (std::vector<std::pair<int, int>>{{4, 7}}));
    }

    testing::internal::CaptureStdout();
    ASSERT_EQ(msgctl(l->qid, IPC_RMID, nullptr), 0);
    usleep(500000);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_lines(out, "msgrcv error"), 0) << out;
    EXPECT_EQ(count_lines(out, "is gone, listener ends"), 1) << out;
    EXPECT_EQ(device_manager_deregister_listener(h_, l), 0);
}

// A listener whose receive keeps failing backs off: naps that grow, and a
// line at the 1st, 2nd, 4th, 8th... error in a row; it goes on once the
// receive works again.
TEST_F(DevMgrTest, AListenerBacksOffWhileItsReceiveFails)
{
    open_client();
    Inbox in;
    devmgr_listener_t *l = device_manager_register_listener(h_, Inbox::callback, &in);
    ASSERT_NE(l, nullptr);
    testing::internal::CaptureStdout();
    g_failed_receives = 0;
    g_fail_qid = l->qid; // the listener's pending receive is woken by the record below
    DevMgrNoti wake{4, {7}};
    ASSERT_EQ(msgsnd(l->qid, &wake, sizeof wake.body, 0), 0);
    // Nine errors take the naps 10 + 20 + 40 + 80 + 160 + 500 + 500 + 500 ms;
    // the bound only keeps a stuck listener from hanging the test.
    for (int i = 0; i < 10000 && g_failed_receives.load() < 9; ++i)
        usleep(1000);
    usleep(100000); // well inside the half-second nap after the 9th
    g_fail_qid = -1;
    int failed = g_failed_receives.load();
    DevMgrNoti after{4, {8}};
    ASSERT_EQ(msgsnd(l->qid, &after, sizeof after.body, 0), 0);
    EXPECT_TRUE(in.wait_for({4, 8})) << "the listener did not go on";
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(failed, 9);
    // The 9th error is followed by a half-second nap: a listener that does
    // not back off would have failed hundreds of times by now.
    EXPECT_LE(failed, 10);
    EXPECT_EQ(count_lines(out, "in a row"), 4) << out;
    for (const char *n : {", 1 in a row", ", 2 in a row", ", 4 in a row", ", 8 in a row"})
        EXPECT_EQ(count_lines(out, n), 1) << n << out;
    EXPECT_EQ(device_manager_deregister_listener(h_, l), 0);
}

// A device manager that stopped reading, its request queue full: the
// request's send is bounded like its reply, and the recovery path runs.
TEST_F(DevMgrTest, AFullRequestQueueTakesTheRecoveryPath)
{
    open_client();
    ASSERT_FALSE(standins_.empty());
    ASSERT_EQ(kill(standins_.back(), SIGSTOP), 0);
    EXPECT_EXIT(
        {
            DevMgrMsg junk{};
            junk.mtype = DEVMGR_REQ_TYPE;
            junk.body.client_id = 5;
            junk.body.cmd = 999;
            while (msgsnd(h_->msg_qid, &junk, sizeof junk.body, IPC_NOWAIT) == 0) {
            }
            h_->answer_limit_ms = 300;
            int32_t words[5];
            device_manager_query(h_, 0, words);
        },
        testing::ExitedWithCode(120), "");
    kill(standins_.back(), SIGCONT);
    EXPECT_NE(read_file(root_ + "/sim/reboot.log").find("reboot"), std::string::npos);
}

} // namespace
