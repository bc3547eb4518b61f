/*
 * Holds two independent facilities, each with its own state and lock. The debug printer writes
 * level-filtered lines and hex dumps to stderr or a redirected file. The log list keeps one
 * temporary file open under /tmp; a rotation closes it, appends a node pairing its path with a
 * dated destination name, signals waiters and opens the next file. Nothing here copies a file to
 * its destination; the node only records both paths.
 */
#include "logmgr.h"

#include "zv_integrity.h"
#include "devmgr_api.h"

#include "platform/board_path.h"
#include "platform/wallclock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#define LOGMGR_ERR(fmt, ...) printf("LOGMGR(ERR) %s(%d) : " fmt, __func__, __LINE__, ##__VA_ARGS__)
#define LOGMGR_DBG(fmt, ...) printf("LOGMGR(DBG) %s(%d) : " fmt, __func__, __LINE__, ##__VA_ARGS__)

namespace {

// The debug printer's state.
struct DbgState {
    // Messages with a higher level are dropped, so at 0 those of level 1 and up stay silent.
    int level = 0;
    FILE *stream = nullptr;
    // An owned copy of the last path given, kept so that a redirect with null can reopen it.
    char *path = nullptr;
    int time_flag = 1;
    int level_flag = 1;
    int pid_flag = 0;
    int location_flag = 1;
    int function_flag = 0;
    std::mutex lock;
};
DbgState g_dbg;

// The log-file list.
struct LogList {
    std::recursive_mutex lock;
    // Waits need a pthread mutex, which the recursive lock above is not, hence the separate
    // cond_lock.
    pthread_cond_t added = PTHREAD_COND_INITIALIZER;
    pthread_mutex_t cond_lock = PTHREAD_MUTEX_INITIALIZER;
    FILE *cur = nullptr;
    // Empty until the first rotation, which then has nothing to queue.
    std::string cur_path;
    std::string folder;
    LogNode *head = nullptr;
    unsigned mask = 0;
    devmgr_api_t *devmgr = nullptr;
};
LogList g_log;

FILE *dbg_out(void) { return g_dbg.stream ? g_dbg.stream : stderr; }

// The w+ mode truncates, so each redirect starts with an empty file. If the open fails, output
// goes to stderr and the result is 0.
int open_stream(const char *path)
{
    FILE *f = fopen(board_path(path).c_str(), "w+");
    if (!f) {
        g_dbg.stream = stderr;
        return 0;
    }
    fseek(f, 0, SEEK_END);
    g_dbg.stream = f;
    return 1;
}

// True when the first card is reported removed by the device manager.
bool card_removed(void)
{
    // Opened on first use and then kept. When the manager cannot be opened or asked, the card
    // counts as present, so a failed query does not discard a log.
    if (!g_log.devmgr)
        g_log.devmgr = device_manager_open();
    int32_t cards = 0;
    if (!g_log.devmgr || device_manager_query(g_log.devmgr, 2, &cards) != 0)
        return false;
    return (cards & 1) == 0;
}

void drop_tmp_file(void)
{
    if (unlink(board_path(g_log.cur_path).c_str()) != 0)
        LOGMGR_ERR("remove error filename =%s\n", g_log.cur_path.c_str());
}

// Appends at the tail, keeping the oldest file first; calloc leaves next null, which ends the
// list. The name starts with the serial in eight digits: 42 becomes 00000042, and -1 becomes
// 00000000. The caller holds g_log.lock, which protects the path and folder read here.
bool append_node(void)
{
    LogNode *node = static_cast<LogNode *>(calloc(1, sizeof(LogNode)));
    if (!node) {
        LOGMGR_ERR("New == NULL\n");
        return false;
    }
    struct timeval tv;
    plat_gettimeofday(&tv);
    time_t t = tv.tv_sec;
    struct tm tm;
    localtime_r(&t, &tm);
    int devno = (int)g_dev_serial.load();
    char name[64];
    snprintf(name, sizeof(name), "%08d_%04d%02d%02d_%02d%02d%02d.log", devno == -1 ? 0 : devno, tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    snprintf(node->tmp_path, sizeof(node->tmp_path), "%s", g_log.cur_path.c_str());
    snprintf(node->dest_path, sizeof(node->dest_path), "%s/%s", g_log.folder.c_str(), name);
    // Taken while g_log.lock is already held; code that needs both must keep this order to avoid a
    // deadlock.
    pthread_mutex_lock(&g_log.cond_lock);
    LogNode **tail = &g_log.head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    pthread_cond_signal(&g_log.added);
    pthread_mutex_unlock(&g_log.cond_lock);
    return true;
}

// Hands the current temporary file to the list: false when no node could
// be made for it (a file that is not to be kept is no failure).
bool queue_current(void)
{
    if (g_log.cur_path.empty())
        return true;
    const std::string &dir = g_log.folder;
    // Matches /mnt/mmc and paths below it but not /mnt/mmc2; the device manager is asked only for
    // such folders.
    if (dir.compare(0, 8, "/mnt/mmc") == 0 && (dir.size() == 8 || dir[8] == '/') && card_removed()) {
        LOGMGR_ERR("path is not exist %s by removed sd card.\n", dir.c_str());
        drop_tmp_file();
        return true;
    }
    struct stat st;
    if (dir.empty() || stat(board_path(dir).c_str(), &st) != 0) {
        LOGMGR_ERR("path is not exist %s\n", dir.c_str());
        drop_tmp_file();
        return true;
    }
    return append_node();
}

int make_list_locked(void)
{
    if (g_log.cur) {
        // Closing first writes out the buffered text before the node can be seen by a reader.
        fclose(g_log.cur);
        g_log.cur = nullptr;
    }
    // The next temporary file is started even then, so logging goes on.
    int r = queue_current() ? 0 : -1;
    g_log.cur_path = "/tmp/" + std::to_string(rand() % 10000000 + 1) + ".log";
    if (g_log.cur) {
        LOGMGR_ERR("Not free fp pointer");
        return r;
    }
    g_log.cur = fopen(board_path(g_log.cur_path).c_str(), "w+");
    if (!g_log.cur)
        LOGMGR_ERR("open error\n");
    // Tells only whether the previous file was queued; a failed open is logged and leaves cur
    // null.
    return r;
}

// Prints the offset, 16 hex columns split after the eighth, then the characters. A short last row
// is padded to stay aligned: with size 20 the second row has 4 bytes and 12 blanks. A space also
// prints as a dot, as the range starts at '!'.
void hexdump_line(FILE *out, const unsigned char *p, int off, int size)
{
    fprintf(out, "%4X: ", off);
    for (int i = 0; i < 16; ++i) {
        if (off + i < size)
            fprintf(out, "%02X ", p[off + i]);
        else
            fputs("   ", out);
        if (i == 7)
            fputs(": ", out);
    }
    fputs("  ", out);
    for (int i = 0; i < 16 && off + i < size; ++i) {
        unsigned char c = p[off + i];
        fputc(c < '!' || c > '~' ? '.' : c, out);
        if (i == 7)
            fputs("  ", out);
    }
    fputc('\n', out);
}

} // namespace

int dbg_set_level(int level) { return g_dbg.level = level; }

int dbg_get_level(void) { return g_dbg.level; }

// A null path reopens the remembered one, or stays on stderr with result 1 if none was ever given.
int dbg_redirect(const char *path)
{
    std::lock_guard<std::mutex> lk(g_dbg.lock);
    if (g_dbg.stream && g_dbg.stream != stderr)
        fclose(g_dbg.stream);
    g_dbg.stream = stderr;
    if (path) {
        free(g_dbg.path);
        g_dbg.path = strdup(path);
        return open_stream(path);
    }
    return g_dbg.path ? open_stream(g_dbg.path) : 1;
}

// The remembered path is kept, so a later redirect with null can resume file output.
int dbg_close(void)
{
    std::lock_guard<std::mutex> lk(g_dbg.lock);
    if (g_dbg.stream && g_dbg.stream != stderr) {
        fflush(g_dbg.stream);
        fclose(g_dbg.stream);
    }
    g_dbg.stream = stderr;
    return 1;
}

// Returns a static buffer that the next call overwrites; dbg_print uses it under its lock.
const char *dbg_time_text(void)
{
    static char text[64];
    struct timeval tv;
    plat_gettimeofday(&tv);
    time_t t = tv.tv_sec;
    struct tm tm;
    localtime_r(&t, &tm);
    snprintf(text, sizeof(text), "%4d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

void dbg_print(int level, const char *file, int line, const char *func, const char *fmt, ...)
{
    if (level > g_dbg.level)
        return;
    // Held for the whole line, so that output of several threads does not mix within it.
    std::lock_guard<std::mutex> lk(g_dbg.lock);
    FILE *out = dbg_out();
    if (g_dbg.time_flag)
        fputs(dbg_time_text(), out);
    if (g_dbg.level_flag)
        fprintf(out, " %2d", level);
    if (g_dbg.pid_flag)
        fprintf(out, " %5d", (int)getpid());
    if (g_dbg.location_flag)
        fprintf(out, " %10s:%-3d", file ? file : "", line);
    if (g_dbg.function_flag && func)
        fprintf(out, " %13s()", func);
    if (g_dbg.function_flag || g_dbg.time_flag || g_dbg.pid_flag || g_dbg.location_flag)
        fputs(": ", out);
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vfprintf(out, fmt, ap);
        va_end(ap);
    }
    fputc('\n', out);
    // Flushed per line so that the last messages survive a crash.
    fflush(out);
}

void dbg_hexdump(int level, const char *file, int line, const char *func, const char *title, const void *data,
                 int size)
{
    if (level > g_dbg.level)
        return;
    // dbg_print takes and releases the same non-recursive lock, so it must be called before the
    // lock below. Another thread's line can land between the title and the rows.
    dbg_print(level, file, line, func, "%s (%d bytes):", title, size);
    std::lock_guard<std::mutex> lk(g_dbg.lock);
    FILE *out = dbg_out();
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (int off = 0; off < size; off += 16)
        hexdump_line(out, p, off, size);
    fflush(out);
}

int logmgr_make_list(void)
{
    std::lock_guard<std::recursive_mutex> lk(g_log.lock);
    return make_list_locked();
}

// With no file open this returns 0 and starts none, unlike logmgr_make_list, which opens one.
// Clearing cur keeps make_list_locked from closing it a second time.
int logmgr_flush(void)
{
    std::lock_guard<std::recursive_mutex> lk(g_log.lock);
    LOGMGR_DBG("Called\n");
    if (!g_log.cur)
        return 0;
    fflush(g_log.cur);
    fclose(g_log.cur);
    g_log.cur = nullptr;
    return make_list_locked() == 0 ? 0 : -1;
}

// Adds bits to those already set: 0x1 and then 0x4 leave 0x5, and disabling 0x1 leaves 0x4. The
// first argument is unused here and in logmgr_disable.
int logmgr_enable(int, unsigned mask)
{
    std::lock_guard<std::recursive_mutex> lk(g_log.lock);
    LOGMGR_DBG("Called\n");
    g_log.mask |= mask;
    return 0;
}

int logmgr_disable(int, unsigned mask)
{
    std::lock_guard<std::recursive_mutex> lk(g_log.lock);
    LOGMGR_DBG("Called\n");
    g_log.mask &= ~mask;
    return 0;
}

unsigned logmgr_mask(void) { return g_log.mask; }

int logmgr_start(const char *, int) { return 0; }

int logmgr_stop(void) { return -1; }

// The folder is read when a file is queued, so a change also applies to the file now open. Null
// clears it, and files rotated while it is empty are deleted instead of queued.
void logmgr_set_folder(const char *folder)
{
    std::lock_guard<std::recursive_mutex> lk(g_log.lock);
    g_log.folder = folder ? folder : "";
}

// Points into the live list, not a copy, and takes no lock.
const LogNode *logmgr_list(void) { return g_log.head; }

// Points into cur_path, so it must not be kept across a rotation.
const char *logmgr_current_file(void) { return g_log.cur_path.c_str(); }
