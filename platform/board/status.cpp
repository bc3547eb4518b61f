/*
 * Publishes nothing: the arguments are ignored.
 */
#include "platform/status.h"

void plat_status_publish(const char *, const char *, ...) {}
