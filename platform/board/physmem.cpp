// The contiguous-memory driver "/dev/cmem" and the physical-memory device
// "/dev/mem" of the board.
#include "platform/physmem.h"

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Holds -1 while the driver is closed; plat_cmem_map then returns null.
std::atomic<int> g_cmem_fd{-1};

uintptr_t page_size() { return (uintptr_t)sysconf(_SC_PAGESIZE); }

// The media framework's frame buffers: the upper half of the board's DDR.
constexpr unsigned long kFrameBase = 0x90000000ul;
// 256 MiB, so the window ends just below 0xA0000000.
constexpr unsigned long long kFrameSize = 0x10000000ull;

// mmap takes only page-aligned offsets, so the mapping starts at the page below phys and the
// pointer is moved up by delta. With 4096-byte pages, phys 0x90000123 maps len + 0x123 bytes from
// 0x90000000 and returns that start plus 0x123.
void *map_fd(int fd, unsigned long phys, size_t len, int prot = PROT_READ | PROT_WRITE)
{
    unsigned long delta = phys % page_size();
    void *p = mmap(nullptr, len + delta, prot, MAP_SHARED, fd, (off_t)(phys - delta));
    return p == MAP_FAILED ? nullptr : static_cast<char *>(p) + delta;
}

} // namespace

std::string plat_physmem_file(void) { return ""; }

int plat_cmem_init(void)
{
    // A repeated call keeps the open descriptor and succeeds.
    if (g_cmem_fd.load() >= 0)
        return 0;
    int fd = open("/dev/cmem", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    g_cmem_fd.store(fd);
    return 0;
}

int plat_cmem_exit(void)
{
    // The exchange gives the descriptor to one caller only, so two exits at once cannot close it
    // twice.
    int fd = g_cmem_fd.exchange(-1);
    if (fd >= 0)
        close(fd);
    return 0;
}

int plat_cmem_is_open(void) { return g_cmem_fd.load() >= 0; }

void *plat_cmem_map(unsigned long phys, size_t len)
{
    int fd = g_cmem_fd.load();
    return fd < 0 ? nullptr : map_fd(fd, phys, len);
}

void *plat_phys_map(unsigned long phys, size_t len)
{
    int fd = open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void *p = map_fd(fd, phys, len);
    // The mapping outlives its descriptor, so nothing but the pointer has to be kept.
    close(fd);
    return p;
}

void *plat_phys_map_ro(unsigned long phys, size_t len)
{
    int fd = open("/dev/mem", O_RDONLY | O_SYNC | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void *p = map_fd(fd, phys, len, PROT_READ);
    close(fd);
    return p;
}

int plat_frame_window(unsigned long *base, unsigned long long *size)
{
    *base = kFrameBase;
    *size = kFrameSize;
    return 0;
}
