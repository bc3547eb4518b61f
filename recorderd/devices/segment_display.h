// The four-digit segment display of models 13, 14, 15 and 23 and the meaning
// of the indicator modes on it. The chip is driven over three GPIO lines.
#pragma once
#include "devices.h"

#include <cstdint>
#include <ctime>

struct JxIndicateData;

enum { SEG_STROBE = 94, SEG_CLOCK = 92, SEG_DATA = 93 };

// Digit glyphs 0..9 and the letters of the texts (SegGlyph words).
extern const uint16_t kSegDigits[10];
enum : uint16_t {
    SEG_S = 0x2D08, SEG_d = 0x1E08, SEG__ = 0x0800, SEG_C = 0x3900, SEG_H = 0x3608, SEG_t = 0x3808,
    SEG_F = 0x3108, SEG_A = 0x3708, SEG_I = 0x0600, SEG_L = 0x3800, SEG_o = 0x1C08, SEG_c = 0x1808,
    SEG_E = 0x3908, SEG_y = 0x2E08, SEG_u = 0x1C00, SEG_n = 0x3700, SEG_P = 0x3308, SEG_r = 0x1008,
    SEG_b = 0x3C08, SEG_DOT = 0x0010, SEG_COLON = 0x0300, SEG_MIC = 0x0400,
};

void SegmentDisplayInit(void);
void SegmentPowerOff(void);
void Clear_SegmentDisplay(void);
// Writes n bytes of the words from address 0, then switches the display on
// (on = 1, brightness by the recording mode) or off.
void SegmentDisplayWrite(int on, int n, const uint16_t *words);
// One segment step of the indicator pass. Returns 1 when it ended a timed
// mode, with the mode that replaces it in *next_mode.
int seg_step(tarnel_t *ctx, JxIndicateData *d, int *next_mode);
// The clock, date, speed and parking display (modes 0, 17, 19, 20, >35).
void SegTimeSrv(tarnel_t *ctx);
// Back to the start values (tests).
void seg_reset(void);

// Fixed texts and local-time helpers that nothing calls.
void SegDispUpdate(void); // U P d A
void SegDispHH00(void);   // H H 0 0
void SegDispHi(void);     // (blank) H I and the dot of digit 4
void SegDispRtcErr(void); // r t c E
struct JxLocalTime;
// The local time as the C library gives it (year from 1900, month from 0).
void seg_localtime_tm(struct tm *out);
// The same as a calendar record (the whole year, month from 1).
void seg_localtime(JxLocalTime *out);
