/*
 * Lists process IDs from the numeric names in /proc, at most max of them.
 */
#include "platform/procs.h"

#include <cstdlib>
#include <dirent.h>

int plat_list_pids(int *pids, int max)
{
    DIR *d = opendir("/proc");
    if (!d)
        return 0;
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        char *end = nullptr;
        long pid = strtol(e->d_name, &end, 10);
        // "123" parses to its end and counts; "self" leaves a rest and is skipped.
        if (end && *end == '\0' && pid > 0 && n < max)
            pids[n++] = (int)pid;
    }
    closedir(d);
    return n;
}

int plat_register_process(const char *) { return 0; }
