/*
 * Needs no preparation: ignores its argument and reports success.
 */
#include "platform/plat_init.h"

int plat_init(const char *) { return 0; }
