// What the recording modules call of modules that other work builds: the
// notification channels and the system monitor, the storage manager, the
// settings application, the media-framework senders, the GUI command
// handler and the log manager. Least working forms; deleted at integration.
#pragma once
#include <atomic>
#include <cstdint>

struct CbbContext;
struct CbbEnv;
struct SYSTEM_MSG_BUF;

// ---- notification channels to the GUI ----
enum {
    GUI_REC_TYPE = 10,
    GUI_SD_FORMAT_STATE = 12,
    GUI_SD_CHECK_STATE = 13,
    GUI_SD_STATUS = 14,
    GUI_SET_TIME = 16,
    GUI_CBB_STATE = 22,
    GUI_STORAGE_MOUNT = 23,
    GUI_STORAGE_UMOUNT = 24,
    GUI_ZV_REC_MODE = 27,
};
enum { GUI_ACK_NO = 1 };

struct ZvRecStateStruct {
    int32_t Mode;
    int32_t pad0;
    int64_t Parking_StartTime;
    int64_t Parking_StopTime;
    int32_t Parking_EvtNum;
    int32_t Parking_MotNum;
    int32_t En_AutoFormat;
    int32_t pad1;
};
static_assert(sizeof(ZvRecStateStruct) == 40, "ZvRecStateStruct is 40 bytes");

int push_to_gui(int type, void *payload, int length);
int Gui_SendMsg(int cmd, void *payload, int length, int ack);

// ---- event manager bits and the system monitor ----
enum {
    EVTMGR_ACCEL_COLLISION = 0x80,
    EVTMGR_ACCEL_PARKING = 0x100,
    EVTMGR_ACCEL_DRIVING = 0x200,
    EVTMGR_MOTION_FRONT = 0x400,
    EVTMGR_MOTION_REAR = 0x800,
    EVTMGR_MOTION_DETECTION = 0xC00,
    EVTMGR_PRE_REBOOT = 0x20000,
    EVTMGR_TEMP = 0x40000,
};
int sysmon_lock_event(int mask, int reset);
int sysmon_unlock_event(int mask);
int sysmon_get_event_mask(void);
void sysmon_req_pwr_off(void);
void sysmon_req_reboot(void);
int sysmon_req_composite_out(int a, int on);
int sysmon_start_event_queue(void);
int sysmon_start_event_source(void);
int sysmon_stop_event_source(void);

// ---- storage manager ----
int StorageMgrGetDirPath(int list, char *out);
int storage_send_add_file(const char *path, int rec_type);
int storage_send_if_msg(int mode);
int storage_send_noti_msg(int value);
void AddNandList(const char *path, int list);
int StorageMgrGetList(int rec_type, int ch, char *path);

// ---- settings application ----
int LoadSerialNumber(void);
int Check_AutoFormat_TimeOver(void);
extern std::atomic<int> g_rear_event_enable;
extern std::atomic<int> real_block_motion;
extern std::atomic<int> real_block_motion720p;
// The continuous clip length in seconds (180, 300 or 1800).
extern std::atomic<int> g_rec_clip_seconds;

// ---- media framework and environment ----
struct AVFrameInfo {
    int32_t word[13]; // word 0 the serial, word 7 the time stamp
    uint8_t *data;
};
int MarloDrv_GetAVData(unsigned type, int serial, AVFrameInfo *out);
int RestartMcFW(int mode);
int setEnc(int cmd);
int MarloDrv_SetMotionParam(const int32_t *record7);
int MarloDrv_SetRoi(int stream, const uint8_t *record64);
int MarloDrv_SetBrightness(unsigned char value);
int SetFramerate1(int fps);
int SetFramerate2(int fps);
int SetMP41bitrate(int bitrate);
int SetMP42bitrate(int bitrate);
int get_config_framerate_value(CbbEnv *env, int ch);
int get_config_quality_value(CbbEnv *env, int ch);
int get_config_brightness_value(CbbEnv *env, int ch);
int env_get_motion_threshold(CbbEnv *env);
int env_get_roi(CbbEnv *env, int mode, int32_t *out6);

// ---- system-message handlers and the log manager ----
int SubHandleGuiMsg(SYSTEM_MSG_BUF *msg, CbbContext *ctx);
int logmgr_start(const char *folder, int limit);
int logmgr_stop(void);
