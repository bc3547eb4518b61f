// Simulated physical memory: the file sim/physmem holds the bytes of physical
// address PLAT_PHYS_BASE + n at file offset n. The media-framework stand-in
// sizes it; every mapping is checked against its size, so nothing outside the
// file is ever touched (and never the host's /dev/mem).
#include "platform/physmem.h"

#include "platform/sim_files.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> g_cmem_open{0};

uintptr_t page_size() { return (uintptr_t)sysconf(_SC_PAGESIZE); }

void *map_range(unsigned long phys, size_t len, bool writable = true)
{
    if (phys < PLAT_PHYS_BASE || len == 0) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(plat_physmem_file().c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat st;
    unsigned long off = phys - PLAT_PHYS_BASE;
    unsigned long delta = off % page_size();
    void *p = MAP_FAILED;
    if (fstat(fd, &st) == 0 && off <= (unsigned long)st.st_size && len <= (unsigned long)st.st_size - off)
        p = mmap(nullptr, len + delta, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, (off_t)(off - delta));
    else
        errno = ERANGE;
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<char *>(p) + delta;
}

} // namespace

std::string plat_physmem_file(void) { return sim_path("physmem"); }

int plat_cmem_init(void)
{
    g_cmem_open.store(1);
    return 0;
}

int plat_cmem_exit(void)
{
    g_cmem_open.store(0);
    return 0;
}

int plat_cmem_is_open(void) { return g_cmem_open.load(); }

void *plat_cmem_map(unsigned long phys, size_t len)
{
    if (!g_cmem_open.load() || (phys % page_size()) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    return map_range(phys, len);
}

void *plat_phys_map(unsigned long phys, size_t len) { return map_range(phys, len); }

void *plat_phys_map_ro(unsigned long phys, size_t len) { return map_range(phys, len, false); }

// Frames live in the simulated memory file, so its extent is the window.
int plat_frame_window(unsigned long *base, unsigned long long *size)
{
    struct stat st;
    if (stat(plat_physmem_file().c_str(), &st) != 0 || st.st_size <= 0)
        return -1;
    *base = PLAT_PHYS_BASE;
    *size = (unsigned long long)st.st_size;
    return 0;
}
