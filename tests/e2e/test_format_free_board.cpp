// The default model records into its format-free pools: every clip takes its
// clip name in the kind's folder, so the card, the daemon's lists and the
// phone's list show the same clips.
#include "sim_board.h"

#include "http_client.h"

#include <string>

namespace {

TEST_F(SimBoardTest, FormatFreeClipsTakeTheirClipNamesAndShowInThePhonesList)
{
    // Clips long enough, and pools large enough, that no clip is recorded
    // over yet: a clip given back for reuse makes the phone's list rescan
    // the folder, which leaves out the clips of the last 150 s.
    Layout layout;
    layout.model = 19;
    layout.card_mb = 8192;
    lay_out(layout);
    set_sim("rfc_clip_ms", "4000");
    boot_offscreen();
    ASSERT_TRUE(wait_recording(90000));
    int port = http_port();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(wait_until([this] { return closed_clips(0, "AlwaysMovie", 'F').size() >= 2; },
                           "two closed front continuous clips", 30000));

    for (const std::string &c : clips(0, "AlwaysMovie"))
        EXPECT_EQ(base_name(c).rfind("alwa_", 0), 0u) << c;

    cbbsim({"shock"});
    ASSERT_TRUE(wait_until([this] { return closed_clips(1, "EventMovie", 'F').size() == 1; },
                           "an event clip on the microSD card", 30000));
    std::string event = base_name(closed_clips(1, "EventMovie", 'F').front());
    EXPECT_EQ(event.rfind("event_", 0), 0u) << event;

    std::string list;
    EXPECT_TRUE(wait_until(
        [&] {
            list = http_get(port, "/makefilelist.xml");
            return list.find("alwa_") != std::string::npos && list.find(event) != std::string::npos;
        },
        "the clips in the phone's list", 15000))
        << list;
    EXPECT_EQ(list.find("DUMMY"), std::string::npos) << list;
}

} // namespace
