// The log manager: a levelled debug printer with a configurable line header
// and a hex dump, and a list of temporary log files queued for moving to a
// folder on the card. Both are dormant: nothing raises the level from 0 and
// nothing starts the list.
#pragma once
#include <cstddef>

enum { LOGMGR_PATH_SIZE = 100 };

struct LogNode {
    LogNode *next;
    char tmp_path[LOGMGR_PATH_SIZE];
    char dest_path[LOGMGR_PATH_SIZE];
};

int dbg_set_level(int level);
int dbg_get_level(void);
int dbg_redirect(const char *path);
int dbg_close(void);
const char *dbg_time_text(void);
void dbg_print(int level, const char *file, int line, const char *func, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));
void dbg_hexdump(int level, const char *file, int line, const char *func, const char *title, const void *data,
                 int size);

int logmgr_make_list(void);
int logmgr_flush(void);
int logmgr_enable(int x, unsigned mask);
int logmgr_disable(int x, unsigned mask);
unsigned logmgr_mask(void);
int logmgr_start(const char *folder, int size);
int logmgr_stop(void);
// The folder the list moves files to (none in this system) and the list.
void logmgr_set_folder(const char *folder);
const LogNode *logmgr_list(void);
// The temporary file being written, or "" when none.
const char *logmgr_current_file(void);
