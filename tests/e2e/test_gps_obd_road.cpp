// The GPS receiver and the OBD adapter on a running board, as a person sees
// them with cbbsim: a drive gives a fix, speed and a growing distance and
// moves the clock to GPS time; the adapter's values reach the sample stream;
// model 16's GPS lamp shows the fix.
#include "sim_board.h"

namespace {

class GpsObdRoad : public SimBoardTest {
protected:
    std::string status(const char *name) const { return read_file(root_ + "/sim/status/" + name); }
    std::string route() const { return std::string(CBB_SOURCE_DIR) + "/tests/data/route.nmea"; }
};

TEST_F(GpsObdRoad, ADriveGivesFixDistanceAndGpsTime)
{
    set_sim("obd_port", "0");
    boot();
    ASSERT_TRUE(wait_recording());
    cbbsim({"gps", route()});
    ASSERT_TRUE(wait_until([&] { return status("gps").rfind("A speed 60 km/h", 0) == 0; }, "a fix at 60 km/h"));
    std::string first = status("gps");
    ASSERT_TRUE(wait_until([&] { return status("gps") != first; }, "a growing distance"));
    // The clock follows GPS time: the next clips carry the GPS local date
    // (15 Dec 2025, 17:00 at +9:00), the RTC is written, the host untouched.
    ASSERT_TRUE(wait_until([&] { return read_file(root_ + "/sim/tools.log").find("hwclock -uw") != std::string::npos; },
                           "the RTC written from GPS time"));
    ASSERT_TRUE(wait_until(
        [&] {
            for (const std::string &c : clips(0, "AlwaysMovie"))
                if (base_name(c).find("_20251215_17") != std::string::npos)
                    return true;
            return false;
        },
        "a clip named in GPS local time"));
    EXPECT_GT(time(nullptr), 1790000000) << "the host clock stays";
    cbbsim({"gps", "stop"});
    EXPECT_TRUE(wait_until([&] { return status("gps").rfind("F ", 0) == 0; }, "no GPS after silence", 15000));

    // Values the daemon could not read are refused with what the field takes:
    // the switches are words and the gear a letter, not numbers.
    int refused = 0;
    for (const char *bad : {"45,2100,12345,12600,15,0,ON,OFF,-12,ON,3,D,OFF,-,X,12500",
                            "45,2100,12345,12600,15,OFF,ON,OFF,-12,ON,3,4,OFF,-,X,12500",
                            "fast,2100,12345,12600,15,OFF,ON,OFF,-12,ON,3,D,OFF,-,X,12500"}) {
        cbbsim({"obd", "values", bad}, &refused);
        EXPECT_EQ(refused, 2) << bad;
    }
    // The adapter's values reach the record as given and the stream, five
    // samples a second.
    cbbsim({"obd", "values", "45,2100,12345,12600,15,OFF,ON,OFF,-12,ON,3,D,OFF,-,X,12500"});
    ASSERT_TRUE(wait_until([&] { return status("obd").rfind("SPD 45 RPM 2100", 0) == 0; }, "the adapter's values"));
    EXPECT_EQ(status("obd").find(" -3 "), std::string::npos) << status("obd");
    std::string got = obd_stream_sample();
    EXPECT_NE(got.find(std::string("27102\r\n\0", 8)), std::string::npos) << got;
    EXPECT_EQ(got.compare(0, 13, "$45,2100,1234"), 0) << got;
    EXPECT_EQ(quit(), 0);
}

TEST_F(GpsObdRoad, Model16sGpsLampShowsTheFixAndGoesOutOnSilence)
{
    boot();
    ASSERT_TRUE(wait_recording());
    auto lamp = [&](const char *state) { return status("leds").find(std::string("92 ") + state) != std::string::npos; };
    EXPECT_TRUE(lamp("off"));
    cbbsim({"gps", route()});
    ASSERT_TRUE(wait_until([&] { return lamp("on"); }, "the lamp lit by the fix"));
    cbbsim({"gps", "stop"});
    EXPECT_TRUE(wait_until([&] { return lamp("off"); }, "the lamp out after 5 s of silence", 15000));
    EXPECT_EQ(quit(), 0);
}

} // namespace
