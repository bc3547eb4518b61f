// A clip played on the running board from the touch screen: dashgui's clip
// list and player, recorderd's playback commands, the media framework's
// stand-in playing the clip and its notices back through the daemon to the
// player. Model 19 has the panel; its first boot prepares the format-free
// pools and restarts once.
#include "sim_board.h"

#include <fstream>
#include <unistd.h>

namespace {

// Screens of dashgui (gui-state's mode).
enum { kLiveView = 1, kScreenSaver = 4, kMenu = 9, kList = 10, kPlayer = 11 };

struct Point {
    int x = -1, y = -1;
};

class PlaybackBoard : public SimBoardTest {
protected:
    // The middle of a picture of the generated skin (its X, Y, WID, HEI in
    // the skin's config.ini), where a finger taps it.
    Point skin_centre(const std::string &section, const std::string &name) const
    {
        std::ifstream in(root_ + "/opt/cbb/config.ini");
        std::string line, at;
        int x = -1, y = -1, w = 0, h = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                at = line;
                continue;
            }
            if (at != "[" + section + "]" || line.compare(0, name.size() + 1, name + ".") != 0)
                continue;
            const size_t eq = line.find('=');
            const std::string key = line.substr(name.size() + 1, eq - name.size() - 1);
            const int v = eq == std::string::npos ? 0 : atoi(line.c_str() + eq + 1);
            if (key == "X")
                x = v;
            else if (key == "Y")
                y = v;
            else if (key == "WID")
                w = v;
            else if (key == "HEI")
                h = v;
        }
        EXPECT_TRUE(x >= 0 && y >= 0) << name << " not in the skin";
        return {x + w / 2, y + h / 2};
    }
    std::string sim_file(const char *name) const { return read_file(root_ + "/sim/" + name); }
    bool in_file(const char *name, const std::string &text) const
    {
        return sim_file(name).find(text) != std::string::npos;
    }
    int count_in(const char *name, const std::string &text) const { return count_of(sim_file(name), text); }
    // The row of the open clip list that holds a clip, or -1.
    int list_row(const std::string &clip) const
    {
        std::string line = gui_line("list"), name = base_name(clip);
        size_t at = line.find("rows=");
        if (at == std::string::npos)
            return -1;
        std::string rows = "," + line.substr(at + 5) + ",";
        size_t hit = rows.find("," + name + ",");
        if (hit == std::string::npos)
            return -1;
        // The commas before the name's own one, less the leading one.
        int row = 0;
        for (size_t i = 0; i < hit; i++)
            row += rows[i] == ',';
        return row;
    }
    // From the live view (or the screen saver that may cover it) to the menu.
    bool open_menu() const
    {
        const Point home = skin_centre("preview", "home");
        for (int tries = 0; tries < 60; ++tries) {
            int mode = gui_mode();
            if (mode == kMenu)
                return true;
            if (mode == kScreenSaver)
                touch(240, 136);
            else if (mode == kLiveView)
                touch(home.x, home.y);
            usleep(1000 * 1000);
        }
        ADD_FAILURE() << "no menu from the live view";
        return false;
    }
};

TEST_F(PlaybackBoard, ClipListPlaysAClipPausesResumesAndReturns)
{
    ASSERT_TRUE(boot_to_live_view(19));

    std::string clip = cbbsim({"clip", "always", "60"});
    ASSERT_NE(clip.find("/mnt/mmc/AlwaysMovie/alwa_"), std::string::npos) << clip;
    clip = clip.substr(0, clip.find('\n'));

    // The clip-list tile stops recording, then lists the always folder.
    ASSERT_TRUE(open_menu());
    touch(100, 150);
    ASSERT_TRUE(at_screen(kList, "the clip list"));
    EXPECT_TRUE(in_file("recorderd.log", "SYS_MSG_VIDEO_REC_STOP"));

    // Its row plays it. The continuous clips closed by the stop come first
    // once the list has taken them in: its rows stay the same for a while.
    int row = -1, same = 0;
    std::string seen;
    ASSERT_TRUE(wait_until(
        [&] {
            std::string now = gui_line("list");
            same = now == seen ? same + 1 : 0;
            seen = now;
            return same >= 10 && (row = list_row(clip)) >= 0;
        },
        "the clip on the list's settled first page", 20000))
        << gui_line("list");
    touch(250, 70 + 31 * row + 14);
    ASSERT_TRUE(wait_until([&] { return in_file("mcfw.log", "play " + clip + "\n"); }, "the framework playing the clip"))
        << clip << " in row " << row << " of " << seen;
    ASSERT_TRUE(wait_until([&] { return in_file("mcfw.log", "playback running"); }, "playback running"));
    ASSERT_TRUE(at_screen(kPlayer, "the player"));
    EXPECT_TRUE(in_file("recorderd.log", "SYS_MSG_SET_VIDEO_PLAY_OPEN"));
    EXPECT_TRUE(in_file("recorderd.log", "playback status=(2)"));

    // The control board hides while it plays; a tap brings it back, the
    // next one on play/pause pauses.
    ASSERT_TRUE(wait_until([&] { return in_file("dashgui.log", "slotMenuDisplayOff"); }, "the board hidden", 15000));
    touch(200, 240);
    usleep(500 * 1000);
    touch(200, 240);
    ASSERT_TRUE(wait_until([&] { return in_file("mcfw.log", "playback paused"); }, "the pause"));
    ASSERT_TRUE(wait_until([&] { return in_file("dashgui.log", "handlePlayback] GUI_PLAY_STATE_PAUSED"); },
                           "the paused notice in the player"));

    touch(200, 240);
    ASSERT_TRUE(wait_until([&] { return count_in("mcfw.log", "playback running") == 2; }, "the resume"));
    EXPECT_TRUE(in_file("recorderd.log", "SYS_MSG_SET_VIDEO_PLAY_RESUME"));

    // Back to the list: pause, stop, close.
    touch(360, 240);
    ASSERT_TRUE(at_screen(kList, "the list again"));
    ASSERT_TRUE(wait_until([&] { return in_file("recorderd.log", "SYS_MSG_SET_VIDEO_PLAY_CLOSE"); }, "the close"));
    EXPECT_TRUE(in_file("mcfw.log", "playback stopped"));

    // Leaving the list restarts recording and shows the menu.
    const Point back = skin_centre("playlist", "list.back");
    touch(back.x, back.y);
    ASSERT_TRUE(at_screen(kMenu, "the menu after the list", 40000));
    EXPECT_TRUE(in_file("recorderd.log", "SYS_MSG_VIDEO_REC_START"));
    EXPECT_TRUE(wait_until([&] { return in_file("recorderd.log", "CBB_IF_TYPE_PLAYBACK_EXIT"); }, "leaving playback"));
    EXPECT_EQ(quit(), 0);
}

} // namespace
