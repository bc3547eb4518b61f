// The simulated media framework, run as its own process on a board tree and
// driven through the daemon's channel, AV reader and plate relay.
#include "board_fixture.h"

#include "av_region.h"
#include "board_tree.h"
#include "ctrl_msg.h"
#include "marlo_drv.h"
#include "msg_util.h"

#include "platform/physmem.h"

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class McfwStandin : public BoardTest {
protected:
    void TearDown() override
    {
        MarloDrv_UnmapAVRegion();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        BoardTest::TearDown();
    }

    // Starts bin/ipnc_rdk_mcfw.out from the board's working folder and waits
    // until it has registered itself.
    void start(std::vector<std::string> args)
    {
        std::string work = sim_work_dir(root_);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            if (chdir(work.c_str()) == 0)
                execv(argv[0], argv.data());
            _exit(127);
        }
        std::string record = root_ + "/sim/pids/" + std::to_string(pid_);
        std::string name;
        for (int i = 0; i < 5000 && name.find('\n') == std::string::npos; ++i) {
            name = read_file(record);
            usleep(1000);
        }
        ASSERT_EQ(name.substr(0, 18), "ipnc_rdk_mcfw.out\n");
        ASSERT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
        int ready = -1;
        for (int i = 0; i < 5000 && ready < 0; ++i)
            if ((ready = MarloDrv_PollReady()) < 0)
                usleep(1000);
        ASSERT_EQ(ready, 0);
        ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    }

    // The stream's newest frame, asked for until it exists.
    int current_serial(unsigned type)
    {
        AVFrameInfo info{};
        info.word[AVF_SERIAL] = -1;
        for (int i = 0; i < 100; ++i) {
            if (MarloDrv_GetAVData(type, -1, &info) == 0)
                return info.word[AVF_SERIAL];
            usleep(10000);
        }
        return -1;
    }

    pid_t pid_ = -1;
};

TEST_F(McfwStandin, ServesTheStartUpExchangeAndEncodedFrames)
{
    // A reply of another client waits on the queue; the framework must not
    // take it.
    MarloDrvMsg other{};
    other.mtype = 9;
    other.body.cmd = 15;
    ASSERT_EQ(msg_send_rec(Msg_Init(MARLO_MSG_KEY), other), 0);
    start({"./bin/ipnc_rdk_mcfw.out", "VA", "1080P_D1", "H264"});
    int rec[5] = {};
    EXPECT_EQ(GetMcfwInitDone(rec), 0);
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(rec[1], 1);
    EXPECT_EQ(rec[2], 1);

    int serial = current_serial(12);
    ASSERT_GT(serial, 0);
    AVFrameInfo info{};
    ASSERT_EQ(MarloDrv_GetAVData(8, serial, &info), 0);
    int len = info.word[AVF_LENGTH];
    ASSERT_GT(len, 100);
    EXPECT_EQ(info.addr[0], 0xFF); // a whole JPEG picture, in place
    EXPECT_EQ(info.addr[1], 0xD8);
    EXPECT_EQ(info.addr[len - 2], 0xFF);
    EXPECT_EQ(info.addr[len - 1], 0xD9);
    EXPECT_EQ(MarloDrv_GetAVData(10, serial, &info), 0);
    EXPECT_GT(current_serial(21), 0);
    EXPECT_EQ(MarloDrv_GetAVData(8, serial + 100000, &info), -104); // not yet: wrong operation

    MarloDrvMsg left{};
    EXPECT_GE(msg_recv_rec(Msg_Init(MARLO_MSG_KEY), left, 9, MSG_NOW), 0);

    std::string log = read_file(root_ + "/sim/mcfw.log");
    EXPECT_EQ(log.substr(0, log.find('\n')), "start: ./bin/ipnc_rdk_mcfw.out VA 1080P_D1 H264");
    EXPECT_NE(log.find("cmd=74 pid=7"), std::string::npos);
    EXPECT_NE(log.find("cmd=89 pid=7"), std::string::npos);
    EXPECT_NE(log.find("cmd=7 pid=0 result=0 (no reply)"), std::string::npos);
}

TEST_F(McfwStandin, RelaysPlateRequestsWithADoubleBufferedLumaPlane)
{
    start({"./bin/ipnc_rdk_mcfw.out"});
    int adas = Msg_Init(ADAS_MSG_KEY);
    ctrl_msg req{};
    req.body.cmd = 3;
    req.body.maxNumHeight = 54;
    req.body.minNumHeight = 24;
    unsigned long addr[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(MarloDrv_SetPlateInfo(&req), 0);
        ctrl_msg got{};
        ASSERT_GE(msg_recv_rec(adas, got, CTRL_MSG_REQUEST, MSG_NOW), 0);
        EXPECT_EQ(got.body.cmd, 3);
        EXPECT_EQ(got.body.maxNumHeight, 54);
        EXPECT_EQ(got.body.width, 1920);
        EXPECT_EQ(got.body.height, 1080);
        EXPECT_GT(got.body.time, 0);
        addr[i] = got.body.phyaddr;
    }
    EXPECT_NE(addr[0], addr[1]);
    size_t plane = 1920 * 1080;
    uint8_t *luma = static_cast<uint8_t *>(plat_phys_map(addr[1], plane));
    ASSERT_NE(luma, nullptr);
    int bright = 0;
    for (size_t i = 0; i < plane; i += 997)
        bright += luma[i] > 100;
    EXPECT_GT(bright, 0);
    plat_phys_unmap(luma, plane);
}

TEST_F(McfwStandin, KnobsShapeWhatItReports)
{
    set_sim("mcfw_rear_absent", "1");
    set_sim("mcfw_front_dead", "1");
    set_sim("mcfw_init_delay_ms", "600000");
    start({"./bin/ipnc_rdk_mcfw.out"});
    int rec[5] = {};
    GetMcfwInitDone(rec);
    EXPECT_EQ(rec[0], 0);
    EXPECT_EQ(rec[1], 1);
    EXPECT_EQ(rec[2], 0);
    AVFrameInfo info{};
    EXPECT_EQ(MarloDrv_GetAVData(12, -1, &info), -1);
    EXPECT_EQ(MarloDrv_GetAVData(21, -1, &info), -1);
    EXPECT_EQ(MarloDrv_GetAVData(11, -1, &info), -1);
}

} // namespace
