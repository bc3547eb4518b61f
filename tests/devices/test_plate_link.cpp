// recorderd's side of the plate link, with the media-framework stand-in
// relaying its requests, and the stand-in's plate picture and rear planes.
#include "board_fixture.h"

#include "board_tree.h"
#include "cbb_globals.h"
#include "ctrl_msg.h"
#include "devices.h"
#include "marlo_drv.h"
#include "msg_util.h"

#include "platform/physmem.h"

#include <csignal>
#include <cstring>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PlateLink : public BoardTest {
protected:
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        BoardTest::TearDown();
    }
    void start_mcfw(const std::string &arg = "")
    {
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            std::string prog = "./bin/ipnc_rdk_mcfw.out";
            if (chdir(sim_work_dir(root_).c_str()) == 0)
                execl(prog.c_str(), prog.c_str(), arg.empty() ? nullptr : arg.c_str(), (char *)nullptr);
            _exit(127);
        }
        ASSERT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
        int ready = -1;
        for (int i = 0; i < 5000 && ready < 0; ++i)
            if ((ready = MarloDrv_PollReady()) < 0)
                usleep(1000);
        ASSERT_EQ(ready, 0);
    }
    // The next request relayed to platescan, or one with cmd -1.
    ctrl_msg relayed()
    {
        ctrl_msg got;
        memset(&got, 0, sizeof(got));
        got.body.cmd = -1;
        msg_recv_rec(Msg_Init(ADAS_MSG_KEY), got, CTRL_MSG_REQUEST, MSG_NOW);
        return got;
    }
    pid_t pid_ = -1;
};

TEST_F(PlateLink, NoticesAreAcknowledgedAndPhotoRequestsRelayed)
{
    start_mcfw();
    g_Ulmo_Plate_Func = 1;
    g_sdcard_state = 0;
    g_EventSDSaveFunc = 0;
    AdasThrInit();
    int q = Msg_Init(ADAS_MSG_KEY);
    for (int i = 0; i < 61; ++i)
        setUlmo_PlateHeight();
    EXPECT_EQ(relayed().body.cmd, -1) << "quiet for the first 61 passes";
    setUlmo_PlateHeight();
    ctrl_msg first = relayed();
    EXPECT_EQ(first.body.cmd, 0) << "the first step always sends";
    EXPECT_EQ(first.body.maxNumHeight, 50);
    setUlmo_PlateHeight();
    EXPECT_EQ(relayed().body.cmd, -1) << "nothing changed";

    ctrl_msg notice;
    memset(&notice, 0, sizeof(notice));
    notice.mtype = CTRL_MSG_REPORT;
    notice.body.src = CTRL_MSG_ACK;
    notice.body.cmd = 4;
    ASSERT_EQ(msg_send_rec(q, notice), 0);
    ctrl_msg ack;
    ASSERT_GE(msg_recv_rec(q, ack, CTRL_MSG_ACK), 1);
    EXPECT_EQ(ack.body.src, CTRL_MSG_REPORT);
    EXPECT_EQ(ack.body.cmd, 4);
    setUlmo_PlateHeight();
    ctrl_msg start = relayed();
    EXPECT_EQ(start.body.cmd, 4);
    EXPECT_EQ(start.body.maxNumHeight, 0);

    g_req_plate_save = 1;
    setUlmo_PlateHeight();
    ctrl_msg save = relayed();
    EXPECT_EQ(save.body.cmd, 1);
    EXPECT_EQ(save.body.req_save_countF, 3);
    EXPECT_EQ(save.body.req_save_countR, 3);
    EXPECT_EQ(g_req_plate_save, 0);
    g_Ulmo_Plate_Func = 0;
}

TEST_F(PlateLink, ZoomRequestSetsTheCameraEventState)
{
    start_mcfw();
    g_Ulmo_Plate_Func = 1;
    g_sdcard_state = 0;
    g_EventSDSaveFunc = 0;
    AdasThrInit();
    int q = Msg_Init(ADAS_MSG_KEY);
    ctrl_msg notice;
    memset(&notice, 0, sizeof(notice));
    notice.mtype = CTRL_MSG_REPORT;
    notice.body.src = CTRL_MSG_ACK;
    notice.body.cmd = 1;
    memcpy(notice.body.plate1, "A", 1);
    ASSERT_EQ(msg_send_rec(q, notice), 0);
    ctrl_msg ack;
    ssize_t got = -1;
    for (int i = 0; i < 200 && got < 0; ++i)
        if ((got = msg_recv_rec(q, ack, CTRL_MSG_ACK, MSG_NOW)) < 0)
            usleep(10000);
    ASSERT_GE(got, 1);
    for (int i = 0; i < 63; ++i)
        setUlmo_PlateHeight();
    std::string log;
    for (int i = 0; i < 200 && log.find("cmd=81") == std::string::npos; ++i) {
        usleep(10000);
        log = read_file(root_ + "/sim/mcfw.log");
    }
    EXPECT_NE(log.find("cmd=81 pid="), std::string::npos) << log;
    EXPECT_NE(log.find("data=15"), std::string::npos) << log;
    g_Ulmo_Plate_Func = 0;
}

TEST_F(PlateLink, StandInDrawsThePlatePictureAndSizesRearPlanes)
{
    // A 2 x 2 picture centred in the plate window of the front camera.
    const unsigned char pgm[] = "P5\n2 2\n255\n\x05\x05\x05\x05";
    write_file(root_ + "/sim/mcfw_plate", std::string((const char *)pgm, sizeof(pgm) - 1));
    start_mcfw();
    ctrl_msg req;
    memset(&req, 0, sizeof(req));
    ASSERT_EQ(MarloDrv_SetPlateInfo(&req), 0);
    ctrl_msg front = relayed();
    ASSERT_EQ(front.body.height, 1080);
    uint8_t *luma = static_cast<uint8_t *>(plat_phys_map(front.body.phyaddr, 1920 * 1080));
    ASSERT_NE(luma, nullptr);
    EXPECT_EQ(luma[664 * 1920 + 959], 5);
    EXPECT_EQ(luma[665 * 1920 + 960], 5);
    plat_phys_unmap(luma, 1920 * 1080);
    req.body.ch = 1;
    ASSERT_EQ(MarloDrv_SetPlateInfo(&req), 0);
    ctrl_msg rear = relayed();
    EXPECT_EQ(rear.body.width, 1280);
    EXPECT_EQ(rear.body.height, 720);
}

} // namespace
