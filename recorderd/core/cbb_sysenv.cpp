/*
 * Answers two start-up questions, whether the CPU speed is in the expected range and where
 * recordings go, and cleans up the file environment at the end. The CPU answer is measured once
 * and then served from an atomic. The recording paths are parsed from "name=path" lines into
 * strings that the context owns.
 */
#include "cbb_sysenv.h"

#include "cbb_context.h"
#include "cbb_log.h"
#include "jx_utils.h"
#include "sysenv.h"

#include "platform/board_path.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/shm.h>
#include <sys/stat.h>

namespace {

// measure_cpu returns only 0 or -1, so 1 is free as the marker. A failed measurement is kept too
// and is not tried again.
std::atomic<int> g_cpu_status{1}; // 1 = not measured yet
std::mutex g_sysenv_lock;

int measure_cpu(void)
{
    FILE *f = fopen(board_path("/proc/cpuinfo").c_str(), "r");
    if (!f) {
        printf("CheckCpuSpeed open file fail \n");
        return -1;
    }
    char buf[300] = {0};
    // Only the first 299 bytes are searched; a BogoMIPS entry beyond them gives -1.
    size_t n = fread(buf, 1, 299, f);
    bool err = ferror(f) != 0;
    fclose(f);
    if (err) {
        printf("read device error !!");
        return -1;
    }
    buf[n] = '\0';
    char *save = nullptr;
    // Colons and blanks both separate tokens, so "BogoMIPS : 718.02" yields the name and then
    // 718.02, which lies above 100 and up to 1000 and gives 0.
    for (char *tok = strtok_r(buf, ":\r\n \t", &save); tok; tok = strtok_r(nullptr, ":\r\n \t", &save)) {
        if (strcmp(tok, "BogoMIPS") != 0)
            continue;
        char *next = strtok_r(nullptr, ":\r\n \t", &save);
        float mips = next ? strtof(next, nullptr) : 0;
        if (mips > 100 && mips <= 1000) {
            printf("\nCPU is TI812x\n");
            return 0;
        }
        return -1;
    }
    return -1;
}

// Returns the address of the context's field, so the caller can replace the string in place. Only
// the start of the line is compared.
char **rec_path_slot(CbbContext *ctx, const char *line)
{
    if (strncmp(line, "seamless", 8) == 0)
        return &ctx->seamless_path;
    if (strncmp(line, "event", 5) == 0)
        return &ctx->event_path;
    if (strncmp(line, "motion", 6) == 0)
        return &ctx->motion_path;
    return nullptr;
}

} // namespace

int CheckCpuSpeed(void)
{
    int cached = g_cpu_status;
    if (cached != 1) {
        printf("CPU CurrentStatus is = %d \n", cached);
        return cached;
    }
    int r = measure_cpu();
    g_cpu_status = r;
    return r;
}

void setup_rec_path(CbbContext *ctx, const char *line)
{
    if (!ctx || !line)
        return;
    const char *eq = strchr(line, '=');
    char **slot = rec_path_slot(ctx, line);
    if (!eq || !slot)
        return;
    char *path = strdup(eq + 1);
    if (!path)
        return;
    // The newline left by line-wise reading would otherwise become part of the directory name.
    path[strcspn(path, "\n")] = '\0';
    // The mapped path serves only the file system calls; the context keeps the path as written in
    // the line. mkdir makes just the last directory, so its parent must exist.
    std::string host = board_path(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        mkdir(host.c_str(), 0777);
        printf("mkdir  path  %s \n", path);
    } else {
        printf("already exist  path  %s \n", path);
    }
    // The old string is freed only once the new one is ready, so a line rejected earlier leaves
    // the previous path in force.
    free(*slot);
    *slot = path;
    if (slot == &ctx->seamless_path)
        printf("seamless path  %s \n", path);
    else if (slot == &ctx->event_path)
        printf("event path %s \n", path);
    else
        printf("motion  path %s \n", path);
}

int sysenv_stub(void) { return 0; }

void SysEnvTeardown(void)
{
    CleanupFileEnv(1);
    std::lock_guard<std::mutex> lk(g_sysenv_lock);
}
