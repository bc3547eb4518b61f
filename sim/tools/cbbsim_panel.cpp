// cbbsim: touch, touch-release, screenshot, gui-state.
#include "cbbsim_panel.h"

#include "board_view.h"
#include "platform/touch_feed.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Writes one newline-ended command to the panel's fifo. O_NONBLOCK makes the open fail at once
// when no process has the fifo open for reading; a blocking open would hang there instead.
int sendPanel(const std::string &root, const std::string &line)
{
    std::string fifo = root + "/sim/touchpanel.fifo";
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        fprintf(stderr, "the touch panel is not running (%s: %s)\n", fifo.c_str(), strerror(errno));
        return 1;
    }
    std::string l = line + "\n";
    // A short write counts as a failure, since the panel would be left with part of a command.
    bool ok = write(fd, l.data(), l.size()) == (ssize_t)l.size();
    close(fd);
    if (!ok) {
        fprintf(stderr, "cannot write to the touch panel\n");
        return 1;
    }
    return 0;
}

// The running dashgui of the tree, or -1 (with a message).
int dashgui_pid(const std::string &root)
{
    setenv("CBB_ROOT", root.c_str(), 1);
    for (const SimProcess &p : sim_processes(root))
        if (p.name == "dashgui" && p.alive)
            return p.pid;
    fprintf(stderr, "dashgui is not running on %s\n", root.c_str());
    return -1;
}

// Signals dashgui and waits up to 5 s for the file it answers with.
bool ask_dashgui(const std::string &root, int sig, const std::string &answer)
{
    // The -1 must not get as far as kill(), where a pid of -1 means every process the caller may
    // signal.
    const int pid = dashgui_pid(root);
    if (pid < 0)
        return false;
    // Goes before the signal: an answer left from an earlier call would end the wait at once and
    // pass for the new one.
    unlink(answer.c_str());
    if (kill(pid, sig) != 0) {
        fprintf(stderr, "cannot signal dashgui (%d): %s\n", pid, strerror(errno));
        return false;
    }
    // 100 rounds of 50 ms make the 5 s. The check after the loop decides the result, so a file
    // that turns up during the last sleep still counts.
    for (int i = 0; i < 100 && access(answer.c_str(), F_OK) != 0; i++)
        usleep(50000);
    return access(answer.c_str(), F_OK) == 0;
}

} // namespace

int cbbsim_touch(const std::string &root, const std::vector<std::string> &args)
{
    // args[0] is the command word. 2 is returned for wrong usage, 1 for a failure while running.
    if (args.size() < 3)
        return 2;
    int x = atoi(args[1].c_str()), y = atoi(args[2].c_str()), hold = 100;
    bool raw = false;
    // The value after --hold is consumed by the ++i, so a --hold with nothing after it falls
    // through to the usage error.
    for (size_t i = 3; i < args.size(); i++) {
        if (args[i] == "--raw")
            raw = true;
        else if (args[i] == "--hold" && i + 1 < args.size())
            hold = atoi(args[++i].c_str());
        else
            return 2;
    }
    int rx = x, ry = y;
    // Without --raw, x and y are screen positions and are turned back into the panel's raw ones
    // through the tree's calibration. With --raw the file isn't read, so a tree without a
    // calibration can still be touched.
    if (!raw && !pointercal_inverse(sim_read_file(root + "/etc/pointercal"), x, y, &rx, &ry)) {
        fprintf(stderr, "no usable calibration in %s/etc/pointercal\n", root.c_str());
        return 1;
    }
    // For raw 120, 80 and the default hold the line is "press 120 80 100".
    if (sendPanel(root, "press " + std::to_string(rx) + " " + std::to_string(ry) + " " + std::to_string(hold)))
        return 1;
    if (raw)
        printf("touch at raw (%d, %d) held %d ms\n", rx, ry, hold);
    else
        printf("touch at (%d, %d) (raw %d, %d) held %d ms\n", x, y, rx, ry, hold);
    return 0;
}

int cbbsim_touch_release(const std::string &root)
{
    if (sendPanel(root, "release"))
        return 1;
    printf("touch released\n");
    return 0;
}

// dashgui's picture appears at a fixed place in the tree and is then copied to args[1]. SIGUSR1
// asks for it, while SIGUSR2 is kept for cbbsim_gui_show.
int cbbsim_screenshot(const std::string &root, const std::vector<std::string> &args)
{
    if (args.size() != 2)
        return 2;
    std::string shot = root + "/sim/screenshot.png";
    if (!ask_dashgui(root, SIGUSR1, shot)) {
        fprintf(stderr, "dashgui gave no picture within 5 s\n");
        return 1;
    }
    std::string png = sim_read_file(shot);
    // An empty picture is refused before the write, so it doesn't replace what args[1] already
    // holds.
    if (png.empty() || sim_write_file(args[1], png) != 0) {
        fprintf(stderr, "cannot write %s\n", args[1].c_str());
        return 1;
    }
    printf("screen of dashgui written to %s (%zu bytes)\n", args[1].c_str(), png.size());
    return 0;
}

// Each argument after the command word becomes one line, so "a" "b" is written as "a\nb\n".
int cbbsim_gui_show(const std::string &root, const std::vector<std::string> &args)
{
    if (args.size() < 2)
        return 2;
    std::string steps;
    for (size_t i = 1; i < args.size(); i++)
        steps += args[i] + "\n";
    // The steps are written before the signal, which can't carry them itself.
    if (sim_write_file(root + "/sim/gui_show", steps) != 0) {
        fprintf(stderr, "cannot write %s/sim/gui_show\n", root.c_str());
        return 1;
    }
    if (!ask_dashgui(root, SIGUSR2, root + "/sim/status/gui_show")) {
        fprintf(stderr, "dashgui did not show it within 5 s\n");
        return 1;
    }
    // No newline in the format, as steps already ends with one.
    printf("dashgui showed: %s", steps.c_str());
    return 0;
}

// Reads status files only and signals nothing, so it prints the state last published, even if
// dashgui has stopped since.
int cbbsim_gui_state(const std::string &root)
{
    std::string s = sim_read_file(root + "/sim/status/gui");
    if (s.empty()) {
        fprintf(stderr, "dashgui has published no state on %s\n", root.c_str());
        return 1;
    }
    printf("%s%s", s.c_str(), s.back() == '\n' ? "" : "\n");
    // What the screens show: the live view's status line, the audio setup
    // screen's values, the clip list's rows, the player's clip and popup, the
    // voltage correction's reading and outcome and what the format screens
    // show, while they are open.
    static const char *const kScreens[][2] = {{"gui_live", "live"},     {"gui_setup", "setup"},
                                              {"gui_list", "list"},     {"gui_player", "player"},
                                              {"gui_volt", "volt"},     {"gui_format", "format"}};
    for (const auto &sc : kScreens) {
        // A screen is left out when its file is missing, empty or starts with "closed". The empty
        // test comes first, so back() always has a character to look at.
        std::string line = sim_read_file(root + "/sim/status/" + sc[0]);
        if (!line.empty() && line.compare(0, 6, "closed") != 0)
            printf("%s: %s%s", sc[1], line.c_str(), line.back() == '\n' ? "" : "\n");
    }
    return 0;
}
