// The board records as a driver sees it: continuous clips that follow each
// other without a lost frame, a shock that makes one event clip, and the
// daemon's own quit that leaves nothing running.
#include "sim_board.h"

#include "board_view.h"
#include "child_process.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sys/msg.h>
#include <sys/shm.h>

namespace {

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Seconds of a clip name's stamp ("alwa_20261228_112237_F.avi"), -1 when
// the name has none.
long clip_second(const std::string &path)
{
    std::tm t{};
    const std::string n = base_name(path);
    const size_t at = n.find('_');
    if (at == std::string::npos || !strptime(n.c_str() + at + 1, "%Y%m%d_%H%M%S", &t))
        return -1;
    return long(timegm(&t));
}

using RecordingRoad = SimBoardTest;

TEST_F(RecordingRoad, ContinuousClipsRollOverAndTheQuitLeavesNothingRunning)
{
    boot();
    ASSERT_TRUE(wait_recording());
    ASSERT_TRUE(wait_until([this] { return closed_clips(0, "AlwaysMovie", 'F').size() >= 3; },
                           "three closed continuous clips"));
    std::vector<std::string> front = closed_clips(0, "AlwaysMovie", 'F');
    const std::regex name("alwa_[0-9]{8}_[0-9]{6}_F\\.avi");
    // Rear clips up to the last front clip's time: a later one cannot stand
    // in for a missing pair.
    const long last = clip_second(front.back());
    std::vector<long> rear;
    for (const std::string &c : clips(0, "AlwaysMovie"))
        if (c.size() > 6 && c.compare(c.size() - 6, 6, "_R.avi") == 0 && clip_second(c) <= last + 1)
            rear.push_back(clip_second(c));
    for (const std::string &c : front) {
        EXPECT_TRUE(std::regex_match(base_name(c), name)) << c;
        EXPECT_EQ(clip_frames(c).channel, 0);
        // The rear camera's clip of the same time, each its own: a camera's
        // next clip is named when its own writer closes the last one, so on
        // a loaded host the rear's stamp can lie a second off the front's.
        const long t = clip_second(c);
        const auto it = std::find_if(rear.begin(), rear.end(), [t](long r) { return r >= 0 && std::labs(r - t) <= 1; });
        EXPECT_NE(it, rear.end()) << c << " has no rear clip of its time";
        if (it != rear.end())
            rear.erase(it);
    }
    expect_no_lost_frame(front);
    EXPECT_NE(cbbsim({"state"}).find("recording: continuous"), std::string::npos);

    int status = quit();
    ASSERT_NE(status, -1) << "the simulator did not end after the quit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string log = daemon_log();
    EXPECT_NE(log.find("GoodBye Block-Box"), std::string::npos);
    EXPECT_NE(log.find("CORVANE BlackBox Application Exit"), std::string::npos);
    for (const SimProcess &p : sim_processes(root_))
        EXPECT_FALSE(p.alive) << p.name << " still runs";
    EXPECT_LT(msgget(0x36F9, 0), 0);
    EXPECT_LT(shmget(0xC54BE5, 0, 0), 0);
    EXPECT_EQ(access((root_ + "/sim/reboot.log").c_str(), F_OK), -1) << slurp(root_ + "/sim/reboot.log");
}

TEST_F(RecordingRoad, AShockMakesOneEventClipAndContinuousRecordingResumes)
{
    boot();
    ASSERT_TRUE(wait_recording());
    std::string out = cbbsim({"shock", "2.5"});
    EXPECT_NE(out.find("shock of 2.50 g"), std::string::npos) << out;
    // Model 16 files its event clips on the microSD card.
    ASSERT_TRUE(wait_until([this] { return closed_clips(1, "EventMovie", 'F').size() == 1; }, "event clip"));
    std::string event = closed_clips(1, "EventMovie", 'F')[0];
    SimClipFrames ev = clip_frames(event);
    // Continuous recording goes on after the event clip, from its next frame.
    std::string resumed;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const std::string &c : closed_clips(0, "AlwaysMovie", 'F'))
                if (clip_frames(c).first > ev.first)
                    resumed = c;
            return !resumed.empty();
        },
        "continuous clip after the event"));
    EXPECT_LE(clip_frames(resumed).first, ev.last + 1) << base_name(event) << " then " << base_name(resumed);
    EXPECT_EQ(ev.breaks, 0);
    EXPECT_TRUE(wait_until([this] { return sim_daemon_view(root_).shock_armed; }, "shock events armed again"));

    // One shock, one event clip per camera.
    EXPECT_EQ(closed_clips(1, "EventMovie", 'F').size(), 1u);
    EXPECT_EQ(closed_clips(1, "EventMovie", 'R').size(), 1u);
    EXPECT_TRUE(clips(0, "EventMovie").empty());
    std::string log = daemon_log();
    EXPECT_NE(log.find("[Evt_send_cmd_event]evt_type=0x80"), std::string::npos);
    EXPECT_NE(log.find("EVTMGR_ACCEL_COLLISION"), std::string::npos);
    expect_no_lost_frame(closed_clips(0, "AlwaysMovie", 'F') + closed_clips(1, "EventMovie", 'F'));
    expect_no_lost_frame(closed_clips(0, "AlwaysMovie", 'R') + closed_clips(1, "EventMovie", 'R'));
}

} // namespace
