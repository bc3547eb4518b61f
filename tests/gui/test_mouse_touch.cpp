// The simulated window's mouse as the finger: presses and releases go to the
// touch panel stand-in's FIFO as raw panel values, never to the widgets.
#include "gui_fixture.h"
#include "mousetouch.h"

#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Counting : QWidget {
    int presses = 0, releases = 0;
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
};

class MouseTouchTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // pixel = 10 + 2 raw (x), 20 + 2 raw (y)
        write_file(bp("/etc/pointercal"), "131072 0 655360 0 131072 1310720 65536");
        std::string fifo = root_ + "/sim/touchpanel.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0660), 0);
        panel_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(panel_, 0);
    }
    void TearDown() override
    {
        close(panel_);
        GuiTest::TearDown();
    }
    std::string panelLines()
    {
        char buf[512];
        ssize_t n;
        while ((n = read(panel_, buf, sizeof(buf))) > 0)
            got_.append(buf, n);
        return got_;
    }

    int panel_ = -1;
    std::string got_;
};

TEST_F(MouseTouchTest, AClickBecomesARawPressAndAReleaseHeldLongEnoughForTheReader)
{
    Counting w;
    w.resize(480, 272);
    w.show();
    MouseTouch mouse(&w);
    guiApp().installEventFilter(&mouse);

    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(40, 60));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(40, 60));
    // A quick click: the finger stays down for the touch reader's polls and
    // is lifted later, from the event loop.
    EXPECT_EQ(panelLines(), "press 15 20 0\n") << "pressed at the raw point of pixel (40, 60)";
    ASSERT_TRUE(pumpUntil([&] { return panelLines().find("release") != std::string::npos; }, 2000));
    EXPECT_EQ(panelLines(), "press 15 20 0\nrelease\n");
    EXPECT_EQ(w.presses, 0);
    EXPECT_EQ(w.releases, 0);
}

TEST_F(MouseTouchTest, MovesCountOnlyWhileTheButtonIsDown)
{
    Counting w;
    w.resize(480, 272);
    w.show();
    MouseTouch mouse(&w);
    guiApp().installEventFilter(&mouse);

    QTest::mouseMove(&w, QPoint(100, 100));
    pumpFor(20);
    EXPECT_EQ(panelLines(), "");
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(30, 40));
    QMouseEvent drag(QEvent::MouseMove, QPointF(50, 40), w.mapToGlobal(QPoint(50, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drag);
    EXPECT_EQ(panelLines(), "press 10 10 0\npress 20 10 0\n");
}

} // namespace
