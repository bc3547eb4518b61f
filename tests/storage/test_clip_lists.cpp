// The storage task on a simulated card: clip lists in recording order, the
// oldest clips deleted while a kind is over its share, the zntserver notices,
// the card requests, and what happens when clips or the card go away.
#include "storage_fixture.h"

#include "platform/procs.h"
#include "slowdown.h"

#include <chrono>
#include <functional>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>

namespace {

const long long kMB = 1048576;

bool eventually(const std::function<bool()> &done)
{
    for (int i = 0; i < scaled_ms(2000); ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

class ClipListTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        mount_card(0);
    }
    void TearDown() override
    {
        stop_task();
        StorageTest::TearDown();
    }

    // Runs StorageMgrTask in its own thread; it lists the cards named by
    // g_cur_mount first, then serves its commands.
    void start_task()
    {
        thread_ = std::thread([this] { StorageMgrTask(task()); });
        settle();
    }
    void stop_task()
    {
        if (!thread_.joinable())
            return;
        storage_send_noti_msg(1);
        thread_.join();
    }
    // Waits until the task has handled everything posted before: commands are
    // handled in order, so the answer to a query comes after all of them.
    // Other answers are kept in replies_.
    void settle()
    {
        ASSERT_EQ(storage_send_if_msg(STR_IF_MODE_SD_QUERY), 0);
        bool answered = false;
        ASSERT_TRUE(eventually([&] {
            for (const auto &r : if_replies()) {
                if (r.first == CBB_IF_TYPE_CHECK_RESULT)
                    answered = true;
                else
                    replies_.push_back(r);
            }
            return answered;
        }));
    }

    std::thread thread_;
    std::vector<std::pair<int, int>> replies_;
};

TEST_F(ClipListTest, ListsAreInRecordingOrderAndTheOldestGoesFirst)
{
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_R.avi", 2 * kMB);
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi", 2 * kMB);
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20231231_235959_F.avi", 2 * kMB);
    StorageInfo *info = StorageMgr_GetInfo();
    ASSERT_EQ(StorageMgr_Init(info, 0), 0);
    EXPECT_EQ(list_names(POI_ALWAYS),
              (std::vector<std::string>{"/mnt/mmc/AlwaysMovie/ALWAYS_20231231_235959_F.avi",
                                        "/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi",
                                        "/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_R.avi"}));
    EXPECT_EQ(info->media[0].soi[POI_ALWAYS], 6144u);
    EXPECT_EQ(info->media[0].num[POI_ALWAYS], 3);

    // Room for one clip: the two oldest go, in that order.
    info->media[0].limit[POI_ALWAYS] = 2048;
    EXPECT_EQ(StorageDeleteSrv(task(), 0), 2);
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].file, "/mnt/mmc/AlwaysMovie/ALWAYS_20231231_235959_F.avi");
    EXPECT_EQ(n[1].file, "/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi");
    EXPECT_EQ(n[0].cmd, ZNTSERVER_REMOVE_FILE);
    EXPECT_EQ(n[0].type, 0);
    EXPECT_EQ(n[0].size, 2 * kMB);
    EXPECT_FALSE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20231231_235959_F.avi"));
    EXPECT_TRUE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_R.avi"));
    EXPECT_EQ(info->media[0].soi[POI_ALWAYS], 2048u);
}

TEST_F(ClipListTest, StartUpTrimKeepsEveryKindWithinItsShareOfTheCard)
{
    // 4 GB card: about 31 MB per percent; always 70 %, event 10 %, motion 20 %.
    for (int i = 0; i < 6; ++i) {
        char name[96];
        snprintf(name, sizeof(name), "/mnt/mmc/AlwaysMovie/ALWAYS_20240101_0%d0000_F.avi", i);
        make_file(name, 400 * kMB);
    }
    make_file("/mnt/mmc/EventMovie/EVENT_20240101_000000_F.avi", 200 * kMB);
    make_file("/mnt/mmc/EventMovie/EVENT_20240101_010000_F.avi", 200 * kMB);
    make_file("/mnt/mmc/MotionMovie/MOTION_20240101_000000_F.avi", 100 * kMB);
    StorageInfo *info = StorageMgr_GetInfo();
    ASSERT_EQ(StorageMgr_Init(info, 0), 0);
    const StorageMedia &m = info->media[0];
    EXPECT_EQ(m.state.load(), DISK_STATE_NORMAL);
    for (int k = POI_ALWAYS; k <= POI_MOT; ++k)
        EXPECT_LE(m.soi[k], m.limit[k]) << "kind " << k;
    // 6 x 400 MB of always clips against about 2.1 GB: the oldest one went.
    EXPECT_FALSE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi"));
    EXPECT_TRUE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_010000_F.avi"));
    // 400 MB of events against about 310 MB: the older event clip went.
    EXPECT_FALSE(exists("/mnt/mmc/EventMovie/EVENT_20240101_000000_F.avi"));
    EXPECT_TRUE(exists("/mnt/mmc/EventMovie/EVENT_20240101_010000_F.avi"));
    EXPECT_TRUE(exists("/mnt/mmc/MotionMovie/MOTION_20240101_000000_F.avi"));
    EXPECT_EQ(count(ZNTSERVER_REMOVE_FILE), 2);
}

TEST_F(ClipListTest, FolderModeArrangesLooseClipsByDayWithoutAShell)
{
    g_folder_mode = 1;
    // A card name is outside input: it must move as it is, never reach a shell.
    const std::string odd = "ALWAYS_20240102_$(touch pwned)_F.avi";
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi", 2 * kMB);
    make_file("/mnt/mmc/AlwaysMovie/" + odd, 2 * kMB);
    mkdir_all(bp("/mnt/mmc/AlwaysMovie/20230101")); // empty day folder
    ASSERT_EQ(StorageMgr_Init(StorageMgr_GetInfo(), 0), 0);
    EXPECT_FALSE(exists("/mnt/mmc/AlwaysMovie/20230101"));
    EXPECT_EQ(list_names(POI_ALWAYS), (std::vector<std::string>{
                                          "/mnt/mmc/AlwaysMovie/20240101/ALWAYS_20240101_000000_F.avi",
                                          "/mnt/mmc/AlwaysMovie/20240102/" + odd}));
    EXPECT_FALSE(exists("/opt/ipnc/pwned"));
    EXPECT_EQ(access("pwned", F_OK), -1);
    // The last clip of a day goes with its folder.
    StorageMgr_GetInfo()->media[0].limit[POI_ALWAYS] = 2048;
    EXPECT_EQ(StorageDeleteSrv(task(), 0), 1);
    EXPECT_FALSE(exists("/mnt/mmc/AlwaysMovie/20240101"));
    EXPECT_TRUE(exists("/mnt/mmc/AlwaysMovie/20240102/" + odd));
}

TEST_F(ClipListTest, AddedClipIsAnnouncedAndTheOldestGoesAtOnePerSecond)
{
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi", 2 * kMB);
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000100_F.avi", 2 * kMB);
    g_cur_mount[0] = 0;
    start_task();
    StorageMgr_GetInfo()->media[0].limit[POI_ALWAYS] = 4096;
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000200_F.avi", 2 * kMB);
    slept_us() = 0;
    storage_send_add_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000200_F.avi", POI_ALWAYS);
    settle();
    stop_task();
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].cmd, ZNTSERVER_ADD_FILE);
    EXPECT_EQ(n[0].file, "/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000200_F.avi");
    EXPECT_EQ(n[0].size, 2 * kMB);
    EXPECT_EQ(n[1].cmd, ZNTSERVER_REMOVE_FILE);
    EXPECT_EQ(n[1].file, "/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi");
    EXPECT_GE(slept_us(), 1000000); // the add path deletes at most one clip per second
    EXPECT_EQ(StorageMgr_GetInfo()->media[0].soi[POI_ALWAYS], 4096u);
}

TEST_F(ClipListTest, SmallClipIsDeletedExceptInFormatFreeMode)
{
    g_cur_mount[0] = 0;
    start_task();
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi", 900 * 1024);
    storage_send_add_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi", POI_ALWAYS);
    settle();
    stop_task();
    EXPECT_FALSE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi"));
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(list_names(POI_ALWAYS).empty());

    // Format-free: added at once in the caller's thread, and kept.
    g_forfree = 3;
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000100_F.avi", 900 * 1024);
    EXPECT_EQ(storage_send_add_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000100_F.avi", POI_ALWAYS), 0);
    EXPECT_EQ(list_names(POI_ALWAYS).size(), 1u);
    EXPECT_EQ(count(ZNTSERVER_ADD_FILE), 1);
}

TEST_F(ClipListTest, KindsAreFiledByModelAndCard)
{
    // Model 13 files motion clips as always clips.
    g_ModelName = 13;
    mount_card(1);
    g_cur_mount[0] = 0;
    g_cur_mount[1] = 1;
    start_task();
    make_file("/mnt/mmc/AlwaysMovie/MOTION_20240101_000000_F.avi", 2 * kMB);
    storage_send_add_file("/mnt/mmc/AlwaysMovie/MOTION_20240101_000000_F.avi", POI_MOT);
    settle();
    // With the microSD card in use, event clips count on card 1.
    char dir[64];
    ASSERT_EQ(StorageMgrGetDirPath(POI_EVENT, dir), 1);
    EXPECT_STREQ(dir, "/mnt/mmc2/EventMovie");
    make_file("/mnt/mmc2/EventMovie/EVENT_20240101_000000_F.avi", 2 * kMB);
    storage_send_add_file("/mnt/mmc2/EventMovie/EVENT_20240101_000000_F.avi", POI_EVENT);
    settle();
    stop_task();
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].type, 0);
    EXPECT_EQ(n[1].type, 1);
    EXPECT_EQ(list_names(POI_ALWAYS).size(), 1u);
    EXPECT_EQ(list_names(POI_EVENT, 1).size(), 1u);
    EXPECT_EQ(StorageMgr_GetInfo()->media[1].soi[POI_EVENT], 2048u);
}

TEST_F(ClipListTest, DefaultSharesWithoutMicroSdKeepEventClips)
{
    // Two-slot defaults (70/0/30) with the microSD slot empty: events are
    // filed on the SD card and must not be deleted as soon as they arrive.
    cfg()->sd_mem_always_ratio = 70;
    cfg()->sd_mem_event_ratio = 0;
    cfg()->sd_mem_motion_ratio = 30;
    g_cur_mount[0] = 0;
    start_task();
    char dir[64];
    ASSERT_EQ(StorageMgrGetDirPath(POI_EVENT, dir), 1);
    ASSERT_STREQ(dir, "/mnt/mmc/EventMovie");
    make_file("/mnt/mmc/EventMovie/EVENT_20240101_000000_F.avi", 40 * kMB);
    storage_send_add_file("/mnt/mmc/EventMovie/EVENT_20240101_000000_F.avi", POI_EVENT);
    settle();
    stop_task();
    EXPECT_EQ(count(ZNTSERVER_ADD_FILE), 1);
    EXPECT_EQ(count(ZNTSERVER_REMOVE_FILE), 0);
    EXPECT_TRUE(exists("/mnt/mmc/EventMovie/EVENT_20240101_000000_F.avi"));
    EXPECT_GT(StorageMgr_GetInfo()->media[0].limit[POI_EVENT], 40u * 1024);
}

TEST_F(ClipListTest, VanishedClipCountsNoMoreAndTheMountedCardIsNotChecked)
{
    for (int i = 0; i < 3; ++i)
        make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_00000" + std::to_string(i) + "_F.avi", 2 * kMB);
    g_cur_mount[0] = 0;
    start_task();
    StorageMgr_GetInfo()->media[0].limit[POI_ALWAYS] = 6144;
    // Deleted behind the recorder's back (a phone, a PC).
    unlink(bp("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi").c_str());
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000003_F.avi", 2 * kMB);
    storage_send_add_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000003_F.avi", POI_ALWAYS);
    settle();
    stop_task();
    // Dropping the vanished clip was enough: the next one stays.
    EXPECT_TRUE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000001_F.avi"));
    EXPECT_EQ(list_names(POI_ALWAYS).size(), 3u);
    EXPECT_EQ(StorageMgr_GetInfo()->media[0].soi[POI_ALWAYS], 6144u);
    EXPECT_EQ(count(ZNTSERVER_REMOVE_FILE), 0);
    EXPECT_EQ(read_file(bp("/sim/tools.log")).find("fsck"), std::string::npos);
}

TEST_F(ClipListTest, CardRemovedMidClipThenRemountedIsListedAfresh)
{
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi", 2 * kMB);
    g_cur_mount[0] = 0;
    start_task();
    ASSERT_EQ(sim_card_remove(0), 0);
    // The writer closes the clip it was writing; the file is not there.
    storage_send_add_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000100_F.avi", POI_ALWAYS);
    storage_send_if_msg(STR_IF_MODE_SD_UMOUNT);
    settle();
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0], std::make_pair((int)CBB_IF_TYPE_UMOUNT_RESULT, (int)STR_IF_RESULT_OK));
    EXPECT_EQ(count(ZNTSERVER_ADD_FILE), 0);
    EXPECT_EQ(StorageMgr_GetInfo()->media[0].soi[POI_ALWAYS], 2048u);

    ASSERT_EQ(sim_card_insert(0), 0);
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240102_000000_F.avi", 4 * kMB);
    storage_send_if_msg(STR_IF_MODE_SD_MOUNT);
    settle();
    stop_task();
    ASSERT_EQ(replies_.size(), 2u);
    EXPECT_EQ(replies_[1], std::make_pair((int)CBB_IF_TYPE_MOUNT_RESULT, (int)STR_IF_RESULT_OK));
    EXPECT_EQ(list_names(POI_ALWAYS), (std::vector<std::string>{"/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi",
                                                                "/mnt/mmc/AlwaysMovie/ALWAYS_20240102_000000_F.avi"}));
    EXPECT_EQ(StorageMgr_GetInfo()->media[0].soi[POI_ALWAYS], 6144u);
}

TEST_F(ClipListTest, CardFullOfOtherDataNeedsAFormatAndKeepsItsClips)
{
    EXPECT_EQ(StorageMgrGetDiskState(0), DISK_STATE_NORMAL);
    make_file("/mnt/mmc/backup.img", 3LL * 1024 * kMB); // not a clip
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi", 2 * kMB);
    ASSERT_EQ(StorageMgr_Init(StorageMgr_GetInfo(), 0), 0);
    EXPECT_EQ(StorageMgrGetDiskState(0), DISK_STATE_NEED_FORMAT);
    EXPECT_TRUE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi"));
    EXPECT_TRUE(notices().empty());
    StorageMgr_Reset();
    EXPECT_EQ(StorageMgrGetDiskState(0), DISK_STATE_NO_STORAGE);
    StorageMgr_Attach(task());
}

TEST_F(ClipListTest, CardRequestsAreAnswered)
{
    mount_card(1);
    g_cur_mount[0] = 0;
    start_task();
    storage_send_noti_msg(0); // changes nothing
    storage_send_if_msg(STR_IF_MODE_SD_MOUNT); // both mounted: nothing to mount
    storage_send_if_msg(9);
    settle();
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0], std::make_pair((int)CBB_IF_TYPE_MOUNT_RESULT, (int)STR_IF_RESULT_OK));
    EXPECT_EQ(task()->stop.load(), 0u);
    EXPECT_EQ(read_file(bp("/sim/tools.log")).find("mount -t vfat " + bp("/dev/mmcblk1")), std::string::npos);
}

TEST_F(ClipListTest, UnmountRequestEndsTheCardsUsersFirst)
{
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // A board process with its working folder on the card.
        if (chdir(bp("/mnt/mmc").c_str()) != 0)
            _exit(1);
        plat_register_process("holder");
        pause();
        _exit(0);
    }
    ASSERT_TRUE(eventually([&] { return access(bp("/sim/pids/" + std::to_string(holder)).c_str(), F_OK) == 0; }));
    g_cur_mount[0] = 0;
    start_task();
    storage_send_if_msg(STR_IF_MODE_SD_UMOUNT);
    settle();
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0], std::make_pair((int)CBB_IF_TYPE_UMOUNT_RESULT, (int)STR_IF_RESULT_OK));
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(sim_is_mounted("/mnt/mmc"));
}
