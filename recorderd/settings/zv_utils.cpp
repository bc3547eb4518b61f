/*
 * Holds two independent helpers: b_file_hidden changes the FAT attribute of a path through the
 * plat_fat calls, and the zv_nv functions manage a singly linked list. The list owns its nodes,
 * names and values, all allocated copies, and new entries go to the end. The lists have no lock of
 * their own, so callers must not change one while another thread uses it.
 */
#include "zv_utils.h"

#include "platform/board_path.h"
#include "platform/sdcard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <unistd.h>

int b_file_hidden(const char *path, int hidden, int report)
{
    if (!path || access(board_path(path).c_str(), F_OK) != 0) {
        printf("Enter correct file path (%s)\n", path ? path : "");
        return 0;
    }
    int fd = plat_fat_open(path);
    if (fd < 0) {
        printf("error, can't driver open fail (%s)(%s,%s,%d)\n", path, __func__, "zv_utils", __LINE__);
        return -1;
    }
    if (plat_fat_set_attributes(fd, hidden ? FAT_ATTR_HIDDEN : FAT_ATTR_NONE) != 0) {
        printf("error,FAT_IOCTL_SET_ATTRIBUTES file %s (%d)(%s,%s,%d)\n", "/mnt/mmc", 0, __func__, "zv_utils",
               __LINE__);
        plat_fat_close(fd);
        return -1;
    }
    plat_fat_close(fd);
    if (report)
        printf("done. file attribute %s %s (%s,%s,%d)\n", hidden ? "Hidden" : "Normal", path, __func__, "zv_utils",
               __LINE__);
    return 0;
}

namespace {

ZvNameValue *find(const ZvNameValue *list, const char *name, bool exact)
{
    // Returns the first match; a null name matches nothing.
    for (const ZvNameValue *n = list; n && name; n = n->next)
        if ((exact ? strcmp(n->name, name) : strcasecmp(n->name, name)) == 0)
            return const_cast<ZvNameValue *>(n);
    return nullptr;
}

int set_value(ZvNameValue *n, const char *value)
{
    // Copying before freeing keeps the old value when memory runs out, and lets value point into
    // the text being replaced.
    char *copy = strdup(value);
    if (!copy)
        return -1;
    free(n->value);
    n->value = copy;
    return 0;
}

int append(ZvNameValue **list, const char *name, const char *value)
{
    ZvNameValue *n = static_cast<ZvNameValue *>(calloc(1, sizeof(ZvNameValue)));
    // calloc leaves the pointers null, so freeing the name is fine even if its copy failed. The
    // value is the last step and needs no freeing.
    if (!n || !(n->name = strdup(name)) || !(n->value = strdup(value))) {
        if (n) {
            free(n->name);
            free(n);
        }
        return -1;
    }
    while (*list)
        list = &(*list)->next;
    *list = n;
    return 0;
}

} // namespace

char *zv_nv_get(const ZvNameValue *list, const char *name)
{
    ZvNameValue *n = find(list, name, false);
    return n ? strdup(n->value) : nullptr;
}

const char *zv_nv_get_last(const ZvNameValue *list, const char *name)
{
    static std::mutex lock;
    static char *last = nullptr;
    // The lock guards the swap of the kept text; a call from any thread frees the text returned
    // before.
    std::lock_guard<std::mutex> lk(lock);
    free(last);
    last = zv_nv_get(list, name);
    return last;
}

int zv_nv_set(ZvNameValue **list, const char *name, const char *value)
{
    if (!list || !name || !value)
        return -1;
    ZvNameValue *n = find(*list, name, false);
    return n ? set_value(n, value) : append(list, name, value);
}

int zv_nv_set_exact(ZvNameValue **list, const char *name, const char *value)
{
    if (!list || !name)
        return -1;
    // p points at the link itself, so removing the head works like removing a later entry.
    // Deleting a name that is not there returns 0.
    for (ZvNameValue **p = list; *p; p = &(*p)->next) {
        if (strcmp((*p)->name, name) != 0)
            continue;
        if (value)
            return set_value(*p, value);
        ZvNameValue *gone = *p;
        *p = gone->next;
        free(gone->name);
        free(gone->value);
        free(gone);
        return 0;
    }
    return value ? append(list, name, value) : 0;
}

void zv_nv_free(ZvNameValue *list)
{
    while (list) {
        // The link has to be read before its node is freed.
        ZvNameValue *next = list->next;
        free(list->name);
        free(list->value);
        free(list);
        list = next;
    }
}
