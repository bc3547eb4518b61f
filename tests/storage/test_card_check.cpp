// Card checks at start-up on the simulated cards: mounting, the cluster-size
// rules, a card put in late, and a format asked for at run time that the
// next start carries out.
#include "storage_fixture.h"

#include "jx_utils.h"
#include "slowdown.h"

#include "platform/power.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kFlag[] = "/mnt/nand/FORMAT_VALID";

void reboot_for_real(void) { plat_reboot("ToReboot"); }

// Runs fn in a child process, as the board would until it reboots; returns
// the child's exit status.
template <class Fn> int in_child(Fn fn)
{
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        StorageHooks hooks = {nullptr, &reboot_for_real, nullptr};
        hooks.sleep_us = [](unsigned) {};
        storage_set_hooks(&hooks);
        fn();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class CardCheckTest : public StorageTest {
protected:
    // Lays card n out again with a file system of the given cluster.
    void card(int n, long mb, const char *type, int sectors_per_cluster)
    {
        ASSERT_EQ(sim_card_setup(n, mb), 0);
        ASSERT_EQ(sim_card_format(g_part_device[n], type, sectors_per_cluster, "TEST"), 0);
    }
    static std::string fs_of(int n)
    {
        SimCardFs fs;
        return sim_card_fs(n, &fs) ? fs.type + " " + std::to_string(fs.sectors_per_cluster) : "none";
    }
};

TEST_F(CardCheckTest, BothCardsAreMountedAndEventsGoToTheMicroSd)
{
    g_EventSDSaveFunc = 1;
    EXPECT_EQ(check_sdcard(nullptr), 0);
    EXPECT_EQ(g_cur_mount[0], 0);
    EXPECT_EQ(g_cur_mount[1], 1);
    EXPECT_EQ(g_sdcard_state, 0);
    EXPECT_EQ(g_EventSDSaveFunc, 0);
    EXPECT_TRUE(sim_is_mounted("/mnt/mmc"));
    EXPECT_TRUE(sim_is_mounted("/mnt/mmc2"));
    EXPECT_TRUE(exists("/mnt/mmc/AlwaysMovie"));
    EXPECT_TRUE(exists("/mnt/mmc/MotionMovie"));
    EXPECT_TRUE(exists("/mnt/mmc2/EventMovie"));
    EXPECT_EQ(g_req_sdcard_format, 0);
}

TEST_F(CardCheckTest, WithoutMicroSdEventsStayOnTheSdCard)
{
    // The slot variant (boot argument slot=1) reads card 0 on pin 34, card 1 on 38.
    write_file(bp("/dev/mtd2"), "console=ttyO0,115200n8 lang=0 slot=1 lcd=0 ");
    g_EventSDSaveFunc = 1;
    ASSERT_EQ(sim_card_remove(1), 0);
    EXPECT_EQ(check_sdcard(nullptr), 0);
    EXPECT_EQ(g_sdcard_state, 2);
    EXPECT_EQ(g_EventSDSaveFunc, 1);
    EXPECT_EQ(g_cur_mount[0], 0);
    EXPECT_EQ(g_cur_mount[1], -1);
    EXPECT_TRUE(exists("/mnt/mmc/EventMovie"));
    EXPECT_FALSE(sim_is_mounted("/mnt/mmc2"));
}

TEST_F(CardCheckTest, NoSdCardLeavesTheCardsAlone)
{
    ASSERT_EQ(sim_card_remove(0), 0);
    EXPECT_EQ(check_sdcard(nullptr), -1);
    EXPECT_EQ(g_sdcard_state, 1);
    EXPECT_FALSE(sim_is_mounted("/mnt/mmc"));
}

namespace {

struct ClusterCase {
    const char *what;
    long mb;
    const char *type;
    int sectors_per_cluster;
    bool needs_format;
};

const ClusterCase kClusters[] = {
    {"4 GB vfat, 8 KB clusters", 4096, "vfat", 16, true},
    {"4 GB vfat, 16 KB clusters", 4096, "vfat", 32, false},
    {"16 GB vfat, 16 KB clusters", 16384, "vfat", 32, true},
    {"16 GB vfat, 64 KB clusters", 16384, "vfat", 128, false},
    {"4 GB exFAT, 512 KB clusters", 4096, "exfat", 1024, true},
    {"4 GB exFAT, 2 MB clusters", 4096, "exfat", 4096, false},
};

} // namespace

namespace {

struct UnreadablePinCase {
    const char *what;
    int pin;         // the detect pin that fails
    int card_out;    // the card taken out, or -1
    int rc, state, mount1;
};

const UnreadablePinCase kUnreadablePins[] = {
    {"SD pin unreadable, SD out", 38, 0, -1, 1, -1},
    {"microSD pin unreadable, microSD out", 34, 1, 0, 2, -1},
    {"SD pin unreadable, both in", 38, -1, 0, 0, 1},
    {"microSD pin unreadable, both in", 34, -1, 0, 0, 1},
};

} // namespace

// A failed read of a detect pin tells nothing: the card's block device decides,
// so a missing card is not waited for (the check would never end) and a card
// in the slot is mounted.
TEST_F(CardCheckTest, AnUnreadableDetectPinLeavesItToTheCard)
{
    for (const UnreadablePinCase &c : kUnreadablePins) {
        SCOPED_TRACE(c.what);
        if (c.card_out >= 0) {
            ASSERT_EQ(sim_card_remove(c.card_out), 0);
        }
        set_sim("gpio_fault/" + std::to_string(c.pin), "1");
        int status = in_child([&c] {
            alarm(scaled_ms(20000) / 1000);
            int rc = check_sdcard(nullptr);
            bool ok = rc == c.rc && g_sdcard_state == c.state && g_cur_mount[1] == c.mount1;
            if (!ok)
                fprintf(stderr, "rc %d state %d mount %d\n", rc, g_sdcard_state.load(), g_cur_mount[1].load());
            _exit(ok ? 0 : 1);
        });
        EXPECT_EQ(status, 0) << "-1: the check did not end";
        unlink(bp("/sim/gpio_fault/" + std::to_string(c.pin)).c_str());
        sim_umount("/mnt/mmc");
        sim_umount("/mnt/mmc2");
        if (c.card_out >= 0) {
            ASSERT_EQ(sim_card_insert(c.card_out), 0);
        }
    }
}

TEST_F(CardCheckTest, ClusterSizeDecidesWhetherACardMustBeFormatted)
{
    for (const ClusterCase &c : kClusters) {
        bool exfat = std::string(c.type) == "exfat";
        write_file(bp("/tmp/exfat.bin"), "");
        if (!exfat)
            unlink(bp("/tmp/exfat.bin").c_str());
        storage_select_fs();
        sim_umount("/mnt/mmc");
        card(0, c.mb, c.type, c.sectors_per_cluster);
        g_req_sdcard_format = 0;
        EXPECT_EQ(check_sdcard_body(nullptr, 0, 0), 0) << c.what;
        // Touch-screen models: the GUI is asked to format; the card stays
        // unmounted until then.
        EXPECT_EQ(g_req_sdcard_format, c.needs_format ? 1 : 0) << c.what;
        EXPECT_EQ(sim_is_mounted("/mnt/mmc"), !c.needs_format) << c.what;
        EXPECT_EQ(reboots(), 0) << c.what;
    }
}

TEST_F(CardCheckTest, CardPutInWhileTheDeviceAsksForOneRestartsIt)
{
    ASSERT_EQ(sim_card_remove(0), 0);
    StorageHooks hooks = {nullptr, &count_reboot, nullptr};
    hooks.sleep_us = [](unsigned) {
        static int waits = 0;
        if (++waits == 3)
            sim_card_insert(0);
    };
    storage_set_hooks(&hooks);
    EXPECT_EQ(check_sdcard_body(nullptr, 0, 0), 0);
    EXPECT_EQ(reboots(), 1);
    EXPECT_EQ(g_card_missing, 1);
    EXPECT_FALSE(sim_is_mounted("/mnt/mmc"));
}

TEST_F(CardCheckTest, FormatRequestRebootsAndTheNextStartFormatsTheCard)
{
    check_sdcard(nullptr);
    make_file("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi", 2 * 1048576);
    // At run time: the request is stored and the device restarts.
    int status = in_child([] {
        g_format_sd_type = 1;
        do_format();
    });
    EXPECT_EQ(status, PLAT_SIM_EXIT_REBOOT);
    std::string log = read_file(bp("/sim/reboot.log"));
    EXPECT_NE(log.find(" reboot "), std::string::npos);
    EXPECT_NE(log.find("ToReboot"), std::string::npos);
    EXPECT_EQ(read_file(bp(kFlag)), std::string(1, '\x01'));
    EXPECT_TRUE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi"));

    // The next start: the flag is read once and the card is formatted first.
    sim_umount("/mnt/mmc");
    sim_umount("/mnt/mmc2");
    storage_select_fs();
    storage_apply_format_flag(jxtr_get_formatflag());
    EXPECT_EQ(g_req_format, 1);
    EXPECT_FALSE(exists(kFlag));
    EXPECT_EQ(check_sdcard(nullptr), 0);
    EXPECT_FALSE(exists("/mnt/mmc/AlwaysMovie/ALWAYS_20240101_000000_F.avi"));
    EXPECT_TRUE(exists("/mnt/mmc/AlwaysMovie"));
    EXPECT_TRUE(sim_is_mounted("/mnt/mmc"));
    EXPECT_EQ(g_req_format, 0);
    EXPECT_EQ(g_requbootforfree, 1); // the formatted set
    EXPECT_EQ(fs_of(0), "vfat 32");
    EXPECT_NE(read_file(bp("/sim/tools.log")).find("mkdosfs -v -n ZANTU -F 32 -s32"), std::string::npos);
}

TEST_F(CardCheckTest, ExfatFlagDifferentFromTheMarkerFormatsBothCards)
{
    jxtr_set_formatflag(1 | 4); // the SD card, as exFAT; the cards are vfat now
    storage_select_fs();
    storage_apply_format_flag(jxtr_get_formatflag());
    EXPECT_EQ(g_req_format, 3);
    EXPECT_STREQ(storage_fs_type(), "exfat");
    EXPECT_EQ(check_sdcard(nullptr), 0);
    EXPECT_EQ(fs_of(0), "exfat 4096");
    EXPECT_EQ(fs_of(1), "exfat 4096");
    EXPECT_TRUE(exists("/tmp/exfat.bin"));
    EXPECT_EQ(g_requbootforfree, 3);
    EXPECT_EQ(g_cur_mount[1], 1);
}

TEST_F(CardCheckTest, WithoutATouchScreenTheFormatKeyStoresTheRequest)
{
    GUI_HWLcdFunc = 0;
    card(0, 4096, "vfat", 16); // clusters too small
    int32_t key = 8;
    JxQueuePush(dev_->p_q_key, &key, sizeof(key));
    int status = in_child([] { check_sdcard_body(nullptr, 0, 0); });
    EXPECT_EQ(status, PLAT_SIM_EXIT_REBOOT);
    EXPECT_EQ(read_file(bp(kFlag)), std::string(1, '\x01'));
}

TEST_F(CardCheckTest, StartUpCheckOfAMountedCardBeforeRecording)
{
    check_sdcard(nullptr);
    EXPECT_EQ(Disk_ckeck("/mnt/mmc"), 1);
    EXPECT_EQ(StorageMgrGetDiskState(0), DISK_STATE_CHECKED);
    EXPECT_NE(read_file(bp("/sim/tools.log")).find("fsck.vfat -awv " + bp("/dev/mmcblk0p1")), std::string::npos);
    EXPECT_EQ(Disk_ckeck("/mnt/usb"), 0);
}
