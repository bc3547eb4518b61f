// The system environment: the daemon's attachment of the system-data record
// and the start-up file "/tmp/sysenv.cfg" (magic 0x3DA9E3DE + default image).
#pragma once
#include "sys_info.h"

// Writes "/tmp/sysenv.cfg" with the default image and, when that worked,
// copies the image into record. 0 or -1.
int FileMgnInit(SysInfo *record);
// Writes the 14,660-byte file at a board path (created 0600, never through
// a link). 0 or -1.
int WriteSysEnvFile(const char *path, const SysInfo *image);
// Detaches and removes the record's shared memory (stages 0-4); -1 for
// stage 5 and above.
int CleanupFileEnv(int stage);
// Id of the record's shared memory kept by the environment set-up, or -1.
int GetSysEnvShmId(void);

// Kept by the environment set-up: the segment id and the daemon's
// attachment. SysEnv_Record is null until attached and after a clean-up.
void SysEnv_SetShm(int id, SysInfo *record);
SysInfo *SysEnv_Record(void);
