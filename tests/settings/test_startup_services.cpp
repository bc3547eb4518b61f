// Start-up services of the settings module: timeset.cfg, the RTC text, the
// device serial number, consumed firmware images and the debug markers.
#include "settings_fixture.h"

#include "zv_integrity.h"

#include "platform/wallclock.h"

#include <ctime>

// Runs the start-up readers that take a file from the card, act on it and in several cases delete
// it, so that the next start does not repeat the action. Each test goes through the missing, valid
// and malformed forms in turn. Later steps build on files, globals and the simulated clock left by
// earlier ones, so steps within a test cannot be reordered freely.
class StartupServicesTest : public SettingsTest {};

TEST_F(StartupServicesTest, TimeSetFileSetsTheLocalClockOnce)
{
    EXPECT_EQ(LoadTimeSetConfigFile(), 1);
    write_file(bp("/mnt/mmc/timeset.cfg"), "2016-05-04 13:02:01\n");
    EXPECT_EQ(LoadTimeSetConfigFile(), 0);
    EXPECT_FALSE(exists("/mnt/mmc/timeset.cfg"));
    time_t now = plat_time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2016);
    EXPECT_EQ(tm.tm_mon + 1, 5);
    EXPECT_EQ(tm.tm_mday, 4);
    EXPECT_EQ(tm.tm_hour, 13);
    // The new time must also reach the hardware clock, written as UTC; the simulated tool logs its
    // command line here.
    EXPECT_NE(read_file(root_ + "/sim/tools.log").find("hwclock -uw"), std::string::npos);

    // A text that is no date is consumed without touching the clock.
    write_file(bp("/mnt/mmc/timeset.cfg"), "hello world");
    time_t before = plat_time(nullptr);
    EXPECT_EQ(LoadTimeSetConfigFile(), 0);
    EXPECT_FALSE(exists("/mnt/mmc/timeset.cfg"));
    // The clock simply runs on from the time set above; two seconds allow for a slow run.
    EXPECT_LE(plat_time(nullptr) - before, 2);
}

TEST_F(StartupServicesTest, RtcYearIsTheFourthWordAfterTheWeekday)
{
    // The words after the weekday are month, day, time and year. The double space before a
    // one-digit day must not count as an extra word.
    EXPECT_EQ(zv_hwclock_year("Wed Jan  1 00:00:07 2025  0.000000 seconds"), 2025);
    EXPECT_EQ(zv_hwclock_year("Sun Nov  1 00:00:00 2015"), 2015);
    EXPECT_EQ(zv_hwclock_year("garbage"), 0);
    EXPECT_EQ(zv_hwclock_year(nullptr), 0);
    // The simulated RTC prints the board's form of the board's clock.
    struct timeval tv = {1462366921, 0}; // 2016-05-04
    plat_settimeofday(&tv);
    FILE *p = popen("hwclock -r", "r");
    ASSERT_NE(p, nullptr);
    char line[80] = {0};
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    pclose(p);
    EXPECT_EQ(zv_hwclock_year(line), 2016) << line;
}

TEST_F(StartupServicesTest, SerialNumber)
{
    EXPECT_EQ(LoadSerialNumber(), 0u);
    write_file(bp("/mnt/mmc/zantu_serial.txt"), "123456789");
    EXPECT_EQ(LoadSerialNumber(), 123456789u);
    EXPECT_EQ(g_dev_serial, 123456789u);
    EXPECT_FALSE(exists("/mnt/mmc/zantu_serial.txt"));
    EXPECT_EQ(read_file(bp("/mnt/nand/zantu_serial.txt")), "123456789");

    // A card file with a letter is consumed and not copied.
    write_file(bp("/mnt/mmc/zantu_serial.txt"), "12345a");
    // The number still comes from the NAND copy written before, which the bad card file does not
    // replace.
    EXPECT_EQ(LoadSerialNumber(), 123456789u);
    EXPECT_FALSE(exists("/mnt/mmc/zantu_serial.txt"));

    const struct {
        const char *nand;
        // 536870911 (2 to the 29th, less 1) is accepted and 600000000 is not; a space inside the
        // digits or an empty file also gives 0.
        unsigned serial;
    } cases[] = {{"600000000", 0}, {"536870911", 536870911}, {"12 4", 0}, {"", 0}};
    for (const auto &k : cases) {
        write_file(bp("/mnt/nand/zantu_serial.txt"), k.nand);
        EXPECT_EQ(LoadSerialNumber(), k.serial) << k.nand;
    }
}

TEST_F(StartupServicesTest, ConsumedFirmwareImageIsDeleted)
{
    g_ModelName = 22;
    EXPECT_EQ(beFirmeware(), 0);
    write_file(bp("/mnt/mmc/firmware"), "x");
    // Model 22 ignores the name "firmware" and reacts to "firmbk10"; model 0 below picks up the
    // file left here.
    EXPECT_EQ(beFirmeware(), 0);
    write_file(bp("/mnt/mmc/firmbk10"), "x");
    EXPECT_EQ(beFirmeware(), 1);
    EXPECT_FALSE(exists("/mnt/mmc/firmbk10"));
    g_ModelName = 0;
    EXPECT_EQ(beFirmeware(), 1);
    EXPECT_FALSE(exists("/mnt/mmc/firmware"));
}

TEST_F(StartupServicesTest, DebugMarkers)
{
    // Starts at 1 to show that a missing marker switches the mode off and does not just leave it
    // alone.
    cfg_.debug_mode = 1;
    load_debug_file(&cfg_);
    EXPECT_EQ(cfg_.debug_mode, 0u);
    EXPECT_EQ(g_debug_gps, 0);
    write_file(bp("/mnt/mmc/zvdebug.txt"), "");
    write_file(bp("/mnt/mmc/zvgps.txt"), "");
    load_debug_file(&cfg_);
    EXPECT_EQ(cfg_.debug_mode, 1u);
    EXPECT_EQ(g_debug_gps, 1);
}
