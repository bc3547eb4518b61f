#include "cbb_sysenv.h"

#include "cbb_context.h"
#include "cbb_log.h"
#include "jx_utils.h"
#include "needs_spine.h"
#include "sysinfo_view.h"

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

std::atomic<int> g_cpu_status{1}; // 1 = not measured yet
std::atomic<int> g_sysenv_shmid{-1};
std::atomic<SysInfo *> g_sysenv_addr{nullptr};
std::mutex g_sysenv_lock;

int measure_cpu(void)
{
    FILE *f = fopen(board_path("/proc/cpuinfo").c_str(), "r");
    if (!f) {
        printf("CheckCpuSpeed open file fail \n");
        return -1;
    }
    char buf[300] = {0};
    size_t n = fread(buf, 1, 299, f);
    bool err = ferror(f) != 0;
    fclose(f);
    if (err) {
        printf("read device error !!");
        return -1;
    }
    buf[n] = '\0';
    char *save = nullptr;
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
    path[strcspn(path, "\n")] = '\0';
    std::string host = board_path(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        mkdir(host.c_str(), 0777);
        printf("mkdir  path  %s \n", path);
    } else {
        printf("already exist  path  %s \n", path);
    }
    free(*slot);
    *slot = path;
    if (slot == &ctx->seamless_path)
        printf("seamless path  %s \n", path);
    else if (slot == &ctx->event_path)
        printf("event path %s \n", path);
    else
        printf("motion  path %s \n", path);
}

int WriteSysEnvFile(const char *path, const void *image)
{
    FILE *f = fopen(board_path(path).c_str(), "wb");
    if (!f) {
        printf("Error Can't create system file");
        return -1;
    }
    const uint8_t magic[4] = {0xDE, 0xE3, 0xA9, 0x3D}; // 0x3DA9E3DE, little-endian
    int r = 0;
    if (fwrite(magic, 1, sizeof(magic), f) != sizeof(magic)) {
        printf("Error Writing Magic Number fail");
        r = -1;
    } else if (fwrite(image, 1, SYSINFO_SIZE, f) != SYSINFO_SIZE) {
        printf("Error Writing global fail");
        r = -1;
    }
    if (fclose(f) != 0 && r == 0) {
        printf("Error Writing global fail");
        r = -1;
    }
    jxtr_system("sync");
    jxtr_system("sync");
    return r;
}

int FileMgnInit(SysInfo *record)
{
    printf("Debug Global value size:%d\n", SYSINFO_SIZE);
    printf("Debug Initialize DUZOV Default Values");
    uint8_t *image = SysInfo_DefaultImage();
    memset(image + SYSENV_SCHED_FIRST, 0, SYSENV_SCHED_END - SYSENV_SCHED_FIRST);
    if (WriteSysEnvFile("/tmp/sysenv.cfg", image) != 0) {
        printf("Error Initialize fail (FileMgnInit)");
        return -1;
    }
    if (record)
        memcpy(record, image, SYSINFO_SIZE);
    printf("Debug init SysInfoDefault!!\r");
    return 0;
}

int CleanupFileEnv(int stage)
{
    if (stage >= 5)
        return -1;
    if (stage != 0)
        printf("Error %s is called,condition = %d\n", "CleanupFileEnv", stage);
    SysInfo *addr = g_sysenv_addr.exchange(nullptr);
    int id = g_sysenv_shmid.exchange(-1);
    if (addr) {
        CbbContext *ctx = g_cbb_ctx;
        if (ctx && ctx->sysinfo == addr)
            ctx->sysinfo = nullptr;
        shmdt(addr);
    }
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
    return 0;
}

int GetSysEnvShmId(void) { return g_sysenv_shmid; }

SysInfo *GetSysEnvAddr(void) { return g_sysenv_addr; }

void SetSysEnvShm(int id, SysInfo *addr)
{
    g_sysenv_shmid = id;
    g_sysenv_addr = addr;
}

int sysenv_stub(void) { return 0; }

void SysEnvTeardown(void)
{
    CleanupFileEnv(1);
    std::lock_guard<std::mutex> lk(g_sysenv_lock);
}
