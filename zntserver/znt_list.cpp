// Recording lists, their scans and the list replies. Entries are copied into
// nodes that each list owns; the replies only walk the lists, which the start
// scan and the clip notices keep current.
#include "znt_list.h"

#include "platform/board_path.h"
#include "platform/wallclock.h"
#include "znt_config.h"
#include "znt_xml.h"
#include "zntserver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Keeps the clips of three recording types in linked lists and turns them into the phone's folder
// and file lists. znt_lists_create must run first; znt_lists_scan_all then walks the folder of
// each type, sorts the clips newest first and copies them into a merged list. Without folder mode
// a file request prints that merged list and leaves the card alone; in folder mode it scans the
// requested day folder anew. The lists share one recursive lock, which the low-level list
// functions leave to their callers.
ZntLists g_znt_lists;

namespace {

// Indexed by recording type. The prefix serves both the cutoff name and the pattern that reads the
// date from a clip's name, so it must match the names on the card.
const char *const kPrefix[ZNT_TYPES] = {"alwa", "event", "motion"};
const long kCutoffSeconds[ZNT_TYPES] = {150, 30, 30};

// Declared early because visit and walk_dir call each other to descend into subfolders.
void walk_dir(int type, const std::string &path, int mode, const char *cutoff);

void add_entry(ZntList *list, const char *name, long long size, int type, bool key)
{
    zntListItem e;
    // Zeroing leaves datekey empty for folders and undated names. visit has already limited the
    // name's length, so the copy has no test of its own.
    memset(&e, 0, sizeof e);
    memcpy(e.filename, name, strlen(name));
    e.filesize = size;
    e.nRecType = type;
    if (key)
        znt_make_sort_key(&e, type);
    znt_push_front(list, &e);
}

void visit(int type, const std::string &dir, const char *name, int mode, const char *cutoff)
{
    // A name that does not fit an entry could not be downloaded by it.
    if (strlen(name) >= ZNT_LIST_NAME_SIZE)
        return;
    std::string path = dir + "/" + name;
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as neither file nor folder, and a
    // link to a parent folder cannot send the walk in circles.
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode) && mode == ZNT_SCAN_FILE) {
        // The digits have fixed widths, so byte order is time order: with cutoff
        // event_20240510_120000_F.avi the clip of 11:59:59 is listed and that of 12:00:00 is not.
        if (strcmp(name, cutoff) < 0)
            add_entry(g_znt_lists.type[type], name, static_cast<long long>(st.st_size), type, true);
    } else if (S_ISDIR(st.st_mode)) {
        add_entry(g_znt_lists.folders, name, 0, type, false);
        walk_dir(type, path, mode, cutoff);
    }
}

void walk_dir(int type, const std::string &path, int mode, const char *cutoff)
{
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return;
    while (struct dirent *de = readdir(dir)) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        visit(type, path, de->d_name, mode, cutoff);
    }
    closedir(dir);
}

bool valid_type(int type)
{
    return type >= 0 && type < ZNT_TYPES;
}

void send_doc(web_connection *conn, const std::string &doc)
{
    web_send_header(conn, "Content-Type", "text/xml");
    web_send_data(conn, doc.data(), doc.size());
}

struct FolderRequest {
    std::string name;
    int type;
};

// Pairs may come in any order, and a repeated key overwrites the earlier one. An empty folderType
// means 0, because znt_config_value would make it -1, which valid_type refuses.
void folder_pair(const char *key, const char *value, void *ctx)
{
    auto *req = static_cast<FolderRequest *>(ctx);
    if (strcmp(key, "folderName") == 0)
        req->name = value;
    else if (strcmp(key, "folderType") == 0)
        req->type = *value ? static_cast<int>(znt_config_value(value)) : 0;
}

// The clip list of one day folder (folder mode); false when the request
// names no folder that may be scanned.
bool scan_day_folder(web_connection *conn, std::string *lines)
{
    FolderRequest req{"", 0};
    znt_parse_pairs(conn->content, conn->content_len, 2, false, folder_pair, &req);
    char name[ZNT_FOLDER_NAME_MAX + 1];
    if (!valid_type(req.type) || znt_folder_name_ok(req.name.c_str(), name, sizeof name) != 0) {
        fprintf(stderr, "makefilelist: refused folder [%.64s] type %d\n", req.name.c_str(), req.type);
        return false;
    }
    std::string path = znt_rec_folder_path(req.type) + "/" + name;
    // Held from the clearing until the lines are copied, so no other holder of the lock sees the
    // list half filled. Nothing is sorted here: the lines come out in reverse directory order.
    std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
    znt_list_clear(g_znt_lists.type[req.type]);
    znt_scan_folder(req.type, path.c_str(), ZNT_SCAN_FILE);
    listLog(g_znt_lists.type[req.type]);
    znt_list_lines(lines, g_znt_lists.type[req.type]);
    return true;
}

} // namespace

// The zeros from calloc already form an empty list. Null comes back when memory runs out.
ZntList *znt_list_create(void)
{
    return static_cast<ZntList *>(calloc(1, sizeof(ZntList)));
}

void znt_list_destroy(ZntList *list)
{
    if (!list)
        return;
    znt_list_clear(list);
    free(list);
}

void znt_list_clear(ZntList *list)
{
    ZntListNode *n = list->head;
    while (n) {
        ZntListNode *next = n->next;
        free(n);
        n = next;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

// Returns 1, or -1 with the list unchanged when memory runs out. Nodes come from malloc without a
// constructor, so zntListItem must stay a plain struct; a std::string member would break this copy
// and the memset in add_entry.
int znt_push_front(ZntList *list, const zntListItem *entry)
{
    auto *n = static_cast<ZntListNode *>(malloc(sizeof(ZntListNode)));
    if (!n) {
        fprintf(stderr, "znt_push_front() newZNTNode ERROR!!!\n");
        return -1;
    }
    n->item = *entry;
    n->prev = nullptr;
    n->next = list->head;
    if (list->head)
        list->head->prev = n;
    else
        list->tail = n;
    list->head = n;
    ++list->count;
    return 1;
}

// After a sort the back is the oldest clip. An empty list gives 0 and leaves out untouched.
int znt_peek_back(const ZntList *list, zntListItem *out)
{
    if (!list->tail)
        return 0;
    *out = list->tail->item;
    return 1;
}

// A null out simply drops the entry.
int znt_pop_back(ZntList *list, zntListItem *out)
{
    ZntListNode *n = list->tail;
    if (!n)
        return 0;
    if (out)
        *out = n->item;
    list->tail = n->prev;
    if (list->tail)
        list->tail->next = nullptr;
    else
        list->head = nullptr;
    free(n);
    --list->count;
    return 1;
}

// Sorts pointers and then rebuilds the links, so no entry is copied. 20240510_120000 goes ahead of
// 20240510_115959, and entries with an empty key end up last.
void znt_list_sort(ZntList *list)
{
    std::vector<ZntListNode *> nodes;
    nodes.reserve(static_cast<size_t>(list->count));
    for (ZntListNode *n = list->head; n; n = n->next)
        nodes.push_back(n);
    std::stable_sort(nodes.begin(), nodes.end(), [](const ZntListNode *a, const ZntListNode *b) {
        return strncmp(a->item.datekey, b->item.datekey, ZNT_LIST_KEY_SIZE) > 0;
    });
    ZntListNode *prev = nullptr;
    for (ZntListNode *n : nodes) {
        n->prev = prev;
        n->next = nullptr;
        if (prev)
            prev->next = n;
        prev = n;
    }
    list->head = nodes.empty() ? nullptr : nodes.front();
    list->tail = prev;
}

void listLog(const ZntList *list)
{
    fprintf(stderr, "==== listLog===\n");
    for (const ZntListNode *n = list->head; n; n = n->next)
        fprintf(stderr, "[%.64s][%lld]\n", n->item.filename, static_cast<long long>(n->item.filesize));
}

void znt_cutoff_name(int type, time_t now, char *out, size_t size)
{
    // An empty cutoff lets no name through, since none sorts before an empty string.
    if (!valid_type(type)) {
        snprintf(out, size, "%s", "");
        return;
    }
    // Subtracting before the conversion takes care of midnight and month ends: type 0 at 00:01:00
    // on 1 May 2024 gives alwa_20240430_235830_F.avi.
    time_t t = now - kCutoffSeconds[type];
    struct tm tm;
    localtime_r(&t, &tm);
    snprintf(out, size, "%s_%04d%02d%02d_%02d%02d%02d_F.avi", kPrefix[type], tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void znt_newest_allowed_name(int type, char *out, size_t size)
{
    znt_cutoff_name(type, plat_time(nullptr), out, size);
}

void znt_make_sort_key(zntListItem *entry, int type)
{
    if (!valid_type(type))
        return;
    char pattern[64];
    snprintf(pattern, sizeof pattern, "%s_%%04d%%02d%%02d_%%02d%%02d%%02d.avi", kPrefix[type]);
    char name[ZNT_LIST_NAME_SIZE + 1];
    snprintf(name, sizeof name, "%.*s", ZNT_LIST_NAME_SIZE, entry->filename);
    int y, mo, d, h, mi, s;
    // sscanf counts only conversions, so the text after the seconds may differ from the pattern:
    // alwa_20240510_120000_F.avi gives 20240510_120000. Other names leave datekey as it was.
    if (sscanf(name, pattern, &y, &mo, &d, &h, &mi, &s) != 6)
        return;
    snprintf(entry->datekey, sizeof entry->datekey, "%04d%02d%02d_%02d%02d%02d", y, mo, d, h, mi, s);
}

// Adds entries without clearing or locking; the callers do both. The cutoff is taken once, so the
// whole walk uses the same moment.
void znt_scan_folder(int type, const char *path, int mode)
{
    if (!valid_type(type) || !path)
        return;
    char cutoff[64];
    znt_newest_allowed_name(type, cutoff, sizeof cutoff);
    walk_dir(type, path, mode, cutoff);
}

// The merged list holds copies, so clearing a type list later does not disturb it. Pushing to the
// front before a stable sort puts the higher type first when two clips have the same time.
void znt_merge_lists(void)
{
    std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
    znt_list_clear(g_znt_lists.merged);
    for (int t = 0; t < ZNT_TYPES; ++t)
        for (const ZntListNode *n = g_znt_lists.type[t]->head; n; n = n->next)
            znt_push_front(g_znt_lists.merged, &n->item);
    znt_list_sort(g_znt_lists.merged);
}

std::string znt_rec_folder_path(int type)
{
    return valid_type(type) ? board_path(g_znt.rec_folder[type]) : std::string();
}

// The merged list is not touched here; znt_merge_lists has to follow before a file reply shows the
// change.
void znt_rescan_type(int type)
{
    if (!valid_type(type))
        return;
    std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
    znt_list_clear(g_znt_lists.type[type]);
    znt_scan_folder(type, znt_rec_folder_path(type).c_str(), ZNT_SCAN_FILE);
    znt_list_sort(g_znt_lists.type[type]);
}

// Creates only missing lists, so a second call keeps the existing ones. A failure is fatal because
// the other functions use these pointers untested.
void znt_lists_create(void)
{
    std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
    for (ZntList *&l : g_znt_lists.type)
        if (!l)
            l = znt_list_create();
    if (!g_znt_lists.merged)
        g_znt_lists.merged = znt_list_create();
    if (!g_znt_lists.folders)
        g_znt_lists.folders = znt_list_create();
    if (!g_znt_lists.merged || !g_znt_lists.folders || !g_znt_lists.type[0] || !g_znt_lists.type[1] ||
        !g_znt_lists.type[2])
        znt_fatal("%s", "Failed to create the recording lists.");
}

void znt_lists_scan_all(void)
{
    // The calls below take this lock again, which works only because it is recursive.
    std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
    for (int t = 0; t < ZNT_TYPES; ++t)
        znt_rescan_type(t);
    znt_merge_lists();
}

int znt_folder_name_ok(const char *name, char *out, size_t size)
{
    if (!name || size < ZNT_FOLDER_NAME_MAX + 1)
        return -1;
    // The tests below run on the shortened copy, as that is what goes into the path. Refusing a
    // slash, one dot and two dots keeps the path one level below the recording folder.
    snprintf(out, size, "%.*s", ZNT_FOLDER_NAME_MAX, name);
    if (!*out || strchr(out, '/') || strcmp(out, ".") == 0 || strcmp(out, "..") == 0)
        return -1;
    return 0;
}

void znt_list_lines(std::string *doc, const ZntList *list)
{
    char line[64];
    for (const ZntListNode *n = list->head; n; n = n->next) {
        *doc += znt_xml_escape(n->item.filename, sizeof n->item.filename);
        // A clip of 1048576 bytes and type 1 ends in |1048576|1 in folder mode and in |1048576
        // otherwise.
        if (g_znt.folder_mode)
            snprintf(line, sizeof line, "|%lld|%d\n", static_cast<long long>(n->item.filesize), n->item.nRecType);
        else
            snprintf(line, sizeof line, "|%lld\n", static_cast<long long>(n->item.filesize));
        *doc += line;
    }
}

// The lines must be escaped already. A refusal keeps the same structure, with success false and an
// empty errorCode.
std::string znt_list_document(const char *element, const std::string &lines, bool ok)
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<app>\n";
    doc += ok ? "<result success='true' errorCode=''>\n" : "<result success='false' errorCode=''>\n";
    doc += "</result>\n<data datatype='xml'>\n";
    doc += std::string("<") + element + ">\n" + lines + "</" + element + ">\n";
    doc += "</data>\n</app>\n";
    return doc;
}

int znt_make_folder_list(web_connection *conn)
{
    std::string lines;
    {
        // The lock ends with this block, ahead of the send, so a slow client cannot hold it.
        std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
        znt_list_clear(g_znt_lists.folders);
        for (int t = 0; t < ZNT_TYPES; ++t)
            znt_scan_folder(t, znt_rec_folder_path(t).c_str(), ZNT_SCAN_FOLDER);
        znt_list_lines(&lines, g_znt_lists.folders);
    }
    send_doc(conn, znt_list_document("folderList", lines, true));
    return 1;
}

int znt_make_file_list(web_connection *conn)
{
    std::string lines;
    bool ok = true;
    if (g_znt.folder_mode) {
        ok = scan_day_folder(conn, &lines);
    } else {
        std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
        znt_list_lines(&lines, g_znt_lists.merged);
    }
    send_doc(conn, znt_list_document("mediaList", lines, ok));
    if (!g_znt.folder_mode)
        fprintf(stderr, "makefilelist End !!\n");
    return 1;
}
