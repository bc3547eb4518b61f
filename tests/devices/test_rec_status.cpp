// The recording-status word and the live status values of the GUI.
#include "fake_mcfw.h"
#include "gps_fixture.h"
#include "phone_saves.h"

#include "adas_link.h"
#include "key_actions.h"
#include "marlo_drv.h"
#include "zv_camcal.h"
#include "zv_gsensor.h"
#include "zv_lcd.h"
#include "zv_power.h"
#include "zv_config.h"
#include "zv_rec_status.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class RecStatusTest : public GpsTest {
protected:
    void SetUp() override
    {
        GpsTest::SetUp();
        rec_status_reset();
        gRecordDisp[0] = 1;
        gRecordDisp[1] = 1;
        ctx_->gps_signal_valid = 1;
        ctx_->gps_speed = 55;
        ctx_->gps_distance = 14;
        ctx_->obd_error = 1;
    }
    void TearDown() override
    {
        gRecordDisp[0] = 0;
        gRecordDisp[1] = 0;
        g_rec_busy_req = 0;
        MarloDrvExit();
        GpsTest::TearDown();
    }
    void pass(int no_supply = 0) { rec_status_refresh(ctx_, 0, 0, 0, no_supply); }
    // A framework that has finished its start and reports zoom_ on command 84.
    void start_framework()
    {
        fw_.reset(new FakeMcfw([this](MarloDrvMsg &m) {
            std::function<void(const MarloDrvMsg &)> hook;
            {
                std::lock_guard<std::mutex> hold(hook_lock_);
                hook = hook_;
            }
            if (hook)
                hook(m);
            int32_t one = 1;
            if (m.body.cmd == 89)
                memcpy(m.body.u.data + marlo_data_index(MCFW_INIT_DONE_OFS), &one, 4);
            if (m.body.cmd == 84)
                m.body.u.word[0] = zoom_;
            return m.body.cmd != 84 || zoom_ >= 0;
        }));
        ASSERT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
    }
    // The words of the last request of a command (empty when none).
    std::vector<int32_t> last(int cmd)
    {
        std::vector<int32_t> w;
        for (const MarloDrvMsg &m : fw_->seen())
            if (m.body.cmd == cmd)
                w.assign(m.body.u.word, m.body.u.word + 18);
        return w;
    }
    // Byte b of word i of the last OSD-info record.
    int osd_byte(int word, int b) { return (int)(uint8_t)(last(113).at((size_t)word) >> (8 * b)); }
    std::unique_ptr<FakeMcfw> fw_;
    std::atomic<int> zoom_{0};
    // Runs on the framework's thread for every request, before its answer;
    // set while the framework runs.
    void set_hook(std::function<void(const MarloDrvMsg &)> hook)
    {
        std::lock_guard<std::mutex> hold(hook_lock_);
        hook_ = std::move(hook);
    }
    std::mutex hook_lock_;
    std::function<void(const MarloDrvMsg &)> hook_;
};

TEST_F(RecStatusTest, BusyShowsFor199PassesThenTheDisplayState)
{
    pass();
    EXPECT_STREQ(rec_status_text(), "  Always");
    g_rec_busy_req = 1;
    for (int i = 0; i < 199; ++i) {
        pass();
        ASSERT_STREQ(rec_status_text(), "    Busy") << i;
    }
    pass();
    EXPECT_STREQ(rec_status_text(), "  Always");
}

TEST_F(RecStatusTest, ParkedWithoutRecordingReadsByModel)
{
    for (int model : {13, 16}) {
        g_ModelName = model;
        rec_status_reset();
        gRecordDisp[1] = 5;
        pass();
        EXPECT_STREQ(rec_status_text(), model == 13 ? "  Always" : " Parking");
    }
}

TEST_F(RecStatusTest, OverTemperatureShowsOvTempAndDisplayCode15)
{
    start_framework();
    const struct {
        int warning, lcd_off;
    } cases[] = {{1, 0}, {0, 1}};
    for (const auto &c : cases) {
        g_high_temp_warning = c.warning;
        g_lcd_off_hightemp = c.lcd_off;
        pass();
        EXPECT_STREQ(rec_status_text(), "  OvTemp");
        EXPECT_EQ(osd_byte(13, 0), 15) << "display code";
        g_high_temp_warning = 0;
        g_lcd_off_hightemp = 0;
        pass();
        EXPECT_STREQ(rec_status_text(), "  Always");
        EXPECT_EQ(osd_byte(13, 0), 1);
    }
}

TEST_F(RecStatusTest, PowerStateTwoWhileTheSupplyRunsLow)
{
    start_framework();
    pass();
    EXPECT_EQ(osd_byte(13, 2), 0);
    g_low_power.low_count = 5;
    pass();
    EXPECT_EQ(osd_byte(13, 2), 2) << "low voltage with the supply there";
    pass(1);
    EXPECT_EQ(osd_byte(13, 2), 1) << "no supply";
    g_low_power.low_count = 0;
    pass();
    EXPECT_EQ(osd_byte(13, 2), 0);
}

TEST_F(RecStatusTest, AnIgnitionChangeRefreshesTheLiveValues)
{
    pass();
    lcd_gps_data.gps_speed = -1;
    pass();
    EXPECT_EQ(lcd_gps_data.gps_speed, -1) << "nothing changed";
    g_acc_on = 0;
    pass();
    EXPECT_EQ(lcd_gps_data.gps_speed, 55);
    g_acc_on = -1;
}

// The refresh runs on its worker and, on the way to low power, on the
// control thread: one at a time, so a change is acted on once. Here the
// second one starts while the first waits for the framework's answer.
TEST_F(RecStatusTest, TwoRefreshesAtOnceActOnAChangeOnce)
{
    std::thread second;
    std::atomic<bool> started{false}, done{false};
    set_hook([&](const MarloDrvMsg &m) {
        if (m.body.cmd != 110 || started.exchange(true))
            return;
        second = std::thread([&] {
            pass();
            done = true;
        });
        for (int i = 0; i < 30 && !done; ++i)
            usleep(10000);
    });
    start_framework();
    pass();
    gRecordDisp[0] = 5; // parked without recording: the framework is told once
    pass();
    ASSERT_TRUE(started);
    second.join();
    std::vector<int> cmds = fw_->cmds();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 110), 1);
}

class ZoomCamera : public RecStatusTest {
protected:
    void SetUp() override
    {
        RecStatusTest::SetUp();
        g_ModelName = 18;
        g_AfTestMode = 0;
        g_AdasFunc = 0;
        gsensor_reset();
        set_sim("gpio/126", "1");
        set_sim("gpio/105", "1");
        ctx_->obd_error = 0;
        ctx_->p_gps_data->obd[OBD_SPD] = 50;
        ctx_->p_gps_data->obd[OBD_RPM] = 2100;
        ctx_->p_gps_data->obd[OBD_SWA] = 0;
        start_framework();
    }
    void TearDown() override
    {
        g_AfTestMode = 0;
        g_key_event_flag = 0;
        RecStatusTest::TearDown();
    }
    // The state word (command 81) after each of n passes.
    std::vector<int> words(int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            pass();
            std::vector<int32_t> w = last(81);
            out.push_back(w.empty() ? -1 : w[0]);
        }
        return out;
    }
    static int count(const std::vector<int> &v, int x) { return (int)std::count(v.begin(), v.end(), x); }
};

TEST_F(ZoomCamera, TestModesSendTheirWordAndTheSweepCyclesTheSpeedLevels)
{
    const struct {
        int mode;
        const char *g126;
        int word;
    } cases[] = {{1, "1", 4}, {3, "1", 6}};
    for (const auto &c : cases) {
        g_AfTestMode = c.mode;
        set_sim("gpio/126", c.g126);
        g_cam_hold_count = 300;
        pass();
        EXPECT_EQ(last(81).at(0), c.word) << "mode " << c.mode;
        EXPECT_EQ(g_cam_hold_count, 0);
    }
    g_AfTestMode = 2;
    fw_->clear();
    for (int i = 0; i < 801; ++i)
        pass();
    std::vector<int> levels;
    for (const MarloDrvMsg &m : fw_->seen())
        if (m.body.cmd == 80)
            levels.push_back(m.body.u.word[0]);
    EXPECT_EQ(levels, (std::vector<int>{0, 40, 60, 70, 80, 90, 100, 110, 0}));
}

TEST_F(ZoomCamera, TheStateWordFollowsBrakeTurnAndShock)
{
    ctx_->p_gps_data->obd[OBD_FBK] = 1;
    pass();
    ctx_->p_gps_data->obd[OBD_FBK] = 0;
    std::vector<int> w = words(400);
    EXPECT_EQ(count(w, 3), 299) << "300 passes of the brake's hold in all";
    EXPECT_EQ(w.back(), 0);
    EXPECT_EQ(last(80).at(0), 50) << "the speed level is the speed";
    // A lamp while moving with no hold: the hint (the g-sensor counts it down).
    ctx_->p_gps_data->obd[OBD_RLL] = 1;
    ctx_->p_gps_data->obd[OBD_LLL] = 0;
    EXPECT_EQ(words(1).back(), 2);
    EXPECT_EQ(g_cam_hint_count, 100);
    EXPECT_NE(rec_status_camera_byte() & 0x80, 0);
    // A big shock: word 5 for 20 passes, the camera byte 0xFF meanwhile.
    g_cam_hold_count = CAM_HOLD_BIG_SHOCK;
    pass();
    EXPECT_EQ(rec_status_camera_byte(), 0xFF);
    EXPECT_EQ(osd_byte(14, 2), 0xFF) << "the OSD record carries it";
    w = words(25);
    EXPECT_EQ(count(w, 5), 19);
    EXPECT_EQ(w.back(), 2);
}

// A phone's save replaces the live record while the refresh reads the
// pre-event setting of the camera word and byte (shown by ThreadSanitizer).
TEST_F(ZoomCamera, APhoneSaveDuringARefreshMeetsNoSettingReadWithoutTheLock)
{
    ctx_->p_gps_data->obd[OBD_FBK] = 1;
    PhoneSaves saves(ctx_->p_sys_config);
    for (int i = 0; i < 10; ++i) {
        g_cam_hold_count = 300;
        pass();
    }
}

// The g-sensor stores a big shock's hold count on the control thread while
// the refresh moves the counts on on its worker: a shock stored between the
// refresh's reading and its writing is not replaced by the brake's hold. The
// shock is stored at varying times after the speed level (command 80), which
// the refresh sends just before it takes the counts.
TEST_F(ZoomCamera, ABigShockStoredDuringARefreshStands)
{
    ctx_->p_gps_data->obd[OBD_FBK] = 1; // the brake loads 300 on every pass
    std::atomic<bool> stop{false}, level_sent{false};
    std::atomic<int> passes{0};
    set_hook([&](const MarloDrvMsg &m) {
        if (m.body.cmd == 80)
            level_sent = true;
    });
    std::thread worker([&] {
        while (!stop) {
            ctx_->p_gps_data->obd[OBD_SPD] = 50 + passes % 2; // a new level each pass
            pass();
            ++passes;
        }
    });
    int lost = -1;
    for (int round = 0; round < 6000 && lost < 0; ++round) {
        g_cam_hold_count = 300; // the last shock is over: the brake's hold again
        level_sent = false;
        for (int spin = 0; spin < 100000000 && !level_sent; ++spin) {
        }
        for (volatile int delay = 0; delay < round * 7919 % 20000; delay = delay + 1) {
        }
        int from = passes;
        g_cam_hold_count = CAM_HOLD_BIG_SHOCK;
        int v = CAM_HOLD_BIG_SHOCK;
        for (int spin = 0; spin < 100000000 && v == CAM_HOLD_BIG_SHOCK; ++spin)
            v = g_cam_hold_count;
        // Counting a big shock down takes 20 passes; within a few the count
        // can only have gone from 10020 to 10019.
        if (v <= 10000 && passes - from < 10)
            lost = v;
        if (round % 1000 == 0)
            fw_->clear();
    }
    stop = true;
    worker.join();
    set_hook(nullptr);
    EXPECT_EQ(lost, -1) << "the big shock replaced by " << lost;
}

TEST_F(ZoomCamera, AnEventClipClearsTheCountsAndTheEventKeyHoldsTheSpeedLevel)
{
    g_cam_hold_count = 300;
    g_cam_hint_count = 50;
    gRecordDisp[0] = 2;
    EXPECT_EQ(words(1).back(), 1);
    EXPECT_EQ(g_cam_hold_count + g_cam_hint_count, 0);
    // The event key: no speed level while its flag stands, no word 1.
    fw_->clear();
    g_key_event_flag = 1;
    ctx_->p_gps_data->obd[OBD_SPD] = 70;
    pass();
    EXPECT_TRUE(last(80).empty());
    EXPECT_EQ(g_key_event_flag, 1);
    // The next pass without an event display clears it.
    gRecordDisp[0] = 1;
    pass();
    EXPECT_EQ(g_key_event_flag, 0);
    pass();
    EXPECT_EQ(last(80).at(0), 70);
    // Engine idling or parked: level 4096.
    ctx_->p_gps_data->obd[OBD_RPM] = 150;
    pass();
    EXPECT_EQ(last(80).at(0), 4096);
}

TEST_F(ZoomCamera, TheCameraByteCarriesTheZoomAndTheManualReferenceIsSaved)
{
    zoom_ = 100;
    pass();
    EXPECT_EQ(g_live_zoom, 100) << "for the plate heights";
    EXPECT_EQ(rec_status_camera_byte(), 15);
    // Manual zoom (input 126 low): a new zoom becomes the stored reference.
    set_sim("gpio/126", "0");
    zoom_ = 5;
    pass();
    EXPECT_EQ(rec_status_camera_byte(), 0x15);
    EXPECT_EQ(read_file(bp("/mnt/nand/MRefPos.bin")), std::string(1, '\x05'));
    EXPECT_EQ(MarloDrv_CalState()->ref_pos, 5);
    // Model 28 with both inputs high: the wide-lens bit.
    g_ModelName = 28;
    set_sim("gpio/126", "1");
    pass();
    EXPECT_EQ(rec_status_camera_byte(), 0x25);
    // No answer: the byte stays; without supply too.
    MarloDrv_SetReplyTimeout(100);
    zoom_ = -1;
    pass();
    EXPECT_EQ(rec_status_camera_byte(), 0x25);
    zoom_ = 7;
    pass(1);
    EXPECT_EQ(rec_status_camera_byte(), 0x25);
}

TEST_F(RecStatusTest, InitialLineByModelAndSettings)
{
    char text[96];
    ctx_->p_sys_config->aud_input_vol = 0;
    memcpy(ctx_->p_sys_config->plate8, "12GA3456", 8);
    osd_status_text(ctx_, text, sizeof(text));
    EXPECT_STREQ(text, "/  0Km/h/    0.0Km/ F/  /--.-V  Always  /12GA3456  /Mic Off   /Power On    ");
    g_ModelName = 13;
    ctx_->p_sys_config->aud_input_vol = 3;
    memset(ctx_->p_sys_config->plate8, 0, 8);
    osd_status_text(ctx_, text, sizeof(text));
    EXPECT_STREQ(text, std::string(22, ' ').append("  /--.-V  Always").append(21, ' ').append("   /Power On    ").c_str());
}

TEST_F(RecStatusTest, LiveValuesComeFromGpsOrAdapter)
{
    pass();
    EXPECT_EQ(lcd_gps_data.gps_stat, 'A');
    EXPECT_EQ(lcd_gps_data.gps_speed, 55);
    EXPECT_EQ(lcd_gps_data.gps_distance, 1400) << "1.4 km in the metres the GUI reads";
    EXPECT_EQ(g_adas_speed, 95);
    // With the mph display the GPS total counts tenths of a mile.
    ctx_->p_sys_config->speed_disp_unit = 1;
    pass();
    EXPECT_EQ(lcd_gps_data.gps_distance, 2252) << "1.4 miles in metres";
    ctx_->p_sys_config->speed_disp_unit = 0;
    // With the adapter's data flowing, its speed and trip distance count.
    ctx_->obd_error = 0;
    ctx_->p_gps_data->obd[OBD_SPD] = 40;
    ctx_->p_gps_data->obd[OBD_TDO] = 1234;
    pass();
    EXPECT_EQ(lcd_gps_data.gps_speed, 40);
    EXPECT_EQ(lcd_gps_data.gps_distance, 1234);
    ctx_->p_gps_data->obd[OBD_SPD] = 401;
    pass();
    EXPECT_EQ(lcd_gps_data.gps_speed, 0);
    EXPECT_EQ(g_adas_speed, 40);
    // GPS switched off while the adapter has no data: 'F' and speed 0.
    ctx_->obd_error = 1;
    ctx_->gps_power_off = 1;
    pass();
    EXPECT_EQ(lcd_gps_data.gps_stat, 'F');
    EXPECT_EQ(lcd_gps_data.gps_speed, 0);
}

// The message task switches the speed unit while the refresh runs on its
// worker: the distance is in one unit or the other, and the unit is read
// under the settings lock (a ThreadSanitizer build reports it otherwise).
TEST_F(RecStatusTest, TheSpeedUnitSwitchedDuringARefreshGivesOneUnitOrTheOther)
{
    std::atomic<bool> stop{false};
    std::thread settings([&] {
        for (int unit = 0; !stop; unit ^= 1)
            zv_settings_write(ctx_->p_sys_config->speed_disp_unit, unit);
    });
    std::vector<int> odd;
    for (int i = 0; i < 1000; ++i) {
        pass();
        int d = lcd_gps_data.gps_distance;
        if (d != 1400 && d != 2252)
            odd.push_back(d);
    }
    stop = true;
    settings.join();
    EXPECT_TRUE(odd.empty()) << odd[0];
}

TEST_F(RecStatusTest, BoardStatusShowsTheReceiversOwnValues)
{
    ctx_->p_gps_data->obd[OBD_SPD] = 45;
    ctx_->p_gps_data->VER = 1250;
    ctx_->obd_connected = 1;
    gps_obd_status_publish(ctx_);
    EXPECT_EQ(read_file(root_ + "/sim/status/gps"), "A speed 55 km/h distance 1.4 km\n");
    std::string obd = read_file(root_ + "/sim/status/obd");
    EXPECT_EQ(obd.compare(0, 7, "SPD 45 "), 0) << obd;
    EXPECT_NE(obd.find("VER 1250\n"), std::string::npos) << obd;
}

} // namespace
