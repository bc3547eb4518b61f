// Side files on NAND and the SD card: voltage correction, the automatic
// formatting stamp, manual and voice packages, and the test markers.
#include "settings_fixture.h"

#include "zv_model.h"
#include "zv_sidefiles.h"

#include "platform/wallclock.h"

#include <sys/stat.h>

// Checks the small files that carry state across restarts or bring updates on a card, each by
// placing a file in the simulated tree, running one loader and looking at both the global it sets
// and what is left on disk. put_voltcorr forges correction records with a chosen marker and sum,
// and make_package builds real archives with the host's tar. The loaders share globals such as
// g_ModelName, g_forfree and cfg_, which decide whether a file is considered at all, so the tests
// set them before the call.
class SideFilesTest : public SettingsTest {
protected:
    // The sum field is 22310 plus the value, cut to 16 bits: -10 gives 22300. A sum_delta other
    // than 0 makes a record whose sum is wrong while marker and value stay as given.
    void put_voltcorr(uint16_t marker, int32_t value, int sum_delta = 0)
    {
        VoltCorrRecord r = {marker, (uint16_t)(22310 + value + sum_delta), value};
        write_file(bp(VOLTCORR_NANDFILE_PATH), std::string(reinterpret_cast<char *>(&r), sizeof(r)));
    }
    // Packs the given files (relative names -> text) into a gzip tar at a
    // board path; extra_args go to tar before the names.
    void make_package(const std::string &board_file, const std::vector<std::pair<std::string, std::string>> &files,
                      const std::string &extra_args = "")
    {
        // The files are staged in a scratch folder inside the test root, and tar runs from there
        // so that the member names stay relative.
        std::string src = root_ + "/tmp/pkgsrc";
        std::string names;
        for (const auto &f : files) {
            std::string p = src + "/" + f.first;
            // Creates the parent folders of each file first. The path has a slash after src, so
            // rfind finds one even for a bare file name.
            system(("mkdir -p '" + p.substr(0, p.rfind('/')) + "'").c_str());
            write_file(p, f.second);
            names += " '" + f.first + "'";
        }
        std::string cmd = "cd '" + src + "' && tar -czf '" + bp(board_file) + "' " + extra_args + names;
        // ASSERT_EQ returns from the function it stands in, which is why this helper must return
        // void. A failure ends the helper, not the calling test.
        ASSERT_EQ(system(cmd.c_str()), 0);
        system(("rm -rf '" + src + "'").c_str());
    }
};

TEST_F(SideFilesTest, VoltageCorrectionRecord)
{
    // The accepted range is -10 to 10 inclusive. 11 fails on range alone, the fourth case on its
    // sum (22314 where 22313 belongs), and the last on its marker alone. A refused record is
    // deleted and the value becomes 0.
    const struct {
        uint16_t marker;
        int32_t value;
        int sum_delta;
        int loaded;
        bool kept;
    } cases[] = {{22310, -10, 0, -10, true}, {22310, 10, 0, 10, true}, {22310, 11, 0, 0, false},
                 {22310, 3, 1, 0, false},    {1, 3, 0, 0, false}};
    for (const auto &k : cases) {
        put_voltcorr(k.marker, k.value, k.sum_delta);
        // 99 lies outside the accepted range and matches no expected result, so a loader that
        // leaves the global untouched fails in each case.
        g_VoltCorrValue = 99;
        LoadVoltCorrFromNand();
        EXPECT_EQ(g_VoltCorrValue, k.loaded) << k.value;
        EXPECT_EQ(exists(VOLTCORR_NANDFILE_PATH), k.kept) << k.value;
    }
    // Five bytes are too few for a record.
    write_file(bp(VOLTCORR_NANDFILE_PATH), "short");
    LoadVoltCorrFromNand();
    EXPECT_FALSE(exists(VOLTCORR_NANDFILE_PATH));

    g_VoltCorrValue = -7;
    SaveVoltCorrToNand();
    // Cleared so that the -7 can only come back from the file.
    g_VoltCorrValue = 0;
    LoadVoltCorrFromNand();
    EXPECT_EQ(g_VoltCorrValue, -7);

    // The card marker asks for a new correction on segment-display models.
    write_file(bp("/mnt/mmc/zvvoltcorr"), "");
    LoadVoltCorrFromSD(); // LCD model
    EXPECT_EQ(g_VoltCorrReq, 0);
    // From here the board counts as a segment-display model, and the same marker that was just
    // ignored now raises the request.
    g_HWLcdFunc = 0;
    LoadVoltCorrFromSD();
    EXPECT_EQ(g_VoltCorrReq, 1);
    EXPECT_EQ(g_VoltCorrValue, 0);
    // Loading from NAND again must not bring back the -7 saved earlier.
    LoadVoltCorrFromNand();
    EXPECT_EQ(g_VoltCorrValue, 0);
    EXPECT_TRUE(exists("/mnt/mmc/zvvoltcorr"));
}

TEST_F(SideFilesTest, AutoFormatStamp)
{
    cfg_ = defaults(0);
    cfg_.AutoFormat = 2;
    EXPECT_EQ(Save_AutoFormatToSDcard(), 0);
    // 28 bytes is the record's size on the card. The test further down treats anything longer as
    // invalid.
    EXPECT_EQ(read_file(bp(AUTOFORMAT_TIME_PATH)).size(), 28u);
    long long saved = g_AutoFormatTime;
    EXPECT_GT(saved, 0);
    g_AutoFormatTime = 0;
    Load_AutoFormatFromSDcard();
    EXPECT_EQ(g_AutoFormatTime, saved);

    // A stamp whose sum was made with another year is replaced at once.
    std::string img = read_file(bp(AUTOFORMAT_TIME_PATH));
    AutoFormatRecord r;
    memcpy(&r, img.data(), sizeof(r));
    // The sum is left as it was, so it no longer fits the fields. January has 31 days, so the
    // altered date exists whatever the day, and only the sum gives the record away.
    r.year -= 1;
    r.month = 1;
    write_file(bp(AUTOFORMAT_TIME_PATH), std::string(reinterpret_cast<char *>(&r), sizeof(r)));
    Load_AutoFormatFromSDcard();
    // The string returned by read_file is a temporary, but it lives until the end of this
    // statement, so the copy finishes in time.
    memcpy(&r, read_file(bp(AUTOFORMAT_TIME_PATH)).data(), sizeof(r));
    // The sum is 22310 plus the six date and time fields, cut to 16 bits. For 2016-05-04 13:02:01
    // that is 22310 + 2016 + 5 + 4 + 13 + 2 + 1 = 24351.
    EXPECT_EQ(r.sum, (uint16_t)(22310 + r.year + r.month + r.day + r.hour + r.minute + r.second));
    EXPECT_NEAR((double)g_AutoFormatTime, (double)plat_time(nullptr), 2);

    // Switched off: the stamp goes.
    cfg_.AutoFormat = 0;
    Load_AutoFormatFromSDcard();
    EXPECT_EQ(g_AutoFormatTime, 0);
    EXPECT_FALSE(exists(AUTOFORMAT_TIME_PATH));
}

TEST_F(SideFilesTest, AutoFormatPeriod)
{
    cfg_ = defaults(0);
    cfg_.AutoFormat = 2;
    long long now = plat_time(nullptr);
    EXPECT_EQ(Check_AutoFormat_TimeOver(), 0); // no stamp
    // The clock does not move backwards between the two reads below.
    g_AutoFormatTime = now - 1209600;
    EXPECT_EQ(Check_AutoFormat_TimeOver(), 1);
    // An age of 1209539 seconds, 61 short of the period, so a slow run does not cross the limit by
    // accident.
    g_AutoFormatTime = now - 1209599 + 60;
    EXPECT_EQ(Check_AutoFormat_TimeOver(), 0);
    // With g_forfree at 3 the 14 days no longer suffice; 4838400 seconds, 56 days, do.
    g_forfree = 3;
    g_AutoFormatTime = now - 1209600;
    EXPECT_EQ(Check_AutoFormat_TimeOver(), 0);
    g_AutoFormatTime = now - 4838400;
    EXPECT_EQ(Check_AutoFormat_TimeOver(), 1);
    // The stamp is still 56 days old, so the 0 comes from the setting alone.
    cfg_.AutoFormat = 5;
    EXPECT_EQ(Check_AutoFormat_TimeOver(), 0);
}

TEST_F(SideFilesTest, ManualPackageReplacesInstalledManuals)
{
    g_ModelName = 22;
    // An installed manual under another name, which the new package must displace.
    mkdir(bp("/mnt/nand/Zantu_Manual_Old").c_str(), 0755);
    make_package("/mnt/mmc/Zantu_Manual_Gannet", {{"Zantu_Manual_Gannet/p1.txt", "page one"}});
    LoadManualFromSDandSaveToNand();
    EXPECT_EQ(read_file(bp("/mnt/nand/Zantu_Manual_Gannet/p1.txt")), "page one");
    EXPECT_FALSE(exists("/mnt/nand/Zantu_Manual_Old"));
    EXPECT_FALSE(exists("/mnt/mmc/Zantu_Manual_Gannet"));
    EXPECT_FALSE(exists("/mnt/mmc/Zantu_Manual_Gannet.tgz"));

    // With the factory marker the package stays (model 30 unpacks it under
    // another name and puts it back).
    g_ModelName = 30;
    write_file(bp("/mnt/mmc/factory"), "");
    make_package("/mnt/mmc/Zantu_Manual_Gannet", {{"Zantu_Manual_Shrike/p.txt", "s"}});
    LoadManualFromSDandSaveToNand();
    EXPECT_EQ(read_file(bp("/mnt/nand/Zantu_Manual_Shrike/p.txt")), "s");
    EXPECT_TRUE(exists("/mnt/mmc/Zantu_Manual_Gannet"));
    EXPECT_FALSE(exists("/mnt/mmc/Zantu_Manual_Shrike.tgz"));

    // A model without a manual leaves any package alone.
    g_ModelName = 12;
    // The same model does take a package in the format-free test below, under another file name
    // and with g_forfree at 3.
    make_package("/mnt/mmc/Zantu_Manual_Finch_Sandpiper", {{"x/y", "z"}});
    LoadManualFromSDandSaveToNand();
    EXPECT_TRUE(exists("/mnt/mmc/Zantu_Manual_Finch_Sandpiper"));
}

TEST_F(SideFilesTest, UnsafeOrBrokenPackagesChangeNothing)
{
    g_ModelName = 22;
    mkdir(bp("/mnt/nand/Zantu_Manual_Gannet").c_str(), 0755);
    // This file shows whether a refused package disturbed the installed manual: it must read "old"
    // after each attempt.
    write_file(bp("/mnt/nand/Zantu_Manual_Gannet/old.txt"), "old");
    mkdir(bp("/mnt/mmc/sub").c_str(), 0755);
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string args;
    } bad[] = {
        {"dot-dot member", {{"../escaped.txt", "x"}}, "-P"},
        {"absolute member", {{"Zantu_Manual_Gannet/a", "x"}}, "--transform=s,^,/tmp/abs/,S -P"},
    };
    for (const auto &k : bad) {
        SCOPED_TRACE(k.what);
        std::string pkg = "/mnt/mmc/Zantu_Manual_Gannet";
        // Built from a sub-folder so that ".." stays inside the test tree.
        std::string src = root_ + "/tmp/pkgsrc/inner";
        system(("mkdir -p '" + src + "'").c_str());
        write_file(root_ + "/tmp/pkgsrc/escaped.txt", "x");
        write_file(src + "/Zantu_Manual_Gannet_a", "x");
        // tar normally strips a leading "../" or "/" from member names; -P keeps them. The first
        // case stores "../escaped.txt", the second has the transform put /tmp/abs/ in front of the
        // name.
        std::string names = k.args == "-P" ? "../escaped.txt" : "Zantu_Manual_Gannet_a";
        ASSERT_EQ(system(("cd '" + src + "' && tar -czf '" + bp(pkg) + "' " + k.args + " " + names).c_str()), 0);
        LoadManualFromSDandSaveToNand();
        EXPECT_EQ(read_file(bp("/mnt/nand/Zantu_Manual_Gannet/old.txt")), "old");
        // Unpacked in /mnt/nand, the "../" member would land here.
        EXPECT_FALSE(exists("/mnt/escaped.txt"));
        EXPECT_FALSE(exists("/mnt/nand/.unpack.tmp"));
        // Looked up on the host itself, without bp, because an absolute member name would bypass
        // the test root.
        EXPECT_NE(access("/tmp/abs", F_OK), 0);
    }
    // A link in the package refuses it too.
    std::string src = root_ + "/tmp/linksrc";
    // tar stores the link itself rather than the file it points to, so the archive holds a link
    // member.
    system(("mkdir -p '" + src + "/Zantu_Manual_Gannet' && ln -s /etc/passwd '" + src + "/Zantu_Manual_Gannet/pw'")
               .c_str());
    ASSERT_EQ(system(("cd '" + src + "' && tar -czf '" + bp("/mnt/mmc/Zantu_Manual_Gannet") +
                      "' Zantu_Manual_Gannet")
                         .c_str()),
              0);
    LoadManualFromSDandSaveToNand();
    EXPECT_EQ(read_file(bp("/mnt/nand/Zantu_Manual_Gannet/old.txt")), "old");
    EXPECT_FALSE(exists("/mnt/nand/Zantu_Manual_Gannet/pw"));
    // So does a package that is not an archive.
    write_file(bp("/mnt/mmc/Zantu_Manual_Gannet"), "not a tar");
    LoadManualFromSDandSaveToNand();
    EXPECT_EQ(read_file(bp("/mnt/nand/Zantu_Manual_Gannet/old.txt")), "old");
}

TEST_F(SideFilesTest, FormatFreeManualAndVoicePackage)
{
    // Model 12 takes no manual in the earlier test, so it is g_forfree that makes the loader look
    // for this package.
    g_forfree = 3;
    g_ModelName = 12;
    make_package("/mnt/mmc/Zantu_Manual.tar", {{"Zantu_Manual_FF/m.txt", "ff"}});
    LoadManualFromSDandSaveToNand();
    EXPECT_EQ(read_file(bp("/mnt/nand/Zantu_Manual_FF/m.txt")), "ff");
    EXPECT_FALSE(exists("/mnt/mmc/Manual.tar"));

    make_package("/mnt/mmc/Zantu_Etc", {{"zantu_voice/hello.wav", "RIFF"}});
    mkdir(bp("/mnt/nand2/zantu_voice").c_str(), 0755);
    // A file absent from the new package: its disappearance shows that the voice folder is
    // replaced and not merged.
    write_file(bp("/mnt/nand2/zantu_voice/stale.wav"), "old");
    LoadVoicePackFromSD();
    EXPECT_EQ(read_file(bp("/mnt/nand2/zantu_voice/hello.wav")), "RIFF");
    EXPECT_FALSE(exists("/mnt/nand2/zantu_voice/stale.wav"));
    EXPECT_FALSE(exists("/mnt/mmc/Zantu_Etc"));
}

TEST_F(SideFilesTest, ManualEraseAndTestMarkers)
{
    mkdir(bp("/mnt/nand/Zantu_Manual_Quail_Raven").c_str(), 0755);
    EraseManualFromNand();
    EXPECT_TRUE(exists("/mnt/nand/Zantu_Manual_Quail_Raven"));
    write_file(bp("/mnt/mmc/manual_erase.txt"), "");
    EraseManualFromNand();
    EXPECT_FALSE(exists("/mnt/nand/Zantu_Manual_Quail_Raven"));
    EXPECT_TRUE(exists("/mnt/mmc/manual_erase.txt"));

    EXPECT_EQ(beTestProgram(), 0);
    EXPECT_EQ(testuSDCard(), -1);
    write_file(bp("/mnt/mmc/zvtest.txt"), "");
    EXPECT_EQ(beTestProgram(), 1);
    EXPECT_EQ(g_testMode, 1);
    EXPECT_EQ(testuSDCard(), 0);
    EXPECT_FALSE(exists("/mnt/mmc2/zvtest.txt"));

    // The flag toggles through a file on the card: the first call returns 1 and leaves test.txt
    // holding one byte of value 1 (not the character "1"), the second returns 0 and removes it.
    EXPECT_EQ(jxtr_get_testflag(), 1);
    EXPECT_EQ(read_file(bp("/mnt/mmc/test.txt")), std::string(1, '\x01'));
    EXPECT_EQ(jxtr_get_testflag(), 0);
    EXPECT_FALSE(exists("/mnt/mmc/test.txt"));
}

// Fixed-size side files anyone can put on a card or NAND: a file longer than
// its record (by one byte, or by far) is refused and removed, and nothing of
// it is written past the record (AddressSanitizer sees a stack overflow).
TEST_F(SideFilesTest, LongerFilesThanTheirRecordAreRefused)
{
    cfg_ = defaults(0);
    cfg_.AutoFormat = 2;
    // Without a rear camera the preview file would be left alone, and with AutoFormat at 0 the
    // stamp would go whatever its length, so both settings are needed to reach the length checks.
    g_rearcam_det = 1;
    // One entry per loader: the file, the exact length of its record, the call, and a test that
    // the global has fallen back to its default.
    struct Loader {
        const char *path;
        size_t size;
        std::function<void()> load;
        std::function<bool()> defaulted;
    };
    const Loader loaders[] = {
        {"/mnt/nand/preview.bin", 4, [] { LoadPreviewModeFrom_Nand(0); }, [] { return g_last_preview_mode == 0; }},
        {VOLTCORR_NANDFILE_PATH, sizeof(VoltCorrRecord), [] { LoadVoltCorrFromNand(); },
         [] { return g_VoltCorrValue == 0; }},
        {AUTOFORMAT_TIME_PATH, sizeof(AutoFormatRecord), [] { Load_AutoFormatFromSDcard(); },
         [] { return g_AutoFormatTime == 0 || std::abs((double)(g_AutoFormatTime - plat_time(nullptr))) < 3; }},
    };
    for (const Loader &l : loaders) {
        for (size_t extra : {(size_t)1, (size_t)65536}) {
            SCOPED_TRACE(std::string(l.path) + " + " + std::to_string(extra));
            // A valid-looking start (small values) followed by filler.
            std::string img(l.size + extra, '\x01');
            write_file(bp(l.path), img);
            // Values that differ from the defaults, so that each loader has to reset its own
            // global to pass.
            g_last_preview_mode = 5;
            g_VoltCorrValue = 9;
            g_AutoFormatTime = 12345;
            l.load();
            EXPECT_TRUE(l.defaulted());
            // The size is compared and not the existence, because the automatic formatting loader
            // may write a fresh stamp at the same path.
            EXPECT_NE(read_file(bp(l.path)).size(), img.size()) << "the file was kept";
        }
    }
}
