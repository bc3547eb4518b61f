// The NAND copy of the clip lists (one full path per line, oldest first) and
// the deletion check built on it. Both work only while the model's list
// feature is on; the request markers on the SD card work whatever it is.
#include "storage_tsk_int.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "safe_file.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

// In state 0 list changes stay in memory, in state 1 the next change writes out all three lists
// and moves on to 2, and from then on a change writes its own list straight away.
std::atomic<int> g_nand_list_state{0};

namespace {

const char *const kNandList[3] = {"/mnt/nand/always_list.txt", "/mnt/nand/event_list.txt",
                                  "/mnt/nand/motion_list.txt"};
const char *const kSdList[3] = {"/mnt/mmc/always_list.txt", "/mnt/mmc/event_list.txt", "/mnt/mmc/motion_list.txt"};
// Room for one path is left below the buffer's size.
const size_t kLoadMax = NAND_LIST_BUF_SIZE - 1;
const size_t kAddMax = NAND_LIST_BUF_SIZE - 2;

std::mutex g_list_file_lock;
std::string g_nand_buf[3];

// Callers index three-element arrays with list - 1, so a value outside the POI range must be
// turned away before any buffer or path is picked.
bool kind_ok(int list) { return list >= POI_ALWAYS && list <= POI_MOT; }

// Drops whole lines from the front until at most max bytes remain; false
// (and the buffer emptied) when no line break is left to drop.
bool trim_front(std::string *buf, size_t max)
{
    while (buf->size() > max) {
        size_t nl = buf->find('\n');
        if (nl == std::string::npos) {
            buf->clear();
            return false;
        }
        buf->erase(0, nl + 1);
    }
    return true;
}

// Runs with g_list_file_lock already held by AddNandList or RemoveNandList.
// SaveNandListFileFromBuf therefore takes no lock itself: the mutex is not recursive and a second
// lock here would hang.
void write_step(int list)
{
    int state = g_nand_list_state.load();
    if (state == 1) {
        for (int k = POI_ALWAYS; k <= POI_MOT; ++k)
            SaveNandListFileFromBuf(k);
        sync();
        g_nand_list_state = 2;
    } else if (state == 2) {
        SaveNandListFileFromBuf(list);
        sync();
    }
}


} // namespace

int LoadNandLists(void)
{
    if (!g_list_feature)
        return 0;
    std::lock_guard<std::mutex> lk(g_list_file_lock);
    // A list whose file cannot be opened simply starts empty. Trimming comes after the whole file
    // is read, so an oversized list loses its oldest lines and keeps the newest.
    for (int k = 0; k < 3; ++k) {
        g_nand_buf[k].clear();
        FILE *f = fopen(board_path(kNandList[k]).c_str(), "rb");
        if (!f)
            continue;
        char block[4096];
        size_t n;
        while ((n = fread(block, 1, sizeof(block), f)) > 0)
            g_nand_buf[k].append(block, n);
        fclose(f);
        trim_front(&g_nand_buf[k], kLoadMax);
    }
    return 0;
}

// A null path adds nothing but still runs the write step, which is how ZV_Flash_FlushMemdata gets
// the lists written out without a new clip.
int AddNandList(const char *path, int list)
{
    if (!g_list_feature)
        return 0;
    if (!kind_ok(list))
        return -1;
    std::lock_guard<std::mutex> lk(g_list_file_lock);
    std::string &buf = g_nand_buf[list - 1];
    if (path) {
        size_t len = strlen(path) + 1;
        // The length test must come first: kAddMax - len is unsigned and would wrap to a huge
        // limit for an overlong path. len counts the line break too, so a 40-character path needs
        // 41 bytes of room.
        bool fits = len <= kAddMax && trim_front(&buf, kAddMax - len);
        if (fits)
            buf.append(path).append("\n");
    }
    write_step(list);
    CBB_LOG("______________ Added %s, %d\n", path ? path : "", list);
    return 0;
}

int RemoveNandList(const char *path, int list)
{
    if (!g_list_feature)
        return 0;
    if (!kind_ok(list) || !path)
        return -1;
    std::lock_guard<std::mutex> lk(g_list_file_lock);
    std::string &buf = g_nand_buf[list - 1];
    size_t len = strlen(path);
    for (size_t pos = 0; pos < buf.size();) {
        size_t end = buf.find('\n', pos);
        if (end == std::string::npos)
            end = buf.size();
        if (buf.compare(pos, len, path) == 0) {
            // The line break goes with its line, except for a last line that has none. Only the
            // first match is removed.
            buf.erase(pos, end - pos + (end < buf.size() ? 1 : 0));
            break;
        }
        pos = end + 1;
    }
    write_step(list);
    return 0;
}

int SaveNandListFileFromBuf(int list)
{
    if (!kind_ok(list))
        return -1;
    const std::string &buf = g_nand_buf[list - 1];
    if (buf.empty())
        return 0;
    std::string path = board_path(kNandList[list - 1]);
    if (safe_file_write(path.c_str(), buf.data(), buf.size()) != 0) {
        CBB_LOG("______________ Open Error %s\n", kNandList[list - 1]);
        return -1;
    }
    return 0;
}

int DeleteNandListsOnRequest(void)
{
    if (!storage_exists("/mnt/mmc/delete_list.txt"))
        return -1;
    // The marker goes first, so one request is carried out once even if a later step fails.
    unlink(board_path("/mnt/mmc/delete_list.txt").c_str());
    for (const char *f : kNandList)
        unlink(board_path(f).c_str());
    sync();
    return 0;
}

int CopyNandListsToSD(void)
{
    if (!storage_exists("/mnt/mmc/load_list.txt"))
        return -1;
    unlink(board_path("/mnt/mmc/load_list.txt").c_str());
    for (int k = 0; k < 3; ++k)
        safe_file_copy(board_path(kNandList[k]).c_str(), board_path(kSdList[k]).c_str());
    return 0;
}

// Returns how many listed files no longer exist, or -1 when the feature is off, the list is
// invalid or the buffer holds no complete line. The missing paths are also written to the list's
// file on the SD card, the same name CopyNandListsToSD uses.
int DetectDeletionFile(int list)
{
    if (!g_list_feature || !kind_ok(list))
        return -1;
    std::lock_guard<std::mutex> lk(g_list_file_lock);
    const std::string &buf = g_nand_buf[list - 1];
    if (buf.find('\n') == std::string::npos)
        return -1;
    int count = 0;
    FILE *out = nullptr;
    for (size_t pos = 0, end; (end = buf.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string name = buf.substr(pos, end - pos);
        if (access(board_path(name).c_str(), F_OK) == 0)
            continue;
        CBB_LOG("______________ Detect Deletion %s\n", name.c_str());
        ++count;
        // Opened at the first missing file only, so a check that finds nothing leaves an existing
        // SD file untouched. It also means out is open whenever the loop ends with a count above
        // 0.
        if (!out && !(out = fopen(board_path(kSdList[list - 1]).c_str(), "w"))) {
            CBB_LOG("______________ Detect Deletion %d EA\n", count);
            CBB_LOG("______________ Fail to Write Detect Deletion Result\n");
            return count;
        }
        fprintf(out, "%s\n", name.c_str());
    }
    if (count) {
        CBB_LOG("______________ Detect Deletion %d EA\n", count);
        fclose(out);
        sync();
    }
    return count;
}
