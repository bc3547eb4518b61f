// The tyre monitor, the OBD settings and the manual viewer on their own.
#include "gui_fixture.h"

#include "config.h"
#include "manual.h"
#include "tpmsview.h"

#include <QDir>
#include <gtest/gtest.h>

namespace
{

class ObdScreensTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_lcdWidth = gLcd.Width = 480;
        g_lcdHeight = gLcd.Height = 272;
        zvSysInit = SysInitStruct{};
        zvSetupConfig = CONFIG_DATA{};
        gTPMSinfo = gTpmsDataUI{};
        gColor.Bg = {0, 0, 0};
        QDir().mkpath(QString::fromStdString(bp("/skin")));
    }
    QString image(const char *name, QColor c)
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(c);
        const QString path = QString("/skin/%1.png").arg(name);
        img.save(QString::fromStdString(bp(path.toStdString())));
        return path;
    }
    static QColor at(QWidget *w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
};

// ---------------------------------------------------------------- tyres

TEST_F(ObdScreensTest, TyreTextsWarningsAndBattery)
{
    gTPMS.FrontLeft.img = image("fl", Qt::red);
    gTPMS.Battery.img = image("bat", Qt::green);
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
    QObject::connect(&w, &TPMSWindow::pressMainMenuExit, [&](Md_Mode m) { out << QString("exit %1").arg(m); });
    QObject::connect(&w, &TPMSWindow::SystemSendCmd, [&](zvSystem_cmd) { out << "sound"; });
    w.touchEvent(TOUCH_RELEASE, 70, 30);
    w.touchEvent(TOUCH_PRESS, 30, 30);
    EXPECT_TRUE(out.isEmpty());
    w.touchEvent(TOUCH_RELEASE, 30, 30);
    EXPECT_EQ(out, QStringList({"sound", QString("exit %1").arg(Md_Preview_On)}));
}

// ---------------------------------------------------------------- manual

TEST_F(ObdScreensTest, ManualChoiceByModelAndLanguage)
{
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
    zvSysInit.g_bootarg_lang = 1;
    zvSetupConfig.Brightness1 = 1;
    ManualWindow eng(nullptr);
    EXPECT_EQ(eng.filePath(), "/mnt/nand/Manual/ENG/01.png");
    zvSysInit.g_bootarg_lang = 0;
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
    EXPECT_TRUE(pumpUntil([&] { return m.menuMode() == 0; }, 7000));
    EXPECT_TRUE(m.pageText().isEmpty());
}

} // namespace
