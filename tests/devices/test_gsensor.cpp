// The g-sensor comparison on sample tables, the axis maps and temperature
// bytes, and the reference file.
#include "devices_fixture.h"

#include "alarm_msg_drv.h"
#include "cbb_globals.h"
#include "cbbapp.h"
#include "adas_link.h"
#include "msg_util.h"
#include "phone_saves.h"
#include "zv_gsensor.h"
#include "zv_power.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <sys/msg.h>
#include <thread>
#include <unistd.h>

namespace {

struct Axes {
    float x, y, z;
};

class GSensorCompare : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        arm();
    }
    // The comparison at its start values with shocks allowed.
    void arm()
    {
        gsensor_reset();
        g_direct_collision = 1; // no event manager here: the mask is not asked
        gsensor_ready_count = 100;
        startup_event_lock_count = 0;
        g_sdcard_state = 0;
        g_req_sdcard_format = 0;
        gRecordMode = 1;
        cfg()->gsen_z_threshold = 30;
        cfg()->parkmode_x_threshold = cfg()->parkmode_y_threshold = cfg()->parkmode_z_threshold = 100;
        cfg()->g_sensor_enable = 1;
        cfg()->event_only_mode_on = 0;
        cfg()->auto_park_in_mode_on = 0;
        cfg()->auto_drive_in_mode_on = 0;
        clock_change_hold_count = 0, rec_restart_hold = 0, event_lock_count = 0;
        deferred_event_count = 0, event_block_count = 0;
        g_evt_qid = -1; // each test has its own queues
        ASSERT_GE(gsensor_queue_open(), 0);
    }
    void TearDown() override
    {
        g_direct_collision = 0;
        DevicesTest::TearDown();
    }
    CONFIG_DATA *cfg() { return ctx_->p_sys_config; }
    int feed(Axes a, long now = 1000)
    {
        ctx_->p_gsensor_data->x = (int32_t)(a.x * 256);
        ctx_->p_gsensor_data->y = (int32_t)(a.y * 256);
        ctx_->p_gsensor_data->z = (int32_t)(a.z * 256);
        return gsensor_compare_at(ctx_, now);
    }
    void rest(int passes, long now = 1000)
    {
        for (int i = 0; i < passes; i++)
            feed({-1, 0, 0}, now);
    }
    // Two samples swinging by dx/dy/dz around rest; returns passes to the
    // collision event (0 none).
    int swing(Axes d)
    {
        Axes s[2] = {{-1 + d.x, d.y, d.z}, {-1, 0, 0}};
        for (int i = 0; i < 2; i++) {
            feed(s[i]);
            if (event_lock_count == 20) // set by a collision sent on the direct path
                return i + 1;
        }
        return 0;
    }
    // One sample pass of model 0 against a stand-in event manager: `answer`
    // gets the pass's request and sends what the test wants on the queue.
    void sample_answered_by(const std::function<void(int qid, const ALARM_MSG_BUF &req)> &answer)
    {
        set_model(0);
        const int qid = g_evt_qid;
        std::thread server([qid, &answer] {
            ALARM_MSG_BUF req{};
            if (msg_recv_rec(qid, req, EVT_CHAN_TYPE_EVTMGR, msg_deadline_in(5000)) >= 0)
                answer(qid, req);
        });
        ctx_->p_gsensor_data->x = ctx_->p_gsensor_data->y = ctx_->p_gsensor_data->z = -1;
        get_gsensor_data(ctx_);
        server.join();
    }
};

// The reply to `req` carrying the four sample words.
ALARM_MSG_BUF sample_reply(const ALARM_MSG_BUF &req, int32_t x, int32_t y, int32_t z, int32_t temp)
{
    ALARM_MSG_BUF reply = req;
    reply.type = req.body.src;
    reply.body.src = 1;
    reply.body.word[0] = x, reply.body.word[1] = y, reply.body.word[2] = z, reply.body.word[3] = temp;
    return reply;
}

} // namespace

TEST(GSensorSample, AxesByModelAndTemperatureBytes)
{
    struct {
        int model;
        int32_t want[3];
    } maps[] = {{0, {1, 2, 3}}, {12, {-1, 2, 3}}, {16, {-3, 2, 1}}, {13, {2, 1, 3}}, {31, {2, 1, 3}}, {22, {1, 2, 3}}};
    for (const auto &m : maps) {
        int32_t out[3];
        gsensor_map_axes(m.model, 1, 2, 3, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>(m.want, m.want + 3)) << m.model;
    }
    struct {
        int32_t byte;
        int celsius;
    } temps[] = {{0, 24}, {42, 45}, {127, 87}, {255, 24}, {254, 23}, {128, -40}, {0x1FF, 24}};
    for (const auto &t : temps)
        EXPECT_EQ(gsensor_temperature(t.byte), t.celsius) << t.byte;
}

// Replies that are not the answer to this pass's request (one of an earlier
// request that gave up waiting, one forged) come in ahead of it while the
// pass waits: the sample is the one of its own reply.
TEST_F(GSensorCompare, ASampleIsTakenOnlyFromTheReplyToItsOwnRequest)
{
    sample_answered_by([](int qid, const ALARM_MSG_BUF &req) {
        ALARM_MSG_BUF other = sample_reply(req, 99, 99, 99, 99);
        ALARM_MSG_BUF forged = other;
        memset(forged.body.payload, 0, sizeof forged.body.payload);
        other.body.payload[0] ^= 1; // the tag of another request
        msg_send_rec(qid, other, MSG_NOW);
        msg_send_rec(qid, forged, MSG_NOW);
        msg_send_rec(qid, sample_reply(req, 10, 20, 30, 0), MSG_NOW);
    });
    EXPECT_EQ(ctx_->p_gsensor_data->x, 10);
    EXPECT_EQ(ctx_->p_gsensor_data->y, 20);
    EXPECT_EQ(ctx_->p_gsensor_data->z, 30);
    EXPECT_EQ(ctx_->p_gsensor_data->temp, 24);
}

// Replies left unread by passes that gave up waiting fill the queue: the
// next request still goes out and its sample comes.
TEST_F(GSensorCompare, AQueueFullOfUnreadRepliesDoesNotKeepTheRequestOut)
{
    ALARM_MSG_BUF stale{};
    stale.type = 2;
    stale.body.src = 1;
    int filled = 0;
    while (msg_send_rec(g_evt_qid, stale, MSG_NOW) == 0 && filled < 100000)
        ++filled;
    ASSERT_GT(filled, 0);
    sample_answered_by(
        [](int qid, const ALARM_MSG_BUF &req) { msg_send_rec(qid, sample_reply(req, 7, 8, 9, 0), MSG_NOW); });
    EXPECT_EQ(ctx_->p_gsensor_data->x, 7);
    EXPECT_EQ(ctx_->p_gsensor_data->y, 8);
    EXPECT_EQ(ctx_->p_gsensor_data->z, 9);
}

TEST_F(GSensorCompare, NoTriggerInTheFirstWindowPassesNorWhileTheStartLockRuns)
{
    rest(3);
    EXPECT_EQ(swing({0, 1, 0.5f}), 0) << "window count not above 20";
    rest(17);
    // Window above 20 but the 30-pass start lock still runs: left undispatched.
    EXPECT_EQ(feed({-1, 1, 0.5f}), 1);
    EXPECT_EQ(event_lock_count, 0);
    rest(20);
    EXPECT_EQ(swing({0, 1, 0.5f}), 1);
    EXPECT_EQ(event_lock_count, 20);
}

TEST_F(GSensorCompare, ThresholdsAndTheSecondAxisByMode)
{
    struct {
        int model, parked;
        Axes d;
        bool fires;
    } cases[] = {
        {16, 0, {0, 0.35f, 0.02f}, true},   // above 0.30 g with a second axis moving
        {16, 0, {0, 0.25f, 0.02f}, false},  // below the driving threshold
        {16, 0, {0, 0.8f, 0.0f}, false},    // one axis alone: a tilt
        {16, 0, {0.35f, 0, 0.02f}, true},   // every axis uses the driving threshold
        {16, 1, {0, 0.8f, 0.02f}, false},   // parked: 1.00 g parking thresholds
        {16, 1, {0, 1.2f, 0.02f}, true},
        {13, 1, {0, 0.35f, 0.02f}, true},   // model 13 keeps the driving threshold when parked
    };
    for (const auto &c : cases) {
        gsensor_reset();
        event_lock_count = 0;
        set_model(c.model);
        rec_mode = c.parked;
        rest(40);
        EXPECT_EQ(swing(c.d) != 0, c.fires) << "model " << c.model << " parked " << c.parked << " d " << c.d.x
                                           << "," << c.d.y << "," << c.d.z;
    }
}

TEST_F(GSensorCompare, GatingDropsTheTrigger)
{
    struct {
        const char *what;
        std::function<void()> set;
    } gates[] = {
        {"sensor off", [this] { cfg()->g_sensor_enable = 0; }},
        {"recording too young", [] { gsensor_ready_count = 60; }},
        {"clock just set", [] { clock_change_hold_count = 50; }},
        {"SD card missing", [] { g_sdcard_state = 1; }},
        {"restart hold", [] { rec_restart_hold = 10; }},
        {"record mode 2", [] { gRecordMode = 2; }},
    };
    for (const auto &g : gates) {
        arm();
        rest(40);
        g.set();
        EXPECT_EQ(swing({0, 1, 0.5f}), 0) << g.what;
    }
}

TEST_F(GSensorCompare, AShockDuringAnEventBlockIsDeferredAndSentAfterIt)
{
    for (int direct : {0, 1}) {
        SCOPED_TRACE(direct);
        arm();
        g_direct_collision = direct;
        gRecordDisp[0] = gRecordDisp[1] = 0;
        rest(40);
        event_block_count = 5;
        feed({-1, 1, 0.5f});
        EXPECT_EQ(deferred_event_count, 80);
        EXPECT_EQ(event_lock_count, 0) << "nothing sent while the block runs";
        if (!direct) {
            EXPECT_EQ(gRecordDisp[0], 2);
            EXPECT_EQ(gRecordDisp[1], 2);
            continue; // the send asks the event manager's mask, which is not here
        }
        // The control pass counts the block down; the first pass after it sends.
        ALARM_MSG_BUF rec{};
        while (msg_recv_rec(g_evt_qid, rec, EVT_CHAN_TYPE_EVTMGR, MSG_NOW) >= 0) {
        }
        for (int pass = 0; pass < 10 && event_lock_count == 0; pass++) {
            top_ctrl_count_down();
            rest(1);
        }
        EXPECT_EQ(event_lock_count, 20);
        EXPECT_EQ(deferred_event_count, 0);
        ASSERT_GE(msg_recv_rec(g_evt_qid, rec, EVT_CHAN_TYPE_EVTMGR, MSG_NOW), 0) << "no event on the channel";
        EXPECT_EQ(rec.body.cmd, 128);
        rest(5);
        EXPECT_LT(msg_recv_rec(g_evt_qid, rec, EVT_CHAN_TYPE_EVTMGR, MSG_NOW), 0) << "sent once";
    }
}

// On the direct-collision models a shock behind a block stays pending for
// the 80 passes of its deferral: the tap of a touch (50 passes) gives its
// event when the tap's block ends; behind a format's or the storage watch's
// block it is dropped, so no event clip starts half a minute after the shock.
TEST_F(GSensorCompare, ADeferredShockWaitsOutAShortBlockOnly)
{
    const struct {
        int block;
        bool sent;
    } cases[] = {{50, true}, {79, true}, {600, false}, {1200, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        arm();
        rest(40);
        ALARM_MSG_BUF rec{};
        while (msg_recv_rec(g_evt_qid, rec, EVT_CHAN_TYPE_EVTMGR, MSG_NOW) >= 0) {
        }
        event_block_count = c.block;
        feed({-1, 1, 0.5f});
        EXPECT_EQ(deferred_event_count, 80);
        int sent_at = 0;
        for (int pass = 1; pass <= c.block + 5 && !sent_at; pass++) {
            top_ctrl_count_down();
            rest(1);
            if (msg_recv_rec(g_evt_qid, rec, EVT_CHAN_TYPE_EVTMGR, MSG_NOW) >= 0)
                sent_at = pass;
        }
        if (c.sent)
            EXPECT_EQ(sent_at, c.block) << "sent on the pass the block ends";
        else
            EXPECT_EQ(sent_at, 0) << "sent on pass " << sent_at;
        EXPECT_EQ(deferred_event_count, 0);
    }
}

TEST_F(GSensorCompare, ZoomCameraCountsFromTiltSwingAndShock)
{
    set_model(18);
    rest(40);
    const struct {
        const char *what;
        int pre_event_off;
        Axes sample;
        int hold, hint;
    } cases[] = {
        {"tilted", 0, {-1, 0.5f, 0}, 300, 99},
        {"tilted without pre-events", 1, {-1, 0.5f, 0}, 0, 99},
        {"a swing above 0.25 g on y, upright", 0, {-1, 0.28f, 0.02f}, 300, 0},
        {"a big shock", 0, {-1, 1.6f, 0.1f}, CAM_HOLD_BIG_SHOCK, 99},
    };
    for (const auto &c : cases) {
        cfg()->bNotUsePreEvent = c.pre_event_off;
        rest(4);
        g_cam_hold_count = 0;
        g_cam_hint_count = 0;
        feed(c.sample);
        EXPECT_EQ(g_cam_hold_count, c.hold) << c.what;
        EXPECT_EQ(g_cam_hint_count, c.hint) << c.what;
    }
    // Upright again, the hint runs down before a swing can hold.
    cfg()->bNotUsePreEvent = 0;
    rest(4);
    g_cam_hold_count = 0;
    g_cam_hint_count = 2;
    feed({-1, 0.28f, 0.02f});
    feed({-1, 0, 0});
    EXPECT_EQ(g_cam_hint_count, 0);
    EXPECT_EQ(g_cam_hold_count, 0);
    feed({-1, 0.28f, 0.02f});
    EXPECT_EQ(g_cam_hold_count, 300) << "a swing of 0.28 g on y";
}

TEST_F(GSensorCompare, ModeSwitchesHoldTheZoomCameraState)
{
    for (int model : {28, 19}) {
        set_model(model);
        g_cam_hold_count = 0;
        bParkingReady = 1;
        cfg()->auto_park_in_mode_on = 1;
        feed({-1, 0, 0});
        EXPECT_EQ(g_cam_hold_count, model == 28 ? CAM_HOLD_BIG_SHOCK : 0) << model;
    }
}

TEST_F(GSensorCompare, TheIgnitionIsMovementWhereTheModelDetectsIt)
{
    rec_mode = 1;
    const struct {
        int obd_model, ext_power, acc_on, activity;
    } cases[] = {{1, 0, 1, 1}, {0, 0, 1, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}};
    for (const auto &c : cases) {
        g_obd_model = c.obd_model;
        cfg()->sd_mem_event_reserv = c.ext_power;
        g_acc_on = c.acc_on;
        g_key_activity = 0;
        feed({-1, 0, 0});
        EXPECT_EQ(g_key_activity, c.activity) << c.obd_model << c.ext_power << c.acc_on;
    }
    g_obd_model = 0;
    g_acc_on = -1;
}

TEST_F(GSensorCompare, TheCalibrationTimerTakesTheSwingsAndSavesThem)
{
    std::string path = root_ + "/mnt/nand/FcmdRef.bin";
    g_fcmd_ref[0] = 0.5f;
    req_adas_gsensor_cal = 1;
    AdasCalibrationStep();
    EXPECT_EQ(g_gsensor_cal_state, 2);
    EXPECT_FLOAT_EQ(g_fcmd_ref[0], 0.02f) << "reset at the start";
    rest(2);
    feed({-0.875f, 0.0390625f, 0});
    feed({-1, 0, 0});
    for (int i = 0; i < 98; ++i)
        AdasCalibrationStep();
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "not before the 100 passes";
    AdasCalibrationStep();
    EXPECT_EQ(g_gsensor_cal_state, 0);
    FcmdRefer_Reset();
    LoadFcmdReferFromNand();
    EXPECT_FLOAT_EQ(g_fcmd_ref[0], 0.125f) << "the largest x swing";
    EXPECT_FLOAT_EQ(g_fcmd_ref[1], 0.0390625f);
    EXPECT_FLOAT_EQ(g_fcmd_ref[2], 0.02f) << "no z swing above the start value";
}

TEST_F(GSensorCompare, TheIgnitionCheckReleasesThePowerLatch)
{
    set_sim("gpio/97", "0");
    zv_gpio_write(96, 1);
    OBD_ACC_Check();
    EXPECT_EQ(pin(96), 1) << "ignition on";
    set_sim("gpio/97", "1");
    OBD_ACC_Check();
    EXPECT_EQ(pin(96), 0);
    EXPECT_EQ(GetAccDetectFunc(), g_obd_model ? 1 : 0);
}

TEST_F(GSensorCompare, ParkingTimerParksDrivesOnEngineAndSurvivesAClockJump)
{
    cfg()->auto_park_in_mode_on = 1;
    cfg()->always_mode_timeout = 10;
    rest(40);
    take_voices();
    // Engine "E" (-2) counts as running: the timer keeps restarting.
    rec_word_set(ctx_->p_gps_data->obd[OBD_RPM], -2);
    for (long t = 1000; t < 1030; t++)
        feed({-1, 0, 0}, t);
    EXPECT_EQ(bParkingReady, 0);
    // Engine off; a clock jump far past the time-out restarts the timer.
    rec_word_set(ctx_->p_gps_data->obd[OBD_RPM], 0);
    feed({-1, 0, 0}, 2000);
    feed({-1, 0, 0}, 3000);
    EXPECT_EQ(bParkingReady, 0);
    EXPECT_EQ(g_gsensor.park_ref, 3000);
    // Past the time-out: ready, and parked by the mode switch of the same pass.
    feed({-1, 0, 0}, 3011);
    EXPECT_EQ(bParkingReady, 0);
    EXPECT_EQ(event_lock_count, 40);
    EXPECT_EQ(take_voices(), std::vector<int>{2});

    // Parked: engine evidence for more than 5 s brings driving back (model 13
    // switches without waiting for the main recordings to end).
    set_model(13);
    rec_mode = 1;
    event_lock_count = 0;
    g_gsensor.first_parking_delay = 0;
    cfg()->auto_drive_in_mode_on = 1;
    rec_word_set(ctx_->p_gps_data->obd[OBD_RPM], 1500);
    g_gsensor.park_ref = 4000;
    for (int i = 0; i < 25; i++)
        feed({-1, 0, 0}, 4003);
    EXPECT_EQ(g_gsensor.normal_ready, 0);
    feed({-1, 0, 0}, 4006);
    EXPECT_EQ(g_gsensor.normal_ready, 0);
    EXPECT_EQ(g_gsensor.m13_switch, 1);
    EXPECT_EQ(take_voices(), std::vector<int>{43});
}

TEST_F(GSensorCompare, ModelSixteenWithoutAutoParkingHoldsInsteadOfParking)
{
    bParkingReady = 1;
    cfg()->auto_park_in_mode_on = 0;
    feed({-1, 0, 0});
    EXPECT_EQ(bParkingReady, 0);
    EXPECT_EQ(g_gsensor.m16_park_hold, 1);
    EXPECT_EQ(event_lock_count, 0);
}

// A phone's save replaces the live record while the comparison reads its
// settings: thresholds, pre-events (zoom camera), the gating switches of a
// shock, the reserve of the ignition check, the drive and park switches
// (shown by ThreadSanitizer).
TEST_F(GSensorCompare, APhoneSaveDuringTheComparisonMeetsNoSettingReadWithoutTheLock)
{
    const struct {
        int model, mode, obd;
    } cases[] = {
        {18, 0, 0}, // a zoom camera's pre-events, the gating of a shock
        {18, 1, 1}, // the reserve, where the model detects the ignition
        {19, 1, 0}, // the drive switch while parked
        {16, 0, 0}, // model 16's park switch
    };
    for (const auto &c : cases) {
        set_model(c.model);
        arm();
        rest(25);
        rec_mode = c.mode;
        g_obd_model = c.obd;
        g_acc_on = 0;
        PhoneSaves saves(cfg());
        for (int i = 0; i < 20; i++) {
            bParkingReady = c.model == 16;
            swing({0.8f, 0.8f, 0.8f});
            rest(2);
        }
    }
    g_obd_model = 0;
    g_acc_on = -1;
    rec_mode = 0;
}

TEST_F(GSensorCompare, ReferenceFileIsCheckedAndABadOneDeleted)
{
    std::string path = root_ + "/mnt/nand/FcmdRef.bin";
    g_fcmd_ref[0] = 0.1f, g_fcmd_ref[1] = 0.2f, g_fcmd_ref[2] = 0.3f;
    ASSERT_EQ(SaveFcmdReferToNand(), 0);
    FcmdRefer_Reset();
    LoadFcmdReferFromNand();
    EXPECT_FLOAT_EQ(g_fcmd_ref[1], 0.2f);

    std::string data;
    {
        std::ifstream f(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(f), {});
    }
    ASSERT_EQ(data.size(), 16u);
    data[2] = (char)(data[2] + 1); // check word off by one
    {
        std::ofstream f(path, std::ios::binary);
        f << data;
    }
    FcmdRefer_Reset();
    LoadFcmdReferFromNand();
    EXPECT_FLOAT_EQ(g_fcmd_ref[0], 0.02f);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}
