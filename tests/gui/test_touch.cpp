// The two touch readers through real tslib (touchkit raw module, linear
// calibration) on a pseudo-terminal that plays the panel.
#include "gui_fixture.h"
#include "platform/touch_dev.h"
#include "touchcalthread.h"
#include "touchthread.h"

#include <QElapsedTimer>
#include <fcntl.h>
#include <memory>
#include <tslib.h>
#include <unistd.h>
#include <vector>

namespace {

// The tests write raw five-byte panel packets into the master end of a pseudo-terminal and check
// which press, release and calibration signals the reader threads emit. SetUp links the slave end
// as the input device and resets the shared flags before a reader opens it. The signals cross from
// the reader's thread to a Recorder in the GUI thread, so a test sees them only after it has
// pumped events. The calibration tests reuse the same terminal with the other reader, which
// reports one median point per touch.
struct Point {
    int type, x, y;
    bool operator==(const Point &o) const { return type == o.type && x == o.x && y == o.y; }
};

// Receives a reader's signals in the GUI thread (queued, as MainWindow does).
struct Recorder : QObject {
    // The calibration reader delivers its median points through releaseEvent too, so its tests
    // look in releases and expect presses to stay empty.
    std::vector<Point> presses, releases;
    int gotoCal = 0;
};

class TouchTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // The slave end can be opened only after grantpt and unlockpt, so both come before the
        // link that leads the reader to it.
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        ASSERT_EQ(symlink(ptsname(master_), bp("/dev/input/event0").c_str()), 0);
        // Pixels are raw values: the arithmetic of the calibration is tslib's.
        write_file(bp("/etc/pointercal"), "65536 0 0 0 65536 0 65536");
        // These flags are global and outlive a test, so a value left behind would change how the
        // next reader behaves.
        req_touch_stop = 0;
        Start_Tscalmd = 0;
        plat_ts_prepare(); // as MainWindow does before its readers start
    }
    void TearDown() override
    {
        // The readers are locals of the test body and are already destroyed here, so none still
        // reads when the master end closes.
        close(master_);
        GuiTest::TearDown();
    }
    void packet(bool pressed, int x, int y)
    {
        // Each coordinate is split into its upper four and lower seven bits, which gives a range
        // of 0 to 2047. For x = 520 the two bytes are 4 and 8, as 4 * 128 + 8 = 520. Only the
        // first byte has its top bit set.
        unsigned char p[5] = {(unsigned char)(pressed ? 0x81 : 0x80), (unsigned char)((x >> 7) & 0x0F),
                              (unsigned char)(x & 0x7F), (unsigned char)((y >> 7) & 0x0F), (unsigned char)(y & 0x7F)};
        ASSERT_EQ(write(master_, p, 5), 5);
    }
    // Holds a touch for ms with a packet every 50 ms, pumping events.
    void hold(int x, int y, int ms)
    {
        // No lift packet follows, so the pen stays down until the caller sends one. 300 ms makes
        // six packets.
        for (int t = 0; t < ms; t += 50) {
            packet(true, x, y);
            pumpFor(50);
        }
    }
    template <typename Reader> void record(Reader *r, Recorder &rec)
    {
        // With rec as context object the lambda runs in rec's thread, so the vectors need no lock.
        QObject::connect(r, &Reader::pressEvent, &rec, [&rec](int t, int x, int y) { rec.presses.push_back({t, x, y}); });
        QObject::connect(r, &Reader::releaseEvent, &rec,
                         [&rec](int t, int x, int y) { rec.releases.push_back({t, x, y}); });
    }
    std::unique_ptr<TouchThread> touchReader(Recorder &rec)
    {
        auto r = std::make_unique<TouchThread>();
        record(r.get(), rec);
        QObject::connect(r.get(), &TouchThread::gotoCalEvent, &rec, [&rec] { rec.gotoCal++; });
        pumpFor(150); // the reader opens and configures the panel
        return r;
    }

    // It stays -1 when opening fails. TearDown still runs then, and close(-1) only returns an
    // error.
    int master_ = -1;
};

TEST_F(TouchTest, AHeldTouchGivesOnePressAndOneRelease)
{
    Recorder rec;
    auto r = touchReader(rec);
    // Twenty packets at the same point must still count as a single press.
    hold(100, 100, 1000);
    packet(false, 100, 100);
    pumpFor(300);
    ASSERT_EQ(rec.presses.size(), 1u);
    EXPECT_EQ(rec.presses[0], (Point{1, 100, 100}));
    ASSERT_EQ(rec.releases.size(), 1u);
    EXPECT_EQ(rec.releases[0], (Point{0, 100, 100}));
    // A second touch after a lifted pen gives its own press.
    hold(200, 50, 300);
    packet(false, 200, 50);
    pumpFor(300);
    EXPECT_EQ(rec.presses.size(), 2u);
}

TEST_F(TouchTest, ReadingsBeyondThePanelAreClamped)
{
    Recorder rec;
    auto r = touchReader(rec);
    hold(520, 300, 300);
    pumpFor(200);
    ASSERT_EQ(rec.presses.size(), 1u);
    // The limits are inclusive: 520 becomes 480 and 300 becomes 272, not 479 and 271.
    EXPECT_EQ(rec.presses[0], (Point{1, 480, 272}));
}

TEST_F(TouchTest, APressNeedsAPointInsideThePanel)
{
    Recorder rec;
    auto r = touchReader(rec);
    // A point with x = 0 is not inside. The pen is not lifted before the move to (5, 5), so the
    // press belongs to the first point inside, not to the first contact.
    hold(0, 50, 300);
    EXPECT_TRUE(rec.presses.empty());
    hold(5, 5, 300);
    pumpFor(100);
    ASSERT_EQ(rec.presses.size(), 1u);
    EXPECT_EQ(rec.presses[0], (Point{1, 5, 5}));
}

TEST_F(TouchTest, CalibrationModeKeepsTheRelease)
{
    // Set before the reader is built, so it is in this mode from its first sample.
    Start_Tscalmd = 1;
    Recorder rec;
    auto r = touchReader(rec);
    hold(60, 60, 300);
    pumpFor(200);
    EXPECT_EQ(rec.presses.size(), 1u);
    EXPECT_TRUE(rec.releases.empty());
    Start_Tscalmd = 0;
}

TEST_F(TouchTest, TheStopRequestEndsTheReaderTowardsCalibration)
{
    Recorder rec;
    auto r = touchReader(rec);
    req_touch_stop = 1;
    ASSERT_TRUE(r->wait(2000));
    // wait() blocks this thread without running its event loop, so the queued gotoCalEvent arrives
    // only here.
    pumpFor(50);
    EXPECT_EQ(rec.gotoCal, 1);
    EXPECT_EQ(req_touch_stop.load(), 0);
}

TEST_F(TouchTest, AReaderEndedByItsOwnerDoesNotAskForCalibration)
{
    Recorder rec;
    auto r = touchReader(rec);
    QElapsedTimer t;
    t.start();
    // Destroying the reader must also end its thread, and within a second although no touch
    // arrives to wake it.
    r.reset();
    EXPECT_LT(t.elapsed(), 1000);
    // A wrongly queued signal would be delivered here, which gives the zero below its meaning.
    pumpFor(50);
    EXPECT_EQ(rec.gotoCal, 0);
}

TEST(CalibrationMedian, MiddleSampleOrMeanTowardZero)
{
    // An even count takes the mean of the two middle values with the fraction cut off: (10 + 13) /
    // 2 gives 11, and (-3 + 0) / 2 gives -1, not -2.
    struct Case {
        std::vector<std::pair<int, int>> pts;
        int x, y;
    } cases[] = {
        {{{7, 9}}, 7, 9},
        {{{10, 20}, {13, 25}}, 11, 22},
        {{{-3, 0}, {0, -1}}, -1, 0},
        {{{5, 1}, {1, 5}, {3, 3}}, 3, 3},
    };
    for (const Case &c : cases) {
        std::vector<ts_sample> s;
        for (auto [x, y] : c.pts) {
            ts_sample v{};
            v.x = x;
            v.y = y;
            s.push_back(v);
        }
        int x = 0, y = 0;
        tscalMedian(s.data(), (int)s.size(), &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

class CalReaderTest : public TouchTest {
protected:
    std::unique_ptr<TouchCalThread> calReader(Recorder &rec)
    {
        auto r = std::make_unique<TouchCalThread>();
        record(r.get(), rec);
        pumpFor(150);
        return r;
    }
    // One raw touch: the pressed samples, then the pen lifted.
    void touch(const std::vector<std::pair<int, int>> &pts)
    {
        for (auto [x, y] : pts)
            packet(true, x, y);
        // The lift's (0, 0) must not count as a sample.
        packet(false, 0, 0);
    }
};

TEST_F(CalReaderTest, TenTouchesGiveTenMedianPointsThenTheReaderEnds)
{
    Recorder rec;
    auto r = calReader(rec);
    for (int i = 0; i < 10; i++) {
        // x and y are sorted apart: 100, 104, 300 gives 104 and 200, 205, 210 gives 205, a pair
        // that was never sent. With the lift counted, x would be (100 + 104) / 2 = 102.
        touch({{100 + i, 200}, {104 + i, 210}, {300, 205}});
        pumpFor(40);
    }
    ASSERT_TRUE(pumpUntil([&] { return rec.releases.size() == 10; }));
    EXPECT_TRUE(r->wait(2000));
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(rec.releases[i], (Point{0, 104 + i, 205})) << i;
    EXPECT_TRUE(rec.presses.empty());
    // An eleventh touch finds no reader, so the count stays at ten.
    touch({{5, 5}});
    pumpFor(100);
    EXPECT_EQ(rec.releases.size(), 10u);
}

TEST_F(CalReaderTest, ALongTouchUsesItsFirst127Samples)
{
    Recorder rec;
    auto r = calReader(rec);
    std::vector<std::pair<int, int>> pts;
    // If all 300 samples counted, x would come out as 149. The y values also show that these
    // points are not clamped to the panel's height.
    for (int i = 0; i < 300; i++)
        pts.push_back({i, 1000 - i});
    touch(pts);
    ASSERT_TRUE(pumpUntil([&] { return rec.releases.size() == 1; }));
    // Samples 0..126: x median (63), y median (1000 - 63).
    EXPECT_EQ(rec.releases[0], (Point{0, 63, 937}));
}

TEST_F(CalReaderTest, AReaderLeftBeforeItsTenthPointEndsPromptly)
{
    Recorder rec;
    auto r = calReader(rec);
    touch({{10, 10}});
    ASSERT_TRUE(pumpUntil([&] { return rec.releases.size() == 1; }));
    packet(true, 20, 20); // a touch still going on
    pumpFor(50);
    QElapsedTimer t;
    t.start();
    r.reset();
    EXPECT_LT(t.elapsed(), 1000);
}

} // namespace
