#include "platform/status.h"

#include "platform/sim_files.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name is one plain file name under sim/status: nothing that walks out.
bool status_name_ok(const char *name)
{
    if (!name || !*name || strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    return strlen(name) < 64;
}

} // namespace

void plat_status_publish(const char *name, const char *fmt, ...)
{
    if (!status_name_ok(name) || !fmt)
        return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    line[strcspn(line, "\n")] = '\0';

    std::string dir = sim_path("status");
    mkdir(dir.c_str(), 0755);
    // Unique temporary per call: two threads publishing one name never share it.
    static std::atomic<unsigned> seq{0};
    std::string path = dir + "/" + name;
    std::string tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(seq.fetch_add(1));
    FILE *f = fopen(tmp.c_str(), "w");
    if (!f)
        return;
    // No flush to the disk: the callers publish from their event loops (the
    // GUI several times a second while a clip plays), and on a busy host one
    // flush can take longer than the gap to the next, so the loop falls
    // behind and touches wait. The rename alone keeps the line whole.
    bool ok = fprintf(f, "%s\n", line) > 0;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0)
        unlink(tmp.c_str());
}
