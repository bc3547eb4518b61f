// Shared by the file message driver's source files only.
#pragma once
#include "sys_info.h"

#include <cstddef>

// Location of a field: its offset and width in the record.
#define FMD_AT(m) offsetof(SysInfo, m), sizeof(((SysInfo *)nullptr)->m)
// The low byte of a wider field.
#define FMD_AT1(m) offsetof(SysInfo, m), 1

// Change rules: FMD_W always writes; FMD_C2 and FMD_C0 leave an unchanged
// value alone and return -2 or 0; FMD_REQ(c) writes and then sends request c;
// FMD_DEL(c) writes a changed value and always sends request c.
enum { FMD_W = 0, FMD_C2 = 1, FMD_C0 = 2 };
constexpr int FMD_REQ(int cmd) { return 100 + cmd; }
constexpr int FMD_DEL(int cmd) { return 200 + cmd; }

int fmd_set_int(size_t off, size_t width, int rule, int value);
int fmd_set_text(size_t off, size_t size, int rule, const void *text, int length);
int fmd_request(int cmd, int flag, int arg1, int arg2, void *dst);
