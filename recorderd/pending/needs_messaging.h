// What the system-message server, the GUI commands, the event manager and the
// system monitor need of modules that are still being built (stream start-up,
// device manager). Least working forms in needs_messaging.cpp; deleted when
// the owning modules land.
#pragma once
#include <atomic>

// ---- stream start-up -----------------------------------------------------------
extern std::atomic<int> g_rear_d1; // rear stream is 720x480

// ---- device-manager client: built, see devmgr_api.h ----
#include "devmgr_api.h"
