// The system environment of the daemon: the processor check and the
// recording folders (the system-data file and segment: sysenv.h).
#pragma once

struct CbbContext;
struct SysInfo;

// 0 for the expected processor, -1 otherwise; measured once, then cached.
int CheckCpuSpeed(void);
// Parses "kind=path" (kinds seamless, event, motion) into the context.
void setup_rec_path(CbbContext *ctx, const char *line);
int sysenv_stub(void);
void SysEnvTeardown(void);
