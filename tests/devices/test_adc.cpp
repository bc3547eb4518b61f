// Supply measurement: raw words, the calibration with its corrections, the
// first reading, the averaging through the simulated converter, and the
// cut-off by temperature.
#include "devices_fixture.h"

#include "zv_adc.h"
#include "zv_gsensor.h"
#include "zv_sidefiles.h"

#include "platform/adc_cal.h"
#include "platform/i2c.h"

class AdcTest : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        plat_i2c_sim_reset();
        adc_reset();
        g_volt_corr_index = 3;
        g_VoltCorrValue = 0;
    }
    void TearDown() override
    {
        adc_reset();
        g_volt_corr_index = 3;
        g_VoltCorrValue = 0;
        DevicesTest::TearDown();
    }
    int run(int calls)
    {
        for (int i = 0; i < calls; ++i)
            AdSrv(ctx_, 0);
        return ctx_->adc_value;
    }
};

TEST_F(AdcTest, RawWordIsRotatedRightByTwelve)
{
    const unsigned char b1[2] = {0x06, 0x40}; // 0x064 = 100
    EXPECT_EQ(adc_raw_from_bytes(b1), 100);
    const unsigned char b2[2] = {0xAB, 0xC5}; // low nibble of byte 2 lands in bits 12..15
    EXPECT_EQ(adc_raw_from_bytes(b2), 0x5ABC);
}

TEST_F(AdcTest, TableShapeAndCorrections)
{
    struct {
        int raw, volt;
    } rows[] = {{60, 80}, {61, 81}, {78, 98}, {79, 100}, {100, 123}, {120, 146}, {160, 191}, {210, 249}, {255, 300}, {256, 300}};
    for (const auto &r : rows)
        EXPECT_EQ(kAdcCalTable[r.raw - ADC_CAL_FIRST_RAW], r.volt) << r.raw;
    for (int i = 1; i < ADC_CAL_ROWS; ++i) {
        int step = kAdcCalTable[i] - kAdcCalTable[i - 1];
        EXPECT_TRUE(step >= 0 && step <= 2) << i;
    }
    struct {
        int mean, raw, cable, calib, want;
    } cases[] = {
        {59, 59, 3, 0, 79},    // below the table: this call's raw x 342 / 255
        {50, 59, 3, 5, 79},    // corrections do not apply there
        {60, 60, 3, 0, 83},    // the table's 80 plus the corrections
        {100, 100, 3, -2, 124}, // 12.3 V + 3 - 2
        {60, 60, 0, -10, 80},  // never below 8.0 V
        {256, 256, 6, 10, 300}, // never above 30.0 V
        {400, 400, 0, 0, 300},  // beyond the table reads 30.0 V
    };
    for (const auto &c : cases)
        EXPECT_EQ(adc_volt_from_mean(c.mean, c.raw, c.cable, c.calib), c.want) << c.mean;
}

TEST_F(AdcTest, InverseOfTheTableGivesBackTheVoltage)
{
    for (int v = 30; v <= 300; ++v) {
        int raw = adc_cal_raw_for(v);
        int back = adc_volt_from_mean(raw, raw, 0, 0);
        EXPECT_TRUE(back >= v && back <= v + 2) << v << " -> " << raw << " -> " << back;
    }
}

TEST_F(AdcTest, FirstReadingSetsTheVoltageAndTheTwentyFourVoltMark)
{
    // 21.5 V: the converter answers the table's raw for 215 tenths.
    set_sim("adc_mv", "21500");
    run(1);
    int raw = adc_cal_raw_for(215);
    EXPECT_EQ(ctx_->adc_value, raw * 321 / 256);
    EXPECT_EQ(g_24v, raw * 321 / 256 > 200 ? 1 : 0);
    adc_reset();
    set_sim("adc_mv", "12600");
    run(1);
    EXPECT_EQ(g_24v, 0);
    EXPECT_EQ(g_adc.first_pending, 0);
}

TEST_F(AdcTest, EveryFourthCallReadsAndTheMeanFollowsTheSupply)
{
    set_sim("adc_mv", "12600");
    run(1);
    set_sim("adc_mv", "7500");
    int first = ctx_->adc_value;
    run(2); // the first call counted as the first of four
    EXPECT_EQ(ctx_->adc_value, first) << "no reading before the 4th call";
    EXPECT_EQ(run(1), 75) << "below the table this call's reading counts, not the mean";
    set_sim("adc_mv", "11000");
    // Within the table the mean of five readings moves step by step.
    int partial = run(4);
    EXPECT_LT(partial, 110);
    EXPECT_EQ(run(16), 110 + 3);
    set_sim("adc_mv", "12600");
    EXPECT_EQ(run(20), 126 + 3);
}

TEST_F(AdcTest, AFailedReadIsSkippedNotZeroVolts)
{
    set_sim("adc_mv", "12600");
    run(20);
    int before = ctx_->adc_value;
    ASSERT_GT(before, 100);
    // The converter stops answering: the voltage stays, no false power cut.
    plat_i2c_close(g_adc.fd);
    run(20);
    EXPECT_EQ(ctx_->adc_value, before);
}

TEST_F(AdcTest, ModelThirteenHasAFixedSupply)
{
    set_model(13);
    EXPECT_EQ(run(1), 121);
}

TEST_F(AdcTest, CutoffByTemperature)
{
    struct {
        int model, temp, want;
    } rows[] = {{16, 35, 12400}, {22, 35, 12300}, {16, 73, 12000}, {16, 72, 12100}, {22, 84, 11800},
                {22, 83, 11900}, {22, 13, 12600}, {16, -5, 12400}};
    for (const auto &r : rows)
        EXPECT_EQ(cutoff_for_temperature(r.model, r.temp), r.want) << r.model << " " << r.temp;
    CONFIG_DATA *cfg = ctx_->p_sys_config;
    cfg->sd_mem_always_reserv = 0;
    EXPECT_EQ(cutoff_by_temperature(), 18000);
    cfg->sd_mem_always_reserv = 11700;
    EXPECT_EQ(cutoff_by_temperature(), 11700);
    cfg->sd_mem_always_reserv = 1;
    int saved_q = g_evt_qid;
    g_evt_qid = -1;
    EXPECT_EQ(cutoff_by_temperature(), 11400) << "no samples yet";
    g_evt_qid = 1;
    set_model(22);
    ctx_->p_gsensor_data->temp = 35;
    // Ten samples, one every 20th call, fill the ring to a mean of 35.
    for (int i = 0; i < 200; ++i)
        cutoff_by_temperature();
    EXPECT_EQ(cutoff_by_temperature(), 12300);
    g_evt_qid = saved_q;
}
