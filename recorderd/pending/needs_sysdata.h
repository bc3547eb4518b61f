// Functions of other modules that the system-data module calls, in their
// least working form until those modules land.
#pragma once
#include "cbb_context.h"

// Daemon start-up (recording folders): registers "kind=path".
void setup_rec_path(CbbContext *ctx, const char *line);
