// Clip lists of the storage manager: one list per card and folder, built by
// scanning at start, extended by every finished clip, trimmed from its oldest
// end whenever a kind is over its share of the card.
#include "storage_tsk_int.h"
#include "zv_config.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "gui_msg.h"
#include "cbb_wdt.h"
#include "jx_utils.h"

#include "platform/board_path.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Tracks the files in ten folders per card as linked lists with KB totals, and deletes from the
// head when a total passes its limit. StorageMgr_Init scans the folders, builds the lists, derives
// the limits from the space left and trims; later StorageMgrAddList appends finished clips and
// StorageDeleteSrv trims by calling StorageMgrDeletList. Scanned entries are in name order and new
// ones go to the tail, so the head stands for the oldest clip. List links change under the list
// mutex, and adding and deleting both use StorageFileKB to keep totals in step.
const char *const g_poi_path[MEDIA_MAX][POI_MAX] = {
    {"/mnt/mmc/log", "/mnt/mmc/AlwaysMovie", "/mnt/mmc/EventMovie", "/mnt/mmc/MotionMovie",
     "/mnt/mmc/system/alwaysF", "/mnt/mmc/system/alwaysR", "/mnt/mmc/system/motionF", "/mnt/mmc/system/motionR",
     "/mnt/mmc/system/eventF", "/mnt/mmc/system/eventR"},
    {"/mnt/mmc2/log", "/mnt/mmc2/AlwaysMovie", "/mnt/mmc2/EventMovie", "/mnt/mmc2/MotionMovie",
     "/mnt/mmc2/system/alwaysF", "/mnt/mmc2/system/alwaysR", "/mnt/mmc2/system/motionF",
     "/mnt/mmc2/system/motionR", "/mnt/mmc2/system/eventF", "/mnt/mmc2/system/eventR"},
};

namespace {

bool valid_media(int m) { return m == MEDIA_SD || m == MEDIA_MICROSD; }
bool valid_list(int l) { return l >= 0 && l < POI_MAX; }

// Unsigned subtraction that stops at 0: a total never wraps to a huge value.
uint32_t sub_kb(uint32_t total, uint32_t kb) { return total > kb ? total - kb : 0; }

void free_nodes(STORAGE_LIST *n)
{
    while (n) {
        // The link is read before free, since the node may not be touched afterwards.
        STORAGE_LIST *next = n->next;
        free(n);
        n = next;
    }
}

STORAGE_LIST *new_node(const char *path, uint64_t size)
{
    // A long path is refused rather than cut, because a cut name could make a later delete hit
    // another file. The limit includes the terminator.
    if (strlen(path) >= STORAGE_NAME_SIZE) {
        CBB_ERR("storage_tsk", "path too long, not listed: %s\n", path);
        return nullptr;
    }
    // calloc leaves next null, so a fresh node can end a list without further setup.
    STORAGE_LIST *n = static_cast<STORAGE_LIST *>(calloc(1, sizeof(STORAGE_LIST)));
    if (!n)
        return nullptr;
    snprintf(n->name, sizeof(n->name), "%s", path);
    n->size = (uint32_t)size;
    return n;
}

// A list being built: head and tail.
struct NodeChain {
    STORAGE_LIST *head = nullptr;
    STORAGE_LIST *tail = nullptr;
    // Ignores null, so the result of new_node can be passed straight in and a refused path just
    // leaves a gap.
    void append(STORAGE_LIST *n)
    {
        if (!n)
            return;
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    }
};

// Swaps a new chain in as the list (under the list mutex) and frees the old one.
void replace_list(StorageMedia *m, int list, NodeChain chain)
{
    int locked = storage_list_lock();
    // The old chain is detached under the mutex and freed after it is released, so other threads
    // do not wait for a long list to be freed.
    STORAGE_LIST *old = m->pHead[list];
    m->pHead[list] = chain.head;
    m->pTail[list] = chain.tail;
    if (locked)
        storage_list_unlock();
    free_nodes(old);
}

// Byte order puts fixed-width date and time names in time order, on which the oldest-first lists
// depend.
bool by_name(const std::string &a, const std::string &b) { return strcmp(a.c_str(), b.c_str()) < 0; }

// Entries of a folder except "." and "..", in byte-wise name order.
std::vector<std::string> sorted_entries(const std::string &host_dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(host_dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end(), by_name);
    return names;
}

struct Entry {
    std::string name;
    uint64_t size;
    bool dir;
};

// Entries of a folder that can be looked at, in byte-wise name order, each
// looked up in the open folder (not walked again from the root).
std::vector<Entry> sorted_entries_with_size(const std::string &host_dir)
{
    std::vector<Entry> out;
    DIR *d = opendir(host_dir.c_str());
    if (!d)
        return out;
    while (struct dirent *e = readdir(d)) {
        struct stat st;
        // Links are followed here, unlike in DiskGetDirTotalSize. An entry that cannot be looked
        // up is left out.
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 &&
            fstatat(dirfd(d), e->d_name, &st, 0) == 0)
            out.push_back({e->d_name, (uint64_t)st.st_size, S_ISDIR(st.st_mode)});
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) { return by_name(a.name, b.name); });
    return out;
}

void append_day_folder(NodeChain *chain, const std::string &board_dir)
{
    // Day folders are visited in name order by the caller and their files in name order here, so
    // the whole chain runs from the oldest day to the newest.
    for (const Entry &e : sorted_entries_with_size(board_path(board_dir)))
        chain->append(new_node((board_dir + "/" + e.name).c_str(), e.size));
}

uint32_t ratio_of(const CONFIG_DATA *c, int mediaNo, int list)
{
    // Without settings the shares are 0. A list other than always or event gets the motion share,
    // so callers should pass just these three kinds.
    if (!c)
        return 0;
    if (mediaNo == MEDIA_SD)
        return list == POI_ALWAYS ? c->sd_mem_always_ratio
                                  : list == POI_EVENT ? c->sd_mem_event_ratio : c->sd_mem_motion_ratio;
    return list == POI_ALWAYS ? c->sd2_mem_always_ratio
                              : list == POI_EVENT ? c->sd2_mem_event_ratio : c->sd2_mem_motion_ratio;
}

// Shares of a card. Event clips that are filed on the SD card (no microSD card
// in use) never get a share of 0 from the built-in default: the two-slot
// layout's default gives them 0 on the SD card, which would delete every
// event clip as soon as it is filed. They then get the one-slot layout's
// 10 %, taken from the always and motion shares in proportion. Shares the
// user chose are kept as they are.
void card_ratios(int mediaNo, uint32_t r[POI_MAX])
{
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    const CONFIG_DATA *c = zv_settings_snapshot(storage_config(), &snap);
    for (int l = POI_ALWAYS; l <= POI_MOT; ++l)
        r[l] = ratio_of(c, mediaNo, l);
    bool events_here = mediaNo == MEDIA_SD && !g_storage_info.microsd;
    bool builtin = r[POI_ALWAYS] == CFG_TWO_SLOT_ALWAYS && r[POI_EVENT] == CFG_TWO_SLOT_EVENT &&
                   r[POI_MOT] == CFG_TWO_SLOT_MOTION;
    if (events_here && builtin && !g_forfree) {
        const uint32_t ev = 10;
        uint32_t rest = r[POI_ALWAYS] + r[POI_MOT];
        // For shares of 70 and 30 the rest is 100, so they become 70 * 90 / 100 = 63 and 30 * 90 /
        // 100 = 27, which with 10 for events makes 100 again. Divisions round down, so the sum may
        // fall slightly short but not pass 100.
        if (rest + ev > 100 && rest > 0) {
            r[POI_ALWAYS] = r[POI_ALWAYS] * (100 - ev) / rest;
            r[POI_MOT] = r[POI_MOT] * (100 - ev) / rest;
        }
        r[POI_EVENT] = ev;
    }
}

void log_summary(const StorageMedia *m, int mediaNo)
{
    CBB_LOG("==========mediaNo(%d)=================\n\n", mediaNo);
    const char *names[] = {"[soi ALWYASSIZE  ]", "[soi EVENTSIZE   ]", "[soi MOTIONSIZE  ]", "[totalSpace DISKSIZE    ]",
                           "[RESERVED    ]",     "[ALWYASMAX   ]",     "[EVENTMAX    ]",     "[MOTIONMAX   ]",
                           "[LOGMAX      ]",     "[CUSTOMSIZE  ]"};
    // Takes the fixed part off again to show the space that StorageMgr_Init found in use outside
    // the ten folders; 0 while reserved has not been calculated.
    uint32_t custom = m->reserved > STORAGE_RESERVED_KB ? m->reserved - STORAGE_RESERVED_KB : 0;
    // Must stay in the same order and number as names, since one index walks both arrays.
    uint32_t values[] = {m->soi[POI_ALWAYS], m->soi[POI_EVENT],  m->soi[POI_MOT],   m->totalSpace,
                         m->reserved,         m->limit[POI_ALWAYS], m->limit[POI_EVENT], m->limit[POI_MOT],
                         m->limit[POI_LOG],   custom};
    for (int i = 0; i < 10; ++i)
        CBB_LOG("%s %10d\n\n", names[i], (int)values[i]);
    CBB_LOG("====================================\n\n");
}

void fill_media(StorageInfo *info, int mediaNo)
{
    StorageMedia *m = &info->media[mediaNo];
    m->mount_point = g_mount_point[mediaNo];
    m->device = g_part_device[mediaNo];
    for (int i = 0; i < POI_MAX; ++i) {
        // A path that is already set is kept, so a repeated start does not replace it with the
        // built-in one.
        if (!m->poi[i])
            m->poi[i] = g_poi_path[mediaNo][i];
        // Both must start at 0: num is added to during the scan, and a zero total keeps
        // StorageDeleteSrv from deleting when the card turns out not to be mounted.
        m->soi[i] = 0;
        m->num[i] = 0;
        // The limits of the pool lists keep their values; StorageCalcLimits does not set them
        // either.
        if (i <= POI_MOT)
            m->limit[i] = 0;
    }
    // card_ratios and StorageMgrGetDirPath read this flag. SD card limits calculated before it is
    // set still treat event clips as filed on the SD card.
    if (mediaNo == MEDIA_MICROSD)
        info->microsd = 1;
}

// Scans the ten folders; returns the sum of their totals in KB.
uint32_t scan_folders(StorageInfo *info, int mediaNo)
{
    StorageMedia *m = &info->media[mediaNo];
    uint32_t sum = 0;
    for (int i = 0; i < POI_MAX; ++i) {
        // Returns bytes and adds the number of files to num. Folders found without content are
        // removed on the way.
        int64_t bytes = DiskGetDirTotalSize(m->poi[i], mediaNo, &m->num[i]);
        m->soi[i] = (uint32_t)(bytes / 1024);
        sum += m->soi[i];
        // The test is on whole KB, so a folder whose files come to less than 1024 bytes is handled
        // as empty.
        if (m->soi[i] != 0) {
            if (mediaNo == MEDIA_SD)
                CBB_LOG("pInfo->poi[%d] = %s mediaNo[%d]\n", i, m->poi[i], mediaNo);
            StorageMgrCreateFileList(m->poi[i], info, i, mediaNo);
        } else {
            // A list counts exactly the files its total counts: an empty
            // folder's list is emptied too.
            replace_list(m, i, NodeChain());
        }
    }
    return sum;
}

// Fsck of a card's device, only while it is not mounted: a check of a
// mounted card that is being written would damage it.
void check_card_fs(int mediaNo)
{
    // 0 and 1 both mean mounted, so a read-only mount blocks the check too.
    if (DiskIsMountedRW(g_mount_point[mediaNo]) >= 0) {
        CBB_LOG("card %d is mounted: no file-system check while it is in use\n", mediaNo);
        return;
    }
    // The check can run long, so the watchdog is fed right before and right after it.
    WdtKeepAliveIfOpen();
    jxtr_system(("fsck.vfat  -awv " + board_arg(g_part_device[mediaNo])).c_str());
    WdtKeepAliveIfOpen();
}

} // namespace

uint32_t StorageFileKB(uint64_t size)
{
    if (g_exfat) {
        // Going through uint32_t keeps a value with the top bit set from turning into a huge
        // 64-bit number. A cluster size of 0 falls through to plain rounding.
        uint64_t c = (uint64_t)(uint32_t)g_clustersize.load();
        // Counts whole clusters and adds one when the size is an exact multiple. With 32768-byte
        // clusters, 100000 bytes take 4 clusters or 128 KB, and 65536 bytes count as 3 clusters or
        // 96 KB.
        if (c)
            return (uint32_t)(c * ((size + c) / c) / 1024);
    }
    // Rounds up to whole KB: 1025 bytes count as 2, and an empty file as 0.
    return (uint32_t)((size + 1023) / 1024);
}

void StorageCalcLimits(StorageInfo *info, int mediaNo)
{
    StorageMedia *m = &info->media[mediaNo];
    // One percent of the space that may be shared out. reserved must not exceed totalSpace, as the
    // subtraction is unsigned. 31000000 KB with 1000000 reserved gives a unit of 300000, so a
    // share of 70 allows 21000000 KB.
    uint32_t unit = (m->totalSpace - m->reserved) / 100;
    uint32_t r[POI_MAX] = {0};
    card_ratios(mediaNo, r);
    m->limit[POI_ALWAYS] = r[POI_ALWAYS] * unit;
    m->limit[POI_EVENT] = r[POI_EVENT] * unit;
    m->limit[POI_MOT] = r[POI_MOT] * unit;
    // The log folder has a fixed limit and takes no part in the shares.
    m->limit[POI_LOG] = LOGMAX;
}

int StorageMgr_Init(StorageInfo *info, int mediaNo)
{
    CBB_LOG("\n");
    if (!info || !valid_media(mediaNo))
        return -1;
    info->header_word = 0;
    WdtKeepAliveIfOpen();
    fill_media(info, mediaNo);
    StorageMedia *m = &info->media[mediaNo];
    m->totalSpace = DiskGetTotalSize(m->mount_point);
    CBB_LOG("totalSpace = %d\n", (int)m->totalSpace);
    // A size of 0 means the card is not mounted or could not be queried. Scan and limits are then
    // skipped, and the totals set to 0 by fill_media leave nothing to trim.
    if (m->totalSpace != 0) {
        // The scan comes before the free-space query because it may remove empty folders, which
        // changes the free space.
        uint32_t sum = scan_folders(info, mediaNo);
        m->freeSpace = DiskGetFreeSize(m->mount_point);
        // What is neither in the ten folders nor free belongs to other files or the file system.
        // With 30000000 total, 20000000 scanned and 9000000 free, 1000000 KB are added to the
        // reserve and kept out of the shares.
        uint32_t custom = m->totalSpace - sum - m->freeSpace;
        CBB_LOG("memtype = %d customSpace=%d freeSpace=%d\n", m->memtype, (int)custom, (int)m->freeSpace);
        m->reserved = custom + STORAGE_RESERVED_KB;
        StorageCalcLimits(info, mediaNo);
        // Judges the space clips could ever use, their present size plus the free space, so a card
        // full of clips does not ask for a format but one full of other files does.
        if (sum + m->freeSpace <= STORAGE_MIN_NEED_SPACE - 1) {
            printf("(%d)Remain Space = %dGB... Need format <- STORAGE_MIN_NEED_SPACE(%d)\n", mediaNo,
                   (int)((sum + m->freeSpace) / 1000000), (int)STORAGE_MIN_NEED_SPACE);
            m->state = DISK_STATE_NEED_FORMAT;
        }
    }
    WdtKeepAliveIfOpen();
    // A card waiting for a format is not trimmed. Without a storage task StorageDeleteSrv stops at
    // its first delete attempt.
    if (m->state != DISK_STATE_NEED_FORMAT)
        StorageDeleteSrv(g_storage_task.load(), mediaNo);
    log_summary(m, mediaNo);
    WdtKeepAliveIfOpen();
    if (g_forfree)
        StorageMgrCheckPools(info, mediaNo);
    return 0;
}

int StorageMgrCreateFileList(const char *path, StorageInfo *info, int list, int mediaNo)
{
    if (!info || !path || !valid_list(list) || !valid_media(mediaNo))
        return -1;
    // In folder mode, loose files are moved into day folders first unless the marker file exists.
    // The listing below must come afterwards, or it would record paths that the move has made
    // invalid.
    if (g_folder_mode && !storage_exists("/mnt/mmc/arrangeok.bin")) {
        CBB_LOG("%d Not Found !!\n\n", list);
        StorageMgrCreateDir(path);
    }
    std::vector<Entry> entries = sorted_entries_with_size(board_path(path));
    CBB_LOG("nents=%d\n\n", (int)entries.size());
    NodeChain chain;
    // A folder is replaced by its files at the place where its name sorts, so the order of the
    // list is kept across folders.
    for (const Entry &e : entries) {
        WdtKeepAliveIfOpen();
        std::string file = std::string(path) + "/" + e.name;
        if (e.dir)
            append_day_folder(&chain, file);
        else
            chain.append(new_node(file.c_str(), e.size));
    }
    // The chain is complete before it is swapped in, so other threads see the old list or the new
    // one. The total in soi is not changed here; scan_folders sets it beforehand.
    replace_list(&info->media[mediaNo], list, chain);
    return 0;
}

int StorageMgrCreateDir(const char *path)
{
    if (!path)
        return 0;
    // Names are collected before the first move, so the folder does not change while it is being
    // read.
    std::vector<std::string> names = sorted_entries(board_path(path));
    CBB_LOG("nents=%d\n\n", (int)names.size());
    for (const std::string &name : names) {
        WdtKeepAliveIfOpen();
        std::string file = board_path(std::string(path) + "/" + name);
        struct stat st;
        // The day is the eight characters after the first underscore: in "REC_20240131_120000.avi"
        // us is 3, the name needs at least 12 characters, and the folder is "20240131". Their
        // number is checked, not that they are digits.
        size_t us = name.find('_');
        if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || us == std::string::npos ||
            name.size() < us + 9)
            continue;
        std::string day = board_path(std::string(path) + "/" + name.substr(us + 1, 8));
        // The result is not needed: the folder usually exists from the file before, and if it
        // could not be made, the rename below fails and is logged.
        mkdir(day.c_str(), 0777);
        // A card's file names are outside input: moved with rename(), never a shell.
        if (rename(file.c_str(), (day + "/" + name).c_str()) != 0)
            CBB_ERR("storage_tsk", "cannot move %s: %s\n", name.c_str(), strerror(errno));
        storage_wait_us(100);
    }
    return 0;
}

// Returns bytes, including subfolders at any depth. count is added to and not reset, so the
// recursion can share it and the caller must set it to 0 first. A null path or a folder that
// cannot be opened gives 0.
int64_t DiskGetDirTotalSize(const char *path, int mediaNo, int32_t *count)
{
    (void)mediaNo;
    if (!path)
        return 0;
    CBB_LOG("path:%s\n\n", path);
    std::string host = board_path(path);
    DIR *d = opendir(host.c_str());
    if (!d)
        return 0;
    int64_t total = 0;
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        // Feeds the watchdog at the first entry and at every hundredth after it, since a full
        // folder can take long to scan.
        if (n % 100 == 0) {
            WdtKeepAliveIfOpen();
            fputs("--------++++\n", stderr);
        }
        // Links are not followed, so a link is neither a file nor a folder here and adds nothing.
        struct stat st;
        // Looked up in the open folder: no path walked again from the root.
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode)) {
                // On exFAT the size is taken in whole clusters, as StorageMgrAddList does, so
                // scanned and added clips weigh the same.
                total += g_exfat ? (int64_t)StorageFileKB((uint64_t)st.st_size) * 1024 : (int64_t)st.st_size;
                if (count)
                    ++*count;
            } else if (S_ISDIR(st.st_mode) && strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                std::string sub = std::string(path) + "/" + e->d_name;
                int64_t t = DiskGetDirTotalSize(sub.c_str(), mediaNo, count);
                total += t;
                // 0 can also mean a folder of zero-length files or one that could not be opened;
                // rmdir refuses a folder that still has entries, so those stay.
                if (t == 0)
                    rmdir((host + "/" + e->d_name).c_str()); // empty day folders disappear
            }
        }
        storage_scan_pause(n++);
    }
    closedir(d);
    CBB_LOG("tSize=%lld total_size=%lld\n\n", (long long)total, (long long)total);
    return total;
}

int StorageRatioSetting(int mediaNo)
{
    StorageInfo *info = StorageMgr_GetInfo();
    if (!info || !valid_media(mediaNo))
        return -1;
    StorageMedia *m = &info->media[mediaNo];
    // Applies changed shares to the limits without deleting anything; a kind that is now over its
    // share is trimmed by the next StorageDeleteSrv.
    StorageCalcLimits(info, mediaNo);
    CBB_LOG("==================================\n\n");
    CBB_LOG("[DISKSIZE ] %10d\n\n", (int)m->totalSpace);
    CBB_LOG("[RESERVED ] %10d\n\n", (int)m->reserved);
    CBB_LOG("[ALWYASMAX   ] %10d\n\n", (int)m->limit[POI_ALWAYS]);
    CBB_LOG("[EVENTMAX ] %10d\n\n", (int)m->limit[POI_EVENT]);
    CBB_LOG("[MOTIONMAX ] %10d\n\n", (int)m->limit[POI_MOT]);
    CBB_LOG("[LOGMAX ] %10d\n\n", (int)m->limit[POI_LOG]);
    CBB_LOG("soi[POI_ALWAYSF ] %10d\n\n", (int)m->soi[POI_ALWAYSF]);
    CBB_LOG("soi[POI_ALWAYSR ] %10d\n\n", (int)m->soi[POI_ALWAYSR]);
    CBB_LOG("==================================\n\n");
    return 0;
}

// Returns the list's total in KB whether or not the clip was added, so the value alone does not
// show success. Bad arguments give 0 and a missing task gives -1.
int StorageMgrAddList(CbbTask *task, int list, const char *path, int mediaNo)
{
    if (!task)
        return -1;
    if (!path || !valid_list(list) || !valid_media(mediaNo))
        return 0;
    StorageMedia *m = &g_storage_info.media[mediaNo];
    struct stat st;
    if (stat(board_path(path).c_str(), &st) != 0)
        return (int)m->soi[list];
    // Very small clips are deleted instead of listed. In format-free mode they stay, because the
    // number of files on the card has to match the planned counts.
    if ((uint64_t)st.st_size < STORAGE_MIN_CLIP_SIZE && !g_forfree) {
        unlink(board_path(path).c_str());
        CBB_LOG("delete!! because small size: %s filesize=%d(%d)  return size(%d) \n\n", path, (int)st.st_size,
                (int)STORAGE_MIN_CLIP_SIZE, (int)m->soi[list]);
        return (int)m->soi[list];
    }
    STORAGE_LIST *node = new_node(path, (uint64_t)st.st_size);
    if (!node)
        return (int)m->soi[list];
    int locked = storage_list_lock();
    // Works on a copy of both ends and writes them back, which covers the empty list, where head
    // and tail both become the new node.
    NodeChain chain{m->pHead[list], m->pTail[list]};
    chain.append(node);
    m->pHead[list] = chain.head;
    m->pTail[list] = chain.tail;
    uint32_t kb = StorageFileKB((uint64_t)st.st_size);
    // Adds the same figure that StorageMgrDeletList later takes off for this size.
    m->soi[list] += kb;
    CBB_LOG("Add file(disk:%d)rectype(%d) (%s - %dKB)\n", mediaNo, list, path, (int)kb);
    CBB_LOG("size(%d) sb.st_size(%d) \n", (int)m->soi[list], (int)st.st_size);
    storage_znt_notice(ZNTSERVER_ADD_FILE, path, (int64_t)st.st_size, list);
    if (locked)
        storage_list_unlock();
    return (int)m->soi[list];
}

// Unlinks a node from its list wherever it is (the head in the normal case).
void storage_unlink_node(StorageMedia *m, int list, STORAGE_LIST *node)
{
    STORAGE_LIST *prev = nullptr;
    // Nodes are compared by address. If the node is no longer in the list, nothing is changed or
    // freed.
    for (STORAGE_LIST *n = m->pHead[list]; n; prev = n, n = n->next) {
        if (n != node)
            continue;
        (prev ? prev->next : m->pHead[list]) = n->next;
        // Removing the last node moves the tail back to the one before it, or to null when the
        // list is now empty; otherwise the next append would write to freed memory.
        if (m->pTail[list] == n)
            m->pTail[list] = prev;
        free(n);
        return;
    }
}

// Deletes the oldest clip of a list in three steps: copy the head under the mutex, do the slow
// file work without it, then take the mutex again to unlink the node. Returns the remaining total
// in KB, 0 for bad arguments or an empty list, and -1 without a task.
int StorageMgrDeletList(CbbTask *task, int list, int mediaNo)
{
    if (!task)
        return -1;
    if (!valid_list(list) || !valid_media(mediaNo))
        return 0;
    StorageMedia *m = &g_storage_info.media[mediaNo];
    int locked = storage_list_lock();
    STORAGE_LIST *head = m->pHead[list];
    // The file work uses this copy, since the node may be freed by another thread once the mutex
    // is released.
    STORAGE_LIST copy;
    if (head)
        copy = *head;
    if (locked)
        storage_list_unlock();
    if (!head)
        return 0;
    CBB_LOG("pHead->name=%s size=%d rec_type=%d\n\n", copy.name, (int)copy.size, list);
    std::string host = board_path(copy.name);
    uint32_t kb = StorageFileKB(copy.size);
    if (access(host.c_str(), F_OK) != 0) {
        check_card_fs(mediaNo);
        CBB_LOG("---------------error file --> remove_head but Not delete !!\n");
        // Its size was counted when it was listed: take it off, or the kind
        // would count a clip that is gone and delete one more than needed.
        m->soi[list] = sub_kb(m->soi[list], kb);
    } else {
        CBB_LOG("delete file(disk:%d)rectype:%d (%s - %dKB)\n", mediaNo, list, copy.name, (int)kb);
        // A failed delete is tried once more after the check, which does nothing while the card is
        // mounted. The entry is dropped either way, so a file that cannot be removed does not hold
        // up the trimming loop.
        if (unlink(host.c_str()) != 0) {
            check_card_fs(mediaNo);
            CBB_LOG("fsck.vfat  -awv\n");
            unlink(host.c_str());
        }
        m->soi[list] = sub_kb(m->soi[list], kb);
        storage_znt_notice(ZNTSERVER_REMOVE_FILE, copy.name, (int64_t)copy.size, list);
        RemoveNandList(copy.name, list);
        std::string folder(copy.name);
        // Cuts the path at its last slash, which gives the clip's day folder. isEmptyDir answers 0
        // outside folder mode, so the fixed clip folders are not removed then.
        folder = folder.substr(0, folder.rfind('/'));
        if (isEmptyDir(folder.c_str())) {
            CBB_LOG("delete folder %s\n\n", folder.c_str());
            rmdir(board_path(folder).c_str());
        }
    }
    locked = storage_list_lock();
    // head serves just as an address to look for, because new clips or another removal may have
    // changed the list in the meantime.
    storage_unlink_node(m, list, head);
    if (locked)
        storage_list_unlock();
    return (int)m->soi[list];
}

int StorageDeleteSrv(CbbTask *task, int mediaNo)
{
    // In format-free mode files are reused rather than deleted, so nothing is trimmed.
    if (g_forfree || !valid_media(mediaNo))
        return 0;
    StorageMedia *m = &g_storage_info.media[mediaNo];
    int deleted = 0;
    for (int list = 0; list < POI_MAX; ++list) {
        // The head test ends the loop when a list is empty but its total still exceeds the limit.
        // With a limit of 21000000 KB, a total of 21400000 and clips of 215040 KB, two deletions
        // bring it to 20969920.
        while (m->soi[list] > m->limit[list] && m->pHead[list]) {
            CBB_LOG("current size(%d:%d) :[ %d ] \n", mediaNo, list, (int)m->soi[list]);
            CBB_LOG("limit size(%d:%d) :[ %d ] \n", mediaNo, list, (int)m->limit[list]);
            WdtKeepAliveIfOpen();
            storage_wait_ms(1);
            // A negative result means no task, which would not change by trying again.
            if (StorageMgrDeletList(task, list, mediaNo) < 0)
                return deleted;
            ++deleted;
        }
    }
    return deleted;
}

// Returns 1 when the folder holds no regular file; subfolders and links do not count, so rmdir may
// still refuse it. A folder that cannot be opened gives 0 and is left alone.
int isEmptyDir(const char *path)
{
    if (!g_folder_mode || !path)
        return 0;
    std::string host = board_path(path);
    DIR *d = opendir(host.c_str());
    if (!d) {
        CBB_LOG("1 return 0 \n\n");
        return 0;
    }
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        if (n % 200 == 0) {
            WdtKeepAliveIfOpen();
            fputs("--------++++\n", stderr);
        }
        struct stat st;
        if (lstat((host + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            closedir(d);
            CBB_LOG("2 return 0\n\n");
            return 0;
        }
        storage_scan_pause(n++);
    }
    closedir(d);
    CBB_LOG("return 1 \n\n");
    return 1;
}

// ---- accessors --------------------------------------------------------------

int StorageMgrGetDirPath(int list, char *out)
{
    // Needs the mutex, so it returns 0 without a storage task. out must have room for the longest
    // folder path, as no size is passed.
    if (!out || !valid_list(list) || !storage_list_lock())
        return 0;
    // Event clips go to the microSD card when one is in use; the other kinds stay on the SD card.
    int card = (list == POI_EVENT && g_storage_info.microsd) ? MEDIA_MICROSD : MEDIA_SD;
    const char *dir = g_storage_info.media[card].poi[list];
    // The built-in path stands in until fill_media has set the folder pointers.
    strcpy(out, dir ? dir : g_poi_path[card][list]);
    storage_list_unlock();
    return 1;
}

int StorageMgrGetDiskState(int mediaNo)
{
    if (!g_storage_task.load() || !valid_media(mediaNo))
        return DISK_STATE_NO_STORAGE;
    return g_storage_info.media[mediaNo].state;
}

int StorageMgrSetDiskState(int state, int mediaNo)
{
    // Returns 1 when the state was stored and 0 when the task, the card number or the mutex is
    // missing.
    if (!g_storage_task.load() || !valid_media(mediaNo) || !storage_list_lock())
        return 0;
    g_storage_info.media[mediaNo].state = state;
    storage_list_unlock();
    return 1;
}

uint32_t StorageMgrListTotal(int list, int mediaNo)
{
    if (!valid_list(list) || !valid_media(mediaNo))
        return 0;
    uint32_t kb = 0;
    int locked = storage_list_lock();
    // Adds up the nodes afresh instead of using soi. Off exFAT each file is rounded up by itself,
    // so the result can exceed a scanned total: three files of 1500 bytes give 6 KB here but 4500
    // / 1024 = 4 in the scan.
    for (STORAGE_LIST *n = g_storage_info.media[mediaNo].pHead[list]; n; n = n->next)
        kb += StorageFileKB(n->size);
    if (locked)
        storage_list_unlock();
    return kb;
}

int StorageMgrFreeList(int list, int mediaNo)
{
    if (!valid_list(list) || !valid_media(mediaNo))
        return -1;
    // Empties the list but leaves its total in soi and the files on the card as they are.
    replace_list(&g_storage_info.media[mediaNo], list, NodeChain());
    return 0;
}

void StorageMgrDumpList(int list, int mediaNo)
{
    if (!valid_list(list) || !valid_media(mediaNo))
        return;
    int i = 0;
    for (STORAGE_LIST *n = g_storage_info.media[mediaNo].pHead[list]; n; n = n->next)
        CBB_LOG("name[%d][%s]\n", i++, n->name);
}

int StorageMgrMakeDayDir(char *path, int size)
{
    if (!path || size <= 0)
        return -1;
    JxLocalTime t;
    jxtr_get_localtime(&t);
    size_t len = strlen(path);
    // Appends nine characters such as "/20240131" to the caller's path. A path of 16 characters
    // needs a size of at least 26 with the terminator; at 25 the call fails and leaves a cut name
    // in the buffer.
    if (snprintf(path + len, (size_t)size - len, "/%04d%02d%02d", t.year, t.month, t.day) >= size - (int)len)
        return -1;
    // An existing folder counts as success, since later calls on the same day find it already
    // made.
    return mkdir(board_path(path).c_str(), 0777) == 0 || errno == EEXIST ? 0 : -1;
}

int StorageMgrAppendDummyList(const char *name)
{
    if (!name)
        return -1;
    FILE *f = fopen(board_path("/mnt/nand/dummylist.txt").c_str(), "a");
    if (!f)
        return -1;
    // The terminator is written too, so a zero byte separates the names in the file.
    fwrite(name, 1, strlen(name) + 1, f);
    // fflush hands the buffered data to the kernel and fdatasync then puts it on the storage; in
    // the other order the name could be lost when power fails.
    fflush(f);
    fdatasync(fileno(f));
    fclose(f);
    return 0;
}
