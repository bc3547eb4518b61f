// Command ids of the GUI's system messages (632 to 729) and the records they
// carry in `data` or in the requester's window. Shared with dashgui and the
// client library: every record keeps the board layout (little-endian, no
// padding), checked below.
#pragma once
#include <cstddef>
#include <cstdint>

// Fixes the numbers and byte layouts that recorderd and its clients exchange for the GUI commands.
// A command number travels in the `cmd` word of SysMsgBody, and its record goes either inline in
// the 500-byte `data` or through the requester's window, as the command's row in the client
// request table says. That table writes the numbers as literals instead of using these names, so a
// value changed here must be changed there too. A fixed-length get succeeds only when the reply's
// length equals the caller's, so the size of a record is part of the protocol. The static_asserts
// after each struct stop the build when its size moves.
enum SysMsgGuiCmd {
    SYS_MSG_REG_CLIENT = 632,
    // The four view commands and 638 put the caller's bytes in the window (form W), while 639 to
    // 641 send theirs inline (form I). Both forms return the reply's length.
    SYS_MSG_SET_VIEWFRONT = 634,
    SYS_MSG_SET_VIEWREAR = 635,
    SYS_MSG_SET_VIEWMOSAIC = 636,
    SYS_MSG_SET_VIEWPIP = 637,
    SYS_MSG_RUN_SD_FORMAT = 638,
    SYS_MSG_PLAY_VIDEO = 639,
    SYS_MSG_CONTROL_VIDEO = 640,
    SYS_MSG_SET_LCD_ENABLE = 641,
    // The numbers 642 to 649 have no name here but are taken: the client table maps them to
    // SetVideoOption and GetVideoOption, the same two functions that serve 650 and 651. A new
    // command must not reuse them.
    SYS_MSG_SET_VIDEO_CONFIGURATION = 650,
    SYS_MSG_GET_VIDEO_CONFIGURATION = 651,
    // The client reaches 652 to 655 and 683 to 686 through one set and one get function,
    // SetAudioOption and GetAudioOption, which choose the command from a field id. A field id of
    // another request gives -1 before anything is sent.
    SYS_MSG_SET_AUDIO_IN_GAIN = 652,
    SYS_MSG_GET_AUDIO_IN_GAIN = 653,
    SYS_MSG_SET_AUDIO_OUT_GAIN = 654,
    SYS_MSG_GET_AUDIO_OUT_GAIN = 655,
    SYS_MSG_SET_SENSOR_3AXIS = 656,
    SYS_MSG_GET_SENSOR_3AXIS = 657,
    SYS_MSG_SET_SENSOR_MOTION = 658,
    SYS_MSG_GET_SENSOR_MOTION = 659,
    SYS_MSG_SET_SYSTEM_TIME = 660,
    SYS_MSG_SET_SYSTEM_INFO = 661,
    // The answer comes back inline in `data`, not through the window (form GI); 692, 694, 697 and
    // 699 work the same way. Such a record has to fit in SYS_MSG_DATA_SIZE, 500 bytes.
    SYS_MSG_GET_SYSTEM_INFO = 662,
    SYS_MSG_SET_SYSTEM_SD_CHECK = 663,
    SYS_MSG_SET_SYSTEM_SD_FORMAT = 664,
    SYS_MSG_SET_SYSTEM_TEMP_OP = 665,
    // 666, 668, 669 and 670 are unnamed here but in use: the client table has Gettemperature,
    // GetRecordMode, SetSystemCfg and GetSystemCfg on them. Treat these gaps as occupied.
    SYS_MSG_SET_SYSTEM_MODE_OP = 667,
    SYS_MSG_VIDEO_REC_START = 671,
    SYS_MSG_VIDEO_REC_STOP = 672,
    // The only playback command of 673 to 679 whose bytes go through the window; the others are
    // sent inline. Its log form also prints the clip path, so the payload is read as text on the
    // client side.
    SYS_MSG_SET_VIDEO_PLAY_OPEN = 673,
    SYS_MSG_SET_VIDEO_PLAY_START = 674,
    SYS_MSG_SET_VIDEO_PLAY_STOP = 675,
    SYS_MSG_SET_VIDEO_PLAY_PAUSE = 676,
    SYS_MSG_SET_VIDEO_PLAY_RESUME = 677,
    SYS_MSG_SET_VIDEO_PLAY_SEEK = 678,
    SYS_MSG_SET_VIDEO_PLAY_CLOSE = 679,
    // 680 and 681 send only a length; the answer is read from the window at the offset that the
    // reply gives.
    SYS_MSG_GET_TOTAL_DURATION = 680,
    SYS_MSG_GET_CURRENT_TIME = 681,
    SYS_MSG_GET_PLAY_STATE = 682,
    SYS_MSG_SET_AUDIO_IN_MUTE = 683,
    SYS_MSG_GET_AUDIO_IN_MUTE = 684,
    SYS_MSG_SET_AUDIO_OUT_MUTE = 685,
    SYS_MSG_GET_AUDIO_OUT_MUTE = 686,
    SYS_MSG_SET_SYSTEM_MODE = 687,
    SYS_MSG_GET_SYSTEM_MODE = 688,
    SYS_MSG_FW_UPGRADE = 689,
    // Although named like a notification, this is a get: the reply fills a VersionInfoStruct
    // through the window. Its form GW differs from the plain G in that the request also carries
    // the caller's window offset.
    SYS_MSG_READY_TO_START = 690,
    SYS_MSG_SET_EVENT_ENABLE_STATUS = 691,
    SYS_MSG_GET_EVENT_ENABLE_STATUS = 692,
    SYS_MSG_SET_MOTION_ENABLE_STATUS = 693,
    SYS_MSG_GET_MOTION_ENABLE_STATUS = 694,
    SYS_MSG_AUDIO_PLAYBACK = 695,
    SYS_MSG_SAVE_SYSTEM_CFG = 696,
    SYS_MSG_GET_RECORDING_TIMER = 697,
    SYS_MSG_SET_RECORDING_TIMER = 698,
    SYS_MSG_GET_HEAT_CUTOFF = 699,
    SYS_MSG_SET_HEAT_CUTOFF = 700,
    SYS_MSG_REQ_SNAPSHOT = 701,
    SYS_MSG_SET_ROI_PRM = 702,
    SYS_MSG_GET_ROI_PRM = 703,
    SYS_MSG_REQ_DEV_MOUNT = 704,
    // A set that also reads back: the value goes inline and the answer is copied from the window
    // over the caller's buffer. The result is therefore 0 or -1, not a reply length as for the
    // inline sets of form I.
    SYS_MSG_ZV_SET_PREVIEW_STATUS = 705,
    SYS_MSG_ZV_GET_PREVIEW_INFO = 706,
    // From here on the plain inline sets use form I0, which returns 0 unless recorderd refused.
    // Code moved from an older set such as 700, which returns the reply's length, must change how
    // it tests the result.
    SYS_MSG_ZV_SET_FORMAT_START = 707,
    SYS_MSG_ZV_GET_SETUP_CONFIG = 708,
    SYS_MSG_ZV_PLAY_TOUCH_SOUND = 709,
    SYS_MSG_ZV_SET_SYSTEM_TIME = 710,
    SYS_MSG_ZV_SET_GMT = 711,
    SYS_MSG_ZV_SAVE_SETUP_CONFIG = 712,
    SYS_MSG_ZV_EXECUTE_VIDEO_CONFIG = 713,
    SYS_MSG_ZV_EXECUTE_LCD_BRIGHT = 714,
    SYS_MSG_ZV_GET_SYSTEM_INITIAL = 715,
    // 716, like 706, 717 and 722, sends the caller's bytes inline, reads the answer from the
    // window and prints no log lines.
    SYS_MSG_ZV_GET_OBD_INFO = 716,
    SYS_MSG_ZV_GET_TPMS_INFO = 717,
    SYS_MSG_ZV_EXECUTE_LCD_ONOFF = 718,
    SYS_MSG_ZV_EXECUTE_OBD_CONFIG = 719,
    SYS_MSG_ZV_SET_SYNC = 720,
    SYS_MSG_ZV_SAVE_VOLT_CORRECTION = 721,
    SYS_MSG_ZV_GET_ACC_STATUS = 722,
    SYS_MSG_ZV_SAVE_LAST_PREVIEW_MODE = 723,
    // The request and the answer share one window record (form WR): the whole _Integrity_MsgBuf
    // goes out and is read back over the same buffer.
    SYS_MSG_ZV_KS_IntegrityFile = 724,
    SYS_MSG_ZV_KS_DetectDeletionFile = 725,
    SYS_MSG_ZV_SET_WIFI_CMD = 726,
    SYS_MSG_ZV_SCREEN_CAL = 727,
    SYS_MSG_ZV_WRITE_TP2825DATA = 728,
    // Last number of the GUI range. 730 is already the registration of zntserver clients in the
    // request table, so this list cannot grow by simply counting on.
    SYS_MSG_ZV_ADAS_GSENSOR_CAL = 729,
};

// Live-view layouts the GUI asks for (705, 723, the saved last layout).
enum Preview_Status {
    // These values cross the process boundary and one of them is saved as the last layout. Add new
    // layouts at the end: renumbering would make a stored value select a different layout.
    Preview_Front = 0,
    Preview_Rear = 1,
    Preview_Rear_R = 2,
    Preview_Both = 3,
    Preview_Both_UpDown = 4,
    Preview_Pip = 5,
    Preview_Pip_Rear = 6,
};

// Wi-Fi command values of 726.
enum { wcmd_OFF = 0, wcmd_ON = 1 };

// Answer to 715.
struct SysInitStruct {
    // Every member is a 32-bit word, flags included, so an offset is the member's index times 4
    // and 22 members give 88 bytes. Changing one to bool or char would shift or pad what follows.
    int32_t SD;
    int32_t microSD;
    int32_t Enable_OBD;
    int32_t Rearcam_Connect;
    int32_t reqFormat;
    int32_t OBD_Error;
    // Index 6, offset 24. Up to this word the members line up with those of ZntSystemInit, the
    // answer to 731.
    int32_t Model_ID;
    // The two start-up records part here: offset 28 holds Last_Preview in this one but
    // system_obd_version in ZntSystemInit. The records also differ in size, 88 against 64 bytes,
    // so neither can be read through the other's type.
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
};
// The asserts pin the size and selected offsets, not every member. Swapping two neighbours between
// pinned ones, for example En_TMPS and En_exfat, leaves 88 bytes and all these offsets unchanged,
// so it compiles while the meaning on the wire changes.
static_assert(sizeof(SysInitStruct) == 88, "SysInitStruct is 88 bytes");
static_assert(offsetof(SysInitStruct, Model_ID) == 24, "Model_ID");
static_assert(offsetof(SysInitStruct, Last_Preview) == 28, "Last_Preview");
static_assert(offsetof(SysInitStruct, g_bootarg_lang) == 40, "g_bootarg_lang");
static_assert(offsetof(SysInitStruct, En_Wifi) == 56, "En_Wifi");
static_assert(offsetof(SysInitStruct, g_Tovi) == 68, "g_Tovi");
static_assert(offsetof(SysInitStruct, EventSDSaveFunc) == 80, "EventSDSaveFunc");
static_assert(offsetof(SysInitStruct, En_EcoDrive) == 84, "En_EcoDrive");

// Answer to 690.
struct VersionInfoStruct {
    // Only char arrays, so the struct has alignment 1 and no tail padding: 16 + 6 = 22 bytes.
    // Adding an int32_t member would raise the alignment to 4 and round the size up to a multiple
    // of 4.
    char Rootfs[16];
    // Room for five characters and a NUL. Bound any copy by this size, since it is much shorter
    // than the 16 bytes of Rootfs before it.
    char RearCam[6];
};
static_assert(sizeof(VersionInfoStruct) == 22, "VersionInfoStruct is 22 bytes");
static_assert(offsetof(VersionInfoStruct, RearCam) == 16, "RearCam");

// Answer to 706.
struct _LCD_GPS_DATA {
    // Eight 32-bit words, 32 bytes in all. A caller must pass exactly that length to the request
    // for 706, because its result is 0 only on an exact match.
    int32_t gps_stat;
    int32_t gps_speed;
    int32_t gps_distance;
    int32_t adc_value;
    int32_t bWifiOn;
    int32_t wifi_start_count;
    int32_t g_wifidongle_state;
    int32_t TPMS_Valid;
};
// Besides the size, the asserts hold the fifth word (4 * 4 = 16) and the last (7 * 4 = 28), so a
// member inserted or removed before either of them stops the build.
static_assert(sizeof(_LCD_GPS_DATA) == 32, "_LCD_GPS_DATA is 32 bytes");
static_assert(offsetof(_LCD_GPS_DATA, bWifiOn) == 16, "bWifiOn");
static_assert(offsetof(_LCD_GPS_DATA, TPMS_Valid) == 28, "TPMS_Valid");

// Answer to 716.
struct OBDInfoStruct {
    // The order of the names in this one declaration is the wire order. GEL is the tenth, so it
    // sits at 9 * 4 = 36, and VER, the twelfth, at 11 * 4 = 44; sorting or regrouping the names
    // would move the values.
    int32_t SPD, RPM, TDD, BAT, ACP, FBK, RLL, LLL, SWA, GEL, GEP, VER;
};
static_assert(sizeof(OBDInfoStruct) == 48, "OBDInfoStruct is 48 bytes");
static_assert(offsetof(OBDInfoStruct, GEL) == 36, "GEL");
static_assert(offsetof(OBDInfoStruct, VER) == 44, "VER");

// Request and answer of 724.
enum { INTEGRITY_PATH_SIZE = 70 };
struct _Integrity_MsgBuf {
    // Fixed room for the path, ending at byte 70, which is not a multiple of 4; the filler exists
    // for that reason.
    char path[INTEGRITY_PATH_SIZE];
    // Spells out the two bytes the compiler would otherwise insert to align `result`: 70 + 2 = 72.
    // If the path size changes, this must change with it. A path of 71 bytes with this filler
    // would end at 73 and push `result` to 76, which the assert below rejects.
    char filler[2];
    // Sits in the same buffer as the request, so a caller reads it only after the request has
    // returned 0; until then it holds whatever the caller put there.
    int32_t result;
};
static_assert(sizeof(_Integrity_MsgBuf) == 76, "_Integrity_MsgBuf is 76 bytes");
static_assert(offsetof(_Integrity_MsgBuf, result) == 72, "result");

// Request of 711.
struct GpsZvGMTStruct {
    // Signed, so it can carry values below zero, unlike the unsigned word after it.
    int32_t gmt;
    uint32_t summer;
};
static_assert(sizeof(GpsZvGMTStruct) == 8, "GpsZvGMTStruct is 8 bytes");

// 650, 651 and the video-configuration interface request.
struct VideoConfigStruct {
    // One record serves both directions. The get, 651, sends the caller's bytes inline before the
    // answer replaces them, so the record has to be filled in before the call and not left
    // uninitialized.
    int32_t ch;
    int32_t framerate;
    int32_t resolution;
    int32_t quality;
    int32_t brightness;
};
// Five 32-bit words, 5 * 4 = 20 bytes, with the last at 16; either side built with another size
// would fail the exact-length check of the get.
static_assert(sizeof(VideoConfigStruct) == 20, "VideoConfigStruct is 20 bytes");
static_assert(offsetof(VideoConfigStruct, brightness) == 16, "brightness");

// 702 and 703.
struct RoiConfigStruct {
    // Used like VideoConfigStruct: 702 sends the record inline, and 703 sends the caller's copy
    // first and then overwrites it with the answer, so its contents matter on input as well.
    int32_t ch;
    int32_t enable;
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};
static_assert(sizeof(RoiConfigStruct) == 24, "RoiConfigStruct is 24 bytes");
static_assert(offsetof(RoiConfigStruct, h) == 20, "h");

// Answer to 662.
struct SystemInfoStruct {
    // The four texts lie back to back with no alignment gaps: 0, 10, 30 and 60, ending at 80. Each
    // must keep its NUL inside its own array to be read as a C string; a text that fills its field
    // would run on into the next one.
    char board[10];
    char revision[20];
    char release[30];
    char extra[20];
};
// Resizing one text moves all those behind it. With a `board` of 12 bytes, for instance,
// `revision` would start at 12 instead of 10, and the asserts would stop the build.
static_assert(sizeof(SystemInfoStruct) == 80, "SystemInfoStruct is 80 bytes");
static_assert(offsetof(SystemInfoStruct, revision) == 10, "revision");
static_assert(offsetof(SystemInfoStruct, release) == 30, "release");
static_assert(offsetof(SystemInfoStruct, extra) == 60, "extra");
