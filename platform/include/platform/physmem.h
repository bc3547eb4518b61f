// Physically contiguous memory shared with the media framework, and plain
// physical-memory mappings. On the board: the contiguous-memory driver
// "/dev/cmem" and "/dev/mem". On the simulated board: one file,
// sim/physmem, holds physical memory from PLAT_PHYS_BASE on; every process
// of the tree maps the same bytes from it.
#pragma once
#include <cstddef>
#include <string>

enum : unsigned long { PLAT_PHYS_BASE = 0x80000000ul };

// Opens the contiguous-memory driver. Returns 0, or -1.
int plat_cmem_init(void);
// Closes it. Returns 0.
int plat_cmem_exit(void);
// 1 while the driver is open.
int plat_cmem_is_open(void);
// Maps len bytes at a page-aligned physical address through the driver
// (read-write, shared). Returns the address, or null (errno set).
void *plat_cmem_map(unsigned long phys, size_t len);
// Maps len bytes at any physical address (the board's "/dev/mem"); the
// address need not be page-aligned. Returns the address of phys, or null.
void *plat_phys_map(unsigned long phys, size_t len);
// Read-only form of plat_phys_map, for readers of camera frames.
void *plat_phys_map_ro(unsigned long phys, size_t len);
// The physical range that holds camera frames: [*base, *base + *size).
// Addresses that outside programs hand over are checked against it before
// anything is mapped. Returns 0, or -1 when there is none.
int plat_frame_window(unsigned long *base, unsigned long long *size);
// Undoes plat_cmem_map or plat_phys_map (same address and length).
int plat_phys_unmap(void *addr, size_t len);

// Simulated board only: host path of the file that stands in for physical
// memory ("" on the board).
std::string plat_physmem_file(void);
