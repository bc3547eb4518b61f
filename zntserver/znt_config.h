// The settings and Wi-Fi requests of the phone application: the key table
// that maps element names and request keys onto the settings record, the
// settings document, the save path and the Wi-Fi record exchange.
#pragma once
#include "platform/web_server.h"

#include "config_data.h"
#include "znt_msg_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum ZntDocRule : uint8_t {
    ZNT_DOC_ALWAYS = 0, // every document, in table order
    ZNT_DOC_FIRST = 1,  // cfg_ver, written ahead of the model block
    ZNT_DOC_LCD = 2,    // the four _w elements of models 18, 19, 25, 28
    ZNT_DOC_IR = 3,     // models 18 and 28 only
};

struct ZntConfigKey {
    const char *name;
    uint16_t offset; // in CONFIG_DATA
    uint8_t width;   // 2, 4, or 8 for the plate text
    uint8_t doc;     // ZntDocRule
    uint8_t savable;
};

enum { ZNT_CONFIG_KEYS = 63, ZNT_CONFIG_PAIRS = 64, ZNT_WIFI_PAIRS = 6, ZNT_WIFI_TEXT = 16 };

extern const ZntConfigKey kZntConfigKeys[ZNT_CONFIG_KEYS];

// The Wi-Fi set request as its body fills it.
struct WifiPassportRequest {
    char ssid[ZNT_WIFI_TEXT];
    char password[ZNT_WIFI_TEXT];
    int ssid_length;
    int password_length;
    int channel;
};

// Splits a body at '&' (at most max_pairs pairs; the rest is ignored with a
// log line), each pair at its first '='; with value_to_eq the value ends at
// the next '='. No URL decoding. Calls apply for every pair, empty ones
// included; returns the number of pairs applied.
typedef void (*znt_pair_fn)(const char *key, const char *value, void *ctx);
int znt_parse_pairs(const char *body, size_t len, int max_pairs, bool value_to_eq, znt_pair_fn apply, void *ctx);

// The settings value rule: "" -> all bits set, "true" 1, "false" 0, else strtol.
long znt_config_value(const char *value);
// Applies one settings key to cfg; unknown and unsavable keys are ignored.
// The plate is stored in EUC-KR, at most 8 bytes and never half a
// character, from UTF-8 text (or from bytes that are EUC-KR text already);
// -1 (the field untouched) for a plate that is neither, has no EUC-KR form
// or holds a control byte.
int znt_set_config_key(CONFIG_DATA *cfg, const char *key, const char *value);
// Applies one Wi-Fi key; -1 when a text does not fit its field (over 15).
int znt_set_wifi_key(const char *key, const char *value, WifiPassportRequest *req);
// Applies a request to a Wi-Fi record; -1 (record untouched) when a length is
// outside 0 to 15 or longer than its text.
int znt_apply_wifi_request(const WifiPassportRequest *req, WifiPassport *rec);

// The plate field (EUC-KR, at most max bytes up to a NUL) as UTF-8 text; a
// byte that starts no EUC-KR character becomes U+FFFD.
std::string znt_plate_text(const char *plate, size_t max);
// The settings dump of every settings read (standard output on the board).
void znt_config_dump(const CONFIG_DATA *cfg, FILE *out);
// The settings document for a model, byte for byte.
std::string znt_config_document(const CONFIG_DATA *cfg, const ZntSystemInit *sysinit);
// Applies a save body to view (the settings as its sender saw them), then
// copies into cfg every savable field the body changed there, and validates
// and seals cfg (its cfg_ver is kept). -1 when the body holds a value that is
// refused (nothing must be sent then).
int znt_config_merge_body(CONFIG_DATA *cfg, CONFIG_DATA *view, const char *body, size_t len, int model);
// The same with cfg as its sender's view: every key of the body applies.
int znt_config_apply_body(CONFIG_DATA *cfg, const char *body, size_t len, int model);
// The Wi-Fi document (after the XML declaration).
std::string znt_wifi_document(const WifiPassport *rec);

int znt_get_config(web_connection *conn);
int znt_save_config(web_connection *conn);
int znt_get_wifi_passport(web_connection *conn);
int znt_set_wifi_passport(web_connection *conn);
