// The low-voltage check on a sequence of supply readings.
#include "devices_fixture.h"

#include "zv_power.h"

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
