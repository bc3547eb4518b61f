// Small board routines of the start-up: power-on of the pads and supplies,
// GPIO pulses, the rear-camera strap, and two GUI notices.
#pragma once
#include <cstdint>

// Rear-camera decoder registers 16 to 20 as sent to the GUI (notice 37).
struct TP2825_VIDEO_DATA {
    int32_t reg[5];
};
static_assert(sizeof(TP2825_VIDEO_DATA) == 20, "TP2825 data is 20 bytes");

void zv_gpio_poweron(void);
// GPIOs 94, 84, 83, 82 low, a 20 ms pulse on 81, then reads of 117, 108,
// 78 and 77; the last read is the result.
int gpio_reset_sequence(void);
void gpio82_pulse(void);
void gpio81_pulse(void);
// 1 when no rear camera is fitted (always on model 13); a detect input the
// driver fails to read counts as no camera, so nothing is started for it.
int IsRearCamAbsent(void);
// The same reading, or -1 when the driver fails to read the detect input.
int rear_cam_absent_read(void);
int SendGuiTP2825Data(void);
int64_t MakeInt64(uint32_t low, uint32_t high);
int i2c_write_reg8(int fd, int reg, int value);
