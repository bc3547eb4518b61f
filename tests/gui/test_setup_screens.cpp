// The setup screens: the hub's boxes, each screen's items, pictures and
// conditions, and leaving the tree through the real mode machine.
#include "window_fixture.h"
#include "panel_fixture.h"

#include "config.h"
#include "msgthread.h"
#include "screen_table.h"
#include "setupadas.h"
#include "setupadd.h"
#include "setupaddcutoff.h"
#include "setupaudio.h"
#include "setupbase.h"
#include "setupfunc.h"
#include "setupfuncgsensor.h"
#include "setupfuncmotion.h"
#include "setupfuncsdconfig.h"
#include "setuplcd.h"
#include "setuplcdtscal.h"
#include "setupmain.h"
#include "setupvideo.h"
#include "timezone.h"
#include "platform/wallclock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Fixture for setup screens built on their own, with no main window behind them. A test sets the
// shared globals, builds the screen, sends it touches and then checks the recorded signals, the
// stored values or the drawn pixels. Because the globals outlive a test, those not reset here have
// to be put back by the test that changes them.
class SetupScreenTest : public PanelTest
{
protected:
    // The base setup runs first so that the values set here have the last word. A black background
    // lets the picture tests read Qt::black wherever none of their pictures is drawn.
    void SetUp() override
    {
        PanelTest::SetUp();
        gAccStatus = 0;
        // With 0 here the function screen replaces the bottom of its row by the calibration strip,
        // so 1 is the plain starting point and tests of the strip set 0 themselves.
        gGPSInserted = 1;
        gColor.Bg = {0, 0, 0};
        // QImage::save does not create missing directories, and image() does not look at its
        // result, so without this the pictures would be missing and the pixel checks would fail
        // far from the cause.
        QDir().mkpath(QString::fromStdString(bp("/skin")));
    }
    // Writes a one-colour PNG under the test's root and returns the path without that root, which
    // is the form the picture configuration takes. PNG is lossless, so a colour read back from the
    // screen can be compared exactly.
    QString image(const char *name, int w, int h, QColor c)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        const QString path = QString("/skin/%1.png").arg(name);
        img.save(QString::fromStdString(bp(path.toStdString())));
        return path;
    }
    // Renders the widget off screen, so it need not be shown. Each call draws again and therefore
    // sees the state after the latest touch. The coordinates are those of the widget.
    static QColor at(QWidget *w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
};

// Logs the two signals the setup screens share as text in the order they are emitted, so one
// joined string checks both what was sent and in which order. The lambdas keep the bare pointer:
// the list has to exist whenever the screen can still emit.
template <class T> void record(T *s, QStringList *out)
{
    // The mode goes in as its enum number: in these tests 18 is the hub and 9 is where the home
    // box leads. Renumbering Md_Mode changes the expected strings throughout the tables.
    QObject::connect(s, &T::pressMainMenuExit, [out](Md_Mode m) { *out << QString("exit %1").arg(m); });
    // The command itself is dropped, so another system command would be logged as "sound" too.
    QObject::connect(s, &T::SystemSendCmd, [out](zvSystem_cmd) { *out << "sound"; });
}

// ---------------------------------------------------------------- common

TEST_F(SetupScreenTest, CornersRowAndCycling)
{
    // The last argument is the lower limit of the corner boxes and belongs to them: with a limit
    // of 50, y 50 still hits and y 60 does not. The top edge, y 0, is outside. Between the two
    // boxes, at x 70, there is no hit.
    struct Case {
        int x, y, yMax;
        setup::Corner c;
    } corners[] = {
        {100, 30, 69, setup::Corner_Back}, {30, 30, 69, setup::Corner_Home}, {70, 30, 69, setup::Corner_None},
        {125, 30, 69, setup::Corner_None}, {30, 60, 50, setup::Corner_None}, {30, 50, 50, setup::Corner_Home},
        {30, 0, 69, setup::Corner_None},
    };
    for (const Case &c : corners)
        EXPECT_EQ(setup::cornerAt(c.x, c.y, c.yMax), c.c) << c.x << "," << c.y;
    // Rows are x, y and the expected column, with -1 for no column. Neighbouring columns are
    // parted by a single dead pixel: 107 is still column 0, 108 is nothing and 109 is column 1.
    // The row begins at y 81, so y 80 misses it.
    const int cols[][3] = {{1, 81, 0},    {107, 271, 0}, {108, 150, -1}, {109, 150, 1}, {196, 150, -1},
                           {283, 150, 2}, {372, 150, -1}, {373, 150, 4}, {479, 150, 4}, {50, 80, -1}};
    for (const auto &c : cols)
        EXPECT_EQ(setup::rowColumn(c[0], c[1]), c[2]) << c[0] << "," << c[1];
    // The limit given to cycle is the highest valid value, not a count: with 4, a value of 3 goes
    // on to 4. A stored value beyond the limit, such as 7, starts again at 0 and is not reduced by
    // a remainder.
    uint32_t v = 7;
    setup::cycle(v, 4);
    EXPECT_EQ(v, 0u) << "out of range wraps to 0";
    v = 3;
    setup::cycle(v, 4);
    EXPECT_EQ(v, 4u);
    // A toggle treats any non-zero value as set, so a stray 4 becomes 0 first and 1 on the next
    // call.
    setup::toggle(v);
    EXPECT_EQ(v, 0u);
    setup::toggle(v);
    EXPECT_EQ(v, 1u);
}

// ---------------------------------------------------------------- hub

TEST_F(SetupScreenTest, HubBoxesWithAndWithoutObd)
{
    // Two rows of three boxes, where the sixth answers only on an OBD unit. The targets agree with
    // what the subscreens send on Back: 20 from the g-sensor and card share screens, 24 from the
    // cut-off screen. On the hub itself both corner boxes lead to 9. x 168 lies between two boxes.
    struct Case {
        int obd, x, y;
        const char *expect;
    } cases[] = {
        {0, 100, 30, "sound,exit 9"}, {0, 30, 30, "sound,exit 9"}, {0, 70, 30, ""},
        {0, 100, 100, "sound,exit 19"}, {0, 240, 100, "sound,exit 28"}, {0, 400, 100, "sound,exit 30"},
        {0, 100, 200, "sound,exit 20"}, {0, 240, 200, "sound,exit 24"}, {0, 400, 200, ""},
        {1, 400, 200, "sound,exit 26"}, {0, 168, 100, ""},
    };
    for (const Case &c : cases) {
        zvSysInit.Enable_OBD = c.obd;
        SetupMainWindow w(nullptr);
        QStringList got;
        record(&w, &got);
        // Press and release are both sent, while the expected text holds one sound and one exit,
        // which shows that a full tap is acted on once.
        w.touchEvent(TOUCH_PRESS, c.x, c.y);
        w.touchEvent(TOUCH_RELEASE, c.x, c.y);
        EXPECT_EQ(got.join(","), c.expect) << c.obd << " " << c.x << "," << c.y;
    }
}

TEST_F(SetupScreenTest, HubShowsTheMenuOfItsUnit)
{
    // The names are easy to swap: Menu belongs to units with OBD and Menu2 to those without. The
    // 10 px pictures sit at 200,100, so the point 205,105 lies inside whichever was drawn.
    gSetupMain.Menu = {image("menu", 10, 10, Qt::red), 200, 100};
    gSetupMain.Menu2 = {image("menu2", 10, 10, Qt::green), 200, 100};
    for (int obd : {0, 1}) {
        zvSysInit.Enable_OBD = obd;
        SetupMainWindow w(nullptr);
        EXPECT_EQ(at(&w, 205, 105), obd ? QColor(Qt::red) : QColor(Qt::green));
    }
}

// ---------------------------------------------------------------- video

TEST_F(SetupScreenTest, VideoItemsStepUnderTheirConditions)
{
    // Conditions and touch column come first, then the field with its value before and after.
    // Front quality is locked by g_forfree 2 with a rear camera. Rear quality, rear brightness and
    // the flip setting need the camera, and rear quality is also locked by g_forfree 1. Brightness
    // stays open under g_forfree 2. Values past the end, such as brightness 9 or flip 5, go to 0.
    struct Case {
        int forfree, rear, x;
        const char *expect;
        // A pointer to member lets one loop set and check a different setting per row. It works
        // because these settings share the type uint32_t; the driver assistance table needs its
        // own uint8_t version.
        uint32_t CONFIG_DATA::*field;
        uint32_t from, to;
    } cases[] = {
        {0, 0, 50, "sound", &CONFIG_DATA::vid_enc_bitrate, 2, 0},
        {0, 0, 50, "sound", &CONFIG_DATA::vid_enc_bitrate, 1, 2},
        {2, 1, 50, "", &CONFIG_DATA::vid_enc_bitrate, 1, 1},
        {1, 1, 150, "", &CONFIG_DATA::vid_enc_bitrate_R, 0, 0},
        {0, 0, 150, "", &CONFIG_DATA::vid_enc_bitrate_R, 0, 0},
        {0, 1, 150, "sound", &CONFIG_DATA::vid_enc_bitrate_R, 0, 1},
        {2, 0, 250, "sound", &CONFIG_DATA::vid_brightness, 4, 0},
        {0, 0, 196, "", &CONFIG_DATA::vid_brightness, 1, 1},
        {0, 0, 300, "", &CONFIG_DATA::vid_brightness_R, 1, 1},
        {2, 1, 300, "sound", &CONFIG_DATA::vid_brightness_R, 9, 0},
        {0, 0, 400, "", &CONFIG_DATA::flip_video, 0, 0},
        {0, 1, 400, "sound", &CONFIG_DATA::flip_video, 5, 0},
        {0, 1, 400, "sound", &CONFIG_DATA::flip_video, 0, 1},
    };
    for (const Case &c : cases) {
        zvSysInit.g_forfree = c.forfree;
        zvSysInit.Rearcam_Connect = c.rear;
        // The configuration is not cleared between rows, so the other fields keep what earlier
        // rows left. That does no harm here because a row checks just the field it has set.
        zvSetupConfig.*c.field = c.from;
        SetupVideoWindow w(nullptr);
        QStringList got;
        record(&w, &got);
        // A release alone is enough for the item to step, so no press is sent.
        w.touchEvent(TOUCH_RELEASE, c.x, 150);
        EXPECT_EQ(got.join(","), c.expect) << c.forfree << c.rear << " x " << c.x;
        EXPECT_EQ(zvSetupConfig.*c.field, c.to) << c.forfree << c.rear << " x " << c.x;
    }
}

TEST_F(SetupScreenTest, VideoCornersLeaveForTheHubAndHome)
{
    SetupVideoWindow w(nullptr);
    QStringList got;
    record(&w, &got);
    // The same screen takes three touches in a row because leaving is a signal and not an action
    // of the screen itself: with no main window connected it stays where it is. The middle touch
    // falls between the boxes and adds nothing to the list.
    w.touchEvent(TOUCH_RELEASE, 100, 30);
    w.touchEvent(TOUCH_RELEASE, 70, 30);
    w.touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_EQ(got.join(","), "sound,exit 18,sound,exit 9");
}

TEST_F(SetupScreenTest, VideoPicturesFollowValuesLockAndRearCamera)
{
    // The picture numbers do not follow the stored values directly. Front quality 0 shows
    // FQuality_1 and 2 shows FQuality_3, brightness 4 shows FBright_5, while rear quality 1 shows
    // RQuality_2 and RQuality_0 stands for a missing rear camera.
    SetupVideo_Main &m = gSetupVideo.Main;
    m.FQuality_1.img = image("fq1", 4, 4, QColor(10, 0, 0));
    m.FQuality_3.img = image("fq3", 4, 4, QColor(30, 0, 0));
    m.FQuality_3Q.img = image("fq3q", 4, 4, QColor(40, 0, 0));
    m.RQuality_0.img = image("rq0", 4, 4, QColor(0, 10, 0));
    m.RQuality_3Q.img = image("rq3q", 4, 4, QColor(0, 40, 0));
    m.RQuality_2.img = image("rq2", 4, 4, QColor(0, 20, 0));
    m.Reverse_0.img = image("rv0", 4, 4, QColor(0, 0, 10));
    m.Reverse_On.img = image("rvon", 4, 4, QColor(0, 0, 20));
    m.FBright_5.img = image("fb5", 4, 4, QColor(50, 50, 0));
    // The first row has rear quality 1 and flip 1 stored but no camera, so both show their picture
    // for that state instead of the value. The second row has the lock of g_forfree 2 with a
    // camera, which shows the 3Q pictures at both qualities. Values with no picture prepared here,
    // such as front quality 7, leave the black background.
    struct Case {
        int forfree, rear;
        uint32_t fq, rq, flip, fb;
        QColor front, rearq, rev, bright;
    } cases[] = {
        {0, 0, 0, 1, 1, 4, QColor(10, 0, 0), QColor(0, 10, 0), QColor(0, 0, 10), QColor(50, 50, 0)},
        {2, 1, 2, 1, 1, 9, QColor(40, 0, 0), QColor(0, 40, 0), QColor(0, 0, 20), Qt::black},
        {0, 1, 2, 1, 1, 0, QColor(30, 0, 0), QColor(0, 20, 0), QColor(0, 0, 20), Qt::black},
        {0, 1, 7, 1, 1, 0, Qt::black, QColor(0, 20, 0), QColor(0, 0, 20), Qt::black},
    };
    for (const Case &c : cases) {
        zvSysInit.g_forfree = c.forfree;
        zvSysInit.Rearcam_Connect = c.rear;
        zvSetupConfig.vid_enc_bitrate = c.fq;
        zvSetupConfig.vid_enc_bitrate_R = c.rq;
        zvSetupConfig.flip_video = c.flip;
        zvSetupConfig.vid_brightness = c.fb;
        SetupVideoWindow w(nullptr);
        // The five items are 88 px apart, starting from x 21: 21, 109, 197, 285 and 373. The
        // fourth, rear brightness, is not sampled.
        EXPECT_EQ(at(&w, 21, 87), c.front) << c.forfree << c.rear << c.fq;
        EXPECT_EQ(at(&w, 109, 87), c.rearq) << c.forfree << c.rear << c.fq;
        EXPECT_EQ(at(&w, 373, 87), c.rev) << c.forfree << c.rear << c.fq;
        EXPECT_EQ(at(&w, 197, 87), c.bright) << c.forfree << c.rear << c.fq;
    }
}

// g_forfree 3 opens the screen with a format request over it. The first touch answers the request
// wherever it lands. An OBD unit closes it at once; otherwise the screen asks for the accessory
// state and waits for accAnswered, which decides from gAccStatus whether to close the request or
// to leave.
TEST_F(SetupScreenTest, VideoFormatRequestAnswer)
{
    gSetupFunc.SD.SDReqFormat.img = image("req", 20, 10, Qt::yellow);
    struct Case {
        int obd, acc;
        const char *expect;
        bool popupAfter;
    } cases[] = {
        {1, 0, "sound", false},            // OBD units take the accessory power as on, no request
        {0, 1, "acc,sound", false},        //
        {0, 0, "acc,sound,exit 18", true}, // no accessory power: back to the hub
    };
    for (const Case &c : cases) {
        zvSysInit.g_forfree = 3;
        zvSysInit.Enable_OBD = c.obd;
        gAccStatus = 0;
        SetupVideoWindow w(nullptr);
        EXPECT_TRUE(w.formatPopupShown());
        EXPECT_EQ(at(&w, 240, 136), QColor(Qt::yellow));
        QStringList got;
        QObject::connect(&w, &SetupVideoWindow::GetAccStatus, [&got] { got << "acc"; });
        record(&w, &got);
        const uint32_t before = zvSetupConfig.vid_enc_bitrate;
        // The touch lies on the back box, yet the first two rows expect no exit: the request takes
        // the touch before the corner boxes can. The exit in the third row comes from the answer
        // about the power.
        w.touchEvent(TOUCH_RELEASE, 100, 30); // even on the back box
        if (!c.obd) {
            EXPECT_TRUE(w.formatPopupShown()) << "kept until the daemon answered";
            // The test plays the daemon here. The status has to be stored before accAnswered is
            // called, since the call carries no value and the screen can only learn the result
            // from the global.
            gAccStatus = c.acc;
            w.accAnswered();
        }
        EXPECT_EQ(got.join(","), c.expect) << c.obd << c.acc;
        // Without accessory power the request stays up even though the exit has been sent, so the
        // settings below it do not open for the moment until the screen is replaced.
        EXPECT_EQ(w.formatPopupShown(), c.popupAfter);
        EXPECT_EQ(zvSetupConfig.vid_enc_bitrate, before);
        if (!c.popupAfter) {
            EXPECT_NE(at(&w, 240, 136), QColor(Qt::yellow));
        }
    }
}


// ---------------------------------------------------------------- function

TEST_F(SetupScreenTest, AutoParkingRingWithItsModeFlags)
{
    // Pairs of a timeout and its successor. The ring runs 0, 10, 30, 60, 120, 180, 300, 420, 600
    // and back to 0. A value that is not in it, such as 7 or 45, goes to 180 and not to its
    // nearest neighbour.
    const uint32_t ring[][2] = {{0, 10}, {10, 30}, {30, 60}, {60, 120}, {120, 180}, {180, 300},
                                {300, 420}, {420, 600}, {600, 0}, {45, 180}, {7, 180}};
    for (const auto &r : ring) {
        CONFIG_DATA c{};
        c.always_mode_timeout = r[0];
        // The two flags start as the opposite of what is expected, so the checks below can pass
        // only if the step really wrote them. The rule is that both are 1 for any timeout other
        // than 0, and both 0 when it is 0.
        c.auto_park_in_mode_on = c.auto_drive_in_mode_on = r[1] ? 0 : 1;
        setup::stepAutoPark(c);
        EXPECT_EQ(c.always_mode_timeout, r[1]) << r[0];
        EXPECT_EQ(c.auto_park_in_mode_on, r[1] ? 1u : 0u) << r[0];
        EXPECT_EQ(c.auto_drive_in_mode_on, r[1] ? 1u : 0u) << r[0];
    }
    // A timeout outside the ring has no picture, which callers have to accept as a null result.
    // The picture test below sees the same value as an empty place on the screen.
    EXPECT_EQ(setup::autoParkPicture(45), nullptr);
}

TEST_F(SetupScreenTest, FunctionTouches)
{
    // The title gets a position because the touches at 200,30 in the table are meant to land on
    // it.
    gSetupFunc.Main.Title = {"", 150, 10};
    // The row has five columns. With no GPS the same column answers differently by height: 150,120
    // steps auto-parking, 150,200 starts the calibration and leaves for the hub without a click
    // sound. The last column needs a rear camera. The title answers on model 18 and is dead on
    // model 19.
    struct Case {
        int model, gps, rear, x, y;
        const char *expect;
    } cases[] = {
        {19, 0, 0, 150, 200, "cal,exit 18"},  // the calibration strip takes the bottom of the row
        {19, 1, 0, 150, 200, "sound"},        // auto-parking step
        {19, 0, 0, 150, 120, "sound"},        //
        {19, 1, 0, 50, 120, "sound,exit 21"}, {19, 1, 0, 250, 120, "sound,exit 22"},
        {19, 1, 0, 300, 120, "sound,exit 23"}, {19, 1, 0, 400, 150, ""}, {19, 1, 1, 400, 150, "sound"},
        {19, 1, 0, 100, 30, "sound,exit 18"},  {19, 1, 0, 30, 30, "sound,exit 9"},
        {18, 1, 0, 200, 30, "sound"},          // pre-event switch under the title
        {19, 1, 0, 200, 30, ""},
    };
    for (const Case &c : cases) {
        zvSysInit.Model_ID = c.model;
        zvSysInit.Rearcam_Connect = c.rear;
        gGPSInserted = c.gps;
        // Some rows step a setting in the global configuration, so it is cleared to give each row
        // the same start.
        zvSetupConfig = CONFIG_DATA{};
        SetupFuncWindow w(nullptr);
        QStringList got;
        record(&w, &got);
        QObject::connect(&w, &SetupFuncWindow::Req_ADAS_GSensorCal, [&got] { got << "cal"; });
        w.touchEvent(TOUCH_RELEASE, c.x, c.y);
        EXPECT_EQ(got.join(","), c.expect) << c.model << c.gps << c.rear << " " << c.x << "," << c.y;
    }
    gGPSInserted = 1;
    zvSysInit.Model_ID = 18;
    zvSetupConfig = CONFIG_DATA{};
    zvSysInit.Rearcam_Connect = 1;
    // The table above checks signals, this second part checks what the touches store. On one
    // screen three items are stepped from known values: the pre-event flag from 0 to 1, the
    // timeout from 0 to the first ring step 10, and the picture-in-picture mode from its last
    // value 3 round to 0.
    zvSetupConfig.lcd_pip_mode = 3;
    SetupFuncWindow w(nullptr);
    w.touchEvent(TOUCH_RELEASE, 200, 30);
    w.touchEvent(TOUCH_RELEASE, 150, 150);
    w.touchEvent(TOUCH_RELEASE, 400, 150);
    EXPECT_EQ(zvSetupConfig.bNotUsePreEvent, 1u);
    EXPECT_EQ(zvSetupConfig.always_mode_timeout, 10u);
    EXPECT_EQ(zvSetupConfig.lcd_pip_mode, 0u);
}

TEST_F(SetupScreenTest, FunctionPictures)
{
    SetupFunc_Main &m = gSetupFunc.Main;
    // The digit in these names is neither the timeout nor its place in the ring: AutoPark_5 is
    // what a timeout of 600 shows.
    m.AutoPark_0.img = image("ap0", 4, 4, QColor(10, 0, 0));
    m.AutoPark_5.img = image("ap5", 4, 4, QColor(50, 0, 0));
    m.PipArea_Dis.img = image("pipd", 4, 4, QColor(0, 10, 0));
    m.PipArea_0.img = image("pip0", 4, 4, QColor(0, 20, 0));
    m.SAdas_FCMD_SET.img = image("strip", 40, 20, QColor(0, 0, 30));
    // Without a rear camera the last item shows its disabled picture whatever is stored. With one,
    // an out-of-range mode of 9 is drawn like mode 0. The timeout 45 is in the third row because
    // it has no picture and must leave the place black.
    struct Case {
        int gps, rear;
        uint32_t park, pip;
        QColor parkPic, pipPic, strip;
    } cases[] = {
        {0, 0, 0, 0, QColor(10, 0, 0), QColor(0, 10, 0), QColor(0, 0, 30)},
        {1, 1, 600, 9, QColor(50, 0, 0), QColor(0, 20, 0), Qt::black},
        {1, 1, 45, 0, Qt::black, QColor(0, 20, 0), Qt::black},
    };
    for (const Case &c : cases) {
        gGPSInserted = c.gps;
        zvSysInit.Rearcam_Connect = c.rear;
        zvSetupConfig.always_mode_timeout = c.park;
        zvSetupConfig.lcd_pip_mode = c.pip;
        SetupFuncWindow w(nullptr);
        EXPECT_EQ(at(&w, 109, 87), c.parkPic) << c.park;
        EXPECT_EQ(at(&w, 373, 87), c.pipPic) << c.pip;
        EXPECT_EQ(at(&w, 240, 272 - 10 - 10), c.strip) << c.gps; // 240 - 20 .. , 272 - 20 - 10 ..
    }
}



// ---------------------------------------------------------------- g-sensor

TEST_F(SetupScreenTest, GsensorLevelsFromThePresets)
{
    using G = SetupFuncGsensor;
    // The first flag picks the parking presets over the driving ones, the second the relative kind
    // of sensor. A level is found only when the three axes all match a preset: 8, 8, 8 is parking
    // level 5, while 8, 8, 9 gives 0, the user level. The same triple can match one kind and not
    // the other, as 65, 90, 60 does.
    const int d1[3] = {65, 90, 60}, r3[3] = {50, 45, 45}, p5[3] = {8, 8, 8}, p0[3] = {8, 8, 9};
    EXPECT_EQ(G::levelOf(d1, false, false), 1);
    EXPECT_EQ(G::levelOf(d1, false, true), 0);
    EXPECT_EQ(G::levelOf(r3, false, true), 3);
    EXPECT_EQ(G::levelOf(p5, true, false), 5);
    EXPECT_EQ(G::levelOf(p0, true, true), 0);
}

// Follows one visit from opening to Back. The levels and the detection switch are held by the
// screen and reach zvSetupConfig when the user leaves through a corner box, so a test that looks
// at the configuration earlier sees the old numbers.
TEST_F(SetupScreenTest, GsensorStagesLevelsUntilBackOrHome)
{
    zvSetupConfig.gsen_x_threshold = 45; // level 5 without the relative kind
    zvSetupConfig.gsen_y_threshold = 50;
    zvSetupConfig.gsen_z_threshold = 40;
    // One axis off the 8, 8, 8 preset, which makes the parking side open at the user level 0.
    zvSetupConfig.parkmode_x_threshold = 8;
    zvSetupConfig.parkmode_y_threshold = 8;
    zvSetupConfig.parkmode_z_threshold = 9;
    zvSetupConfig.g_sensor_enable = 1;
    SetupFuncGsensor w(nullptr);
    EXPECT_EQ(w.driveLevel(), 5);
    EXPECT_EQ(w.parkLevel(), 0);
    // Thresholds are stored in hundredths and shown with two decimals, so 8 reads 0.08 and 45
    // reads 0.45.
    EXPECT_EQ(w.parkText(), "X:0.08 Y:0.08 Z:0.09");
    QStringList got;
    record(&w, &got);
    // Level 5 is the last, so a step wraps to 0. The numbers shown at 0 are those read when the
    // screen opened, which is how a user's own triple survives a round through the presets.
    w.touchEvent(TOUCH_RELEASE, 100, 200); // drive 5 -> 0: the stored triple
    EXPECT_EQ(w.driveLevel(), 0);
    EXPECT_EQ(w.driveText(), "X:0.45 Y:0.50 Z:0.40");
    w.touchEvent(TOUCH_RELEASE, 100, 200); // -> 1
    w.touchEvent(TOUCH_RELEASE, 300, 200); // park -> 1
    // x 240 is between the driving and the parking half: it changes no level and makes no sound.
    w.touchEvent(TOUCH_RELEASE, 240, 200); // the gap
    EXPECT_EQ(w.driveText(), "X:0.65 Y:0.90 Z:0.60");
    EXPECT_EQ(zvSetupConfig.gsen_x_threshold, 45) << "staged";
    w.touchEvent(TOUCH_RELEASE, 50, 100); // detection off
    // With detection off the touch is still answered by the click, so the sound does not prove a
    // change. The level has to be checked as well.
    w.touchEvent(TOUCH_RELEASE, 100, 200); // no change while off, but the sound
    EXPECT_EQ(w.driveLevel(), 1);
    w.touchEvent(TOUCH_RELEASE, 30, 60);  // below this screen's corner boxes and above the switch
    w.touchEvent(TOUCH_RELEASE, 100, 40); // back
    // Six sounds: two driving steps, one parking step, the detection switch, the touch while it is
    // off, and Back. The gap and the touch at 30,60 add none, because the corner boxes of this
    // screen end above y 60.
    EXPECT_EQ(got.join(","), "sound,sound,sound,sound,sound,sound,exit 20");
    EXPECT_EQ(zvSetupConfig.gsen_x_threshold, 65);
    EXPECT_EQ(zvSetupConfig.gsen_y_threshold, 90);
    // The parking side was moved from the user level to level 1, whose z threshold is 25. Even
    // with detection switched off the chosen triples are written.
    EXPECT_EQ(zvSetupConfig.parkmode_z_threshold, 25);
    EXPECT_EQ(zvSetupConfig.g_sensor_enable, 0u);
}

// The driving triple 60, 80, 55 is preset level 2, so two blocks are filled and the third is not.
// Switching detection off changes the level pictures of both halves to cNone but leaves the
// blocks, which keep showing the level that would apply again.
TEST_F(SetupScreenTest, GsensorPictures)
{
    Common_Config &ci = gCommonIcon;
    ci.cStep2.img = image("step2", 4, 4, QColor(20, 0, 0));
    ci.cUserset.img = image("user", 4, 4, QColor(30, 0, 0));
    ci.cNone.img = image("none", 4, 4, QColor(40, 0, 0));
    ci.cBlock.img = image("block", 4, 4, QColor(0, 50, 0));
    struct Case {
        uint32_t enable;
        QColor pic, block2, block3;
    } cases[] = {{1, QColor(20, 0, 0), QColor(0, 50, 0), Qt::black}, {0, QColor(40, 0, 0), QColor(0, 50, 0), Qt::black}};
    for (const Case &c : cases) {
        zvSetupConfig.gsen_x_threshold = 60;
        zvSetupConfig.gsen_y_threshold = 80;
        zvSetupConfig.gsen_z_threshold = 55;
        zvSetupConfig.g_sensor_enable = c.enable;
        SetupFuncGsensor w(nullptr);
        EXPECT_EQ(at(&w, 114, 191), c.pic) << c.enable;
        EXPECT_EQ(at(&w, 107, 231), c.block2) << c.enable;
        EXPECT_EQ(at(&w, 132, 231), c.block3) << c.enable;
        EXPECT_EQ(at(&w, 334, 191), c.enable ? QColor(30, 0, 0) : QColor(40, 0, 0)) << "park at the user level";
    }
}


// ---------------------------------------------------------------- card shares

TEST_F(SetupScreenTest, CardSharesStepAndFallBack)
{
    // The columns are the stored shares, the touch, the shares then shown, and the shares written
    // by Back. The left half lowers the recording share by 10 and the right half raises it; the
    // motion share is the rest of 100. The lower limit is 20, so from 25 a step to 15 is lifted to
    // 20 and the other side becomes 80.
    struct Case {
        uint32_t a, m;
        int x;
        unsigned toA, toM;
        uint32_t savedA, savedM;
    } cases[] = {
        {20, 80, 100, 20, 80, 20, 80}, // at its minimum: no change
        {20, 80, 300, 30, 70, 30, 70}, //
        {25, 75, 100, 20, 80, 20, 80}, // 15 is raised to 20
        {60, 30, 240, 60, 30, 70, 30}, // gap; a sum of 90 is saved as 70/30
        {10, 90, 240, 70, 30, 70, 30}, // out of range opens at 70/30
        {70, 30, 300, 80, 20, 80, 20},
    };
    for (const Case &c : cases) {
        zvSetupConfig.sd_mem_always_ratio = c.a;
        zvSetupConfig.sd_mem_motion_ratio = c.m;
        SetupFuncSDconfig w(nullptr);
        QStringList got;
        record(&w, &got);
        w.touchEvent(TOUCH_RELEASE, c.x, 150);
        EXPECT_EQ(w.always(), c.toA) << c.a << "/" << c.m << " x " << c.x;
        EXPECT_EQ(w.motion(), c.toM) << c.a << "/" << c.m << " x " << c.x;
        // The click depends on where the touch lands and not on its effect: the first row is
        // already at its minimum and changes nothing, yet it sounds.
        EXPECT_EQ(got.join(","), c.x == 240 ? "" : "sound");
        // Changes are held in the screen until Back. The fourth row shows that the check of the
        // sum belongs to that moment too: 60 and 30 are displayed as stored and replaced by 70 and
        // 30 on writing.
        EXPECT_EQ(zvSetupConfig.sd_mem_always_ratio, c.a) << "staged";
        w.touchEvent(TOUCH_RELEASE, 100, 30);
        EXPECT_EQ(got.last(), "exit 20");
        EXPECT_EQ(zvSetupConfig.sd_mem_always_ratio, c.savedA) << c.a << "/" << c.m;
        EXPECT_EQ(zvSetupConfig.sd_mem_motion_ratio, c.savedM) << c.a << "/" << c.m;
    }
}

TEST_F(SetupScreenTest, CardSharesLabelsBarAndPointer)
{
    gSetupFunc.SD.Apointer_n.img = image("ptr", 4, 4, QColor(0, 90, 0));
    zvSetupConfig.sd_mem_always_ratio = 70;
    zvSetupConfig.sd_mem_motion_ratio = 30;
    SetupFuncSDconfig w(nullptr);
    EXPECT_EQ(w.alwaysText(), "70%");
    EXPECT_EQ(w.motionText(), "30%");
    // The bar is 360 px wide and starts at x 60. A share of 70 % gives 252 px, so the second part
    // begins at 60 + 252 = 312 and takes the remaining 108 px. The two parts have to meet without
    // a gap or overlap.
    EXPECT_EQ(w.alwaysBar(), QRect(60, 197, 252, 16));
    EXPECT_EQ(w.motionBar(), QRect(312, 197, 108, 16));
    // The pointer's left edge is 13 px before the border between the two parts at 312. Reading 300
    // and 298 pins that edge from both sides.
    EXPECT_EQ(at(&w, 300, 176), QColor(0, 90, 0)) << "pointer at 299";
    EXPECT_NE(at(&w, 298, 176), QColor(0, 90, 0));
}

// On this screen the request is opened by g_forfree 1, not 3 as on the video screen. The shares 60
// and 30 are chosen because they do not add up to 100: a write through the leaving path would turn
// them into 70 and 30, so the stored value tells which path was taken.
TEST_F(SetupScreenTest, CardSharesFormatRequest)
{
    gSetupFunc.SD.SDReqFormat.img = image("req", 20, 10, Qt::yellow);
    for (int acc : {1, 0}) {
        zvSysInit.g_forfree = 1;
        zvSysInit.Enable_OBD = 0;
        zvSetupConfig.sd_mem_always_ratio = 60;
        zvSetupConfig.sd_mem_motion_ratio = 30;
        SetupFuncSDconfig w(nullptr);
        EXPECT_TRUE(w.formatPopupShown());
        EXPECT_EQ(w.alwaysText(), "");
        // Centred on the 272 px high screen, a 10 px picture would cover y 131 to 140. Moved down
        // by 10 it covers 141 to 150, so 146 is inside and 135 is not.
        EXPECT_EQ(at(&w, 240, 136 + 10), QColor(Qt::yellow)) << "10 px lower";
        EXPECT_NE(at(&w, 240, 136 - 1), QColor(Qt::yellow));
        QStringList got;
        QObject::connect(&w, &SetupFuncSDconfig::GetAccStatus, [&got] { got << "acc"; });
        record(&w, &got);
        // The touch lies on the half that raises the share, but it is used up as the answer to the
        // request: the label reads 60% afterwards and not 70%.
        w.touchEvent(TOUCH_RELEASE, 300, 150);
        EXPECT_TRUE(w.formatPopupShown()) << "kept until the daemon answered";
        gAccStatus = acc;
        w.accAnswered();
        if (acc) {
            EXPECT_EQ(got.join(","), "acc,sound");
            EXPECT_EQ(w.alwaysText(), "60%");
            EXPECT_EQ(zvSetupConfig.sd_mem_always_ratio, 60u);
        } else {
            EXPECT_EQ(got.join(","), "acc,sound,exit 20");
            EXPECT_EQ(zvSetupConfig.sd_mem_always_ratio, 70u) << "written with the fallback";
        }
    }
}

// ---------------------------------------------------------------- motion

TEST_F(SetupScreenTest, MotionCellsAndSensitivity)
{
    // Front and rear have the same grid of four cells by three rows, the rear one 220 px further
    // right. In the masks the lowest four bits are the bottom row and the next four the middle
    // row, with the leftmost cell of a row in its lowest bit. Hence 0x100 is top left, 0x80 middle
    // right and 0x8 bottom right.
    struct Case {
        int rear, x, y;
        uint32_t front, rearMask;
        const char *expect;
    } cases[] = {
        {1, 60, 240, 0, 0, ""},           // front bottom row is fixed
        {0, 60, 170, 0x100, 0, "sound"},  // top-left
        {0, 200, 200, 0x80, 0, "sound"},  // middle-right
        {0, 84, 170, 0, 0, ""},           // between two cells
        {1, 420, 240, 0, 0x8, "sound"},   // rear bottom-right
        {0, 420, 240, 0, 0, ""},          // no rear camera
        {1, 280, 170, 0, 0x100, "sound"}, // rear top-left
    };
    for (const Case &c : cases) {
        zvSysInit.Rearcam_Connect = c.rear;
        // A touch toggles a bit in the global mask, so without the reset a bit set by one row
        // would show up in the next.
        zvSetupConfig = CONFIG_DATA{};
        SetupFuncMotion w(nullptr);
        QStringList got;
        record(&w, &got);
        w.touchEvent(TOUCH_RELEASE, c.x, c.y);
        EXPECT_EQ(zvSetupConfig.motionBlock, c.front) << c.x << "," << c.y;
        EXPECT_EQ(zvSetupConfig.rear_motionBlock, c.rearMask) << c.x << "," << c.y;
        EXPECT_EQ(got.join(","), c.expect) << c.x << "," << c.y;
    }
    zvSysInit.Rearcam_Connect = 0;
    // 5 is past the last sensitivity, so the first touch brings it to 0. The second touch is on
    // the rear control, which must keep its 0 while there is no rear camera.
    zvSetupConfig.motionCValue_1080P = 5;
    SetupFuncMotion w(nullptr);
    w.touchEvent(TOUCH_RELEASE, 100, 100);
    w.touchEvent(TOUCH_RELEASE, 300, 100);
    EXPECT_EQ(zvSetupConfig.motionCValue_1080P, 0u);
    EXPECT_EQ(zvSetupConfig.motionCValue_720P, 0u) << "rear needs its camera";
    // Four areas share a group of four bits, and inside a group the first area has the highest
    // bit. Area 1 is 0x8, area 4 is 0x1, area 5 is 1 << 4 shifted by 3, which is 0x80, and area 12
    // is 0x100.
    for (int area = 1; area <= 12; area++)
        EXPECT_EQ(SetupFuncMotion::areaBit(area), (1u << (4 * ((area - 1) / 4))) << (3 - (area - 1) % 4)) << area;
}

TEST_F(SetupScreenTest, MotionPictures)
{
    SetupFunc_Motion &m = gSetupFunc.Motion;
    m.Check_En.img = image("cen", 4, 4, QColor(0, 70, 0));
    m.Check_Dis.img = image("cdis", 4, 4, QColor(70, 0, 0));
    m.Menu_En.img = image("men", 4, 4, QColor(0, 0, 70));
    m.Menu_Dis.img = image("mdis", 4, 4, QColor(0, 0, 60));
    for (int rear : {0, 1}) {
        zvSysInit.Rearcam_Connect = rear;
        // The bottom row bits are set on purpose: the front grid has to draw those cells with
        // Check_Dis even though the mask says they are chosen. The cell at 86,161 is the top row's
        // second one, whose bit is clear, and stays empty.
        zvSetupConfig.motionBlock = 0x10F; // top-left and the fixed bottom row
        zvSetupConfig.rear_motionBlock = 0x8;
        SetupFuncMotion w(nullptr);
        EXPECT_EQ(at(&w, 41, 161), QColor(0, 70, 0));
        EXPECT_EQ(at(&w, 41, 225), QColor(70, 0, 0)) << "bottom row drawn excluded";
        EXPECT_EQ(at(&w, 86, 161), Qt::black);
        // The rear mask is the same in both rounds, so the mark at the bottom right depends on the
        // camera alone. The menu picture switches with it.
        EXPECT_EQ(at(&w, 397, 225), rear ? QColor(0, 70, 0) : QColor(Qt::black));
        EXPECT_EQ(at(&w, 33, 68), rear ? QColor(0, 0, 70) : QColor(0, 0, 60));
    }
}


// ---------------------------------------------------------------- driver assistance

TEST_F(SetupScreenTest, AdasTiles)
{
    // Tiles are 74 px apart and the pixel at a tile's left edge is not part of it. Lane
    // sensitivity steps only while the lane speed is above 0, but the touch still clicks. The lane
    // speed goes 0, 50, then in tens to 100 and back to 0, and 55 moves to 60. The tile at x 300
    // does not answer at all.
    struct Case {
        int x;
        uint8_t CONFIG_DATA::*field;
        uint8_t from, to;
        const char *expect;
        uint8_t ldwsSpeed;
    } cases[] = {
        {50, &CONFIG_DATA::ADAS_Car, 2, 0, "sound", 0},
        {19, &CONFIG_DATA::ADAS_Car, 0, 0, "", 0}, // the origin is outside
        {93, &CONFIG_DATA::ADAS_Car, 0, 0, "", 0},
        {120, &CONFIG_DATA::ADAS_LDWS_Sens, 1, 1, "sound", 0}, // LDWS off
        {120, &CONFIG_DATA::ADAS_LDWS_Sens, 2, 0, "sound", 60},
        {200, &CONFIG_DATA::ADAS_LDWS_Speed, 0, 50, "sound", 0},
        {200, &CONFIG_DATA::ADAS_LDWS_Speed, 100, 0, "sound", 100},
        {200, &CONFIG_DATA::ADAS_LDWS_Speed, 55, 60, "sound", 55},
        {300, &CONFIG_DATA::ADAS_FCWS_Speed, 0, 0, "", 0},
        {400, &CONFIG_DATA::ADAS_FCMD_Enable, 7, 0, "sound", 0},
        {100, &CONFIG_DATA::ADAS_Car, 0, 0, "sound,exit 1", 0},
    };
    for (const Case &c : cases) {
        zvSetupConfig = CONFIG_DATA{};
        // The order of these two writes counts where the tested field is the lane speed itself:
        // the row's starting value is then the one that stays.
        zvSetupConfig.ADAS_LDWS_Speed = c.ldwsSpeed;
        zvSetupConfig.*c.field = c.from;
        SetupAdasWindow w(nullptr);
        QStringList got;
        record(&w, &got);
        // The expected text also selects the height of the touch. Rows that should leave are
        // tapped at y 30 in the corner box, the others at y 150 in the tiles.
        const bool corner = QString(c.expect).contains("exit");
        w.touchEvent(TOUCH_RELEASE, c.x, corner ? 30 : 150);
        EXPECT_EQ(got.join(","), c.expect) << c.x << " from " << int(c.from);
        EXPECT_EQ(zvSetupConfig.*c.field, c.to) << c.x << " from " << int(c.from);
    }
}

TEST_F(SetupScreenTest, AdasPictures)
{
    SetupAdas_Main &m = gSetupAdas.Main;
    m.Car_Sedan.img = image("sedan", 4, 4, QColor(10, 0, 0));
    m.LDWS_SensDIs.img = image("sdis", 4, 4, QColor(20, 0, 0));
    m.LDWS_Sens3.img = image("s3", 4, 4, QColor(30, 0, 0));
    m.LDWS_Speed_50.img = image("sp50", 4, 4, QColor(40, 0, 0));
    m.FCWS_SensDIs.img = image("fdis", 4, 4, QColor(50, 0, 0));
    // Car type 9 is out of range and drawn as the sedan, like 0. Sensitivity 2 shows LDWS_Sens3,
    // since those pictures count from one. Speed 55 takes the picture for 50. With speed 0 the
    // sensitivity is drawn disabled although its value is still 2.
    struct Case {
        uint8_t car, speed, sens;
        QColor carPic, sensPic, speedPic;
    } cases[] = {{9, 55, 2, QColor(10, 0, 0), QColor(30, 0, 0), QColor(40, 0, 0)},
                 {0, 0, 2, QColor(10, 0, 0), QColor(20, 0, 0), Qt::black}};
    for (const Case &c : cases) {
        zvSetupConfig.ADAS_Car = c.car;
        zvSetupConfig.ADAS_LDWS_Speed = c.speed;
        zvSetupConfig.ADAS_LDWS_Sens = c.sens;
        SetupAdasWindow w(nullptr);
        EXPECT_EQ(at(&w, 20, 110), c.carPic);
        EXPECT_EQ(at(&w, 94, 110), c.sensPic);
        EXPECT_EQ(at(&w, 168, 110), c.speedPic);
        EXPECT_EQ(at(&w, 242, 110), QColor(50, 0, 0));
    }
}


// ---------------------------------------------------------------- additional settings

TEST_F(SetupScreenTest, AdditionalItems)
{
    // The rear LED item needs a rear camera and no external rear LED. Switching the rear camera
    // off for parking needs the camera as well, and while parking it is refused with a popup and
    // the value stays 0. Model 21 has no LED item but keeps its corner box. Two rows touch the
    // dead column at 108 and the area above the row.
    struct Case {
        int model, rear, extLed, obd, parking, x, y;
        const char *expect;
        // Null in rows that expect no setting to change; the check below is then left out.
        uint32_t CONFIG_DATA::*field;
        uint32_t to;
        SetupAddWindow::Popup_Type popup;
    } cases[] = {
        {19, 0, 0, 0, 0, 50, 150, "sound,exit 25", nullptr, 0, SetupAddWindow::Popup_None},
        {19, 0, 0, 1, 0, 50, 150, "sound", nullptr, 0, SetupAddWindow::Popup_None}, // OBD: a click only
        {19, 0, 0, 0, 0, 150, 150, "sound", &CONFIG_DATA::ledoff, 1, SetupAddWindow::Popup_None},
        {19, 1, 0, 0, 0, 250, 150, "sound", &CONFIG_DATA::ledoff_rear, 1, SetupAddWindow::Popup_None},
        {19, 1, 0, 0, 0, 250, 230, "", &CONFIG_DATA::ledoff_rear, 0, SetupAddWindow::Popup_None},
        {19, 1, 1, 0, 0, 250, 150, "", &CONFIG_DATA::ledoff_rear, 0, SetupAddWindow::Popup_None},
        {19, 0, 0, 0, 0, 300, 150, "", &CONFIG_DATA::parking_rear_off, 0, SetupAddWindow::Popup_None},
        {19, 1, 0, 0, 0, 300, 150, "sound", &CONFIG_DATA::parking_rear_off, 1, SetupAddWindow::Popup_None},
        {19, 1, 0, 0, 1, 300, 150, "sound", &CONFIG_DATA::parking_rear_off, 0, SetupAddWindow::Popup_UseRear},
        {19, 0, 0, 0, 0, 400, 150, "sound", nullptr, 0, SetupAddWindow::Popup_Factory},
        {19, 0, 0, 0, 0, 108, 150, "", &CONFIG_DATA::ledoff, 0, SetupAddWindow::Popup_None},
        {19, 0, 0, 0, 0, 150, 75, "", &CONFIG_DATA::ledoff, 0, SetupAddWindow::Popup_None},
        {21, 0, 0, 0, 0, 150, 150, "", &CONFIG_DATA::ledoff, 0, SetupAddWindow::Popup_None},
        {21, 0, 0, 0, 0, 100, 30, "sound,exit 18", nullptr, 0, SetupAddWindow::Popup_None},
    };
    for (const Case &c : cases) {
        zvSysInit.Model_ID = c.model;
        zvSysInit.Rearcam_Connect = c.rear;
        zvSysInit.En_extRled = c.extLed;
        zvSysInit.Enable_OBD = c.obd;
        ZvRec.Mode = c.parking;
        zvSetupConfig = CONFIG_DATA{};
        SetupAddWindow w(nullptr);
        QStringList got;
        record(&w, &got);
        w.touchEvent(TOUCH_RELEASE, c.x, c.y);
        EXPECT_EQ(got.join(","), c.expect) << c.x << "," << c.y;
        if (c.field) {
            EXPECT_EQ(zvSetupConfig.*c.field, c.to) << c.x << "," << c.y;
        }
        EXPECT_EQ(w.popup(), c.popup) << c.x << "," << c.y;
    }
    // The recording mode is shared by all tests in the program. Left at parking, it would make
    // later screens open the popup or keep settings they should reset.
    ZvRec.Mode = 0;
}

// Takes one screen through both popups. The rear camera notice closes at a touch in its middle;
// the factory question has a No on the right and a Yes on the left. While a popup is up the corner
// boxes do not answer.
TEST_F(SetupScreenTest, AdditionalPopups)
{
    zvSysInit.Model_ID = 18;
    zvSysInit.Rearcam_Connect = 1;
    ZvRec.Mode = REC_MODE_PARKING;
    SetupAddWindow w(nullptr);
    QStringList got;
    record(&w, &got);
    w.touchEvent(TOUCH_RELEASE, 300, 150);
    ASSERT_EQ(w.popup(), SetupAddWindow::Popup_UseRear);
    w.touchEvent(TOUCH_RELEASE, 30, 30); // home is ignored under a popup
    w.touchEvent(TOUCH_RELEASE, 200, 100);
    EXPECT_EQ(w.popup(), SetupAddWindow::Popup_None);
    w.touchEvent(TOUCH_RELEASE, 400, 150);
    // A marker for the factory reset: No has to leave it at 1, Yes has to bring it back to the
    // default 0.
    zvSetupConfig.ledoff = 1;
    w.touchEvent(TOUCH_RELEASE, 300, 190); // no
    EXPECT_EQ(zvSetupConfig.ledoff, 1u);
    w.touchEvent(TOUCH_RELEASE, 400, 150);
    w.touchEvent(TOUCH_RELEASE, 150, 190); // yes
    EXPECT_EQ(zvSetupConfig.ledoff, 0u);
    EXPECT_EQ(w.popup(), SetupAddWindow::Popup_None);
    // Opening and closing the notice, opening the question, No, opening it again and Yes make six
    // sounds. The ignored touch on the home box is silent.
    EXPECT_EQ(got.join(","), "sound,sound,sound,sound,sound,sound");
    ZvRec.Mode = 0;
}

TEST_F(SetupScreenTest, FactorySettings)
{
    // The two rows turn the four conditions over together, so each setting that depends on one of
    // them is seen once in each state.
    struct Case {
        int obd, forfree, rel, parking;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}};
    for (const Case &k : cases) {
        zvSysInit.Model_ID = 19;
        zvSysInit.Enable_OBD = k.obd;
        zvSysInit.g_forfree = k.forfree;
        zvSysInit.relativeGSensor = k.rel;
        ZvRec.Mode = k.parking;
        // The starting values differ from the defaults on purpose. A setting that is skipped under
        // some condition can then be told from one that was written.
        CONFIG_DATA c{};
        c.sd_mem_always_ratio = 50;
        c.sd_mem_motion_ratio = 50;
        c.CableVoltCorr = 7;
        c.sd_mem_motion_reserv = 3;
        c.MemConfig = 9;
        c.drivingSecurity = 9;
        c.parking_rear_off = 1;
        c.time_gmt = 5;
        c.lcd_autopoweroff = 0;
        c.lcd_screensaver = 1;
        c.lcd_brightness = 2;
        zvSetupConfig = c;
        SetupAddWindow w(nullptr);
        QStringList got;
        QObject::connect(&w, &SetupAddWindow::SetRestartTimerLcdAutoOff, [&got] { got << "timer"; });
        QObject::connect(&w, &SetupAddWindow::SendSetLcdBright, [&got](int v) { got << QString("bright %1").arg(v); });
        w.LoadingDefaultSetup();
        const CONFIG_DATA &d = zvSetupConfig;
        // The timer signal comes twice, which fits the two LCD settings that restart it on the LCD
        // screen as well, the automatic switch-off and the screen saver. Brightness goes from 2 to
        // its default 1 and is sent with the new value.
        EXPECT_EQ(got.join(","), "timer,timer,bright 1");
        // The default thresholds depend on the kind of sensor: x 55 and y 70, or x 50 and y 45 for
        // the relative kind, which begin the triple recognised above as driving level 3.
        EXPECT_EQ(d.gsen_x_threshold, k.rel ? 50 : 55);
        EXPECT_EQ(d.gsen_y_threshold, k.rel ? 45 : 70);
        // With g_forfree set the user's card shares are kept at 50. Otherwise they go to 70, the
        // same fallback the card share screen uses.
        EXPECT_EQ(d.sd_mem_always_ratio, k.forfree ? 50u : 70u);
        EXPECT_EQ(d.sd_mem_always_reserv, 12100u);
        // An OBD unit keeps its cable correction and cut-off timer, and in exchange gets MemConfig
        // and drivingSecurity written. Without OBD it is the other way round, with 20 as the code
        // for an unused timer.
        EXPECT_EQ(d.CableVoltCorr, k.obd ? 7u : 4u);
        EXPECT_EQ(d.sd_mem_motion_reserv, k.obd ? 3u : 20u);
        EXPECT_EQ(d.MemConfig, k.obd ? 1u : 9u);
        EXPECT_EQ(d.drivingSecurity, k.obd ? 60u : 9u);
        // While parking, the switch for the rear camera is not reset, so a factory reset cannot
        // turn that camera on or off in the middle of it.
        EXPECT_EQ(d.parking_rear_off, k.parking ? 1u : 0u);
        EXPECT_EQ(d.time_gmt, 5) << "untouched";
        // 96 is 0x60, two bits of the group that holds the middle row of the motion grid.
        EXPECT_EQ(d.motionBlock, 96u);
        EXPECT_EQ(d.ADAS_LDWS_Speed, 50);
        EXPECT_EQ(d.ADAS_FCWS_Speed, 30);
        EXPECT_EQ(d.lcd_nightmode, 1u);
        // The second run finds the defaults already in place. The signals have to depend on a real
        // change and not on the reset being called.
        got.clear();
        w.LoadingDefaultSetup();
        EXPECT_TRUE(got.isEmpty()) << "no signal without a change";
    }
    ZvRec.Mode = 0;
}

TEST_F(SetupScreenTest, SpeedCameraVersionLabel)
{
    zvSysInit.En_onGPS = 1;
    // Fills the field to its end so that the label has to stop by length. The expected text holds
    // exactly 16 letters.
    memset(onGPSInfoVer.ver, 'A', sizeof onGPSInfoVer.ver); // no NUL
    {
        SetupAddWindow w(nullptr);
        EXPECT_EQ(w.versionText(), "safe:" + QString(16, 'A') + " ");
    }
    // Behind the new terminator the old letters are still in the buffer, so the label must stop at
    // the first NUL and not simply take the full length.
    strcpy(onGPSInfoVer.ver, "1.2");
    {
        SetupAddWindow w(nullptr);
        EXPECT_EQ(w.versionText(), "safe:1.2 ");
    }
    zvSysInit.En_onGPS = 0;
    SetupAddWindow w(nullptr);
    EXPECT_EQ(w.versionText(), "");
    // The version is a global, cleared here so that screens in later tests do not show it.
    onGPSInfoVer = OnGPSInfoStruct{};
}

TEST_F(SetupScreenTest, CutoffRingsAndStoredCodes)
{
    // Voltages are stored in millivolts with two codes below them: 0 is not used and 1 is
    // automatic. The timer is in hours, and 20 is the code for not used. That is why a stored
    // timer of 0 comes back as 20, and why 48, the last step, wraps to 20.
    struct Case {
        uint32_t volt, timer, ext;
        int x, taps;
        uint32_t savedVolt, savedTimer;
    } cases[] = {
        {11550, 20, 0, 0, 0, 12100, 20},  // a voltage not in the list opens as 12.1 V
        {12400, 0, 0, 50, 1, 0, 20},      // 12.4 V wraps to not used; timer 0 opens as not used
        {1, 48, 0, 200, 1, 1, 20},        // 48 h wraps to not used
        {10000, 9, 1, 50, 3, 10000, 9},   // external power: voltage and timer locked
        {0, 3, 0, 50, 3, 11500, 3},       // 0 -> auto -> 10 V -> 11.5 V
    };
    for (const Case &c : cases) {
        zvSetupConfig.sd_mem_always_reserv = c.volt;
        zvSetupConfig.sd_mem_motion_reserv = c.timer;
        zvSetupConfig.sd_mem_event_reserv = c.ext;
        SetupAddCutoff w(nullptr);
        for (int i = 0; i < c.taps; i++)
            w.touchEvent(TOUCH_RELEASE, c.x, 150);
        // Voltage and timer are held by the screen while the user taps, so the stored values must
        // still be the old ones here, even for the first row, whose unlisted voltage was replaced
        // on opening.
        EXPECT_EQ(zvSetupConfig.sd_mem_always_reserv, c.volt) << "staged";
        QStringList got;
        // Connected after the taps, so the list holds just the sound and the exit of the Back
        // touch, whatever number of taps came before.
        record(&w, &got);
        w.touchEvent(TOUCH_RELEASE, 100, 30);
        EXPECT_EQ(got.join(","), "sound,exit 24");
        EXPECT_EQ(zvSetupConfig.sd_mem_always_reserv, c.savedVolt) << c.volt;
        EXPECT_EQ(zvSetupConfig.sd_mem_motion_reserv, c.savedTimer) << c.timer;
        EXPECT_EQ(zvSetupConfig.sd_mem_event_reserv, c.ext);
    }
    // The cable correction runs from 1 to 7 and wraps from 7 to 1. A stored value outside that
    // range, such as 0 or 8, becomes 4 with the first tap, the value the factory reset also uses.
    const uint32_t cable[][2] = {{0, 4}, {8, 4}, {7, 1}, {1, 2}, {4, 5}};
    for (const auto &k : cable) {
        zvSetupConfig.CableVoltCorr = k[0];
        SetupAddCutoff w(nullptr);
        w.touchEvent(TOUCH_RELEASE, 400, 150);
        // Unlike voltage and timer, this setting is not held back until Back is touched.
        EXPECT_EQ(zvSetupConfig.CableVoltCorr, k[1]) << "written at once, from " << k[0];
    }
    SetupAddCutoff w(nullptr);
    QStringList got;
    record(&w, &got);
    w.touchEvent(TOUCH_RELEASE, 300, 70);
    EXPECT_TRUE(got.isEmpty());
}

// ---------------------------------------------------------------- LCD

TEST_F(SetupScreenTest, LcdItems)
{
    // The screen saver is blocked while automatic switch-off is 0. With a user picture present it
    // goes 0, 2, 1, 0; without one the value 2 is left out and it goes 0, 1, 0. Switch-off and
    // screen saver restart the timer, brightness is sent with its new value, and the night mode
    // sends nothing but the click.
    struct Case {
        int userPic, x;
        uint32_t CONFIG_DATA::*field;
        uint32_t from, to;
        const char *expect;
        uint32_t autoOff;
    } cases[] = {
        {0, 50, &CONFIG_DATA::lcd_autopoweroff, 0, 1, "sound,timer", 0},
        {0, 50, &CONFIG_DATA::lcd_autopoweroff, 3, 0, "sound,timer", 3},
        {0, 150, &CONFIG_DATA::lcd_screensaver, 0, 0, "", 0}, // disabled while always on
        {1, 150, &CONFIG_DATA::lcd_screensaver, 0, 2, "sound,timer", 1},
        {1, 150, &CONFIG_DATA::lcd_screensaver, 2, 1, "sound,timer", 1},
        {1, 150, &CONFIG_DATA::lcd_screensaver, 1, 0, "sound,timer", 1},
        {0, 150, &CONFIG_DATA::lcd_screensaver, 0, 1, "sound,timer", 1},
        {0, 150, &CONFIG_DATA::lcd_screensaver, 1, 0, "sound,timer", 1},
        {0, 250, &CONFIG_DATA::lcd_brightness, 2, 0, "sound,bright 0", 0},
        {0, 250, &CONFIG_DATA::lcd_brightness, 0, 1, "sound,bright 1", 0},
        {0, 300, &CONFIG_DATA::lcd_nightmode, 1, 0, "sound", 0},
        {0, 300, &CONFIG_DATA::lcd_nightmode, 0, 1, "sound", 0},
        {0, 284, &CONFIG_DATA::lcd_nightmode, 0, 0, "", 0},
    };
    for (const Case &c : cases) {
        Exist_Screen = c.userPic;
        zvSetupConfig = CONFIG_DATA{};
        zvSetupConfig.lcd_autopoweroff = c.autoOff;
        zvSetupConfig.*c.field = c.from;
        SetupLcdWindow w(nullptr);
        QStringList got;
        record(&w, &got);
        QObject::connect(&w, &SetupLcdWindow::SetRestartTimerLcdAutoOff, [&got] { got << "timer"; });
        QObject::connect(&w, &SetupLcdWindow::SendSetLcdBright, [&got](int v) { got << QString("bright %1").arg(v); });
        w.touchEvent(TOUCH_RELEASE, c.x, 150);
        EXPECT_EQ(got.join(","), c.expect) << c.x << " from " << c.from;
        EXPECT_EQ(zvSetupConfig.*c.field, c.to) << c.x << " from " << c.from;
    }
    // The flag for a user picture is global, and a 1 left here would change the screen saver ring
    // in other tests.
    Exist_Screen = 0;
}

TEST_F(SetupScreenTest, LcdEntryCorrectionsAndCalibrationTile)
{
    Exist_Screen = 0;
    // Neither value fits: 2 needs a user picture and 5 is not a switch state. Building the screen
    // is enough to correct both in the global configuration, before a touch arrives.
    zvSetupConfig.lcd_screensaver = 2;
    zvSetupConfig.lcd_nightmode = 5;
    req_touch_stop = 0;
    SetupLcdWindow w(nullptr);
    EXPECT_EQ(zvSetupConfig.lcd_screensaver, 0u);
    EXPECT_EQ(zvSetupConfig.lcd_nightmode, 1u);
    QStringList got;
    record(&w, &got);
    // The calibration tile does not send an exit. It raises req_touch_stop and leaves the change
    // of screen to whoever watches that flag, so a test here sees just the click and the flag.
    w.touchEvent(TOUCH_RELEASE, 400, 150);
    EXPECT_EQ(got.join(","), "sound");
    EXPECT_EQ(req_touch_stop.load(), 1);
    // Lowered again because the flag is global and a later test would find a stop request still
    // waiting.
    req_touch_stop = 0;
}

TEST_F(SetupScreenTest, LcdPictures)
{
    SetupLcd_Config &g = gSetupLcd;
    g.AutoOff.Alway.img = image("alway", 4, 4, QColor(10, 0, 0));
    g.AutoOff.s30.img = image("s30", 4, 4, QColor(30, 0, 0));
    g.Screen.Dis_OnDefault.img = image("disdef", 4, 4, QColor(0, 10, 0));
    g.Screen.En_OnUser.img = image("enuser", 4, 4, QColor(0, 20, 0));
    g.LBright.Dark.img = image("dark", 4, 4, QColor(0, 0, 10));
    g.LBright.Usual.img = image("usual", 4, 4, QColor(0, 0, 20));
    g.NightLCD.On.img = image("non", 4, 4, QColor(9, 9, 9));
    g.NightLCD.Off.img = image("noff", 4, 4, QColor(8, 8, 8));
    // Switch-off 2 and the out-of-range 9 share the 30 second picture, and brightness 7 is drawn
    // as usual like 1. The screen saver picture depends on the stored value together with the user
    // picture flag.
    struct Case {
        int userPic;
        uint32_t off, saver, bright, night;
        QColor a, s, b, n;
    } cases[] = {
        {0, 0, 0, 0, 0, QColor(10, 0, 0), QColor(0, 10, 0), QColor(0, 0, 10), QColor(8, 8, 8)},
        {1, 2, 2, 7, 1, QColor(30, 0, 0), QColor(0, 20, 0), QColor(0, 0, 20), QColor(9, 9, 9)},
        {1, 9, 2, 1, 1, QColor(30, 0, 0), QColor(0, 20, 0), QColor(0, 0, 20), QColor(9, 9, 9)},
    };
    for (const Case &c : cases) {
        Exist_Screen = c.userPic;
        zvSetupConfig.lcd_autopoweroff = c.off;
        zvSetupConfig.lcd_screensaver = c.saver;
        zvSetupConfig.lcd_brightness = c.bright;
        zvSetupConfig.lcd_nightmode = c.night;
        SetupLcdWindow w(nullptr);
        EXPECT_EQ(at(&w, 21, 87), c.a) << c.off;
        EXPECT_EQ(at(&w, 109, 87), c.s) << c.saver;
        EXPECT_EQ(at(&w, 197, 87), c.b) << c.bright;
        EXPECT_EQ(at(&w, 285, 87), c.n) << c.night;
    }
    Exist_Screen = 0;
}


// ---------------------------------------------------------------- audio

TEST_F(SetupScreenTest, AudioItems)
{
    // The language is kept in the field Brightness1, which has nothing to do with the LCD
    // brightness here. Its tile answers while g_bootarg_lang is not 0. The four tiles are 105 px
    // apart and the pixels 135, 240 and 345 just before a tile are dead. Volumes past their last
    // value, like 9, go to 0.
    struct Case {
        int boot, x;
        uint32_t CONFIG_DATA::*field;
        uint32_t from, to;
        const char *expect;
    } cases[] = {
        {1, 50, &CONFIG_DATA::aud_input_vol, 3, 0, "sound"},  {1, 50, &CONFIG_DATA::aud_input_vol, 9, 0, "sound"},
        {1, 200, &CONFIG_DATA::aud_output_vol, 2, 3, "sound"}, {1, 300, &CONFIG_DATA::alarm_ontime_flag, 4, 0, "sound"},
        {1, 300, &CONFIG_DATA::alarm_ontime_flag, 0, 1, "sound"}, {1, 400, &CONFIG_DATA::Brightness1, 2, 3, "sound"},
        {0, 400, &CONFIG_DATA::Brightness1, 2, 2, ""},           {1, 135, &CONFIG_DATA::aud_input_vol, 1, 1, ""},
        {1, 240, &CONFIG_DATA::alarm_ontime_flag, 1, 1, ""},      {1, 345, &CONFIG_DATA::Brightness1, 1, 1, ""},
        {1, 100, &CONFIG_DATA::aud_input_vol, 1, 1, "sound,exit 18"},
        {1, 30, &CONFIG_DATA::aud_input_vol, 1, 1, "sound,exit 9"},
    };
    for (const Case &c : cases) {
        zvSysInit.g_bootarg_lang = c.boot;
        zvSetupConfig = CONFIG_DATA{};
        zvSetupConfig.*c.field = c.from;
        SetupAudioWindow w(nullptr);
        QStringList got;
        record(&w, &got);
        const bool corner = QString(c.expect).contains("exit");
        w.touchEvent(TOUCH_RELEASE, c.x, corner ? 30 : 150);
        EXPECT_EQ(got.join(","), c.expect) << c.boot << " x " << c.x;
        EXPECT_EQ(zvSetupConfig.*c.field, c.to) << c.boot << " x " << c.x;
    }
}

TEST_F(SetupScreenTest, LanguageRingSwitchesTheOverlayOnItsSteps)
{
    using W = SetupAudioWindow;
    // Indexed by the Overlay value, so the order has to follow that enum, with the entry for no
    // change first.
    const char *names[] = {"", "english", "japanese", "mandarin", "default"};
    for (int boot : {2, 1}) {
        // Starting from 0, 21 steps lead back to 0, so the ring has the values 0 to 20. An entry
        // is logged when a step asks for another overlay, with the value just reached:
        // "7:japanese" is the step from 6 to 7. The overlay change at 5 and its return at 6 occur
        // with boot argument 2 alone.
        CONFIG_DATA c{};
        QStringList calls;
        for (int i = 0; i < 21; i++) {
            const W::Overlay o = W::stepLanguage(c, boot);
            if (o != W::Overlay_None)
                calls << QString("%1:%2").arg(c.Brightness1).arg(names[o]);
        }
        EXPECT_EQ(c.Brightness1, 0u);
        if (boot == 2)
            EXPECT_EQ(calls.join(","), "1:english,5:mandarin,6:english,7:japanese,8:english,0:default");
        else
            EXPECT_EQ(calls.join(","), "1:english,7:japanese,8:english,0:default");
    }
    CONFIG_DATA c{};
    // A value beyond the ring goes to 0 and still asks for the default overlay, so the text shown
    // and the stored language agree again.
    c.Brightness1 = 40;
    EXPECT_EQ(W::stepLanguage(c, 1), W::Overlay_Default);
    EXPECT_EQ(c.Brightness1, 0u);
}

TEST_F(SetupScreenTest, AudioPictures)
{
    SetupAudio_Main &m = gSetupAudio.Main;
    m.Mic_2.img = image("mic2", 4, 4, QColor(20, 0, 0));
    m.Spk_3.img = image("spk3", 4, 4, QColor(0, 30, 0));
    m.Alarm_Used.img = image("alu", 4, 4, QColor(0, 0, 10));
    m.Alarm_Noused.img = image("aln", 4, 4, QColor(0, 0, 20));
    m.Lang_Japanese.img = image("ja", 4, 4, QColor(7, 7, 7));
    m.Lang_Korean_dis.img = image("kodis", 4, 4, QColor(6, 6, 6));
    // Here the picture numbers equal the stored volumes, unlike on the video screen. With boot
    // argument 0 the language tile shows the disabled Korean picture and ignores the stored 7.
    // Volume 5 and language 21 are past the end and draw nothing.
    struct Case {
        int boot;
        uint32_t mic, spk, alarm, lang;
        QColor a, b, c, d;
    } cases[] = {
        {1, 2, 3, 1, 7, QColor(20, 0, 0), QColor(0, 30, 0), QColor(0, 0, 10), QColor(7, 7, 7)},
        {0, 5, 5, 0, 7, Qt::black, Qt::black, QColor(0, 0, 20), QColor(6, 6, 6)},
        {1, 2, 3, 0, 21, QColor(20, 0, 0), QColor(0, 30, 0), QColor(0, 0, 20), Qt::black},
    };
    for (const Case &k : cases) {
        zvSysInit.g_bootarg_lang = k.boot;
        zvSetupConfig.aud_input_vol = k.mic;
        zvSetupConfig.aud_output_vol = k.spk;
        zvSetupConfig.alarm_ontime_flag = k.alarm;
        zvSetupConfig.Brightness1 = k.lang;
        SetupAudioWindow w(nullptr);
        EXPECT_EQ(at(&w, 31, 87), k.a);
        EXPECT_EQ(at(&w, 136, 87), k.b);
        EXPECT_EQ(at(&w, 241, 87), k.c);
        EXPECT_EQ(at(&w, 346, 87), k.d) << k.boot << " " << k.lang;
    }
}


// ---------------------------------------------------------------- touch calibration

// A panel whose raw reading is 8 x + 100, 12 y + 300 (with x and y swapped
// coefficients left at zero).
void rawOf(int sx, int sy, int &rx, int &ry)
{
    // For the target 30,30 this gives the raw point 340,660. Going back, x is (340 - 100) / 8 =
    // 30, so a correct fit has to find a slope of 1/8 in x and 1/12 in y.
    rx = 8 * sx + 100;
    ry = 12 * sy + 300;
}

class TscalTest : public SetupScreenTest
{
protected:
    // Both calibration files get a different old text, so a test can tell whether a file was left
    // alone, replaced, or overwritten with the other one's content.
    void SetUp() override
    {
        SetupScreenTest::SetUp();
        QDir().mkpath(QString::fromStdString(bp("/etc")));
        QDir().mkpath(QString::fromStdString(bp("/mnt/nand")));
        // Cleared because the value decides where the calibration screen goes when it is done.
        tscal_by_key = 0;
        put("/etc/pointercal", "old etc");
        put("/mnt/nand/pointercal", "old nand");
    }
    QByteArray read(const char *path)
    {
        // A file that cannot be opened reads as a marker, so a missing file is not mistaken for an
        // empty one.
        QFile f(QString::fromStdString(bp(path)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void put(const char *path, const QByteArray &b)
    {
        // Opening for writing empties an existing file first, and the data is on disk when the
        // file object goes out of scope at the end of the function. The assertion needs a function
        // without a result, and a failure leaves just this helper.
        QFile f(QString::fromStdString(bp(path)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    // Ten taps on the five targets, twice; `skew` moves the second top-left x.
    void tapAll(SetupLcdTscal &w, int skew = 0)
    {
        // The targets are 30 px inside the corners of the 480 by 272 screen, clockwise from the
        // top left, and its centre. The order has to match the one the screen expects, because a
        // tap is paired with its target by its number. Tap 5 is the first of the second round.
        const int tx[] = {30, 450, 450, 30, 240}, ty[] = {30, 30, 242, 242, 136};
        for (int i = 0; i < 10; i++) {
            int rx, ry;
            rawOf(tx[i % 5], ty[i % 5], rx, ry);
            w.touchEvent(TOUCH_RELEASE, rx + (i == 5 ? skew : 0), ry);
        }
    }
};

TEST_F(TscalTest, FitOfKnownPointsMapsTheTargets)
{
    // x and y take the raw readings, xfb and yfb the screen points they belong to. The fit is
    // tried directly, without a screen or files.
    SetupLcdTscal::calibration cal{};
    const int tx[] = {30, 450, 450, 30, 240}, ty[] = {30, 30, 242, 242, 136};
    for (int i = 0; i < 5; i++) {
        rawOf(tx[i], ty[i], cal.x[i], cal.y[i]);
        cal.xfb[i] = tx[i];
        cal.yfb[i] = ty[i];
    }
    ASSERT_EQ(SetupLcdTscal::perform_calibration(&cal), 1);
    EXPECT_EQ(cal.a[6], 65536);
    for (int i = 0; i < 5; i++) {
        // Applies the fit as fixed-point numbers with a[6] = 65536 as the unit. For the raw x 340,
        // a[1] is about 8192 and a[0] about -819200: (-819200 + 8192 * 340) / 65536 = 30. The
        // products are taken as double so that they cannot overflow an int.
        const double sx = (cal.a[0] + double(cal.a[1]) * cal.x[i] + double(cal.a[2]) * cal.y[i]) / cal.a[6];
        const double sy = (cal.a[3] + double(cal.a[4]) * cal.x[i] + double(cal.a[5]) * cal.y[i]) / cal.a[6];
        EXPECT_NEAR(sx, tx[i], 1.0) << i;
        EXPECT_NEAR(sy, ty[i], 1.0) << i;
    }
    EXPECT_NEAR(cal.a[1], 65536 / 8, 2);
    EXPECT_NEAR(cal.a[5], 65536 / 12, 2);
    // Seven different values, two of them negative, so that a swapped position or a lost sign
    // shows in the text. The file holds the constant term of a line after its two factors, not
    // before them as in the array. The text has 19 characters, and the length 20 takes in the
    // closing NUL.
    const int a[7] = {-1, 2, 3, 4, 5, -6, 65536};
    EXPECT_EQ(tscal::fileBytes(a), QByteArray("2 3 -1 5 -6 4 65536", 20)) << "a1 a2 a0 a4 a5 a3 a6 and one NUL";
}

TEST_F(TscalTest, TenTapsWriteBothFilesSyncAndLeave)
{
    for (int byKey : {0, 1}) {
        // Remembers how the calibration was started. Set to 1, the screen leaves for mode 1 and
        // not for 30, and it resets the flag so that the next calibration does not inherit it.
        tscal_by_key = byKey;
        SetupLcdTscal w(nullptr);
        QStringList got;
        record(&w, &got);
        QObject::connect(&w, &SetupLcdTscal::reqSetSync, [&got] { got << "sync"; });
        tapAll(w);
        EXPECT_EQ(got.filter("sound").size(), 10);
        // Behind the ten clicks come the sync request and then the exit. The order matters: the
        // request has to be out before the main window may replace the screen.
        EXPECT_EQ(got.mid(10).join(","), byKey ? "sync,exit 1" : "sync,exit 30");
        EXPECT_EQ(tscal_by_key, 0);
        const QByteArray etc = read("/etc/pointercal");
        // Six spaces part seven numbers, of which the last is the unit 65536. The NAND copy has to
        // be the same byte for byte, closing NUL included.
        EXPECT_EQ(etc.count(' '), 6);
        EXPECT_TRUE(etc.endsWith('\0') && etc.endsWith(" 65536" + QByteArray(1, '\0'))) << etc.constData();
        EXPECT_EQ(read("/mnt/nand/pointercal"), etc);
    }
}

TEST_F(TscalTest, EqualReadingsFailTheFitAndTouchNoFile)
{
    SetupLcdTscal w(nullptr);
    QStringList got;
    record(&w, &got);
    QObject::connect(&w, &SetupLcdTscal::reqSetSync, [&got] { got << "sync"; });
    // Identical readings agree perfectly between the rounds, so the retry check lets them through.
    // They all lie in one point, though, and no fit exists. The screen then leaves as usual, with
    // neither a sync request nor a write.
    for (int i = 0; i < 10; i++)
        w.touchEvent(TOUCH_RELEASE, 2000, 2000);
    EXPECT_EQ(got.last(), "exit 30");
    EXPECT_FALSE(got.contains("sync"));
    EXPECT_EQ(read("/etc/pointercal"), "old etc");
    EXPECT_EQ(read("/mnt/nand/pointercal"), "old nand");
}

TEST_F(TscalTest, DisagreeingReadingsRetryAfterTheTenthTap)
{
    SetupLcdTscal w(nullptr);
    QStringList got;
    record(&w, &got);
    // The number of taps is read while the signal is being sent. It is still 10 at that moment and
    // 0 once the touch has been handled, so the order of signal and reset is part of the check.
    QObject::connect(&w, &SetupLcdTscal::RetryInitCalibration, [&got, &w] {
        got << QString("retry at %1").arg(w.taps());
    });
    const int tx[] = {30, 450, 450, 30, 240}, ty[] = {30, 30, 242, 242, 136};
    for (int i = 0; i < 9; i++) {
        int rx, ry;
        rawOf(tx[i % 5], ty[i % 5], rx, ry);
        // Tap 5 is compared with tap 0, the first reading of the same target. 31 apart is one more
        // than is accepted, and the last line of the test shows that 30 passes. The mismatch
        // exists from here on, but it is judged after the last tap.
        w.touchEvent(TOUCH_RELEASE, rx + (i == 5 ? 31 : 0), ry);
    }
    EXPECT_FALSE(got.join(",").contains("retry")) << "not before the tenth";
    int rx, ry;
    rawOf(240, 136, rx, ry);
    w.touchEvent(TOUCH_RELEASE, rx, ry);
    EXPECT_TRUE(got.contains("retry at 10"));
    EXPECT_EQ(w.taps(), 0);
    EXPECT_EQ(got.filter("exit").size(), 0);
    EXPECT_EQ(read("/etc/pointercal"), "old etc");
    got.clear();
    // The same screen takes a full new series after the retry and completes it, which shows that
    // nothing of the rejected readings is left in its count.
    tapAll(w, 30); // 30 apart still agree
    EXPECT_EQ(got.last(), "exit 30");
}

// Fails the n-th step of the writer (0-based over open, write and commit).
class FailingWriter : public tscal::Writer
{
public:
    // With -1 no step fails, as the counter starts at 0. Such a writer is used to count the steps
    // of a full save.
    explicit FailingWriter(int n) : failAt(n) {}
    // A step chosen to fail does not reach the real call, so the file is left as if the operation
    // had not taken place.
    bool open(QSaveFile &f) override { return step() && Writer::open(f); }
    bool write(QSaveFile &f, const QByteArray &b) override { return step() && Writer::write(f, b); }
    bool commit(QSaveFile &f) override { return step() && Writer::commit(f); }
    int steps = 0;

private:
    // Compares the count before raising it. One single step fails and later ones succeed again,
    // which gives a second try of the same operation the chance to work.
    bool step() { return steps++ != failAt; }
    int failAt;
};

TEST_F(TscalTest, AFailedWriteStepLeavesAWholeFileAtBothPlaces)
{
    const QByteArray fresh = tscal::fileBytes(std::array<int, 7>{1, 2, 3, 4, 5, 6, 65536}.data());
    FailingWriter count(-1);
    // An undisturbed save comes first to learn how many steps there are. The loop then covers each
    // of them without a fixed number that would have to follow changes in saveFiles.
    ASSERT_TRUE(tscal::saveFiles(fresh, count));
    // Whichever step fails, the two files agree afterwards: both old, or
    // both new when the NAND copy's second try took.
    for (int n = 0; n < count.steps; n++) {
        // Both files are reset for each step, since an earlier round may have left the new content
        // behind.
        put("/etc/pointercal", "old etc");
        put("/mnt/nand/pointercal", "old nand");
        FailingWriter w(n);
        const bool saved = tscal::saveFiles(fresh, w);
        const QByteArray etc = read("/etc/pointercal"), nand = read("/mnt/nand/pointercal");
        // Either result is allowed, depending on whether the failed step had a second try. What is
        // not allowed is a result that does not match the files, or two files that differ.
        if (saved) {
            EXPECT_TRUE(etc == fresh && nand == fresh) << n;
        } else {
            EXPECT_TRUE(etc == "old etc" && nand == "old nand") << n;
        }
        // QSaveFile writes to a temporary whose name starts with that of the target, so the
        // pattern finds leftovers too. One match means just the file itself.
        for (const char *dir : {"/etc", "/mnt/nand"})
            EXPECT_EQ(QDir(QString::fromStdString(bp(dir))).entryList({"pointercal*"}, QDir::Files).size(), 1)
                << "no temporary left in " << dir;
    }
}

// A NAND copy that cannot be written at all after /etc took the new
// calibration: /etc goes back, so the next start (which makes /etc follow the
// NAND copy) and this run use the same one.
TEST_F(TscalTest, ANandCopyThatFailsTwiceTakesBackTheNewFile)
{
    // Lets open and write pass and refuses the commit for the NAND path each time, so the second
    // try fails as well. Commits under /etc still work, which saveFiles needs in order to put the
    // old content back.
    struct NandRefuses : tscal::Writer {
        bool commit(QSaveFile &f) override { return !f.fileName().contains("/mnt/nand/") && Writer::commit(f); }
    } w;
    const QByteArray fresh = tscal::fileBytes(std::array<int, 7>{1, 2, 3, 4, 5, 6, 65536}.data());
    put("/etc/pointercal", "old etc");
    put("/mnt/nand/pointercal", "old nand");
    EXPECT_FALSE(tscal::saveFiles(fresh, w));
    EXPECT_EQ(read("/etc/pointercal"), "old etc");
    EXPECT_EQ(read("/mnt/nand/pointercal"), "old nand");
}


// ---------------------------------------------------------------- date and time

class TimeTest : public SetupScreenTest
{
protected:
    // Places the AM/PM box at 100,123 with 80 by 40 px, so that the touch at 140,140 hits it. Zone
    // 28 is an index into the zone list and shows as GMT +09:00. The two request structures are
    // emptied so that a check cannot pass on what an earlier test sent.
    void SetUp() override
    {
        SetupScreenTest::SetUp();
        TimeMd_Config &g = gTimeSettimgMd;
        g.Box1 = {"", 110, 40};
        g.Box2 = {"", 60, 40};
        g.AMPM.X = 100;
        g.AMPM.Y = 123;
        g.AMPM.WID = 80;
        g.AMPM.HEI = 40;
        zvSetupConfig.time_gmt = 28;
        gZvSetTime = Date_Config{};
        gZvSetGmt = GpsZvGMTStruct{};
    }
    // Sets the board's clock to a local time.
    void setClock(int y, int mo, int d, int h, int mi)
    {
        // The date is taken in the local zone and turned into seconds since 1970. The clock has to
        // be set before the screen is built, because the screen takes its starting values from it.
        const QDateTime t(QDate(y, mo, d), QTime(h, mi));
        struct timeval tv = {time_t(t.toSecsSinceEpoch()), 0};
        ASSERT_EQ(plat_settimeofday(&tv), 0);
    }
    // Focus a field, then step it; n < 0 steps down.
    void step(TimeZoneWindow &w, TimeZoneWindow::Time_Md f, int n)
    {
        // Steps go to the field that has the focus, so the focus comes first. With n at 0 the
        // field is focused and nothing else happens.
        w.SetFocusLabel(f);
        for (int i = 0; i < std::abs(n); i++)
            w.SetUpDown(n > 0 ? TimeZoneWindow::PRESS_UP : TimeZoneWindow::PRESS_DOWN);
    }
    // Touches save and then Yes, and returns what was sent in order. The connections refer to the
    // local list, so a screen can be saved once with this helper and must not emit these signals
    // afterwards.
    QStringList save(TimeZoneWindow &w)
    {
        QStringList got;
        QObject::connect(&w, &TimeZoneWindow::SetTimeOrGMT,
                         [&got](ZvTimeGMT_Set s) { got << (s == ZV_SET_TIME ? "time" : "gmt"); });
        QObject::connect(&w, &TimeZoneWindow::pressMainMenuExit, [&got](Md_Mode m) { got << QString("exit %1").arg(m); });
        w.touchEvent(TOUCH_RELEASE, 400, 240); // save
        EXPECT_TRUE(w.popupShown());
        w.touchEvent(TOUCH_RELEASE, 150, 190); // yes
        return got;
    }
};

TEST_F(TimeTest, SavingTurnsTheHourInto24HourForm)
{
    // The screen works with a 12-hour field and a separate AM/PM field. The sent hour is the shown
    // hour with 12 counted as 0, plus 12 for PM: 12 AM is 0, 12 PM is 12 and 1 PM is 13. Stepping
    // across 12 leaves AM/PM as it is, so 1 PM down is 12 PM.
    struct Case {
        int clockHour, hourSteps;
        bool toggleApm;
        int sent;
    } cases[] = {
        {0, 0, false, -1},  // 12 AM unchanged: nothing sent
        {1, -1, false, 0},  // 1 AM -> 12 AM sends 0
        {12, 1, false, 13}, // 12 PM -> 1 PM sends 13
        {13, -1, false, 12}, // 1 PM -> 12 PM sends 12
        {11, 0, true, 23},  // 11 AM -> 11 PM
        {23, 0, true, 11},  // 11 PM -> 11 AM
    };
    for (const Case &c : cases) {
        setClock(2024, 3, 5, c.clockHour, 30);
        TimeZoneWindow w(nullptr);
        step(w, TimeZoneWindow::TIME_HOUR, c.hourSteps);
        if (c.toggleApm)
            step(w, TimeZoneWindow::TIME_AMPM, 1);
        // Emptied after the steps, so the values checked below can come only from the save.
        gZvSetTime = Date_Config{};
        const QStringList got = save(w);
        // -1 marks the row without a change. Saving then leaves at once and sends no time, so
        // opening and confirming the screen does not disturb the running clock.
        if (c.sent < 0) {
            EXPECT_EQ(got.join(","), "exit 9") << c.clockHour;
            continue;
        }
        EXPECT_EQ(got.join(","), "time,exit 9") << c.clockHour;
        EXPECT_EQ(gZvSetTime.Hour, c.sent) << c.clockHour;
        EXPECT_EQ(gZvSetTime.Minute, 30);
        EXPECT_EQ(gZvSetTime.Day, 5);
        // Seconds are not shown on the screen and go out as 0.
        EXPECT_EQ(gZvSetTime.Second, 0);
    }
}

TEST_F(TimeTest, SummerTimeAloneSendsOnlyTheZone)
{
    setClock(2024, 3, 5, 10, 0);
    TimeZoneWindow w(nullptr);
    // Changes the summer time and nothing else. Time and zone are compared separately, so the
    // clock is not sent, while the zone request carries the unchanged index 28 along with the new
    // flag.
    w.touchEvent(TOUCH_RELEASE, 300, 180); // summer-time box
    EXPECT_EQ(save(w).join(","), "gmt,exit 9");
    EXPECT_EQ(gZvSetGmt.gmt, 28);
    EXPECT_EQ(gZvSetGmt.summer, 1u);
    EXPECT_EQ(zvSetupConfig.summer_time, 1u);
}

TEST_F(TimeTest, ADayPastTheMonthIsSavedAsItsLastDay)
{
    for (int year : {2023, 2024}) {
        setClock(year, 2, 27, 10, 0);
        TimeZoneWindow w(nullptr);
        // The day field does not know the month while it is stepped: from 27 four steps give 31.
        // The limit is applied on saving and takes leap years into account, so February gives 29
        // in 2024 and 28 in 2023.
        step(w, TimeZoneWindow::TIME_DAY, 4); // 28, 29, 30, 31
        EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_DAY), "31") << "stepping stays 1..31";
        EXPECT_EQ(save(w).join(","), "time,exit 9");
        EXPECT_EQ(gZvSetTime.Month, 2);
        EXPECT_EQ(gZvSetTime.Day, year == 2024 ? 29 : 28);
    }
}

TEST_F(TimeTest, FieldsWrap)
{
    setClock(2024, 1, 1, 0, 0);
    // Index 0 is the first zone, so one step down has to reach the last, GMT +13:00.
    zvSetupConfig.time_gmt = 0;
    TimeZoneWindow w(nullptr);
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_GMT), "GMT -12:00");
    step(w, TimeZoneWindow::TIME_GMT, -1);
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_GMT), "GMT +13:00");
    step(w, TimeZoneWindow::TIME_MIN, -1);
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_MIN), "59");
    step(w, TimeZoneWindow::TIME_MONTH, -1);
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_MONTH), "12");
    // Hour 0 is shown as 12, and from 12 the next value is 1 and not 13.
    step(w, TimeZoneWindow::TIME_HOUR, 1);
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_HOUR), "1") << "12 AM up is 1";
    // 75 steps lead from 2024 to 2099, the last year. One more goes to 2013, the first.
    step(w, TimeZoneWindow::TIME_YEAR, 2099 - 2024 + 1);
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_YEAR), "2013");
    // An index past the end of the zone list gives an empty label, and the first step up brings it
    // to 0, which is a valid zone again.
    zvSetupConfig.time_gmt = 40;
    TimeZoneWindow bad(nullptr);
    EXPECT_EQ(bad.labelText(TimeZoneWindow::TIME_GMT), "");
    step(bad, TimeZoneWindow::TIME_GMT, 1);
    EXPECT_EQ(bad.gmt(), 0);
}

TEST_F(TimeTest, FocusAndAmPmPictures)
{
    // The pictures are read back from the style sheets and not from pixels, so the files named
    // here need not exist.
    TimeMd_Config &g = gTimeSettimgMd;
    g.AMPM.imgAmEn = "/skin/amen.png";
    g.AMPM.imgAmDis = "/skin/amdis.png";
    g.Box1.img = "/skin/box1.png";
    g.Box2.img = "/skin/box2.png";
    setClock(2024, 3, 5, 9, 0);
    TimeZoneWindow w(nullptr);
    using W = TimeZoneWindow;
    EXPECT_EQ(w.focus(), W::TIME_YEAR);
    EXPECT_TRUE(w.labelSheet(W::TIME_YEAR).contains("box1.png"));
    EXPECT_TRUE(w.labelSheet(W::TIME_AMPM).contains("amdis.png"));
    w.touchEvent(TOUCH_RELEASE, 140, 140); // AM/PM box
    EXPECT_EQ(w.focus(), W::TIME_AMPM);
    // AM_ENABLE says that the AM/PM field has the focus, not that it is morning: the clock stays
    // at 9:00 and the state turns to AM_DISABLE as soon as the month is touched.
    EXPECT_EQ(w.ampm(), W::AM_ENABLE);
    EXPECT_TRUE(w.labelSheet(W::TIME_AMPM).contains("amen.png"));
    // A field that loses the focus drops its frame and turns transparent, so one frame is visible
    // at a time. The year has its own wider frame, the month uses the other one.
    EXPECT_TRUE(w.labelSheet(W::TIME_YEAR).contains("transparent"));
    w.touchEvent(TOUCH_RELEASE, 300, 100); // month
    EXPECT_EQ(w.ampm(), W::AM_DISABLE);
    EXPECT_TRUE(w.labelSheet(W::TIME_AMPM).contains("amdis.png"));
    EXPECT_TRUE(w.labelSheet(W::TIME_MONTH).contains("box2.png"));
}

TEST_F(TimeTest, NoRestoresTheClockAndZone)
{
    setClock(2024, 3, 5, 9, 15);
    TimeZoneWindow w(nullptr);
    // Moves hour and zone away from the stored values, so that the 9 and GMT +09:00 seen after No
    // must have been read again.
    step(w, TimeZoneWindow::TIME_HOUR, 2);
    step(w, TimeZoneWindow::TIME_GMT, 3);
    QStringList got;
    QObject::connect(&w, &TimeZoneWindow::SetTimeOrGMT, [&got](ZvTimeGMT_Set) { got << "sent"; });
    w.touchEvent(TOUCH_RELEASE, 400, 240);
    // The labels are emptied while the question is up and filled again when it closes.
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_HOUR), "");
    w.touchEvent(TOUCH_RELEASE, 300, 190); // no
    EXPECT_FALSE(w.popupShown());
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_HOUR), "9");
    EXPECT_EQ(w.labelText(TimeZoneWindow::TIME_GMT), "GMT +09:00");
    EXPECT_EQ(w.focus(), TimeZoneWindow::TIME_YEAR);
    EXPECT_TRUE(got.isEmpty());
}

// ---------------------------------------------------------------- leaving the tree

class SetupTreeTest : public WindowTest
{
protected:
    // Runs the screens inside the real main window. Both copies of the configuration start equal,
    // because leaving the tree compares them to decide what to save. The requests sent while
    // starting are dropped so that they do not count in a test.
    void SetUp() override
    {
        WindowTest::SetUp();
        screenStandIn = nullptr;
        start();
        zvSetupConfig = CONFIG_DATA{};
        zvSetupConfig_ORI = CONFIG_DATA{};
        zvSysInit.Enable_OBD = 1;
        zvSysInit.Rearcam_Connect = 0;
        zvSysInit.g_forfree = 0;
        ZvRec.Mode = 0;
        gGPSInserted = 1;
        takeRequests();
    }
    // Sends a full tap through the main window, which passes it to the screen in front. After a
    // change of mode the next tap therefore reaches the new screen.
    void tap(int x, int y)
    {
        win_->touchEvent(TOUCH_PRESS, x, y);
        win_->touchEvent(TOUCH_RELEASE, x, y);
    }
    // Counts the requests of one kind and ignores their arguments. A test that cares about the
    // argument walks the list itself.
    int count(const std::vector<std::pair<Send_Event, int>> &r, Send_Event e)
    {
        int n = 0;
        for (const auto &x : r)
            n += x.first == e;
        return n;
    }
};

// A change made in a subscreen is saved when the user leaves the whole tree and not on the way
// back to the hub. Front quality goes from 0 to 1, Back sends no save, and the home box then sends
// the save and the new video configuration once.
TEST_F(SetupTreeTest, FrontQualityChangeSavesOnceOnLeavingTheTree)
{
    win_->setMode(Md_SetupMain);
    tap(100, 100);
    ASSERT_EQ(win_->curMode(), Md_SetupVideo);
    ASSERT_NE(qobject_cast<SetupVideoWindow *>(SetupvideoWindow), nullptr);
    tap(50, 150);
    tap(100, 30);
    ASSERT_EQ(win_->curMode(), Md_SetupMain);
    // Taking the requests also empties the list, so the counts after the next tap cover that tap
    // alone.
    auto r = takeRequests();
    EXPECT_EQ(count(r, SEND_ZV_SAVE_SETUP_CONFIG), 0) << "back inside the tree saves nothing";
    tap(30, 30);
    EXPECT_EQ(win_->curMode(), Md_Menu);
    r = takeRequests();
    EXPECT_EQ(count(r, SEND_ZV_SAVE_SETUP_CONFIG), 1);
    EXPECT_EQ(count(r, SEND_ZV_EXECUTE_VIDEO_CONFIG), 1);
    for (const auto &x : r)
        if (x.first == SEND_ZV_EXECUTE_VIDEO_CONFIG) {
            EXPECT_EQ(x.second, 1);
        }
    // After a successful save the reference copy takes over the new value, so the next exit finds
    // no difference and sends nothing.
    EXPECT_EQ(zvSetupConfig_ORI.vid_enc_bitrate, 1u);
}

// Opens a subscreen and goes home from there without touching an item. The two copies are still
// equal, so even a visit below the hub costs no save.
TEST_F(SetupTreeTest, NoChangeSendsNothing)
{
    win_->setMode(Md_SetupMain);
    tap(100, 100);
    tap(30, 30);
    EXPECT_EQ(win_->curMode(), Md_Menu);
    EXPECT_EQ(count(takeRequests(), SEND_ZV_SAVE_SETUP_CONFIG), 0);
}


// The brightness has to be visible at once, so it goes to the daemon with the touch. Storing it
// still waits for the exit, and the reference copy follows there.
TEST_F(SetupTreeTest, LcdBrightnessIsSentAtOnceAndSavedOnLeaving)
{
    win_->setMode(Md_SetupLCD);
    takeRequests();
    tap(250, 150);
    auto r = takeRequests();
    ASSERT_EQ(count(r, SEND_ZV_EXECUTE_LCD_BRIGHT), 1);
    EXPECT_EQ(count(r, SEND_ZV_SAVE_SETUP_CONFIG), 0);
    tap(30, 30);
    EXPECT_EQ(win_->curMode(), Md_Menu);
    EXPECT_EQ(count(takeRequests(), SEND_ZV_SAVE_SETUP_CONFIG), 1);
    EXPECT_EQ(zvSetupConfig_ORI.lcd_brightness, 1u);
}

TEST_F(SetupTreeTest, ARefusedSaveIsSentAgainAtTheNextExit)
{
    // A shorter wait keeps the refused request from holding up the test. The normal value is put
    // back at the end because the setting lasts beyond the test.
    SysDrvSetReplyTimeout(150);
    server_->set_handler([](SYSTEM_MSG_BUF &m) { return m.body.cmd != 712; });
    win_->setMode(Md_SetupFunc);
    tap(150, 120);
    tap(30, 30);
    EXPECT_EQ(count(takeRequests(), SEND_ZV_SAVE_SETUP_CONFIG), 1);
    server_->set_handler([](SYSTEM_MSG_BUF &) { return true; });
    // No setting is changed on this second visit. The save goes out again because the reference
    // copy was not updated after the refusal and the edit still counts as a difference.
    win_->setMode(Md_SetupMain);
    tap(30, 30);
    EXPECT_EQ(count(takeRequests(), SEND_ZV_SAVE_SETUP_CONFIG), 1) << "the same edit again";
    EXPECT_EQ(zvSetupConfig_ORI.always_mode_timeout, 10u);
    SysDrvSetReplyTimeout(GUI_REPLY_TIMEOUT_MS);
}

TEST_F(SetupTreeTest, TheExitTimeOutDropsStagedValues)
{
    // Both copies get the same value, so the switch starts on and no difference exists before the
    // screen is opened.
    zvSetupConfig.g_sensor_enable = zvSetupConfig_ORI.g_sensor_enable = 1;
    win_->setMode(Md_SetupFunc_Gsensor);
    tap(50, 100); // detection off, staged
    tap(100, 200);
    takeRequests();
    // The time-out leaves without the Back box, and that is where the g-sensor screen would write
    // its values. The edits vanish with the screen, the configuration keeps its 1 and there is
    // nothing to save.
    win_->slotExit();
    EXPECT_EQ(win_->curMode(), Md_Menu);
    EXPECT_EQ(count(takeRequests(), SEND_ZV_SAVE_SETUP_CONFIG), 0);
    EXPECT_EQ(zvSetupConfig.g_sensor_enable, 1u);
}

// Back on this screen leaves the tree for the live view and not for the hub, so it counts as an
// exit and has to save the changed car type just as the home box does.
TEST_F(SetupTreeTest, AdasBackReturnsToTheLiveViewAndSaves)
{
    win_->setMode(Md_SetupAdas);
    takeRequests();
    tap(50, 150);
    tap(100, 30);
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    EXPECT_EQ(count(takeRequests(), SEND_ZV_SAVE_SETUP_CONFIG), 1);
    EXPECT_EQ(zvSetupConfig_ORI.ADAS_Car, 1);
}

TEST_F(SetupTreeTest, ParkedRearSwitchIsPutBackWhileParking)
{
    zvSysInit.Model_ID = 19;
    zvSysInit.Rearcam_Connect = 1;
    // The switch is changed while driving, when it is allowed, and the mode turns to parking
    // before the user leaves. On the way out the value is put back to 0, which also removes the
    // difference to the reference copy, so no save is sent.
    ZvRec.Mode = REC_MODE_DRIVING;
    win_->setMode(Md_SetupAdd);
    tap(300, 150);
    ASSERT_EQ(zvSetupConfig.parking_rear_off, 1u);
    ZvRec.Mode = REC_MODE_PARKING;
    takeRequests();
    tap(30, 30);
    EXPECT_EQ(count(takeRequests(), SEND_ZV_SAVE_SETUP_CONFIG), 0);
    EXPECT_EQ(zvSetupConfig.parking_rear_off, 0u);
    ZvRec.Mode = 0;
}

} // namespace
