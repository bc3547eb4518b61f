/*
 * Runs a whole simulated board as a child process and watches it from outside, through cbbsim, the
 * daemon's log and the files under root_. SetUp lays out a default tree, a boot method then stores
 * the child's pid in sim_, and a positive sim_ tells TearDown that a board is still to be stopped.
 * Waits go through wait_until, which polls a condition and records the test failure itself at the
 * limit. The log spans several starts, so checks on the present run look only at the part after
 * the last start mark.
 */
#include "sim_board.h"

#include "board_tree.h"
#include "board_view.h"
#include "child_process.h"
#include "http_client.h"
#include "slowdown.h"
#include "msg_util.h"
#include "sys_msg.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <cstring>
#include <signal.h>
#include <sys/msg.h>

namespace {

const char *const kBoardStart = "=== board start";

// Searches from the end, since a restarted board adds its start mark to the same log. Before the
// first mark the result is empty, so a caller's search finds nothing.
std::string log_since_last_boot(const std::string &log)
{
    size_t at = log.rfind(kBoardStart);
    return at == std::string::npos ? std::string() : log.substr(at);
}

} // namespace

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back. For
// "a/b.avi" the slash is at 1 and the name starts at 2.
std::string base_name(const std::string &path) { return path.substr(path.rfind('/') + 1); }

void SimBoardTest::SetUp()
{
    BoardTest::SetUp();
    lay_out(Layout());
}

void SimBoardTest::lay_out(const Layout &layout)
{
    SimTreeOptions opt;
    opt.model = layout.model;
    opt.card_mb[0] = layout.card_mb;
    opt.card_mb[1] = layout.card2_mb;
    opt.manuals = true;
    // A failed ASSERT returns from this function only: the clip length is then not set, and the
    // caller runs on with the failure recorded.
    ASSERT_EQ(sim_layout_tree(root_, opt), 0);
    // Set on every layout, so a test that wants another clip length sets it after its last lay_out
    // call.
    set_sim("rfc_clip_ms", "2000");
}

void SimBoardTest::lay_out_model(int model)
{
    Layout l;
    l.model = model;
    lay_out(l);
}

void SimBoardTest::boot() { start_board(false); }

void SimBoardTest::boot_with_gui() { start_board(true); }

bool SimBoardTest::boot_to_live_view(int model)
{
    enum { kLiveView = 1, kScreenSaver = 4 };
    Layout l;
    l.model = model;
    lay_out(l);
    boot_with_gui();
    // The first start counts as 1 and the restart as 2. Only when the second start is in the log
    // does the wait for the screen begin, so a live view of the first start is not taken for the
    // result.
    return wait_until([&] { return boots() >= 2; }, "the restart after the pools", 60000) &&
           wait_until(
               [&] {
                   int m = gui_mode();
                   // Exactly 2: should the board start a third time, this stays false and the wait
                   // fails at its limit.
                   return boots() == 2 && (m == kLiveView || m == kScreenSaver);
               },
               "the live view after the restart", 60000);
}

// Leaves sim_ alone, so the caller owns the pid and must end the board itself. The pid also names
// the board's process group, which is what a kill of the negative pid reaches.
pid_t SimBoardTest::spawn_board(bool gui) const
{
    std::string script = std::string(CBB_SOURCE_DIR) + "/scripts/sim.sh";
    std::vector<std::string> argv = {"/bin/bash", script, "--root", root_, "--inside"};
    if (!gui)
        argv.push_back("--no-gui");
    return spawn_in(root_, argv, root_ + "/sim/sim.out", true);
}

void SimBoardTest::start_board(bool gui)
{
    sim_ = spawn_board(gui);
    ASSERT_GT(sim_, 0);
}

int SimBoardTest::quit()
{
    std::string out = cbbsim({"quit"});
    EXPECT_NE(out.find("sent the quit command"), std::string::npos) << out;
    int status = wait_exit(sim_, 60000);
    // On a time-out sim_ keeps its pid, so that TearDown still stops the board.
    if (status != -1)
        sim_ = -1;
    return status;
}

void SimBoardTest::TearDown()
{
    // Asked first, while the board can still answer; after the kills below there is no state to
    // print.
    if (HasFailure() && sim_ > 0)
        fprintf(stderr, "--- the board at the failure ---\n%s\n", cbbsim({"state"}).c_str());
    if (sim_ > 0) {
        // As Ctrl-C would: the simulator quits the daemon and stops the board.
        kill(sim_, SIGTERM);
        if (!wait_ended(sim_, 30000))
            kill(sim_, SIGKILL);
        // What the simulator started without registering it: its group, while
        // its unreaped pid keeps the group's id from being reused.
        kill(-sim_, SIGKILL);
        // Reaped only after the group was killed, because from here on the pid may be given to
        // another process.
        waitpid(sim_, nullptr, 0);
        sim_ = -1;
    }
    // Catches board processes outside that group, found by their tree instead of by their parent.
    for (const SimProcess &p : sim_processes(root_))
        if (p.alive)
            kill(p.pid, SIGKILL);
    if (HasFailure())
        fprintf(stderr, "--- simulator ---\n%s\n--- end of the daemon's log ---\n%s\n",
                slurp(root_ + "/sim/sim.out").c_str(),
                daemon_log().substr(daemon_log().size() > 6000 ? daemon_log().size() - 6000 : 0).c_str());
    BoardTest::TearDown();
}

std::string SimBoardTest::cbbsim(const std::vector<std::string> &args, int *status) const
{
    std::string out = root_ + "/sim/cbbsim.out";
    // Each call writes to the same file. Removing it first keeps an earlier answer from being read
    // as this one's, and calls on one tree must not overlap.
    unlink(out.c_str());
    std::vector<std::string> argv = {bin_dir() + "/cbbsim", "--root", root_};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = spawn_in(root_, argv, out);
    int st = wait_exit(pid, 30000);
    if (st == -1)
        stop_child(pid);
    if (status)
        *status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return slurp(out);
}

std::string SimBoardTest::daemon_log() const { return slurp(root_ + "/sim/recorderd.log"); }

std::string SimBoardTest::log_of_this_boot() const { return log_since_last_boot(daemon_log()); }

void SimBoardTest::send_system_message(int cmd, int32_t value) const
{
    send_system_record(cmd, &value, sizeof(value));
}

void SimBoardTest::send_system_record(int cmd, const void *data, int length) const
{
    // Checked before the memcpy below, which would otherwise write past the message's data field.
    ASSERT_TRUE(length >= 0 && length <= SYS_MSG_DATA_SIZE);
    // No create flag, so this finds only a channel that already exists; without one the test fails
    // here instead of sending to a queue nobody reads.
    int qid = msgget(SYS_MSG_KEY, 0);
    ASSERT_GE(qid, 0) << "no system-message channel";
    SYSTEM_MSG_BUF msg = {};
    msg.des = SYS_MSG_TYPE_SERVER;
    msg.body.cmd = cmd;
    msg.body.src = 7;
    msg.body.length = length;
    memcpy(msg.body.data, data, (size_t)length);
    ASSERT_EQ(msg_send_rec(qid, msg), 0);
}

int SimBoardTest::count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    // Moves on by one character, so overlapping matches count too: "aa" stands twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

int SimBoardTest::boots() const { return count_of(daemon_log(), kBoardStart); }

void SimBoardTest::edit_settings(const std::function<void(CONFIG_DATA &)> &edit) const
{
    std::string raw = read_file(bp("/mnt/nand/config.bin"));
    // A record of another size stops here, before either copy is written.
    ASSERT_EQ(raw.size(), sizeof(CONFIG_DATA));
    CONFIG_DATA cfg;
    memcpy(&cfg, raw.data(), sizeof(cfg));
    edit(cfg);
    // Computed after the edit, so that it matches the changed fields; both copies then get the
    // same bytes.
    cfg.checksum = config_checksum(&cfg);
    std::string out(reinterpret_cast<const char *>(&cfg), sizeof(cfg));
    write_file(bp("/mnt/nand/config.bin"), out);
    write_file(bp("/mnt/mmc/config.bin"), out);
}

// The limit counts only the sleeps, 600 of them for 60000 ms, so a slow pred makes the wait
// longer. The failure it adds does not end the test: callers must look at the result.
bool SimBoardTest::wait_until(const std::function<bool()> &pred, const char *what, int limit_ms) const
{
    limit_ms = scaled_ms(limit_ms);
    for (int waited = 0; waited < limit_ms; waited += 100) {
        if (pred())
            return true;
        usleep(100000);
    }
    // One more look after the last sleep; it also gives a limit of 0 a single try.
    if (pred())
        return true;
    ADD_FAILURE() << "no " << what << " within " << limit_ms / 1000 << " s";
    return false;
}

bool SimBoardTest::wait_recording(int limit_ms) const
{
    return wait_until(
        [this] {
            SimDaemonView v = sim_daemon_view(root_);
            // A continuous clip handed to the storage manager since this start.
            return v.running && v.mode == "record" && v.shock_armed &&
                   log_of_this_boot().find("(/mnt/mmc/AlwaysMovie/alwa_") != std::string::npos;
        },
        "recording in the record mode", limit_ms);
}

std::vector<std::string> SimBoardTest::clips(int card, const char *kind) const
{
    return sim_clips(root_, card, kind);
}

std::vector<std::string> SimBoardTest::closed_clips(int card, const char *kind, char side) const
{
    std::vector<std::string> out;
    for (const std::string &c : clips(card, kind)) {
        std::string name = base_name(c);
        // The side letter stands just before ".avi": in "event_20250101_000000_F.avi", 27
        // characters long, it is at index 22. The size test keeps the index in range, and the
        // complete flag leaves out a clip still being written.
        if (name.size() > 6 && name[name.size() - 5] == side && clip_frames(c).complete)
            out.push_back(c);
    }
    return out;
}

SimClipFrames clip_frames(const std::string &clip)
{
    SimClipFrames f;
    sim_clip_read(clip, &f);
    return f;
}

int SimBoardTest::gui_mode() const
{
    int status = -1;
    std::string out = cbbsim({"gui-state"}, &status);
    // Adds no failure when there is no usable answer, so this can be polled while the GUI is still
    // starting. For "mode=4" the number is read from index 5.
    if (status != 0 || out.compare(0, 5, "mode=") != 0)
        return -1;
    return atoi(out.c_str() + 5);
}

void SimBoardTest::touch(int x, int y) const
{
    int status = -1;
    std::string out = cbbsim({"touch", std::to_string(x), std::to_string(y)}, &status);
    EXPECT_EQ(status, 0) << out;
}

int SimBoardTest::pid_of(const std::string &name) const
{
    for (const SimProcess &p : sim_processes(root_))
        if (p.alive && p.name == name)
            return p.pid;
    return -1;
}

std::vector<std::string> SimBoardTest::closed_pool_clips(int card, const char *pool) const
{
    // The writer records a pool file under its clip name in the kind's folder.
    std::string p = pool;
    // "eventR" gives EventMovie and side R; a name with neither prefix counts as a continuous
    // pool. The name must not be empty, as its last letter is the side.
    const char *kind = p.compare(0, 5, "event") == 0 ? "EventMovie"
                       : p.compare(0, 6, "motion") == 0 ? "MotionMovie"
                                                         : "AlwaysMovie";
    return closed_clips(card, kind, p.back());
}

bool SimBoardTest::wait_pool_recording(int limit_ms) const
{
    return wait_until(
        [this] {
            // From this start's lines alone: with all five programs writing
            // to the log, the event-mask lines that the mode is read from
            // can come out interleaved.
            std::string log = log_of_this_boot();
            // The clip path is looked for only after the first hand-over line, so an earlier
            // mention of the folder does not count as a stored clip.
            size_t at = log.find("storage_add_new_file_direct");
            return sim_daemon_view(root_).running && log.find("[gsensor] shock events ready") != std::string::npos &&
                   at != std::string::npos && log.find("[/mnt/mmc/AlwaysMovie/", at) != std::string::npos;
        },
        "recording into the pools in the record mode", limit_ms);
}

int SimBoardTest::served_port(const std::string &log)
{
    const std::string mark = "on port 127.0.0.1:";
    // The last mark wins, as a log may hold several starts; atoi stops at the first character
    // after the digits.
    size_t at = log.rfind(mark);
    return at == std::string::npos ? -1 : atoi(log.c_str() + at + mark.size());
}

void SimBoardTest::boot_offscreen()
{
    // A test never opens a window on the person's display.
    unsetenv("DISPLAY");
    boot_with_gui();
}

int SimBoardTest::http_port() const
{
    int port = served_port(log_of_this_boot());
    return port > 0 ? port : 0;
}

std::string SimBoardTest::gui_line(const char *screen) const
{
    // The newline put before both the answer and the key makes the key match only at the start of
    // a line, the first line included.
    std::string s = "\n" + cbbsim({"gui-state"}), key = "\n" + std::string(screen) + ": ";
    size_t at = s.find(key);
    if (at == std::string::npos)
        return std::string();
    at += key.size();
    // On a last line without a newline, find gives npos and substr takes all that is left.
    return s.substr(at, s.find('\n', at) - at);
}

bool SimBoardTest::touch_to(int x, int y, int md, int limit_ms) const
{
    // One touch, then a second look; a touch that woke the screen (its
    // saver or a dark panel) did nothing else, so it is given again.
    for (int waited = 0; waited < limit_ms; waited += 3000) {
        touch(x, y);
        for (int i = 0; i < 30; i++) {
            if (gui_mode() == md)
                return true;
            usleep(100000);
        }
    }
    ADD_FAILURE() << "the touch at (" << x << ", " << y << ") did not bring mode " << md << "; "
                  << cbbsim({"gui-state"});
    return false;
}

std::string SimBoardTest::obd_stream_sample(int limit_ms) const
{
    int port = 0;
    if (sscanf(read_file(root_ + "/sim/status/obd_stream").c_str(), "listening on port %d", &port) != 1)
        return std::string();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (fd >= 0 && connect(fd, (struct sockaddr *)&a, sizeof(a)) == 0) {
        wait_until(
            [&] {
                struct pollfd p = {fd, POLLIN, 0};
                char buf[256];
                // The short poll keeps recv from blocking, so wait_until can reach its limit when
                // nothing is sent.
                ssize_t n = poll(&p, 1, 50) > 0 ? recv(fd, buf, sizeof(buf), 0) : 0;
                if (n > 0)
                    got.append(buf, (size_t)n);
                // The explicit length 3 keeps the NUL in the searched string; without it the
                // search would already end at the line break.
                return got.find(std::string("\r\n\0", 3)) != std::string::npos;
            },
            "a sample line", limit_ms);
    }
    if (fd >= 0)
        close(fd);
    return got;
}

std::vector<std::string> SimBoardTest::http_clip_list() const
{
    std::vector<std::string> names;
    std::istringstream in(http_body(http_get(http_port(), "/makefilelist.xml")));
    std::string line;
    while (std::getline(in, line))
        if (line.find(".avi|") != std::string::npos)
            names.push_back(line.substr(0, line.find('|')));
    return names;
}

bool SimBoardTest::gui_answers() const
{
    std::string shot = root_ + "/sim/shot.png", out;
    for (int i = 0; i < 4; ++i) {
        // Removed before each try, so a picture from an earlier call cannot pass for a new one.
        unlink(shot.c_str());
        out = cbbsim({"screenshot", shot});
        if (read_file(shot).compare(0, 4, "\x89PNG") == 0)
            return true;
    }
    ADD_FAILURE() << "no screen from the GUI: " << out;
    return false;
}

void expect_no_lost_frame(const std::vector<std::string> &clips)
{
    std::vector<std::pair<SimClipFrames, std::string>> held;
    for (const std::string &c : clips)
        held.push_back({clip_frames(c), base_name(c)});
    expect_no_lost_frame(held);
}

void expect_no_lost_frame(std::vector<std::pair<SimClipFrames, std::string>> clips)
{
    std::vector<std::pair<SimClipFrames, std::string>> held;
    for (const auto &c : clips) {
        EXPECT_EQ(c.first.breaks, 0) << c.second;
        if (c.first.frames > 0) // a clip stopped before its first frame holds none
            held.push_back(c);
    }
    std::sort(held.begin(), held.end(), [](const auto &a, const auto &b) { return a.first.first < b.first.first; });
    for (size_t i = 1; i < held.size(); ++i) {
        // Compares with the furthest frame of all earlier clips, not just the previous one, since
        // an event clip may lie inside a longer one. With clips 0-99 and 40-60, a next clip
        // starting at 100 passes, as 99 + 1 is 100; one starting at 102 fails.
        int reached = held[0].first.last;
        for (size_t j = 0; j < i; ++j)
            reached = std::max(reached, held[j].first.last);
        EXPECT_LE(held[i].first.first, reached + 1) << "frames lost before " << held[i].second;
    }
}
