// The dash camera used by sight on the running board (model 19): every touch
// goes where the screenshot shows what to touch, found by the test's own
// drawing of the word or symbol; the live picture and a played clip's
// frames show under the GUI.
#include "sim_board.h"

#include "screen_find.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <dirent.h>
#include <unistd.h>

namespace {

enum { kLiveView = 1, kScreenSaver = 4, kForcedFormat = 3, kMenu = 9, kList = 10, kPlayer = 11 };

// The symbols as a person would sketch them, white on black.
void grid(QPainter &p, int s)
{
    p.setPen(QPen(Qt::white, std::max(1.5, s / 12.0)));
    const double a = s * 0.17, b = s * 0.56, w = s * 0.27;
    for (double x : {a, b})
        for (double y : {a, b})
            p.drawRoundedRect(QRectF(x, y, w, w), s / 20.0, s / 20.0);
}

void list(QPainter &p, int s)
{
    p.setPen(QPen(Qt::white, std::max(1.5, s / 11.0), Qt::SolidLine, Qt::RoundCap));
    for (double y : {0.29, 0.5, 0.71}) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(s * 0.21, s * y), s / 17.0, s / 17.0);
        p.drawLine(QPointF(s * 0.38, s * y), QPointF(s * 0.83, s * y));
    }
}

void back(QPainter &p, int s)
{
    p.setPen(QPen(Qt::white, std::max(1.5, s / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double u = s / 24.0;
    QPainterPath a;
    a.moveTo(9 * u, 5 * u);
    a.lineTo(4 * u, 10 * u);
    a.lineTo(9 * u, 15 * u);
    a.moveTo(4 * u, 10 * u);
    a.lineTo(14 * u, 10 * u);
    a.cubicTo(21 * u, 10 * u, 21 * u, 20 * u, 14 * u, 20 * u);
    a.lineTo(9 * u, 20 * u);
    p.drawPath(a);
}

void pause(QPainter &p, int s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (double x : {0.3, 0.56})
        p.drawRoundedRect(QRectF(s * x, s * 0.24, s * 0.14, s * 0.52), s / 24.0, s / 24.0);
}

int pool_files(const std::string &dir)
{
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            n += strncmp(e->d_name, "DUMMY", 5) == 0;
        closedir(d);
    }
    return n;
}

class SightBoard : public SimBoardTest {
protected:
    QImage screen() const
    {
        const std::string file = root_ + "/sim/sight.png";
        remove(file.c_str());
        cbbsim({"screenshot", file});
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    }
    // Taps where the sighting is; false (with the score) when nothing was seen.
    bool tap(const Sighting &s, const char *what) const
    {
        EXPECT_TRUE(s.found) << what << ": best match " << s.score << " at size " << s.size;
        if (s.found)
            touch(s.centre.x(), s.centre.y());
        return s.found;
    }
    // The drawing once the screen shows it (the player's control bar comes
    // back a moment after the touch that asks for it).
    Sighting shown(const Drawing &draw, int minSize, int maxSize, const QRect &within, double least = 0.7) const
    {
        Sighting s;
        wait_until(
            [&] {
                s = find_drawing(screen(), draw, minSize, maxSize, within, least);
                return s.found;
            },
            "drawing on the screen", 5000);
        return s;
    }
    // Two pictures of the video under the GUI, a moment apart: both show a
    // picture (no key colour left) and it moved (the same frame paints the
    // same pixels; a clip's next frame moves its bar and its frame number).
    void expect_moving_picture(const QRect &r, const char *what) const
    {
        const QImage a = screen();
        usleep(800 * 1000);
        const QImage b = screen();
        EXPECT_EQ(key_pixels(a, r), 0) << what << ": the key colour shows, no picture under it";
        EXPECT_GT(changed_share(a, b, r), 0.004) << what << ": the picture did not change";
    }
};

TEST_F(SightBoard, FromTheLiveViewToAPlayedClipAndBackByWhatTheScreenShows)
{
    // One long continuous clip from the start: the newest clip when recording
    // stops for the list, with frames to play.
    Layout layout;
    layout.model = 19;
    lay_out(layout);
    set_sim("rfc_clip_ms", "600000");
    boot_with_gui();
    ASSERT_TRUE(wait_until([&] { return boots() >= 2; }, "the restart after the pools", 60000));
    ASSERT_TRUE(wait_until([&] { int m = gui_mode(); return boots() == 2 && (m == kLiveView || m == kScreenSaver); },
                           "the live view after the restart", 60000));

    // The live view: the camera's moving picture under the overlay.
    if (gui_mode() == kScreenSaver) {
        ASSERT_TRUE(touch_to(240, 136, kLiveView));
    }
    expect_moving_picture(QRect(100, 90, 280, 110), "live view");

    // Its menu button, by its symbol.
    ASSERT_TRUE(tap(find_drawing(screen(), grid, 22, 56, QRect(0, 0, 130, 100)), "the live view's menu button"));
    ASSERT_TRUE(at_screen(kMenu, "the menu"));

    // A clip recorded into a pool file, named as the writers name theirs.
    const std::string pool = root_ + "/mnt/mmc/system/alwaysF";
    const int before = pool_files(pool);
    std::string clip = cbbsim({"clip", "always", "20"});
    clip = clip.substr(0, clip.find('\n'));
    ASSERT_EQ(clip.rfind("/mnt/mmc/AlwaysMovie/alwa_", 0), 0u) << clip;
    EXPECT_EQ(pool_files(pool), before - 1) << "the clip takes a pool file";
    EXPECT_GT(QFileInfo(QString::fromStdString(root_ + clip)).size(), 10000);

    // The clip list's tile, by its word.
    const QImage menu = screen();
    ASSERT_TRUE(tap(find_text(menu, "영상 목록", "Noto Sans CJK KR", 11, 22, menu.rect()), "the clip list's tile"));
    ASSERT_TRUE(at_screen(kList, "the clip list", 40000));

    // The newest clip: the list's first row, found by the day the list
    // writes on each of its rows (the day the clip above was recorded on)
    // once it shows one, and touched there.
    const std::string stamp = clip.substr(clip.find("alwa_") + 5, 8);
    const QString day = QString::fromStdString(stamp.substr(0, 4) + "." + stamp.substr(4, 2) + "." + stamp.substr(6));
    std::vector<Sighting> rows;
    ASSERT_TRUE(wait_until(
        [&] {
            rows = find_text_all(screen(), day, "DejaVu Sans", 10, 17, QRect(100, 60, 310, 200), 0.7, QFont::Light);
            return !rows.empty();
        },
        "a row in the list", 20000));
    // What the list holds, only to check afterwards that its newest plays.
    const std::string listed = gui_line("list");
    const size_t at = listed.find("rows=");
    const std::string newest =
        at == std::string::npos ? std::string() : listed.substr(at + 5, listed.find_first_of(", \n", at) - at - 5);
    ASSERT_TRUE(tap(rows.front(), "the list's first row"));
    ASSERT_TRUE(at_screen(kPlayer, "the player"));
    EXPECT_NE(read_file(root_ + "/sim/mcfw.log").find("play /mnt/mmc/AlwaysMovie/" + newest + "\n"),
              std::string::npos)
        << "the first row's clip, the newest (" << listed << "), plays";
    EXPECT_NE(cbbsim({"state"}).find("recording: stopped"), std::string::npos) << cbbsim({"state"});
    // Its frames at their pace, two of them a moment apart.
    const QRect video(0, 40, 480, 164);
    expect_moving_picture(video, "the played clip");
    // The picture is the clip's, not the camera's: paused, it holds.
    touch(240, 120);
    ASSERT_TRUE(tap(shown(pause, 14, 40, QRect(0, 200, 480, 72), 0.6), "the player's pause button"));
    QImage held = screen();
    EXPECT_TRUE(wait_until(
        [&] {
            usleep(600 * 1000);
            const QImage next = screen();
            const bool same = changed_share(held, next, video) < 0.001;
            held = next;
            return same;
        },
        "the paused clip's picture holding", 8000));
    EXPECT_EQ(key_pixels(held, video), 0);

    // Back to the list by the control board's list button (shown again by a
    // first touch), then to the menu by the list's back button.
    touch(240, 120);
    ASSERT_TRUE(tap(shown(list, 18, 40, QRect(0, 200, 480, 72)), "the player's list button"));
    ASSERT_TRUE(at_screen(kList, "the list again"));
    ASSERT_TRUE(tap(find_drawing(screen(), back, 18, 44, QRect(0, 0, 120, 70)), "the list's back button"));
    ASSERT_TRUE(at_screen(kMenu, "the menu again", 40000));
    const QImage again = screen();
    ASSERT_TRUE(tap(find_text(again, "실시간 화면", "Noto Sans CJK KR", 11, 22, again.rect()), "the live view tile"));
    ASSERT_TRUE(at_screen(kLiveView, "the live view again"));
    expect_moving_picture(QRect(100, 90, 280, 110), "live view again");

    // The pool check of the next start counts the clip as one of its files.
    ASSERT_EQ(quit(), 0);
    boot_with_gui();
    // Its verdict ends the check's last line of each card.
    const std::string verdict = "reqeventNum(";
    ASSERT_TRUE(wait_until([&] { return log_of_this_boot().find(verdict) != std::string::npos; },
                           "the pool checks of both cards"));
    const std::string log = log_of_this_boot();
    EXPECT_EQ(count_of(log, "g_req_sdcard_format=0"), count_of(log, "g_req_sdcard_format=")) << log;
    ASSERT_TRUE(wait_until([&] { int m = gui_mode(); return m == kLiveView || m == kScreenSaver; },
                           "the live view after the restart"));
    EXPECT_EQ(quit(), 0);
}

} // namespace
