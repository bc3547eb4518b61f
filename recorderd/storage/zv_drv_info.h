// Driving-information files: samples of position, speed, OBD values, supply
// voltage and g-sensor, buffered in memory and appended to the current file
// of the card once per buffer; full files are archived under their date and
// time, and only the newest archives are kept.
#pragma once
#include "zv_list.h"

#include <cstddef>
#include <cstdint>

struct tarnel_t;

enum : uint32_t {
    FLASH_MAX_DATA_COUNT = 50400, // records per file
    FLASH_FILE_SIZE = 12 + 50400 * 68,
    DRV_ARCHIVE_LIMIT = 20,
    DRV_ARCHIVE_LIMIT_FREE = 40, // format-free mode
};

// File header (12 bytes at offset 0).
struct FLASH_SETTING_VALUE_STRUCT {
    uint32_t total_data_num; // records written to this file
    uint32_t write_index;    // records written, modulo 50,400
    uint32_t capacity;       // 50,400 when no header could be read at start; 0 after a rotation
};
static_assert(sizeof(FLASH_SETTING_VALUE_STRUCT) == 12, "driving-information header is 12 bytes");

// One sample (68 bytes, little-endian, back to back after the header).
struct FLASH_SAVE_VALUE_STRUCT {
    uint32_t sample_no;
    uint8_t gps_state; // 1 fix, 0 no fix, 2 receiver silent
    uint8_t year;      // year - 1900
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t weekday; // Sunday 0
    uint16_t lat_int;
    uint16_t lat_frac;
    uint16_t lon_int;
    uint16_t lon_frac;
    uint16_t gps_speed;
    uint8_t lat_hemi;
    uint8_t lon_hemi;
    uint16_t SPD;
    uint16_t RPM;
    uint32_t TDD;
    uint16_t BAT;
    uint16_t ACP;
    uint16_t FBK;
    uint16_t RLL;
    uint16_t LLL;
    uint16_t SWA;
    uint16_t obd_after_swa;
    uint16_t GEL;
    uint16_t GEP;
    uint16_t obd_more[4];
    uint16_t volt; // tenths of a volt
    uint16_t gx;
    uint16_t gy;
    uint16_t gz;
    uint16_t gtemp;
};
static_assert(sizeof(FLASH_SAVE_VALUE_STRUCT) == 68, "driving-information record is 68 bytes");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, gps_state) == 4, "gps_state");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, weekday) == 11, "weekday");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, lat_int) == 12, "lat_int");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, gps_speed) == 20, "gps_speed");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, lat_hemi) == 22, "lat_hemi");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, SPD) == 24, "SPD");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, TDD) == 28, "TDD");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, BAT) == 32, "BAT");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, obd_after_swa) == 44, "the value after SWA");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, GEP) == 48, "GEP");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, obd_more) == 50, "obd_more");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, volt) == 58, "volt");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, gx) == 60, "gx");
static_assert(offsetof(FLASH_SAVE_VALUE_STRUCT, gtemp) == 66, "gtemp");

// Entry of the archive and pool lists.
struct DrvFile {
    char name[32];
    int64_t size;
};

int manage_drv_info_init(tarnel_t *ctx);
int manage_drv_info_deinit(tarnel_t *ctx);
// What manage_drv_info_init does before it starts its two threads (folders,
// lists, buffer, header); the threads' work is zv_drv_info_sample and
// zv_drv_info_rename_step. 0, or the init's error code.
int manage_drv_info_prepare(tarnel_t *ctx);
int ZV_Flash_FlushMemdata(void);
// Closes the current file for the power-down: no later sample or flush opens
// it again while the cards are being unmounted. 0 closed, 1 none was open.
int ZV_Flash_Close(void);

// One sample (what the writer thread does once per period), and one pass of
// the rename thread (archives the full file).
void zv_drv_info_sample(void);
void zv_drv_info_rename_step(void);
// Sampling period in microseconds and buffer size in records, by SaveDuration.
unsigned zv_drv_info_period_us(uint32_t save_duration);
int zv_drv_info_buffer_records(uint32_t save_duration);

// File primitives on the current file.
int ZV_Flash_MakeFile(void);
int ZV_Flash_WriteHeader(void);
int ZV_Flash_Memdata_WriteFile(int n);
int ZV_Flash_Memdata_WriteFile2(long offset, const FLASH_SAVE_VALUE_STRUCT *records, int n);
int ZV_Flash_ReadHeader(void);
int ZV_Flash_WriteFile(void);
int ZV_Flash_Initialize(void);
int ZV_Flash_ServiceCommand(void);
int ZV_Flash_Rename(void);
int ZV_Flash_Rename_New(void);
int fileCopy(const char *target, const char *source);

// Paths chosen by the init (board paths) and the lists.
const char *zv_drv_current_file(void);
const char *zv_drv_log_folder(void);
const char *zv_drv_pool_folder(void);
ZvList<DrvFile> *zv_drv_archive_list(void);
ZvList<DrvFile> *zv_drv_pool_list(void);
// The header copy in memory.
FLASH_SETTING_VALUE_STRUCT zv_drv_header(void);
