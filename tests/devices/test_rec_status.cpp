// The recording-status word and the live status values of the GUI.
#include "gps_fixture.h"

#include "zv_rec_status.h"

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
        GpsTest::TearDown();
    }
    void pass() { rec_status_refresh(ctx_, 0, 0, 0, 0); }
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
