// The simulated board's video plane: the framework's picture painted into
// the window's key-colour pixels, on screen and in grabs, and followed when
// the framework publishes the next one.
#include "gui_fixture.h"

#include "platform/display_plane.h"
#include "platform/sim_files.h"

#include <QPainter>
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

} // namespace
