// Format-free mode: pool sizes and counts, the request file and the boot-time
// tool that makes the pools from it, the pool check, the fresh-card check, the
// hidden folders, and the file a recording is given.
#include "mcr.h"
#include "storage_fixture.h"

#include "zv_formatfree.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Req {
    char tag;
    int32_t fcount, fsize, rcount, rsize;
};

std::vector<Req> parse(const std::string &data)
{
    std::vector<Req> out;
    for (size_t at = 0; at + 20 <= data.size(); at += 20) {
        Req r;
        r.tag = data[at];
        memcpy(&r.fcount, data.data() + at + 4, 16);
        out.push_back(r);
    }
    return out;
}

} // namespace

class FormatFreeTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        g_forfree = 3;
        cfg()->vid_enc_bitrate = 1;
        cfg()->vid_enc_bitrate_R = 0;
        cfg()->sd_mem_always_ratio = 60;
        cfg()->sd_mem_motion_ratio = 39;
        g_disk_size_kb[0] = 33554432; // 32 GB cards
        g_disk_size_kb[1] = 33554432;
    }
};

TEST_F(FormatFreeTest, SizesAndCountsFromModeQualityAndCardSize)
{
    setConfigForFormatFree(0);
    setConfigForFormatFree(1);
    EXPECT_EQ(g_ff_file_size[FF_ALWAYS][0], 199229436);
    EXPECT_EQ(g_ff_file_size[FF_ALWAYS][1], 104857596);
    EXPECT_EQ(g_ff_file_size[FF_MOTION][0], 36700152);
    EXPECT_EQ(g_ff_file_size[FF_EVENT][1], 20971512);
    // unit = (33,554,432 - 512,000) / 100 = 330,424 KB
    EXPECT_EQ(AlwaysFNum, 66); // 19,825,440 / 296,959
    EXPECT_EQ(AlwaysRNum, 66);
    EXPECT_EQ(MotionFNum, 359); // 12,886,536 / 35,839
    EXPECT_EQ(MotionRNum, 0);
    EXPECT_EQ(EventFNum, 574); // 98 x 330,424 / 56,319
    EXPECT_EQ(EventRNum, 574);
    // The settings are forced to the mode's shares.
    EXPECT_EQ(cfg()->sd_mem_event_ratio, 0u);
    EXPECT_EQ(cfg()->sd2_mem_event_ratio, 98u);
    EXPECT_EQ(cfg()->filesize_3min, 1u);

    const struct {
        int mode;
        uint32_t front_q, rear_q;
        int always_f, always_r, clip_f, clip_r;
    } table[] = {
        {2, 0, 0, 199229436, 136314876, 36700152, 26214396},
        {4, 2, 2, 220200960, 220200960, 41943036, 41943036},
        {3, 2, 2, 220200960, 199229436, 41943036, 36700152},
    };
    for (const auto &t : table) {
        g_forfree = t.mode;
        cfg()->vid_enc_bitrate = t.front_q;
        cfg()->vid_enc_bitrate_R = t.rear_q;
        setConfigForFormatFree(0);
        EXPECT_EQ(g_ff_file_size[FF_ALWAYS][0], t.always_f) << "mode " << t.mode;
        EXPECT_EQ(g_ff_file_size[FF_ALWAYS][1], t.always_r) << "mode " << t.mode;
        EXPECT_EQ(g_ff_file_size[FF_EVENT][0], t.clip_f) << "mode " << t.mode;
        EXPECT_EQ(g_ff_file_size[FF_MOTION][1], t.clip_r) << "mode " << t.mode;
    }
}

TEST_F(FormatFreeTest, RequestFileMakesThePoolsThatThePoolCheckExpects)
{
    for (int card = 0; card < 2; ++card) {
        ASSERT_EQ(sim_card_setup(card, 32768), 0);
        mount_card(card);
    }
    setConfigForFormatFree(0);
    setConfigForFormatFree(1);
    ASSERT_EQ(WriteForFreeFile(1, 1, 1), 0);
    std::vector<Req> recs = parse(read_file(bp("/mnt/mmc/zvmakef.txt")));
    ASSERT_EQ(recs.size(), 3u); // 60 bytes: A, M, E
    EXPECT_EQ(recs[0].tag, 'A');
    EXPECT_EQ(recs[0].fcount, 66);
    EXPECT_EQ(recs[0].rsize, 104857596);
    EXPECT_EQ(recs[1].tag, 'M');
    EXPECT_EQ(recs[1].fcount, 359);
    EXPECT_EQ(recs[1].rcount, 0);
    EXPECT_EQ(recs[2].tag, 'E');
    EXPECT_EQ(recs[2].rcount, 574);

    // The boot-time tool makes the pools and consumes the request.
    std::string tool = bin_dir() + "/../sim/bin/genfdummy";
    ASSERT_EQ(system(tool.c_str()), 0);
    EXPECT_FALSE(exists("/mnt/mmc/zvmakef.txt"));
    EXPECT_EQ(read_file(bp("/mnt/mmc/system/alwaysF/DUMMY00065.AVI")).size(), 199229436u);
    EXPECT_TRUE(exists("/mnt/mmc2/system/eventR/DUMMY00573.AVI"));
    EXPECT_TRUE(exists("/mnt/mmc2/system/drv/DUMMY00039.OBD"));

    ASSERT_EQ(StorageMgr_Init(StorageMgr_GetInfo(), 0), 0);
    ASSERT_EQ(StorageMgr_Init(StorageMgr_GetInfo(), 1), 0);
    EXPECT_EQ(g_req_sdcard_format, 0);
    EXPECT_EQ(StorageMgr_GetInfo()->media[0].num[POI_ALWAYSF], 66);

    // One pool file short: the card is marked for a format.
    unlink(bp("/mnt/mmc/system/motionF/DUMMY00000.AVI").c_str());
    ASSERT_EQ(StorageMgr_Init(StorageMgr_GetInfo(), 0), 0);
    EXPECT_EQ(g_req_sdcard_format, 1);

    g_sdcard_state = 1;
    EXPECT_EQ(WriteForFreeFile(0, 1, 1), -1);
}

TEST_F(FormatFreeTest, CardFormattedElsewhereAsksForItsPools)
{
    mount_card(0);
    const struct {
        long long clusters;
        int fresh;
    } cases[] = {{1500, 1}, {2500, 0}};
    for (const auto &c : cases) {
        unlink(bp("/mnt/mmc/zvmakef.txt").c_str());
        make_file("/mnt/mmc/data.bin", c.clusters * 16384); // 16 KB clusters
        EXPECT_EQ(b_chk_genfdummy(), c.fresh) << c.clusters;
        EXPECT_EQ(exists("/mnt/mmc/zvmakef.txt"), c.fresh == 1) << c.clusters;
    }
}

TEST_F(FormatFreeTest, PoolFoldersAreHidden)
{
    mount_card(0);
    g_EventSDSaveFunc = 1;
    EXPECT_EQ(formatfree_create_dirs(0), 0);
    for (const char *d : {"/mnt/mmc/system", "/mnt/mmc/system/alwaysF", "/mnt/mmc/system/eventR", "/mnt/mmc/system/drv"})
        EXPECT_EQ(sim_card_attributes(bp(d)), FAT_ATTR_HIDDEN) << d;
    EXPECT_EQ(formatfree_create_dirs(2), -1);
}

// The recorder's path field is 128 bytes; a pool file whose path is longer
// (anyone can name files on a card) is skipped for the next one.
TEST_F(FormatFreeTest, PoolFileWhosePathDoesNotFitTheRecorderIsSkipped)
{
    mount_card(0);
    std::string longname = "/mnt/mmc/system/alwaysF/" + std::string(150, 'A') + ".AVI";
    make_file(longname.c_str(), 1048576);
    make_file("/mnt/mmc/system/alwaysF/ZDUMMY0000.AVI", 1048576);
    ASSERT_EQ(StorageMgr_Init(StorageMgr_GetInfo(), 0), 0);
    McrRecPrm prm{};
    strcpy(prm.path, "unchanged");
    EXPECT_EQ(StorageMgrGetList(POI_ALWAYS, 0, prm.path, sizeof prm.path), 0);
    EXPECT_STREQ(prm.path, "/mnt/mmc/system/alwaysF/ZDUMMY0000.AVI");
}

TEST_F(FormatFreeTest, RecordingsTakePoolFilesThenTheOldestClipOfTheirCamera)
{
    mount_card(0);
    make_file("/mnt/mmc/system/motionF/DUMMY00000.AVI", 36700152);
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_R.avi", 2 * 1048576);
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000100_F.avi", 2 * 1048576);
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000100_R.avi", 2 * 1048576);
    ASSERT_EQ(StorageMgr_Init(StorageMgr_GetInfo(), 0), 0);
    char path[STORAGE_PATH_SIZE] = "unchanged";

    // A rear channel asking for a motion file gets a front motion pool file.
    EXPECT_EQ(StorageMgrGetList(POI_MOT, 1, path, sizeof path), 0);
    EXPECT_STREQ(path, "/mnt/mmc/system/motionF/DUMMY00000.AVI");

    // No always pool: the oldest front clip is reused, older rear clips stay.
    uint32_t before = StorageMgr_GetInfo()->media[0].soi[POI_ALWAYS];
    EXPECT_EQ(StorageMgrGetList(POI_ALWAYS, 0, path, sizeof path), 0);
    EXPECT_STREQ(path, "/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000100_F.avi");
    EXPECT_EQ(StorageMgr_GetInfo()->media[0].soi[POI_ALWAYS], before); // its space is reused
    ASSERT_EQ(count(ZNTSERVER_REMOVE_FILE), 1);
    EXPECT_EQ(notices()[0].file, "/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000100_F.avi");
    EXPECT_EQ(list_names(POI_ALWAYS).size(), 2u);

    // Nothing left for a front event recording: the path stays as it was.
    strcpy(path, "unchanged");
    EXPECT_EQ(StorageMgrGetList(POI_EVENT, 0, path, sizeof path), 0);
    EXPECT_STREQ(path, "unchanged");

    StorageMgr_Reset();
    EXPECT_EQ(StorageMgrGetList(POI_ALWAYS, 0, path, sizeof path), -1);
    g_forfree = 0;
    EXPECT_EQ(StorageMgrGetList(POI_ALWAYS, 0, path, sizeof path), 0);
    StorageMgr_Attach(task());
}
