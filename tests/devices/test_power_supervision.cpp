// Ignition and battery supervision, the high-temperature safe mode and the
// power-down after DC loss, on an injected clock with no real waits.
#include "devices_fixture.h"
#include "phone_saves.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "gui_msg.h"
#include "msg_util.h"
#include "zv_gsensor.h"
#include "zv_obd_thr.h"
#include "zv_power.h"
#include "zv_reboot.h"

#include "platform/power.h"

#include <fstream>
#include <sstream>
#include <sys/msg.h>
#include <unistd.h>

namespace {

int64_t g_now_ms = 0;
int64_t fake_ms(void) { return g_now_ms; }
void fake_sleep(int ms) { g_now_ms += ms; }

class PowerSupervision : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        g_now_ms = 1000000;
        power_set_clock(fake_ms);
        power_set_sleep(fake_sleep);
        g_obd_model = 1;
        g_OBDCutoffVoltegeSetting = 0;
        set_sim("gpio/99", "0");
        set_model(22);
        g_parking_flag = 0;
    }
    void TearDown() override
    {
        power_set_clock(nullptr);
        power_set_sleep(nullptr);
        g_obd_model = 0;
        DevicesTest::TearDown();
    }
    void checks(int n)
    {
        for (int i = 0; i < n; ++i) {
            AlwaysVoltageCheck(ctx_);
            g_now_ms += 50;
        }
    }
};

TEST_F(PowerSupervision, IgnitionOffAtTwelveVoltsReleasesTheLatchAfterSixHundredChecksThenReArms)
{
    ctx_->adc_value = 126;
    set_sim("gpio/97", "1"); // ignition off
    checks(601);
    EXPECT_EQ(g_acc_on, 0);
    EXPECT_EQ(g_cpu_off_latch, 0);
    EXPECT_NE(pin(96), 0);
    checks(1);
    EXPECT_EQ(g_cpu_off_latch, 1) << "released on the 602nd check";
    EXPECT_EQ(pin(96), 0);
    // Ignition back on: more than 100 checks re-arm the supervision.
    set_sim("gpio/97", "0");
    checks(100);
    EXPECT_EQ(g_cpu_off_latch, 1);
    checks(1);
    EXPECT_EQ(g_cpu_off_latch, 0);
    checks(1);
    EXPECT_EQ(g_acc_on, 1);
    EXPECT_EQ(pin(96), 1);
}

TEST_F(PowerSupervision, AHighAverageKeepsTheLatchAndParkingIsOpenedAndClosed)
{
    ctx_->adc_value = 150;
    ctx_->p_sys_config->auto_park_in_mode_on = 0;
    set_sim("gpio/97", "1");
    checks(10); // the ring fills with 15.0 V
    checks(700);
    EXPECT_EQ(g_cpu_off_latch, 0);
    EXPECT_EQ(g_low_volt_count, 0);
    EXPECT_EQ(g_parking_flag, 1);
    set_sim("gpio/97", "0");
    checks(1);
    EXPECT_EQ(g_parking_flag, 0);
    EXPECT_GT(g_parking_stop_time, g_parking_start_time);
}

// The parking notice goes to the GUI one way: the control pass never waits
// for dashgui's answer.
TEST_F(PowerSupervision, TheRecordModeNoticeAsksForNoAnswer)
{
    int gui_qid = msgget(GUI_MSG_KEY, IPC_CREAT | 0660);
    ASSERT_GE(gui_qid, 0);
    ASSERT_EQ(Gui_RegClient(GUI_CLIENT_RECORDERD), 0);
    ctx_->adc_value = 150;
    ctx_->p_sys_config->auto_park_in_mode_on = 0;
    set_sim("gpio/97", "1");
    checks(1);
    ASSERT_EQ(g_parking_flag, 1);
    GUI_MSG_BUF n;
    bool seen = false;
    while (msg_recv_rec(gui_qid, n, GUI_MSG_TYPE_NOTICE, MSG_NOW) >= 0) {
        if (n.body.cmd != GUI_ZV_REC_MODE)
            continue;
        seen = true;
        EXPECT_EQ(n.body.ack, GUI_ACK_NO);
    }
    EXPECT_TRUE(seen) << "no record-mode notice";
}

TEST_F(PowerSupervision, ExternalPowerLeavesTheLatchAlone)
{
    ctx_->adc_value = 126;
    ctx_->p_sys_config->sd_mem_event_reserv = 1;
    set_sim("gpio/97", "1");
    checks(700);
    EXPECT_EQ(g_cpu_off_latch, 0);
    EXPECT_EQ(g_parking_flag, 0) << "no parking notices";
    EXPECT_EQ(pin(96), -1) << "CPU_TURN_ON untouched";
}

TEST_F(PowerSupervision, AnIgnitionInputTheDriverFailsToReadIsNoReading)
{
    ctx_->adc_value = 150;
    ctx_->p_sys_config->auto_park_in_mode_on = 0;
    set_sim("gpio/97", "1"); // ignition off: parked
    checks(10);
    ASSERT_EQ(g_parking_flag, 1);
    // Neither "ignition on" (ends the parking) nor "ignition off".
    set_sim("gpio_fault/97", "1");
    checks(200);
    EXPECT_EQ(g_parking_flag, 1);
    EXPECT_EQ(g_acc_on, 0);
    unlink((root_ + "/sim/gpio_fault/97").c_str());
    set_sim("gpio/97", "0");
    checks(1);
    EXPECT_EQ(g_parking_flag, 0);
}

TEST_F(PowerSupervision, PowerSourceChangeSuspendsTheSupervisionForAHundredChecks)
{
    ctx_->adc_value = 126;
    set_sim("gpio/97", "1");
    set_sim("gpio/99", "1");
    checks(100);
    EXPECT_EQ(obd_get_cutoff_setting(), 1);
    EXPECT_EQ(g_acc_on, -1) << "suspended";
    checks(1);
    // Level 1 with the ignition off: the latch goes at once by the ACC key.
    EXPECT_EQ(g_cpu_off_latch, 1);
    EXPECT_EQ(pin(96), 0);
}

class HighTemp : public PowerSupervision {
protected:
    void SetUp() override
    {
        PowerSupervision::SetUp();
        set_model(16);
        g_obd_model = 0;
        rec_mode = 1;
        ctx_->p_gsensor_data->temp = 90;
    }
    int at(int64_t s)
    {
        g_now_ms = s * 1000;
        return HighTempCheck();
    }
};

TEST_F(HighTemp, WarningAfter3540SecondsAndNoSafeModeDuringPlayback)
{
    EXPECT_EQ(at(100), 1);
    EXPECT_EQ(at(100 + 3539), 1);
    EXPECT_EQ(g_high_temp_warning, 0);
    EXPECT_EQ(at(100 + 3540), 1);
    EXPECT_EQ(g_high_temp_warning, 1);
    gPlayMode = 1;
    EXPECT_EQ(at(100 + 3600), 2);
    ctx_->p_gsensor_data->temp = 60;
    EXPECT_EQ(at(100 + 3700), 2) << "waits for the safe mode even when cool";
    gPlayMode = 0;
    rec_mode = 0;
    EXPECT_EQ(at(100 + 3800), 0) << "driving ends it";
}

TEST_F(HighTemp, CoolingBelowEightySevenBeforeTheHourReleases)
{
    EXPECT_EQ(at(10), 1);
    ctx_->p_gsensor_data->temp = 86;
    EXPECT_EQ(at(20), 0);
    EXPECT_EQ(g_high_temp.flag, 0);
}

TEST_F(HighTemp, SafeModeLoopEndsWhenCoolOrAfterTheCoolDuration)
{
    set_sim("gpio/111", "1");
    ctx_->p_sys_config->safe_temp_duration = 3;
    struct {
        int temp, passes;
    } cases[] = {{69, 1}, {72, 3 + 1}};
    for (const auto &c : cases) {
        int cool = 0, dc = 0, n = 0;
        float prev[3] = {0, 0, 0};
        ctx_->p_gsensor_data->temp = c.temp;
        while (temp_safe_step(ctx_, n, cool, dc, prev) && n < 100)
            ++n;
        EXPECT_EQ(n + 1, c.passes) << c.temp;
    }
}

// The safe mode's waits cool the board down to 60 °C.
void cooling_sleep(int ms)
{
    g_now_ms += ms;
    g_p_tarnel_cntxt.load()->p_gsensor_data->temp = 60;
}

// A phone's save replaces the live record while the safe mode reads the
// rear-off setting, the safe-temperature time and the event reserve (shown
// by ThreadSanitizer).
TEST_F(HighTemp, APhoneSaveDuringTheSafeModeMeetsNoSettingReadWithoutTheLock)
{
    g_rearcam_det = 1; // the rear-off setting is read only with a rear camera
    g_obd_model = 1;   // and the event-reserve setting only on OBD models
    set_sim("gpio/111", "1");
    power_set_sleep(cooling_sleep);
    {
        PhoneSaves saves(ctx_->p_sys_config);
        EXPECT_EQ(at(100), 1);
        EXPECT_EQ(at(100 + 3600), 0) << "the safe mode ran and ended once cool";
    }
    EXPECT_EQ(g_high_temp.flag, 0);
}

void two_passes_without_dc(tarnel_t *ctx)
{
    int cool = 0, dc = 0;
    float prev[3] = {0, 0, 0};
    temp_safe_step(ctx, 0, cool, dc, prev);
    if (dc != 1)
        _exit(3);
    temp_safe_step(ctx, 1, cool, dc, prev);
    _exit(4);
}

TEST_F(HighTemp, ADcInputTheDriverFailsToReadIsNotALostSupply)
{
    set_sim("gpio_fault/111", "1");
    ctx_->p_gsensor_data->temp = 80;
    int cool = 0, dc = 0;
    float prev[3] = {0, 0, 0};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(temp_safe_step(ctx_, n, cool, dc, prev), 1) << n;
    EXPECT_EQ(dc, 0);
}

TEST_F(HighTemp, DcLostInTwoSafeModePassesPowersDown)
{
    set_sim("gpio/111", "0");
    ctx_->p_gsensor_data->temp = 80;
    EXPECT_EXIT(two_passes_without_dc(ctx_), ::testing::ExitedWithCode(PLAT_SIM_EXIT_REBOOT), "");
}

// The power-down's own lines, both streams in the order they were written.
void power_down_logged(tarnel_t *ctx)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    dup2(2, 1);
    PowerOffSrv(ctx, 0);
}

TEST_F(PowerSupervision, PowerDownRunsItsStepsInOrderAndRestarts)
{
    g_HWLcdFunc = 1;
    g_Ulmo_Plate_Func = 2;
    g_sdcard_state = 0;
    // platescan is told to save no more before the pre-reboot event; the
    // driving information is flushed and closed before the cards go.
    EXPECT_EXIT(power_down_logged(ctx_), ::testing::ExitedWithCode(PLAT_SIM_EXIT_REBOOT),
                "DC unplug!!.*PowerOffSrv\\([0-9]+\\)::No More Save !! =+\n.*DriveInfodataWrite=.*DC unplug.1.*DC "
                "unplug.4.*reboot 2");
    g_Ulmo_Plate_Func = 0;
    std::ifstream f(root_ + "/sim/reboot.log");
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find("reboot pid="), std::string::npos);
    EXPECT_NE(ss.str().find("PowerOffSrv"), std::string::npos);
    for (int p : {112, 113, 114, 118, 103, 95})
        EXPECT_EQ(pin(p), 0) << p;
}

} // namespace

namespace {

TEST_F(PowerSupervision, FirmwareCountDownRebootsWhenItReachesOne)
{
    fw_reboot_count = 3;
    EXPECT_EQ(Update_reboot(7), 7);
    EXPECT_EQ(fw_reboot_count, 3) << "only on Wi-Fi models";
    g_HWWifiFunc = 1;
    EXPECT_EQ(Update_reboot(7), 7);
    EXPECT_EQ(fw_reboot_count, 2);
    EXPECT_EXIT(Update_reboot(7), ::testing::ExitedWithCode(PLAT_SIM_EXIT_REBOOT), "");
    g_HWWifiFunc = 0;
    fw_reboot_count = 0;
}

} // namespace
