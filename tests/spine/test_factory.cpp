// The factory test run's checks: each failing check names the sound that the
// device then halts with.
#include "board_fixture.h"

#include "cbb_factory.h"
#include "cbb_globals.h"
#include "devices.h"

namespace {

class FactoryTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        dev_ = top_ctrl_context_init();
        g_p_tarnel_cntxt = dev_;
        g_testMode = 1;
        g_rearcam_det = 0;
        set_sim("gpio/102", "0"); // the left key is held
        write_file(bp("/mnt/mmc/zvtest.txt"), "");
    }
    void TearDown() override
    {
        g_testMode = 0;
        g_sdcard_state = 0;
        g_p_tarnel_cntxt = nullptr;
        top_ctrl_context_free(dev_);
        BoardTest::TearDown();
    }
    tarnel_t *dev_ = nullptr;
};

TEST_F(FactoryTest, ChecksNameTheSoundOfTheFirstFailure)
{
    const struct {
        int card_state;
        const char *temp;
        const char *halt; // null: every check passed
    } cases[] = {
        {0, "100", "T_gSensorErr.wav"},
        {0, "30", nullptr},
    };
    for (const auto &c : cases) {
        g_sdcard_state = c.card_state;
        set_sim("temp_c", c.temp);
        const char *halt = FactoryTestChecks(dev_);
        if (c.halt)
            EXPECT_STREQ(halt, c.halt);
        else
            EXPECT_EQ(halt, nullptr);
    }
    EXPECT_EQ(dev_->p_sys_config->aud_output_vol, 3u);
}

TEST_F(FactoryTest, OutsideTestModeNothingRuns)
{
    g_testMode = 0;
    RunFactoryTest(dev_); // returns at once
    EXPECT_EQ(dev_->p_sys_config->aud_output_vol, 0u);
}

} // namespace
