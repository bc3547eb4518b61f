// The simulated board's video plane: the framework's picture painted into
// the window's key-colour pixels, on screen and in grabs, and followed when
// the framework publishes the next one.
#include "gui_fixture.h"

#include "platform/display_plane.h"
#include "platform/sim_files.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

// Left half the colour key, right half a grey the plane must not touch.
struct HalfKeyed : QWidget {
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), plat_display_key());
        p.fillRect(width() / 2, 0, width() - width() / 2, height(), QColor(90, 90, 90));
    }
};

// What the window system was given to show: the window's flushed surface,
// not a fresh rendering as grab() makes.
QImage flushed(QWidget &w)
{
    return QGuiApplication::primaryScreen()->grabWindow(w.winId()).toImage();
}

class VideoPlaneTest : public GuiTest {
protected:
    // Publishes a picture of one colour, as the framework stand-in does.
    void publish(QColor c)
    {
        QImage pic(64, 36, QImage::Format_RGB32);
        pic.fill(c);
        const QString tmp = QString::fromStdString(sim_path("plane.tmp.jpg"));
        ASSERT_TRUE(pic.save(tmp, "JPG", 95));
        ASSERT_EQ(rename(tmp.toLocal8Bit().constData(), sim_path(kSimVideoPlane).c_str()), 0);
    }
    static bool near(QColor a, QColor b)
    {
        return abs(a.red() - b.red()) < 12 && abs(a.green() - b.green()) < 12 && abs(a.blue() - b.blue()) < 12;
    }
};

TEST_F(VideoPlaneTest, PictureShowsThroughTheKeyOnlyAndFollowsTheNextOne)
{
    guiApp();
    HalfKeyed w;
    w.resize(480, 272);
    plat_display_attach(&w);
    w.show();
    // Nothing published yet: the key stays as painted.
    EXPECT_EQ(w.grab().toImage().pixelColor(100, 100), plat_display_key());

    publish(QColor(20, 200, 40));
    QImage shot = w.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(100, 100), QColor(20, 200, 40))) << shot.pixelColor(100, 100).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(10, 260), QColor(20, 200, 40)));
    EXPECT_EQ(shot.pixelColor(300, 100), QColor(90, 90, 90));

    // The next picture repaints the window by itself.
    int paints = 0;
    struct Counter : QObject {
        int *n;
        bool eventFilter(QObject *, QEvent *e) override
        {
            *n += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.n = &paints;
    w.installEventFilter(&counter);
    publish(QColor(30, 40, 220));
    EXPECT_TRUE(pumpUntil([&] { return paints > 0; }, 2000));
    EXPECT_TRUE(near(w.grab().toImage().pixelColor(100, 100), QColor(30, 40, 220)));
}

// The screens are opaque children that fill the window with the key; a
// repaint of the window alone leaves them out of the region it paints, so
// the shown picture would stay the first one.
TEST_F(VideoPlaneTest, TheShownWindowFollowsEachPictureUnderOpaqueChildren)
{
    guiApp();
    QWidget top;
    top.resize(480, 272);
    QWidget screen(&top);
    screen.setGeometry(0, 0, 480, 272);
    QPalette pal = screen.palette();
    pal.setColor(screen.backgroundRole(), plat_display_key());
    screen.setPalette(pal);
    screen.setAutoFillBackground(true);
    QWidget strip(&screen); // an opaque part that is not keyed
    strip.setGeometry(0, 250, 480, 22);
    QPalette grey = strip.palette();
    grey.setColor(strip.backgroundRole(), QColor(90, 90, 90));
    strip.setPalette(grey);
    strip.setAutoFillBackground(true);
    plat_display_attach(&top);
    top.show();

    const QColor colours[] = {QColor(20, 200, 40), QColor(30, 40, 220), QColor(220, 200, 30)};
    for (const QColor &c : colours) {
        publish(c);
        EXPECT_TRUE(pumpUntil([&] { return near(flushed(top).pixelColor(240, 120), c); }, 3000))
            << c.name().toStdString() << " shown as " << flushed(top).pixelColor(240, 120).name().toStdString();
        EXPECT_TRUE(near(flushed(top).pixelColor(5, 5), c));
        EXPECT_EQ(flushed(top).pixelColor(240, 260), QColor(90, 90, 90));
    }
}

} // namespace
