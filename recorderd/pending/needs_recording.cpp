// Least working forms of what the recording modules call of other modules.
#include "needs_recording.h"

#include "cbbapp.h"
#include "cbb_log.h"
#include "sys_msg.h"

#include "platform/board_path.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

// ---- notification channels ----
int push_to_gui(int type, void *payload, int length)
{
    int v = (payload && length >= 4) ? *static_cast<int32_t *>(payload) : 0;
    CBB_LOG("push_to_gui type=%d value=%d\n", type, v);
    return -1;
}

int Gui_SendMsg(int cmd, void *, int length, int ack)
{
    CBB_LOG("Gui_SendMsg cmd=%d length=%d ack=%d\n", cmd, length, ack);
    return 0;
}

// ---- system monitor: the event mask ----
static std::atomic<int> s_event_mask{0x7FFFF};

int sysmon_lock_event(int mask, int reset)
{
    if (reset)
        s_event_mask = 0x7FFFF;
    s_event_mask &= ~mask;
    return 0;
}

int sysmon_unlock_event(int mask)
{
    s_event_mask |= mask;
    return 0;
}

int sysmon_get_event_mask(void) { return s_event_mask; }
void sysmon_req_pwr_off(void) { CBB_LOG("System Power OFF\n"); }
void sysmon_req_reboot(void) { CBB_LOG("System reboot -> ToReboot\n"); }
int sysmon_req_composite_out(int a, int on) { return (a == 1 && (on == 0 || on == 1)) ? 0 : -1; }
int sysmon_start_event_queue(void) { return 0; }
int sysmon_start_event_source(void) { return 0; }
int sysmon_stop_event_source(void) { return 0; }

// ---- storage manager ----
int StorageMgrGetDirPath(int list, char *out)
{
    static const char *const dirs[] = {"/mnt/mmc/log", "/mnt/mmc/AlwaysMovie", "/mnt/mmc/EventMovie",
                                       "/mnt/mmc/MotionMovie"};
    if (!out || list < 0 || list > 3)
        return 0;
    mkdir(board_path(dirs[list]).c_str(), 0775);
    snprintf(out, 128, "%s", dirs[list]);
    return 1;
}

int storage_send_add_file(const char *path, int rec_type)
{
    CBB_LOG("storage_send_add_file [%s] %d\n", path ? path : "", rec_type);
    return 0;
}

int storage_send_if_msg(int) { return 0; }
int storage_send_noti_msg(int) { return 0; }
void AddNandList(const char *, int) {}
int StorageMgrGetList(int, int, char *) { return 0; }

// ---- settings application ----
std::atomic<int> g_rear_event_enable{1};
std::atomic<int> real_block_motion{0};
std::atomic<int> real_block_motion720p{0};
std::atomic<int> g_rec_clip_seconds{300};

int LoadSerialNumber(void)
{
    FILE *f = fopen(board_path("/mnt/nand/zantu_serial.txt").c_str(), "r");
    if (!f)
        return 0;
    char text[11] = {0};
    size_t n = fread(text, 1, 10, f);
    fclose(f);
    for (size_t i = 0; i < n; ++i)
        if (!isdigit((unsigned char)text[i]))
            return 0;
    long v = n ? strtol(text, nullptr, 10) : 0;
    return (v > 0x1FFFFFFF) ? 0 : (int)v;
}

int Check_AutoFormat_TimeOver(void) { return 0; }

// ---- media framework and environment ----
int MarloDrv_GetAVData(unsigned, int, AVFrameInfo *) { return -1; }
int RestartMcFW(int) { return 0; }
int setEnc(int) { return 0; }
int MarloDrv_SetMotionParam(const int32_t *) { return 0; }
int MarloDrv_SetRoi(int, const uint8_t *) { return 0; }
int MarloDrv_SetBrightness(unsigned char) { return 0; }
int SetFramerate1(int) { return 0; }
int SetFramerate2(int) { return 0; }
int SetMP41bitrate(int) { return 0; }
int SetMP42bitrate(int) { return 0; }
int get_config_framerate_value(CbbEnv *, int ch) { return (ch >= 0 && ch <= 3) ? 30 : -1; }
int get_config_quality_value(CbbEnv *, int) { return 8000000; }
int get_config_brightness_value(CbbEnv *, int) { return 5; }
int env_get_motion_threshold(CbbEnv *) { return 0; }

int env_get_roi(CbbEnv *, int mode, int32_t *out6)
{
    if (!out6 || mode < 0 || mode > 1)
        return -5;
    memset(out6, 0, 6 * sizeof(int32_t));
    out6[0] = mode;
    return 0;
}

// ---- system-message handlers and the log manager ----
int SubHandleGuiMsg(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!msg || msg->body.cmd != 690 || msg->body.length != 22)
        return -1;
    if (cbbapp_get_mode() == CBB_MODE_UNDEF) {
        sysmon_unlock_event(EVTMGR_ACCEL_COLLISION);
        cbbapp_set_mode(CBB_MODE_SYS_ON, ENTRY_TYPE_NONE);
    }
    return 2;
}

int logmgr_start(const char *, int) { return 0; }
int logmgr_stop(void) { return -1; }
