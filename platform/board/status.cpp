#include "platform/status.h"

// Nothing on the board shows these but the device's own outputs.
void plat_status_publish(const char *, const char *, ...) {}
