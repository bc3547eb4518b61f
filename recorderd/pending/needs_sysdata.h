// Functions of other modules that the system-data module calls: the
// recording folders of the daemon start-up, now built.
#pragma once
#include "cbb_sysenv.h"
