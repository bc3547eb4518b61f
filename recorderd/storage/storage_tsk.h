// The storage manager: its task and commands, the clip lists of both cards
// with their shares and the deletion of the oldest clips, the card checks,
// mounting and formatting, the disk helpers, the NAND copy of the clip lists,
// and the format-free sizes, request file and file choice.
#pragma once
#include "cbb_task.h"

#include <atomic>
#include <cstdint>

struct CbbContext;

// ---- commands of StorageMgrTask ---------------------------------------------

enum STR_CMD { STR_CMD_ADD_FILE = 0, STR_CMD_IF_CTRL = 1, STR_CMD_NOTI = 2, STR_CMD_MAKE_FILE = 3 };
enum STR_IF_MODE {
    STR_IF_MODE_SD_MOUNT = 1,
    STR_IF_MODE_SD_UMOUNT = 2,
    STR_IF_MODE_SD_FORMAT = 3,
    STR_IF_MODE_SD_QUERY = 4,
};
// Result word of the interface results sent back to CbbAppTask
// (CBB_IF_TYPE_*_RESULT of cbbapp.h).
enum { STR_IF_RESULT_OK = 1, STR_IF_RESULT_FAIL = 2 };

enum { STORAGE_PATH_SIZE = 256 };

// Payload of every storage command (allocated by the sender, posted with the
// free-payload flag, freed by the task).
struct StorageParam {
    int32_t rec_type;            // clip kind: 1 always, 2 event, 3 motion
    char name[STORAGE_PATH_SIZE]; // full path of a clip (or the buffer of STR_CMD_MAKE_FILE)
    int32_t mode;                // STR_IF_MODE of STR_CMD_IF_CTRL
    int32_t ch;                  // recording channel 0..3 of STR_CMD_MAKE_FILE
    int32_t value;               // notice of STR_CMD_NOTI (1 = stop)
};

// Task entry of the task table (returns the status word as its pointer).
void *StorageMgrTask(void *task);
// The task's work: -6 no task record, -5 no storage record, else the status
// of its last wait once its stop flag is set.
int StorageMgrTaskRun(CbbTask *task);
// Makes the task the storage task (list mutex, task lock); done by the task
// at its start, and by tests that drive the lists without the thread.
int StorageMgr_Attach(CbbTask *task);
// Frees every list, clears the storage record and forgets the storage task
// (a fresh start for tests and benchmarks).
void StorageMgr_Reset(void);

// Posting functions: 0, or -1 (no memory, no storage task, full ring).
// The channel of storage_send_add_file is not used.
int storage_send_add_file(const char *path, int rec_type, int ch = 0);
int storage_add_new_file_direct(const char *path, int rec_type);
int storage_send_if_msg(int mode);
int storage_send_noti_msg(int value);
int storage_send_make_file(int rec_type, int ch, const char *path);

// ---- clip lists, shares and deletion -----------------------------------------

enum POI_INDEX {
    POI_LOG = 0,
    POI_ALWAYS = 1,
    POI_EVENT = 2,
    POI_MOT = 3,
    POI_ALWAYSF = 4,
    POI_ALWAYSR = 5,
    POI_MOTF = 6,
    POI_MOTR = 7,
    POI_EVENTF = 8,
    POI_EVENTR = 9,
    POI_MAX = 10,
};
enum { MEDIA_SD = 0, MEDIA_MICROSD = 1, MEDIA_MAX = 2 };
enum DISK_STATE {
    DISK_STATE_NORMAL = 0,
    DISK_STATE_CHECKING = 3,
    DISK_STATE_FORMATTING = 4,
    DISK_STATE_CHECKED = 5,
    DISK_STATE_NEED_FORMAT = 6,
    DISK_STATE_NO_STORAGE = 7,
};
enum : uint32_t {
    LOGMAX = 16384,                   // KB
    STORAGE_RESERVED_KB = 1048576,    // 1 GiB kept free
    STORAGE_MIN_NEED_SPACE = 2000000, // KB of clips and free space below which a card needs a format
    STORAGE_MIN_CLIP_SIZE = 1048576,  // bytes; smaller clips are deleted on arrival
};
enum { STORAGE_NAME_SIZE = 260 };

// One file of a list (oldest first).
struct STORAGE_LIST {
    STORAGE_LIST *next;
    char name[STORAGE_NAME_SIZE];
    uint32_t size; // bytes (low 32 bits) when the node was made
};

// One card.
struct StorageMedia {
    int32_t memtype;
    const char *mount_point;
    const char *device;
    const char *poi[POI_MAX];
    std::atomic<int32_t> state;
    std::atomic<uint32_t> totalSpace; // KB
    std::atomic<uint32_t> freeSpace;  // KB at the last scan
    std::atomic<uint32_t> reserved;   // KB kept out of the shares
    std::atomic<uint32_t> soi[POI_MAX];   // KB per list
    std::atomic<uint32_t> limit[POI_MAX]; // KB per list: LOGMAX, ALWYASMAX, EVENTMAX, MOTIONMAX, then 0
    int32_t num[POI_MAX];             // files found by the last scan
    STORAGE_LIST *pHead[POI_MAX];
    STORAGE_LIST *pTail[POI_MAX];
};

// The storage record (one per daemon).
struct StorageInfo {
    PauseObj *pause;
    StartBarrier *barrier;
    int32_t header_word;
    StorageMedia media[MEDIA_MAX];
    std::atomic<int32_t> microsd; // set when the microSD card's block is set up; event clips then go there
    uint8_t flag_byte;
    int32_t word;
};

// The storage record while there is a storage task, else null.
StorageInfo *StorageMgr_GetInfo(void);
// KB that a file of size bytes counts for (cluster-rounded on exFAT).
uint32_t StorageFileKB(uint64_t size);
// The limits of a card from its sizes and shares (ALWYASMAX, EVENTMAX,
// MOTIONMAX, LOGMAX); used by StorageMgr_Init and StorageRatioSetting.
void StorageCalcLimits(StorageInfo *info, int mediaNo);

int StorageMgr_Init(StorageInfo *info, int mediaNo);
int StorageMgrCreateFileList(const char *path, StorageInfo *info, int list, int mediaNo);
int StorageMgrCreateDir(const char *path);
int64_t DiskGetDirTotalSize(const char *path, int mediaNo, int32_t *count);
int StorageRatioSetting(int mediaNo);
int StorageMgrAddList(CbbTask *task, int list, const char *path, int mediaNo);
int StorageMgrDeletList(CbbTask *task, int list, int mediaNo);
int StorageDeleteSrv(CbbTask *task, int mediaNo);
int isEmptyDir(const char *path);

int StorageMgrGetDirPath(int list, char *out);
int StorageMgrGetDiskState(int mediaNo);
int StorageMgrSetDiskState(int state, int mediaNo);

// Kept for service use: the total of a list's nodes in KB, freeing one list,
// a dump of a list, a day folder of today under a path, and the dummy-name list.
uint32_t StorageMgrListTotal(int list, int mediaNo);
int StorageMgrFreeList(int list, int mediaNo);
void StorageMgrDumpList(int list, int mediaNo);
int StorageMgrMakeDayDir(char *path, int size);
int StorageMgrAppendDummyList(const char *name);

// NAND copy of the clip lists (while the list feature is on).
enum { NAND_LIST_BUF_SIZE = 196608 };
int LoadNandLists(void);
int AddNandList(const char *path, int list);
int RemoveNandList(const char *path, int list);
int SaveNandListFileFromBuf(int list);
int DeleteNandListsOnRequest(void);
int CopyNandListsToSD(void);
int DetectDeletionFile(int list);
// Write state of the NAND copy: 0 none yet, 1 write all, 2 write the changed file.
extern std::atomic<int> g_nand_list_state;

// ---- card checks, mounting and formatting -------------------------------------

extern const char *const g_mount_point[MEDIA_MAX]; // "/mnt/mmc", "/mnt/mmc2"
extern const char *const g_part_device[MEDIA_MAX]; // "/dev/mmcblk0p1", "/dev/mmcblk1p1"
extern const char *const g_disk_device[MEDIA_MAX]; // "/dev/mmcblk0", "/dev/mmcblk1"

extern std::atomic<int> g_mmcremoved[MEDIA_MAX]; // card-detect level, 1 = slot empty
extern std::atomic<int> g_mmc_insert[MEDIA_MAX];
// The card check ended without a mounted SD card.
extern std::atomic<int> g_sdcard_not_mounted;
extern std::atomic<int> g_cur_mount[MEDIA_MAX];  // cards the storage manager sets up, -1 none
extern std::atomic<int> g_mount_rw[MEDIA_MAX];   // 1 rw, 0 ro, -1 not mounted
extern std::atomic<int> g_disk_size_kb[MEDIA_MAX]; // from /proc/partitions
extern std::atomic<int> g_format_sd_type;        // run-time format target: 1 SD, 2 microSD, 3 both
extern std::atomic<int> format_prompt_state;     // 0 idle, 1 waiting for the key, 2 formatting
extern std::atomic<int> format_fs_choice;        // 0 vfat, 1 exFAT
extern std::atomic<int> g_exfat_marker;          // what the file-system marker said at start
extern std::atomic<int> g_card_missing;          // the start-up check waits for a card

// File-system type at start-up: beExFat, then the model's exFAT support.
int beExFat(void);
int storage_select_fs(void);
// The format flag read from NAND (jxtr_get_formatflag, when not -1).
void storage_apply_format_flag(int flag);
const char *storage_fs_type(void);

int check_sdcard(CbbContext *ctx);
int check_sdcard_body(CbbContext *ctx, int card, int second);
int sdcard_formatFirst(const char *device, int card, int second);
int sdcard_mount_loadconfig(CbbContext *ctx, int card, int second);
int Disk_ckeck(const char *mount_point);
int Disk_format(const char *mount_point);
int do_format(void);
int is_mount(int card);
int do_mount_body(int card);
int reMount(const char *mount_point, const char *device);

uint32_t DiskGetTotalSize(const char *mount_point);
uint32_t DiskGetFreeSize(const char *mount_point);
int64_t jxtr_get_sdSize(const char *device);
int jxtr_check_directory(const char *parent, const char *name);
int DiskManagerFindDevice(char *out, int card);
int DiskManagerGetSizeGB(int card);
int DiskManagerGetClusterSize(const char *device);
int exfatDiskManagerGetClusterSize(const char *device);
int DiskIsMountedRW(const char *mount_point);
int is_file_present(const char *path);
int SetExfatMarker(int on);

// ---- format-free sizes, request file and file choice ---------------------------

extern std::atomic<int> AlwaysFNum, AlwaysRNum, MotionFNum, MotionRNum, EventFNum, EventRNum;
extern std::atomic<int> g_AlwaysSizeK, g_MotionSizeK, g_EventSizeK;
// File sizes in bytes, per kind (always, event, motion) and camera (front, rear).
enum { FF_ALWAYS = 0, FF_EVENT = 1, FF_MOTION = 2, FF_KINDS = 3 };
extern std::atomic<int> g_ff_file_size[FF_KINDS][2];

int setConfigForFormatFree(int card);
int WriteForFreeFile(int to_card, int sd, int microsd);
int WriteForFreeFileByTarget(int file_type, int target);
// Format-free mode: puts the path of the file the recording takes into path
// (path_size bytes); names that do not fit are skipped.
int StorageMgrGetList(int rec_type, int ch, char *path, size_t path_size);
// The pool check at the end of StorageMgr_Init (format-free mode).
void StorageMgrCheckPools(StorageInfo *info, int mediaNo);

// ---- waits and reboots (replaceable by tests) -----------------------------------

struct StorageHooks {
    void (*sleep_us)(unsigned us); // every wait of the storage code
    void (*reboot)(void);          // the reboots (NAND unmount and reboot, ToReboot)
    void (*notice)(int cmd, const void *item, int length); // after each zntserver notice
};
// Null restores the board's own behaviour.
void storage_set_hooks(const StorageHooks *hooks);
