// Least working forms of what the messaging modules need from modules that
// are still being built. Deleted when the owning modules land.
#include "needs_messaging.h"

// ---- stream start-up -----------------------------------------------------------
std::atomic<int> g_rear_d1{0};

// ---- device-manager client -----------------------------------------------------
