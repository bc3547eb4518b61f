/*
 * Copies bytes between callers and shared memory segments, with every read and write going through
 * shm_copy. That function uses the mapping kept for the process when the id matches, and otherwise
 * attaches the segment for the one copy. ShmInitGlobal must succeed before the calls that take no
 * id can work.
 */
#include "shm_util.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

static std::atomic<int> g_global_shm_id{-1};
// The window area kept attached for the process's life (a client library's
// open to its close): copies to it need no system call.
static std::atomic<int> g_kept_id{-1};
static std::atomic<char *> g_kept_base{nullptr};

int ShmWindowOffset(int pid)
{
    if (pid < SHM_FIRST_PID || pid > SHM_LAST_PID)
        return -1;
    // Process 2 gets 0x6000 - 0x6000 = 0; process 10 gets 0x18000, whose window ends at 0x1B000,
    // the area's size.
    return pid * SHM_WINDOW_SIZE - 0x6000;
}

int ShmWindowFits(int pid, int offset, int length)
{
    int base = ShmWindowOffset(pid);
    if (base < 0 || offset < base || length < 0)
        return 0;
    // For process 3 (base 0x3000, end 0x6000), offset 0x5000 fits with length 0x1000 but not with
    // 0x1001.
    return (long)offset + length <= (long)base + SHM_WINDOW_SIZE;
}

int ShmInitSize(int key, size_t size)
{
    int id = shmget(key, size, IPC_CREAT | 0660);
    if (id < 0) {
        // Size 0 and no mode bits open an existing segment that the first call refused for its
        // size or permissions.
        id = shmget(key, 0, 0);
        if (id < 0)
            return -1;
    }
    struct shmid_ds ds;
    // An existing larger segment also passes shmget, so the size is compared on both paths.
    if (shmctl(id, IPC_STAT, &ds) != 0 || ds.shm_segsz != size)
        return -1;
    return id;
}

int ShmInit(int key) { return ShmInitSize(key, SHM_AREA_SIZE); }

int ShmInitGlobal(int key)
{
    int id = ShmInit(key);
    // A failed open stores -1, which makes later copies by the global id fail.
    g_global_shm_id.store(id);
    return id;
}

int ShmGlobalId(void) { return g_global_shm_id.load(); }

int ShmKeepGlobalAttached(void)
{
    int id = ShmGlobalId();
    if (id < 0)
        return -1;
    if (g_kept_id.load() == id)
        return 0;
    ShmReleaseGlobal();
    void *base = shmat(id, nullptr, 0);
    if (base == (void *)-1)
        return -1;
    // The base is stored before the id because shm_copy checks the id first and then loads the
    // base.
    g_kept_base.store(static_cast<char *>(base));
    g_kept_id.store(id);
    return 0;
}

void ShmReleaseGlobal(void)
{
    // Clearing the id first sends new copies to the attach path; the exchange lets only one caller
    // detach the mapping.
    g_kept_id.store(-1);
    if (char *base = g_kept_base.exchange(nullptr))
        shmdt(base);
}

static int shm_copy(int id, int offset, void *dst, const void *src, int length)
{
    if (id < 0 || offset < 0 || length < 0 || (!dst && !src))
        return -1;
    char *kept = id == g_kept_id.load() ? g_kept_base.load() : nullptr;
    if (kept) {
        // The fixed size can stand in for a system call here, since ShmInit accepts no other size.
        if ((size_t)offset + (size_t)length > SHM_AREA_SIZE)
            return -1;
        if (dst)
            memcpy(dst, kept + offset, (size_t)length);
        else if (src) // always, by the check above; said so for the optimiser
            memcpy(kept + offset, src, (size_t)length);
        return 0;
    }
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) != 0 || (size_t)offset + (size_t)length > ds.shm_segsz)
        return -1;
    if (length == 0)
        return 0;
    void *base = shmat(id, nullptr, 0);
    if (base == (void *)-1)
        return -1;
    char *area = static_cast<char *>(base) + offset;
    if (dst)
        memcpy(dst, area, (size_t)length);
    else if (src)
        memcpy(area, src, (size_t)length);
    shmdt(base);
    return 0;
}

int ShareMemReadByMid(int id, int offset, void *dst, int length)
{
    return dst ? shm_copy(id, offset, dst, nullptr, length) : -1;
}

int ShareMemWriteByMid(int id, int offset, const void *src, int length)
{
    return src ? shm_copy(id, offset, nullptr, src, length) : -1;
}

int ShareMemRead(int offset, void *dst, int length) { return ShareMemReadByMid(ShmGlobalId(), offset, dst, length); }

int ShareMemWrite(int offset, const void *src, int length)
{
    return ShareMemWriteByMid(ShmGlobalId(), offset, src, length);
}

// Processes still attached keep the memory until their last detach.
int ShmRemove(int id) { return id >= 0 ? shmctl(id, IPC_RMID, nullptr) : -1; }
