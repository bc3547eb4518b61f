// The task manager of the daemon: the environment the tasks need, the media
// bring-up that releases them, the quit poll and the final clean-up.
#pragma once

struct CbbContext;
struct StreamConfig;

enum {
    CBB_START_BARRIER = 6,             // five tasks and CbbMgr_Start
    CBB_BIG_CARDS_KB = 104857600,      // 100 GiB over both cards
    CBB_TASK_JOIN_S = 5,               // longest wait for the tasks at shutdown
};

// A new zero-filled context (IPC ids negative until made), or null.
CbbContext *CbbContext_New(void);
void CbbContext_Free(CbbContext *ctx);

int CbbMgr_Init(CbbContext *ctx);
int Cbb_InitCfg(CbbContext *ctx);
// Media bring-up, then CbbMgr_Start (one call).
int System_Init(CbbContext *ctx);
int CbbMgr_Start(CbbContext *ctx);
int CbbMgr_StopWait(CbbContext *ctx);
// Stops and joins the tasks that were started (no quit poll), waking the
// ones blocked in a receive; a task that has not ended within
// CBB_TASK_JOIN_S seconds is left running. The number left running.
int CbbMgr_StopTasks(CbbContext *ctx);
int CbbMgr_ShmRemove(CbbContext *ctx);

// The user's video and audio settings written into the system-data record
// (brightness, saturation, contrast, sharpness, day time, frame rates, bit
// rates, audio input) before the framework is launched.
void System_ApplyUserConfig(CbbContext *ctx, StreamConfig *cfg);
