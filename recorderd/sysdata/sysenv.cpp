/*
 * Keeps the daemon's attachment of the shared system-data record and writes the start-up file.
 * FileMgnInit builds a default image, writes it through WriteSysEnvFile and only then copies it to
 * the record. The segment id and record pointer sit in two atomics that SysEnv_SetShm fills, the
 * accessors read and CleanupFileEnv empties.
 */
#include "sysenv.h"

#include "cbb_log.h"
#include "jx_utils.h"

#include "platform/board_path.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> g_shm_id{-1};
std::atomic<SysInfo *> g_record{nullptr};

void close_and_sync(FILE *f)
{
    // Closing first hands the buffered bytes to the kernel; a sync before that would miss them.
    fclose(f);
    jxtr_system("sync");
    jxtr_system("sync");
}

} // namespace

int WriteSysEnvFile(const char *path, const SysInfo *image)
{
    if (!path || !image)
        return -1;
    // The image holds account and mail passwords: owner-only, and a link
    // planted at the path is refused rather than followed.
    int fd = open(board_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        printf("Error Can't create system file\n");
        return -1;
    }
    // The mode given to open counts only when the file is created, so a file that already existed
    // gets its permissions narrowed here.
    fchmod(fd, 0600);
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        // No stream has taken over the descriptor yet, so it is closed directly; later exits go
        // through fclose.
        close(fd);
        printf("Error Can't create system file\n");
        return -1;
    }
    const uint32_t magic = SYSENV_MAGIC;
    if (fwrite(&magic, sizeof(magic), 1, f) != 1) {
        printf("Error Writing Magic Number fail\n");
        close_and_sync(f);
        return -1;
    }
    // The explicit flush brings out write errors still hidden by the buffer, since the result of
    // the later fclose is ignored.
    if (fwrite(image, sizeof(SysInfo), 1, f) != 1 || fflush(f) != 0) {
        printf("Error Writing global fail\n");
        close_and_sync(f);
        return -1;
    }
    close_and_sync(f);
    return 0;
}

int FileMgnInit(SysInfo *record)
{
    printf("Debug Global value size:%d\n", (int)sizeof(SysInfo));
    printf("Debug Initialize DUZOV Default Values\n");
    auto image = std::make_unique<SysInfo>();
    SysInfo_DefaultImage(image.get());
    // Clears the bytes from the start offset up to, but not including, the end offset, on top of
    // the defaults.
    memset(reinterpret_cast<char *>(image.get()) + SYSINFO_SCHED_START, 0, SYSINFO_SCHED_END - SYSINFO_SCHED_START);
    if (WriteSysEnvFile("/tmp/sysenv.cfg", image.get()) != 0) {
        printf("Error Initialize fail (FileMgnInit)\n");
        return -1;
    }
    // Reached only after a good write, so a failure leaves the record untouched. A null record
    // just skips the copy.
    if (record)
        memcpy(record, image.get(), sizeof(SysInfo));
    printf("Debug init SysInfoDefault!!\r\n");
    return 0;
}

void SysEnv_SetShm(int id, SysInfo *record)
{
    g_shm_id.store(id);
    g_record.store(record);
}

SysInfo *SysEnv_Record(void) { return g_record.load(); }

int GetSysEnvShmId(void) { return g_shm_id.load(); }

int CleanupFileEnv(int stage)
{
    if (stage >= 5)
        return -1;
    if (stage != 0)
        printf("Error %s is called,condition = %d\n", "CleanupFileEnv", stage);
    // The kept pointer is cleared first so that nobody is handed a mapping
    // that is about to go away.
    if (SysInfo *rec = g_record.exchange(nullptr))
        shmdt(rec);
    // Swapping in -1 makes the removal happen once; a repeated clean-up finds nothing to do and
    // returns 0. Id 0 is a valid segment, hence the test for negative values.
    int id = g_shm_id.exchange(-1);
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
    return 0;
}
