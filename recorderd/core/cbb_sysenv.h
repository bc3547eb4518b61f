// The system environment of the daemon: the processor check, the recording
// folders, and the system-data file "/tmp/sysenv.cfg" with the shared record.
#pragma once

struct CbbContext;
struct SysInfo;

enum { SYSENV_MAGIC = 0x3DA9E3DE, SYSENV_SCHED_FIRST = 13572, SYSENV_SCHED_END = 14648 };

// 0 for the expected processor, -1 otherwise; measured once, then cached.
int CheckCpuSpeed(void);
// Parses "kind=path" (kinds seamless, event, motion) into the context.
void setup_rec_path(CbbContext *ctx, const char *line);
// Writes "/tmp/sysenv.cfg" from the default image and copies the image
// into the record. 0 or -1.
int FileMgnInit(SysInfo *record);
int WriteSysEnvFile(const char *path, const void *image);
// Detaches and removes the system-data segment (stages 0 to 4).
int CleanupFileEnv(int stage);
int GetSysEnvShmId(void);
// The attached system-data record, or null.
SysInfo *GetSysEnvAddr(void);
// The environment set-up records the segment it attached and where.
void SetSysEnvShm(int id, SysInfo *addr);
int sysenv_stub(void);
void SysEnvTeardown(void);
