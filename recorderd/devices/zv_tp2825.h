// The TP2825 video decoder of the decoder rear camera (models 22, 30, 32) at
// 0x44 on /dev/i2c-4.
#pragma once
#include "rear_i2c.h"

#include <atomic>
#include <cstdint>

// The byte read, or -1 when the read failed (reported, never a made-up byte).
int i2c_read_reg8(int fd, int reg);
void InitTP2825(void);
void SetContrastTP2825(unsigned index);
int ReadTP2825(int reg);
// Writes {register, value} pairs up to the register byte 0xFF.
void WriteTP2825Table(RearI2c &dev, const uint8_t *table);
// Closes the decoder's descriptor (rear-camera power-off).
void tp2825_close(void);
// 1 once a full-HD camera was found.
extern std::atomic<int> g_tp2825_fullhd;
// Cleared once a camera reported format 4 (equaliser set B from then on).
extern std::atomic<int> g_tp2825_table_a;

// Diagnostics nothing calls.
void SetBrightTP2825(int arg);
void BrightTP2825(void);
void ContrastTP2825(void);
void DumpTP2825Registers(void);
int DetectTP2825Format(void);
