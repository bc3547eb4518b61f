// The system messages of zntserver (730 to 749): SubHandleZntServerMsg and
// the checks it shares with the Wi-Fi set-up.
#pragma once
#include "znt_msg_records.h"

#include <atomic>

enum SysMsgZntCmd {
    SYS_MSG_ZNTSERVER_REG_CLIENT = 730,
    SYS_MSG_ZNTSERVER_SYSTEM_INITIAL = 731,
    SYS_MSG_ZNTSERVER_GET_HTTP_PORT = 732,
    SYS_MSG_ZNTSERVER_GET_CONFIG = 733,
    SYS_MSG_ZNTSERVER_SAVE_CONFIG = 734,
    SYS_MSG_ZNTSERVER_GET_FORMAT_READY = 735,
    SYS_MSG_ZNTSERVER_FORMAT = 736,
    SYS_MSG_ZNTSERVER_INIT_CONFIG = 737,
    SYS_MSG_ZNTSERVER_TIME_SET = 738,
    SYS_MSG_ZNTSERVER_GET_WIFI_PASSPORT = 739,
    SYS_MSG_ZNTSERVER_SET_WIFI_PASSPORT = 740,
    SYS_MSG_ZNTSERVER_START_VOD = 741,
    SYS_MSG_ZNTSERVER_STOP_VOD = 742,
    SYS_MSG_ZNTSERVER_START_DOWNLOAD = 743,
    SYS_MSG_ZNTSERVER_STOP_DOWNLOAD = 744,
    SYS_MSG_ZNTSERVER_START_VIDEO_REC = 745,
    SYS_MSG_ZNTSERVER_STOP_VIDEO_REC = 746,
    SYS_MSG_ZNTSERVER_START_FIRMWARE_PROC = 747,
    SYS_MSG_ZNTSERVER_END_FIRMWARE_PROC = 748,
    SYS_MSG_ZNTSERVER_FIRMWARE_PROC_ERROR = 749,
};

// Saved bit rates of the Wi-Fi frame-rate reduction.
struct WifiSavedBitrate {
    int front;
    int front_valid;
    int rear;
    int rear_valid;
};
extern WifiSavedBitrate wifi_saved_bitrate;
// 2 while model 16 formats its SD card for zntserver.
extern std::atomic<int> device_state;

// The record that 731 answers.
void ZntBuildSystemInit(ZntSystemInit *sys);

// The access point's name and passphrase as they come in a 16-byte field:
// 1 when usable, else 0. Both need their NUL inside the 16 bytes and only
// characters 33 to 126; the name needs the brand's length and must not be
// the bare brand prefix, the passphrase at least 8 characters.

// The waits of 734 and 736 (restart delay, format settling); tests replace
// them. Null restores sleeping.
void ZntCmdSetSleep(void (*sleep_ms)(int ms));
