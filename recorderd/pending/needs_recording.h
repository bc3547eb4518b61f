// What the recording modules call of modules that other work builds: the
// log manager, now built.
#pragma once
#include "logmgr.h"
