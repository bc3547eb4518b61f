// The screens on their own: framework rules, what each screen draws by
// pixels of small solid skin images, its touches, waits and signals.
#include "panel_fixture.h"

#include "config.h"
#include "forcedformat.h"
#include "lowwindow.h"
#include "menu.h"
#include "menuformat.h"
#include "powerwindow.h"
#include "previewlayout.h"
#include "previewrear.h"
#include "screenbase.h"
#include "updatewindow.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>
#include <type_traits>

namespace
{

// Drives the panel's screens one at a time, without a daemon or a running event loop. A test sets
// globals such as zvSysInit, ZvRec and PreviewPopup, builds a screen, then calls its touch handler
// and timer slots directly. Results are read back as pixels of a grabbed image, label text, timer
// intervals, or a list of strings filled by the screen's signals. The globals outlive a test, so
// SetUp clears them first, and later steps within one test often rely on what an earlier step left
// there. Screens look at these globals when they are built and when they paint, so values are set
// before the constructor or the next grab.
class ScreenTest : public PanelTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, so the values below override whatever it puts into the same
        // globals.
        PanelTest::SetUp();
        zvSetupConfig_ORI = CONFIG_DATA{};
        gGpsinfo = _LCD_GPS_DATA{};
        ZvRec = ZvRecState_Config{};
        ZvOnGPS = GUI_ONGPS_MSG{};
        ZvADAS = GUI_ADAS_MSG{};
        VersionInfoStruct v{};
        ZvVerInfo = v;
        gColor.Bg = {0, 0, 0};
        // An unlikely colour, different from the black background and from the skin colours used
        // here. A pixel of (1, 2, 3) therefore proves that nothing was drawn over the video area.
        gColor.Trans = {1, 2, 3};
        PreviewPopup = 0;
        PopupWaitStatus = MenuPopup = 0;
        gStatusRec = 0;
        gAccStatus = 0;
        g_Timer_fcws = 0;
        FirstPreviewMd = 0;
        Icon_FormatAlarm = 0;
        PowerDownState = 0;
        // QImage::save does not create directories, and image() ignores its result. Without this
        // the skins would be missing and tests would fail later on a wrong pixel.
        QDir().mkpath(QString::fromStdString(bp("/skin")));
    }
    // A solid image of w x h in colour c, as the skin path it returns.
    QString image(const char *name, int w, int h, QColor c)
    {
        // PNG is lossless, so the fill colour comes back exactly and pixels can be compared for
        // equality. The file is written below the board root, but the path returned is the one
        // without that root, as the skin globals hold it.
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        const QString path = QString("/skin/%1.png").arg(name);
        img.save(QString::fromStdString(bp(path.toStdString())));
        return path;
    }
    // grab() renders the widget at once, even if it was never shown. Each call is therefore a real
    // paint: it picks up changed globals, and it can also move state that the paint code keeps.
    static QColor at(QWidget *w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
};

// Signals of a screen as text, in order.
template <class T> void recordSound(T *s, QStringList *out)
{
    // The list is captured by pointer and must outlive the screen. The lambda runs directly inside
    // the emit, so entries land in the order the signals were sent. Which sound was asked for is
    // dropped.
    QObject::connect(s, &T::SystemSendCmd, [out](zvSystem_cmd) { *out << "sound"; });
}
// Needs a screen that has pressMainMenuExit; for one without it, recordSound is used alone. The
// mode is written as its number, so expected texts are built with the same arg() call.
template <class T> void record(T *s, QStringList *out)
{
    QObject::connect(s, &T::pressMainMenuExit, [out](Md_Mode m) { *out << QString("exit %1").arg(m); });
    recordSound(s, out);
}

// ---------------------------------------------------------------- framework

TEST_F(ScreenTest, LabelTemplatesTakeTheColourBetweenTheirParentheses)
{
    EXPECT_EQ(screen::labelStyle(0, 0, 0), "QLabel {background:transparent;color:rgb(0,0,0);}");
    EXPECT_EQ(screen::labelStyle(186, 192, 236), "QLabel {background:transparent;color:rgb(186,192,236);}");
    EXPECT_EQ(screen::pictureLabelStyle("/a.png", 1, 2, 3),
              "QLabel {background-image: url(\"/a.png\");color:rgb(1,2,3);}");
    // A board root with a space and a parenthesis keeps its pictures.
    const QString dir = QString::fromStdString(bp("/skin/a b)c"));
    QDir().mkpath(dir);
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(dir + "/bar.png"));
    // The same picture is reached in two ways: by a full path that already includes the board
    // root, and by a skin path that pictureSheet has to resolve. Unquoted, the parenthesis in the
    // directory name would end url( too early and the label would stay without its picture.
    for (const QString &sheet : {screen::pictureLabelStyle(dir + "/bar.png", 0, 0, 0),
                                 screen::pictureSheet("/skin/a b)c/bar.png")}) {
        QLabel l;
        l.resize(8, 8);
        l.setStyleSheet(sheet);
        EXPECT_EQ(l.grab().toImage().pixelColor(4, 4), QColor(Qt::green)) << sheet.toStdString();
    }
}

// The fourth field of Date_Config is Apm and the fifth is Hour. Midnight and noon are the special
// rows: 0 becomes 12 with Apm 0, and 12 stays 12 with Apm 1, while 13 becomes 1 with Apm 1.
TEST_F(ScreenTest, ClockRules)
{
    struct {
        int h24, h12, apm;
    } rows[] = {{0, 12, 0}, {11, 11, 0}, {12, 12, 1}, {13, 1, 1}, {23, 11, 1}};
    for (auto r : rows) {
        Date_Config set{2014, 2, 3, 0, r.h24, 4, 5}, cur, back;
        screen::convTime12H(set, cur);
        EXPECT_EQ(cur.Hour, r.h12) << r.h24;
        EXPECT_EQ(cur.Apm, r.apm) << r.h24;
        // Converting back from the 12-hour form must give the starting hour, which catches a lost
        // Apm: 11 and 23 both read 11 in that form.
        screen::convTime24H(cur, back);
        EXPECT_EQ(back.Hour, r.h24);
    }
    // One second before 2013 begins, the last moment still counted as an unset clock; 2013-01-01
    // 00:00:00 is accepted below.
    Date_Config unset{2012, 12, 31, 1, 23, 59, 59};
    EXPECT_TRUE(screen::chkTimeError(unset, false));
    screen::setDefalutTime(unset, true);
    EXPECT_EQ(unset.Year, 2013);
    // The default hour is 1 here because the second argument asks for the 12-hour form, where an
    // hour of 0 would itself be an error.
    EXPECT_EQ(unset.Hour, 1);
    EXPECT_EQ(unset.Apm, 1) << "AM/PM is left as it was";
    EXPECT_FALSE(screen::chkTimeError(Date_Config{2013, 1, 1, 0, 0, 0, 0}, false));
    EXPECT_TRUE(screen::chkTimeError(Date_Config{2013, 1, 1, 0, 0, 0, 0}, true)) << "hour 0 in 12-hour form";
    // Days count from Monday as 1: 1 January 2013 was a Tuesday, giving 2, and 18 December 2026 is
    // a Friday, giving 5.
    EXPECT_EQ(screen::dayOfWeek(Date_Config{2013, 1, 1, 0, 0, 0, 0}), 2);
    EXPECT_EQ(screen::dayOfWeek(Date_Config{2026, 12, 18, 0, 0, 0, 0}), 5);
}

TEST_F(ScreenTest, HitBoxesAreInclusiveAndTheFirstMatchWins)
{
    const screen::HitBox boxes[] = {{10, 20, 10, 20, 1}, {0, 100, 0, 100, 2}};
    // The point lies on the edge of the small box and also inside the large one, so 1 shows both
    // rules. One pixel further, x = 21 leaves the small box and falls through to the second; x =
    // 101 is outside both and gives -1.
    EXPECT_EQ(screen::hitTest(boxes, 2, 10, 20), 1);
    EXPECT_EQ(screen::hitTest(boxes, 2, 21, 20), 2);
    EXPECT_EQ(screen::hitTest(boxes, 2, 101, 20), -1);
}

// ---------------------------------------------------------------- live view

TEST_F(ScreenTest, StatusLine)
{
    // Without OBD the distance is in tenths, so 123456 shows as 12345.6; with OBD it is in
    // thousandths, so 12345 shows as 12.3. OBD rows print Km even with unit 1, unit 2 drops the
    // tail, and 600001 is shown as 0.0. A reading of -1 becomes a dash.
    struct Row {
        int obd, unit, speed, dist;
        const char *tail;
    } rows[] = {
        {0, 0, 42, 123456, " 42Km/h 12345.6Km"},
        {0, 1, 42, 123456, " 42mph 12345.6Mi"},
        {0, 2, 42, 123456, ""},
        {0, 0, 5, 600001, "  5Km/h     0.0Km"},
        {1, 1, -1, -1, " -Km/h     -Km"},
        {1, 0, 80, 12345, " 80Km/h    12.3Km"},
    };
    for (const Row &r : rows) {
        zvSysInit.Enable_OBD = r.obd;
        zvSetupConfig.speed_disp_unit = r.unit;
        _LCD_GPS_DATA g{};
        g.gps_speed = r.speed;
        g.gps_distance = r.dist;
        // The date passed in counts as unset, so the line shows the default 2013.01.01 00:00:00
        // instead. The GPS data is passed as a variable because the call writes to it.
        const QString s = PreviewLayout::statusLine(Date_Config{2012, 12, 31, 0, 23, 59, 59}, g);
        EXPECT_EQ(s.toStdString(), std::string("2013.01.01  00:00:00         [F] ") + r.tail) << r.obd << r.unit;
        EXPECT_EQ(g.gps_stat, 'F') << "no fix yet is stored back as F";
    }
    // The voltage is an integer in tenths of a volt: 125 is 12.5V, and 5 keeps its leading zero.
    EXPECT_EQ(PreviewLayout::voltageLine(125), "12.5V");
    EXPECT_EQ(PreviewLayout::voltageLine(120), "12.0V");
    EXPECT_EQ(PreviewLayout::voltageLine(5), "0.5V");
}

TEST_F(ScreenTest, LiveViewNoticesAndRefresh)
{
    gGpsinfo.adc_value = 125;
    gGpsinfo.gps_stat = 'A';
    // Both notice bits are set together to show the order: parking covers auto-format, and
    // clearing one bit uncovers the next.
    PreviewPopup = PP_PARKING_NOTI | PP_AUTOFORMAT_NOTI;
    ZvRec.Parking_MotNum = 3;
    ZvRec.Parking_EvtNum = 4;
    ZvRec.Parking_StartTime = Date_Config{2026, 1, 2, 0, 3, 4, 0};
    gPreviewMd.ParkingNoti.img = image("parking", 480, 272, Qt::green);
    gPreviewMd.AutoFormatNoti.img = image("autoformat", 480, 272, Qt::red);
    PreviewLayout v(nullptr);
    EXPECT_EQ(v.size(), QSize(480, 272));
    EXPECT_EQ(at(&v, 5, 5), QColor(Qt::green)) << "only the parking notice is drawn";
    EXPECT_EQ(v.parkingText(0), "2026.01.02 03:04");
    EXPECT_EQ(v.parkingText(1), "3");
    EXPECT_EQ(v.parkingText(2), "4");
    // Ten ticks with unchanged data must ask for no repaint, so the one changed field at the end
    // of the test is what raises the flag.
    for (int i = 0; i < 10; i++) {
        v.slotSec();
        EXPECT_FALSE(v.flagRepaint()) << "nothing shown changed";
        EXPECT_FALSE(v.flagUpdate()) << "labels stay empty under a notice";
    }
    // Clears its own bit only, so the next paint finds the auto-format notice still pending.
    v.clearParkingNotiDisplay();
    EXPECT_EQ(at(&v, 5, 5), QColor(Qt::red));
    EXPECT_EQ(v.parkingText(1), "");
    EXPECT_EQ(v.voltageText(), "12.5V");
    v.clearAutoFormatNotiDisplay();
    EXPECT_EQ(PreviewPopup, 0);
    EXPECT_EQ(at(&v, 5, 5), QColor(1, 2, 3)) << "the video colour";
    // The fix was 'A' when the view was built, so the next tick sees a difference.
    gGpsinfo.gps_stat = 'V';
    v.slotSec();
    EXPECT_TRUE(v.flagRepaint()) << "a changed fix repaints";
}

// ---------------------------------------------------------------- warnings

class WarningTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        gGpsinfo.gps_stat = 'A';
        PreviewPopup = PP_ONGPS_ON;
        // Frames and pictures get different colours where a test has to tell them apart. Two
        // number pictures share green, so a green pixel proves a picture at that place but not
        // which of the two.
        gPreviewMd.ONGPS_R_1.img = image("r1", 200, 150, Qt::red);
        gPreviewMd.ONGPS_R_2.img = image("r2", 200, 150, Qt::darkRed);
        gPreviewMd.ONGPS_R_3.img = image("r3", 200, 150, Qt::magenta);
        gPreviewMd.ONGPS_R_5.img = image("r5", 200, 150, Qt::darkMagenta);
        gPreviewMd.ONGPS_3_0.img = image("k300", 10, 10, Qt::green);
        gPreviewMd.ONGPS_1_0.img = image("k100", 10, 10, Qt::green);
        gPreviewMd.ONGPS_2_0.img = image("k200", 10, 10, Qt::darkGreen);
        gPreviewMd.ONGPS_L_50.img = image("l50", 10, 10, Qt::blue);
        gPreviewMd.ADAS_yellow.img = image("yellow", 100, 60, Qt::yellow);
    }
    // The frame's corner is at (140, 43) on a 480 x 272 LCD with a 200 x 150 frame.
    static constexpr int X = 140, Y = 43;
};

TEST_F(WarningTest, KindsByPixels)
{
    struct Row {
        int kind, sub, speed;
        QColor frame, picture, sign;
        QPoint picOff;
    } rows[] = {
        {3, 0, 50, Qt::red, Qt::green, Qt::blue, {36, 42}},                      // 300 drawn as 500
        {1, 0, 35, Qt::red, Qt::green, Qt::red, {36, 42}},                       // no sign for 35
        {2, 0, 50, Qt::darkRed, Qt::darkGreen, Qt::darkRed, {31, 65}},           // second row, no sign
        {9, 9, 50, QColor(1, 2, 3), QColor(1, 2, 3), QColor(1, 2, 3), {36, 42}}, // unknown: nothing
    };
    // The view is rebuilt for each row, so no warning from the row before can carry over into the
    // pixels.
    for (const Row &r : rows) {
        ZvOnGPS.kindcode = r.kind;
        ZvOnGPS.subcode = r.sub;
        ZvOnGPS.limitspeed = r.speed;
        PreviewLayout v(nullptr);
        const QImage img = v.grab().toImage();
        // The frame is centred and then moved 18 px up: (480 - 200) / 2 = 140 and (272 - 150) / 2
        // - 18 = 43. The sample is taken 2 px inside that corner.
        EXPECT_EQ(img.pixelColor(X + 2, Y + 2), r.frame) << r.kind;
        EXPECT_EQ(img.pixelColor(X + r.picOff.x() + 5, Y + r.picOff.y() + 5), r.picture) << r.kind;
        // The sign would cover 10 x 10 px from offset (45, 72), and this samples its middle. Where
        // no sign is drawn, the frame colour shows through, which is why the rows without one
        // repeat it.
        EXPECT_EQ(img.pixelColor(X + 45 + 5, Y + 72 + 5), r.sign) << r.kind;
    }
}

TEST_F(WarningTest, DistanceText)
{
    ZvOnGPS.kindcode = 1;
    // Metres are written as text just below 1000; at 1000 and at 0 the text is empty. A negative
    // value is printed as it is.
    struct {
        int d;
        const char *text;
    } rows[] = {{999, "999m"}, {1000, ""}, {0, ""}, {-5, "-5m"}};
    for (auto r : rows) {
        ZvOnGPS.distance = r.d;
        PreviewLayout v(nullptr);
        // The image is thrown away: the grab is there so that the text is read after a paint.
        v.grab();
        EXPECT_EQ(v.distanceText(), r.text) << r.d;
    }
}

TEST_F(WarningTest, CollisionOverSpeedCameraAndTheCounters)
{
    ZvOnGPS.kindcode = 1;
    // The speed-camera bit from SetUp stays set beside the collision bit. That lets the test see
    // the collision hide the camera frame and the frame return once the collision ends.
    PreviewPopup |= PP_FCWS_ON;
    g_FCWS_color = 1;
    g_Timer_fcws = 10;
    PreviewLayout v(nullptr);
    // centred 18 px up: (190, 88)..(289, 147)
    EXPECT_EQ(at(&v, 190, 88), QColor(Qt::yellow));
    // (145, 48) is 5 px inside the camera frame but outside the collision picture, so it tells the
    // two apart.
    EXPECT_EQ(at(&v, 145, 48), QColor(1, 2, 3)) << "no speed-camera frame under a collision";
    int ticks = 0;
    while (PreviewPopup & PP_FCWS_ON) {
        v.slotSec();
        ticks++;
        // Ends the test if the tick never clears the bit; otherwise the loop would run for ever.
        ASSERT_LT(ticks, 20);
    }
    // A timer value of 10 lasts nine calls of slotSec, not ten.
    EXPECT_EQ(ticks, 9);
    EXPECT_EQ(at(&v, 145, 48), QColor(Qt::red));

    // blinking: a warning notice shows 4 ticks, hides 2, for 36 ticks
    v.setProperty("ongps_blink_warning_count", 36);
    // Puts the blink at its start by hand, so that the pattern begins on a known tick.
    v.setProperty("ongps_blink", 1);
    v.setProperty("ongps_blink_count", 0);
    QString seen;
    for (int i = 0; i < 36; i++) {
        // The picture is sampled before the tick, so character i is what was visible after i
        // ticks. One round is six characters, and 36 ticks make six rounds.
        seen += at(&v, 145, 48) == QColor(Qt::red) ? 'x' : '.';
        v.slotSec();
    }
    EXPECT_TRUE(seen.startsWith("xxxx..xxxx..")) << seen.toStdString();
    // After the last tick the blink state has moved from 1 to 2.
    EXPECT_EQ(v.property("ongps_blink").toInt(), 2);

    // departure: red for six ticks after the paint that showed it
    PreviewPopup = PP_LDWS_ON;
    ZvADAS.ADAS_Detect = 1;
    // The paint is what loads the counter with 6, so it has to come before the ticks. The sixth
    // tick then clears ADAS_Detect.
    v.grab();
    EXPECT_EQ(v.ldwsRefreshCount(), 6);
    for (int i = 0; i < 6; i++)
        v.slotSec();
    EXPECT_EQ(ZvADAS.ADAS_Detect, 0);
}

// ---------------------------------------------------------------- rear view

// (Its touches are silent: RealScreensTest.RearViewTouchesAreSilent.)
TEST_F(ScreenTest, RearViewIsTransparent)
{
    // The pixel is the Trans colour set in SetUp, so the rear view leaves the video area free.
    PreviewRear r(nullptr);
    EXPECT_EQ(at(&r, 100, 100), QColor(1, 2, 3));
}

// ---------------------------------------------------------------- menu

TEST_F(ScreenTest, MenuTiles)
{
    using M = MenuWindow;
    // The layout depends on the options. For model 19, x = 400 is Format at y = 100, but with OBD
    // that point is the OBD tile and Format is found at y = 130; with ks the tile at y = 80 is KS.
    // Model 22 swaps in Preview at x = 100 when tovi is set.
    struct Row {
        int tovi, model, ks, obd, x, y;
        M::Icon_Select tile;
        bool accepted;
    } rows[] = {
        {0, 19, 0, 0, 400, 100, M::Icon_Format, true}, {0, 19, 0, 1, 400, 100, M::Icon_OBD, true},
        {0, 19, 0, 1, 400, 130, M::Icon_Format, true}, {0, 19, 1, 1, 400, 80, M::Icon_KS, true},
        {0, 18, 0, 0, 100, 100, M::Icon_Player, true}, {1, 22, 0, 0, 100, 100, M::Icon_Preview, true},
        {1, 22, 0, 0, 200, 100, M::Icon_Player, true}, {0, 22, 0, 0, 100, 100, M::Icon_Player, false},
        {0, 20, 0, 0, 100, 100, M::Icon_Player, true}, {0, 20, 0, 0, 250, 200, M::Icon_Format, true},
        {0, 20, 1, 0, 250, 160, M::Icon_KS, true},     {0, 19, 0, 0, 460, 100, M::Icon_None, true},
    };
    for (const Row &r : rows) {
        zvSysInit.g_Tovi = r.tovi;
        zvSysInit.Model_ID = r.model;
        zvSysInit.En_KSC5078 = r.ks;
        zvSysInit.Enable_OBD = r.obd;
        EXPECT_EQ(M::tileAt(r.x, r.y), r.tile) << r.model << " " << r.x << "," << r.y;
        // Finding a tile and accepting touches are separate answers: model 22 without tovi still
        // reports Player at (100, 100) but takes no touches.
        EXPECT_EQ(M::acceptsTouches(), r.accepted) << r.model;
    }
}

TEST_F(ScreenTest, MenuTouchesAndStopWait)
{
    zvSysInit.Model_ID = 19;
    QStringList got;
    auto menu = std::make_unique<MenuWindow>(nullptr);
    record(menu.get(), &got);
    QObject::connect(menu.get(), &MenuWindow::PlayerSendCmd,
                     [&](zvVideo_cmd c) { got << QString("player %1").arg(c); });
    // A press alone does nothing; the release acts, with the sound ahead of the exit.
    menu->touchEvent(TOUCH_PRESS, 400, 100);
    EXPECT_TRUE(got.isEmpty());
    menu->touchEvent(TOUCH_RELEASE, 400, 100);
    EXPECT_EQ(got, (QStringList{"sound", QString("exit %1").arg(Md_MenuFormat)}));

    // driving, not recording: the clip tile gives the sound and nothing else
    got.clear();
    menu->touchEvent(TOUCH_RELEASE, 100, 100);
    EXPECT_EQ(got, QStringList{"sound"});
    // parking, not recording: stop wait of 3000 ms, touches ignored meanwhile
    ZvRec.Mode = REC_MODE_PARKING;
    got.clear();
    menu->touchEvent(TOUCH_RELEASE, 100, 100);
    // The wait is kept in a global, not just in the menu, and it blocks the Format tile touched
    // below.
    EXPECT_EQ(PopupWaitStatus, WMd_REC_STOP);
    EXPECT_EQ(menu->timer()->interval(), 3000);
    EXPECT_EQ(got, (QStringList{"sound", QString("player %1").arg(vcmd_RECSTOP)}));
    got.clear();
    menu->touchEvent(TOUCH_RELEASE, 400, 100);
    EXPECT_TRUE(got.isEmpty());
    // The slot is called directly in place of the timer, so the test does not wait three seconds.
    // It leaves for the list without a second sound.
    menu->slotTimeDisplay(); // the time-out
    EXPECT_EQ(got, QStringList{QString("exit %1").arg(Md_List)});

    // recording: 10000 ms
    PopupWaitStatus = 0;
    gStatusRec = 1;
    ZvRec.Mode = REC_MODE_DRIVING;
    menu = std::make_unique<MenuWindow>(nullptr);
    menu->touchEvent(TOUCH_RELEASE, 100, 100);
    EXPECT_EQ(menu->timer()->interval(), 10000);
}

TEST_F(ScreenTest, MenuPopupsAfterAVideoChange)
{
    zvSysInit.Model_ID = 19;
    gPopup.RecStop.img = image("recstop", 260, 146, Qt::red);
    gPopup.RecStart.img = image("recstart", 260, 146, Qt::green);
    // Set before the constructor, which picks the picture and the 5000 ms timer from it. Each
    // time-out then moves one step: stop, start for 3000 ms, and finally no popup with the timer
    // at 1000 ms.
    MenuPopup = MENUPOPUP_REC_STOP;
    MenuWindow m(nullptr);
    EXPECT_EQ(m.timer()->interval(), 5000);
    // A 260 x 146 picture centred on 480 x 272 begins at (110, 63), so this point is inside it and
    // shows the background once the popup is gone.
    EXPECT_EQ(at(&m, 120, 70), QColor(Qt::red));
    m.slotTimeDisplay();
    EXPECT_EQ(MenuPopup, MENUPOPUP_REC_START);
    EXPECT_EQ(m.timer()->interval(), 3000);
    EXPECT_EQ(at(&m, 120, 70), QColor(Qt::green));
    m.slotTimeDisplay();
    EXPECT_EQ(MenuPopup, 0);
    EXPECT_EQ(m.timer()->interval(), 1000);
    EXPECT_EQ(at(&m, 120, 70), QColor(0, 0, 0));
}

TEST_F(ScreenTest, MenuVersionText)
{
    // Copied without a terminating NUL; the text ends there because SetUp zeroed the structure.
    memcpy(ZvVerInfo.Rootfs, "V1.2", 4);
    memcpy(ZvVerInfo.RearCam, "R05", 3);
    zvSysInit.Model_ID = 19;
    zvSysInit.Rearcam_Connect = 1;
    EXPECT_EQ(MenuWindow::versionText(), "V1.2 / R05");
    zvSysInit.Rearcam_Connect = 0;
    EXPECT_EQ(MenuWindow::versionText(), "V1.2");
    // full arrays without a NUL: at most 16 and 6 characters
    memset(ZvVerInfo.Rootfs, 'A', sizeof ZvVerInfo.Rootfs);
    memset(ZvVerInfo.RearCam, 'B', sizeof ZvVerInfo.RearCam);
    zvSysInit.Rearcam_Connect = 1;
    EXPECT_EQ(MenuWindow::versionText(), QString(16, 'A') + " / " + QString(6, 'B'));
}

// ---------------------------------------------------------------- power, low power, update

TEST_F(ScreenTest, PowerDownPictures)
{
    gPopup.SystemError_Rear.img = image("rear", 260, 146, Qt::red);
    gPopup.SystemError_Front.img = image("front", 260, 146, Qt::green);
    gPopup.SDremoved.img = image("sd", 260, 146, Qt::blue);
    // The code is shown in hexadecimal without a prefix or leading zero. Of these, 0x31 selects
    // the rear picture, while 0x21 and 0x1 select the front one.
    struct {
        int code;
        QColor c;
        const char *text;
    } rows[] = {{0x31, Qt::red, "31"}, {0x21, Qt::green, "21"}, {0x1, Qt::green, "1"}};
    PowerDownState = PWRDN_SYSTEM_ERROR;
    for (auto r : rows) {
        zvSystemError = r.code;
        PowerWindow w(nullptr);
        EXPECT_EQ(at(&w, 120, 70), r.c) << r.code;
        EXPECT_EQ(w.errorText(), r.text);
    }
    PowerWindow w(nullptr);
    // The window was built while the code was still 0x1 from the last row, so the label shows 35
    // only because RestartErrorLabel reads the global again.
    zvSystemError = 0x35;
    w.RestartErrorLabel();
    EXPECT_EQ(w.errorText(), "35");
    PowerDownState = PWRDN_SD_REMOVED;
    w.ClearErrorLabel();
    EXPECT_EQ(w.errorText(), "");
    EXPECT_EQ(at(&w, 120, 70), QColor(Qt::blue));
    // No method is called after this change: the paint itself reads PowerDownState, and the off
    // state draws plain background.
    PowerDownState = PWRDN_OFF;
    EXPECT_EQ(at(&w, 120, 70), QColor(0, 0, 0));
}

// Recovery has two paths. If recording already runs, the screen asks for the view and exits at
// once. If not, it first sends the record start, shows the start picture and waits, and the
// time-out then sends the same two signals.
TEST_F(ScreenTest, LowPowerRecovery)
{
    gPopup.RecStart.img = image("recstart", 260, 146, Qt::green);
    gPopup.LowPower.img = image("low", 260, 146, Qt::red);
    QStringList got;
    auto low = std::make_unique<LowWindow>(nullptr);
    record(low.get(), &got);
    QObject::connect(low.get(), &LowWindow::PlayerSendCmd, [&](zvVideo_cmd c) { got << QString("player %1").arg(c); });
    EXPECT_EQ(at(low.get(), 120, 70), QColor(Qt::red));
    gStatusRec = 1; // recording already runs: back at once
    low->RecoveryLowPowerStart();
    EXPECT_EQ(got, (QStringList{QString("player %1").arg(vcmd_VIEW), QString("exit %1").arg(Md_Preview_On)}));

    gStatusRec = 0;
    for (int mode : {REC_MODE_DRIVING, REC_MODE_PARKING}) {
        ZvRec.Mode = mode;
        PopupWaitStatus = 0;
        got.clear();
        // A new window has no connections, so the recorders are attached again for each mode.
        low = std::make_unique<LowWindow>(nullptr);
        record(low.get(), &got);
        QObject::connect(low.get(), &LowWindow::PlayerSendCmd,
                         [&](zvVideo_cmd c) { got << QString("player %1").arg(c); });
        low->RecoveryLowPowerStart();
        EXPECT_EQ(low->waitTimer()->interval(), mode == REC_MODE_DRIVING ? 10000 : 3000);
        EXPECT_EQ(at(low.get(), 120, 70), QColor(Qt::green));
        low->slotRecStartTimeover();
        // The start command comes from RecoveryLowPowerStart and the other two from the time-out;
        // together they fix the order of start, view and exit.
        EXPECT_EQ(got, (QStringList{QString("player %1").arg(vcmd_RECSTART), QString("player %1").arg(vcmd_VIEW),
                                    QString("exit %1").arg(Md_Preview_On)}));
    }
}

TEST_F(ScreenTest, UpdateStates)
{
    gUpdate.Start.img = image("start", 480, 272, Qt::blue);
    gUpdate.Success.img = image("ok", 480, 272, Qt::green);
    gUpdate.Fail.img = image("fail", 480, 272, Qt::red);
    UpdateWindow u(nullptr);
    // These pictures fill the 480 x 272 screen, so a point near the corner is enough. The start
    // picture is there from construction, and each result call replaces it.
    EXPECT_EQ(at(&u, 5, 5), QColor(Qt::blue));
    u.FwUpdateToSuccess();
    EXPECT_EQ(at(&u, 5, 5), QColor(Qt::green));
    u.FwUpdateToFailed();
    EXPECT_EQ(at(&u, 5, 5), QColor(Qt::red));
}

// ---------------------------------------------------------------- formatting

class FormatTest : public ScreenTest
{
protected:
    template <class T> void watch(T *s)
    {
        // The branch not taken is not instantiated. This lets ForcedFormatWindow through, which is
        // watched for sounds and format requests but not for exits.
        if constexpr (std::is_same_v<T, MenuFormatWindow>)
            record(s, &got);
        else
            recordSound(s, &got);
        QObject::connect(s, &T::goFormat, [this](int c) { got << QString("format %1").arg(c); });
    }
    // Held by the fixture, so it outlives the windows in a test body and can gather signals from
    // more than one of them.
    QStringList got;
};

TEST_F(FormatTest, RequestWords)
{
    // The word is a sum: 1 for SD and 2 for microSD, so x = 300 picks both and adds 3. To that
    // comes 4 or 8: the marker file starts the choice at 8, and a toggle swaps the two. Thus 11 is
    // 8 + 3, 7 is 4 + 3 after one toggle, and 9 is 8 + 1.
    struct Row {
        bool exfatFile;
        int exfat, sd, micro, pickX, toggles, word;
    } rows[] = {
        {false, 0, 1, 0, 50, 0, 5}, {false, 0, 1, 1, 180, 0, 6}, {true, 1, 1, 1, 300, 0, 11},
        {true, 1, 1, 1, 300, 1, 7}, {false, 1, 1, 1, 50, 1, 9},
    };
    // With this set, a confirm sends the format request straight away, so no accAnswered call is
    // needed.
    zvSysInit.Enable_OBD = 1; // ignition taken as on
    for (const Row &r : rows) {
        // The marker is written or removed before the window is built, so a file from the row
        // before cannot decide this one.
        const std::string marker = bp("/tmp/exfat.bin");
        if (r.exfatFile)
            write_file(marker, "1");
        else
            remove(marker.c_str());
        zvSysInit.En_exfat = r.exfat;
        zvSysInit.SD = r.sd;
        zvSysInit.microSD = r.micro;
        MenuFormatWindow f(nullptr);
        watch(&f);
        for (int i = 0; i < r.toggles; i++)
            f.touchEvent(TOUCH_RELEASE, 20, 260);
        f.touchEvent(TOUCH_RELEASE, r.pickX, 150);
        f.touchEvent(TOUCH_RELEASE, 100, 200); // confirm
        // Sounds are recorded too, so the request is looked for as the last entry.
        EXPECT_EQ(got.last(), QString("format %1").arg(r.word)) << r.pickX << " " << r.toggles;
        got.clear();
    }
}

TEST_F(FormatTest, MainSelectBoxes)
{
    zvSysInit.SD = 1;
    zvSysInit.microSD = 0;
    zvSysInit.En_exfat = 0;
    MenuFormatWindow f(nullptr);
    watch(&f);
    f.touchEvent(TOUCH_RELEASE, 20, 260); // lower-left, over the SD tile: nothing without exFAT
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_Main_Select);
    f.touchEvent(TOUCH_RELEASE, 180, 150); // no microSD card
    EXPECT_TRUE(got.isEmpty());
    // One touch moves the period on, and 4 wraps to 0. The out-of-range 9 also goes to 0, and the
    // next touch gives 1, so a bad stored value repairs itself.
    zvSetupConfig.AutoFormat = 4;
    f.touchEvent(TOUCH_RELEASE, 400, 150);
    EXPECT_EQ(zvSetupConfig.AutoFormat, 0u);
    zvSetupConfig.AutoFormat = 9;
    f.touchEvent(TOUCH_RELEASE, 400, 150);
    EXPECT_EQ(zvSetupConfig.AutoFormat, 0u);
    f.touchEvent(TOUCH_RELEASE, 400, 150);
    EXPECT_EQ(zvSetupConfig.AutoFormat, 1u);

    // The setup is saved when the user leaves by home. Saves go to their own list, so their order
    // against the sound and the exit is not checked.
    QStringList saves;
    QObject::connect(&f, &MenuFormatWindow::CheckAndSaveSetup_AutoFormatConfig, [&] { saves << "save"; });
    got.clear();
    f.touchEvent(TOUCH_RELEASE, 30, 30); // home
    EXPECT_EQ(saves, QStringList{"save"});
    EXPECT_EQ(got, (QStringList{"sound", QString("exit %1").arg(Md_Menu)}));
}

// With g_forfree set, the same stored value stands for a longer period: 1 shows the 4 picture, 2
// the 8 and 4 the 32. Just the path is compared, so no image files are needed. An unknown value
// gives an empty path.
TEST_F(FormatTest, PeriodPictures)
{
    gMenuFotmat.AutoFormat_0.img = "/a0";
    gMenuFotmat.AutoFormat_1.img = "/a1";
    gMenuFotmat.AutoFormat_4.img = "/a4";
    gMenuFotmat.AutoFormat_8.img = "/a8";
    gMenuFotmat.AutoFormat_32.img = "/a32";
    EXPECT_EQ(MenuFormatWindow::periodImage(1), "/a1");
    zvSysInit.g_forfree = 1;
    EXPECT_EQ(MenuFormatWindow::periodImage(1), "/a4");
    EXPECT_EQ(MenuFormatWindow::periodImage(2), "/a8");
    EXPECT_EQ(MenuFormatWindow::periodImage(4), "/a32");
    EXPECT_EQ(MenuFormatWindow::periodImage(5), "");
}

TEST_F(FormatTest, IgnitionOffRefusesAndReturns)
{
    zvSysInit.SD = 1;
    MenuFormatWindow f(nullptr);
    watch(&f);
    int asked = 0;
    // The confirm only asks for the accessory state. The window acts on gAccStatus later, when
    // accAnswered is called, so the test sets the global in between.
    QObject::connect(&f, &MenuFormatWindow::GetAccStatus, [&] { asked++; });
    f.touchEvent(TOUCH_RELEASE, 50, 150);
    f.touchEvent(TOUCH_RELEASE, 100, 200);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_SD_Selected) << "kept until the daemon answered";
    gAccStatus = 0;
    f.accAnswered();
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_SD_AccOff);
    f.touchEvent(TOUCH_RELEASE, 20, 20); // outside the message
    EXPECT_FALSE(got.contains(QString("exit %1").arg(Md_Menu)));
    f.touchEvent(TOUCH_RELEASE, 200, 100);
    EXPECT_EQ(got.last(), QString("exit %1").arg(Md_Menu));
    // Looks through the whole list, not just its end, so a request sent at an earlier step would
    // be found too.
    for (const QString &g : got)
        EXPECT_FALSE(g.startsWith("format"));
}

// The accessory power is asked on a confirm; an answer that comes after the
// user went back to the card choice starts no format.
TEST_F(FormatTest, AnAnswerAfterGoingBackStartsNothing)
{
    zvSysInit.SD = 1;
    // Power is on, so the late answer would allow a format. Otherwise the refusal could come from
    // the power state and the test would prove nothing.
    gAccStatus = 1;
    MenuFormatWindow f(nullptr);
    watch(&f);
    f.touchEvent(TOUCH_RELEASE, 50, 150);
    f.touchEvent(TOUCH_RELEASE, 100, 200); // confirm
    f.touchEvent(TOUCH_RELEASE, 300, 200); // cancel: back to the choice
    ASSERT_EQ(f.state(), MenuFormatWindow::FormatMd_Main_Select);
    // The state is now the same as when the question was asked, so the state alone cannot show
    // that the answer is out of date; the cancel must have dropped the pending confirm.
    f.touchEvent(TOUCH_RELEASE, 50, 150); // the same card again, not confirmed
    f.accAnswered();
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_SD_Selected);
    for (const QString &g : got)
        EXPECT_FALSE(g.startsWith("format")) << "started without a confirm";
}

TEST_F(FormatTest, ResultTimeoutAndLateResult)
{
    zvSysInit.SD = 1;
    zvSysInit.microSD = 1;
    gAccStatus = 1;
    MenuFormatWindow f(nullptr);
    // Results and time-outs count only after a start, so both leave the card choice as it is.
    f.paintFormatSuccess(); // nothing started: ignored
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_Main_Select);
    f.slotFormatTimeout(); // nothing started: nothing to miss
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_Main_Select);
    f.touchEvent(TOUCH_RELEASE, 180, 150);
    f.touchEvent(TOUCH_RELEASE, 100, 200);
    f.accAnswered();
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_microSD_Starting);
    EXPECT_FALSE(f.resultTimer()->isActive()) << "the daemon formats before it answers: no bound yet";
    // The 60000 ms limit starts with this answer, not with the request, so a long format is not
    // taken for a failure.
    f.formatAnswered();
    EXPECT_TRUE(f.resultTimer()->isActive());
    EXPECT_EQ(f.resultTimer()->interval(), 60000);
    f.slotFormatTimeout();
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_microSD_Failed);
    // A result that arrives after the time-out still wins and turns Failed into Success. The other
    // way round, a time-out after a result changes nothing.
    f.paintFormatSuccess(); // late, for the microSD card
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_microSD_Success);
    f.slotFormatTimeout(); // after the result: it stands
    EXPECT_EQ(f.state(), MenuFormatWindow::FormatMd_microSD_Success);

    // The forced window takes its card from this value when it is built, and 2 is also the word it
    // requests.
    zvSysInit.reqFormat = 2; // bit 0 clear: the microSD card
    ForcedFormatWindow ff(nullptr);
    watch(&ff);
    ff.paintForcedFormatFailed();
    EXPECT_EQ(ff.state(), ForcedFormatWindow::FFormatMd_microSD_Ready);
    ff.slotFormatTimeout();
    EXPECT_EQ(ff.state(), ForcedFormatWindow::FFormatMd_microSD_Ready);
    ff.touchEvent(TOUCH_RELEASE, 1, 1);
    ff.touchEvent(TOUCH_RELEASE, 300, 200);
    // One sound in the list shows that the touch at (1, 1) did nothing and that (300, 200) started
    // the format, here without asking for the accessory power. The first window was not watched,
    // so nothing of it is in the list.
    EXPECT_EQ(got, (QStringList{"sound", "format 2"}));
    ff.slotFormatTimeout();
    EXPECT_EQ(ff.state(), ForcedFormatWindow::FFormatMd_microSD_Failed);
    // As above, a success after the time-out replaces the failure, here with the End state.
    ff.paintForcedFormatSuccess();
    EXPECT_EQ(ff.state(), ForcedFormatWindow::FFormatMd_microSD_End);
}

} // namespace
