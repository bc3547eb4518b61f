// Functions that the daemon's start-up, media bring-up and shutdown call in
// modules still being built elsewhere: declared with their own names and
// given their least working form in needs_spine.cpp until those modules land.
#pragma once
#include "config_data.h"
#include "sem_util.h"

#include <cstdint>

struct CbbContext;
struct SysInfo;
struct tarnel_t;

#include "storage_tsk.h"
#include "zv_drv_info.h"
#include "zv_formatfree.h"

// The environment record (zeroed by CbbMgr_Init) and its getters.
struct CbbEnv;
CbbEnv *cbb_env_alloc(void);
void cbb_env_free(CbbEnv *env);

// System data, environment and media-framework channel.
// The built-in default image of the system-data record (14,656 bytes).
uint8_t *SysInfo_DefaultImage(void);
void setup_env(CbbContext *ctx);
int SysDrv_Cleanup(void);
extern SemHandl_t hndlSysSem;
int FileMsgDrv_Exit(void);
int FileMsgDrv_SetMpeg41Bitrate(int v);
int FileMsgDrv_SetMpeg42Bitrate(int v);
int FileMsgDrv_SetFrameRate1(int v);
int FileMsgDrv_SetFrameRate2(int v);
int FileMsgDrv_SetFrameRate3(int v);
int FileMsgDrv_SetFrameRateVal1(int v);
int FileMsgDrv_SetFrameRateVal2(int v);
int FileMsgDrv_SetFrameRateVal3(int v);
int FileMsgDrv_SetVsEnable(int v);
int FileMsgDrv_SetLdcEnable(int v);
int FileMsgDrv_SetVnfEnable(int v);
int FileMsgDrv_SetVnfMode(int v);
int FileMsgDrv_SetVnfStrength(int v);
int FileMsgDrv_SetVideomode(int v);
int FileMsgDrv_SetVideocodecmode(int v);
int FileMsgDrv_SetVideocodeccombo(int v);
int FileMsgDrv_SetVideocodecres(int v);
int FileMsgDrv_SetResolution(int kind, int width, int height);
int FileMsgDrv_SetStream(int stream, int width, int height, const char *name, int port);
int FileMsgDrv_SetCodecFlags(int mjpeg, int mpeg4_1, int mpeg4_2, int spare, int h264_1, int h264_2);
int FileMsgDrv_SetMeConfig1(int v);
int FileMsgDrv_SetMeConfig2(int v);
int FileMsgDrv_SetRoiEnable1(int v);
int FileMsgDrv_SetRoiEnable2(int v);
int FileMsgDrv_SetRoiEnable3(int v);
int FileMsgDrv_SetRoi1X1(int v);
int FileMsgDrv_SetRoi1Y1(int v);
int FileMsgDrv_SetRoi1W1(int v);
int FileMsgDrv_SetRoi1H1(int v);
int FileMsgDrv_SetCpuStatus(int v);
int SysInfo_SetCodecCombo(unsigned mode);
int SetRateControl1(int v);
int SetRateControl2(int v);
int SysInfo_SetBusyFlag(int v);
// Load setters of the analytics groups and the schedule-state (mode) setter.
int SetScheduleAction0(int v);
int SetScheduleAction1(int v);
int SetScheduleAction2(int v);
int SetScheduleAction3(int v);
int SetScheduleState(int v);

// Media-framework request channel and AV data region.
int MarloDrvInit(int proc_id);
int MarloDrvExit(void);
int MarloDrv_PollReady(void);
// Fills five words: init-done state, front camera, rear camera, two spares.
int GetMcfwInitDone(int *record5);
int MarloDrv_SetFlicker(int value);
int MarloDrv_SetMirrorFlip(int value);
int MarloDrv_Cmd79(int value);
int MarloDrv_SetUseCpl(int value);
int MarloDrv_SetZoomCal(void);
int MarloDrv_MapAVRegion(void);
int SendAllVaGroups(void);

#include "alarm_msg_drv.h"
#include "gui_cmd.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "needs_messaging.h"
#include "needs_recording.h"
