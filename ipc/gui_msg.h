// The two notification channels from recorderd to its clients: the GUI
// channel (key 0x2468FF, read by dashgui) and the zntserver channel (key
// 0x3579FF). A notice is a GUI_MSG_BUF on the queue; its payload lies in the
// sender's window of the shared area of the same key. Shared by recorderd,
// the client library, dashgui and zntserver.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

enum {
    GUI_MSG_KEY = 0x2468FF,
    ZNTSERVER_MSG_KEY = 0x3579FF,
    GUI_MSG_TYPE_NOTICE = 1,
    GUI_CLIENT_UNREGISTERED = 2,
    GUI_CLIENT_RECORDERD = 3,
};

enum GUI_ACK { GUI_ACK_YES = 0, GUI_ACK_NO = 1 };
enum GUI_RET { GUI_RET_ERR = 0, GUI_RET_NORET = 1, GUI_RET_NODATA = 2, GUI_RET_DATA = 3 };

enum GUI_CONTROL {
    GUI_REG_SYS = 0,
    GUI_COMP_STREAM,
    GUI_STATUS_SD,
    GUI_REG_DEVMGR,
    GUI_OSD_DATA,
    GUI_EVENT_DRIVING,
    GUI_EVENT_GSHOCK,
    GUI_EVENT_EMERGENCY,
    GUI_EVENT_TEMPERATURE,
    GUI_EVENT_VOLTAGE,
    GUI_REC_TYPE, // 10
    GUI_GPS_STATE,
    GUI_SD_FORMAT_STATE,
    GUI_SD_CHECK_STATE,
    GUI_SD_STATUS,
    GUI_PLAYBACK_STATE, // 15
    GUI_SET_TIME,
    GUI_FW_START,
    GUI_FW_STOP,
    GUI_FW_NOTIFY,
    GUI_CAM_INSERT, // 20
    GUI_CAM_EXTRACT,
    GUI_CBB_STATE,
    GUI_STORAGE_MOUNT,
    GUI_STORAGE_UMOUNT,
    GUI_ZV_POWERDOWN, // 25
    GUI_ZV_SYSTEM_STATE,
    GUI_ZV_REC_MODE,
    GUI_ZV_SYSEM_ERROR,
    GUI_ZV_SET_SETUPCONFIG,
    GUI_ZV_FWDOWN_STATUS, // 30
    GUI_ZV_ADAS_STATE,
    GUI_ZV_ONGPS,
    GUI_ZV_ONGPS_ONOFF,
    GUI_ZV_ONGPS_DISTANCE,
    GUI_ZV_ONGPS_WARNING, // 35
    GUI_ZV_ONGPS_VERSION,
    GUI_ZV_READ_TP2825_DATA,
    GUI_ZV_WRITE_TP2825_DATA,
    GUI_ZV_SET_LCDOFF,
    GUI_ZV_GPS_CONDITION, // 40
    GUI_ZV_FCWS_STATE,
    GUI_ZV_GOTO_TSCAL,
    GUI_MAX, // 43
};

// Record status carried by GUI_REC_TYPE.
enum { Rec_Stop = 0, Rec_Seamless = 1, Rec_Event = 2, Rec_Motion = 3, Rec_Manual = 4 };

// Payload of GUI_ZV_SYSTEM_STATE and of the zntserver notice 3.
enum SystemState {
    Send_RearCamInsert = 1,
    Send_RearCamRemoved,
    Send_RearCamInitError,
    Send_SD_Removed,
    Send_microSD_Removed,
    Send_Go_LowPower,
    Send_Exit_LowPower,
    Send_Go_HighTemp,
    Send_Exit_HighTemp,
    Send_microSD_Insert, // 10
    Send_OBD_Error4,
    Send_OBD_Normal,
    Send_OBD_GEP_R_START,
    Send_OBD_GEP_R_EXIT,
    Send_SD_BUSY, // 15
    Send_KEY_SPK_UP,
    Send_KEY_SPK_DN,
    Send_KEY_LCD_UP,
    Send_KEY_LCD_DN,
    Send_ZOOM_CAL, // 20
    Send_ZOOM_NORMAL,
    Send_SCREEN_CAL,
};

// Notice ids of the zntserver channel.
enum {
    ZNTSERVER_REG_SYS = 0,
    ZNTSERVER_ADD_FILE = 1,
    ZNTSERVER_REMOVE_FILE = 2,
    ZNTSERVER_SYSTEM_STATE = 3,
    ZNTSERVER_FW_FILE = 4,
};

struct GuiMsgBody {
    int32_t cmd;
    int32_t src;
    int32_t shmid;
    int32_t length;
    int32_t offset;
    int32_t ack;
    int32_t ret;
};

struct GUI_MSG_BUF {
    long des;
    GuiMsgBody body;
};
static_assert(sizeof(GuiMsgBody) == 28, "notice body is 28 bytes");
static_assert(offsetof(GuiMsgBody, cmd) == 4 - 4, "cmd");
static_assert(offsetof(GuiMsgBody, shmid) == 12 - 4, "shmid");
static_assert(offsetof(GuiMsgBody, length) == 16 - 4, "length");
static_assert(offsetof(GuiMsgBody, offset) == 20 - 4, "offset");
static_assert(offsetof(GuiMsgBody, ack) == 24 - 4, "ack");
static_assert(offsetof(GuiMsgBody, ret) == 28 - 4, "ret");

enum GUI_PLAY_STATE {
    GUI_PLAY_STATE_IDLE = 0,
    GUI_PLAY_STATE_STARTED = 1,
    GUI_PLAY_STATE_RUNNNIG = 2,
    GUI_PLAY_STATE_STOPPED = 3,
    GUI_PLAY_STATE_PAUSED = 4,
    GUI_PLAY_STATE_SEEKING = 5,
};
enum GUI_PLAY_ERR { GUI_PLAY_NO_ERR = 0, GUI_PLAY_ERR = 1, GUI_PLAY_OPEN_FAIL = 2, GUI_PLAY_READ_FAIL = 3 };

struct tagGuiPlayBackNotification {
    uint32_t duration;
    uint32_t cur_time;
    int32_t state;
    int32_t error;
};
static_assert(sizeof(tagGuiPlayBackNotification) == 16, "playback notice is 16 bytes");

struct ZvRecStateStruct {
    int32_t Mode;
    int32_t filler0;
    int64_t Parking_StartTime;
    int64_t Parking_StopTime;
    int32_t Parking_EvtNum;
    int32_t Parking_MotNum;
    int32_t En_AutoFormat;
    int32_t filler1;
};
static_assert(sizeof(ZvRecStateStruct) == 40, "ZvRecStateStruct is 40 bytes");
static_assert(offsetof(ZvRecStateStruct, Parking_StartTime) == 8, "Parking_StartTime");
static_assert(offsetof(ZvRecStateStruct, Parking_StopTime) == 16, "Parking_StopTime");
static_assert(offsetof(ZvRecStateStruct, Parking_EvtNum) == 24, "Parking_EvtNum");
static_assert(offsetof(ZvRecStateStruct, En_AutoFormat) == 32, "En_AutoFormat");

enum { ZNT_LIST_NAME_SIZE = 64, ZNT_LIST_KEY_SIZE = 32 };
struct zntListItem {
    char filename[ZNT_LIST_NAME_SIZE];
    char datekey[ZNT_LIST_KEY_SIZE];
    int64_t filesize;
    int32_t nRecType;
    int32_t filler;
};
static_assert(sizeof(zntListItem) == 112, "zntListItem is 112 bytes");
static_assert(offsetof(zntListItem, filesize) == 96, "filesize");
static_assert(offsetof(zntListItem, nRecType) == 104, "nRecType");

struct _TP2825_VIDEO_DATA {
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t hue;
    int32_t sharpness;
};
static_assert(sizeof(_TP2825_VIDEO_DATA) == 20, "_TP2825_VIDEO_DATA is 20 bytes");

// The senders' side (recorderd). A client that takes the channel functions
// from libmsgq (C linkage) uses the records alone.
#ifndef GUI_MSG_RECORDS_ONLY
// The model's LCD flag: every GUI-channel call does nothing and returns -1
// while it is 0. Model detection clears it on models without an LCD; outside
// recorderd nothing does, so the client library keeps the channel open.
extern std::atomic<int> GUI_HWLcdFunc;

// How long a sender waits for the answer to a GUI_ACK_YES notice before it
// gives up (a GUI that stops answering must not hold the sender for ever).
enum { GUI_ACK_WAIT_MS = 3000 };

// Waits up to wait_ms for the answer of type `type` on queue qid to the
// notice in rec (same cmd; answers to other notices are dropped). Returns 0
// with the answer in rec, 1 on time-out, -1 when the queue is gone.
int GuiMsgWaitAnswer(int qid, long type, GUI_MSG_BUF *rec, int wait_ms);

// GUI channel.
int Gui_InitMessage(void);
int Gui_InitSharedMemory(void);
int Gui_RegClient(int id);
int Gui_ExitClient(void);
int Gui_SendMsg(int cmd, void *payload, int length, int ack);

// Notices are sent without waiting: one that meets a full queue (a client
// that died or hangs) is dropped, logged at most every 10 s, and counted.
unsigned Gui_DroppedNotices(void);
unsigned Zntserver_DroppedNotices(void);

// zntserver channel.
int Zntserver_InitMessage(void);
int Zntserver_InitSharedMemory(void);
int Zntserver_RegClient(int id);
int Zntserver_ExitClient(void);
int Zntserver_SendMsg(int cmd, void *payload, int length, int ack);
#endif


// Payload of GUI_ZV_ADAS_STATE.
enum { ADAS_NONE = 0, F_LDWS_LEFT = 1, F_LDWS_RIGHT = 2 };
struct GUI_ADAS_MSG {
    int32_t isCalibrationDetected;
    int32_t ADAS_hoodLevel;
    int32_t ADAS_horizontalPan;
    int32_t adas_icon_on;
    int32_t ldws_on;
    int32_t ldwsL_x;
    int32_t ldwsR_x;
    int32_t ldws_y;
    int32_t ADAS_Detect;
    int32_t mi_BtmY;
    int32_t mi_TopY;
    int32_t mi_LftBtmX;
    int32_t mi_LftTopX;
    int32_t mi_RhtBtmX;
    int32_t mi_RhtTopX;
    int32_t mb_DspLft;
    int32_t mb_DspRht;
};
static_assert(sizeof(GUI_ADAS_MSG) == 68, "GUI_ADAS_MSG is 68 bytes");
static_assert(offsetof(GUI_ADAS_MSG, ADAS_Detect) == 32, "ADAS_Detect");

// Payload of GUI_ZV_ONGPS.
struct GUI_ONGPS_MSG {
    int32_t on;
    int32_t kindcode;
    int32_t subcode;
    int32_t limitspeed;
    int32_t distance;
};
static_assert(sizeof(GUI_ONGPS_MSG) == 20, "GUI_ONGPS_MSG is 20 bytes");

// Payload of GUI_ZV_ONGPS_VERSION.
struct OnGPSInfoStruct {
    char ver[16];
};
static_assert(sizeof(OnGPSInfoStruct) == 16, "OnGPSInfoStruct is 16 bytes");

// Payload of GUI_FW_NOTIFY.
enum E_FW_NOTI {
    FW_NOTI_UNDEF = 0,
    FW_NOTI_DETECT,
    FW_NOTI_STARTED,
    FW_NOTI_COMPLETED,
    FW_NOTI_INCOMPLETED,
    FW_NOTI_PROG_INFO,
    FW_NOTI_DETECT_OLD,
};
struct FWUpgradePrm {
    int32_t eFWNoti;
    char target[32];
    int32_t percent;
};
static_assert(sizeof(FWUpgradePrm) == 40, "FWUpgradePrm is 40 bytes");
static_assert(offsetof(FWUpgradePrm, percent) == 36, "percent");
