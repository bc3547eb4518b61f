// recorderd's side of the plate link, with the media-framework stand-in
// relaying its requests, and the stand-in's plate picture and rear planes;
// the framework's recording time in the speed-spread warning and in the
// GPS records.
#include "board_fixture.h"

#include "adas_link.h"
#include "board_tree.h"
#include "cbb_globals.h"
#include "ctrl_msg.h"
#include "devices.h"
#include "top_ctrl_thr.h"
#include "zv_gps_thr.h"
#include "zv_gsensor.h"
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

    // A photo waits for the supply the control pass saw, whatever the
    // ignition input reads (here: nothing, the driver fails it).
    set_sim("gpio_fault/97", "1");
    g_dc_present = 0;
    g_req_plate_save = 1;
    setUlmo_PlateHeight();
    EXPECT_EQ(relayed().body.cmd, -1) << "a photo without the supply";
    EXPECT_EQ(g_req_plate_save, 1) << "kept for later";
    g_dc_present = 1;
    setUlmo_PlateHeight();
    ctrl_msg save = relayed();
    EXPECT_EQ(save.body.cmd, 1);
    EXPECT_EQ(save.body.req_save_countF, 3);
    EXPECT_EQ(save.body.req_save_countR, 3);
    EXPECT_EQ(g_req_plate_save, 0);
    g_dc_present = 0;
    g_Ulmo_Plate_Func = 0;
}

// The zoom word goes through the same sender as the status refresh's state
// words, so the refresh's next word is sent even when it equals its last.
TEST_F(PlateLink, ZoomRequestSetsTheCameraEventState)
{
    start_mcfw();
    g_Ulmo_Plate_Func = 1;
    g_sdcard_state = 0;
    g_EventSDSaveFunc = 0;
    SetEventStateToIss(0); // the refresh's word before the zoom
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
    SetEventStateToIss(0);
    log = read_file(root_ + "/sim/mcfw.log");
    size_t last = log.rfind("cmd=81 ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(log.substr(log.find("data=", last), 6), "data=\n") << "word 0 after the zoom's 15\n" << log;
    g_Ulmo_Plate_Func = 0;
}

// Model 32's speed-spread warning: a framework that is asked on every pass
// holds every pass once it stops answering; off, it is not asked at all.
TEST_F(PlateLink, SpeedSpreadWarningAsksTheFrameworkOnlyWhenOnAndThenRarely)
{
    start_mcfw();
    tarnel_t *ctx = top_ctrl_context_init();
    ASSERT_NE(ctx, nullptr);
    g_ModelName = 32;
    ctx->gps_signal_valid = 1;
    ctx->gps_speed = 50;
    auto asks = [this] {
        std::string log = read_file(root_ + "/sim/mcfw.log");
        int n = 0;
        for (size_t at = log.find("cmd=111 "); at != std::string::npos; at = log.find("cmd=111 ", at + 1))
            ++n;
        return n;
    };
    ctx->p_sys_config->EcoDriver_flag = 0;
    for (int i = 0; i < 50; ++i)
        pseudoFcws(ctx);
    EXPECT_EQ(asks(), 0) << "the warning is off";
    ctx->p_sys_config->EcoDriver_flag = 2;
    for (int i = 0; i < 50; ++i)
        pseudoFcws(ctx);
    EXPECT_LE(asks(), 1) << "the time comes from the cached clock";
    g_ModelName = 16;
    top_ctrl_context_free(ctx);
}

// The GPS record in the recordings carries the sensor time stamp: the low
// word of the framework's recording time once sensor records are on.
TEST_F(PlateLink, TheGpsRecordCarriesTheSensorTimeStamp)
{
    start_mcfw();
    tarnel_t *ctx = top_ctrl_context_init();
    ASSERT_NE(ctx, nullptr);
    gsensor_mux_started = 1;
    gps_send_record(ctx);
    int64_t after = rec_clock_now();
    uint32_t ts = ctx->p_gps_data->ts;
    EXPECT_NE(ts, 0u);
    EXPECT_LE((int64_t)(uint32_t)(after - ts), 1000) << "the framework's time, " << ts << " against " << after;
    gsensor_mux_started = 0;
    gps_send_record(ctx);
    EXPECT_EQ(ctx->p_gps_data->ts, 0u) << "0 before the sensor records";
    top_ctrl_context_free(ctx);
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
