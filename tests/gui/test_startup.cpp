// dashgui's start-up: the LCD size of the command line, the first screen
// from the system-initial record and the markers, and the side files.
#include "gui_fixture.h"
#include "window_fixture.h"
#include "mainwindow.h"
#include "msgthread.h"
#include "pending_screen.h"
#include "screen_table.h"
#include "startup_files.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(LcdSize, OnlyTheFifthOfExactlyFiveArgumentsCounts)
{
    struct Case {
        std::vector<const char *> args;
        int w, h;
        bool looked;
    } cases[] = {
        {{"dashgui", "a", "b", "c", "d", "2"}, 480, 272, true},
        {{"dashgui", "a", "b", "c", "d", "1x"}, 480, 320, true},
        {{"dashgui", "a", "b", "c", "d", "0"}, 800, 480, true},
        {{"dashgui", "a", "b", "c", "d", "9"}, 800, 480, true},
        {{"dashgui", "a", "b", "c", "2"}, 800, 480, false},
        {{"dashgui", "a", "b", "c", "d", "e", "2"}, 800, 480, false},
    };
    for (const Case &c : cases) {
        g_lcdWidth = 800;
        g_lcdHeight = 480;
        std::vector<char *> argv;
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        EXPECT_EQ(selectLcdSize((int)argv.size(), argv.data()), c.looked);
        EXPECT_EQ(g_lcdWidth, c.w);
        EXPECT_EQ(g_lcdHeight, c.h);
    }
}

TEST(Pointercal, SevenIntegersWithADivisor)
{
    EXPECT_TRUE(pointercalValid("69593 -163 -1340108 -467 74854 -1706372 65536"));
    EXPECT_TRUE(pointercalValid("1 0 0 0 1 0 1\n"));
    EXPECT_FALSE(pointercalValid("1 0 0 0 1 0 0"));
    EXPECT_FALSE(pointercalValid("1 0 0 0 1 0"));
    EXPECT_FALSE(pointercalValid("1 0 0 0 1 0 1 5"));
    EXPECT_FALSE(pointercalValid("1 0 x 0 1 0 1"));
    EXPECT_FALSE(pointercalValid(""));
}

class StartupTest : public WindowTest {};

TEST_F(StartupTest, RequestsComeInOrderAndTheLiveViewFollows)
{
    SysInitStruct sys = sysInit();
    sys.En_AutoFormat = 1;
    sys.microSD = 0;
    sys.Enable_OBD = 1;
    sys.OBD_Error = 1;
    sys.Last_Preview = 3;
    setSysInit(sys);
    start();
    std::vector<int> cmds = commands();
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ(std::vector<int>(cmds.begin(), cmds.begin() + 4), (std::vector<int>{708, 715, 690, 718}));
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    EXPECT_EQ(win_->prevMode(), Md_Init);
    EXPECT_EQ(win_->lcdState(), LCDMd_ON);
    EXPECT_EQ(PreviewStatus, 3);
    EXPECT_EQ(PreviewPopup, PP_AUTOFORMAT_NOTI | PP_mSD | PP_OBD_ERROR);
    EXPECT_TRUE(win_->autoFormatTimer()->isActive());
    EXPECT_EQ(win_->autoFormatTimer()->interval(), 180000);
    EXPECT_FALSE(sent(720)) << "calibration files equal: nothing to sync";
}

TEST_F(StartupTest, FirstScreenByRecordAndMarkers)
{
    struct Case {
        int sd, reqFormat;
        bool tscal, voltcorr;
        Md_Mode first;
    } cases[] = {
        {0, 1, false, false, Md_ZvPowerDown},
        {1, 1, true, false, Md_ForcedFormat},
        {1, 0, true, true, Md_SetupLCD_Tscal},
        {1, 0, false, true, Md_ZvVoltCorrection},
        {1, 0, false, false, Md_Preview_On},
    };
    for (const Case &c : cases) {
        SysInitStruct sys = sysInit();
        sys.SD = c.sd;
        sys.reqFormat = c.reqFormat;
        setSysInit(sys);
        if (c.tscal)
            write_file(bp("/mnt/mmc/zvtscal"), "");
        if (c.voltcorr)
            write_file(bp("/mnt/mmc/zvvoltcorr"), "");
        size_t before = server_->count();
        start();
        EXPECT_EQ(win_->curMode(), c.first) << "sd " << c.sd << " format " << c.reqFormat;
        if (c.first == Md_ZvPowerDown) {
            EXPECT_EQ(PowerDownState, PWRDN_NO_SD_CARD);
        }
        EXPECT_EQ(sent(721, before), c.first == Md_ZvVoltCorrection);
        EXPECT_FALSE(exists("/mnt/mmc/zvtscal"));
        win_.reset();
        unlink(bp("/mnt/mmc/zvvoltcorr").c_str());
    }
}

int countOf(const std::vector<int> &cmds, int cmd)
{
    return (int)std::count(cmds.begin(), cmds.end(), cmd);
}

// A daemon that refuses the start-up requests is asked a few times only; the
// window then goes on with the zeroed records: the power-down screen.
TEST_F(StartupTest, ARefusingDaemonIsAskedAFewTimesThenThePowerDownScreen)
{
    std::atomic<int> refused{0};
    auto answer = startupAnswers();
    server_->set_handler([&, answer](SYSTEM_MSG_BUF &m) {
        // Far past the bound the daemon gives in, so a loop without one ends too.
        if ((m.body.cmd == 708 || m.body.cmd == 715) && refused < 40) {
            refused++;
            m.body.length = -1;
            return true;
        }
        return answer(m);
    });
    start();
    const std::vector<int> cmds = commands();
    EXPECT_EQ(countOf(cmds, 708), (int)GUI_STARTUP_REFUSALS);
    EXPECT_EQ(countOf(cmds, 715), (int)GUI_STARTUP_REFUSALS);
    EXPECT_EQ(win_->curMode(), Md_ZvPowerDown);
    EXPECT_EQ(PowerDownState, PWRDN_NO_SD_CARD);
}

// After the settings read was refused at start-up the record here is zeros:
// a change on the screen never saves it; the read is asked again instead,
// and once it succeeded the next save goes.
TEST_F(StartupTest, SettingsNeverReadAreNeverSaved)
{
    std::atomic<bool> refuse{true};
    auto answer = startupAnswers();
    server_->set_handler([&, answer](SYSTEM_MSG_BUF &m) {
        if (m.body.cmd == 708 && refuse) {
            m.body.length = -1;
            return true;
        }
        return answer(m);
    });
    SysInitStruct sys = sysInit();
    sys.SD = 1;
    setSysInit(sys);
    CONFIG_DATA real{};
    real.lcd_brightness = 2;
    setConfig(real);
    start();
    ASSERT_EQ(win_->curMode(), Md_Preview_On);
    size_t n = server_->count();
    zvSetupConfig.AutoFormat = 3;
    win_->slotCheckAndSaveSetup_AutoFormatConfig();
    EXPECT_FALSE(sent(712, n)) << "a zero record went to the daemon";
    EXPECT_TRUE(sent(708, n));
    EXPECT_EQ(zvSetupConfig_ORI.AutoFormat, 0u);

    refuse = false;
    n = server_->count();
    zvSetupConfig.AutoFormat = 3;
    win_->slotCheckAndSaveSetup_AutoFormatConfig(); // asks 708 again: known now
    EXPECT_FALSE(sent(712, n));
    EXPECT_EQ(zvSetupConfig.lcd_brightness, 2u) << "the daemon's record replaced the zeros";
    zvSetupConfig.AutoFormat = 3;
    n = server_->count();
    win_->slotCheckAndSaveSetup_AutoFormatConfig();
    EXPECT_TRUE(sent(712, n));
    CONFIG_DATA saved;
    memcpy(&saved, server_->last().window.data(), sizeof saved);
    EXPECT_EQ(saved.lcd_brightness, 2u);
}

// A daemon that does not serve yet is asked again until it answers.
TEST_F(StartupTest, ASilentDaemonIsAskedAgainUntilItAnswers)
{
    std::atomic<int> ignored{0};
    auto answer = startupAnswers();
    server_->set_handler([&, answer](SYSTEM_MSG_BUF &m) {
        if (m.body.cmd == 708 && ignored == 0) {
            ignored++;
            return false;
        }
        return answer(m);
    });
    start();
    EXPECT_EQ(countOf(commands(), 708), 2);
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
}

TEST_F(StartupTest, NoCalibrationAnywhereWritesTheDefaultAndCalibrates)
{
    unlink(bp("/etc/pointercal").c_str());
    unlink(bp("/mnt/nand/pointercal").c_str());
    start();
    std::string cal = read_file(bp("/etc/pointercal"));
    EXPECT_EQ(cal, std::string("69593 -163 -1340108 -467 74854 -1706372 65536") + '\0');
    EXPECT_TRUE(sent(720));
    EXPECT_EQ(win_->curMode(), Md_SetupLCD_Tscal);
    EXPECT_NE(tCalThread, nullptr);
}

TEST_F(StartupTest, TheNandCopyIsTheMaster)
{
    write_file(bp("/mnt/nand/pointercal"), "1 0 0 0 1 0 1");
    start();
    EXPECT_EQ(read_file(bp("/etc/pointercal")), "1 0 0 0 1 0 1");
    EXPECT_TRUE(sent(720));
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
}

TEST_F(StartupTest, AnUnusableNandCopyCountsAsMissing)
{
    for (const char *bad : {"", "1 0 0 0 1 0 0", "garbage"}) {
        write_file(bp("/mnt/nand/pointercal"), bad);
        start();
        EXPECT_FALSE(exists("/mnt/nand/pointercal")) << bad;
        EXPECT_EQ(win_->curMode(), Md_SetupLCD_Tscal) << bad;
        win_.reset();
    }
}

TEST_F(StartupTest, FailedCalibrationWritesLeaveStartUpGoing)
{
    // The default cannot be created (no folder), then the copy cannot
    // replace what is there: the old entry stays, start-up goes on.
    std::string etc = bp("/etc");
    unlink((etc + "/pointercal").c_str());
    remove_tree(etc);
    start();
    EXPECT_FALSE(exists("/etc/pointercal"));
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    win_.reset();

    mkdir(etc.c_str(), 0755);
    mkdir((etc + "/pointercal").c_str(), 0755);
    write_file(etc + "/pointercal/keep", "x");
    write_file(bp("/mnt/nand/pointercal"), "1 0 0 0 1 0 1");
    start();
    EXPECT_EQ(read_file(etc + "/pointercal/keep"), "x");
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
}

TEST_F(StartupTest, ScreenImageUpToThreeMegabytesMovesToNand)
{
    write_file(bp("/mnt/nand/screen.png"), "old");
    write_file(bp("/mnt/mmc/screen.png"), std::string(3145729, 'b'));
    start();
    EXPECT_FALSE(exists("/mnt/mmc/screen.png"));
    EXPECT_EQ(read_file(bp("/mnt/nand/screen.png")), "old");
    EXPECT_EQ(Exist_Screen, 1);
    EXPECT_TRUE(sent(720));
    win_.reset();

    write_file(bp("/mnt/mmc/screen.png"), std::string(3145728, 'n'));
    start();
    EXPECT_FALSE(exists("/mnt/mmc/screen.png"));
    EXPECT_EQ(read_file(bp("/mnt/nand/screen.png")).size(), 3145728u);
    EXPECT_EQ(Exist_Screen, 1);
}

// The contract with the real screens: every signal of a mode's row is one of
// its screen's, and every method MainWindow calls by name while a mode is
// shown is one its screen can be called by.
TEST_F(StartupTest, EveryScreenSignalReachesItsSlot)
{
    start();
    screenStandIn = nullptr;
    int links = 0;
    for (int md = Md_Preview_On; md < Md_Max; md++) {
        QWidget box;
        const ScreenRow *row = screenRow((Md_Mode)md);
        std::unique_ptr<QWidget> s(row->make(&box));
        ASSERT_EQ(s->metaObject()->className(), std::string(row->cls)) << md;
        for (const ScreenLink *l = row->links; l->signal; l++, links++)
            EXPECT_TRUE(linkByName(s.get(), l->signal, win_.get(), l->slot)) << row->cls << " " << l->signal;
        std::vector<std::string> methods = {"touchEvent(int,int,int)"};
        for (const ScreenCall &c : screenCalls)
            if (c.md == md)
                methods.push_back(std::string(c.method) + (c.intArg ? "(int)" : "()"));
        for (const std::string &m : methods)
            EXPECT_GE(s->metaObject()->indexOfMethod(m.c_str()), 0) << row->cls << " has no " << m;
    }
    EXPECT_GT(links, 60);
    QWidget box;
    std::unique_ptr<QWidget> live(screenRow(Md_Preview_On)->make(&box));
    for (const char *p : {"ongps_blink", "ongps_blink_count", "ongps_blink_warning_count", "dist_x", "dist_y"})
        EXPECT_GE(live->metaObject()->indexOfProperty(p), 0) << p;
    win_->setMode(Md_Menu);
    EXPECT_EQ(win_->curMode(), Md_Menu);
    EXPECT_EQ(win_->prevMode(), Md_Preview_On);
    QWidget *menu = win_->currentScreen();
    win_->setMode(Md_Menu); // refused: the screen stays
    EXPECT_EQ(win_->currentScreen(), menu);
    EXPECT_EQ(win_->prevMode(), Md_Preview_On);
}

// A method the table does not list for the shown mode is not called, even
// when the screen has it: the table is the whole contract. The stand-in menu
// has every named method, so only the table can refuse these.
TEST_F(StartupTest, AScreenTakesOnlyTheCallsItsModeLists)
{
    start();
    win_->setMode(Md_Menu);
    QWidget *menu = win_->currentScreen();
    ASSERT_TRUE(qobject_cast<PendingScreen *>(menu));
    for (const char *m : {"paintFormatSuccess()", "SetPlaybackState(int)"})
        ASSERT_GE(menu->metaObject()->indexOfMethod(m), 0) << m;
    EXPECT_TRUE(screenCall(menu, scr::RecStartAfterConfigSave));
    EXPECT_FALSE(screenCall(menu, scr::paintFormatSuccess));
    EXPECT_FALSE(screenCall(menu, scr::SetPlaybackState, 1));
    EXPECT_FALSE(screenCall(nullptr, scr::RecStartAfterConfigSave));
    EXPECT_EQ(callsOf(menu), QStringList{"RecStartAfterConfigSave"});
}

TEST_F(StartupTest, NoScreenImageAnywhere)
{
    start();
    EXPECT_EQ(Exist_Screen, 0);
}

TEST_F(StartupTest, SideFileWriteReplacesWholeOrNothing)
{
    QString path = QString::fromStdString(bp("/mnt/nand/side.bin"));
    EXPECT_TRUE(sideFileWrite(path, "one"));
    EXPECT_TRUE(sideFileWrite(path, "two two"));
    EXPECT_EQ(read_file(bp("/mnt/nand/side.bin")), "two two");
    EXPECT_FALSE(sideFileWrite(QString::fromStdString(bp("/mnt/none/side.bin")), "x"));
    EXPECT_FALSE(sideFileCopy(QString::fromStdString(bp("/mnt/nand/missing")), path));
    EXPECT_EQ(read_file(bp("/mnt/nand/side.bin")), "two two");
}

} // namespace

namespace {

TEST_F(StartupTest, ScreenSlotsBecomeTheirRequests)
{
    start();
    // The live view's own polls run from its timers whenever the event loop
    // does: they are not what a slot sent.
    auto isPoll = [](int cmd) { return cmd == 706 || cmd == 716 || cmd == 717; };
    auto cmdsFrom = [this, isPoll](size_t from) {
        std::vector<int> c = commands(), out;
        for (size_t i = from; i < c.size(); i++)
            if (!isPoll(c[i]))
                out.push_back(c[i]);
        return out;
    };
    settle(); // the start-up's own requests (the LCD on last) are in, not counted as the slot's
    size_t n = server_->count();
    win_->slotgoPlayVideo("/mnt/mmc/AlwaysMovie/a.avi");
    EXPECT_EQ(cmdsFrom(n), (std::vector<int>{673, 674}));

    n = server_->count();
    PlayerList.Dir = "/mnt/mmc/EventMovie/";
    PlayerList.str = QStringList{"e1.avi", "e2.avi"};
    PlayerList.CurCount = 1;
    win_->slotPlayerSendCmd(vcmd_OPEN);
    win_->slotPlayerSendCmd(vcmd_PLAYSTART);
    settle();
    // What a slot sent since a mark, without the polls.
    auto seenFrom = [this, isPoll](size_t from) {
        std::vector<FakeRecorderd::Seen> all = server_->seen(), out;
        for (size_t i = from; i < all.size(); i++)
            if (!isPoll(all[i].msg.body.cmd))
                out.push_back(all[i]);
        return out;
    };
    std::vector<FakeRecorderd::Seen> seen = seenFrom(n);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window.substr(0, 26), "/mnt/mmc/EventMovie/e2.avi");
    EXPECT_EQ(seen[1].window.substr(0, 26), "/mnt/mmc/EventMovie/e2.avi");

    n = server_->count();
    win_->setMode(Md_Playback);
    settle();
    size_t afterMode = server_->count();
    win_->slotSystemSendCmd(scmd_TOUCHSOUND);
    EXPECT_TRUE(cmdsFrom(afterMode).empty()) << "no click in the player";
    win_->setMode(Md_Menu);
    settle();
    afterMode = server_->count();
    win_->slotSystemSendCmd(scmd_TOUCHSOUND);
    EXPECT_EQ(cmdsFrom(afterMode), std::vector<int>{709});

    n = server_->count();
    win_->slotWifiSendCmd(wcmd_MAX);
    zvSetupConfig.AutoFormat = zvSetupConfig_ORI.AutoFormat;
    win_->slotCheckAndSaveSetup_AutoFormatConfig();
    EXPECT_TRUE(cmdsFrom(n).empty());
    zvSetupConfig.AutoFormat = zvSetupConfig_ORI.AutoFormat + 1;
    win_->slotCheckAndSaveSetup_AutoFormatConfig();
    EXPECT_EQ(cmdsFrom(n), (std::vector<int>{712, 707}));
    EXPECT_EQ(zvSetupConfig_ORI.AutoFormat, zvSetupConfig.AutoFormat);

    // Back to the live view while parking with the rear view off.
    ZvRec.Mode = 1;
    zvSysInit.Rearcam_Connect = 1;
    zvSetupConfig_ORI.parking_rear_off = 1;
    PreviewStatus = 3;
    n = server_->count();
    win_->slotPlayerSendCmd(vcmd_VIEW);
    settle();
    seen = seenFrom(n);
    ASSERT_EQ(seen.size(), 1u);
    int sentLayout;
    memcpy(&sentLayout, seen[0].msg.body.data, 4);
    EXPECT_EQ(sentLayout, Preview_Front);
    EXPECT_EQ(PreviewStatus, 3);
    ZvRec.Mode = 0;
}

} // namespace
