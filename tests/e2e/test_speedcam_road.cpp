// A drive past a speed camera on a running model 19, from the GPS receiver
// and the OBD adapter through the daemon to the GUI and the phone's OBD
// stream: the live view shows the fix with the adapter's speed and trip
// distance, the camera's alert prompt plays, and the clock follows GPS time.
#include "child_process.h"
#include "sim_board.h"

namespace {

const int kModel = 19;

class SpeedCamRoad : public SimBoardTest {
protected:
    void SetUp() override
    {
        SimBoardTest::SetUp();
        lay_out_model(kModel);
        set_sim("obd_port", "0");
    }
    // 80 km/h northwards from about 220 m before the alert point of the
    // layout's 60 km/h camera (37.4 N 127.1 E, camera 500 m on), on
    // 15 Dec 2025 from 08:00 UTC.
    std::string write_route() const
    {
        std::string route = root_ + "/sim/route.nmea";
        pid_t pid = spawn_in(root_,
                             {bin_dir() + "/nmea_route", "--start", "37.398,127.1", "--heading", "0", "--kmh", "80",
                              "--seconds", "90", "--utc", "251215080000"},
                             route);
        EXPECT_EQ(wait_exit(pid, 30000), 0);
        return route;
    }
    std::string live() const { return gui_line("live"); }
};

TEST_F(SpeedCamRoad, SpeedDistanceAlertAndClockFollowTheDrive)
{
    const std::string route = write_route();
    boot_offscreen();
    ASSERT_TRUE(wait_recording(120000));
    // The car's adapter reports 80 km/h and 12.345 km; on this model it also
    // relays the GPS receiver.
    cbbsim({"obd", "values", "80,2500,12345,12600,15,OFF,ON,OFF,-12,ON,3,D,OFF,-,X,12500"});
    cbbsim({"gps", route});

    // The live view: a fix, the adapter's speed and trip distance, and the
    // clock in GPS local time (UTC+9 by default).
    ASSERT_TRUE(wait_until([&] { return live().find("[A] 80Km/h 12.3Km") != std::string::npos; },
                           "the fix, speed and distance on the live view"));
    EXPECT_TRUE(wait_until([&] { return live().compare(0, 14, "2025.12.15 17:") == 0; }, "GPS time on the live view", 15000))
        << live();
    EXPECT_TRUE(wait_until([&] { return read_file(root_ + "/sim/tools.log").find("hwclock -uw") != std::string::npos; },
                           "the RTC written from GPS time"));
    std::string sample = obd_stream_sample();
    EXPECT_EQ(sample.compare(0, 15, "$80,2500,12345,"), 0) << sample;

    // The camera's alert: the warning at the GPS speed and its prompt played.
    ASSERT_TRUE(wait_until(
        [&] {
            return log_of_this_boot().find("Warning Alarm !! : nKindCode = 1, nSubCode = 0, limit Speed = 60, cur "
                                           "Speed = 80") != std::string::npos;
        },
        "the speed camera's warning"));
    EXPECT_TRUE(wait_until([&] { return read_file(root_ + "/sim/voice.log").find(" /opt/cbb/voice/ongps/") != std::string::npos; },
                           "the alert prompt in the voice log", 10000));
    EXPECT_NE(read_file(root_ + "/sim/voice.log").find("2025-12-15 17:"), std::string::npos)
        << "prompts stamped in GPS time:\n" << read_file(root_ + "/sim/voice.log");

    // The drive goes on: new values reach the live view and the stream.
    cbbsim({"obd", "values", "82,2600,12845,12600,15,OFF,ON,OFF,-12,ON,3,D,OFF,-,X,12500"});
    EXPECT_TRUE(wait_until([&] { return live().find("82Km/h 12.8Km") != std::string::npos; }, "the new values on the live view"));
    sample = obd_stream_sample();
    EXPECT_EQ(sample.compare(0, 15, "$82,2600,12845,"), 0) << sample;
    EXPECT_EQ(quit(), 0);
}

} // namespace
