// Shared by the screen tests: the 480 x 272 panel with cleared start-up and
// setup settings, and empty clip files of chosen ages.
#pragma once
#include "gui_fixture.h"

#include "config.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <utime.h>

class PanelTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_lcdWidth = gLcd.Width = 480;
        g_lcdHeight = gLcd.Height = 272;
        zvSysInit = SysInitStruct{};
        zvSetupConfig = CONFIG_DATA{};
    }
    // An empty file in a board folder, modified `age` seconds before a fixed time.
    void clip(const char *dir, const QString &name, int age)
    {
        const QString d = QString::fromStdString(bp(dir));
        QDir().mkpath(d);
        QFile f(d + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        struct utimbuf t = {1700000000 - age, 1700000000 - age};
        utime(QFile::encodeName(f.fileName()).constData(), &t);
    }
};
