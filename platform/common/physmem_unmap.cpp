#include "platform/physmem.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

// Mappings may start inside a page (plat_phys_map); the page-aligned start
// and the longer length are worked out again here.
int plat_phys_unmap(void *addr, size_t len)
{
    if (!addr)
        return -1;
    uintptr_t a = (uintptr_t)addr;
    uintptr_t delta = a % (uintptr_t)sysconf(_SC_PAGESIZE);
    return munmap((void *)(a - delta), len + delta);
}
