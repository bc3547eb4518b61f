// The NAND copy of the clip lists (while the list feature is on): nothing is
// written before the first shutdown flush, every change afterwards, a power
// cut never leaves a torn list, and the deletion check counts the listed
// clips that are gone.
#include "storage_fixture.h"

#include "safe_file.h"
#include "zv_drv_info.h"

namespace {

int cut_power(SafeFileStep step, const char *) { return step == SAFE_FILE_AFTER_WRITE; }

} // namespace

class NandListTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        g_list_feature = 1;
        g_nand_list_state = 0;
        LoadNandLists();
    }
    void TearDown() override
    {
        safe_file_set_hook(nullptr);
        g_list_feature = 0;
        g_nand_list_state = 0;
        StorageTest::TearDown();
    }
};

TEST_F(NandListTest, WrittenFromTheFirstFlushOnAndNeverTorn)
{
    AddNandList("/mnt/mmc/AlwaysMovie/a.avi", POI_ALWAYS);
    EXPECT_FALSE(exists("/mnt/nand/always_list.txt"));
    ZV_Flash_FlushMemdata(); // the first shutdown flush writes the lists
    EXPECT_EQ(g_nand_list_state, 2);
    EXPECT_EQ(read_file(bp("/mnt/nand/always_list.txt")), "/mnt/mmc/AlwaysMovie/a.avi\n");
    AddNandList("/mnt/mmc/EventMovie/b.avi", POI_EVENT);
    EXPECT_EQ(read_file(bp("/mnt/nand/event_list.txt")), "/mnt/mmc/EventMovie/b.avi\n");

    safe_file_set_hook(&cut_power);
    AddNandList("/mnt/mmc/EventMovie/c.avi", POI_EVENT);
    EXPECT_EQ(read_file(bp("/mnt/nand/event_list.txt")), "/mnt/mmc/EventMovie/b.avi\n");
    safe_file_set_hook(nullptr);

    RemoveNandList("/mnt/mmc/EventMovie/b.avi", POI_EVENT);
    EXPECT_EQ(read_file(bp("/mnt/nand/event_list.txt")), "/mnt/mmc/EventMovie/c.avi\n");
}

TEST_F(NandListTest, DeletionCheckCountsListedClipsThatAreGone)
{
    // An over-long list file keeps only whole lines from its end.
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        char line[101];
        snprintf(line, sizeof(line), "/mnt/mmc/MotionMovie/%074d.avi\n", i);
        text += line;
    }
    ASSERT_EQ(text.size(), 200000u);
    write_file(bp("/mnt/nand/motion_list.txt"), text);
    make_file("/mnt/mmc/AlwaysMovie/kept.avi", 1);
    LoadNandLists();
    EXPECT_EQ(DetectDeletionFile(POI_MOT), 1966);
    EXPECT_EQ(read_file(bp("/mnt/mmc/motion_list.txt")).size(), 1966u * 100);

    AddNandList("/mnt/mmc/AlwaysMovie/kept.avi", POI_ALWAYS);
    EXPECT_EQ(DetectDeletionFile(POI_ALWAYS), 0);
    EXPECT_EQ(DetectDeletionFile(POI_EVENT), -1); // nothing listed
    g_list_feature = 0;
    EXPECT_EQ(DetectDeletionFile(POI_ALWAYS), -1);
}
