// System V shared memory with per-process windows.
// An area is 0x1B000 bytes, nine windows of 0x3000; process p (2 to 10) owns
// the window at p * 0x3000 - 0x6000. A copy attaches, copies and detaches,
// unless the process keeps its window area attached.
#pragma once
#include <cstddef>

enum {
    SHM_AREA_SIZE = 0x1B000,
    SHM_WINDOW_SIZE = 0x3000,
    SHM_FIRST_PID = 2,
    SHM_LAST_PID = 10,
};

// Window offset of process p, or -1 for an id without a window.
int ShmWindowOffset(int pid);
// 1 when [offset, offset + length) lies inside the window of process pid.
int ShmWindowFits(int pid, int offset, int length);

// Create-or-open an area of SHM_AREA_SIZE bytes (mode 0660). A segment that
// exists with another size is refused. The Global form also makes it the
// process's window area for ShareMemRead / ShareMemWrite.
int ShmInitGlobal(int key);
int ShmInit(int key);
// Create-or-open a segment of a given size (the system-data record).
int ShmInitSize(int key, size_t size);
// The process's window-area id (set by ShmInitGlobal), or -1.
int ShmGlobalId(void);

// Keeps the window area (ShmInitGlobal) attached until ShmReleaseGlobal, so
// copies to and from it skip attaching; no copy may run during the release.
// 0, or -1 when it cannot be attached (copies then attach each time).
int ShmKeepGlobalAttached(void);
void ShmReleaseGlobal(void);

// Copies to or from an area. Return 0, or -1 when the area cannot be attached
// or the range does not lie inside the segment (nothing is copied then).
int ShareMemRead(int offset, void *dst, int length);
int ShareMemWrite(int offset, const void *src, int length);
int ShareMemReadByMid(int id, int offset, void *dst, int length);
int ShareMemWriteByMid(int id, int offset, const void *src, int length);

// Removes a segment (IPC_RMID). Returns 0 or -1.
int ShmRemove(int id);
