// StorageMgrTask: mounts the SD card, creates the clip folders, builds the
// clip lists at start, then serves the storage commands that other tasks post.
#include "storage_tsk_int.h"

#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "devices.h"
#include "gui_notify.h"
#include "jx_utils.h"

#include "platform/board_path.h"
#include "platform/sdcard.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Null until StorageMgr_Attach; StorageMgr_GetInfo uses it to tell whether the storage state may
// be used.
std::atomic<CbbTask *> g_storage_task{nullptr};
std::atomic<SemHandl_t> g_storage_list_lock{nullptr};
StorageInfo g_storage_info;

namespace {

// While null, the real sleep or reboot call is made. The notice hook does not replace anything: it
// is called in addition to the normal notice.
std::atomic<void (*)(unsigned)> g_sleep_hook{nullptr};
std::atomic<void (*)(void)> g_reboot_hook{nullptr};
std::atomic<void (*)(int, const void *, int)> g_notice_hook{nullptr};

// ---- posting ------------------------------------------------------------------

int post_param(int cmd, StorageParam *p)
{
    // The posting functions do not free p after this call: it goes into the queue with the
    // message, and msg_loop releases that with FreeMessage.
    return PostMessage(g_storage_task.load(), (uint16_t)cmd, p, TASK_MSG_OWN_DATA);
}

// Zeroed memory means that fields a command does not use read as 0.
StorageParam *new_param(void) { return static_cast<StorageParam *>(calloc(1, sizeof(StorageParam))); }

// Model 13 files motion clips as always clips.
int model_kind(int rec_type) { return (g_ModelName == 13 && rec_type == POI_MOT) ? POI_ALWAYS : rec_type; }

// ---- command handlers -------------------------------------------------------

bool valid_clip_kind(int rec_type) { return rec_type >= 0 && rec_type < POI_MAX; }

int add_file_work(CbbTask *task, int rec_type, const char *name)
{
    // rec_type indexes the limit table below, so a kind outside 0 to POI_MAX - 1 must not get past
    // this point.
    if (!valid_clip_kind(rec_type) || !name) {
        CBB_ERR("storage_tsk", "bad clip kind %d\n", rec_type);
        return -1;
    }
    StorageInfo *info = StorageMgr_GetInfo();
    // Event clips belong to disk 1 when a microSD card is in use; other kinds, and event clips
    // without that card, go to disk 0.
    int disk = (rec_type == POI_EVENT && info && info->microsd) ? 1 : 0;
    CBB_LOG("STR_CMD_ADD_FILE disk(%d) \n", disk);
    uint32_t current = (uint32_t)StorageMgrAddList(task, rec_type, name, disk);
    CBB_LOG("msg_handler Param->name 1 :[%s]\n\n", name);
    // Without storage info the limit is the largest value, so the loop ends at its first test and
    // nothing is deleted.
    uint32_t limit = info ? info->media[disk].limit[rec_type].load() : UINT32_MAX;
    for (;;) {
        CBB_LOG("current size :[ %d ] \n", (int)current);
        CBB_LOG("limit size :[ %d ] \n", (int)limit);
        // Deletes clips until the kind fits its limit. With a limit of 100 and a size of 130,
        // deletions that bring it to 115 and then 95 take two rounds. Each round sleeps for about
        // a second, so the watchdog is fed before and after. With g_forfree the loop ends without
        // deleting.
        if (limit >= current || g_forfree)
            break;
        WdtKeepAliveIfOpen();
        storage_wait_ms(1);
        current = (uint32_t)StorageMgrDeletList(task, rec_type, disk);
        storage_wait_ms(1000);
        WdtKeepAliveIfOpen();
    }
    return 0;
}

int umount_sd_card(void)
{
    for (int i = 0; i < 5; ++i) {
        // Processes that still use the card are killed first, since they would keep the unmount
        // from working.
        jxtr_system(("fuser -k " + board_arg("/mnt/mmc") + "\n").c_str());
        // EINVAL means that the path is not a mount point, so the card is already unmounted and
        // this counts as success.
        if (plat_umount("/mnt/mmc") == 0 || errno == EINVAL)
            return 0;
        // printf may change errno, so it is kept for perror.
        int err = errno;
        printf("try umout %s -> %d\n", "/mnt/mmc", i);
        errno = err;
        perror("ERROR");
        sync();
        storage_wait_ms(1000);
    }
    return -1;
}

void handle_if_ctrl(int mode)
{
    int code = 0;
    switch (mode) {
    case STR_IF_MODE_SD_MOUNT:
        fputs("STR_IF_MODE_SD_MOUNT\n", stderr);
        // A card that is already mounted counts as success. The second card is tried only if its
        // block device exists and it is not mounted yet.
        code = is_mount(0) ? 0 : do_mount_body(0);
        if (storage_exists("/sys/block/mmcblk1/size") && !is_mount(1))
            code = do_mount_body(1);
        printf("[do_mount] ret=%d\n", code);
        cbbapp_send_cmd_if(CBB_IF_TYPE_MOUNT_RESULT, code == 0 ? STR_IF_RESULT_OK : STR_IF_RESULT_FAIL, nullptr, 0);
        break;
    case STR_IF_MODE_SD_UMOUNT:
        code = umount_sd_card();
        cbbapp_send_cmd_if(CBB_IF_TYPE_UMOUNT_RESULT, code == 0 ? STR_IF_RESULT_OK : STR_IF_RESULT_FAIL, nullptr, 0);
        break;
    case STR_IF_MODE_SD_FORMAT:
        code = do_format();
        fputs("do_format()\n", stderr);
        cbbapp_send_cmd_if(CBB_IF_TYPE_FORMAT_RESULT, code == 0 ? STR_IF_RESULT_OK : STR_IF_RESULT_FAIL, nullptr, 0);
        break;
    case STR_IF_MODE_SD_QUERY:
        cbbapp_send_cmd_if(CBB_IF_TYPE_CHECK_RESULT, STR_IF_RESULT_OK, nullptr, 0);
        break;
    default:
        CBB_LOG("Not Supported mode\n");
        break;
    }
}

void handle_message(CbbTask *task, TaskMsg *msg)
{
    StorageParam *p = static_cast<StorageParam *>(msg->data);
    if (!p)
        return;
    // Ends the text in any case, so the handlers can use the name as a C string even if a sender
    // filled the whole field.
    p->name[sizeof(p->name) - 1] = '\0';
    switch (msg->cmd) {
    case STR_CMD_ADD_FILE:
        add_file_work(task, p->rec_type, p->name);
        break;
    case STR_CMD_IF_CTRL:
        handle_if_ctrl(p->mode);
        break;
    case STR_CMD_NOTI:
        // The stop flag takes effect when msg_loop tests it again, after the rest of the current
        // batch has been handled.
        if (p->value == 1)
            task->stop.store(1);
        break;
    case STR_CMD_MAKE_FILE:
        CBB_LOG("STR_CMD_MAKE_FILE disk(%d) \n", 0);
        StorageMgrGetList(p->rec_type, p->ch, p->name, sizeof(p->name));
        break;
    default:
        break;
    }
}

int msg_loop(CbbTask *task)
{
    int last = 0;
    for (;;) {
        if (task->stop.load()) {
            CBB_LOG("Exit  Storage Manager Task (%s - %d)\n", task->name ? task->name : "", (int)task->stop.load());
            return last;
        }
        int n = GetMessageCount(task);
        if (n <= 0) {
            struct timespec dl;
            // The wait has a time limit so that a stop flag set without a signal, or a message
            // posted between the count and the wait, is still noticed after STORAGE_TASK_WAIT_MS
            // at the latest. The result of the last wait is what the loop returns.
            make_abs_deadline(&dl, STORAGE_TASK_WAIT_MS);
            pthread_mutex_lock(&task->wait_mutex);
            last = pthread_cond_timedwait(&task->wait_cond, &task->wait_mutex, &dl);
            pthread_mutex_unlock(&task->wait_mutex);
            continue;
        }
        CBB_LOG(" I Wake up - (msg %d)\n", n);
        // Handles the messages counted above; those that arrive meanwhile are left for the next
        // round, after the stop flag has been tested.
        for (int i = 0; i < n; ++i) {
            TaskMsg *msg = nullptr;
            if (ReceiveMessage(task, &msg) != 0)
                break;
            handle_message(task, msg);
            FreeMessage(msg);
        }
    }
}

// ---- start ----------------------------------------------------------------

void make_clip_folder(const char *board_dir)
{
    std::string host = storage_host(board_dir);
    if (access(host.c_str(), F_OK) != 0)
        mkdir(host.c_str(), 0777);
}

// Models without a touch screen confirm a pending format with a key; the card
// is formatted by the start-up check after the reboot.
void forced_format_prompt(void)
{
    tarnel_t *dev = storage_dev();
    // The pauses below are split by watchdog calls so that no more than 10 seconds of sleep lie
    // between two of them.
    storage_wait_format_key(true);
    WdtKeepAliveIfOpen();
    storage_wait_ms(7000);
    CBB_LOG("AudioVoice(p_ctxt, JX_V_FORMAT_START); g_req_sdcard_format=0x%x\n\n", g_req_sdcard_format.load());
    // The two bits are tested separately, so a request of 3 plays both announcements.
    if (g_req_sdcard_format & 2)
        AudioVoice(dev, 46);
    WdtKeepAliveIfOpen();
    storage_wait_ms(3000);
    if (g_req_sdcard_format & 1)
        AudioVoice(dev, 5);
    storage_wait_ms(2000);
    WdtKeepAliveIfOpen();
    CBB_LOG("[FORMAT] start!!!\n\n");
    // The request has to be stored before the reboot at the end, as the formatting itself happens
    // at the next start.
    jxtr_set_formatflag(g_req_sdcard_format);
    CBB_LOG("AudioVoice(p_ctxt, JX_NO_POWER); \n\n");
    AudioVoice(dev, 28);
    WdtKeepAliveIfOpen();
    storage_wait_ms(10000);
    WdtKeepAliveIfOpen();
    storage_umount_nand_and_reboot();
}

void start_sd_card(void)
{
    jxtr_system(("mount -t vfat " + board_arg("/dev/mmcblk0p1") + " " + board_arg("/mnt/mmc/") + "\n").c_str());
    // The whole device is tried after the first partition, for cards formatted without a partition
    // table.
    jxtr_system(("mount -t vfat " + board_arg("/dev/mmcblk0") + " " + board_arg("/mnt/mmc/") + "\n").c_str());
    make_clip_folder("/mnt/mmc/AlwaysMovie");
    if (g_EventSDSaveFunc)
        make_clip_folder("/mnt/mmc/EventMovie");
    // Model 13 needs no motion folder because model_kind turns its motion clips into always clips.
    if (g_ModelName != 13)
        make_clip_folder("/mnt/mmc/MotionMovie");
    CBB_LOG("g_cur_mount[0]=%d\n\n", g_cur_mount[0].load());
    // Card 0's shares depend on where event clips go, which the microSD
    // card's set-up only records after card 0's: decide from the cards
    // mounted now, or card 0 would be trimmed to the wrong shares.
    g_storage_info.microsd = g_cur_mount[1] != -1 ? 1 : 0;
    if (g_cur_mount[0] != -1)
        StorageMgr_Init(&g_storage_info, 0);
    if (g_cur_mount[1] != -1)
        StorageMgr_Init(&g_storage_info, 1);
    // Reached after the clip lists are built. A pending request on a model without a screen ends
    // in a reboot, so the task normally does not get to its message loop in that case.
    if (!GUI_HWLcdFunc && g_req_sdcard_format)
        forced_format_prompt();
    if (g_folder_mode && !storage_exists("/mnt/mmc/arrangeok.bin"))
        jxtr_system(("touch " + board_arg("/mnt/mmc/arrangeok.bin") + "\n").c_str());
}

} // namespace

// ---- shared helpers -------------------------------------------------------

void storage_set_hooks(const StorageHooks *hooks)
{
    // A null table clears the hooks and brings back the real calls.
    g_sleep_hook = hooks ? hooks->sleep_us : nullptr;
    g_reboot_hook = hooks ? hooks->reboot : nullptr;
    g_notice_hook = hooks ? hooks->notice : nullptr;
}

void storage_wait_us(unsigned us)
{
    if (auto hook = g_sleep_hook.load())
        hook(us);
    else
        usleep(us);
}

// The product is unsigned and holds up to about 4.29 million ms; the longest wait in this task is
// 10000 ms.
void storage_wait_ms(int ms) { storage_wait_us((unsigned)ms * 1000u); }

// The pause is 1 ms below n = 1000 and 2 ms from there on.
void storage_scan_pause(int n) { storage_wait_ms(n >= 1000 ? 2 : 1); }

void storage_umount_nand_and_reboot(void)
{
    if (auto hook = g_reboot_hook.load())
        hook();
    else
        umount_nand_and_reboot(storage_dev());
}

void storage_to_reboot(void)
{
    if (auto hook = g_reboot_hook.load())
        hook();
    else
        ToReboot();
}

int storage_list_lock(void)
{
    SemHandl_t lock = g_storage_list_lock.load();
    // Returns 1 only when the lock is held, so the caller must unlock only after a 1. Before
    // StorageMgr_Attach there is no lock and the result is 0.
    return lock && MutexSemWait(lock) == 0 ? 1 : 0;
}

void storage_list_unlock(void)
{
    if (SemHandl_t lock = g_storage_list_lock.load())
        MutexSemRelease(lock);
}

void storage_znt_notice(int cmd, const char *path, int64_t size, int list)
{
    zntListItem item;
    // The structure is passed on as raw bytes, so the unused end of the file name is cleared too.
    memset(&item, 0, sizeof(item));
    snprintf(item.filename, sizeof(item.filename), "%s", path);
    item.filesize = size;
    // Lists count from 1 here and record types from 0, so list 1 becomes type 0.
    item.nRecType = list - 1;
    if (cmd == ZNTSERVER_ADD_FILE)
        CBB_LOG("ZNTSERVER_ADD_FILE : zntListItem.filename[%s] zntListItem.filesize[%lld] zntListItem.nRecType[%d]\n",
                item.filename, (long long)item.filesize, item.nRecType);
    else
        CBB_LOG("ZNTSERVER_REMOVE_FILE : zntListItem.filename[%s] zntListItem.filesize[%lld] "
                "zntListItem.nRecType[%d]\n",
                item.filename, (long long)item.filesize, item.nRecType);
    Zntserver_SendMsgIfWifi(cmd, &item, (int)sizeof(item), 1);
    // item lives on the stack, so a hook must copy whatever it wants to keep.
    if (auto hook = g_notice_hook.load())
        hook(cmd, &item, (int)sizeof(item));
}

std::string storage_host(const char *board_dir) { return board_path(board_dir ? board_dir : ""); }

int storage_shell(const std::string &command)
{
    int status = system(command.c_str());
    // A command that could not be started, was ended by a signal or exited with another status
    // gives -1.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

bool storage_exists(const char *board_file) { return access(storage_host(board_file).c_str(), F_OK) == 0; }

CONFIG_DATA *storage_config(void)
{
    tarnel_t *dev = g_p_tarnel_cntxt.load();
    // Null until the device context is set, so callers have to check the result.
    return dev ? dev->p_sys_config : nullptr;
}

tarnel_t *storage_dev(void) { return g_p_tarnel_cntxt.load(); }

StorageInfo *StorageMgr_GetInfo(void) { return g_storage_task.load() ? &g_storage_info : nullptr; }

// ---- the task -------------------------------------------------------------

int StorageMgr_Attach(CbbTask *task)
{
    if (!task)
        return -1;
    // The lock is made once and survives StorageMgr_Reset, so attaching again uses the same one.
    if (!g_storage_list_lock.load())
        g_storage_list_lock = MakeMutexSem(nullptr);
    if (!task->lock)
        TaskBegin(task);
    if (task->ctx) {
        g_storage_info.pause = task->ctx->pause;
        g_storage_info.barrier = task->ctx->barrier;
    }
    // Set last, so that StorageMgr_GetInfo hands out the info only after the lock, pause and
    // barrier are in place.
    g_storage_task = task;
    return 0;
}

void StorageMgr_Reset(void)
{
    for (int m = 0; m < MEDIA_MAX; ++m) {
        StorageMedia &media = g_storage_info.media[m];
        for (int l = 0; l < POI_MAX; ++l) {
            // The list must be freed before its head is cleared, or its entries could no longer be
            // reached.
            StorageMgrFreeList(l, m);
            media.poi[l] = nullptr;
            media.soi[l] = 0;
            media.limit[l] = 0;
            media.num[l] = 0;
        }
        media.state = 0;
        media.totalSpace = 0;
        media.freeSpace = 0;
        media.reserved = 0;
    }
    g_storage_info.microsd = 0;
    // Cleared at the end, so StorageMgr_GetInfo still returns the info while the lists are being
    // freed.
    g_storage_task = nullptr;
}

int StorageMgrTaskRun(CbbTask *task)
{
    CBB_LOG("Create in progress ...ModelName[%d]\n", g_ModelName.load());
    if (!task)
        return -6;
    if (!task->ctx)
        return -5;
    StorageMgr_Attach(task);
    // With g_sdcard_state at 1 the card set-up is skipped, and the task goes straight to serving
    // messages.
    if (g_sdcard_state != 1)
        start_sd_card();
    CBB_LOG("Create Done !!!\n");
    WdtKeepAliveIfOpen();
    // Comes after the card set-up, so the clip lists are built before the task reports its
    // arrival.
    TaskArrive(task);
    CBB_LOG("Start  Storage Manager Task (%s - %d)\n", task->name ? task->name : "", (int)task->stop.load());
    return msg_loop(task);
}

void *StorageMgrTask(void *task)
{
    // The int result travels inside the thread's pointer result; going through intptr_t keeps its
    // sign.
    return reinterpret_cast<void *>((intptr_t)StorageMgrTaskRun(static_cast<CbbTask *>(task)));
}

// ---- posting functions ------------------------------------------------------

int storage_add_new_file_direct(const char *path, int rec_type)
{
    // Runs in the caller's thread without the queue and records the clip on the NAND list first.
    // The result is 0 whatever add_file_work returns.
    AddNandList(path, rec_type);
    add_file_work(g_storage_task.load(), rec_type, path);
    CBB_LOG("[%s]\n\n", path ? path : "");
    return 0;
}

int storage_send_add_file(const char *path, int rec_type, int)
{
    // With g_forfree the clip is added directly, and add_file_work then skips its slow deletion
    // loop, so the caller is not held up by it. During shutdown the clip is dropped and 0
    // returned. Otherwise the work is left to the storage task.
    if (g_forfree) {
        tarnel_t *dev = storage_dev();
        if (dev && dev->shutdown)
            return 0;
        return storage_add_new_file_direct(path, rec_type);
    }
    StorageParam *p = new_param();
    if (!p)
        return -1;
    p->rec_type = model_kind(rec_type);
    // A null path becomes an empty name, and a path longer than the field is cut.
    snprintf(p->name, sizeof(p->name), "%s", path ? path : "");
    return post_param(STR_CMD_ADD_FILE, p);
}

int storage_send_if_msg(int mode)
{
    StorageParam *p = new_param();
    if (!p)
        return -1;
    p->mode = mode;
    return post_param(STR_CMD_IF_CTRL, p);
}

int storage_send_noti_msg(int value)
{
    StorageParam *p = new_param();
    if (!p)
        return -1;
    // A value of 1 asks the storage task to stop; handle_message ignores other values.
    p->value = value;
    return post_param(STR_CMD_NOTI, p);
}

int storage_send_make_file(int rec_type, int ch, const char *path)
{
    StorageParam *p = new_param();
    if (!p)
        return -1;
    // Uses the same mapping as storage_send_add_file, so model 13 looks for motion clips where
    // they were filed.
    p->rec_type = model_kind(rec_type);
    p->ch = ch;
    snprintf(p->name, sizeof(p->name), "%s", path ? path : "");
    return post_param(STR_CMD_MAKE_FILE, p);
}
