// Run-time state of dashgui shared by MainWindow, MsgThread, the touch readers
// and the screens: the enumerations they pass to each other and the records
// recorderd reports. Written on the GUI thread only (the message thread hands
// every notice over before anything is stored), except the touch flags, which
// the touch reader reads and clears and so are atomic.
#pragma once

#include "config_data.h"
#include "gui_msg.h"
#include "msgq_records.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <ctime>

// Gives the GUI its shared vocabulary: numbered screens, notices received, requests sent, bit
// flags for popups and changed settings, and the records and globals that keep the last known
// state. The globals are only declared here; runtime.cpp defines them with their start values, so
// a new one needs a line in both. The enums are unscoped and turn into int silently, so the
// compiler does not notice a value of one list passed as an int meant for another.
enum Md_Mode {
    Md_Init = 0,
    Md_Preview_On,
    Md_Preview_Rrear,
    Md_ForcedFormat,
    Md_ScreenSaver,
    Md_ZvUpdate, // 5
    Md_ZvVoltCorrection,
    Md_ZvLowPower,
    Md_ZvPowerDown,
    Md_Menu,
    Md_List, // 10
    Md_Playback,
    Md_KSC5078,
    Md_TimeSet,
    Md_MenuFormat,
    Md_Manual, // 15
    Md_OBD,
    Md_TPMS,
    Md_SetupMain,
    Md_SetupVideo,
    Md_SetupFunc, // 20
    Md_SetupFunc_Gsensor,
    Md_SetupFunc_SDconfig,
    Md_SetupFunc_Motion,
    Md_SetupAdd,
    Md_SetupAdd_CutOff, // 25
    Md_SetupOBD,
    Md_SetupOBD_Eco,
    Md_SetupAudio,
    Md_SetupAdas,
    Md_SetupLCD, // 30
    Md_SetupLCD_Tscal,
    Md_Max,
};

// Values follow from position: the numbers in the margin mark every fifth entry, and RECV_MAX
// comes out as 57, the count of notices. An entry added in the middle shifts all later values; one
// added just before RECV_MAX shifts only that bound.
enum Recv_Event {
    RECV_INIT_COMPLETE = 0,
    RECV_REC_STATUS,
    RECV_REBOOT,
    RECV_DISPLAY_STATUS,
    RECV_PWR_STATUS,
    RECV_FORMAT_SUCCESS, // 5
    RECV_FORMAT_FAIL,
    RECV_PLAY_STATE_PAUSED,
    RECV_PLAY_STATE_STOPPED,
    RECV_PLAY_STATE_RUNNNIG,
    RECV_ZV_POWERDOWN, // 10
    RECV_ZV_REARCAM_INSERT,
    RECV_ZV_REARCAM_REMOVED,
    RECV_ZV_REARCAM_INIT_ERROR,
    RECV_ZV_SD_REMOVED,
    RECV_ZV_microSD_REMOVED, // 15
    RECV_ZV_GO_LOW_POWER,
    RECV_ZV_EXIT_LOW_POWER,
    RECV_ZV_GO_HIGH_TEMP,
    RECV_ZV_EXIT_HIGH_TEMP,
    RECV_ZV_FW_UPDATE_STARTED, // 20
    RECV_ZV_FW_UPDATE_PROG_INFO,
    RECV_ZV_FW_UPDATE_COMPLETED,
    RECV_ZV_FW_UPDATE_INCOMPLETED,
    RECV_ZV_REC_MODE_DRIVING,
    RECV_ZV_REC_MODE_PARKING, // 25
    RECV_ZV_microSD_INSERT,
    RECV_ZV_SYSTEM_ERROR,
    RECV_ZV_OBD_ERROR4,
    RECV_ZV_OBD_NORMAL,
    RECV_ZV_OBD_GEP_R_START, // 30
    RECV_ZV_OBD_GEP_R_EXIT,
    RECV_ZV_FORMAT_ALARM,
    RECV_ZV_KEY_SPK_UP,
    RECV_ZV_KEY_SPK_DN,
    RECV_ZV_KEY_LCD_UP, // 35
    RECV_ZV_KEY_LCD_DN,
    RECV_ZV_SET_SETUPCONFIG,
    RECV_ZV_FWUPDATE_START,
    RECV_ZV_FWUPDATE_SUCCESS,
    RECV_ZV_FWUPDATE_FAILED, // 40
    RECV_ZV_ZOOM_CAL,
    RECV_ZV_ZOOM_NORMAL,
    RECV_ZV_SCREEN_CAL,
    RECV_ZV_LDWS_ON,
    RECV_ZV_LDWS_OFF, // 45
    RECV_ZV_ADAS_ICON_ON,
    RECV_ZV_ADAS_ICON_OFF,
    RECV_ZV_ONGPS_ON,
    RECV_ZV_ONGPS_OFF,
    RECV_ZV_PREVIEW_REFRESH, // 50
    RECV_ZV_ONGPS_WARNING,
    RECV_ZV_TP2825_REFRESH,
    RECV_ZV_LCDOFF,
    RECV_ZV_FCWS_ON,
    RECV_ZV_FCWS_OFF, // 55
    RECV_ZV_GOTO_TSCAL,
    RECV_MAX,
};

// Numbered apart from Recv_Event: 5 is SEND_PLAY_VIDEO here but RECV_FORMAT_SUCCESS there.
// SEND_MAX is 42, one past the last request.
enum Send_Event {
    SEND_SWITCH_VIEW = 0,
    SEND_RUN_SD_FORMAT,
    SEND_SET_RECMODE,
    SEND_PLAY_AUDIO,
    SEND_OPEN_VIDEO,
    SEND_PLAY_VIDEO, // 5
    SEND_CONTROL_VIDEO,
    SEND_SET_MIC,
    SEND_SET_VOLUME,
    SEND_SET_GLEVEL,
    SEND_SET_VOLTAGE, // 10
    SEND_SET_PARKING,
    SEND_ZV_PREVIEW_STATUS,
    SEND_ZV_GET_PREVIEW_INFO,
    SEND_ZV_GO_FORMAT,
    SEND_ZV_REAY_TO_START, // 15
    SEND_ZV_GET_SETUPCONFIG,
    SEND_ZV_PAUSE_VIDEO,
    SEND_ZV_RESUME_VIDEO,
    SEND_ZV_STOP_VIDEO,
    SEND_ZV_CLOSE_VIDEO, // 20
    SEND_ZV_PLAY_TOUCH_SOUND,
    SEND_ZV_SET_SYSTEM_TIME,
    SEND_ZV_SET_GMT,
    SEND_ZV_SAVE_SETUP_CONFIG,
    SEND_ZV_EXECUTE_VIDEO_CONFIG, // 25
    SEND_ZV_EXECUTE_LCD_BRIGHT,
    SEND_ZV_GET_SYSTEM_INITIAL,
    SEND_ZV_GET_OBD_INFO,
    SEND_ZV_GET_TPMS_INFO,
    SEND_ZV_EXECUTE_LCD_ONOFF, // 30
    SEND_ZV_EXECUTE_OBD_CONFIG,
    SEND_ZV_SET_SYNC,
    SEND_ZV_SAVE_VOLT_CORRECTION,
    SEND_ZV_GET_ACC_STATUS,
    SEND_ZV_SAVE_LAST_PREVIEW, // 35
    SEND_ZV_CHECK_IntegrityFile,
    SEND_ZV_CHECK_DetectDeletionFile,
    SEND_ZV_WIFI_CMD,
    SEND_ZV_SCREEN_CAL,
    SEND_ZV_SEND_TP2825_CMD, // 40
    SEND_ZV_REQ_ADAS_GSENSOR_CAL,
    SEND_MAX,
};

// Not interchangeable with the video entries of Send_Event: pause is 0 here, while
// SEND_ZV_PAUSE_VIDEO is 17.
enum zvVideo_cmd {
    vcmd_PAUSE = 0,
    vcmd_RESUME,
    vcmd_STOP,
    vcmd_ClOSE,
    vcmd_OPEN,
    vcmd_PLAYSTART,
    vcmd_RECSTART,
    vcmd_RECSTOP,
    vcmd_VIEW,
    vcmd_MAX,
};
enum zvSystem_cmd { scmd_TOUCHSOUND = 0, scmd_MAX };
// Holds just the bound, one past wcmd_ON; the commands themselves come from the shared records.
enum zvWifi_cmd_e { wcmd_MAX = 2 };
typedef int zvWifi_cmd; // wcmd_OFF 0, wcmd_ON 1 (shared records)
enum ZvTimeGMT_Set { ZV_SET_TIME = 0, ZV_SET_GMT };
enum Rec_mode { REC_STOP = 0, REC_START, REC_MAX };
enum Func_Event {
    FUNC_LIST = 0, FUNC_SEAMLESS, FUNC_EVENT, FUNC_MOTION, FUNC_TIME, FUNC_MIC,
    FUNC_VOLUME, FUNC_FORMAT, FUNC_PARKING, FUNC_SHOCK, FUNC_POWER, FUNC_INFO, FUNC_MAX,
};
// The dual value 3 equals TYPE_SD | TYPR_microSD (1 + 2), but 4 is a value of its own.
enum MenoryCard_Type { TYPE_SD = 1, TYPR_microSD = 2, TYPR_Dual = 3, TYPR_Later = 4 };
enum Wait_Mode { WMd_NONE = 0, WMd_REC_STOP, WMd_REC_START, WMd_ERROR, WMd_GO_PLAYBACK };
enum MENU_POPUP { MENUPOPUP_NONE = 0, MENUPOPUP_REC_STOP, MENUPOPUP_REC_START };
// Undefined is -1, so a zeroed variable reads as driving, not as undefined.
enum rec_mode_e { REC_MODE_UNDEF = -1, REC_MODE_DRIVING = 0, REC_MODE_PARKING = 1 };
enum LcdAutoOff_Md { LCDMd_OFF = 0, LCDMd_ON, LCDMd_SCREENSAVER };
// Same numbers as the digits selectLcdSize() accepts: 0, 1 and 2.
enum LCD_SIZE { LCD800x480 = 0, LCD480x320, LCD480x272, LCD_SIZE_MAX };
enum EXE_LCD { EXE_LCD_OFF = 0, EXE_LCD_ON = 1 };
enum Touch_Type { TOUCH_RELEASE = 0, TOUCH_PRESS, TOUCH_EXIT, TOUCH_GOTO_TSCAL };

// Each named popup is one bit, so several fit in one int: PP_PARKING_NOTI | PP_OBD_ERROR is 9, and
// clearing bit 1 leaves 8. A new one must take an unused power of two. PP_MAX is a mask of the low
// twelve bits, not a count.
enum PreviewPopup_mode {
    PP_NONE = 0,
    PP_PARKING_NOTI = 1,
    PP_AUTOFORMAT_NOTI = 2,
    PP_FORMAT_ALARM = 4,
    PP_OBD_ERROR = 8,
    PP_mSD = 16,
    PP_ZOOM_CAL = 32,
    PP_SCREEN_CAL = 64,
    PP_ADAS_ICON_ON = 128,
    PP_LDWS_ON = 256,
    PP_ONGPS_ON = 512,
    PP_FCWS_ON = 1024,
    PP_MAX = 4095,
};

// Power-down reasons the power-down screen shows.
enum POWERDOWN_STATE {
    // Plain consecutive numbers, unlike the popup bits: a variable holds one reason at a time, and
    // they must not be or-ed.
    PWRDN_NONE = 0,
    PWRDN_OFF,
    PWRDN_REARCAM_CONN,
    PWRDN_REARCAM_DISCONN,
    PWRDN_SD_REMOVED,
    PWRDN_microSD_REMOVED, // 5
    PWRDN_REARCAM_ERROR,
    PWRDN_NO_SD_CARD,
    PWRDN_GO_HIGH_TEMP,
    PWRDN_EXIT_HIGH_TEMP,
    PWRDN_microSD_INSERT, // 10
    PWRDN_SYSTEM_ERROR,
};

// What changed when the setup screens were left.
enum Chang_VideoSetup {
    // Bits again, so one value can report several changes: 9 means VIDEO_Quality_F and
    // VIDEO_Bright_R.
    VIDEO_Quality_F = 1,
    VIDEO_Quality_R = 2,
    VIDEO_Bright_F = 4,
    VIDEO_Bright_R = 8,
    VIDEO_Reverse_R = 16,
};
enum Chang_OBDSetup { OBD_CutoffVolt = 1 };

enum Popup_Type { Popup_Image = 0, Popup_String, Popup_Confirm, Popup_Info, Popup_Max };

// Models the screens tell apart.
enum { ID_ZT_Osprey_GUI = 18, ID_ZT_Pipit_GUI = 28 };

// A default one has month and day 0, which no calendar date has.
struct Date_Config {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Apm = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

enum { PARKING_EVENT_MAX = 300 };
struct ZvRecState_Config {
    int Mode = 0;
    Date_Config Parking_StartTime;
    Date_Config Parking_StopTime;
    int Parking_EvtNum = 0;
    int Parking_MotNum = 0;
    time_t Start_Parking = 0;
    time_t End_Parking = 0;
    // Valid indexes are 0 to 299; the array does not check them, so a writer must compare with
    // PARKING_EVENT_MAX first.
    time_t bufEvent[PARKING_EVENT_MAX] = {};
    int cntEvent = 0;
    int En_AutoFormat = 0;
};

struct Playerlist_Config {
    QStringList str;
    int CurCount = 0;
    QString Dir;
    unsigned duration = 0;
    unsigned cur_time = 0;
    int state = 0;
    int error = 0;
};

struct Firmware_Update {
    int state = 0;
    // Room for 31 characters and the terminating zero.
    char target[32] = {};
    int percent = 0;
};

struct GSENSOR_CONTEXT { char state; int x, y, z; };
struct GPS_CONTEXT { char state; int lat, lon, speed; };
struct PWR_NOTI_PARAM { int state; int voltage; };
struct TEMP_NOTI_PARAM { int state; int degrees; };
// These structs have no default values, unlike the ones above. The global gContext is zeroed
// because it is static; a local one holds garbage until it is initialized, for example with {}.
struct DEVICE_CONTEXT {
    char flag;
    GSENSOR_CONTEXT gsen;
    GPS_CONTEXT gps;
    PWR_NOTI_PARAM pwr;
    TEMP_NOTI_PARAM temp;
};

// ---- records of recorderd, as last reported (Part of the message thread)
extern SysInitStruct zvSysInit;
extern CONFIG_DATA zvSetupConfig;
extern CONFIG_DATA zvSetupConfig_ORI;
extern CONFIG_DATA zvSetupConfig_WEB;
extern _LCD_GPS_DATA gGpsinfo;
extern OBDInfoStruct gOBDinfo;
extern gTpmsDataUI gTPMSinfo;
extern int gAccStatus;
extern int KsResult;
// Result of the last voltage-correction save (721): 0 or more when recorderd took it.
extern int VoltCorrResult;
extern VersionInfoStruct ZvVerInfo;
extern int PreviewStatus;
extern int gStatusRec;
extern ZvRecState_Config ZvRec;
extern Playerlist_Config PlayerList;
extern Firmware_Update zvUpdate;
extern int zvSystemError;
extern OnGPSInfoStruct onGPSInfoVer;
extern GUI_ADAS_MSG ZvADAS;
extern GUI_ONGPS_MSG ZvOnGPS;
extern _TP2825_VIDEO_DATA gTP2825Data;
extern int gLcdOff;
// Starts at 1, so readers see the GPS as inserted until something stores otherwise.
extern int gGPSInserted;
extern int g_FCWS_color;
extern int g_Timer_fcws;
extern DEVICE_CONTEXT gContext;
extern Date_Config gZvSetTime;
extern GpsZvGMTStruct gZvSetGmt;

// ---- state of the window and the screens
extern int g_lcdWidth;
extern int g_lcdHeight;
extern int FirstPreviewMd;
extern int gAutoFormatStarting;
extern int PowerDownState;
extern int PreviewPopup;
extern unsigned char Icon_FormatAlarm;
extern int Exist_Screen;
extern int PopupWaitStatus;
extern int MenuPopup;
extern int LastPreviewMode;
extern int Init_FileList;
extern int tscal_by_key;

// Touch hand-over flags: the touch reader reads and clears them.
extern std::atomic<int> req_touch_stop;
// exchange(0) reads and clears in one step; a separate load and store could lose a request set
// between them.
extern std::atomic<int> Start_Tscalmd;

// Sets g_lcdWidth/g_lcdHeight from the command line: with exactly five
// arguments the first character of the fifth selects the size. True when it
// was looked at.
bool selectLcdSize(int argc, char **argv);

// Asked to end (SIGTERM): start-up stops waiting for recorderd. Safe in a
// signal handler.
void requestGuiQuit();
// Once true it stays true: the flag is private to runtime.cpp and nothing there resets it.
bool guiQuitRequested();

// Log prefixes of dashgui.
#define OSKE_LOG(fmt, ...) printf("==== OSKE ==== %s] " fmt, __func__, ##__VA_ARGS__)
// `fmt` must be a string literal, because it is joined to the prefix at compile time, and it
// brings its own newline. GUI_LOG("x %d\n", 3) in run() prints "==== GUI ==== run] x 3". The ##
// drops the comma when no arguments follow.
#define GUI_LOG(fmt, ...) printf("==== GUI ==== %s] " fmt, __func__, ##__VA_ARGS__)
