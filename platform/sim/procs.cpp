// On the simulated board only the processes started on the tree are visible
// to find-by-name: each records itself as sim/pids/<pid> holding its name and
// its start time (field 22 of /proc/<pid>/stat). A record counts only while a
// process with that pid and that start time runs, so a recycled pid never
// points at a host process.
#include "platform/procs.h"

#include "platform/sim_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

std::string sim_proc_start_time(int pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return "";
    char buf[1024] = {0};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    buf[n] = 0;
    const char *p = strrchr(buf, ')'); // the name may hold blanks or ')'
    if (!p)
        return "";
    // After ") " come the fields from 3 (state) on; the start time is 22.
    int field = 2;
    for (++p; *p && field < 22; ++p)
        if (*p == ' ')
            ++field;
    return std::string(p, strcspn(p, " "));
}

namespace {

bool record_matches(const std::string &file, int pid)
{
    FILE *f = fopen(file.c_str(), "r");
    if (!f)
        return false;
    char name[256] = {0}, st[64] = {0};
    bool ok = fgets(name, sizeof(name), f) && fgets(st, sizeof(st), f);
    fclose(f);
    st[strcspn(st, "\n")] = 0;
    return ok && st[0] && sim_proc_start_time(pid) == st;
}

} // namespace

int plat_register_process(const char *name)
{
    mkdir(sim_path("").c_str(), 0755);
    mkdir(sim_path("pids").c_str(), 0755);
    std::string path = sim_path("pids/" + std::to_string(getpid()));
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return -1;
    fprintf(f, "%s\n%s\n", name ? name : "", sim_proc_start_time(getpid()).c_str());
    fclose(f);
    return 0;
}

int plat_list_pids(int *pids, int max)
{
    std::string dir = sim_path("pids");
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        char *end = nullptr;
        long pid = strtol(e->d_name, &end, 10);
        if (!end || *end != '\0' || pid <= 1 || n >= max)
            continue;
        if (record_matches(dir + "/" + e->d_name, (int)pid))
            pids[n++] = (int)pid;
    }
    closedir(d);
    return n;
}
