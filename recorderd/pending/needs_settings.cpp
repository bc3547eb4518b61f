// Least working forms of what the settings modules need from modules that
// are being built elsewhere (see needs_settings.h).
#include "needs_settings.h"

std::atomic<int> motion_holdoff_count{0};
