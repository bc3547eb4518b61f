// Format-free mode in the storage manager: file sizes and counts of the pools,
// the request file for the boot-time pre-allocation tool, the pool check at
// start and the choice of the file a recording is written into.
#include "storage_tsk_int.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "gui_msg.h"
#include "safe_file.h"
#include "zv_config.h"

#include "platform/board_path.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

// Plans a card as a fixed set of pre-allocated files and hands those files out for recording.
// setConfigForFormatFree picks file sizes by mode and quality and divides the card's shares by
// them to get counts; WriteForFreeFile passes both on as binary records, and StorageMgrCheckPools
// compares the counts with what the scan found. StorageMgrGetList takes a file from a pool or,
// once that is empty, reuses the oldest clip. g_disk_size_kb must be filled before the counts are
// calculated, and the counts before a request is written or the pools are checked.
std::atomic<int> AlwaysFNum{0}, AlwaysRNum{0}, MotionFNum{0}, MotionRNum{0}, EventFNum{0}, EventRNum{0};
std::atomic<int> g_AlwaysSizeK{0}, g_MotionSizeK{0}, g_EventSizeK{0};
// Bytes per file, with column 0 for the front camera and 1 for the rear. These values hold until
// set_file_sizes replaces them, which it does in modes 2, 3 and 4.
std::atomic<int> g_ff_file_size[FF_KINDS][2] = {
    {{220200960}, {136314876}}, // always front, rear
    {{41943036}, {26214396}},   // event
    {{41943036}, {26214396}},   // motion
};

namespace {

// Written to the request file as raw memory, so field order, widths and byte order are the file
// format.
struct FreeRequest {
    char tag[4];
    int32_t front_count;
    int32_t front_size;
    int32_t rear_count;
    int32_t rear_size;
};
// These checks stop the build if padding or a moved field would change the record's layout in the
// file.
static_assert(sizeof(FreeRequest) == 20, "request record is 20 bytes");
static_assert(offsetof(FreeRequest, front_count) == 4, "front count");
static_assert(offsetof(FreeRequest, rear_size) == 16, "rear size");

void set_camera(int cam, int always, int clip)
{
    g_ff_file_size[FF_ALWAYS][cam] = always;
    g_ff_file_size[FF_EVENT][cam] = clip;
    g_ff_file_size[FF_MOTION][cam] = clip;
}

// Sizes of one camera in modes 3 and 4 by its quality (3 or more: unchanged).
void set_by_quality(int cam, uint32_t quality, int mode)
{
    // Rows are quality 0 to 2; the columns are the always size and the clip size shared by event
    // and motion files.
    static const int front[3][2] = {{136314876, 26214396}, {199229436, 36700152}, {220200960, 41943036}};
    static const int rear[3][2] = {{104857596, 20971512}, {136314876, 26214396}, {199229436, 36700152}};
    if (quality > 2)
        return;
    // The top rear quality gets the front camera's top sizes in mode 4; in mode 3 it stays at
    // 199229436 and 36700152.
    if (cam == 1 && quality == 2 && mode == 4)
        set_camera(1, 220200960, 41943036);
    else
        set_camera(cam, (cam ? rear : front)[quality][0], (cam ? rear : front)[quality][1]);
}

void set_file_sizes(const CONFIG_DATA *cfg)
{
    // The mode is read once, so a change in between cannot mix the sizes of two modes.
    int mode = g_forfree;
    if (mode == 2) {
        set_camera(0, 199229436, 36700152);
        set_camera(1, 136314876, 26214396);
    } else if ((mode == 3 || mode == 4) && cfg) {
        set_by_quality(0, cfg->vid_enc_bitrate, mode);
        set_by_quality(1, cfg->vid_enc_bitrate_R, mode);
    }
}

void event_counts(int card, uint32_t ratio, int unit)
{
    // KB of one front and one rear file together. The default event sizes give (41943036 +
    // 26214396) / 1024 = 66559.
    int pair = (g_ff_file_size[FF_EVENT][0] + g_ff_file_size[FF_EVENT][1]) / 1024;
    // unit is one percent of the usable card in KB. Ratio 98 with unit 310000 gives 30380000 /
    // 66559 = 456 files for each camera; the remainder stays unused.
    EventFNum = EventRNum = (int)ratio * unit / pair;
    g_EventSizeK = EventFNum * pair;
    CBB_LOG("(%d)totalsizeK(%dKB) EventSizeK(%dKB)\n\n", card, unit * 100, g_EventSizeK.load());
    CBB_LOG("EventFNum(%d) EventRNum(%d)\n\n", EventFNum.load(), EventRNum.load());
}

void card0_counts(const CONFIG_DATA *cfg, int unit)
{
    int always_pair = (g_ff_file_size[FF_ALWAYS][0] + g_ff_file_size[FF_ALWAYS][1]) / 1024;
    int motion_front = g_ff_file_size[FF_MOTION][0] / 1024;
    AlwaysFNum = AlwaysRNum = (int)cfg->sd_mem_always_ratio * unit / always_pair;
    // Motion clips come from the front pool for both cameras, so the whole share is divided by the
    // front size and the rear count is 0. pool_of follows the same rule.
    MotionFNum = (int)cfg->sd_mem_motion_ratio * unit / motion_front;
    MotionRNum = 0;
    g_AlwaysSizeK = AlwaysFNum * always_pair;
    g_MotionSizeK = MotionFNum * motion_front;
    CBB_LOG("(%d)g_AlwaysSizeK(%d) g_MotionSizeK(%d) \n\n", 0, g_AlwaysSizeK.load(), g_MotionSizeK.load());
    CBB_LOG("(%d)totalsizeK(%dKB) AlwaysSizeK(%dKB) MotionSizeK(%dKB)\n\n", 0, unit * 100, g_AlwaysSizeK.load(),
            g_MotionSizeK.load());
    CBB_LOG("AlwaysFNum(%d) AlwaysRNum(%d) MotionFNum(%d) MotionRNum(%d)\n\n", AlwaysFNum.load(), AlwaysRNum.load(),
            MotionFNum.load(), MotionRNum.load());
    // Without g_EventSDSaveFunc the event counts are not touched here; they come from the call for
    // card 1.
    if (g_EventSDSaveFunc)
        event_counts(0, cfg->sd_mem_event_ratio, unit);
}

FreeRequest request(char tag, int fcount, int fsize, int rcount, int rsize)
{
    FreeRequest r;
    // Clears the three tag bytes after the letter, which would otherwise reach the file with
    // random content.
    memset(&r, 0, sizeof(r));
    r.tag[0] = tag;
    r.front_count = fcount;
    r.front_size = fsize;
    r.rear_count = rcount;
    r.rear_size = rsize;
    return r;
}

// The pool (list 4..9) a recording channel takes its file from.
int pool_of(int rec_type, bool front)
{
    if (rec_type == POI_EVENT)
        return front ? POI_EVENTF : POI_EVENTR;
    if (rec_type == POI_MOT)
        return POI_MOTF;
    return front ? POI_ALWAYSF : POI_ALWAYSR;
}

// The oldest clip of a kind for this camera ('F' or 'R' before the last
// '.'); any camera for motion clips. Null when there is none.
STORAGE_LIST *oldest_clip(STORAGE_LIST *head, int rec_type, char camera)
{
    // Lists run from oldest to newest, so the first match from the head is the oldest. A name
    // ending in "F.avi", for example, belongs to the front camera.
    for (STORAGE_LIST *n = head; n; n = n->next) {
        if (rec_type == POI_MOT)
            return n;
        const char *dot = strrchr(n->name, '.');
        if (dot && dot > n->name && dot[-1] == camera)
            return n;
    }
    return nullptr;
}

// Takes a node out of a list under the list mutex; its copy goes to out.
bool take_node(StorageMedia *m, int list, STORAGE_LIST *(*pick)(STORAGE_LIST *, int, char), int rec_type,
               char camera, STORAGE_LIST *out)
{
    // Choosing and unlinking happen under one lock, so two callers cannot get the same file. The
    // node is copied first because storage_unlink_node frees it.
    int locked = storage_list_lock();
    WdtKeepAliveIfOpen();
    STORAGE_LIST *n = pick(m->pHead[list], rec_type, camera);
    if (n) {
        *out = *n;
        storage_unlink_node(m, list, n);
    }
    if (locked)
        storage_list_unlock();
    return n != nullptr;
}

// Has the same signature as oldest_clip so that take_node can use either; a pool file has no age
// or camera to look for.
STORAGE_LIST *pool_head(STORAGE_LIST *head, int, char) { return head; }

// Gives the caller the chosen file (a path that does not fit is not given).
// Takes nodes of the list until one whose name fits the caller's buffer; a
// name that does not fit is refused with a log line and left off the list.
// A list's size counter and whether it holds a file, read under the list
// lock: the recorder's notices add to the lists from their own thread.
struct ListState {
    long soi;
    bool any;
};

// The answer may be outdated once the lock is released, so take_fitting still copes with a list
// that has become empty.
ListState list_state(const StorageMedia *m, int list)
{
    int locked = storage_list_lock();
    ListState s{(long)m->soi[list], m->pHead[list] != nullptr};
    if (locked)
        storage_list_unlock();
    return s;
}

bool take_fitting(StorageMedia *m, int list, STORAGE_LIST *(*pick)(STORAGE_LIST *, int, char), int rec_type,
                  char camera, size_t size, STORAGE_LIST *out)
{
    while (take_node(m, list, pick, rec_type, camera, out)) {
        // Strictly smaller leaves room for the terminator, which StorageMgrGetList copies along
        // with the name. A refused node is already unlinked, so the loop cannot meet it again.
        if (strlen(out->name) < size)
            return true;
        CBB_ERR("storage_tsk", "path does not fit the recorder's %zu bytes, skipped: %s\n", size, out->name);
    }
    return false;
}

} // namespace

int setConfigForFormatFree(int card)
{
    CBB_LOG("g_forfree=%d\n\n", g_forfree.load());
    CONFIG_DATA *cfg = storage_config();
    // g_disk_size_kb has two slots, so other card numbers stop here. The return value is 0 whether
    // or not anything was calculated.
    if (!g_forfree || !cfg || (card != 0 && card != 1))
        return 0;
    {
        // The lock covers just the field writes and ends with this block; the calculation below
        // works on a snapshot.
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        cfg->filesize_3min = 1;
        if (!g_EventSDSaveFunc)
            cfg->sd_mem_event_ratio = 0;
        cfg->sd2_mem_always_ratio = 1;
        cfg->sd2_mem_motion_ratio = 1;
        cfg->sd2_mem_event_ratio = 98;
    }
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    const CONFIG_DATA *now = zv_settings_snapshot(cfg, &snap);
    set_file_sizes(now);
    int reserve = (card == 0 && !g_EventSDSaveFunc) ? 512000 : (g_Ulmo_Plate_Func == 2 ? 1212416 : 512000);
    // A card of 31166976 KB with 512000 KB held back gives (31166976 - 512000) / 100 = 306549 KB
    // per percent.
    int unit = (g_disk_size_kb[card] - reserve) / 100;
    if (card == 0)
        card0_counts(now, unit);
    else
        event_counts(1, now->sd2_mem_event_ratio, unit);
    return 0;
}

int WriteForFreeFile(int to_card, int sd, int microsd)
{
    if (g_sdcard_state == 1)
        return -1;
    // Local copies, so that leaving a card out of this request does not clear the shared counts
    // that StorageMgrCheckPools compares with.
    int af = AlwaysFNum, ar = AlwaysRNum, mf = MotionFNum, mr = MotionRNum, ef = EventFNum, er = EventRNum;
    // A card left out keeps its records with a count of 0. Event files follow the sd flag when
    // g_EventSDSaveFunc is set and the microsd flag otherwise.
    if (!sd) {
        af = ar = mf = mr = 0;
        if (g_EventSDSaveFunc)
            ef = er = 0;
    }
    if (!microsd && !g_EventSDSaveFunc)
        ef = er = 0;
    CBB_LOG("SDwrite(%d) uSDwrite(%d) g_sdcard_state(%d)\n\n", sd, microsd, g_sdcard_state.load());
    FreeRequest recs[3];
    int n = 0;
    recs[n++] = request('A', af, g_ff_file_size[FF_ALWAYS][0], ar, g_ff_file_size[FF_ALWAYS][1]);
    recs[n++] = request('M', mf, g_ff_file_size[FF_MOTION][0], mr, g_ff_file_size[FF_MOTION][1]);
    // The third record is optional, so the file is 40 or 60 bytes long. The second test looks at
    // the shared EventFNum, not at ef, so an 'E' record may carry a count of 0.
    if (g_EventSDSaveFunc)
        recs[n++] = request('K', ef, g_ff_file_size[FF_EVENT][0], er, g_ff_file_size[FF_EVENT][1]);
    else if (g_sdcard_state == 0 && EventFNum != 0)
        recs[n++] = request('E', ef, g_ff_file_size[FF_EVENT][0], er, g_ff_file_size[FF_EVENT][1]);
    std::string path = board_path(to_card ? "/mnt/mmc/zvmakef.txt" : "/tmp/zvmakef.txt");
    safe_file_write(path.c_str(), recs, sizeof(FreeRequest) * (size_t)n);
    return 0;
}

int WriteForFreeFileByTarget(int file_type, int target)
{
    if (file_type != 0 && file_type != 1) {
        printf("Unknown, file type : %d\n", file_type);
        return -1;
    }
    if (target < 1 || target > 3) {
        printf("Unknown, device type : %d\n", target);
        return -1;
    }
    // target is a bit mask: 1 is the SD card, 2 the microSD card, and 3 sets both flags.
    WriteForFreeFile(file_type, target & 1, (target & 2) ? 1 : 0);
    sync();
    return 0;
}

// Returns 0 even when no file was found, and path is then left as it was; a caller must preset it
// to tell the cases apart. -1 means there is no storage information.
int StorageMgrGetList(int rec_type, int ch, char *path, size_t path_size)
{
    if (!g_forfree)
        return 0;
    StorageInfo *info = StorageMgr_GetInfo();
    if (!info)
        return -1;
    if (!path || rec_type < POI_ALWAYS || rec_type > POI_MOT)
        return 0;
    bool front = ch == 0 || ch == 2;
    int pool = pool_of(rec_type, front);
    // Channels 2 and 3 record to the second card unless event clips are saved on the SD card.
    int disk = ((ch == 2 || ch == 3) && !g_EventSDSaveFunc) ? 1 : 0;
    StorageMedia *m = &info->media[disk];
    ListState in_pool = list_state(m, pool);
    CBB_LOG("disk=%d ch=%d pInfo->soi[%d]=%d\n\n", disk, ch, pool, (int)in_pool.soi);
    STORAGE_LIST got;
    // Taking a file does not lower soi, so a size above 0 does not prove that the pool still holds
    // one; the head is tested as well.
    if (in_pool.soi && in_pool.any && take_fitting(m, pool, pool_head, rec_type, 'F', path_size, &got)) {
        memcpy(path, got.name, strlen(got.name) + 1);
        CBB_LOG("pHead->name=%s size=%d rec_type=%d\n\n", got.name, (int)got.size, rec_type);
        CBB_LOG("rec path: %s\n\n", path);
        return 0;
    }
    CBB_LOG("1 pHead= %x rec_type=%d\n\n", list_state(m, rec_type).any ? 1u : 0u, rec_type);
    if (!take_fitting(m, rec_type, oldest_clip, rec_type, front ? 'F' : 'R', path_size, &got)) {
        CBB_LOG("file is Not existed !!\n\n");
        return 0;
    }
    CBB_LOG("path %s pHead=%d\n\n", got.name, 1);
    // The clip's file is about to be overwritten under the same path, so zntserver and the NAND
    // list are told it is gone before the path is handed out. The file itself is not deleted.
    storage_znt_notice(ZNTSERVER_REMOVE_FILE, got.name, (int64_t)got.size, rec_type);
    RemoveNandList(got.name, rec_type);
    storage_wait_ms(1);
    memcpy(path, got.name, strlen(got.name) + 1);
    CBB_LOG("rec path: %s\n\n", path);
    return 0;
}

void StorageMgrCheckPools(StorageInfo *info, int mediaNo)
{
    if (!info)
        return;
    const StorageMedia *m = &info->media[mediaNo];
    tarnel_t *dev = storage_dev();
    if (mediaNo == MEDIA_SD) {
        // Taking a file moves it from a pool to a clip list without changing the number on the
        // card, so pool and clip folders are added up before comparing.
        int always = m->num[POI_ALWAYSF] + m->num[POI_ALWAYSR] + m->num[POI_ALWAYS];
        int motion = m->num[POI_MOTF] + m->num[POI_MOTR] + m->num[POI_MOT];
        int real_always = (int)((m->soi[POI_ALWAYSF] + m->soi[POI_ALWAYSR] + m->soi[POI_ALWAYS]) / 1024);
        int real_motion = (int)((m->soi[POI_MOTF] + m->soi[POI_MOTR] + m->soi[POI_MOT]) / 1024);
        if (always != AlwaysFNum + AlwaysRNum || motion != MotionFNum + MotionRNum) {
            // Bit 1 asks for a format of the SD card and bit 2 of the microSD card; OR keeps a
            // request already made for the other one. Only the counts decide, the sizes are just
            // logged.
            g_req_sdcard_format |= 1;
            AudioVoice(dev, 32);
        }
        CBB_LOG("g_AlwaysSizeK/1024(%d) real_alwaysSize/1024(%d) g_MotionSizeK/1024(%d) real_motionSize/1024(%d)\n\n",
                g_AlwaysSizeK / 1024, real_always, g_MotionSizeK / 1024, real_motion);
        CBB_LOG("alwaystotalNum(%d) reqalwaysNum(%d) motiontotalNum(%d) reqmotionNum(%d) g_req_format=%d "
                "g_req_sdcard_format=%d\n\n",
                always, AlwaysFNum + AlwaysRNum, motion, MotionFNum + MotionRNum, g_req_format.load(),
                g_req_sdcard_format.load());
        return;
    }
    int events = m->num[POI_EVENTF] + m->num[POI_EVENTR] + m->num[POI_EVENT];
    int real_events = (int)((m->soi[POI_EVENTF] + m->soi[POI_EVENTR] + m->soi[POI_EVENT]) / 1024);
    if (events != EventFNum + EventRNum) {
        g_req_sdcard_format |= 2;
        AudioVoice(dev, 32);
    }
    CBB_LOG("g_EventSizeK/1024(%d) real_eventSize/1024(%d)\n\n", g_EventSizeK / 1024, real_events);
    CBB_LOG("eventtotalNum(%d) reqeventNum(%d) g_req_format=%d g_req_sdcard_format=%d\n\n", events,
            EventFNum + EventRNum, g_req_format.load(), g_req_sdcard_format.load());
}
