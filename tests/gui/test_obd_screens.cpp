// The tyre monitor, the OBD settings and the manual viewer on their own.
#include "panel_fixture.h"

#include "config.h"
#include "manual.h"
#include "setupobd.h"
#include "tpmsview.h"

#include <QDir>
#include <gtest/gtest.h>

namespace
{

// Drives the tyre, OBD, eco and manual windows directly, without the main window. Each test fills
// the global settings, builds a window, sends it touches at pixel positions, and checks its texts,
// its signals and pixels of a grabbed picture. The settings have to be in place before the window
// is built, because the eco thresholds and the manual are chosen from them then. Solid-coloured
// images in the skin folder let one pixel tell which picture was drawn.
class ObdScreensTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        gTPMSinfo = gTpmsDataUI{};
        // A black background cannot be mistaken for the red, green or blue test pictures.
        gColor.Bg = {0, 0, 0};
        // QImage::save does not create folders, so image() depends on this one.
        QDir().mkpath(QString::fromStdString(bp("/skin")));
    }
    // Saves the file under the test root but returns the path without that root, which is the form
    // the settings hold.
    QString image(const char *name, QColor c)
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(c);
        const QString path = QString("/skin/%1.png").arg(name);
        img.save(QString::fromStdString(bp(path.toStdString())));
        return path;
    }
    // grab() renders the widget even if it was never shown, so the tests can check pixels without
    // show().
    static QColor at(QWidget *w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
};

// ---------------------------------------------------------------- tyres

TEST_F(ObdScreensTest, TyreTextsWarningsAndBattery)
{
    gTPMS.FrontLeft.img = image("fl", Qt::red);
    gTPMS.Battery.img = image("bat", Qt::green);
    // The rows sit on both sides of each limit: 25.0 and 47.0 psi warn while 25.1 and 46.9 do not,
    // and 70 degrees warns while 69 does not. The value 255 for pressure and temperature shows
    // dashes but still warns, whereas an update of 255 shows dashes and suppresses both the
    // warning and the battery picture, even at 10 psi and 90 degrees.
    struct {
        int update;
        float psi;
        int temp, battery;
        const char *tempText, *psiText;
        bool warn, bat;
    } rows[] = {
        {0, 25.0f, 30, 0, "30", "25.0", true, false},
        {0, 47.0f, 30, 0, "30", "47.0", true, false},
        {0, 25.1f, 69, 0, "69", "25.1", false, false},
        {0, 46.9f, 69, 0, "69", "46.9", false, false},
        {0, 32.0f, 70, 0, "70", "32.0", true, false},
        {0, 32.0f, 30, 1, "30", "32.0", false, true},
        {0, 255.0f, 255, 0, "-", "-.-", true, false},
        {255, 10.0f, 90, 1, "-", "-.-", false, false},
    };
    for (auto r : rows) {
        gTPMSinfo = gTpmsDataUI{};
        // Marks the other three wheels as having no data, so that a warning or battery picture can
        // only come from wheel 0.
        for (int w = 1; w < 4; w++)
            gTPMSinfo.data_update[w] = 255;
        gTPMSinfo.data_update[0] = r.update;
        gTPMSinfo.tire_pressure[0] = r.psi;
        gTPMSinfo.tire_temp[0] = r.temp;
        gTPMSinfo.battery[0] = r.battery;
        TPMSWindow w(nullptr);
        EXPECT_EQ(w.tempText(0), r.tempText) << r.psi << " " << r.temp;
        EXPECT_EQ(w.psiText(0), r.psiText) << r.psi;
        EXPECT_EQ(tpmsWarning(gTPMSinfo, 0), r.warn) << r.psi << " " << r.temp;
        const QImage shot = w.grab().toImage();
        // The two pixels lie inside the 8x8 warning and battery pictures, so each colour appears
        // only if its picture was drawn.
        EXPECT_EQ(shot.pixelColor(1, 65) == QColor(Qt::red), r.warn) << r.psi << " " << r.temp;
        EXPECT_EQ(shot.pixelColor(44, 70) == QColor(Qt::green), r.bat) << r.update;
        EXPECT_EQ(w.tempText(1), "-");
        EXPECT_EQ(w.psiText(3), "-.-");
    }
}

TEST_F(ObdScreensTest, TyrePollRepaintsEveryTickAndLeaves)
{
    TPMSWindow w(nullptr);
    int polls = 0;
    QObject::connect(&w, &TPMSWindow::GetTpmsInfo, [&] { polls++; });
    w.show();
    // Lets the paints caused by show() finish before the baseline is read. The two slot calls
    // after it run without the event loop in between, so the difference is exactly 2.
    pumpFor(50);
    const int before = w.repaints();
    w.slotTpmsRepaint();
    w.slotTpmsRepaint();
    EXPECT_EQ(w.repaints(), before + 2) << "unchanged values still repaint";
    gTPMSinfo.tire_temp[2] = 41;
    w.slotTpmsRepaint();
    EXPECT_EQ(w.tempText(2), "41");
    EXPECT_TRUE(pumpUntil([&] { return polls >= 5; }, 2000)) << "the timer polls 717";

    QStringList out;
    // Both signals write to one list, so the final comparison also fixes their order: the sound
    // comes before the exit.
    QObject::connect(&w, &TPMSWindow::pressMainMenuExit, [&](Md_Mode m) { out << QString("exit %1").arg(m); });
    QObject::connect(&w, &TPMSWindow::SystemSendCmd, [&](zvSystem_cmd) { out << "sound"; });
    // A release outside the home box and a press inside it must both be ignored; only a release
    // inside acts.
    w.touchEvent(TOUCH_RELEASE, 70, 30);
    w.touchEvent(TOUCH_PRESS, 30, 30);
    EXPECT_TRUE(out.isEmpty());
    w.touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_EQ(out, QStringList({"sound", QString("exit %1").arg(Md_Preview_On)}));
}

// ---------------------------------------------------------------- OBD settings

TEST_F(ObdScreensTest, CutoffRingAndTiles)
{
    // Each step adds 100 and the top value 12400 wraps to 11500. A value outside the ring or
    // between its steps, such as 10000, 11550 or 0, goes to 12100.
    struct {
        uint32_t from, to;
    } rows[] = {{11500, 11600}, {12300, 12400}, {12400, 11500}, {10000, 12100}, {11550, 12100}, {0, 12100}};
    for (auto r : rows)
        EXPECT_EQ(SetupOBDWindow::nextCutoff(r.from), r.to) << r.from;

    gSetupOBD.Main.Volt_115V.img = image("v115", Qt::red);
    gSetupOBD.Main.Volt_124V.img = image("v124", Qt::green);
    // Starting at 12300, the first touch gives 12400 and the green tile, and the second wraps to
    // 11500 and the red one.
    zvSetupConfig.sd_mem_always_reserv = 12300;
    SetupOBDWindow w(nullptr);
    QStringList out;
    QObject::connect(&w, &SetupOBDWindow::pressMainMenuExit, [&](Md_Mode m) { out << QString("exit %1").arg(m); });
    QObject::connect(&w, &SetupOBDWindow::SystemSendCmd, [&](zvSystem_cmd) { out << "sound"; });
    w.touchEvent(TOUCH_RELEASE, 100, 150);
    EXPECT_EQ(zvSetupConfig.sd_mem_always_reserv, 12400u);
    EXPECT_EQ(at(&w, 136, 87), QColor(Qt::green));
    w.touchEvent(TOUCH_RELEASE, 100, 150);
    EXPECT_EQ(at(&w, 136, 87), QColor(Qt::red));
    // Of this touch and the next, only one hits a box: the six touches of this test give five
    // sounds and a single exit to the eco screen.
    w.touchEvent(TOUCH_RELEASE, 240, 150);
    w.touchEvent(TOUCH_RELEASE, 300, 150);
    w.touchEvent(TOUCH_RELEASE, 100, 30);
    w.touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_EQ(out, QStringList({"sound", "sound", "sound", QString("exit %1").arg(Md_SetupOBD_Eco), "sound",
                                QString("exit %1").arg(Md_SetupMain), "sound", QString("exit %1").arg(Md_Menu)}));
}

TEST_F(ObdScreensTest, EcoOpensWithSaneThresholds)
{
    // A pair is kept when it is in range and driving is not below parking, as with 100/2 or 40/40.
    // One bad value, such as driving 150 or parking 1, or a reversed pair like 30/40, replaces
    // both with 60/20. Any non-zero MemConfig in the table counts as used.
    struct {
        unsigned driving, parking, mem;
        unsigned eco, uneco;
        SetupOBDEco::Checkbox_Md used;
    } rows[] = {
        {60, 20, 1, 60, 20, SetupOBDEco::Used_ECO},  {150, 20, 0, 60, 20, SetupOBDEco::NoUsed_ECO},
        {60, 1, 5, 60, 20, SetupOBDEco::Used_ECO},   {100, 2, 1, 100, 2, SetupOBDEco::Used_ECO},
        {30, 40, 1, 60, 20, SetupOBDEco::Used_ECO},  {40, 40, 1, 40, 40, SetupOBDEco::Used_ECO},
    };
    for (auto r : rows) {
        zvSetupConfig.drivingSecurity = r.driving;
        zvSetupConfig.parkingSecurity = r.parking;
        zvSetupConfig.MemConfig = r.mem;
        SetupOBDEco e(nullptr);
        EXPECT_EQ(e.eco(), r.eco) << r.driving << " " << r.parking;
        EXPECT_EQ(e.uneco(), r.uneco) << r.driving << " " << r.parking;
        EXPECT_EQ(e.used(), r.used);
        // The three bars share a strip of 360 pixels and must not run past it.
        EXPECT_EQ(e.ecoWidth() + e.normalWidth() + e.unecoWidth() <= 360u, true) << r.driving << " " << r.parking;
        // Leaving writes the corrected values back, so a bad pair is repaired in the settings even
        // if the user touched nothing; a MemConfig of 5 becomes 1.
        e.SaveAndExit(SetupOBDEco::Icon_BACK);
        EXPECT_EQ(zvSetupConfig.drivingSecurity, r.eco);
        EXPECT_EQ(zvSetupConfig.parkingSecurity, r.uneco);
        EXPECT_EQ(zvSetupConfig.MemConfig, unsigned(r.used));
    }
    zvSetupConfig.drivingSecurity = 60;
    zvSetupConfig.parkingSecurity = 20;
    SetupOBDEco e(nullptr);
    EXPECT_EQ(e.ecoText(), "0.60");
    EXPECT_EQ(e.normalText(), "0.60~0.20");
    EXPECT_EQ(e.unecoText(), "0.20");
    // The strip runs from 1.00 down to 0.00 at 3.6 pixels per hundredth: 40 * 3.6 = 144 for each
    // of the first two bars and 20 * 3.6 = 72 for the last. The pointers stand at the bar ends, so
    // they are 144 apart, at 191 and 335.
    EXPECT_EQ(e.ecoWidth(), 144u);
    EXPECT_EQ(e.normalWidth(), 144u);
    EXPECT_EQ(e.unecoWidth(), 72u);
    EXPECT_EQ(e.ecoPointX(), 191);
    EXPECT_EQ(e.unecoPointX(), 335);
}

TEST_F(ObdScreensTest, EcoPointersStepByFiveAndStopAtEachOther)
{
    using E = SetupOBDEco;
    // Left raises a value by 5 and right lowers it. A step that would pass a limit lands on it: 98
    // goes to 100, 5 goes to 2, eco 40 stops at 38 where uneco stands, and uneco 33 goes to 38 and
    // then stops at eco's 40.
    struct {
        unsigned eco, uneco;
        E::Pointer_Md ptr;
        E::Icon_Select icon;
        unsigned eco1, uneco1, eco2, uneco2;
    } rows[] = {
        {98, 20, E::PMd_ECO, E::Icon_Left, 100, 20, 100, 20},
        {5, 5, E::PMd_UNECO, E::Icon_Right, 5, 2, 5, 2},
        {40, 38, E::PMd_ECO, E::Icon_Right, 38, 38, 38, 38},
        {40, 33, E::PMd_UNECO, E::Icon_Left, 40, 38, 40, 40},
        {60, 20, E::PMd_ECO, E::Icon_Right, 55, 20, 50, 20},
    };
    zvSetupConfig.MemConfig = 1;
    for (auto r : rows) {
        zvSetupConfig.drivingSecurity = r.eco;
        zvSetupConfig.parkingSecurity = r.uneco;
        E e(nullptr);
        // The pointer has to be selected first, since the arrows move whichever one is selected.
        e.SetEcoMode(r.ptr == E::PMd_ECO ? E::Icon_EcoPointer : E::Icon_UnecoPointer);
        e.SetEcoMode(r.icon);
        EXPECT_EQ(e.eco(), r.eco1) << r.eco << " " << r.uneco;
        EXPECT_EQ(e.uneco(), r.uneco1) << r.eco << " " << r.uneco;
        // Repeating the step shows that a pointer already at its stop stays there.
        e.SetEcoMode(r.icon);
        EXPECT_EQ(e.eco(), r.eco2) << r.eco << " " << r.uneco;
        EXPECT_EQ(e.uneco(), r.uneco2) << r.eco << " " << r.uneco;
    }
    zvSetupConfig.drivingSecurity = 60;
    zvSetupConfig.parkingSecurity = 5;
    E e(nullptr);
    e.SetEcoMode(E::Icon_UnecoPointer);
    // Lowering 5 stops at 2, and raising it again gives 7, so a shortened step is not undone by
    // the opposite arrow.
    e.SetEcoMode(E::Icon_Right);
    e.SetEcoMode(E::Icon_Left);
    EXPECT_EQ(e.uneco(), 7u);
    EXPECT_EQ(e.unecoText(), "0.07");
}

TEST_F(ObdScreensTest, EcoTouchesAndStaging)
{
    zvSetupConfig.drivingSecurity = 60;
    zvSetupConfig.parkingSecurity = 20;
    zvSetupConfig.MemConfig = 0;
    SetupOBDEco e(nullptr);
    int sounds = 0;
    QStringList out;
    QObject::connect(&e, &SetupOBDEco::SystemSendCmd, [&](zvSystem_cmd) { sounds++; });
    QObject::connect(&e, &SetupOBDEco::pressMainMenuExit, [&](Md_Mode m) { out << QString::number(m); });
    e.touchEvent(TOUCH_RELEASE, 150, 200);
    EXPECT_EQ(sounds, 1) << "the arrow sounds with the display off";
    EXPECT_EQ(e.eco(), 60u) << "and changes nothing";
    e.touchEvent(TOUCH_RELEASE, 150, 240);
    EXPECT_EQ(e.used(), SetupOBDEco::Used_ECO);
    // Each pointer is touched at the x where it is drawn for these values: 335 for uneco 20 here,
    // and 191 for eco 60 below.
    e.touchEvent(TOUCH_RELEASE, 335, 170);
    EXPECT_EQ(e.pointer(), SetupOBDEco::PMd_UNECO);
    e.touchEvent(TOUCH_RELEASE, 300, 200);
    EXPECT_EQ(e.uneco(), 15u);
    e.touchEvent(TOUCH_RELEASE, 191, 130);
    EXPECT_EQ(e.pointer(), SetupOBDEco::PMd_ECO);
    e.touchEvent(TOUCH_RELEASE, 150, 200);
    EXPECT_EQ(e.eco(), 65u);
    EXPECT_EQ(zvSetupConfig.drivingSecurity, 60u) << "staged until back or home";
    // Home saves the staged values before leaving, the checkbox included.
    e.touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_EQ(out, QStringList({QString::number(Md_Menu)}));
    EXPECT_EQ(zvSetupConfig.drivingSecurity, 65u);
    EXPECT_EQ(zvSetupConfig.parkingSecurity, 15u);
    EXPECT_EQ(zvSetupConfig.MemConfig, 1u);
    // The seven releases before this one each hit a box and sounded once, so the count must still
    // be 7.
    e.touchEvent(TOUCH_RELEASE, 400, 20);
    EXPECT_EQ(sounds, 7) << "a release outside every box is silent";
}

// ---------------------------------------------------------------- manual

TEST_F(ObdScreensTest, ManualChoiceByModelAndLanguage)
{
    // The model picks a pair of manuals: 18 gives 0 or 1, 19 and 16 give 2 or 3, and 20 gives 4 or
    // 5. The second of the pair needs both the boot flag and the language to be non-zero; if
    // either is 0, the first is used.
    struct {
        int model, boot;
        unsigned lang;
        int id, pages;
    } rows[] = {
        {18, 0, 1, 0, 48}, {18, 1, 1, 1, 45}, {19, 1, 0, 2, 53}, {16, 1, 2, 3, 50}, {20, 0, 0, 4, 53}, {20, 1, 1, 5, 50},
    };
    for (auto r : rows) {
        zvSysInit.Model_ID = r.model;
        zvSysInit.g_bootarg_lang = r.boot;
        zvSetupConfig.Brightness1 = r.lang;
        ManualWindow m(nullptr);
        EXPECT_EQ(m.manualId(), r.id) << r.model;
        EXPECT_EQ(m.maxPage(), r.pages);
        EXPECT_EQ(m.pageText(), QString::asprintf("01/%02d", r.pages));
    }
}

TEST_F(ObdScreensTest, ManualFallbackFolderOnlyWhenFormatFree)
{
    zvSysInit.Model_ID = 19;
    const QString heron = "/mnt/nand/Zantu_Manual_Heron_Egret/ZT_Heron_KOR/01.png";
    struct {
        int forfree;
        bool heronExists;
        const char *path;
    } rows[] = {
        {0, false, "/mnt/nand/Zantu_Manual_Heron_Egret/ZT_Heron_KOR/01.png"},
        {1, false, "/mnt/nand/Manual/KOR/01.png"},
    };
    for (auto r : rows) {
        zvSysInit.g_forfree = r.forfree;
        ManualWindow m(nullptr);
        EXPECT_EQ(m.filePath(), r.path) << r.forfree;
    }
    // g_forfree is still 1 from the last row, so the remaining checks run with the fallback
    // allowed.
    zvSysInit.g_bootarg_lang = 1;
    zvSetupConfig.Brightness1 = 1;
    ManualWindow eng(nullptr);
    EXPECT_EQ(eng.filePath(), "/mnt/nand/Manual/ENG/01.png");
    zvSysInit.g_bootarg_lang = 0;
    // Created only now, because the fallback cases above need the model's folder to be absent.
    QDir().mkpath(QString::fromStdString(bp("/mnt/nand/Zantu_Manual_Heron_Egret/ZT_Heron_KOR")));
    QImage page(480, 272, QImage::Format_RGB32);
    page.fill(Qt::blue);
    page.save(QString::fromStdString(bp(heron.toStdString())));
    ManualWindow m(nullptr);
    EXPECT_EQ(m.filePath(), heron) << "the model's folder when its page is there";
    EXPECT_EQ(at(&m, 300, 100), QColor(Qt::blue));
}

TEST_F(ObdScreensTest, ManualTurnsWarnsAndHidesThePageNumber)
{
    zvSysInit.Model_ID = 18;
    ManualWindow m(nullptr);
    QStringList out;
    QObject::connect(&m, &ManualWindow::pressMainMenuExit, [&](Md_Mode md) { out << QString("exit %1").arg(md); });
    QObject::connect(&m, &ManualWindow::SystemSendCmd, [&](zvSystem_cmd) { out << "sound"; });

    // The left half turns back. On page 1 the page stays put, and menu mode 2 goes with the
    // warning text.
    m.touchEvent(TOUCH_RELEASE, 100, 100);
    EXPECT_EQ(m.page(), 1);
    EXPECT_EQ(m.menuMode(), 2);
    EXPECT_EQ(m.warnText(), QString::fromUtf8("첫번째 페이지 입니다."));
    m.touchEvent(TOUCH_RELEASE, 240, 100);
    m.touchEvent(TOUCH_RELEASE, 100, 82);
    EXPECT_EQ(out, QStringList({"sound"})) << "the centre column and the gap under home do nothing";
    m.touchEvent(TOUCH_RELEASE, 300, 100);
    EXPECT_EQ(m.page(), 2);
    EXPECT_EQ(m.menuMode(), 1);
    EXPECT_TRUE(m.warnText().isEmpty());
    EXPECT_EQ(m.pageText(), "02/48");
    // From page 2, 46 touches reach page 48; the last four find no further page and leave the
    // warning up.
    for (int i = 0; i < 50; i++)
        m.touchEvent(TOUCH_RELEASE, 300, 100);
    EXPECT_EQ(m.page(), 48);
    EXPECT_EQ(m.warnText(), QString::fromUtf8("마지막 페이지 입니다."));
    m.touchEvent(TOUCH_RELEASE, 100, 100);
    EXPECT_EQ(m.page(), 47);
    EXPECT_TRUE(m.warnText().isEmpty());

    m.slotMenuOff();
    EXPECT_EQ(m.menuMode(), 0);
    EXPECT_TRUE(m.pageText().isEmpty());
    out.clear();
    // With the number hidden, this spot counts as the left half, so it turns back from 47 to 46
    // and shows the number again. That is why the same touch then finds the home box.
    m.touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_EQ(m.page(), 46) << "no home box while the page number is hidden";
    EXPECT_EQ(m.menuMode(), 1);
    m.touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_EQ(out, QStringList({"sound", "sound", QString("exit %1").arg(Md_Menu)}));

    zvSysInit.g_bootarg_lang = 1;
    zvSetupConfig.Brightness1 = 1;
    ManualWindow e(nullptr);
    e.SetManualSub(ManualWindow::Icon_PREV);
    EXPECT_EQ(e.warnText(), "This is the first page.");
}

TEST_F(ObdScreensTest, ManualPageNumberHidesAfterFiveSeconds)
{
    ManualWindow m(nullptr);
    m.show();
    EXPECT_FALSE(m.pageText().isEmpty());
    // The 7 second limit leaves 2 seconds of slack over the expected 5 for a slow machine.
    EXPECT_TRUE(pumpUntil([&] { return m.menuMode() == 0; }, 7000));
    EXPECT_TRUE(m.pageText().isEmpty());
}

} // namespace
