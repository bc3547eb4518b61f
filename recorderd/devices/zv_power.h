// Supply supervision: the low-voltage check of each pass.
#pragma once
#include "devices.h"

#include <atomic>
#include <cstdint>

struct LowPowerState {
    std::atomic<int> low_count{0}; // read by the status refresh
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

// Ignition and battery supervision with the self-held power latch.
struct AccState {
    int64_t last_acc_ms = 0;
    int64_t check_ms = 0;
    int gpio99 = 0;
    int holdoff = 0;
    int ring[10] = {};
    int ring_pos = 0;
    int log_count = 0;
    int rearm_count = 0;
};
extern AccState g_acc;
extern std::atomic<int> g_acc_on;          // -1 unknown, 1 ignition on, 0 off
extern std::atomic<int> g_low_volt_count;  // checks with ignition off and a low average
extern std::atomic<int> g_cpu_off_latch;   // CPU_TURN_ON released
void acc_reset(void);
// The clock of the supervision (milliseconds); nullptr restores the real one.
void power_set_clock(int64_t (*now_ms)(void));
int64_t power_now_ms(void);
// The waits of the power-down and the safe mode; nullptr restores WdtSleepMs.
void power_set_sleep(void (*sleep_ms)(int));
void power_sleep(int ms);
void AlwaysVoltageCheck(tarnel_t *ctx);

// High-temperature safe mode of model 16.
struct HighTempState {
    int flag = 0; // temp_event_flag
    int64_t start_s = 0;
};
extern HighTempState g_high_temp;
extern std::atomic<int> g_high_temp_warning;
extern std::atomic<int> g_temp_safe_mode; // read by the sample request
void high_temp_reset(void);
int HighTempCheck(void);
void TempSafeOutCheck(tarnel_t *ctx);
// One pass of the safe-mode loop: 1 to stay, 0 to leave (cool or ignition on).
int temp_safe_step(tarnel_t *ctx, int pass, int &cool, int &dc_lost, float prev[3]);

void zv_Force_Set_Uart1_Port(void);
// The rear-camera detect input: GPIO 69, or on models with the GPIO 83
// rear LED GPIO 84 (1 while parked with the rear camera off).
int rear_cam_detect_read(void);
