// Small utilities of the settings and storage code: the FAT hidden attribute
// and a name/value list.
#pragma once

// Sets (hidden = 1) or clears the FAT hidden attribute of a file or folder of
// a card (a board path). 0 done (or no such path), -1 failed. With report
// set, the change is printed.
int b_file_hidden(const char *path, int hidden, int report);

// A list of name/value texts: look-up by name ignoring case, set-or-append
// by name ignoring case, and set-or-delete by exact name (null value deletes).
struct ZvNameValue {
    char *name;
    char *value;
    ZvNameValue *next;
};
// A copy of the value (the caller frees it), or null.
char *zv_nv_get(const ZvNameValue *list, const char *name);
// The value, kept until the next call of this function, or null.
const char *zv_nv_get_last(const ZvNameValue *list, const char *name);
int zv_nv_set(ZvNameValue **list, const char *name, const char *value);
int zv_nv_set_exact(ZvNameValue **list, const char *name, const char *value);
void zv_nv_free(ZvNameValue *list);
