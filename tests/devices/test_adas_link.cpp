// The plate and driver-assistance link: platescan's notices against a fake
// platescan on the queue, the stop photo, the lane overlay, the
// lane-departure switch and model 32's speed-spread warning.
#include "board_fixture.h"

#include "adas_link.h"
#include "adas_lane_msg.h"
#include "cbb_globals.h"
#include "cbbapp.h"
#include "ctrl_msg.h"
#include "devices.h"
#include "msg_util.h"
#include "phone_saves.h"
#include "zv_model.h"
#include "zv_power.h"
#include "zv_rec_status.h"

#include <cstring>
#include <sys/msg.h>
#include <unistd.h>

namespace {

class AdasLink : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        adas_link_reset();
        ctx_ = top_ctrl_context_init();
        ASSERT_NE(ctx_, nullptr);
        g_p_tarnel_cntxt = ctx_;
        // Driving, a continuous clip recording (display 1: no event clip).
        rec_mode = REC_MODE_DRIVING;
        gRecordMode = REC_DISP_IDLE;
        g_ldws_audio_count = 0;
        g_Ulmo_Plate_Func = 1;
    }
    void TearDown() override
    {
        adas_link_reset();
        rec_mode = REC_MODE_DRIVING;
        g_Ulmo_Plate_Func = 0;
        g_AdasFunc = 0;
        g_ModelName = 16;
        g_p_tarnel_cntxt = nullptr;
        top_ctrl_context_free(ctx_);
        BoardTest::TearDown();
    }
    // Opens the queue as start-up does, without a receiver thread.
    int queue()
    {
        int q = AdasMsgInit();
        EXPECT_GE(q, 0);
        return q;
    }
    static ctrl_msg notice(int cmd, int src, const char *p1 = "", const char *p2 = "")
    {
        ctrl_msg m;
        memset(&m, 0, sizeof(m));
        m.mtype = CTRL_MSG_REPORT;
        m.body.src = src;
        m.body.cmd = cmd;
        memcpy(m.body.plate1, p1, std::min(strlen(p1), sizeof(m.body.plate1)));
        memcpy(m.body.plate2, p2, std::min(strlen(p2), sizeof(m.body.plate2)));
        return m;
    }
    tarnel_t *ctx_ = nullptr;
};

TEST_F(AdasLink, NoticesAreStoredAndAcknowledged)
{
    int q = queue();
    AdasThrInit(); // the receiver thread serves the queue
    ASSERT_EQ(msg_send_rec(q, notice(1, CTRL_MSG_ACK, "12GA3456", "0123456789ABCDEFXX")), 0);
    ctrl_msg ack;
    ssize_t got = -1;
    for (int i = 0; i < 200 && got < 0; ++i)
        if ((got = msg_recv_rec(q, ack, CTRL_MSG_ACK, MSG_NOW)) < 0)
            usleep(10000);
    ASSERT_GE(got, 1);
    EXPECT_EQ(ack.body.src, CTRL_MSG_REPORT);
    EXPECT_EQ(ack.body.cmd, 1);
    char p1[17], p2[17];
    ulmo_plates(p1, p2);
    EXPECT_STREQ(p1, "12GA3456");
    EXPECT_STREQ(p2, "0123456789ABCDEF"); // bounded to its 16 bytes
    EXPECT_EQ(ulmo_zoom_request(), 1);
}

// An acknowledgement to a type this queue's readers take as work (a
// report, a request to platescan, a lane record) would come back as one:
// none is sent.
TEST_F(AdasLink, ReportAskingForOneOfTheQueuesOwnTypesIsNotAnswered)
{
    int q = queue();
    for (long own : {(long)CTRL_MSG_REPORT, (long)CTRL_MSG_REQUEST, (long)ADAS_LANE_MSG, (long)ADAS_LANE_ACK}) {
        ASSERT_EQ(msg_send_rec(q, notice(3, (int)own, "A")), 0);
        EXPECT_EQ(UlmoMsgStep(MSG_NOW), 1) << own;
        ctrl_msg echo;
        EXPECT_EQ(msg_recv_rec(q, echo, 0, MSG_NOW), -1) << "an answer to type " << own;
    }
    ASSERT_EQ(msg_send_rec(q, notice(9, 0)), 0);
    EXPECT_EQ(UlmoMsgStep(MSG_NOW), 1);
    EXPECT_EQ(UlmoMsgStep(MSG_NOW), 0);
}

TEST_F(AdasLink, ReceiverStopsOnARemovedQueue)
{
    int q = queue();
    ASSERT_EQ(msgctl(q, IPC_RMID, nullptr), 0);
    EXPECT_EQ(UlmoMsgStep(MSG_NOW), -1);
    EXPECT_EQ(AdasMsgStep(MSG_NOW), -1);
}

TEST_F(AdasLink, StopFromDrivingRequestsPhotosOnce)
{
    auto drive = [&](std::initializer_list<int> speeds) {
        for (int v : speeds) {
            ctx_->gps_speed = v;
            checkAccelerationForULMO(ctx_);
        }
    };
    ctx_->gps_speed = 0xFFFF; // nothing from the receiver yet
    drive({0xFFFF, 0xFFFF});
    EXPECT_EQ(g_req_plate_save, 0);
    drive({30, 20, 3});
    EXPECT_EQ(g_req_plate_save, 2);
    g_req_plate_save = 0;
    drive({30, 3});
    EXPECT_EQ(g_req_plate_save, 0) << "a second stop within 100 passes";
    for (int i = 0; i < 100; i++)
        drive({30});
    drive({3});
    EXPECT_EQ(g_req_plate_save, 2);
}

TEST_F(AdasLink, ParkingEndsStopDetection)
{
    rec_mode = REC_MODE_PARKING;
    ctx_->gps_speed = 30;
    checkAccelerationForULMO(ctx_);
    ctx_->gps_speed = 0;
    checkAccelerationForULMO(ctx_);
    EXPECT_EQ(g_req_plate_save, 0);
    rec_mode = REC_MODE_DRIVING;
}

TEST_F(AdasLink, SpeedSpreadWarningOnModel32)
{
    struct Case {
        int eco, from, to;
        const char *expect; // printed warning, or null for none
        int parked;
    } cases[] = {
        {2, 60, 81, "2 diff speed=21", 0}, {2, 60, 75, "1 diff speed=15", 0}, {2, 60, 71, "1 diff speed=11", 0},
        {2, 60, 70, nullptr, 0},          {1, 60, 86, "2 diff speed=26", 0}, {3, 60, 68, "1 diff speed=8", 0},
        {0, 60, 100, nullptr, 0},         {2, 60, 81, nullptr, 1},
    };
    for (const Case &c : cases) {
        adas_link_reset();
        rec_mode = c.parked ? REC_MODE_PARKING : REC_MODE_DRIVING;
        ctx_->p_sys_config->EcoDriver_flag = c.eco;
        ctx_->gps_signal_valid = 1;
        testing::internal::CaptureStdout();
        int64_t now = 1000;
        ctx_->gps_speed = c.from;
        for (int i = 0; i < 81; i++) // the start-up hold-off
            pseudoFcws_step(ctx_, now += 10);
        // A large change warns at once, a smaller one when the window ends.
        ctx_->gps_speed = c.to;
        for (int i = 0; i < 150; i++)
            pseudoFcws_step(ctx_, now += 10);
        std::string out = testing::internal::GetCapturedStdout();
        if (c.expect)
            EXPECT_NE(out.find(c.expect), std::string::npos) << c.eco << " " << c.to << "\n" << out;
        else
            EXPECT_EQ(out.find("diff speed"), std::string::npos) << c.eco << " " << c.to << "\n" << out;
    }
}

TEST_F(AdasLink, SpeedSpreadIgnoresTheStartUpSpeed)
{
    ctx_->p_sys_config->EcoDriver_flag = 2;
    ctx_->gps_signal_valid = 1;
    testing::internal::CaptureStdout();
    int64_t now = 1000;
    ctx_->gps_speed = 0;
    for (int i = 0; i < 81; i++)
        pseudoFcws_step(ctx_, now += 10);
    ctx_->gps_speed = 0xFFFF;
    for (int i = 0; i < 200; i++)
        pseudoFcws_step(ctx_, now += 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("diff speed"), std::string::npos);
}

TEST_F(AdasLink, LaneOverlayAndDepartureVoice)
{
    AdasLaneBody d;
    memset(&d, 0, sizeof(d));
    d.cmd = 1;
    d.mi_BtmY = 300;
    d.mi_LftTopX = 200;
    d.mi_RhtBtmX = 500;
    d.mb_DspLft = d.mb_DspRht = 1;
    d.mb_WarnLftLaneDeparture = 1;
    g_ldws_on = 1;
    testing::internal::CaptureStdout();
    ADAS_Disp(d);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Req AudioVoice(JX_LDWS); g_ADAS_Detect(1)"), std::string::npos) << out;
    EXPECT_EQ(g_ldws_audio_count, 60);
    testing::internal::CaptureStdout();
    ADAS_Disp(d);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Not !! Req AudioVoice(JX_LDWS); g_ADAS_Detect(1) g_ldws_audio_count=60"), std::string::npos)
        << out;
}

TEST_F(AdasLink, LaneDepartureStaysOffWithoutASpeedSetting)
{
    g_AdasFunc = 1;
    ctx_->p_sys_config->ADAS_LDWS_Speed = 0;
    ctx_->gps_signal_valid = 1;
    Ldws_Proc();
    EXPECT_EQ(g_ldws_on, 0);
    ctx_->p_sys_config->ADAS_LDWS_Speed = 30;
    Ldws_Proc();
    EXPECT_EQ(g_ldws_on, 0) << "the live speed is below the setting";
}

// Lane-departure warning needs the live view in its full-screen layouts and
// the ignition as the power supervision keeps it; the ignition input itself
// (here failing to read) is not asked.
TEST_F(AdasLink, LaneDepartureFollowsThePreviewModeAndTheIgnitionFlag)
{
    g_AdasFunc = 1;
    ctx_->p_sys_config->ADAS_LDWS_Speed = 30;
    g_adas_speed = 40;
    ctx_->gps_signal_valid = 1;
    set_sim("gpio_fault/97", "1");
    const struct {
        int preview, acc, on;
    } cases[] = {{0, 1, 1}, {5, 1, 1}, {2, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, -1, 0}};
    for (const auto &c : cases) {
        g_last_preview_mode = c.preview;
        g_acc_on = c.acc;
        Ldws_Proc();
        EXPECT_EQ(g_ldws_on, c.on) << "preview " << c.preview << " ignition " << c.acc;
    }
    g_last_preview_mode = 0;
    g_acc_on = -1;
    g_adas_speed = 0;
}

// A phone's save replaces the live record while the link reads the speed
// unit of the stop photo, model 32's eco level and the lane-departure
// profile (shown by ThreadSanitizer).
TEST_F(AdasLink, APhoneSaveDuringTheLinkMeetsNoSettingReadWithoutTheLock)
{
    g_AdasFunc = 1;
    g_ModelName = 32;
    ctx_->p_sys_config->EcoDriver_flag = 2;
    ctx_->gps_signal_valid = 1;
    ctx_->gps_speed = 30;
    testing::internal::CaptureStdout();
    {
        PhoneSaves saves(ctx_->p_sys_config);
        int64_t now = 1000;
        for (int i = 0; i < 20; i++) {
            checkAccelerationForULMO(ctx_);
            pseudoFcws(ctx_);
            pseudoFcws_step(ctx_, now += 10);
            Ldws_Proc();
        }
    }
    testing::internal::GetCapturedStdout();
}

} // namespace
