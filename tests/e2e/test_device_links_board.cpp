// Links between the device modules on a running board: what one module
// starts has to reach the module that acts on it.
#include "child_process.h"
#include "http_client.h"
#include "sim_board.h"

#include <unistd.h>

namespace {

enum { kLiveView = 1, kScreenSaver = 4, kMenu = 9 };

class DeviceLinksBoard : public SimBoardTest {
protected:
    std::string tools_log() const { return read_file(root_ + "/sim/tools.log"); }
    bool log_has(const std::string &text) const { return log_of_this_boot().find(text) != std::string::npos; }
    // A drive of nmea_route's epochs appended to the route file.
    void drive(const std::string &route, const std::vector<std::string> &args) const
    {
        std::vector<std::string> argv = {bin_dir() + "/nmea_route"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string part = route + ".part";
        pid_t pid = spawn_in(root_, argv, part);
        ASSERT_EQ(wait_exit(pid, 30000), 0);
        write_file(route, read_file(route) + read_file(part));
    }
};

// The plate reader photographs what stands in front of the car when it
// comes to a stop from driving, also while a continuous clip records.
TEST_F(DeviceLinksBoard, AHardBrakeWhileAContinuousClipRecordsRequestsAStopPhoto)
{
    set_sim("plate_func", "1");
    const std::string route = root_ + "/sim/brake.nmea";
    drive(route, {"--start", "37.5,127.0", "--heading", "0", "--kmh", "40", "--seconds", "8", "--utc",
                  "251215080000"});
    drive(route, {"--start", "37.5008,127.0", "--heading", "0", "--kmh", "0", "--seconds", "20", "--utc",
                  "251215080008"});
    boot();
    ASSERT_TRUE(wait_recording());
    ASSERT_TRUE(wait_until([&] { return log_has("Ulmo Start"); }, "the plate reader's start"));
    cbbsim({"gps", route});
    ASSERT_TRUE(wait_until([&] { return read_file(root_ + "/sim/status/gps").rfind("A speed 40 km/h", 0) == 0; },
                           "driving at 40 km/h"));
    ASSERT_TRUE(wait_until([&] { return log_has("g_req_plate_save=1"); }, "the stop photo request"));
    auto relayed = [&] { return read_file(root_ + "/sim/mcfw.log").find("relay type=14 cmd=5 ") != std::string::npos; };
    EXPECT_TRUE(wait_until(relayed, "the photo request relayed to the plate reader", 15000));
    EXPECT_TRUE(log_has("msg.req_save_countF 3"));
}

// A clock step from GPS holds shock events off for 400 passes; the next
// hour's fix corrects a clock that drifted meanwhile.
TEST_F(DeviceLinksBoard, NoEventDuringTheHoldOffAfterAGpsClockStepAndTheHourlyCorrectionLater)
{
    // 17:58 local time (UTC+9): the fix at 17:59:00 asks for the hourly sync.
    const std::string route = root_ + "/sim/hour.nmea";
    drive(route, {"--start", "37.5,127.0", "--kmh", "30", "--seconds", "150", "--utc", "251215085800"});
    boot();
    ASSERT_TRUE(wait_recording());
    const std::string sent = "[EVENT]>>bEventOn";
    auto rtc_writes = [this] { return count_of(tools_log(), "hwclock -uw"); };
    cbbsim({"gps", route});
    ASSERT_TRUE(wait_until([&] { return rtc_writes() == 1; }, "the clock set from GPS"));
    int events = count_of(log_of_this_boot(), sent);
    int triggers = count_of(log_of_this_boot(), "nDiffValueX");
    cbbsim({"shock", "2.5"});
    ASSERT_TRUE(wait_until([&] { return count_of(log_of_this_boot(), "nDiffValueX") > triggers; }, "the shock seen",
                           10000));
    usleep(3000 * 1000);
    EXPECT_EQ(count_of(log_of_this_boot(), sent), events) << "an event during the hold-off";
    // After the hold-off (400 passes, 20 s or more) a shock is an event again.
    bool again = false;
    for (int tries = 0; tries < 20 && !again; ++tries) {
        cbbsim({"shock", "2.5"});
        usleep(4000 * 1000);
        again = count_of(log_of_this_boot(), sent) > events;
    }
    EXPECT_TRUE(again) << "no event after the hold-off";

    // The board clock drifts two hours ahead; the 17:59 fix brings it back.
    long offset = atol(read_file(root_ + "/sim/clock_offset").c_str());
    set_sim("clock_offset", std::to_string(offset + 7200000L));
    EXPECT_TRUE(wait_until([&] { return rtc_writes() == 2; }, "the hourly correction", 120000));
    EXPECT_LT(labs(atol(read_file(root_ + "/sim/clock_offset").c_str()) - offset), 600000L)
        << "the clock back at GPS time";
}

// A GPIO driver that fails the DC input's reads leaves the board recording:
// no reading is not a lost supply, neither for the power-down nor for the
// screen's status record (its power state stays "supply present").
TEST_F(DeviceLinksBoard, AFailedDcPinReadDoesNotPowerTheBoardOff)
{
    const std::string route = root_ + "/sim/fix.nmea";
    drive(route, {"--start", "37.5,127.0", "--kmh", "30", "--seconds", "60", "--utc", "251215080000"});
    boot();
    ASSERT_TRUE(wait_recording());
    std::string out = cbbsim({"gpio-fault", "111", "on"});
    ASSERT_NE(out.find("GPIO input 111: reads fail"), std::string::npos) << out;
    // Several clips of 2 s: far more than the 20 passes of a lost supply.
    size_t before = clips(0, "AlwaysMovie").size();
    EXPECT_TRUE(wait_until([&] { return clips(0, "AlwaysMovie").size() >= before + 4; }, "recording going on"));
    EXPECT_EQ(log_of_this_boot().find("dc_unplug_cnt="), std::string::npos) << "counted as DC gone";
    // A fix changes the status record, which is sent again (command 113):
    // GPS state 1 and power state 0 in its word 13.
    cbbsim({"gps", route});
    auto last_osd_word13 = [this] {
        std::string log = read_file(root_ + "/sim/mcfw.log");
        size_t at = log.rfind("cmd=113 ");
        if (at == std::string::npos)
            return -1L;
        std::string data = log.substr(log.find("data=", at) + 5);
        data = data.substr(0, data.find('\n'));
        for (int i = 0; i < 13 && !data.empty(); ++i)
            data = data.find(',') == std::string::npos ? "" : data.substr(data.find(',') + 1);
        return data.empty() ? -1L : strtol(data.c_str(), nullptr, 10);
    };
    ASSERT_TRUE(wait_until([&] { return ((last_osd_word13() >> 24) & 0xFF) == 1; }, "the fix in the status record"));
    EXPECT_EQ((last_osd_word13() >> 16) & 0xFF, 0) << "power state";
    EXPECT_EQ(read_file(root_ + "/sim/reboot.log").find("PowerOffSrv"), std::string::npos);
    EXPECT_EQ(boots(), 1);
    cbbsim({"gpio-fault", "111", "off"});
    EXPECT_EQ(quit(), 0);
}

// A card put into a board that started without one: both writes of the
// card-slot control register go through the board's register tool, then
// the board restarts.
TEST_F(DeviceLinksBoard, ACardInsertionWritesBothSlotRegistersBeforeTheReboot)
{
    std::string out = cbbsim({"card", "remove", "0"});
    ASSERT_NE(out.find("card 0 removed"), std::string::npos) << out;
    boot();
    ASSERT_TRUE(wait_until([&] { return read_file(root_ + "/sim/status/indicator").rfind("mode 5,", 0) == 0; },
                           "the no-card indicator"));
    cbbsim({"card", "insert", "0"});
    ASSERT_TRUE(wait_until([&] { return boots() == 2; }, "the restart after the insertion"));
    const std::string tools = tools_log();
    size_t first = tools.find("mem_rdwr.out --wr 0x481AE13C 0x00202700");
    size_t second = tools.find("mem_rdwr.out --wr 0x481AE13C 0x00022700");
    ASSERT_NE(first, std::string::npos) << tools;
    ASSERT_NE(second, std::string::npos) << tools;
    EXPECT_LT(first, second);
    EXPECT_NE(tools.find("umount", second), std::string::npos) << "the reboot's unmount after the writes";
    EXPECT_TRUE(wait_recording());
}

// A board started without its SD card whose card-detect input the driver
// fails to read: no reading is no insertion, so it is not restarted; a card
// put in once the input reads again restarts it as before.
TEST_F(DeviceLinksBoard, AFailedCardSlotReadDoesNotRestartABoardWithoutItsCard)
{
    cbbsim({"card", "remove", "0"});
    boot();
    ASSERT_TRUE(wait_until([&] { return read_file(root_ + "/sim/status/indicator").rfind("mode 5,", 0) == 0; },
                           "the no-card indicator"));
    std::string out = cbbsim({"gpio-fault", "34", "on"}); // the SD slot of model 16
    ASSERT_NE(out.find("GPIO input 34: reads fail"), std::string::npos) << out;
    // Every pass keeps the watchdog alive: 200 passes with the slot failing.
    auto keepalives = [this] { return count_of(read_file(root_ + "/sim/watchdog.log"), " keepalive"); };
    const int from = keepalives();
    ASSERT_TRUE(wait_until([&] { return keepalives() > from + 200 || boots() > 1; }, "200 passes"));
    EXPECT_EQ(count_of(read_file(root_ + "/sim/reboot.log"), "reboot pid="), 0) << read_file(root_ + "/sim/reboot.log");
    EXPECT_EQ(boots(), 1);
    cbbsim({"gpio-fault", "34", "off"});
    cbbsim({"card", "insert", "0"});
    EXPECT_TRUE(wait_until([&] { return boots() == 2; }, "the restart after the insertion"));
}

// The phone's OBD stream is bound to the access point, which each switch-on
// makes anew: the stream listens again then (on the simulated board: on the
// port sim/obd_port names at that time).
TEST_F(DeviceLinksBoard, TheObdStreamListensAgainWhenTheAccessPointComesUp)
{
    auto listening = [this] { return read_file(root_ + "/sim/status/obd_stream"); };
    set_sim("obd_port", "0"); // any free port
    boot();
    ASSERT_TRUE(wait_recording());
    ASSERT_TRUE(wait_until([&] { return listening().rfind("listening on port ", 0) == 0; }, "the OBD stream"));
    const std::string before = listening();
    int next = free_loopback_port();
    ASSERT_GT(next, 0);
    set_sim("obd_port", std::to_string(next));
    cbbsim({"key", "key2"});
    ASSERT_TRUE(wait_until([this] { return pid_of("hostapd") > 0; }, "the access point"));
    const std::string again = "listening on port " + std::to_string(next) + "\n";
    ASSERT_TRUE(wait_until([&] { return listening() == again; }, "the stream listening again", 30000)) << before;
    std::string got = obd_stream_sample();
    EXPECT_NE(got.find(std::string("\r\n\0", 3)), std::string::npos) << got;
    EXPECT_EQ(quit(), 0);
}

// The home tap of a woken live view opens the menu, switches the access
// point off and, as every tap, holds shocks off for 2.5 s: a shock in that
// time still gives its clip and the GUI its event status.
TEST_F(DeviceLinksBoard, AShockWhileTheAccessPointGoesOffGivesItsEventClip)
{
    unsetenv("DISPLAY");
    ASSERT_TRUE(boot_to_live_view(19));
    ASSERT_TRUE(wait_pool_recording());
    ASSERT_TRUE(at_screen(kScreenSaver, "the screen saver of an idle live view", 90000));
    touch(240, 136);
    ASSERT_TRUE(at_screen(kLiveView, "the live view after a touch"));
    const size_t before = closed_pool_clips(1, "eventF").size();
    const int notices = count_of(read_file(root_ + "/sim/dashgui.log"), "GUI_REC_TYPE = 2");
    const int offs = count_of(log_of_this_boot(), "WiFi Off");
    touch(50, 40); // home
    ASSERT_TRUE(at_screen(kMenu, "the menu"));
    ASSERT_TRUE(wait_until([&] { return count_of(log_of_this_boot(), "WiFi Off") > offs; }, "the Wi-Fi switch-off",
                           10000));
    std::string out = cbbsim({"shock", "2.5"});
    ASSERT_NE(out.find("shock of 2.50 g"), std::string::npos) << out;
    EXPECT_TRUE(wait_until([&] { return closed_pool_clips(1, "eventF").size() > before; }, "the shock's event clip"));
    EXPECT_GT(count_of(read_file(root_ + "/sim/dashgui.log"), "GUI_REC_TYPE = 2"), notices)
        << "the event status at the GUI";
}

} // namespace
