// What the settings modules call of modules that other engineers are
// building: the top control's motion hold-off. Least working forms; deleted
// when those modules land.
#pragma once
#include <atomic>

// The motion hold-off counter (50 ms ticks) of the top control thread.
extern std::atomic<int> motion_holdoff_count;
