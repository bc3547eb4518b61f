// The top control pass with an injected sleep.
#include "devices_fixture.h"
#include "phone_saves.h"

#include "key_actions.h"
#include "zv_rearcam.h"
#include "zv_tp2825.h"
#include "zv_obd_thr.h"
#include "zv_system_check.h"
#include "zv_power.h"
#include "zv_small_services.h"
#include "zv_config.h"

#include "cbb_board.h"
#include "cbb_globals.h"
#include "gui_msg.h"
#include "jx_utils.h"
#include "msg_util.h"
#include "shm_util.h"
#include "sys_mon.h"

#include <sys/msg.h>
#include <unistd.h>

#include "platform/wallclock.h"

#include <atomic>
#include <cstdlib>
#include <functional>

class ControlPass : public DevicesTest {};

TEST_F(ControlPass, CountersRunDownOncePerPassAndAReloadSurvives)
{
    std::atomic<int> *counters[] = {&clock_change_hold_count, &event_lock_count,   &event_block_count,
                                    &startup_event_lock_count, &deferred_event_count, &m16_key_lock_count,
                                    &volume_key_lock_count,   &g_rear_on_count,    &g_voice_out_wait_count,
                                    &rec_restart_hold,        &event_disp_count,   &g_ongps_hide_count,
                                    &g_ldws_audio_count,      &g_ongps_audio_ignore_count};
    for (std::atomic<int> *c : counters)
        *c = 2;
    g_voice_out_wait_count = -3; // counted only while positive
    top_ctrl_count_down();
    for (std::atomic<int> *c : counters) {
        if (c != &g_voice_out_wait_count) {
            EXPECT_EQ(c->load(), 1);
        }
    }
    EXPECT_EQ(g_voice_out_wait_count, -3);
    top_ctrl_count_down();
    top_ctrl_count_down();
    for (std::atomic<int> *c : counters) {
        if (c != &g_voice_out_wait_count) {
            EXPECT_EQ(c->load(), 0);
        }
    }
    // An owner's reload between two passes is counted from its new value.
    event_lock_count = 40;
    EXPECT_FALSE(count_down(event_lock_count));
    EXPECT_EQ(event_lock_count, 39);
    std::atomic<int> one{1};
    EXPECT_TRUE(count_down(one));
}

TEST_F(ControlPass, TheContextStartsWithTheObdItemsNotReported)
{
    tarnel_t *fresh = context_init();
    ASSERT_NE(fresh, nullptr);
    // -1 "not reported", 9999 for the steering angle; never a reading of 0.
    EXPECT_EQ(rec_word(fresh->p_gps_data->obd[OBD_SPD]), -1);
    EXPECT_EQ(rec_word(fresh->p_gps_data->obd[OBD_RPM]), -1);
    EXPECT_EQ(rec_word(fresh->p_gps_data->obd[OBD_SWA]), 9999);
    EXPECT_EQ(rec_word(fresh->p_gps_data->obd[OBD_GEP]), -1);
    top_ctrl_context_free(fresh);
}

TEST_F(ControlPass, OutsideTheRecordModeNoKeyIsTakenButTheChecksRun)
{
    int32_t key = 16;
    JxQueuePush(ctx_->p_q_key, &key, sizeof(key));
    event_lock_count = 5;
    EXPECT_EQ(top_ctrl_pass(ctx_, &thr_), 0);
    EXPECT_EQ(JxQueueCount(ctx_->p_q_key), 4u);
    EXPECT_EQ(event_lock_count, 5);
    EXPECT_EQ(g_dc_present, 1);
    thr_.stop = 1;
    EXPECT_EQ(top_ctrl_pass(ctx_, &thr_), 1);
}

// The settings a parked board with a rear camera reads beside the pass: the
// rear-off setting (rear view, camera detect) and the LCD brightness.
static void parked_rear_checks(tarnel_t *ctx)
{
    const int gui = gui_init_flag, det = g_rearcam_det, std_rear = g_HWRearFunc_Std, mode = rec_mode,
              ext = g_enable_ExtRled;
    gui_init_flag = 1;
    g_rearcam_det = 1;
    g_HWRearFunc_Std = 0;
    rec_mode = 1;
    g_enable_ExtRled = 1;
    lcd_onoff_count = 1;
    rear_view_may_show(ctx);
    rear_cam_detect_read();
    LCDOnOffSrv();
    gui_init_flag = gui;
    g_rearcam_det = det;
    g_HWRearFunc_Std = std_rear;
    rec_mode = mode;
    g_enable_ExtRled = ext;
}

// A phone's save replaces the live record on the message task while the
// control thread's pass reads settings from it (shown by ThreadSanitizer).
TEST_F(ControlPass, APhoneSaveDuringAPassMeetsNoSettingReadWithoutTheLock)
{
    ASSERT_NE(ctx_->p_sys_config, nullptr);
    PhoneSaves saves(ctx_->p_sys_config);
    for (int i = 0; i < 5; ++i) {
        ZV_System_Check(-1);
        parked_rear_checks(ctx_);
    }
}

// The same for the model-dependent checks of the pass: the GPS switch on
// entering parking, a zoom camera's IR filter and the idle count of a board
// without a screen.
TEST_F(ControlPass, APhoneSaveDuringTheModelChecksMeetsNoSettingReadWithoutTheLock)
{
    set_model(18);
    const int lcd = g_HWLcdFunc;
    g_HWLcdFunc = 0;
    {
        PhoneSaves saves(ctx_->p_sys_config);
        for (int i = 0; i < 100; ++i) {
            rec_mode = i % 2;
            zv_gps_power_switch(ctx_);
            zoom_camera_step(ctx_);
            idle_tick(0);
        }
    }
    rec_mode = 0;
    g_HWLcdFunc = lcd;
}

TEST_F(ControlPass, SupplyLostLocksEventsAtOnceAndBackUnlocksThem)
{
    set_sim("gpio/111", "0");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i)
        ZV_System_Check(-1);
    std::string lost = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_dc_present, 0);
    // The events are locked once, on the first pass without supply.
    EXPECT_NE(lost.find("dc_unplug_cnt=0\nevt_bb="), std::string::npos) << lost;
    EXPECT_EQ(lost.find("evt_bb=", lost.find("evt_bb=") + 1), std::string::npos);
    EXPECT_NE(lost.find("dc_unplug_cnt=19\n"), std::string::npos);
    EXPECT_EQ(access((root_ + "/sim/reboot.log").c_str(), F_OK), -1) << "no power-off within 20 passes";
    set_sim("gpio/111", "1");
    testing::internal::CaptureStdout();
    ZV_System_Check(-1);
    ZV_System_Check(-1);
    std::string back = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_dc_present, 1);
    EXPECT_NE(back.find("unlockEvt=0xc80"), std::string::npos) << back;
    EXPECT_EQ(back.find("unlockEvt", back.find("unlockEvt") + 1), std::string::npos);
}

TEST_F(ControlPass, ADcInputTheDriverFailsToReadIsNotALostSupply)
{
    ZV_System_Check(-1);
    ASSERT_EQ(g_dc_present, 1);
    set_sim("gpio_fault/111", "1");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 40; ++i)
        ZV_System_Check(-1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_dc_present, 1);
    EXPECT_EQ(out.find("dc_unplug_cnt="), std::string::npos) << out;
    EXPECT_EQ(access((root_ + "/sim/reboot.log").c_str(), F_OK), -1) << "powered off";
}

TEST_F(ControlPass, Model32ChargesHighFor600PassesThenLow600ThenHigh60)
{
    set_model(32);
    std::vector<std::pair<int, int>> runs; // {level, passes}
    for (int i = 0; i < 1400; ++i) {
        MonitorCharge();
        int level = pin(109);
        if (runs.empty() || runs.back().first != level)
            runs.push_back({level, 0});
        runs.back().second++;
    }
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0], std::make_pair(1, 600));
    EXPECT_EQ(runs[1], std::make_pair(0, 600));
    EXPECT_EQ(runs[2], std::make_pair(1, 60));
    EXPECT_EQ(runs[3].first, 0);
}

TEST_F(ControlPass, TheHourIsAnnouncedOnceWhileDrivingAndNeverWhileParked)
{
    setenv("TZ", "UTC", 1);
    tzset();
    ctx_->p_sys_config->alarm_ontime_flag = 1;
    ctx_->p_sys_config->nodriving_day = 0;
    struct timeval tv = {1797602400, 0}; // 2026-12-18 14:00:00 UTC
    ASSERT_EQ(plat_settimeofday(&tv), 0);
    NoDrivingDay_AlarmOclock();
    for (int i = 0; i < 100; ++i)
        NoDrivingDay_AlarmOclock(); // the hold-off covers the rest of the second
    EXPECT_EQ(take_voices(), std::vector<int>{14});
    // Parked: the hold-off runs, nothing is announced.
    top_ctrl_reset_state();
    rec_mode = 1;
    ASSERT_EQ(plat_settimeofday(&tv), 0);
    NoDrivingDay_AlarmOclock();
    EXPECT_TRUE(take_voices().empty());
    rec_mode = 0;
}

TEST_F(ControlPass, ReverseGearNoticesNeedAGearBeforeAndAShowableCamera)
{
    gui_init_flag = 1;
    g_rearcam_det = 1;
    const struct {
        int gear;
        int notice;
    } road[] = {{-1, 0}, {2, 0}, {1, 0}, {2, 13}, {2, 13}, {4, 14}, {3, 14}, {2, 13}, {-2, 14}};
    for (const auto &step : road) {
        rec_word_set(ctx_->p_gps_data->obd[OBD_GEP], step.gear);
        zv_gear_check();
        EXPECT_EQ(zv_gear_notice(), step.notice) << "gear " << step.gear;
    }
    gui_init_flag = 0;
}

TEST_F(ControlPass, TheRearViewForTheReverseGearNeedsACameraThatIsUp)
{
    gui_init_flag = 1;
    g_rearcam_det = 1;
    g_HWRearFunc_Std = 1;
    RearCamInitialComplete = 1;
    struct Case {
        const char *what;
        std::function<void()> set;
        bool shows;
    };
    const Case cases[] = {
        {"camera up", [] {}, true},
        {"bring-up failed", [] { RearCamInitialComplete = 0; }, false},
        {"camera error", [] { RearCamError = 2; }, false},
        {"restart pending", [] { rearcam_restart_req = 1; }, false},
        {"a setting waiting", [] { reqConfig_rearcam = 8; }, false},
        {"decoder camera: its state does not count", [] { g_HWRearFunc_Std = 0, RearCamInitialComplete = 0; }, true},
        {"no GUI yet", [] { gui_init_flag = 0; }, false},
    };
    for (const Case &c : cases) {
        c.set();
        rec_word_set(ctx_->p_gps_data->obd[OBD_GEP], 4);
        zv_gear_check();
        rec_word_set(ctx_->p_gps_data->obd[OBD_GEP], 2);
        zv_gear_check();
        EXPECT_EQ(zv_gear_notice() == 13, c.shows) << c.what;
        rec_word_set(ctx_->p_gps_data->obd[OBD_GEP], 4);
        zv_gear_check();
        RearCamInitialComplete = 1, RearCamError = 0, rearcam_restart_req = 0, reqConfig_rearcam = 0;
        gui_init_flag = 1, g_HWRearFunc_Std = 1;
        zv_system_check_reset();
    }
    gui_init_flag = 0;
    g_rearcam_det = 0;
    RearCamInitialComplete = -1;
}

TEST_F(ControlPass, TheDecoderWatchWaitsWhileTheRearThreadWorks)
{
    g_tp2825_model = 1;
    g_rearcam_det = 1;
    rearcam_ctrl_ready = 1;
    InitTP2825();
    set_sim("tp2825_loss", "1");
    g_i2c4_busy = 1; // the clock's bus flag does not hold the watch
    rearcam_thread_busy = 1;
    int err = 0;
    for (int i = 0; i < 400; ++i)
        err |= tp2825_watch(ctx_);
    EXPECT_EQ(err, 0) << "no read while the rear thread is in a pass";
    rearcam_thread_busy = 0;
    int passes = 0;
    while (!tp2825_watch(ctx_) && passes < 400)
        ++passes;
    // 100 passes of start delay, then six losses read every 30th pass (the
    // pass counter starts at 1); the sixth read is the pass that returns it.
    EXPECT_EQ(passes + 1, 100 + 29 + 5 * 30);
    g_tp2825_model = 0;
    g_rearcam_det = 0;
    rearcam_ctrl_ready = 0;
    g_i2c4_busy = 0;
}

TEST_F(ControlPass, TheIdleFlagRisesAfter1200ParkedPassesAndAKeyClearsIt)
{
    rec_mode = 1;
    for (int i = 0; i < 1200; ++i)
        idle_tick(0);
    EXPECT_EQ(g_idle_flag, 0);
    idle_tick(0);
    EXPECT_EQ(g_idle_flag, 1);
    idle_tick(1);
    EXPECT_EQ(g_idle_flag, 0);
    rec_mode = 0;
}

// A rear-camera detect input that the driver fails to read leaves the camera
// as it was: a board without a rear camera is not restarted for it, and one
// with a camera keeps it; at start-up no camera is brought up on it.
TEST_F(ControlPass, ARearDetectReadThatFailsChangesNoCamera)
{
    for (int attached : {0, 1}) {
        SCOPED_TRACE(attached);
        zv_system_check_reset();
        set_sim("gpio/115", attached ? "0" : "1");
        g_rearcam_det = attached;
        zv_rearcam_check(ctx_); // the start-up value
        set_sim("gpio_fault/115", "1");
        for (int i = 0; i < 5; ++i)
            zv_rearcam_check(ctx_);
        EXPECT_EQ(g_rearcam_det, attached);
        EXPECT_EQ(IsRearCamAbsent(), 1);
        unlink((root_ + "/sim/gpio_fault/115").c_str());
    }
    EXPECT_EQ(access((root_ + "/sim/reboot.log").c_str(), F_OK), -1) << "restarted";
    g_rearcam_det = 0;
}

// The connected flag follows the camera's detect input and its bring-up; a
// bring-up still running changes nothing.
TEST_F(ControlPass, TheRearConnectedFlagFollowsDetectAndBringUp)
{
    const struct {
        const char *what;
        const char *absent_pin;
        int complete, before, after;
    } cases[] = {
        {"attached and up", "0", 1, 0, 1},
        {"attached, bring-up failed", "0", 0, 1, 0},
        {"attached, bring-up running", "0", -1, 1, 1},
        {"attached, bring-up running, was down", "0", -1, 0, 0},
        {"detached", "1", 1, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zv_system_check_reset();
        set_sim("gpio/115", c.absent_pin);
        g_rearcam_det = c.absent_pin[0] == '0' ? 1 : 0;
        zv_rearcam_check(ctx_); // the start-up value
        RearCamInitialComplete = c.complete;
        system_rearcam_connect = c.before;
        zv_rearcam_check(ctx_);
        EXPECT_EQ(system_rearcam_connect, c.after);
    }
    EXPECT_EQ(access((root_ + "/sim/reboot.log").c_str(), F_OK), -1) << "restarted";
    g_rearcam_det = 0;
    system_rearcam_connect = 0;
    RearCamInitialComplete = 0;
}

// On models without a screen, an ignition input the driver fails to read
// leaves the idle count as it stands.
TEST_F(ControlPass, AFailedIgnitionReadLeavesTheIdleCountAlone)
{
    ctx_->p_sys_config->auto_drive_in_mode_on = 0;
    set_sim("gpio/97", "1"); // ignition off: idle passes count
    for (int i = 0; i < 1200; ++i)
        idle_tick(0);
    set_sim("gpio_fault/97", "1");
    idle_tick(0);
    EXPECT_EQ(g_idle_flag, 0) << "counted as an idle pass";
    unlink((root_ + "/sim/gpio_fault/97").c_str());
    idle_tick(0);
    EXPECT_EQ(g_idle_flag, 1);
    set_sim("gpio_fault/97", "1");
    idle_tick(0);
    EXPECT_EQ(g_idle_flag, 1) << "taken as driving";
}

// An OBD adapter that goes quiet with the supply is no OBD error for the
// GUI; with the supply there it is.
TEST_F(ControlPass, ObdLinkLossIsAnErrorForTheGuiOnlyWhileTheSupplyIsThere)
{
    g_HWLcdFunc = 1;
    obd_state_reset(0);
    int gui_qid = msgget(GUI_MSG_KEY, IPC_CREAT | 0660);
    ASSERT_GE(gui_qid, 0);
    ASSERT_EQ(Gui_RegClient(GUI_CLIENT_RECORDERD), 0);
    auto errors_sent = [&] {
        int n = 0;
        GUI_MSG_BUF m;
        while (msg_recv_rec(gui_qid, m, GUI_MSG_TYPE_NOTICE, MSG_NOW) >= 0) {
            int32_t state = 0;
            ShareMemReadByMid(m.body.shmid, m.body.offset, &state, sizeof(state));
            n += m.body.cmd == GUI_ZV_SYSTEM_STATE && state == Send_OBD_Error4;
        }
        return n;
    };
    auto lose_link = [&] {
        ctx_->obd_connected = 1;
        g_obd.link_state = OBD_LINK_DATA;
        for (int i = 0; i < 5; ++i)
            obd_parser_step(ctx_);
        EXPECT_EQ(ctx_->obd_connected, 0);
        EXPECT_EQ(get_indicate_mode(ctx_), 26);
    };
    set_sim("gpio/111", "0"); // one pass without supply
    ZV_System_Check(-1);
    ASSERT_EQ(zv_dc_unplug_count(), 1);
    lose_link();
    EXPECT_EQ(errors_sent(), 0);
    set_sim("gpio/111", "1");
    ZV_System_Check(-1);
    ASSERT_EQ(zv_dc_unplug_count(), 0);
    lose_link();
    EXPECT_EQ(errors_sent(), 1);
}
