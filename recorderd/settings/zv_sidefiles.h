// Side files on NAND and the SD card: the test-mode marker, the battery
// voltage correction, the manuals, the voice package and the time stamp of
// the automatic card formatting.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#define VOLTCORR_NANDFILE_PATH "/mnt/nand/voltcorr.bin"
#define AUTOFORMAT_TIME_PATH "/mnt/mmc/autoformat_time.bin"

// Small NAND/SD records: marker 22310, a 16-bit sum, then the values.
enum { SIDEFILE_MARKER = 22310 };

struct VoltCorrRecord {
    uint16_t marker;
    uint16_t sum; // (22310 + value) mod 65536
    int32_t value; // -10 to 10
};
static_assert(sizeof(VoltCorrRecord) == 8, "voltcorr.bin is 8 bytes");

struct AutoFormatRecord {
    uint16_t marker;
    uint16_t sum; // (22310 + the six values) mod 65536
    int32_t year, month, day, hour, minute, second;
};
static_assert(sizeof(AutoFormatRecord) == 28, "autoformat_time.bin is 28 bytes");
static_assert(offsetof(AutoFormatRecord, year) == 4, "year");
static_assert(offsetof(AutoFormatRecord, second) == 24, "second");

// Battery voltage correction (-10..10; 0 without a valid file) and the
// correction request raised by the zvvoltcorr marker.
extern std::atomic<int> g_VoltCorrValue;
extern std::atomic<int> g_VoltCorrReq;
// Time of the last automatic formatting, seconds since the epoch; 0 none.
extern std::atomic<long long> g_AutoFormatTime;

int beTestProgram(void);
int testuSDCard(void);
int jxtr_get_testflag(void);

void LoadVoltCorrFromNand(void);
void SaveVoltCorrToNand(void);
void LoadVoltCorrFromSD(void);

void EraseManualFromNand(void);
void LoadManualFromSDandSaveToNand(void);
void LoadVoicePackFromSD(void);

int Save_AutoFormatToSDcard(void);
void Load_AutoFormatFromSDcard(void);
// 1 when the automatic-formatting period has passed, else 0.
int Check_AutoFormat_TimeOver(void);

void delay_ms(int ms);
