// Screens of the second set on their own: what they show, poll and send.
#include "panel_fixture.h"

#include "config.h"
#include "fake_recorderd.h"
#include "msgthread.h"
#include "obdview.h"
#include "previewlayout.h"
#include "screensaver.h"
#include "voltcorrection.h"

#include "platform/wallclock.h"

#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace
{

// Puts the screen saver, OBD, voltage correction and preview screens up one at a time and checks
// their label texts, sampled pixels, signals and modes. The screens take their input from shared
// globals (settings, system record, GPS and OBD readings, skin pictures), so a test fills these
// first and then builds the window. Polls and saves leave a window as signals, which the tests
// count or answer with lambdas instead of a daemon. Only the stale-poll test at the end runs a
// real request thread against a fake recorderd. Slots and touch handlers are mostly called
// directly, which spares the tests the timers' real periods.
class SaverTest : public PanelTest
{
protected:
    // The readings and the picture flag are globals that the tests here change, so they are put
    // back for each test, after the base fixture has done its part.
    void SetUp() override
    {
        PanelTest::SetUp();
        gGpsinfo = _LCD_GPS_DATA{};
        Exist_Screen = 0;
        gColor.Bg = {0, 0, 0};
        // QImage::save does not create directories, so the skin directory has to exist before
        // image() writes into it.
        QDir().mkpath(QString::fromStdString(bp("/skin")));
    }
    // Takes local time, as QDateTime does by default, and passes it on as epoch seconds with the
    // seconds of the minute at 0. The ASSERT leaves only this helper: on a failure the calling
    // test is marked failed but runs on.
    static void setClock(int y, int mo, int d, int h, int mi)
    {
        const QDateTime t(QDate(y, mo, d), QTime(h, mi, 0));
        struct timeval tv = {static_cast<time_t>(t.toSecsSinceEpoch()), 0};
        ASSERT_EQ(plat_settimeofday(&tv), 0);
    }
    // Saves an 8x8 single-colour picture under the bp() path but returns the path without that
    // prefix, such as "/skin/kph.png", which is the form the skin records are given. A sample must
    // fall within 8 pixels of where the picture is drawn: one placed at 200,200 is checked at
    // 201,201.
    QString image(const char *name, QColor c)
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(c);
        const QString path = QString("/skin/%1.png").arg(name);
        img.save(QString::fromStdString(bp(path.toStdString())));
        return path;
    }
    // grab() paints the widget anew, even one that was never shown, so a global read while
    // painting takes effect in the very next sample without a slot call.
    static QColor at(QWidget *w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
    static QString text(ScreenSaverWindow &s, const char *label) { return s.label(label)->text(); }
};

// ---------------------------------------------------------------- screen saver

TEST_F(SaverTest, FaceChoiceByPictureAndLanguage)
{
    // A picture that decodes is in place for every row, so the rows differ only in the settings.
    QDir().mkpath(QString::fromStdString(bp("/mnt/nand")));
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    ASSERT_TRUE(pic.save(QString::fromStdString(bp(zvScreenNand.toStdString())), "PNG"));
    struct {
        unsigned saver;
        int exist;
        unsigned lang;
        int boot;
        bool user, english;
    } rows[] = {
        {2, 1, 0, 0, true, false}, {2, 0, 0, 0, false, false}, {0, 1, 0, 0, false, false},
        {0, 0, 1, 0, false, false}, {0, 0, 0, 1, false, false}, {0, 0, 3, 1, false, true},
    };
    // The user face needs both lcd_screensaver 2 and Exist_Screen set; either one alone gives the
    // default face. English likewise needs both language values nonzero, and 3 counts as well as
    // 1. The window is built after the globals are set, so a choice made in its constructor is
    // covered.
    for (auto r : rows) {
        zvSetupConfig.lcd_screensaver = r.saver;
        Exist_Screen = r.exist;
        zvSetupConfig.Brightness1 = r.lang;
        zvSysInit.g_bootarg_lang = r.boot;
        ScreenSaverWindow s(nullptr);
        EXPECT_EQ(s.userFace(), r.user) << r.saver << r.exist;
        EXPECT_EQ(s.englishFace(), r.english) << r.lang << r.boot;
    }
}

TEST_F(SaverTest, ClockUpToSpeedFourSpeedFromFive)
{
    // This date is a Sunday, which is why the Sun picture is the one expected below.
    setClock(2023, 12, 31, 0, 7);
    gScreensaver.Kph.img = image("kph", Qt::green);
    gScreensaver.Mph.img = image("mph", Qt::blue);
    gScreensaver.Sun.img = image("sun", Qt::red);
    gGpsinfo.gps_speed = 4;
    ScreenSaverWindow s(nullptr);
    EXPECT_EQ(text(s, "dHourLabel"), "12") << "midnight is 12 AM";
    EXPECT_EQ(text(s, "dMinLabel"), "07");
    EXPECT_EQ(text(s, "dYearLabel"), "2023");
    EXPECT_EQ(text(s, "dSpeedLabel"), "");
    EXPECT_EQ(at(&s, 296, 35), QColor(Qt::red)) << "Korean face shows the weekday picture";
    EXPECT_NE(at(&s, 326, 169), QColor(Qt::green));

    // The same window is taken from 4 to 5 and later back to 4, so the change of face is checked
    // in both directions, including that the labels of the face left behind are emptied.
    gGpsinfo.gps_speed = 5;
    s.slotTimeDisplay();
    EXPECT_EQ(text(s, "dSpeedLabel"), "5");
    EXPECT_EQ(text(s, "dSTimeLabel"), "12:07");
    EXPECT_EQ(text(s, "dHourLabel"), "");
    EXPECT_EQ(at(&s, 326, 169), QColor(Qt::green)) << "km/h by default";

    // No slot call here: the unit picture is chosen while painting, and at() paints.
    zvSetupConfig.speed_disp_unit = 1;
    EXPECT_EQ(at(&s, 326, 169), QColor(Qt::blue));
    zvSysInit.Enable_OBD = 1;
    EXPECT_EQ(at(&s, 326, 169), QColor(Qt::green)) << "OBD speed is always km/h";

    gGpsinfo.gps_speed = 4;
    s.slotTimeDisplay();
    EXPECT_EQ(text(s, "dSpeedLabel"), "");
    EXPECT_EQ(text(s, "dHourLabel"), "12");
}

TEST_F(SaverTest, EnglishDateLineAndNoon)
{
    zvSetupConfig.Brightness1 = 1;
    zvSysInit.g_bootarg_lang = 1;
    gScreensaver.Sun.img = image("sun", Qt::red);
    gScreensaver.Pm_e.img = image("pm", Qt::yellow);
    // Still a Sunday, so the missing weekday picture below is due to the English face and not to
    // the date.
    setClock(2023, 12, 31, 12, 30);
    ScreenSaverWindow s(nullptr);
    EXPECT_EQ(text(s, "E_DayLabel"), "Sun., Dec. 31, 2023");
    EXPECT_EQ(text(s, "dHourLabel"), "12");
    EXPECT_NE(at(&s, 296, 35), QColor(Qt::red)) << "no weekday picture in English";
    EXPECT_EQ(at(&s, 38, 178), QColor(Qt::yellow)) << "noon is PM";
    gGpsinfo.gps_speed = 30;
    s.slotTimeDisplay();
    EXPECT_EQ(text(s, "dSApmLabel"), "PM");
}

TEST_F(SaverTest, UserPictureFaceAndPolling)
{
    zvSetupConfig.lcd_screensaver = 2;
    Exist_Screen = 1;
    setClock(2024, 2, 29, 15, 4);
    QImage pic(10, 10, QImage::Format_RGB32);
    pic.fill(Qt::magenta);
    QDir().mkpath(QString::fromStdString(bp("/mnt/nand")));
    pic.save(QString::fromStdString(bp(zvScreenNand.toStdString())));
    ScreenSaverWindow s(nullptr);
    EXPECT_EQ(text(s, "clockLabel"), "03:04");
    EXPECT_EQ(text(s, "ampmLabel"), "PM");
    EXPECT_EQ(text(s, "dayLabel"), "2024.02.29 THU");
    // Inside the 10x10 picture even if it were drawn unscaled.
    EXPECT_EQ(at(&s, 5, 5), QColor(Qt::magenta));
    int polls = 0;
    QObject::connect(&s, &ScreenSaverWindow::GetPreviewInfo, [&] { polls++; });
    s.slotTimeDisplay();
    EXPECT_EQ(polls, 0) << "the picture face does not poll";

    // The first window stays alive while events are pumped below, and both feed the same counter.
    // Two polls at 300 ms need about 600 ms, well within the 2000 ms limit.
    Exist_Screen = 0;
    ScreenSaverWindow d(nullptr);
    QObject::connect(&d, &ScreenSaverWindow::GetPreviewInfo, [&] { polls++; });
    EXPECT_TRUE(pumpUntil([&] { return polls >= 2; }, 2000)) << "the default face polls 706 every 300 ms";
}

// The picture from the card: scaled to the LCD once, and one whose header
// declares more pixels than the board can hold is refused before decoding
// (the default face shows instead), as is one that does not decode.
TEST_F(SaverTest, UserPictureIsCheckedAndScaledToTheLcd)
{
    zvSetupConfig.lcd_screensaver = 2;
    Exist_Screen = 1;
    QDir().mkpath(QString::fromStdString(bp("/mnt/nand")));
    const std::string nand = bp(zvScreenNand.toStdString());
    // Twice the LCD's 480x272, with the colours meeting at x 480, which becomes 240 once halved. A
    // picture that was cropped instead of scaled would still be magenta at x 300.
    QImage big(960, 544, QImage::Format_RGB32);
    big.fill(Qt::magenta);
    QPainter(&big).fillRect(480, 0, 480, 544, Qt::green);
    ASSERT_TRUE(big.save(QString::fromStdString(nand), "PNG"));
    {
        ScreenSaverWindow s(nullptr);
        ASSERT_TRUE(s.userFace());
        EXPECT_EQ(at(&s, 100, 100), QColor(Qt::magenta));
        EXPECT_EQ(at(&s, 300, 100), QColor(Qt::green)) << "the whole picture, halved";
    }
    // A binary PPM header claiming 9000 x 9000, that is 81 million pixels or 324 MB at 4 bytes
    // each, followed by only 64 bytes of data. The file is tiny, so only the declared size can
    // give it away.
    const std::string huge = "P6\n9000 9000\n255\n" + std::string(64, '\x7f');
    for (const std::string &bytes : {huge, std::string("not a picture")}) {
        write_file(nand, bytes);
        ScreenSaverWindow s(nullptr);
        EXPECT_FALSE(s.userFace()) << bytes.substr(0, 12);
        EXPECT_FALSE(s.label("dHourLabel")->text().isEmpty()) << "the default clock";
    }
}

// ---------------------------------------------------------------- OBD

QString steps(int value, int unit, int segments)
{
    // Writes the arc as "segment_step" words, so 1_4 is segment 1 with all four steps lit. The
    // array has one place more than the 15 segments of the longest arc asked for here.
    ArcStep out[16];
    const int n = arcSteps(value, unit, segments, out);
    QStringList l;
    for (int i = 0; i < n; i++)
        l << QString("%1_%2").arg(out[i].seg).arg(out[i].step);
    return l.join(' ');
}

TEST_F(SaverTest, ObdArcs)
{
    // A segment is worth one unit and lights in quarters, rounded down. With unit 500 a quarter is
    // 125: 1874 fills three segments and leaves 374, two quarters, while 1875 leaves 375 and
    // reaches the third. Below one quarter, at zero and for negative values nothing is lit.
    struct {
        int value, unit, segments;
        const char *want;
    } rows[] = {
        {500, 500, 15, "1_4"},
        {1874, 500, 15, "1_4 2_4 3_4 4_2"},
        {1875, 500, 15, "1_4 2_4 3_4 4_3"},
        {124, 500, 15, ""},
        {0, 500, 15, ""},
        {-2, 500, 15, ""},
        {24, 20, 13, "1_4"},
        {25, 20, 13, "1_4 2_1"},
    };
    for (auto r : rows)
        EXPECT_EQ(steps(r.value, r.unit, r.segments), r.want) << r.value;
    // Full scale is unit times segments, 7500 here. 7700 would reach into a sixteenth segment, and
    // 300 with unit 20 is past the 260 of 13 segments; both stop at the last one.
    EXPECT_EQ(steps(7500, 500, 15).split(' ').size(), 15);
    EXPECT_FALSE(steps(7700, 500, 15).contains("16"));
    EXPECT_EQ(steps(260, 20, 13).split(' ').size(), 13);
    EXPECT_EQ(steps(300, 20, 13), steps(260, 20, 13));
}

TEST_F(SaverTest, ObdTexts)
{
    // The records are filled by position, so these rows depend on the field order of
    // OBDInfoStruct. Distance, battery and version are in thousandths: 12345 reads 12.3km.
    // Negative values mean no reading, but RPM -2 reads EV while -3 is a dash. The steering text
    // carries its sign by position: 45 stands at the left, -46 at the right without a minus, and 0
    // is blank. The eco figure is speed over RPM, scaled so that 60 at 1000 is 1.00; 2200000 at
    // 36000000 is 0.0611 against 0.06, hence 1.02.
    struct {
        OBDInfoStruct o;
        unsigned eco;
        const char *rpm, *spd, *acp, *tdd, *swa, *bat, *ecoText, *ver;
    } rows[] = {
        {{}, 1, "0", "0", "0%", "0.0km", "", "0.0V", "-.-", "ver -.-"},
        {{60, 1000, 12345, 12600, 35, 0, 0, 0, 45, 0, 0, 1234}, 1, "1000", "60", "35%", "12.3km", " 45        ",
         "12.6V", "1.00", "ver 1.23"},
        {{0, 800, 0, 0, 0, 0, 0, 0, -46, 0, 0, 0}, 1, "800", "0", "0%", "0.0km", "         46", "0.0V", "0.00",
         "ver -.-"},
        {{-1, -2, -1, -1, -1, 0, 0, 0, 9999, 0, 0, 0}, 1, "EV", "-", "-", "-", "-", "-.-V", "EV", "ver -.-"},
        {{-1, -3, -1, -1, -1, 0, 0, 0, 9999, 0, 0, 0}, 1, "-", "-", "-", "-", "-", "-.-V", "-.-", "ver -.-"},
        {{60, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "1000", "60", "0%", "0.0km", "", "0.0V", "-.-", "ver -.-"},
        {{7000, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, "1", "7000", "0%", "0.0km", "", "0.0V", "-.-", "ver -.-"},
        // Adapter values whose products leave 32 bits: the ratio stays right.
        {{2200000, 36000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, "36000000", "2200000", "0%", "0.0km", "", "0.0V",
         "1.02", "ver -.-"},
    };
    for (auto &r : rows) {
        gOBDinfo = r.o;
        zvSetupConfig.MemConfig = r.eco;
        OBDWindow w(nullptr);
        EXPECT_EQ(w.rpmText(), r.rpm);
        EXPECT_EQ(w.spdText(), r.spd);
        EXPECT_EQ(w.acpText(), r.acp);
        EXPECT_EQ(w.tddText(), r.tdd);
        EXPECT_EQ(w.swaText(), r.swa);
        EXPECT_EQ(w.batText(), r.bat);
        EXPECT_EQ(w.ecoText(), r.ecoText) << r.o.SPD << " " << r.o.RPM;
        EXPECT_EQ(w.verText(), r.ver);
    }
}

TEST_F(SaverTest, ObdPictures)
{
    // Each picture has its own colour, so one pixel tells which was drawn. The wheel pictures
    // bring their own position; for the others only the file is set, and they are drawn where
    // their records already place them.
    gOBDMd.Handle_Center = {image("hc", Qt::white), 200, 200};
    gOBDMd.Handle_Left = {image("hl", Qt::red), 200, 200};
    gOBDMd.Handle_Right = {image("hr", Qt::green), 200, 200};
    gOBDMd.Handle_Off = {image("ho", Qt::blue), 200, 200};
    gOBDMd.Eco_On.img = image("eon", Qt::yellow);
    gOBDMd.Eco_Off.img = image("eoff", Qt::cyan);
    gOBDMd.D_s.img = image("ds", Qt::magenta);
    gOBDMd.L3.img = image("l3", Qt::darkRed);
    gOBDMd.R4_2.img = image("r42", Qt::darkGreen);
    // The wheel stays centred up to and including 45 either way; 46 is left, -46 is right, and
    // 9999, the value shown as a dash in the texts, selects the off picture.
    struct {
        int swa;
        QColor wheel;
    } wheels[] = {{45, Qt::white}, {46, Qt::red}, {-45, Qt::white}, {-46, Qt::green}, {0, Qt::white},
                  {9999, Qt::blue}};
    for (auto r : wheels) {
        gOBDinfo = OBDInfoStruct{};
        gOBDinfo.SWA = r.swa;
        OBDWindow w(nullptr);
        EXPECT_EQ(at(&w, 201, 201), r.wheel) << r.swa;
    }
    zvSetupConfig.MemConfig = 1;
    // The same 60 at 1000 lights the lamp with threshold 60 but not with 100. Standing still does
    // not light it even with threshold 0, and neither does RPM -2.
    struct {
        int spd, rpm;
        unsigned threshold;
        QColor lamp;
    } lamps[] = {{60, 1000, 60, Qt::yellow}, {60, 1000, 100, Qt::cyan}, {0, 800, 0, Qt::cyan}, {60, -2, 0, Qt::cyan}};
    for (auto r : lamps) {
        gOBDinfo = OBDInfoStruct{};
        gOBDinfo.SPD = r.spd;
        gOBDinfo.RPM = r.rpm;
        zvSetupConfig.drivingSecurity = r.threshold;
        OBDWindow w(nullptr);
        EXPECT_EQ(at(&w, 311, 213), r.lamp) << r.spd << " " << r.rpm << " " << r.threshold;
    }
    gOBDinfo = OBDInfoStruct{};
    gOBDinfo.GEP = 4;
    gOBDinfo.GEL = 9;
    // 1874 ends in segment 4, step 2, as in ObdArcs, so the R4_2 picture is the one to look for.
    gOBDinfo.RPM = 1874;
    OBDWindow w(nullptr);
    EXPECT_EQ(at(&w, 227, 147), QColor(Qt::magenta)) << "gear level 9 is plain D";
    EXPECT_EQ(at(&w, 69, 111), QColor(Qt::darkGreen)) << "partial segment 4 at its place";
    // Read while painting: the same window shows the new gear without a slot call.
    gOBDinfo.GEL = 3;
    EXPECT_EQ(at(&w, 227, 147), QColor(Qt::darkRed));
}

TEST_F(SaverTest, ObdPollsRepaintsOnChangeAndLeaves)
{
    gOBDinfo = OBDInfoStruct{};
    OBDWindow w(nullptr);
    int polls = 0;
    QObject::connect(&w, &OBDWindow::GetObdInfo, [&] { polls++; });
    w.show();
    // Lets the paints caused by show() happen before the count is taken, so that they are not
    // mistaken for repaints by the slot.
    pumpFor(50);
    const int before = w.repaints();
    w.slotObdRepaint();
    w.slotObdRepaint();
    EXPECT_EQ(w.repaints(), before) << "unchanged values, no repaint";
    gOBDinfo.GEP = 1;
    w.slotObdRepaint();
    EXPECT_EQ(w.repaints(), before + 1);
    // One poll per direct slot call, whether or not it repainted. The exact count relies on the
    // timer not having fired during the short pump above.
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(pumpUntil([&] { return polls >= 5; }, 2000)) << "the timer polls 716";

    QStringList out;
    QObject::connect(&w, &OBDWindow::pressMainMenuExit, [&](Md_Mode m) { out << QString("exit %1").arg(m); });
    QObject::connect(&w, &OBDWindow::SystemSendCmd, [&](zvSystem_cmd) { out << "sound"; });
    // Only a release acts, and x 70 belongs to no button. A release at x 100 sounds first and then
    // leaves for the menu; at x 30, with En_KSC5078 set, it returns to the preview.
    w.touchEvent(TOUCH_RELEASE, 70, 30);
    w.touchEvent(TOUCH_PRESS, 100, 30);
    EXPECT_TRUE(out.isEmpty());
    w.touchEvent(TOUCH_RELEASE, 100, 30);
    zvSysInit.En_KSC5078 = 1;
    w.touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_EQ(out, QStringList({"sound", QString("exit %1").arg(Md_Menu), "sound",
                                QString("exit %1").arg(Md_Preview_On)}));
}

// ---------------------------------------------------------------- voltage correction

TEST_F(SaverTest, VoltageCorrection)
{
    // The correction is 119 minus the reading, in tenths of a volt: 116 gives 0.3. Up to 1.0
    // either way is sent, so 129 and 109 pass while 130 and 108 are refused without a save. The
    // last row is within range, but its save fails, so it ends in the error state although it was
    // sent.
    struct {
        int adc;
        bool answered;
        const char *volt, *popup;
        bool sent;
        VoltCorrectionWindow::VoltCorr_Mode mode;
    } rows[] = {
        {119, true, "11.9V", "0.0", true, VoltCorrectionWindow::Corr_WaitForSave},
        {116, true, "11.6V", "0.3", true, VoltCorrectionWindow::Corr_WaitForSave},
        {129, true, "12.9V", "-1.0", true, VoltCorrectionWindow::Corr_WaitForSave},
        {130, true, "13.0V", "-1.1", false, VoltCorrectionWindow::Corr_WaitForError},
        {109, true, "10.9V", "1.0", true, VoltCorrectionWindow::Corr_WaitForSave},
        {108, true, "10.8V", "1.1", false, VoltCorrectionWindow::Corr_WaitForError},
        {116, false, "11.6V", "0.3", true, VoltCorrectionWindow::Corr_WaitForError},
    };
    for (auto r : rows) {
        gGpsinfo.adc_value = r.adc;
        VoltCorrectionWindow w(nullptr);
        EXPECT_EQ(w.voltText(), r.volt);
        QStringList out;
        // Takes the place of the daemon. The lambda runs inside the emit, so VoltCorrResult is
        // already set when the window goes on to choose between the save and the error state.
        QObject::connect(&w, &VoltCorrectionWindow::SendSaveVoltCorrection, [&](int v) {
            out << QString("save %1").arg(v);
            VoltCorrResult = r.answered ? 0 : -1;
        });
        QObject::connect(&w, &VoltCorrectionWindow::pressMainMenuExit, [&](Md_Mode m) { out << QString("exit %1").arg(m); });
        w.touchEvent(TOUCH_RELEASE, 100, 250);
        EXPECT_EQ(w.mode(), VoltCorrectionWindow::Corr_None) << "x 100 is outside the box";
        w.touchEvent(TOUCH_RELEASE, 379, 204);
        EXPECT_EQ(w.mode(), r.mode) << r.adc;
        EXPECT_EQ(w.popupText(), r.popup);
        // The live reading is blanked while the popup is up, and the timer goes from its 300 ms
        // period to the popup's 5000 ms.
        EXPECT_EQ(w.voltText(), "");
        EXPECT_EQ(out.size(), r.sent ? 1 : 0) << r.adc;
        EXPECT_EQ(w.timer()->interval(), 5000);
        w.touchEvent(TOUCH_RELEASE, 200, 250);
        EXPECT_EQ(out.size(), r.sent ? 1 : 0) << "a second tap does nothing";
        // Stands for the end of the 5 seconds. A saved correction leaves for the preview; after an
        // error the window stays and goes back to measuring, so another try is possible.
        w.slotVoltLabel();
        if (r.mode == VoltCorrectionWindow::Corr_WaitForSave) {
            EXPECT_EQ(out.last(), QString("exit %1").arg(Md_Preview_On));
        } else {
            EXPECT_EQ(w.mode(), VoltCorrectionWindow::Corr_None) << "measuring resumes";
            EXPECT_EQ(w.voltText(), r.volt);
            EXPECT_EQ(w.timer()->interval(), 300);
        }
    }
    // The stored value is one more than the loss in tenths of a volt: 1 is 0.0V and 7 is 0.6V.
    // Anything outside 1 to 7, including 0, reads as an error.
    struct {
        unsigned v;
        const char *text;
    } cables[] = {{1, "Cable Loss : 0.0V"}, {7, "Cable Loss : 0.6V"}, {0, "Cable Loss : Error"}, {8, "Cable Loss : Error"}};
    for (auto c : cables) {
        zvSetupConfig.CableVoltCorr = c.v;
        VoltCorrectionWindow w(nullptr);
        EXPECT_EQ(w.cableText(), c.text);
    }
}

// ---------------------------------------------------------------- stale polls

// A daemon that stops answering the polls: the screens keep its last values
// and show them as stale (grey, faded), and a voltage correction is not
// computed from such a reading; answered again, they are fresh.
TEST_F(SaverTest, UnansweredPollsShowTheLastValuesAsStale)
{
    // Declared before the request thread object, so it is destroyed after it and outlives the
    // requests.
    FakeRecorderd server;
    MsgThread link;
    msgThread = &link;
    // Set by hand to serve as the last values, which an unanswered poll must leave alone. A speed
    // of 42 brings up the speed face, and 119 is a reading whose correction of 0.0 would normally
    // be sent, so the missing save below can only come from staleness.
    gGpsinfo.adc_value = 119;
    gGpsinfo.gps_speed = 42;
    server.set_handler([](SYSTEM_MSG_BUF &) { return false; });
    // Each call returns once the short poll bound has run out, so the stale state is settled
    // before any window is built.
    link.sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString());
    link.sendEvent(SEND_ZV_GET_OBD_INFO, 0, QString());
    ASSERT_TRUE(link.pollStale(SEND_ZV_GET_PREVIEW_INFO));
    const QString grey = screen::labelStyle(128, 128, 128);
    {
        PreviewLayout live(nullptr);
        EXPECT_TRUE(live.statusShownStale());
        EXPECT_EQ(live.findChild<QLabel *>("clockLabel")->styleSheet(), grey) << "the status line";
        ScreenSaverWindow saver(nullptr);
        EXPECT_TRUE(saver.speedShownStale());
        EXPECT_EQ(saver.label("dSpeedLabel")->text(), "42");
        EXPECT_EQ(saver.label("dSpeedLabel")->styleSheet(), grey);
        OBDWindow obd(nullptr);
        EXPECT_TRUE(obd.valuesShownStale());
        VoltCorrectionWindow volt(nullptr);
        EXPECT_TRUE(volt.readingShownStale());
        EXPECT_EQ(volt.voltText(), "11.9V") << "the last reading, shown";
        int saves = 0;
        QObject::connect(&volt, &VoltCorrectionWindow::SendSaveVoltCorrection, [&](int) { saves++; });
        volt.touchEvent(TOUCH_RELEASE, 240, 240);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(volt.mode(), VoltCorrectionWindow::Corr_WaitForError);
    }
    // An acknowledgement without data is enough to count as answered.
    server.set_handler([](SYSTEM_MSG_BUF &) { return true; });
    // Polls within the back-off are not sent, so the request is repeated until one gets through.
    ASSERT_TRUE(pumpUntil(
        [&] {
            link.sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString());
            return !link.pollStale(SEND_ZV_GET_PREVIEW_INFO);
        },
        3 * GUI_POLL_BACKOFF_MS));
    PreviewLayout live(nullptr);
    EXPECT_FALSE(live.statusShownStale());
    EXPECT_NE(live.findChild<QLabel *>("clockLabel")->styleSheet(), grey);
    msgThread = nullptr;
}

} // namespace
