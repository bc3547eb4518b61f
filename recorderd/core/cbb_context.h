// The daemon context: one record made by main, filled by CbbMgr_Init; every
// task record points back to it.
#pragma once
#include "cbb_task.h"

#include <atomic>
#include <memory>

struct SysInfo;
struct CbbEnv;

struct CbbContext {
    int level;
    int msg_qid;  // system-message queue, key 0x36F9
    int msg_shmid; // its shared area, or negative
    PauseObj *pause;
    StartBarrier *barrier;
    char *seamless_path;
    char *event_path;
    char *motion_path;
    std::unique_ptr<CbbTask> tasks[TASK_COUNT];
    SysInfo *sysinfo;
    int camera_state;
    int front_cam;
    int rear_cam;
    char *config_path;
    const char *voice_path;
    CbbEnv *env;
    int video_mode;
    std::atomic<int> first_rec;
    // Tasks that did not end at shutdown: what they use is never released.
    int tasks_left_running;
};

// The daemon's quit flag: 0 running, 1 stop. Raised by any thread, only to 1.
extern std::atomic<int> IsSysQuit;
// The daemon context for code that has no task record at hand.
extern std::atomic<CbbContext *> g_cbb_ctx;

inline CbbTask *cbb_task(CbbContext *ctx, int index)
{
    return (ctx && index >= 0 && index < TASK_COUNT) ? ctx->tasks[index].get() : nullptr;
}

// Task-table indexes.
enum { TASK_SYSMON = 0, TASK_AVREC = 1, TASK_STORAGE = 2, TASK_MSG = 3, TASK_APP = 4 };
