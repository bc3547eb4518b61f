// Records that travel as the payload of system messages (inline or through
// the client's window) between recorderd and its clients. They keep the
// board's byte layout exactly: little-endian, 32-bit words, no hidden padding.
#ifndef MSGQ_RECORDS_H
#define MSGQ_RECORDS_H

#include <stddef.h>
#include <stdint.h>

// ZntSystemInit (731) and WifiPassport (739, 740): one definition with the daemon.
#include "znt_msg_records.h"

// Answer to command 715 for dashgui (88 bytes, 22 words; 0 = no or absent).
typedef struct SysInitStruct {
    int32_t SD;
    int32_t microSD;
    int32_t Enable_OBD;
    int32_t Rearcam_Connect;
    int32_t reqFormat;
    int32_t OBD_Error;
    int32_t Model_ID;
    int32_t Last_Preview;
    int32_t En_AutoFormat;
    int32_t En_KSC5078;
    int32_t g_bootarg_lang;
    int32_t En_TMPS;
    int32_t En_exfat;
    int32_t En_extRled;
    int32_t En_Wifi;
    int32_t relativeGSensor;
    int32_t g_forfree;
    int32_t g_Tovi;
    int32_t En_onGPS;
    int32_t nTest;
    int32_t EventSDSaveFunc;
    int32_t En_EcoDrive;
} SysInitStruct;

// Answer to command 690 (22 bytes).
typedef struct VersionInfoStruct {
    char Rootfs[16];
    char RearCam[6];
} VersionInfoStruct;

// Answer to command 716 (48 bytes).
typedef struct OBDInfoStruct {
    int32_t SPD;
    int32_t RPM;
    int32_t TDD;
    int32_t BAT;
    int32_t ACP;
    int32_t FBK;
    int32_t RLL;
    int32_t LLL;
    int32_t SWA;
    int32_t GEL;
    int32_t GEP;
    int32_t VER;
} OBDInfoStruct;

// Answer to command 706 (32 bytes). gps_stat is 'A' with a valid fix; the
// daemon may write it as a word, which leaves the same first byte.
typedef struct _LCD_GPS_DATA {
    char gps_stat;
    char reserved[3];
    int32_t gps_speed;
    int32_t gps_distance;
    int32_t adc_value;
    int32_t bWifiOn;
    int32_t wifi_start_count;
    int32_t g_wifidongle_state;
    int32_t TPMS_Valid;
} _LCD_GPS_DATA;

// Request and answer of command 724 (76 bytes); path is zero-terminated.
typedef struct _Integrity_MsgBuf {
    char path[70];
    char reserved[2];
    int32_t result;
} _Integrity_MsgBuf;

// Request of command 711 (8 bytes).
typedef struct GpsZvGMTStruct {
    int32_t gmt;
    uint32_t summer;
} GpsZvGMTStruct;

// Answer to command 717 (64 bytes); recorderd refuses the command, so it
// never carries data.
typedef struct gTpmsDataUI {
    int32_t battery[4];
    int32_t data_update[4];
    float tire_pressure[4];
    int32_t tire_temp[4];
} gTpmsDataUI;

#ifdef __cplusplus
static_assert(sizeof(SysInitStruct) == 88, "SysInitStruct is 88 bytes");
static_assert(offsetof(SysInitStruct, reqFormat) == 16, "reqFormat at 16");
static_assert(offsetof(SysInitStruct, Model_ID) == 24, "Model_ID at 24");
static_assert(offsetof(SysInitStruct, g_bootarg_lang) == 40, "g_bootarg_lang at 40");
static_assert(offsetof(SysInitStruct, g_forfree) == 64, "g_forfree at 64");
static_assert(offsetof(SysInitStruct, En_EcoDrive) == 84, "En_EcoDrive at 84");

static_assert(sizeof(VersionInfoStruct) == 22, "VersionInfoStruct is 22 bytes");
static_assert(offsetof(VersionInfoStruct, RearCam) == 16, "RearCam at 16");

static_assert(sizeof(OBDInfoStruct) == 48, "OBDInfoStruct is 48 bytes");
static_assert(offsetof(OBDInfoStruct, VER) == 44, "VER at 44");

static_assert(sizeof(_LCD_GPS_DATA) == 32, "_LCD_GPS_DATA is 32 bytes");
static_assert(offsetof(_LCD_GPS_DATA, gps_speed) == 4, "gps_speed at 4");
static_assert(offsetof(_LCD_GPS_DATA, TPMS_Valid) == 28, "TPMS_Valid at 28");

static_assert(sizeof(_Integrity_MsgBuf) == 76, "_Integrity_MsgBuf is 76 bytes");
static_assert(offsetof(_Integrity_MsgBuf, result) == 72, "result at 72");

static_assert(sizeof(GpsZvGMTStruct) == 8, "GpsZvGMTStruct is 8 bytes");
static_assert(offsetof(GpsZvGMTStruct, summer) == 4, "summer at 4");

static_assert(sizeof(gTpmsDataUI) == 64, "gTpmsDataUI is 64 bytes");
static_assert(offsetof(gTpmsDataUI, tire_pressure) == 32, "tire_pressure at 32");
static_assert(offsetof(gTpmsDataUI, tire_temp) == 48, "tire_temp at 48");
#endif

#endif
