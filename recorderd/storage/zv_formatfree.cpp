/*
 * Handles the two cards separately, one routine judging by cluster counts whether a card still
 * looks empty, the other laying down its folder tree. The check asks each mounted card for its
 * total and free clusters, remembers which ones look fresh, and issues one WriteForFreeFile
 * request covering both. Folder creation is driven by fixed path tables and neither calls the
 * check nor depends on its result.
 */
#include "zv_formatfree.h"

#include "cbb_globals.h"
#include "storage_tsk.h"
#include "zv_utils.h"

#include "platform/board_path.h"
#include "platform/sdcard.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used, total and free clusters of a mounted card; false when it cannot be asked.
bool card_clusters(const char *mp, uint32_t info[FAT_INFO_WORDS])
{
    int fd = plat_fat_open(mp);
    if (fd < 0) {
        printf("error, can't driver open fail (%s)(%s,%s,%d)\n", mp, __func__, "zv_formatfree", __LINE__);
        return false;
    }
    // The descriptor is closed before the result is looked at, so the failing path does not leak
    // it.
    int rc = plat_fat_cluster_info(fd, info);
    plat_fat_close(fd);
    if (rc != 0) {
        printf("error, fat info cluster %s (%s,%s,%d)\n", mp, __func__, "zv_formatfree", __LINE__);
        return false;
    }
    return true;
}

// An existing folder is no obstacle: the mkdir result is ignored and the folder is simply hidden
// again.
void make_hidden(const char *dir)
{
    mkdir(board_path(dir).c_str(), 0755);
    b_file_hidden(dir, 1, 1);
}

} // namespace

int b_chk_genfdummy(void)
{
    const char *const mps[2] = {"/mnt/mmc", "/mnt/mmc2"};
    bool fresh[2] = {false, false};
    for (int card = 0; card < 2; ++card) {
        uint32_t info[FAT_INFO_WORDS] = {0};
        if (!card_clusters(mps[card], info))
            continue;
        uint32_t total = info[FAT_INFO_CLUSTERS], freec = info[FAT_INFO_FREE_CLUSTERS];
        // The subtraction is unsigned, so a free count above the total must give 0 and not wrap to
        // a huge value. With 30000 total and 28500 free, 1500 are used and the card counts as
        // fresh.
        uint32_t used = total > freec ? total - freec : 0;
        if (used <= FF_FRESH_CARD_CLUSTERS) {
            printf("-- Create initial dummy file, for extern fomatted disk, #%d used cluster %d is less %d "
                   "(Max:%d,free:%d)\n",
                   card, (int)used, FF_FRESH_CARD_CLUSTERS, (int)total, (int)freec);
            fresh[card] = true;
        } else {
            printf("- skip - #%d(%s) check create dummy, %d < %d  cluster size:%d, max cluster:%d, free cluster:%d\n",
                   card, mps[card], FF_FRESH_CARD_CLUSTERS, (int)used, (int)info[FAT_INFO_CLUSTER_SIZE], (int)total,
                   (int)freec);
        }
    }
    if (!fresh[0] && !fresh[1])
        return 0;
    WriteForFreeFile(1, fresh[0], fresh[1]);
    sync();
    return 1;
}

int formatfree_create_dirs(int card)
{
    // Each table names "system" first, because mkdir creates a single level and the subfolders
    // need their parent.
    static const char *const card0[] = {"/mnt/mmc/system", "/mnt/mmc/system/alwaysF", "/mnt/mmc/system/alwaysR",
                                        "/mnt/mmc/system/motionF"};
    static const char *const card0_events[] = {"/mnt/mmc/system/eventF", "/mnt/mmc/system/eventR",
                                               "/mnt/mmc/system/drv"};
    static const char *const card1[] = {"/mnt/mmc2/system", "/mnt/mmc2/system/eventF", "/mnt/mmc2/system/eventR",
                                        "/mnt/mmc2/system/drv"};
    if (card == 0) {
        for (const char *d : card0)
            make_hidden(d);
        // Card 0 gets the event and drv folders only while this setting is on; card 1 gets its own
        // unconditionally.
        if (g_EventSDSaveFunc)
            for (const char *d : card0_events)
                make_hidden(d);
        return 0;
    }
    if (card == 1) {
        for (const char *d : card1)
            make_hidden(d);
        return 0;
    }
    return -1;
}
