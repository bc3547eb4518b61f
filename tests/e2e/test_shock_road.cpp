// A shock on a running model 19 (panel, Wi-Fi, rear camera, format-free
// cards) followed through all five programs: the daemon records one event
// clip per camera, the GUI's clip list and zntserver's list show them, the
// phone downloads them byte for byte, the player plays one, and platescan
// photographs the plate the front camera sees and logs its text.
#include "http_client.h"
#include "sim_board.h"

#include <algorithm>
#include <dirent.h>
#include <sstream>

namespace {

const int kModel = 19;
const char *const kPlate = "12가3456";
// Model 19's 480x272 screens.
const int kLive = 1, kMenu = 9, kList = 10, kPlayback = 11;

class ShockRoad : public SimBoardTest {
protected:
    void SetUp() override
    {
        SimBoardTest::SetUp();
        lay_out_model(kModel);
        set_sim("plate_func", "1");
        cbbsim({"camera-plate", kPlate});
    }
    // The event clips on the microSD card, both closed.
    std::vector<std::string> closed_events() const
    {
        std::vector<std::string> out = closed_clips(1, "EventMovie", 'F');
        for (const std::string &r : closed_clips(1, "EventMovie", 'R'))
            out.push_back(r);
        return out;
    }
};

bool contains(const std::vector<std::string> &v, const std::string &s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(ShockRoad, AnEventClipReachesTheListsTheDownloadThePlayerAndThePlateLog)
{
    boot_offscreen();
    // The first start prepares the pools and restarts once.
    ASSERT_TRUE(wait_recording(120000));
    EXPECT_EQ(boots(), 2);
    ASSERT_GT(http_port(), 0);
    std::string out = cbbsim({"shock", "2.5"});
    ASSERT_NE(out.find("shock of 2.50 g"), std::string::npos) << out;
    ASSERT_TRUE(wait_until([&] { return closed_events().size() == 2; }, "an event clip per camera"));
    const std::string front = closed_events()[0], rear = closed_events()[1];
    const std::string fname = base_name(front), rname = base_name(rear);
    EXPECT_EQ(fname.compare(0, 6, "event_"), 0) << fname;
    // Format-free: the clips were recorded into pool files, which became them.
    EXPECT_TRUE(clip_frames(front).complete);
    EXPECT_GT(clip_frames(front).frames, 0);

    // zntserver's list within seconds, and a byte-identical download.
    ASSERT_TRUE(wait_until([&] { return contains(http_clip_list(), fname) && contains(http_clip_list(), rname); },
                           "the event clips in zntserver's list", 15000));
    for (const std::string &clip : {front, rear}) {
        std::string reply = http_get(http_port(), "/microsd/EventMovie/" + base_name(clip));
        EXPECT_NE(reply.find(" 200 "), std::string::npos) << reply.substr(0, 200);
        EXPECT_TRUE(http_body(reply) == read_file(clip)) << base_name(clip) << " differs from the card's";
    }

    // The plate in the front camera's frames: a photo and its text in the log.
    ASSERT_TRUE(wait_until([&] { return read_file(bp("/mnt/mmc2/Photo/plate.txt")).find(kPlate) != std::string::npos; },
                           "the plate in the plate log"));
    bool photo = false;
    if (DIR *d = opendir(bp("/mnt/mmc2/Photo").c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            photo |= n.compare(0, 6, "photo_") == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".jpg") == 0;
        }
        closedir(d);
    }
    EXPECT_TRUE(photo) << "no plate photo in mnt/mmc2/Photo";

    // The GUI: live view, menu, clip list, event tab, the first row plays.
    ASSERT_TRUE(touch_to(50, 40, kMenu));
    ASSERT_TRUE(touch_to(100, 150, kList)); // leaving the live view waits for the recording to stop
    ASSERT_TRUE(touch_to(258, 34, kList));
    ASSERT_TRUE(wait_until([&] { return gui_line("list").compare(0, 10, "kind=event") == 0; }, "the event tab", 10000));
    std::string rows = gui_line("list");
    EXPECT_NE(rows.find(fname), std::string::npos) << rows;
    EXPECT_NE(rows.find(rname), std::string::npos) << rows;
    std::string first = rows.substr(rows.find("rows=") + 5);
    first = first.substr(0, first.find(','));
    ASSERT_TRUE(touch_to(250, 84, kPlayback));
    EXPECT_TRUE(wait_until(
        [&] {
            std::string log = read_file(root_ + "/sim/mcfw.log");
            return log.find("play /mnt/mmc2/EventMovie/" + first) != std::string::npos &&
                   log.find("playback running") != std::string::npos;
        },
        "the clip playing", 15000));
    EXPECT_NE(gui_mode(), kLive);
    EXPECT_EQ(quit(), 0);
}

} // namespace
