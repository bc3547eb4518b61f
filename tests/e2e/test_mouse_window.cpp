// The default model's GUI as a real window under Xvfb: the X screen shows
// the camera's picture moving under the live view, and a mouse click
// reaches the screens through the touch panel and tslib, as a finger does.
#include "sim_board.h"

#include "child_process.h"
#include "screen_find.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

bool on_path(const char *prog)
{
    std::string cmd = std::string("command -v ") + prog + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

std::string shell(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// An X server of its own on a free display; its number, or -1.
int start_xvfb(pid_t *pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    *pid = fork();
    if (*pid == 0) {
        dup2(fds[1], 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    struct pollfd p = {fds[0], POLLIN, 0};
    char buf[16] = {};
    int n = poll(&p, 1, 20000) == 1 ? (int)read(fds[0], buf, sizeof(buf) - 1) : -1;
    close(fds[0]);
    return n > 0 ? atoi(buf) : -1;
}

// What the X server shows in a rectangle of its screen, as a person at the
// window sees it (not a fresh rendering by the program). A child process
// reads it: the X and D-Bus libraries under Qt keep memory to the end, which
// the leak checker would count against this test; the child ends with
// _exit, so no check runs there.
QImage x_screen(const QRect &r)
{
    char path[] = "/tmp/e2e-x-screen-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return QImage();
    close(fd);
    pid_t pid = fork();
    if (pid == 0) {
        static int argc = 1;
        static char name[] = "e2e-x-screen";
        static char *argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        QGuiApplication app(argc, argv);
        const bool ok = QGuiApplication::primaryScreen()
                            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                            .save(QString::fromLatin1(path), "PNG");
        _exit(ok ? 0 : 1);
    }
    QImage img;
    if (pid > 0 && wait_exit(pid, 20000) == 0)
        img.load(QString::fromLatin1(path), "PNG");
    else if (pid > 0)
        stop_child(pid);
    unlink(path);
    return img.convertToFormat(QImage::Format_RGB32);
}

class MouseWindowTest : public SimBoardTest {
protected:
    void TearDown() override
    {
        SimBoardTest::TearDown();
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            if (wait_exit(xvfb_, 5000) == -1)
                stop_child(xvfb_);
        }
    }

    // The GUI's mode number (sim/status/gui), -1 before it said.
    int gui_mode() const
    {
        std::string s = slurp(root_ + "/sim/status/gui");
        return s.rfind("mode=", 0) == 0 ? atoi(s.c_str() + 5) : -1;
    }

    int click(int x, int y) const
    {
        std::string cmd = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
        return system(cmd.c_str());
    }

    pid_t xvfb_ = -1;
};

enum { MODE_LIVE_VIEW = 1, MODE_SCREEN_SAVER = 4, MODE_MENU = 9 };

TEST_F(MouseWindowTest, TheLiveViewsPictureMovesInTheWindowAndAClickOnItsMenuCornerOpensTheMenu)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh installs them)";
#if defined(__SANITIZE_ADDRESS__)
    // On a real X display Qt's D-Bus libraries in dashgui keep memory to the
    // end, with stacks the leak checker cannot name: the board's programs of
    // this test are checked for memory errors, not for leaks.
    if (const char *o = getenv("ASAN_OPTIONS"))
        setenv("ASAN_OPTIONS", (std::string(o) + ":detect_leaks=0").c_str(), 1);
#endif
    int display = start_xvfb(&xvfb_);
    ASSERT_GE(display, 0) << "Xvfb did not start";
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");

    Layout layout;
    layout.model = 19; // the default model: 480x272 panel, format-free pools
    lay_out(layout);
    boot_with_gui();
    // The board records once the GUI of its second start said it is ready;
    // a click before it would reach the first start's window.
    ASSERT_TRUE(wait_recording(120000));
    ASSERT_TRUE(wait_until(
        [this] {
            int m = gui_mode();
            return (m == MODE_LIVE_VIEW || m == MODE_SCREEN_SAVER) && pid_of("recorderd") > 0;
        },
        "live view after the format-free restart", 80000));
    std::string geometry;
    ASSERT_TRUE(wait_until(
        [&] {
            geometry = shell("xdotool search --class dashgui getwindowgeometry 2>/dev/null");
            return geometry.find("Geometry: 480x272") != std::string::npos;
        },
        "a 480x272 dashgui window", 10000))
        << geometry;

    // The camera's picture under the live view moves in the window itself,
    // above the status strip that repaints for its own reasons.
    if (gui_mode() == MODE_SCREEN_SAVER) {
        ASSERT_EQ(click(240, 136), 0);
        ASSERT_TRUE(wait_until([&] { return gui_mode() == MODE_LIVE_VIEW; }, "the live view after a click", 5000));
    }
    const size_t at = geometry.find("Position: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    int wx = 0, wy = 0;
    ASSERT_EQ(sscanf(geometry.c_str() + at, "Position: %d,%d", &wx, &wy), 2) << geometry;
    const QRect window(wx, wy, 480, 272), video(100, 90, 280, 110);
    QImage first;
    ASSERT_TRUE(wait_until([&] { first = x_screen(window); return key_pixels(first, video) == 0; },
                           "the camera's picture where the live view leaves the key colour", 5000));
    QImage later;
    EXPECT_TRUE(wait_until([&] { later = x_screen(window); return changed_share(first, later, video) > 0.004; },
                           "a new camera picture in the window", 5000))
        << "the window keeps showing the first picture";
    EXPECT_EQ(key_pixels(later, video), 0);

    // The menu button is the live view's top left corner; a screen saver
    // takes the first touch to wake up.
    for (int i = 0; i < 3 && gui_mode() != MODE_MENU; ++i) {
        int before = gui_mode();
        ASSERT_EQ(click(40, 40), 0);
        wait_until([&] { return gui_mode() != before; }, "a change of screen after the click", 5000);
    }
    EXPECT_EQ(gui_mode(), MODE_MENU) << slurp(root_ + "/sim/status/gui");
    std::string panel = slurp(root_ + "/sim/touchpanel.log");
    EXPECT_NE(panel.find("touchpanel: press"), std::string::npos) << "the click went through the touch panel";
    EXPECT_NE(slurp(root_ + "/sim/dashgui.log").find("x = 40, y = 40"), std::string::npos)
        << "the touch reader saw the click at the window point";
}

} // namespace
