// The system monitor task: owns the daemon's event manager, turns delivered
// events into notices for CbbAppTask or the GUI, and offers the request
// functions for live view, playback control, event lock/unlock and reboot.
#pragma once
#include "evt_mgr.h"
#include "marlo_msg.h"

#include <cstddef>
#include <cstdint>

enum { SYSMON_CMD_AXIS_SENSITIVE = 0, SYSMON_CMD_MOTION_SENSITIVE = 1 };
enum { SYSMON_PLAY_PATH_SIZE = 200 };

void *SysMonTask(void *task);
int sysmon_event_callback(uint32_t id, void *payload, void *user, uint32_t mask);

int SetViewMode(int mode);
int sysmon_req_composite_out(int a, int on);
int sysmon_req_video_ctrl(int cmd, const char *path);
// Copies the stored playback path (for the playback commands and checks).
int sysmon_get_video_path(char *out, size_t size);
int SetAxisSensitive(int mode, int level);
int SetMotionSensitive(int level);
int sysmon_lock_event(uint32_t mask, int reset);
int sysmon_unlock_event(uint32_t mask);
uint32_t sysmon_get_event_mask(void);
int sysmon_req_pwr_off(void);
int sysmon_req_reboot(void);
int sysmon_start_event_queue(void);
int sysmon_start_event_source(void);
int sysmon_stop_event_source(void);
int sysmon_get_sys_info(void *buffer);
// The daemon's event manager, or null while the task does not run.
EVTMGR_HANDLE sysmon_get_evtmgr(void);
int sysmon_get_motion_level(void);
int sysmon_get_gsensor_level(int mode);
// Collision threshold of a sensitivity level (mode 1 driving, else parking),
// or -1 for a level outside 0..9.
int sysmon_axis_threshold(int mode, int level);
