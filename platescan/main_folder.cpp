// The photo folder: the three file lists, trimming the folder to its limit,
// reusing pre-allocated files and the FAT hidden attribute.
#include "main.h"

#include "platform/board_path.h"
#include "platform/sdcard.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

PlateFileList *db_file_list, *plate_file_list, *plate_dummy_file_list;

namespace {

// Only a regular file directly in its folder is deleted: the name is
// checked again just before, and no link is followed.
void delete_listed(const std::string &board_file)
{
    std::string host = board_path(board_file);
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        unlink(host.c_str());
}

// Takes the first entry off the list and writes its full path. The file itself stays on the card,
// now unlisted, for the caller to delete or reuse. An empty list gives false and leaves path as it
// was.
bool take_head(PlateFileList *list, const char *folder, char *path)
{
    PlateFileEntry e;
    if (!pop_front(list, &e, &mutex_linkedlist_plate))
        return false;
    // Always fits: at most 31 characters of folder, a slash, 127 of name and the terminator make
    // 160 of 256 bytes.
    snprintf(path, ULMO_PATH_SIZE, "%s/%s", folder, e.name);
    return true;
}

} // namespace

// Adds the folder's regular files to what the list already holds, without entering subfolders. A
// folder that cannot be opened adds nothing, and the result is 0 either way.
int jxtr_get_dirsize(PlateFileList *list, const char *folder)
{
    DIR *dir = opendir(board_path(folder).c_str());
    if (dir) {
        while (struct dirent *d = readdir(dir)) {
            size_t len = strlen(d->d_name);
            // A cut name could name another file: longer names are not listed.
            if (!strcmp(d->d_name, ".") || !strcmp(d->d_name, "..") || len >= sizeof(PlateFileEntry::name))
                continue;
            std::string full = board_path(std::string(folder) + "/" + d->d_name);
            struct stat st;
            if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            PlateFileEntry e;
            memset(&e, 0, sizeof(e));
            memcpy(e.name, d->d_name, len + 1);
            e.size = (int32_t)st.st_size;
            push_front(list, e, &mutex_linkedlist_plate);
        }
        closedir(dir);
    }
    // readdir returns names in no set order, so this sort decides which file take_head() gives up
    // first.
    if (list->count > 0)
        listSorting(list, &mutex_linkedlist_plate);
    DrvFileList(list);
    return 0;
}

// PLATE_PATH_DRV and PLATE_DUMMYPATH_DRV must be final by now. Lists from an earlier call are
// freed and replaced, so no pointer to them may be kept.
void InitZvList(void)
{
    pthread_mutex_init(&mutex_linkedlist_plate, nullptr);
    for (PlateFileList **l : {&db_file_list, &plate_file_list, &plate_dummy_file_list}) {
        if (*l)
            freeList(*l);
        *l = initList<PlateFileEntry>();
    }
    jxtr_get_dirsize(db_file_list, "/mnt/mmc/DB");
    jxtr_get_dirsize(plate_file_list, PLATE_PATH_DRV);
    jxtr_get_dirsize(plate_dummy_file_list, PLATE_DUMMYPATH_DRV);
}

// Returns 0 with a file's path in path, or -1 with path unchanged.
int getFileNameForFree(char *path)
{
    if (!g_forfree) {
        printf("plate_file_list->nodeCnt =%d\n", plate_file_list->count);
        // With a limit of 1500, 1499 listed photos delete nothing; at 1500 one goes, which leaves
        // room for the next.
        if (plate_file_list->count < MAX_PLATE_FILE || !take_head(plate_file_list, PLATE_PATH_DRV, path))
            return -1;
        printf("No forfree file front_name(%s) => delete !!\n", path);
        delete_listed(path);
        return 0;
    }
    // Reuse mode deletes nothing: pre-allocated files go first, then listed photos.
    if (take_head(plate_dummy_file_list, PLATE_DUMMYPATH_DRV, path)) {
        printf("found dummy file front_name(%s)\n", path);
        return 0;
    }
    if (take_head(plate_file_list, PLATE_PATH_DRV, path)) {
        printf("No dummy file front_name(%s)\n", path);
        return 0;
    }
    return -1;
}

// New photos join the tail while take_head() takes from the front, so they are given up last. The
// size stays 0.
void pushFileName(const char *name)
{
    PlateFileEntry e;
    memset(&e, 0, sizeof(e));
    snprintf(e.name, sizeof(e.name), "%s", name);
    push_back(plate_file_list, e, &mutex_linkedlist_plate);
}

// A missing file is only logged and still returns 0; -1 means that the open or the attribute
// change failed.
int b_file_hidden(const char *path, int hidden, int verbose)
{
    struct stat st;
    if (!path || stat(board_path(path).c_str(), &st) != 0) {
        printf("Enter correct file path (%s)\n", path ? path : "(null)");
        return 0;
    }
    int fd = plat_fat_open(path);
    if (fd < 0) {
        printf("error, can't driver open fail (%s)(%s,%s,%d)\n", path, "b_file_hidden", __FILE__, __LINE__);
        return -1;
    }
    if (plat_fat_set_attributes(fd, hidden ? FAT_ATTR_HIDDEN : FAT_ATTR_NONE) != 0) {
        printf("error,FAT_IOCTL_SET_ATTRIBUTES file (%d)(%s,%s,%d)\n", 0, "b_file_hidden", __FILE__, __LINE__);
        plat_fat_close(fd);
        return -1;
    }
    plat_fat_close(fd);
    if (verbose)
        printf("done. file attribute %s %s (%s,%s,%d)\n", hidden ? "Hidden" : "Normal", path, "b_file_hidden",
               __FILE__, __LINE__);
    return 0;
}

void ulmo_photo_written(char *path, bool print_name)
{
    const char *slash = strrchr(path, '/');
    if (!slash || (g_forfree && !path[0]))
        return;
    if (print_name)
        printf("p++ %s \n", slash + 1);
    // The result is ignored: a photo whose attribute could not be changed is still listed.
    b_file_hidden(path, 0, 0);
    pushFileName(slash + 1);
    // Emptied last, since slash points into path. A later pass that gets no file name then finds
    // an empty path instead of this photo's.
    path[0] = '\0';
}
