// Links between the device modules on a running board: what one module
// starts has to reach the module that acts on it.
#include "sim_board.h"

#include <unistd.h>

namespace {

enum { kLiveView = 1, kScreenSaver = 4, kMenu = 9 };

class DeviceLinksBoard : public SimBoardTest {
protected:
    std::string tools_log() const { return read_file(root_ + "/sim/tools.log"); }
};

// The menu opened from a woken live view switches the access point off; a
// shock in the seconds that takes still gives its clip and its notice.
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
    EXPECT_GT(count_of(read_file(root_ + "/sim/dashgui.log"), "GUI_REC_TYPE = 2"), notices) << "the event status at the GUI";
}

} // namespace
