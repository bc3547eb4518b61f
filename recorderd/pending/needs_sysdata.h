// Functions of other modules that the system-data and video-control modules
// call, in their least working form until those modules land.
#pragma once
#include "cbb_context.h"

// Daemon start-up (recording folders): registers "kind=path".
void setup_rec_path(CbbContext *ctx, const char *line);
// Settings: environment record back into the settings record.
int updateZVConfigfromEnvp(CbbContext *ctx);
// Event channel driver teardown.
int AlarmDrvExit(void);
// Settings application: the continuous clip length in seconds.
int GetContinuousClipLength(void);
