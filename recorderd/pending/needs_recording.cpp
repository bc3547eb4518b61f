// Least working forms of what the recording modules call of other modules.
#include "needs_recording.h"

int logmgr_start(const char *, int) { return 0; }
int logmgr_stop(void) { return -1; }
