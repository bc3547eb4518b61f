// The low-voltage check on a sequence of supply readings.
#include "devices_fixture.h"

#include "zv_power.h"

#include "cbb_globals.h"

class LowPower : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        low_power_reset();
    }
    // Runs the check n times at v (tenths of a volt); the last result.
    int run(int v, int n)
    {
        ctx_->adc_value = v;
        int r = 1;
        for (int i = 0; i < n; i++)
            r = LowPowerCheck();
        return r;
    }
};

TEST_F(LowPower, TenSecondsOfALowSupplyEnterLowPowerOnce)
{
    take_voices();
    EXPECT_EQ(run(75, 191), 1);
    EXPECT_EQ(ctx_->power_down, 0);
    // A normal reading in between starts the count again.
    run(90, 1);
    EXPECT_EQ(run(75, 191), 1);
    EXPECT_EQ(ctx_->power_down, 0);
    run(75, 1);
    EXPECT_EQ(ctx_->power_down, 1);
    EXPECT_EQ(g_low_power_flag, 1);
    EXPECT_EQ(take_voices(), std::vector<int>{36});
    run(75, 300);
    EXPECT_TRUE(take_voices().empty()) << "entered once";
    // A supply back for less than 41 checks does not reboot yet.
    run(126, 40);
    EXPECT_EQ(g_low_power.recovery_count, 40);
    run(90, 1);
    EXPECT_EQ(g_low_power.recovery_count, 0);
}

TEST_F(LowPower, DcGoneBelowFortyEightExceptOnModelThirteen)
{
    struct {
        int model, v, want;
    } cases[] = {{16, 47, 0}, {16, 48, 1}, {16, 0, 0}, {16, 126, 1}, {13, 0, 1}};
    for (const auto &c : cases) {
        set_model(c.model);
        EXPECT_EQ(run(c.v, 1), c.want) << c.model << " " << c.v;
    }
}

// The rear-camera detect input by the model's rear-LED wiring: GPIO 69, or
// GPIO 84 on models with the GPIO 83 rear LED, where parking with the rear
// camera off reads as detached. The rear-LED-off override has no say.
TEST_F(LowPower, TheRearDetectInputFollowsTheGpio83RearLed)
{
    const struct {
        int ext_led, ledoff_override, parked, rear_off;
        const char *reads; // with (69, 84) at (0, 1), then at (1, 0)
    } cases[] = {
        {0, 0, 0, 0, "01"}, {0, 1, 0, 0, "01"}, {0, 0, 1, 1, "01"},
        {1, 0, 0, 0, "10"}, {1, 1, 0, 0, "10"}, {1, 0, 1, 0, "10"}, {1, 0, 1, 1, "11"},
    };
    for (const auto &c : cases) {
        g_enable_ExtRled = c.ext_led;
        g_rear_ledoff_flag = c.ledoff_override;
        rec_mode = c.parked;
        ctx_->p_sys_config->parking_rear_off = c.rear_off;
        std::string got;
        for (const char *levels : {"01", "10"}) {
            set_sim("gpio/69", std::string(1, levels[0]));
            set_sim("gpio/84", std::string(1, levels[1]));
            got += std::to_string(rear_cam_detect_read());
        }
        EXPECT_EQ(got, c.reads) << "GPIO 83 LED " << c.ext_led << " override " << c.ledoff_override << " parked "
                                << c.parked << " rear off " << c.rear_off;
    }
    g_enable_ExtRled = 0;
    g_rear_ledoff_flag = 0;
    rec_mode = 0;
}
