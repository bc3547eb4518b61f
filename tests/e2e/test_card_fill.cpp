// A small card fills up: the storage manager deletes the oldest clips of each
// kind while the kind is over its share of the card, and only those. The
// clips' sizes are the writer's padding (holes), so nothing is written in
// bulk.
#include "sim_board.h"

#include "child_process.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A share of one card from the storage manager's summary at start-up (KB).
long share_kb(const std::string &log, int card, const char *name)
{
    std::string head = "==========mediaNo(" + std::to_string(card) + ")";
    size_t at = log.rfind(head);
    at = at == std::string::npos ? at : log.find(name, at);
    return at == std::string::npos ? -1 : atol(log.c_str() + at + strlen(name));
}

unsigned long long size_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (unsigned long long)st.st_size : 0;
}

// Every clip seen during the run, by kind folder.
struct Seen {
    std::set<std::string> names;
    void add(const std::vector<std::string> &clips)
    {
        for (const std::string &c : clips)
            names.insert(base_name(c));
    }
};

// KB of the clips but for the newest pair (closed after the daemon's last
// count).
unsigned long long kb_but_newest_pair(const std::vector<std::string> &clips)
{
    unsigned long long bytes = 0;
    for (size_t i = 0; i + 2 < clips.size(); ++i)
        bytes += size_of(clips[i]);
    return bytes / 1024;
}

// The clips gone are all older than the clips kept, and the kept ones, but
// for the newest pair (closed after the daemon's last count), fit the share.
void expect_oldest_deleted_within(const Seen &seen, const std::vector<std::string> &kept, long share, const char *kind)
{
    std::set<std::string> left;
    for (const std::string &k : kept)
        left.insert(base_name(k));
    std::vector<std::string> gone;
    for (const std::string &n : seen.names)
        if (!left.count(n))
            gone.push_back(n);
    ASSERT_FALSE(gone.empty()) << "no " << kind << " clip was deleted";
    ASSERT_FALSE(left.empty()) << "every " << kind << " clip was deleted";
    // Each camera has its own list, so the order holds camera by camera.
    for (char side : {'F', 'R'}) {
        auto of_side = [side](const std::string &n) { return n.size() > 5 && n[n.size() - 5] == side; };
        std::string newest_gone, oldest_left;
        for (const std::string &n : gone)
            if (of_side(n))
                newest_gone = std::max(newest_gone, n);
        for (const std::string &n : left)
            if (of_side(n) && (oldest_left.empty() || n < oldest_left))
                oldest_left = n;
        if (!newest_gone.empty() && !oldest_left.empty()) {
            EXPECT_LT(newest_gone, oldest_left) << kind << ": a newer clip went before an older one";
        }
    }
    EXPECT_LE(kb_but_newest_pair(kept), (unsigned long long)share) << kind << " over its share";
}

using CardFill = SimBoardTest;

TEST_F(CardFill, OldestClipsOfEachKindGoWhileTheKindIsOverItsShare)
{
    Layout small;
    small.card_mb = 2100; // about the smallest card the storage rules accept
    small.card2_mb = 2100;
    lay_out(small);
    set_sim("rfc_clip_mb", "150");
    // Event clips of an earlier drive: more than the event share (about 98 %
    // of what the 1 GiB reserve leaves of the microSD card).
    std::vector<std::string> old_events;
    ASSERT_EQ(mkdir(bp("/mnt/mmc2/EventMovie").c_str(), 0755), 0);
    for (const char *t : {"000000", "000100", "000200", "000300"})
        for (const char *side : {"F", "R"}) {
            old_events.push_back(bp("/mnt/mmc2/EventMovie/event_20250101_") + t + "_" + side + ".avi");
            write_file(old_events.back(), "RIFF");
            ASSERT_EQ(truncate(old_events.back().c_str(), 200 << 20), 0);
        }
    boot();
    ASSERT_TRUE(wait_recording());
    std::string log = daemon_log();
    long always_share = share_kb(log, 0, "[ALWYASMAX   ]"), event_share = share_kb(log, 1, "[EVENTMAX    ]");
    ASSERT_GT(always_share, 0) << "no share in the storage summary";
    ASSERT_GT(event_share, 0);

    Seen always, events;
    events.add(old_events);
    std::string first_always = clips(0, "AlwaysMovie").front();
    ASSERT_TRUE(wait_until(
        [&] {
            always.add(clips(0, "AlwaysMovie"));
            return access(first_always.c_str(), F_OK) != 0;
        },
        "deletion of the first continuous clip"));
    // The event clips of an earlier drive filled the microSD card's event
    // share; a new one takes the place of the oldest.
    cbbsim({"shock"});
    ASSERT_TRUE(wait_until(
        [&] {
            always.add(clips(0, "AlwaysMovie"));
            events.add(clips(1, "EventMovie"));
            return !closed_clips(1, "EventMovie", 'R').empty();
        },
        "event clip of the shock"));
    EXPECT_NE(access(old_events[0].c_str(), F_OK), 0) << "the oldest event clip was kept";
    // Recording goes on and deletion follows one clip a second behind it: a
    // kind is over its share for a moment after each new clip. Take the card
    // as it stands once the manager has caught up.
    std::vector<std::string> kept_always, kept_events;
    ASSERT_TRUE(wait_until(
        [&] {
            kept_always = clips(0, "AlwaysMovie");
            kept_events = clips(1, "EventMovie");
            always.add(kept_always);
            events.add(kept_events);
            return kb_but_newest_pair(kept_always) <= (unsigned long long)always_share &&
                   kb_but_newest_pair(kept_events) <= (unsigned long long)event_share;
        },
        "each kind within its share"));
    ASSERT_NE(quit(), -1);

    expect_oldest_deleted_within(always, kept_always, always_share, "AlwaysMovie");
    expect_oldest_deleted_within(events, kept_events, event_share, "EventMovie");
    // Each kind pays for itself: no other kind lost a clip.
    EXPECT_TRUE(clips(0, "EventMovie").empty());
    EXPECT_TRUE(clips(1, "AlwaysMovie").empty());
    EXPECT_NE(daemon_log().find("ZNTSERVER_REMOVE_FILE"), std::string::npos);
}

} // namespace
