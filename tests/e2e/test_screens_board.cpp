// dashgui's other screens on the running board (model 19, its panel and OBD
// adapter): the screen saver over an idle live view, the manual's pages from
// NAND, the OBD screen polling the daemon, and the voltage correction that a
// marker on the card opens at the next start.
#include "sim_board.h"

#include <QImage>

#include <unistd.h>

namespace {

enum { kLiveView = 1, kScreenSaver = 4, kVoltCorrection = 6, kMenu = 9, kManual = 15, kObd = 16 };

class ScreensBoard : public SimBoardTest {
protected:
    int count_in_log(const std::string &text) const { return count_of(daemon_log(), text); }
    QImage screen() const
    {
        const std::string file = root_ + "/sim/shot.png";
        cbbsim({"screenshot", file});
        return QImage(QString::fromStdString(file));
    }
};

TEST_F(ScreensBoard, SaverManualPagesAndObdPolling)
{
    ASSERT_TRUE(boot_to_live_view(19));
    ASSERT_TRUE(at_screen(kScreenSaver, "the screen saver of an idle live view"));
    const std::string preview = "SYS_MSG_ZV_GET_PREVIEW_INFO";
    const int before = count_in_log(preview);
    EXPECT_TRUE(wait_until([&] { return count_in_log(preview) >= before + 5; }, "the saver polling 706"));
    touch(240, 136);
    ASSERT_TRUE(at_screen(kLiveView, "the live view after a touch"));

    touch(50, 40); // home
    ASSERT_TRUE(at_screen(kMenu, "the menu"));
    touch(400, 220);
    ASSERT_TRUE(at_screen(kManual, "the manual"));
    // The first text bar of the generated page 01 is longer than page 02's.
    // (The panel's 16-bit colours: grey 190 and paper 250 only roughly.)
    auto bar = [](QRgb c) { return qGreen(c) > 170 && qGreen(c) < 210; };
    auto paper = [](QRgb c) { return qGreen(c) > 235; };
    QRgb seen = 0;
    ASSERT_TRUE(wait_until([&] { return bar(seen = screen().pixel(380, 100)); }, "page 01 painted", 10000))
        << std::hex << seen;
    touch(400, 136);
    EXPECT_TRUE(wait_until([&] { return paper(screen().pixel(380, 100)); }, "page 02 painted", 10000));
    EXPECT_TRUE(bar(screen().pixel(300, 100)));

    // Home shows with the next page's touch; then the menu and the OBD tile.
    touch(400, 136);
    usleep(300 * 1000);
    touch(40, 40);
    ASSERT_TRUE(at_screen(kMenu, "the menu from the manual"));
    touch(400, 84);
    ASSERT_TRUE(at_screen(kObd, "the OBD screen"));
    const std::string obd = "SYS_MSG_ZV_GET_OBD_INFO";
    const int polled = count_in_log(obd);
    usleep(2000 * 1000);
    EXPECT_GE(count_in_log(obd) - polled, 4) << "about three requests a second";
    EXPECT_EQ(quit(), 0);
}

TEST_F(ScreensBoard, VoltageCorrectionOpensFromTheCardAndSavesOnATap)
{
    ASSERT_TRUE(boot_to_live_view(19));
    ASSERT_EQ(quit(), 0);
    write_file(root_ + "/mnt/mmc/zvvoltcorr", "");
    boot_with_gui();
    ASSERT_TRUE(at_screen(kVoltCorrection, "the voltage correction", 60000));
    const std::string save = "SYS_MSG_ZV_SAVE_VOLT_CORRECTION";
    // Opening it asks once; a tap within the accepted range saves.
    ASSERT_TRUE(wait_until([&] { return count_in_log(save) == 1; }, "the request on opening"));
    // The reading is the OBD adapter's battery voltage (12.6 V): in range
    // once the adapter has answered and the screen has polled it.
    ASSERT_TRUE(wait_until([&] { return log_of_this_boot().find("obd rd_size=") != std::string::npos; },
                           "the OBD adapter's values"));
    usleep(1500 * 1000);
    touch(240, 240);
    ASSERT_TRUE(wait_until([&] { return count_in_log(save) == 2; }, "the correction saved"));
    EXPECT_NE(log_of_this_boot().find("[SaveVoltCorrToNand] Write zvVoltCorr to NAND because Change"),
              std::string::npos);
    EXPECT_TRUE(at_screen(kLiveView, "the live view after the success popup"));
    EXPECT_EQ(quit(), 0);
}

} // namespace
