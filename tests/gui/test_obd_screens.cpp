// The tyre monitor, the OBD settings and the manual viewer on their own.
#include "gui_fixture.h"

#include "config.h"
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

} // namespace
