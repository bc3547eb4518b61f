// The NMEA side of the GPS receiver: which sentences count, what they set,
// and what malformed input leaves alone.
#include "gps_fixture.h"

#include "jx_indicate_thr.h"
#include "phone_saves.h"

namespace {

TEST_F(GpsTest, RmcOfBothTalkersGivesFixSpeedAndPosition)
{
    for (const char *talker : {"GP", "GN"}) {
        SCOPED_TRACE(talker);
        gps_state_reset();
        ctx_->gps_signal_valid = 0xFFFF;
        feed(rmc("080000.00", "A", "3730.0000", "12700.0000", "32.4", "151225", talker));
        EXPECT_EQ(ctx_->gps_signal_valid, 1);
        EXPECT_EQ(ctx_->gps_speed, 60); // 32.4 kn
        EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3730.0);
        EXPECT_DOUBLE_EQ(ctx_->p_gps_data->longitude, 12700.0);
        EXPECT_EQ(ctx_->p_gps_data->fix, 1);
        EXPECT_EQ(ctx_->p_gps_data->lat_hemi, 'N');
        EXPECT_EQ(ctx_->p_gps_data->speed_unit, '9');
        EXPECT_EQ(g_gps.day, 15);
    }
}

// Sentences that must change nothing but the raw text.
TEST_F(GpsTest, RejectedSentencesLeaveTheStateAlone)
{
    feed(rmc("080000.00", "V", "3730.0000", "12700.0000", "0.0"));
    ASSERT_EQ(ctx_->gps_signal_valid, 0);
    std::string good = rmc();
    std::string wrong_sum = good;
    wrong_sum[wrong_sum.size() - 3] = wrong_sum[wrong_sum.size() - 3] == '0' ? '1' : '0';
    std::string no_sum = good.substr(0, good.find('*')) + "\r\n";
    const std::string cases[] = {
        wrong_sum,
        no_sum,
        "$GPRMC,08\r\n",                                 // truncated
        nmea("GLRMC,080000.00,A,3730.0,N,12700.0,E,32.4,0,151225,,,A"), // other talker
        "$GPRMC," + std::string(600, '1'),               // no line end for 600 bytes
    };
    for (const std::string &c : cases) {
        SCOPED_TRACE(c.substr(0, 40));
        feed(c);
        EXPECT_EQ(ctx_->gps_signal_valid, 0);
        EXPECT_EQ(ctx_->gps_speed, 0);
        EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3730.0);
    }
}

TEST_F(GpsTest, FieldsTakeOnlyPlainNumbersAndRealTimes)
{
    feed(rmc("080000.00", "A", "3730.0000", "12700.0000", "10.0"));
    ASSERT_EQ(ctx_->gps_speed, 18);
    for (const char *bad : {"nan", "1e9", "-5", "1.2.3", "0x10"}) {
        SCOPED_TRACE(bad);
        feed(rmc("080001.00", "A", bad, bad, bad));
        EXPECT_EQ(ctx_->gps_speed, 0); // a speed that is no number counts as none
        EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3730.0);
        EXPECT_DOUBLE_EQ(ctx_->p_gps_data->longitude, 12700.0);
    }
    struct {
        const char *time;
        bool valid;
    } times[] = {{"235959.00", true}, {"240000.00", false}, {"126000.00", false}, {"120060", false}, {"", false}};
    for (const auto &t : times) {
        SCOPED_TRACE(t.time);
        g_gps.hour = g_gps.minute = g_gps.second = 0xFF;
        feed(rmc(t.time, "A", "3730.0000", "12700.0000", "10.0", "010199"));
        EXPECT_EQ(g_gps.hour != 0xFF, t.valid);
    }
    for (const char *date : {"001225", "321225", "150025", "151325", "1512"}) {
        SCOPED_TRACE(date);
        g_gps.day = g_gps.month = g_gps.year = 0xFF;
        feed(rmc("080000.00", "A", "3730.0000", "12700.0000", "10.0", date));
        EXPECT_EQ(g_gps.day, 0xFF);
    }
}

TEST_F(GpsTest, SpeedIsCappedAndFollowsTheUnit)
{
    feed(rmc("080000.00", "A", "3730.0000", "12700.0000", "200.0"));
    EXPECT_EQ(ctx_->gps_speed, 270);
    ctx_->p_sys_config->speed_disp_unit = 1;
    feed(rmc("080001.00", "A", "3730.0000", "12700.0000", "52.1"));
    EXPECT_EQ(ctx_->gps_speed, 59); // 52.1 kn in mph
    EXPECT_EQ(ctx_->p_gps_data->speed_unit, '1');
}

// A phone's save replaces the live record while the parser reads the speed
// unit (speed, distance, the record's unit) and the time zone of each RMC
// (shown by ThreadSanitizer).
TEST_F(GpsTest, APhoneSaveDuringParsingMeetsNoSettingReadWithoutTheLock)
{
    PhoneSaves saves(ctx_->p_sys_config);
    for (int i = 0; i < 30; i++) {
        char time[16];
        snprintf(time, sizeof(time), "0800%02d.00", i);
        feed(rmc(time, "A", "3730.0000", i % 2 ? "12700.0100" : "12700.0000"));
    }
    EXPECT_EQ(ctx_->gps_signal_valid, 1);
}

TEST_F(GpsTest, JumpIsBelievedAtTheEleventhRmcOrFifthGga)
{
    feed(rmc());
    for (int i = 1; i <= 10; ++i) {
        feed(rmc("080000.00", "A", "3830.0000"));
        ASSERT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3730.0) << "sentence " << i;
    }
    feed(rmc("080000.00", "A", "3830.0000"));
    EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3830.0);

    // GGA shares the counter with a limit of 5 for the latitude.
    for (int i = 0; i < 5; ++i)
        feed(rmc("080000.00", "A", "3930.0000"));
    feed(nmea("GPGGA,080000.00,3930.0000,N,12700.0000,E,1,08,0.9,45.0,M,20.0,M,,"));
    EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3930.0);
}

TEST_F(GpsTest, EveryRecognisedSentenceCarriesTheRawTextBeforeIt)
{
    std::string gsv = nmea("GPGSV,1,1,04,01,40,083,46");
    feed(gsv + rmc());
    // The record was sent with both texts; it is cleared after the send.
    EXPECT_EQ(ctx_->p_gps_data->text_len, 0);
    ctx_->p_gps_data->text_len = 0;
    for (unsigned char c : gsv)
        gps_assemble_byte(ctx_, &g_gps.as, c, 1, 1);
    EXPECT_EQ(ctx_->p_gps_data->text_len, (int)gsv.size() + 1);
    EXPECT_EQ(std::string(ctx_->p_gps_data->text), gsv);
    // Raw text stays within 255 bytes: a sentence that would overflow is left out.
    std::string longer = nmea("GPGSV," + std::string(240, '7'));
    for (unsigned char c : longer)
        gps_assemble_byte(ctx_, &g_gps.as, c, 1, 1);
    EXPECT_EQ(ctx_->p_gps_data->text_len, (int)gsv.size() + 1);
}

TEST_F(GpsTest, FiveSecondsWithoutDataMeanNoGps)
{
    feed(rmc());
    ASSERT_EQ(ctx_->gps_signal_valid, 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(gps_parser_step(ctx_), 100);
    EXPECT_EQ(ctx_->gps_signal_valid, 1);
    gps_parser_step(ctx_);
    EXPECT_EQ(ctx_->gps_signal_valid, 2);
    std::string s = rmc();
    JxQueuePush(ctx_->p_q_gps_raw, s.data(), (uint32_t)s.size());
    EXPECT_EQ(gps_parser_step(ctx_), 0);
    EXPECT_EQ(ctx_->gps_signal_valid, 1);
    EXPECT_EQ(g_gps.link_state, 2); // data again after silence: the link starts over
}

TEST_F(GpsTest, RmcIsPublishedForTheSpeedCameraThread)
{
    g_onGpsFunc = 1;
    uint64_t before = g_gps_pub.seq;
    std::string s = rmc();
    feed(s);
    std::lock_guard<std::mutex> lk(g_gps_pub.lock);
    EXPECT_EQ(g_gps_pub.seq, before + 1);
    EXPECT_EQ(std::string(g_gps_pub.sentence), s);
}

TEST_F(GpsTest, ReplayFileReplacesReceivedRmc)
{
    g_onGpsFunc = 1;
    std::string replay = rmc("090000.00", "A", "3500.0000", "12800.0000", "5.0");
    write_file(bp("/mnt/mmc/gps.log"), replay);
    g_gps_replay.ongps_fp = fopen(bp("/mnt/mmc/gps.log").c_str(), "r");
    g_gps_replay.ongps_log_f = 1;
    feed(rmc());
    EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3500.0);
    EXPECT_EQ(ctx_->gps_speed, 9);
    feed(rmc()); // end of the file: rewound, this one parses nothing new
    EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3500.0);
    fclose(g_gps_replay.ongps_fp);
    g_gps_replay = GpsReplay();
}

} // namespace

namespace {

class GpsLed : public GpsTest {
protected:
    // GPIO 92, active low: 1 lit, 0 dark, -1 never written.
    int lit()
    {
        std::string v = read_file(root_ + "/sim/gpio/92");
        return v.empty() ? -1 : v[0] == '0' ? 1 : 0;
    }
};

TEST_F(GpsLed, Model16ShowsTheFixAndPutsItOutOnSilence)
{
    feed(rmc("080000.00", "A"));
    EXPECT_EQ(lit(), 1);
    feed(rmc("080001.00", "V"));
    EXPECT_EQ(lit(), 0);
    feed(rmc("080002.00", "A"));
    for (int step = 0; step < 50; ++step)
        gps_parser_step(ctx_);
    EXPECT_EQ(lit(), 1) << "5 s of silence is not yet enough";
    gps_parser_step(ctx_);
    EXPECT_EQ(ctx_->gps_signal_valid, 2);
    EXPECT_EQ(lit(), 0);
    // While the LED service lights all four for a format, no fix puts it out.
    feed(rmc("080003.00", "A"));
    g_format_state = 2;
    feed(rmc("080004.00", "V"));
    EXPECT_EQ(lit(), 1);
    g_format_state = 0;
}

TEST_F(GpsLed, OtherModelsLeaveThePinAlone)
{
    g_ModelName = 19;
    feed(rmc("080000.00", "A"));
    feed(rmc("080001.00", "V"));
    EXPECT_EQ(lit(), -1);
}

} // namespace

namespace {

TEST_F(GpsTest, CoordinatesOutOfRangeAndHugeNumbersAreNoReadings)
{
    feed(rmc("080000.00", "A", "3730.0000", "12700.0000", "10.0"));
    ASSERT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3730.0);
    const std::string huge(400, '9');
    const struct {
        const char *lat, *lon;
    } bad[] = {{"9100.0000", "12700.0000"}, {"3760.0000", "12700.0000"}, {"3730.0000", "18100.0000"},
               {"3730.0000", "12761.0000"}, {"3730.0000", huge.c_str()}};
    for (const auto &b : bad) {
        feed(rmc("080001.00", "A", b.lat, b.lon, "10.0"));
        EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3730.0) << b.lat;
        EXPECT_DOUBLE_EQ(ctx_->p_gps_data->longitude, 12700.0) << b.lon;
    }
    // A speed of more digits than a double holds is none; a huge one is the cap.
    feed(rmc("080002.00", "A", "3730.0000", "12700.0000", huge));
    EXPECT_EQ(ctx_->gps_speed, 0);
    feed(rmc("080003.00", "A", "3730.0000", "12700.0000", "9999999999999"));
    EXPECT_EQ(ctx_->gps_speed, 270);
    double v = 0;
    EXPECT_EQ(nmea_number(huge.c_str(), &v), 0);
    EXPECT_EQ(nmea_coord_ok(8959.9999, 90), 1);
    EXPECT_EQ(nmea_coord_ok(9000.0, 90), 1);
    EXPECT_EQ(nmea_coord_ok(9000.5, 90), 0);
}

TEST_F(GpsTest, FieldHelpersTakeTheirDefaults)
{
    EXPECT_EQ(nmea_char_or("N", ' '), 'N');
    EXPECT_EQ(nmea_char_or("", ' '), ' ');
    EXPECT_DOUBLE_EQ(nmea_number_or("12.5", -1), 12.5);
    EXPECT_DOUBLE_EQ(nmea_number_or("1e3", -1), -1);
    EXPECT_DOUBLE_EQ(nmea_number_or("", 7), 7);
}

} // namespace
