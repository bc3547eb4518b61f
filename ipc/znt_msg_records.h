/* Records of the zntserver system messages (731, 739, 740), shared by
 * recorderd and the client library so both sides read one layout: the
 * board's bytes, little-endian, 32-bit words, no hidden padding. Plain C so
 * the library's C clients can include it. */
#ifndef ZNT_MSG_RECORDS_H
#define ZNT_MSG_RECORDS_H

#include <stddef.h>
#include <stdint.h>

/* Answer to 731 (64 bytes). The daemon writes one zero-filled 16-byte text
 * at 48; zntserver also publishes its second half (56) as the rear-camera
 * text. */
typedef struct ZntSystemInit {
    int32_t system_sd;
    int32_t system_microsd;
    int32_t system_enable_obd;
    int32_t system_rearcam_connect;
    int32_t system_reqformat;
    int32_t system_obd_error;
    int32_t system_model_id;
    int32_t system_obd_version;
    int32_t formatfree;
    int32_t tovi;
    int32_t relative_gsensor;
    int32_t bootarg_lang;
    char system_rootfs[8];
    char system_rearcam[8];
} ZntSystemInit;

/* 739 and 740 (36 bytes): texts end with a NUL inside their 16 bytes;
 * channel 0 = automatic, 1 to 13 fixed. */
typedef struct WifiPassport {
    char SSID[16];
    char WPA[16];
    int32_t wifi_channel;
} WifiPassport;

#ifdef __cplusplus
static_assert(sizeof(ZntSystemInit) == 64, "ZntSystemInit is 64 bytes");
static_assert(offsetof(ZntSystemInit, system_reqformat) == 16, "format request at 16");
static_assert(offsetof(ZntSystemInit, system_model_id) == 24, "model id at 24");
static_assert(offsetof(ZntSystemInit, system_obd_version) == 28, "OBD version at 28");
static_assert(offsetof(ZntSystemInit, formatfree) == 32, "formatfree at 32");
static_assert(offsetof(ZntSystemInit, relative_gsensor) == 40, "relative g-sensor at 40");
static_assert(offsetof(ZntSystemInit, bootarg_lang) == 44, "boot language at 44");
static_assert(offsetof(ZntSystemInit, system_rootfs) == 48, "version text at 48");
static_assert(offsetof(ZntSystemInit, system_rearcam) == 56, "rear-camera text at 56");

static_assert(sizeof(WifiPassport) == 36, "WifiPassport is 36 bytes");
static_assert(offsetof(WifiPassport, WPA) == 16, "WPA at 16");
static_assert(offsetof(WifiPassport, wifi_channel) == 32, "channel at 32");
#endif

#endif
