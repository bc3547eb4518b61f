// The recording lists: one per record type (always, event, motion), a merged
// list of the three, newest first, and the list of folders found by the
// scans. One mutex guards all five.
#pragma once
#include "platform/web_server.h"

#include "gui_msg.h"

#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>

struct ZntListNode {
    ZntListNode *prev;
    ZntListNode *next;
    zntListItem item;
};

// A doubly linked list that owns its nodes; entries are copied in and out.
struct ZntList {
    ZntListNode *head;
    ZntListNode *tail;
    int count;
};

enum { ZNT_TYPE_ALWAYS = 0, ZNT_TYPE_EVENT = 1, ZNT_TYPE_MOTION = 2, ZNT_TYPES = 3 };
enum { ZNT_SCAN_FILE = 0, ZNT_SCAN_FOLDER = 1 };
enum { ZNT_FOLDER_NAME_MAX = 8 };

struct ZntLists {
    ZntList *type[ZNT_TYPES];
    ZntList *merged;
    ZntList *folders;
    // Held for each whole sequence that reads or changes a list.
    std::recursive_mutex lock;
};
extern ZntLists g_znt_lists;

ZntList *znt_list_create(void);
void znt_list_destroy(ZntList *list);
void znt_list_clear(ZntList *list);
int znt_push_front(ZntList *list, const zntListItem *entry);
int znt_peek_back(const ZntList *list, zntListItem *out);
int znt_pop_back(ZntList *list, zntListItem *out);
// Sort key descending; entries with equal keys keep their order.
void znt_list_sort(ZntList *list);
void listLog(const ZntList *list);

// The cut-off name of a type at a time: clips that do not sort before it are
// still being written.
void znt_cutoff_name(int type, time_t now, char *out, size_t size);
// The same at the board's current time.
void znt_newest_allowed_name(int type, char *out, size_t size);
void znt_make_sort_key(zntListItem *entry, int type);
// Scans a host folder recursively into list `type` (file mode) and the folder
// list; the caller holds the list mutex.
void znt_scan_folder(int type, const char *path, int mode);
void znt_merge_lists(void);

// Host path of recording folder `type`.
std::string znt_rec_folder_path(int type);
// A rescan of one type's recording folder (clear, scan, sort) under the mutex.
void znt_rescan_type(int type);

void znt_lists_create(void);
// The start scan of the flat layout: the three folders, then the merge.
void znt_lists_scan_all(void);
// A folder name that the folder-mode clip list may scan: cut to 8 characters,
// then a plain name; -1 when it is not.
int znt_folder_name_ok(const char *name, char *out, size_t size);

// The entry lines of a list ("name|size", in folder mode "name|size|type");
// the caller holds the list mutex.
void znt_list_lines(std::string *doc, const ZntList *list);
// A list document: its head, the element (mediaList, folderList) with the
// lines, its end.
std::string znt_list_document(const char *element, const std::string &lines, bool ok);

int znt_make_folder_list(web_connection *conn);
int znt_make_file_list(web_connection *conn);
