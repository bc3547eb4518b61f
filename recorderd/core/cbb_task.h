// Task framework of recorderd: the task table, per-task message rings, the
// start barrier and the pause object.
#pragma once
#include "sem_util.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

struct CbbContext;
struct CbbTask;

enum { TASK_RING_CAPACITY = 32, TASK_COUNT = 5, TASK_MSG_OWN_DATA = 4 };
enum { TASK_WAIT_MS = 200, STORAGE_TASK_WAIT_MS = 50 };

struct TaskRing;

// In-process task message (20 bytes on the board). Allocated by the poster,
// freed by the receiver; flag 4 makes the payload the message's own.
struct TaskMsg {
    TaskRing *dest;
    uint32_t reserved0;
    void *data;
    uint32_t reserved1;
    uint16_t cmd;
    uint16_t flags;
};

struct TaskRing {
    uint32_t rd;
    uint32_t wr;
    uint32_t capacity;
    uint32_t count;
    TaskMsg *slots[TASK_RING_CAPACITY];
    pthread_mutex_t lock;
};

typedef void *(*TaskEntry)(void *task);

struct TaskTableEntry {
    const char *name;
    TaskEntry entry;
};

struct CbbTask {
    const char *name;
    pthread_t thread;
    bool thread_started;
    SemHandl_t lock;
    pthread_mutex_t wait_mutex;
    pthread_cond_t wait_cond;
    std::atomic<uint32_t> stop;
    TaskRing ring;
    TaskRing ring2;
    void *data;
    CbbContext *ctx;
    CbbContext *ctx2;
    TaskEntry entry;
    // Set when the task has passed the start barrier.
    std::atomic<bool> arrived;
};

struct StartBarrier {
    int total;
    int remaining;
    pthread_mutex_t lock;
    pthread_cond_t release;
};

struct PauseObj {
    int flag;
    pthread_mutex_t lock;
    pthread_cond_t release;
};

// The task table; a terminating entry has no name. Replaceable by tests.
extern const TaskTableEntry g_task_table[];

int Cbb_CreateTask(CbbContext *ctx);
int Cbb_CreateTaskFrom(CbbContext *ctx, const TaskTableEntry *table);
int Ipc_Init_MsgQ(TaskRing *ring);
int PostMessage(CbbTask *task, uint16_t cmd, void *data, uint16_t flags);
int ReceiveMessage(CbbTask *task, TaskMsg **msg);
int GetMessageCount(CbbTask *task);
int FreeMessage(TaskMsg *msg);
int ReceiveMessageWait(CbbTask *task, TaskMsg **msg, int wait_ms);
// Ring helpers kept with the framework.
TaskMsg *RingTakeOldest(TaskRing *ring);
int RingDrain(TaskRing *ring);
int RingDestroy(TaskRing *ring);
void TaskSetWord(uint32_t *record, uint32_t value);
uint32_t TaskGetWord(const uint32_t *record);

// The common shape of a queue-driven task: set-up, barrier, pause, then the
// loop that hands each message to handler (which frees it or keeps it).
typedef void (*TaskMsgHandler)(CbbTask *task, TaskMsg *msg);
typedef void (*TaskIdleHook)(CbbTask *task);
// Rings, wait mutex and condition of a new (zeroed) task record.
int TaskRecordInit(CbbTask *task);
void TaskBegin(CbbTask *task);
void TaskArrive(CbbTask *task);
void TaskRunLoop(CbbTask *task, int wait_ms, TaskMsgHandler handler, TaskIdleHook idle);
void TaskEnd(CbbTask *task);

// Start barrier and pause object.
StartBarrier *Barrier_create(int total);
void Barrier_arrive(StartBarrier *b);
void Barrier_drop(StartBarrier *b);
void Barrier_delete(StartBarrier *b);
PauseObj *Pause_create(void);
int Pause_delete(PauseObj *p);
void Pause_test(PauseObj *p);
void Pause_on(PauseObj *p);
void Pause_off(PauseObj *p);

// Condition variables of the framework run on the monotonic clock, so a
// clock set never stretches or cuts a wait.
void cbb_cond_init(pthread_cond_t *cond);
void make_abs_deadline(struct timespec *deadline, int ms);
unsigned get_tickTime(void);

int cbb_positioning_disabled(void);
int cbb_stub_zero(void);
int cbb_stub_fail(void);
int SysMon_IdleHook(void);
