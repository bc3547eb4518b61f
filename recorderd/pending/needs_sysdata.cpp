/*
 * Lets callers of setup_rec_path link, with a body that does nothing.
 */
#include "needs_sysdata.h"

void setup_rec_path(CbbContext *, const char *) {}
