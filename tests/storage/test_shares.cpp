// Share and size arithmetic of the clip lists: the size rule (KB, clusters,
// exFAT), the limits from card size, reserve and shares (32-bit words), and
// every default share combination of the settings.
#include "storage_fixture.h"

#include <cstdint>

namespace {

struct SizeCase {
    int exfat;
    int cluster;
    uint64_t size;
    uint32_t kb;
};

const SizeCase kSizes[] = {
    {0, 65536, 0, 0},
    {0, 65536, 1, 1},
    {0, 65536, 1024, 1},
    {0, 65536, 1025, 2},
    {0, 65536, 4294967295ULL, 4194304}, // largest FAT32 file
    {1, 2097152, 1, 2048},
    {1, 2097152, 2097151, 2048},
    {1, 2097152, 4194304, 6144}, // an exact number of clusters counts one more
    {1, 2097152, 4194305, 6144},
    {1, 524288, 524288, 1024},
    {1, 2097152, 4294967295ULL, 4194304}, // no 32-bit overflow on the way
};

} // namespace

TEST(StorageSizeRule, KilobytesByFileSystem)
{
    for (const SizeCase &c : kSizes) {
        g_exfat = c.exfat;
        g_clustersize = c.cluster;
        EXPECT_EQ(StorageFileKB(c.size), c.kb) << "exfat " << c.exfat << " cluster " << c.cluster << " size " << c.size;
    }
    g_exfat = 0;
}

namespace {

struct LimitCase {
    const char *what;
    uint32_t total;
    uint32_t reserved;
    uint32_t ratios[3]; // always, event, motion
    uint32_t limits[3];
};

const LimitCase kLimits[] = {
    {"32 GB card", 31000000, 1049576, {70, 10, 20}, {20965280, 2995040, 5990080}},
    {"2 TB card", 2000000000, 1048576, {100, 100, 100}, {1998951400, 1998951400, 1998951400}},
    // More reserved (custom data + 1 GiB) than the card holds: the 32-bit
    // unit wraps; the card is then marked as needing a format.
    {"reserve above size", 4000000, 5000000, {70, 10, 20}, {3005777040u, 429396720, 858793440}},
    {"share 0", 31000000, 1049576, {100, 0, 0}, {29950400, 0, 0}},
};

} // namespace

TEST_F(StorageTest, LimitsFromCardSizeReserveAndShares)
{
    StorageInfo *info = StorageMgr_GetInfo();
    info->microsd = 1; // events on the microSD card: card 0's own shares apply unchanged
    for (const LimitCase &c : kLimits) {
        info->media[0].totalSpace = c.total;
        info->media[0].reserved = c.reserved;
        cfg()->sd_mem_always_ratio = c.ratios[0];
        cfg()->sd_mem_event_ratio = c.ratios[1];
        cfg()->sd_mem_motion_ratio = c.ratios[2];
        StorageCalcLimits(info, 0);
        EXPECT_EQ(info->media[0].limit[POI_ALWAYS], c.limits[0]) << c.what;
        EXPECT_EQ(info->media[0].limit[POI_EVENT], c.limits[1]) << c.what;
        EXPECT_EQ(info->media[0].limit[POI_MOT], c.limits[2]) << c.what;
        EXPECT_EQ(info->media[0].limit[POI_LOG], LOGMAX) << c.what;
    }
}

namespace {

// The settings' default shares by model and slot layout, and where each kind
// that records is filed.
struct DefaultCase {
    const char *what;
    int model;
    uint32_t sd[3]; // card 0: always, event, motion
    bool microsd;   // a microSD card is in use (events go to card 1)
    uint32_t want_card0[3];
};

const DefaultCase kDefaults[] = {
    {"model 13, one slot", 13, {90, 10, 0}, false, {90, 10, 0}},
    {"models 14-16, 23 with microSD", 14, {70, 10, 20}, true, {70, 10, 20}},
    {"models 14-16, 23 without microSD", 16, {70, 10, 20}, false, {70, 10, 20}},
    {"events on SD (slot variant)", 0, {70, 10, 20}, false, {70, 10, 20}},
    {"two slots, microSD in use", 0, {70, 0, 30}, true, {70, 0, 30}},
    // Events fall back to the SD card: a 0 share would delete every event
    // clip as soon as it is filed; they get 10 % from the other two.
    {"two slots, microSD missing", 0, {70, 0, 30}, false, {63, 10, 27}},
    // A share the user chose is the user's, even one that keeps no events.
    {"two slots, microSD missing, user's shares", 0, {80, 0, 20}, false, {80, 0, 20}},
};

} // namespace

TEST_F(StorageTest, EveryDefaultShareLeavesRoomForEachKindThatRecords)
{
    StorageInfo *info = StorageMgr_GetInfo();
    const uint32_t unit = 299504;
    for (const DefaultCase &c : kDefaults) {
        g_ModelName = c.model;
        info->microsd = c.microsd ? 1 : 0;
        cfg()->sd_mem_always_ratio = c.sd[0];
        cfg()->sd_mem_event_ratio = c.sd[1];
        cfg()->sd_mem_motion_ratio = c.sd[2];
        for (int card = 0; card < 2; ++card) {
            info->media[card].totalSpace = 31000000;
            info->media[card].reserved = 1049576;
            StorageCalcLimits(info, card);
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(info->media[0].limit[POI_ALWAYS + k], c.want_card0[k] * unit) << c.what << " kind " << k + 1;
        // Each kind that records has room on the card it is filed on.
        EXPECT_GT(info->media[0].limit[POI_ALWAYS], 0u) << c.what;
        if (c.model != 13) {
            EXPECT_GT(info->media[0].limit[POI_MOT], 0u) << c.what;
        }
        if (c.sd[1] != 0 || c.want_card0[1] != 0 || c.microsd) {
            EXPECT_GT(info->media[c.microsd ? 1 : 0].limit[POI_EVENT], 0u) << c.what;
        }
    }
}
