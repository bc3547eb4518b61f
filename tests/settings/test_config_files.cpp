// The settings copies on NAND and the SD card: loading with its fall-backs,
// saving only what changed, and saves cut short by a power loss.
#include "settings_fixture.h"

#include "safe_file.h"

#include <string>

namespace {

const char *kNand = "/mnt/nand/config.bin";
const char *kSd = "/mnt/mmc/config.bin";

} // namespace

class ConfigFilesTest : public SettingsTest {
protected:
    // A valid record that differs from the defaults.
    CONFIG_DATA custom(uint32_t volume)
    {
        CONFIG_DATA c = defaults(0);
        c.aud_output_vol = volume;
        // Stamped last because the sum covers the field set above; a stale sum would get the
        // record rejected.
        c.checksum = config_checksum(&c);
        return c;
    }
};

TEST_F(ConfigFilesTest, NoFilesBuildDefaultsOnBothCopies)
{
    EXPECT_EQ(load_config_data(&cfg_, 1), 0);
    CONFIG_DATA nand, sd;
    ASSERT_TRUE(read_cfg(kNand, &nand));
    ASSERT_TRUE(read_cfg(kSd, &sd));
    EXPECT_TRUE(stamped(nand));
    EXPECT_TRUE(same(nand, sd));
    EXPECT_EQ(nand.vid_contrast, 128u);
    // Without a usable card the SD copy is not written.
    unlink(bp(kSd).c_str());
    // With both files gone, the reappearing NAND copy shows that defaults are still written there
    // when the second argument is 0.
    unlink(bp(kNand).c_str());
    load_config_data(&cfg_, 0);
    EXPECT_FALSE(exists(kSd));
    EXPECT_TRUE(exists(kNand));
}

TEST_F(ConfigFilesTest, CorruptSdCopyIsReplacedFromNand)
{
    CONFIG_DATA nand = custom(40);
    write_cfg(kNand, nand);
    CONFIG_DATA bad = custom(10);
    bad.vid_hue ^= 1; // check word no longer matches
    write_cfg(kSd, bad);
    load_config_data(&cfg_, 1);
    EXPECT_EQ(cfg_.aud_output_vol, 40u);
    CONFIG_DATA sd;
    ASSERT_TRUE(read_cfg(kSd, &sd));
    EXPECT_TRUE(stamped(sd));
    EXPECT_EQ(sd.aud_output_vol, 40u);

    // A wrong marker is as bad as a wrong sum.
    bad = custom(10);
    bad.cfg_ver = 1;
    write_cfg(kSd, bad);
    load_config_data(&cfg_, 1);
    EXPECT_EQ(cfg_.aud_output_vol, 40u);
}

TEST_F(ConfigFilesTest, ShortSdCopyFallsBackAndIsLeftAlone)
{
    write_cfg(kNand, custom(40));
    CONFIG_DATA sd = custom(10);
    // One byte short and otherwise valid. Such a file stays as it is, whereas a full-sized copy
    // with a bad sum is overwritten.
    std::string shortened(reinterpret_cast<const char *>(&sd), sizeof(sd) - 1);
    write_file(bp(kSd), shortened);
    load_config_data(&cfg_, 1);
    EXPECT_EQ(cfg_.aud_output_vol, 40u);
    EXPECT_EQ(read_file(bp(kSd)), shortened);
}

TEST_F(ConfigFilesTest, ValidSdCopyWinsAndIsRepaired)
{
    write_cfg(kNand, custom(40));
    CONFIG_DATA sd = custom(10);
    sd.vid_contrast = 10;
    // A fresh sum leaves the rule breach as the only fault: contrast 10 is below the minimum of
    // 60. The SD copy still wins, is repaired to 128 and goes to both places.
    sd.checksum = config_checksum(&sd);
    write_cfg(kSd, sd);
    load_config_data(&cfg_, 1);
    EXPECT_EQ(cfg_.aud_output_vol, 10u);
    EXPECT_EQ(cfg_.vid_contrast, 128u);
    CONFIG_DATA nand, sd2;
    ASSERT_TRUE(read_cfg(kNand, &nand));
    ASSERT_TRUE(read_cfg(kSd, &sd2));
    EXPECT_TRUE(stamped(sd2));
    EXPECT_EQ(sd2.vid_contrast, 128u);
    EXPECT_TRUE(same(nand, sd2));
}

TEST_F(ConfigFilesTest, RejectedNandCopyIsDeleted)
{
    struct {
        const char *what;
        std::string image;
    } cases[] = {
        {"short", std::string(100, '\0')},
        {"long", std::string(sizeof(CONFIG_DATA) + 1, '\0')},
        {"sum", [this] {
             CONFIG_DATA c = custom(5);
             c.checksum ^= 1;
             return std::string(reinterpret_cast<const char *>(&c), sizeof(c));
         }()},
        {"rules", [this] {
             CONFIG_DATA c = custom(5);
             // Volume 99 is above the limit of 63, under a correct sum. On NAND this costs the
             // whole file, unlike the SD copy, which is repaired and kept.
             c.aud_output_vol = 99;
             c.checksum = config_checksum(&c);
             return std::string(reinterpret_cast<const char *>(&c), sizeof(c));
         }()},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        write_file(bp(kNand), k.image);
        EXPECT_EQ(LoadConfigFromNand(&cfg_), -1);
        EXPECT_FALSE(exists(kNand));
    }
    // The last rejection deleted the file, so this call meets a missing one and returns -5,
    // against -1 for a rejected one.
    EXPECT_EQ(LoadConfigFromNand(&cfg_), -5);
    write_cfg(kNand, custom(5));
    EXPECT_EQ(LoadConfigFromNand(&cfg_), 0);
    EXPECT_EQ(cfg_.aud_output_vol, 5u);
    EXPECT_EQ(LoadConfigFromNand(nullptr), -3);
}

TEST_F(ConfigFilesTest, SavingWritesOnlyWhatChanged)
{
    CONFIG_DATA c = custom(7);
    EXPECT_EQ(save_config_data(&c, 1), -5); // no SD file yet
    // The first save returned -5 but did write both copies, so the next one finds nothing to
    // change and must not get as far as closing a file.
    testing::internal::CaptureStdout();
    EXPECT_EQ(save_config_data(&c, 1), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("No Write config_data to NAND because No Change !!"), std::string::npos);
    EXPECT_NE(out.find("No Write config_data to SD because No Change !!"), std::string::npos);
    EXPECT_EQ(out.find("fclose Time"), std::string::npos);
    // A client's out-of-range value is repaired before it reaches a file.
    c.aud_input_vol = 9;
    // These changes leave the caller's sum stale and its marker wrong; the stamped file below
    // shows that saving renews both.
    c.cfg_ver = 0;
    save_config_data(&c, 1);
    CONFIG_DATA nand;
    ASSERT_TRUE(read_cfg(kNand, &nand));
    EXPECT_TRUE(stamped(nand));
    EXPECT_EQ(nand.aud_input_vol, 3u);
}

namespace {

// The hook is a plain function, so it learns its target from these globals. Set them before
// installing it.
int g_cut_step = 0;
std::string g_cut_file;

// Loses power at one step of the write of one file.
int cut_power(SafeFileStep step, const char *path)
{
    // Matching the path matters because one save writes both copies: the cut hits one of them and
    // lets the other go through.
    return step == g_cut_step && g_cut_file == path ? 1 : 0;
}

} // namespace

TEST_F(ConfigFilesTest, PowerCutAtAnyStepOfASaveLeavesAValidRecord)
{
    const CONFIG_DATA old_rec = custom(11);
    for (const char *file : {kNand, kSd}) {
        for (int step : {SAFE_FILE_AFTER_WRITE, SAFE_FILE_AFTER_FSYNC, SAFE_FILE_AFTER_RENAME}) {
            SCOPED_TRACE(std::string(file) + " step " + std::to_string(step));
            // Each round needs the old record in both places, since the round before may have left
            // the new one.
            write_cfg(kNand, old_rec);
            write_cfg(kSd, old_rec);
            CONFIG_DATA next = custom(22);
            g_cut_step = step;
            g_cut_file = bp(file);
            safe_file_set_hook(cut_power);
            save_config_data(&next, 1);
            // Taken out before the checks, as loading can write files too and could be cut at the
            // same step.
            safe_file_set_hook(nullptr);
            // The cut leaves the temporary file (torn before the sync), never
            // the record itself torn: the next start finds the old or the new.
            if (step != SAFE_FILE_AFTER_RENAME) {
                // After the rename the temporary name is gone, so its size is checked for the two
                // earlier steps only: half a record, then a whole one.
                std::string tmp = read_file(bp(file) + ".tmp");
                EXPECT_EQ(tmp.size(), step == SAFE_FILE_AFTER_WRITE ? sizeof(CONFIG_DATA) / 2 : sizeof(CONFIG_DATA));
            }
            CONFIG_DATA copy;
            ASSERT_TRUE(read_cfg(file, &copy));
            EXPECT_TRUE(stamped(copy));
            EXPECT_TRUE(copy.aud_output_vol == 11u || copy.aud_output_vol == 22u);
            // Zeroed so that a volume of 11 or 22 can only have come from a file.
            memset(&cfg_, 0, sizeof(cfg_));
            load_config_data(&cfg_, 1);
            EXPECT_TRUE(cfg_.aud_output_vol == 11u || cfg_.aud_output_vol == 22u);
            memset(&cfg_, 0, sizeof(cfg_));
            // The NAND copy must also load on its own, since the load above may have been served
            // by the SD card.
            EXPECT_EQ(LoadConfigFromNand(&cfg_), 0);
        }
    }
}

TEST_F(ConfigFilesTest, EraseMarkers)
{
    write_cfg(kNand, custom(3));
    write_cfg(kSd, custom(3));
    write_file(bp("/mnt/nand/Conf.txt"), "x");
    // Conf.txt by itself does not trigger the erase; it takes the marker on the card.
    EXPECT_EQ(zv_check_wifi_erase(), 0);
    EXPECT_TRUE(exists(kNand));
    write_file(bp("/mnt/mmc/wifi_erase.txt"), "");
    EXPECT_EQ(zv_check_wifi_erase(), 1);
    EXPECT_FALSE(exists(kNand));
    EXPECT_FALSE(exists("/mnt/nand/Conf.txt"));
    EXPECT_TRUE(exists(kSd));
    EXPECT_TRUE(exists("/mnt/mmc/wifi_erase.txt")); // acts at every start
}
