// What the recording modules call of modules that other work builds: the
// log manager. Least working forms; deleted at integration.
#pragma once

int logmgr_start(const char *folder, int limit);
int logmgr_stop(void);
