// The LCD panel and the rear cameras on a running board: the decoder camera
// locks before the media framework starts, cbbsim's LCD request switches the
// panel on over SPI with the model's backlight timer, the UART camera comes
// up through the serial stand-in and its LED follows the recording; switched
// off for parking, it is told its LED again when it comes back. No host I2C
// or SPI device is involved.
#include "sim_board.h"

#include <sstream>

namespace {

class LcdRearBoard : public SimBoardTest {
protected:
    std::vector<std::string> lines(const char *name) const
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(root_ + "/sim/" + name));
        std::string l;
        while (std::getline(in, l))
            out.push_back(l);
        return out;
    }
    bool logged(const char *text) const { return daemon_log().find(text) != std::string::npos; }
    bool has_line(const char *name, const std::string &want) const { return line_count(name, want) > 0; }
    int line_count(const char *name, const std::string &want) const
    {
        int n = 0;
        for (const std::string &l : lines(name))
            n += l == want;
        return n;
    }
};

TEST_F(LcdRearBoard, DecoderCameraLocksAndTheLcdSwitchesOn)
{
    Layout l;
    l.model = 22;
    lay_out(l);
    boot();
    ASSERT_TRUE(wait_until([&] { return logged("TP2825 g_tp2825_locked  count="); }, "start-up saw the lock"));
    EXPECT_TRUE(logged("detection chip"));
    EXPECT_TRUE(logged("FLAG_LOCKED ==> OK !!!"));
    ASSERT_TRUE(wait_until([&] { return logged("PWM Disable"); }, "the start-up switch-off"));
    cbbsim({"lcd", "on"});
    ASSERT_TRUE(wait_until([&] { return has_line("regs.log", "w32 0x48042038 0x00001873"); }, "the timer started"));
    EXPECT_TRUE(has_line("regs.log", "w32 0x48042040 0xfffffc00"));
    std::vector<std::string> spi = lines("spi.log");
    ASSERT_GT(spi.size(), 3u);
    EXPECT_EQ(spi[0], "0x7020") << "LG4573B, start-byte protocol";
    EXPECT_EQ(spi[3], "0x7270");
    EXPECT_EQ(quit(), 0);
}

TEST_F(LcdRearBoard, UartCameraComesUp)
{
    Layout l;
    l.model = 2;
    lay_out(l);
    boot();
    ASSERT_TRUE(wait_until([&] { return logged("RearCamError=0 / RearCamInitialComplete=1"); }, "the UART camera"));
    EXPECT_TRUE(logged("RxRearCamID=0x31"));
    EXPECT_TRUE(has_line("regs.log", "w8 0x48140bfc 0x00000020"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(LcdRearBoard, TheUartCamerasLedShowsAnEventAndComesBackOn)
{
    lay_out_model(2);
    boot_offscreen();
    ASSERT_TRUE(wait_recording(150000));
    EXPECT_TRUE(lines("rear_led.log").empty()) << "driving: the camera's own start state";
    std::string out = cbbsim({"shock", "2.5"});
    ASSERT_NE(out.find("shock of 2.50 g"), std::string::npos) << out;
    ASSERT_TRUE(wait_until([&] { return has_line("rear_led.log", "5 event"); }, "the event LED command"));
    ASSERT_TRUE(wait_until([&] { return read_file(root_ + "/sim/rear_led") == "3 on\n"; }, "back on after the clip"));
    std::vector<std::string> seen = lines("rear_led.log");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "5 event");
    EXPECT_EQ(seen.back(), "3 on");
    EXPECT_EQ(quit(), 0);
}

// The camera comes up with its own LED on. With the rear LED set off and the
// camera switched off while parked, the engine's start brings it up again and
// the daemon has to repeat "off": the camera forgot it with its power.
TEST_F(LcdRearBoard, TheUartCameraIsToldItsLedAgainWhenItComesBackFromParking)
{
    lay_out_model(2);
    boot_offscreen();
    ASSERT_TRUE(wait_recording(150000));
    ASSERT_EQ(quit(), 0);
    ASSERT_NO_FATAL_FAILURE(edit_settings([](CONFIG_DATA &c) {
        c.ledoff_rear = 1;
        c.parking_rear_off = 1;
    }));
    boot_offscreen();
    ASSERT_TRUE(wait_recording(150000));
    ASSERT_TRUE(wait_until([&] { return line_count("rear_led.log", "2 off") == 1; }, "the LED set off at start"));

    // The pin mux of the camera's port set off (a restart of the board does it too).
    const std::string camera_off = "w8 0x48140bfc 0x00000001";
    const int offs = line_count("regs.log", camera_off);
    cbbsim({"engine", "off"});
    ASSERT_TRUE(wait_until([&] { return log_of_this_boot().find("PARKING MODE") != std::string::npos; },
                           "parking after the engine stopped"));
    ASSERT_TRUE(
        wait_until([&] { return line_count("regs.log", camera_off) > offs; }, "the camera switched off for parking"));
    EXPECT_EQ(line_count("rear_led.log", "2 off"), 1) << "nothing told to a camera that is off";

    cbbsim({"engine", "on"});
    ASSERT_TRUE(wait_until([&] { return log_of_this_boot().find("NORMAL MODE") != std::string::npos; },
                           "driving after the engine started"));
    ASSERT_TRUE(wait_until([&] { return count_of(log_of_this_boot(), "RearCamInitialComplete=1") == 2; },
                           "the camera up again"));
    EXPECT_NE(log_of_this_boot().find("ReStart_rearcaminit"), std::string::npos) << "brought up by its restart";
    ASSERT_TRUE(wait_until([&] { return line_count("rear_led.log", "2 off") == 2; }, "the LED set off again"));
    EXPECT_EQ(lines("rear_led.log").size(), 2u) << read_file(root_ + "/sim/rear_led.log");
    EXPECT_EQ(quit(), 0);
}

} // namespace

namespace {

// The zoom camera of model 28 on a running board: a shock reaches the
// framework as state word 5 and the OSD record's camera byte 0xFF, and the
// zoom the framework reports comes back in that byte.
class ZoomCameraBoard : public SimBoardTest {
protected:
    // The data words of the framework's log lines of a command.
    std::vector<std::string> sent(int cmd) const
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(root_ + "/sim/mcfw.log"));
        std::string l, head = "cmd=" + std::to_string(cmd) + " ";
        while (std::getline(in, l))
            if (l.compare(0, head.size(), head) == 0)
                out.push_back(l.substr(l.find("data=") + 5));
        return out;
    }
    // Byte 2 of word 14 (the camera byte) of the last OSD-info record, -1 none.
    int camera_byte() const
    {
        std::vector<std::string> recs = sent(113);
        if (recs.empty())
            return -1;
        std::istringstream in(recs.back());
        std::string w;
        for (int i = 0; i <= 14 && std::getline(in, w, ','); ++i) {
            if (i == 14)
                return (int)((strtol(w.c_str(), nullptr, 10) >> 16) & 0xFF);
        }
        return 0;
    }
    bool has_word(int word) const
    {
        for (const std::string &d : sent(81))
            if (d == std::to_string(word))
                return true;
        return false;
    }
};

TEST_F(ZoomCameraBoard, AShockReachesTheFrameworkAsStateWordFiveAndTheZoomComesBack)
{
    lay_out_model(28);
    set_sim("mcfw_zoom", "4");
    boot_offscreen();
    ASSERT_TRUE(wait_recording(150000));
    ASSERT_TRUE(wait_until([&] { return (camera_byte() & 0x0F) == 4; }, "the zoom in the camera byte"));
    std::string out = cbbsim({"shock", "2.5"});
    ASSERT_NE(out.find("shock of 2.50 g"), std::string::npos) << out;
    ASSERT_TRUE(wait_until([&] { return has_word(5); }, "state word 5 for the big shock"));
    EXPECT_TRUE(wait_until([&] { return camera_byte() == 0xFF; }, "the camera byte of a big shock", 5000));
    EXPECT_EQ(quit(), 0);
}

} // namespace
