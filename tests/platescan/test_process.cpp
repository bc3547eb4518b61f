// platescan as the board runs it: the media-framework stand-in relays plate
// requests, and the test plays recorderd on the plate queue.
#include "board_fixture.h"
#include "child_process.h"

#include "adas_lane_msg.h"
#include "ctrl_msg.h"
#include "marlo_msg.h"
#include "msg_util.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <sys/msg.h>
#include <sys/stat.h>
#include <thread>

namespace {

// The reply type the idle check asks for; no test reads it otherwise.
const long kIdleReplyType = 31;

const std::vector<std::string> kRecognitionArgs = {"320", "360", "1600", "810", "0", "0",   "54", "24", "0",
                                                   "0",   "0",   "0",    "320", "360", "1600", "810", "0"};

class ProcessTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        qid_ = Msg_Init(ADAS_MSG_KEY);
        ASSERT_GE(qid_, 0);
        peer_ = std::thread([this] { play_recorderd(); });
    }
    void TearDown() override
    {
        stop_child(platescan_);
        stop_ = true;
        ctrl_msg wake = {};
        wake.mtype = CTRL_MSG_REPORT;
        msg_send_rec(qid_, wake);
        peer_.join();
        BoardTest::TearDown();
    }
    // Acknowledges every report as recorderd does, keeping them.
    void play_recorderd()
    {
        while (!stop_) {
            ctrl_msg m;
            if (msg_recv_rec(qid_, m, CTRL_MSG_REPORT) < 1 || stop_)
                continue;
            {
                std::lock_guard<std::mutex> g(lock_);
                reports_.push_back(m);
            }
            m.mtype = m.body.src;
            m.body.src = CTRL_MSG_REPORT;
            msg_send_rec(qid_, m, msg_deadline_in(1000));
        }
    }
    bool wait_reports(size_t n)
    {
        for (int i = 0; i < 1500; ++i) {
            {
                std::lock_guard<std::mutex> g(lock_);
                if (reports_.size() >= n)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ctrl_msg report(size_t i)
    {
        std::lock_guard<std::mutex> g(lock_);
        return reports_.at(i);
    }
    void start_platescan(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {bin_dir() + "/platescan"};
        argv.insert(argv.end(), args.begin(), args.end());
        platescan_ = spawn_in(root_ + "/opt/ipnc", argv, log());
    }
    std::string log() const { return root_ + "/sim/platescan.log"; }
    // Waits until platescan has no pass pending (its answer to command 2):
    // it reports a pass before it frees the decoder, so a request sent on
    // the report alone may find it busy and be refused.
    bool wait_idle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            ctrl_msg ask = {};
            ask.mtype = CTRL_MSG_REQUEST;
            ask.body.cmd = 2;
            ask.body.src = kIdleReplyType;
            ctrl_msg answer;
            if (msg_send_rec(qid_, ask) == 0 &&
                msg_recv_rec(qid_, answer, kIdleReplyType, msg_deadline_in(1000)) >= 1 && answer.body.cmd == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // A plate request as recorderd hands it to the media framework.
    void relay_request()
    {
        ctrl_msg req = {};
        req.mtype = CTRL_MSG_REQUEST;
        req.body.cmd = 1;
        req.body.maxNumHeight = 54;
        req.body.minNumHeight = 24;
        MarloDrvMsg m = {};
        m.mtype = MARLO_MSG_TYPE_REQUEST;
        m.body.cmd = 121;
        ctrl_msg_pack(req, m.body.u.data);
        int mq = Msg_Init(MARLO_MSG_KEY);
        ASSERT_EQ(msg_send_rec(mq, m), 0);
    }
    // Waits until the plate queue holds n records (none read them yet).
    bool wait_queued(unsigned n)
    {
        for (int i = 0; i < 1500; ++i) {
            struct msqid_ds ds;
            if (msgctl(qid_, IPC_STAT, &ds) == 0 && ds.msg_qnum >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Peak resident memory of platescan in kB (0 when it cannot be read).
    long peak_kb() const
    {
        std::ifstream in("/proc/" + std::to_string(platescan_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return 0;
    }
    void post_raw(uint32_t phyaddr, int width, int height, int src, int cmd = 1)
    {
        ctrl_msg req = {};
        req.mtype = CTRL_MSG_REQUEST;
        req.body.cmd = cmd;
        req.body.src = src;
        req.body.phyaddr = phyaddr;
        req.body.width = width;
        req.body.height = height;
        ASSERT_EQ(msg_send_rec(qid_, req), 0);
    }

    int qid_ = -1;
    pid_t platescan_ = -1;
    std::thread peer_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<ctrl_msg> reports_;
};

TEST_F(ProcessTest, FewerThanSeventeenArgumentsIsAUsageError)
{
    start_platescan({"320", "360"});
    int status = wait_exit(platescan_, 20000);
    platescan_ = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(slurp(log()).find("usage: platescan"), std::string::npos);
}

TEST_F(ProcessTest, ReadsARelayedPlateAndSurvivesForgedRequests)
{
    start_standin("ipnc_rdk_mcfw.out", "/sim/physmem");
    std::string cbbsim = bin_dir() + "/cbbsim";
    ASSERT_EQ(system((cbbsim + " --root " + root_ + " camera-plate 12가3456 >/dev/null").c_str()), 0);
    start_platescan(kRecognitionArgs);
    ASSERT_TRUE(wait_reports(1)) << slurp(log());
    EXPECT_EQ(report(0).body.cmd, 4) << "start notice";

    post_raw(0x1000, 1920, 1080, 30);
    ctrl_msg reply;
    ASSERT_GE(msg_recv_rec(qid_, reply, 30, msg_deadline_in(30000)), 1);
    EXPECT_EQ(reply.body.src, CTRL_MSG_REQUEST);
    EXPECT_EQ(reply.body.cmd, 0);
    ASSERT_TRUE(wait_reports(2)) << slurp(log());
    EXPECT_EQ(report(1).body.cmd, 3);
    EXPECT_STREQ(report(1).body.plate1, "");
    ASSERT_TRUE(wait_idle());
    post_raw(0xFFFFF000u, 4096, 4096, 0);
    ASSERT_TRUE(wait_reports(3)) << slurp(log());

    ASSERT_TRUE(wait_idle());
    relay_request();
    ASSERT_TRUE(wait_reports(4)) << slurp(log());
    EXPECT_EQ(report(3).body.cmd, 3);
    EXPECT_STREQ(report(3).body.plate1, "12가3456");
    EXPECT_TRUE(wait_for_text(bp("/mnt/mmc2/Photo/plate.txt"), "_N_12가3456_"));
    EXPECT_NE(slurp(log()).find("__N_12K3456_"), std::string::npos) << slurp(log());
    EXPECT_EQ(wait_exit(platescan_, 0), -1) << "still running";
}

// A height command of 1 px right behind a plate request: the pass still
// searches sane heights, reads the plate, and stays small.
TEST_F(ProcessTest, TinyHeightCommandBehindARequestKeepsThePassSmall)
{
    start_standin("ipnc_rdk_mcfw.out", "/sim/physmem");
    std::string cbbsim = bin_dir() + "/cbbsim";
    ASSERT_EQ(system((cbbsim + " --root " + root_ + " camera-plate 12가3456 >/dev/null").c_str()), 0);
    relay_request();
    ASSERT_TRUE(wait_queued(1));
    ctrl_msg heights = {};
    heights.mtype = CTRL_MSG_REQUEST;
    heights.body.cmd = 3;
    heights.body.minNumHeight = 1;
    heights.body.maxNumHeight = 54;
    ASSERT_EQ(msg_send_rec(qid_, heights), 0);
    // Both wait on the queue; the pass starts after the start notice and
    // its second's pause, by when the height command is stored.
    start_platescan(kRecognitionArgs);
    ASSERT_TRUE(wait_reports(2)) << slurp(log());
    EXPECT_NE(slurp(log()).find("g_minNumHeight=1"), std::string::npos) << slurp(log());
    EXPECT_EQ(report(1).body.cmd, 3);
    EXPECT_STREQ(report(1).body.plate1, "12가3456");
    const long peak = peak_kb();
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 200 * 1024) << "peak resident kB";
}

// In test mode a 16-bit image on the card is refused with a message; the
// process goes on serving requests.
TEST_F(ProcessTest, SixteenBitTestImageIsRefusedAndTheProcessGoesOn)
{
    start_standin("ipnc_rdk_mcfw.out", "/sim/physmem");
    ASSERT_EQ(mkdir(bp("/mnt/mmc/DB").c_str(), 0755), 0);
    ASSERT_TRUE(cv::imwrite(bp("/mnt/mmc/DB/deep.png"), cv::Mat(120, 400, CV_16UC1, cv::Scalar(30000))));
    std::vector<std::string> args = kRecognitionArgs;
    args[5] = "1"; // test flag: passes read the card's test images
    start_platescan(args);
    ASSERT_TRUE(wait_reports(1)) << slurp(log());
    for (size_t n = 2; n <= 3; ++n) {
        ASSERT_TRUE(wait_idle());
        relay_request();
        ASSERT_TRUE(wait_reports(n)) << slurp(log());
        EXPECT_EQ(report(n - 1).body.cmd, 3);
    }
    EXPECT_NE(slurp(log()).find("deep.png is not an 8-bit grey or colour image"), std::string::npos) << slurp(log());
    EXPECT_EQ(wait_exit(platescan_, 0), -1) << "still running";
}

// Requests that name one of the queue's own types as their reply type
// (platescan's requests 14, recorderd's reports 16, the acknowledgements 17,
// the lane records 11) get no reply: none comes back as work, to platescan
// or to recorderd. Oversize records and a flood of requests whose replies
// nobody reads stop nothing either: the next relayed request is read.
TEST_F(ProcessTest, RequestsThatWouldAnswerThemselvesOversizeRecordsAndUnreadRepliesStopNothing)
{
    start_standin("ipnc_rdk_mcfw.out", "/sim/physmem");
    std::string cbbsim = bin_dir() + "/cbbsim";
    ASSERT_EQ(system((cbbsim + " --root " + root_ + " camera-plate 12가3456 >/dev/null").c_str()), 0);
    start_platescan(kRecognitionArgs);
    ASSERT_TRUE(wait_reports(1)) << slurp(log());

    ctrl_msg req = {};
    req.mtype = CTRL_MSG_REQUEST;
    req.body.cmd = 6; // no pass, only an answer
    for (int src : {(int)CTRL_MSG_REQUEST, (int)CTRL_MSG_REPORT, (int)CTRL_MSG_ACK, (int)ADAS_LANE_MSG}) {
        req.body.src = src;
        ASSERT_EQ(msg_send_rec(qid_, req), 0);
    }
    struct {
        long type;
        char body[sizeof(CtrlMsgBody) + 50];
    } big{CTRL_MSG_REQUEST, {}};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(msgsnd(qid_, &big, sizeof big.body, 0), 0);
    req.body.src = 30;
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(msg_send_rec(qid_, req, msg_deadline_in(10000)), 0) << i << ": the reader stopped";

    relay_request();
    ASSERT_TRUE(wait_for_text(log(), "_N_12K3456_", 60000)) << slurp(log());
    ASSERT_TRUE(wait_reports(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> g(lock_);
        EXPECT_EQ(reports_.size(), 2u) << "an answer came back as a report";
    }
    std::string text = slurp(log());
    for (const char *type : {"14", "16", "17", "11"})
        EXPECT_NE(text.find(std::string("reply to type ") + type + " refused"), std::string::npos) << type;
    EXPECT_EQ(wait_exit(platescan_, 0), -1) << "still running";
}

} // namespace
