// Start-up side files: the on-screen model name, the LED and LCD options, the
// recording folders, the system-data file and the processor check.
#include "board_fixture.h"

#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_mgr.h"
#include "cbb_startfiles.h"
#include "cbb_sysenv.h"
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "marlo_drv.h"
#include "devmgr_api.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_info_svc.h"
#include "sysenv.h"
#include "va_groups.h"
#include "zv_drv_info.h"
#include "zv_formatfree.h"
#include "sysinfo_view.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// The functions under test take their input from board files and process-wide globals and put
// their results there too. TearDown sets three of these globals back so that they do not carry
// over into the next test.
class StartFilesTest : public BoardTest {
protected:
    void TearDown() override
    {
        g_ModelName = 0;
        g_HWTovi = 0;
        g_obd_file_func = 1;
        BoardTest::TearDown();
    }
    bool exists(const std::string &board) const { return access(bp(board).c_str(), F_OK) == 0; }
};

// One row holds the content of the model-name file and the model number set beforehand, then the
// name and the brand flag expected from them.
struct NameCase {
    const char *file; // null: no file
    int model;
    const char *name;
    int tovi;
};

TEST_F(StartFilesTest, OsdModelNameIsFilteredAndPicksTheBrand)
{
    // A missing file gives "Z". The same text "K47x" sets the flag for models 22 and 30 but not
    // for 12. A name ends at a line break and after 8 characters, so "12345678910" becomes
    // "12345678"; a blank inside it is kept.
    const NameCase cases[] = {
        {nullptr, 0, "Z", 0},          {"QX5", 0, "QX5", 0},      {"K47x", 22, "K47x", 1},
        {"K47x", 30, "K47x", 1},       {"K47x", 12, "K47x", 0},   {"AB\ncd\x7f", 0, "AB", 0},
        {"12345678910", 0, "12345678", 0}, {"A B", 0, "A B", 0},
    };
    for (const NameCase &c : cases) {
        if (c.file)
            write_file(bp("/mnt/nand/modelname.txt"), c.file);
        else
            unlink(bp("/mnt/nand/modelname.txt").c_str());
        g_ModelName = c.model;
        // Cleared for each row, since rows that expect 0 follow rows that leave it at 1.
        g_HWTovi = 0;
        g_obd_file_func = 0;
        getOsdModelName();
        EXPECT_STREQ(g_osdModelName, c.name) << (c.file ? c.file : "(none)");
        EXPECT_EQ(g_HWTovi, c.tovi) << (c.file ? c.file : "(none)");
        // Just the first two characters are compared; they follow the brand flag while
        // g_obd_file_func is 0.
        EXPECT_EQ(std::string(g_fw_version, 2), c.tovi ? "VR" : "ZT");
    }
    g_obd_file_func = 1;
    // With g_obd_file_func at 1 the version text starts with OB instead of a brand prefix.
    getOsdModelName();
    EXPECT_EQ(std::string(g_fw_version, 8), "OB07.1.5");
}

TEST_F(StartFilesTest, ModelNameFromTheCardIsInstalledAndTheBoardRestarts)
{
    EXPECT_NE(setOsdModelName(), 0); // no card file: nothing happens
    write_file(bp("/mnt/mmc/zvmodelname.txt"), "QX9");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
    // Changes to globals are lost with the child, which is why the checks that follow look at
    // files.
    EXPECT_EXIT(setOsdModelName(), testing::ExitedWithCode(120), "");
    EXPECT_EQ(read_file(bp("/mnt/nand/modelname.txt")), "QX9");
    EXPECT_FALSE(exists("/mnt/mmc/zvmodelname.txt"));
    EXPECT_NE(read_file(root_ + "/sim/reboot.log").find("reboot"), std::string::npos);
}

TEST_F(StartFilesTest, ExternalRearLedOption)
{
    // A null pointer stands for a missing file. The card's file outranks the one in NAND: "1" over
    // "0" gives 1, and "0" over "1" gives 0. With neither file the option is off.
    const struct {
        const char *sd, *nand;
        int on;
    } cases[] = {{nullptr, nullptr, 0}, {nullptr, "0", 0}, {nullptr, "1", 1}, {"1", "0", 1}, {"0", "1", 0}};
    for (const auto &c : cases) {
        // A NAND file may be left from the row before. The card's file needs no such step, as the
        // call itself removes it, which the end of each row checks.
        unlink(bp("/mnt/nand/zvextled.txt").c_str());
        if (c.nand)
            write_file(bp("/mnt/nand/zvextled.txt"), c.nand);
        if (c.sd)
            write_file(bp("/mnt/mmc/zvextled.txt"), c.sd);
        setExtLedModel();
        EXPECT_EQ(g_enable_ExtRled, c.on);
        EXPECT_FALSE(exists("/mnt/mmc/zvextled.txt"));
    }
}

TEST_F(StartFilesTest, NewLcdFileIsMirroredAndCanBeDeleted)
{
    // Starts at 1 so that the change to 0 made by the new-LCD file can be seen.
    g_New_BlackLight_Func = 1;
    write_file(bp("/mnt/mmc/zvnewlcd.cfg"), "x");
    DetectNewLcdFor4inchModel(0);
    EXPECT_TRUE(exists("/mnt/nand/zvnewlcd.cfg"));
    EXPECT_EQ(g_New_BlackLight_Func, 0);
    EXPECT_EQ(g_New_lcd_Func, 1);

    write_file(bp("/mnt/mmc/zvdelnewlcd.cfg"), "");
    // Both flags go back to their values from before the detection, so the last check shows that
    // the deleted file no longer switches the backlight flag to 0.
    g_New_BlackLight_Func = 1;
    g_New_lcd_Func = 0;
    DetectNewLcdFor4inchModel(0);
    EXPECT_FALSE(exists("/mnt/nand/zvnewlcd.cfg"));
    EXPECT_FALSE(exists("/mnt/mmc/zvnewlcd.cfg"));
    EXPECT_EQ(g_New_BlackLight_Func, 1);
}

// The cases mark both ends of the accepted range: '!' (0x21) and '~' (0x7E) pass, while their
// neighbours, the blank (0x20) and 0x7F, fail. Empty text passes.
TEST_F(StartFilesTest, PrintableText)
{
    EXPECT_EQ(IsPrintableText(""), 1);
    EXPECT_EQ(IsPrintableText("Cam-01~!"), 1);
    EXPECT_EQ(IsPrintableText("my cam"), 0);
    EXPECT_EQ(IsPrintableText("tab\there"), 0);
    EXPECT_EQ(IsPrintableText("\x7f"), 0);
}

TEST_F(StartFilesTest, RecordingFoldersAreCreatedAndKept)
{
    CbbContext *ctx = CbbContext_New();
    // The line break at the end must not become part of the path.
    setup_rec_path(ctx, "seamless=/mnt/mmc/AlwaysMovie\n");
    setup_rec_path(ctx, "motion=/mnt/mmc/MotionMovie");
    setup_rec_path(ctx, "eventual=/mnt/mmc/Odd"); // "event" on its first 5 characters
    // An unknown key, a line without '=' and a null line are ignored; the paths stored before them
    // stay as they are.
    setup_rec_path(ctx, "bogus=/mnt/mmc/X");
    setup_rec_path(ctx, "seamless");
    setup_rec_path(ctx, nullptr);
    ASSERT_NE(ctx->seamless_path, nullptr);
    EXPECT_STREQ(ctx->seamless_path, "/mnt/mmc/AlwaysMovie");
    EXPECT_STREQ(ctx->motion_path, "/mnt/mmc/MotionMovie");
    EXPECT_STREQ(ctx->event_path, "/mnt/mmc/Odd");
    struct stat st;
    // The context keeps the board's path, while the folder itself is made below the test's root,
    // hence bp().
    EXPECT_EQ(stat(bp("/mnt/mmc/AlwaysMovie").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(exists("/mnt/mmc/X"));
    CbbContext_Free(ctx);
}

TEST_F(StartFilesTest, ProcessorCheckIsMeasuredOnceAndCached)
{
    write_file(bp("/proc/cpuinfo"), "Processor\t: ARMv7\nBogoMIPS\t: 799.53\nFeatures\t: swp half\n");
    EXPECT_EQ(CheckCpuSpeed(), 0);
    // Changes the file between the two calls; the second result must still be the first one.
    write_file(bp("/proc/cpuinfo"), "BogoMIPS\t: 4800.00\n");
    EXPECT_EQ(CheckCpuSpeed(), 0);
}

} // namespace
