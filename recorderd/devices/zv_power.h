// Supply supervision: the low-voltage check of each pass.
#pragma once
#include "devices.h"

#include <atomic>

struct LowPowerState {
    int low_count = 0;
    int recovery_count = 0;
    int shown = -1; // the supply line last published
};
extern LowPowerState g_low_power;
extern std::atomic<int> g_low_power_flag; // low power entered (read by the status refresh)

// 1 normally, 0 when adc_value is below 48 (DC gone); always 1 on model 13.
// Enters low power after about 10 s of a low supply and reboots once the
// supply has been back for about 2 s.
int LowPowerCheck(void);
void low_power_reset(void);
