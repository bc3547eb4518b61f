/*
 * Runs each task as a thread around its own message ring. Cbb_CreateTaskFrom starts the threads
 * through task_start. PostMessage puts a heap message into the ring and signals the task's
 * condition; TaskRunLoop takes messages out in batches and hands them to the handler, which then
 * owns them. TaskArrive holds a task at the start barrier and then at the pause object, both
 * reached through the context. The ring lock and the wait mutex are separate locks, and
 * TaskRecordInit has to set up both before any thread posts to the task or waits in it.
 */
#include "cbb_task.h"

#include "cbb_context.h"
#include "cbb_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// ---- clock helpers -------------------------------------------------------

void cbb_cond_init(pthread_cond_t *cond)
{
    // The clock chosen here must be the one make_abs_deadline reads, because
    // pthread_cond_timedwait compares a deadline with the condition's own clock.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
}

// Keeps tv_nsec below one second, as pthread_cond_timedwait demands. A wait of 1250 ms from 10 s
// 900000000 ns first gives 11 s 1150000000 ns, which is carried over to 12 s 150000000 ns.
void make_abs_deadline(struct timespec *deadline, int ms)
{
    clock_gettime(CLOCK_MONOTONIC, deadline);
    deadline->tv_sec += ms / 1000;
    deadline->tv_nsec += (long)(ms % 1000) * 1000000L;
    if (deadline->tv_nsec >= 1000000000L) {
        deadline->tv_sec += 1;
        deadline->tv_nsec -= 1000000000L;
    }
}

unsigned get_tickTime(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        CBB_LOG("RJ.Ost - App_IpcBitsGetTimeStamp() error !!\r\n\n");
        return 0;
    }
    // Half a millisecond is added so the division rounds to the nearest: 12 s 345600000 ns gives
    // 12346, not 12345.
    return (unsigned)(ts.tv_sec * 1000 + (ts.tv_nsec + 500000) / 1000000);
}

// ---- rings and messages ---------------------------------------------------

int Ipc_Init_MsgQ(TaskRing *ring)
{
    // The fill count is kept apart from the indexes because rd == wr holds for an empty ring and
    // for a full one.
    ring->rd = ring->wr = ring->count = 0;
    ring->capacity = TASK_RING_CAPACITY;
    int r = pthread_mutex_init(&ring->lock, nullptr);
    if (r != 0)
        CBB_LOG("Cbb_Init_MsgQueu() = %d \r\n\n", r);
    return r;
}

static void release_msg(TaskMsg *msg)
{
    if (msg->flags & TASK_MSG_OWN_DATA)
        free(msg->data);
    free(msg);
}

// With TASK_MSG_OWN_DATA the payload must come from malloc, and it belongs to this call even when
// the call fails: each error path frees it, so the poster must not touch it afterwards. Without
// the flag the payload stays the poster's and has to outlive the message.
int PostMessage(CbbTask *task, uint16_t cmd, void *data, uint16_t flags)
{
    if (!task) {
        printf("%s(%d):: ERROR !!!  !pTo \n", "PostMessage", __LINE__);
        if (flags & TASK_MSG_OWN_DATA)
            free(data);
        return -1;
    }
    TaskRing *ring = &task->ring;
    TaskMsg *msg = static_cast<TaskMsg *>(calloc(1, sizeof(TaskMsg)));
    if (!msg) {
        CBB_LOG("transmit_msg data error !!\n\n");
        if (flags & TASK_MSG_OWN_DATA)
            free(data);
        return -1;
    }
    msg->dest = ring;
    msg->data = data;
    msg->cmd = cmd;
    msg->flags = flags;
    pthread_mutex_lock(&ring->lock);
    // A full ring refuses the new message instead of blocking the poster or overwriting an old
    // one. The lock is released before the message is freed.
    if (ring->count >= ring->capacity) {
        printf("%s(%d):: ERROR !!!  curWR = %d (count %d , len %d) \n", "transmit_msg", __LINE__, ring->wr,
               ring->count, ring->capacity);
        pthread_mutex_unlock(&ring->lock);
        release_msg(msg);
        return -1;
    }
    ring->slots[ring->wr] = msg;
    // After slot 31 of 32 the index returns to 0.
    ring->wr = (ring->wr + 1) % ring->capacity;
    ring->count++;
    pthread_mutex_unlock(&ring->lock);
    pthread_cond_signal(&task->wait_cond);
    return 0;
}

// Gives the caller ownership of the message, or null for an empty ring. The slot keeps its old
// pointer, but count stops it from being read again.
TaskMsg *RingTakeOldest(TaskRing *ring)
{
    TaskMsg *msg = nullptr;
    pthread_mutex_lock(&ring->lock);
    if (ring->count > 0) {
        msg = ring->slots[ring->rd];
        ring->rd = (ring->rd + 1) % ring->capacity;
        ring->count--;
    }
    pthread_mutex_unlock(&ring->lock);
    return msg;
}

int ReceiveMessage(CbbTask *task, TaskMsg **msg)
{
    if (!task || !msg)
        return -1;
    *msg = RingTakeOldest(&task->ring);
    return *msg ? 0 : -1;
}

int GetMessageCount(CbbTask *task)
{
    if (!task)
        return -1;
    pthread_mutex_lock(&task->ring.lock);
    // A snapshot: posters may add to the ring as soon as the lock is released.
    int n = (int)task->ring.count;
    pthread_mutex_unlock(&task->ring.lock);
    return n;
}

int FreeMessage(TaskMsg *msg)
{
    if (msg)
        release_msg(msg);
    return 0;
}

int ReceiveMessageWait(CbbTask *task, TaskMsg **msg, int wait_ms)
{
    if (ReceiveMessage(task, msg) == 0)
        return 0;
    if (!task || wait_ms <= 0)
        return -1;
    struct timespec dl;
    make_abs_deadline(&dl, wait_ms);
    pthread_mutex_lock(&task->wait_mutex);
    int r = pthread_cond_timedwait(&task->wait_cond, &task->wait_mutex, &dl);
    pthread_mutex_unlock(&task->wait_mutex);
    return r;
}

// Frees messages until the ring is seen empty, including those posted meanwhile, so posters should
// have stopped before this is used for a teardown.
int RingDrain(TaskRing *ring)
{
    while (TaskMsg *m = RingTakeOldest(ring))
        release_msg(m);
    return 0;
}

// Destroys the lock alone. Messages still queued stay allocated, so RingDrain has to come first,
// as it needs this lock.
int RingDestroy(TaskRing *ring) { return pthread_mutex_destroy(&ring->lock); }

void TaskSetWord(uint32_t *record, uint32_t value) { *record = value; }

uint32_t TaskGetWord(const uint32_t *record) { return *record; }

// ---- the common task loop -------------------------------------------------

int TaskRecordInit(CbbTask *task)
{
    // The wait condition is ready before any thread can post to the task.
    pthread_mutex_init(&task->wait_mutex, nullptr);
    cbb_cond_init(&task->wait_cond);
    int r = Ipc_Init_MsgQ(&task->ring);
    int r2 = Ipc_Init_MsgQ(&task->ring2);
    // Both rings are set up even if the first fails; the first error is the one reported.
    return r ? r : r2;
}

void TaskBegin(CbbTask *task) { task->lock = MakeMutexSem(nullptr); }

void TaskArrive(CbbTask *task)
{
    // Set before the barrier wait, so that task_start does not count this task there a second time
    // when its entry returns.
    task->arrived.store(true);
    if (task->ctx) {
        Barrier_arrive(task->ctx->barrier);
        Pause_test(task->ctx->pause);
    }
}

void TaskRunLoop(CbbTask *task, int wait_ms, TaskMsgHandler handler, TaskIdleHook idle)
{
    // Relaxed order is enough because no other data is published through the flag. It is read
    // between batches, so messages already counted are still handled after a stop.
    while (!task->stop.load(std::memory_order_relaxed)) {
        int n = GetMessageCount(task);
        if (n <= 0) {
            struct timespec dl;
            // The wait is bounded so that an idle task looks at its stop flag and its ring again
            // after at most about wait_ms.
            make_abs_deadline(&dl, wait_ms);
            pthread_mutex_lock(&task->wait_mutex);
            int r = pthread_cond_timedwait(&task->wait_cond, &task->wait_mutex, &dl);
            pthread_mutex_unlock(&task->wait_mutex);
            // The idle hook runs after a wait that timed out, not after one that a post ended.
            if (r == ETIMEDOUT && idle)
                idle(task);
            continue;
        }
        // With three messages counted, three are taken; one posted by the handler itself waits for
        // the next round, so a task that posts to itself still gets to the stop check.
        for (int i = 0; i < n; ++i) {
            TaskMsg *msg = nullptr;
            if (ReceiveMessage(task, &msg) != 0)
                continue;
            handler(task, msg);
        }
    }
}

void TaskEnd(CbbTask *task)
{
    // The task's data must come from malloc or be null. Clearing the pointer makes a second call
    // harmless.
    free(task->data);
    task->data = nullptr;
}

// ---- task creation --------------------------------------------------------

// Runs the task's entry; a task that returns before the barrier (its own
// memory could not be had) still counts there, so the others go on.
static void *task_start(void *arg)
{
    CbbTask *task = static_cast<CbbTask *>(arg);
    void *status = task->entry(task);
    if (!task->arrived.load()) {
        CBB_ERR("CbbTask", "task %s ended before the start\n", task->name);
        Barrier_drop(task->ctx->barrier);
    }
    return status;
}

int Cbb_CreateTaskFrom(CbbContext *ctx, const TaskTableEntry *table)
{
    if (!ctx)
        return -5;
    // Entry i of the table uses task record i of the context. The walk ends at the entry without a
    // name or after TASK_COUNT entries, whichever comes first.
    for (int i = 0; table[i].name && i < TASK_COUNT; ++i) {
        CbbTask *task = ctx->tasks[i].get();
        if (!table[i].entry || !task) {
            // A task that never runs must not hold the others at the barrier.
            Barrier_drop(ctx->barrier);
            continue;
        }
        CBB_LOG(" Loading in progress [%s]!!! \n\n", table[i].name);
        // The record is filled before pthread_create because the new thread reads entry at once
        // and may reach the barrier through ctx.
        task->stop.store(0);
        task->ctx = ctx;
        task->ctx2 = ctx;
        task->name = table[i].name;
        task->entry = table[i].entry;
        task->arrived.store(false);
        if (pthread_create(&task->thread, nullptr, task_start, task) == 0) {
            task->thread_started = true;
            CBB_LOG("Loading Done [%s] !!!\n\n", table[i].name);
        } else {
            // A failed creation asks for the shutdown of the daemon, yet the loop goes on and the
            // function still returns 0. The missing task is counted off the barrier so that the
            // running ones can leave it.
            IsSysQuit.store(1);
            CBB_LOG(" fail - create task... \n");
            Barrier_drop(ctx->barrier);
        }
    }
    return 0;
}

int Cbb_CreateTask(CbbContext *ctx) { return Cbb_CreateTaskFrom(ctx, g_task_table); }

// ---- start barrier and pause object ---------------------------------------

StartBarrier *Barrier_create(int total)
{
    StartBarrier *b = static_cast<StartBarrier *>(calloc(1, sizeof(StartBarrier)));
    if (!b)
        return nullptr;
    // total has to equal the number of arrivals and drops together; with a larger one the waiting
    // tasks would never be released.
    b->total = b->remaining = total;
    pthread_mutex_init(&b->lock, nullptr);
    cbb_cond_init(&b->release);
    return b;
}

static void barrier_count_down(StartBarrier *b, bool wait)
{
    if (!b)
        return;
    pthread_mutex_lock(&b->lock);
    // With a total of 3, two arrivals wait at 2 and 1; a third arrival or a drop brings the count
    // to 0 and wakes both. A later arrival makes it negative and passes straight through.
    b->remaining--;
    if (b->remaining <= 0)
        pthread_cond_broadcast(&b->release);
    else
        while (wait && b->remaining > 0)
            pthread_cond_wait(&b->release, &b->lock);
    pthread_mutex_unlock(&b->lock);
}

void Barrier_arrive(StartBarrier *b) { barrier_count_down(b, true); }

void Barrier_drop(StartBarrier *b) { barrier_count_down(b, false); }

void Barrier_delete(StartBarrier *b)
{
    if (!b)
        return;
    pthread_mutex_destroy(&b->lock);
    pthread_cond_destroy(&b->release);
    free(b);
}

PauseObj *Pause_create(void)
{
    // The zeroed flag means that a new object lets tasks pass.
    PauseObj *p = static_cast<PauseObj *>(calloc(1, sizeof(PauseObj)));
    if (!p) {
        CBB_LOG("Failed to allocate space for Pause Object\n\n");
        return nullptr;
    }
    pthread_mutex_init(&p->lock, nullptr);
    cbb_cond_init(&p->release);
    return p;
}

int Pause_delete(PauseObj *p)
{
    if (!p)
        return 0;
    pthread_mutex_destroy(&p->lock);
    pthread_cond_destroy(&p->release);
    free(p);
    return 0;
}

void Pause_test(PauseObj *p)
{
    if (!p)
        return;
    pthread_mutex_lock(&p->lock);
    // Tested in a loop because a condition wait may wake without a signal.
    while (p->flag == 1)
        pthread_cond_wait(&p->release, &p->lock);
    pthread_mutex_unlock(&p->lock);
}

void Pause_on(PauseObj *p)
{
    if (!p)
        return;
    pthread_mutex_lock(&p->lock);
    // Holds back tasks that call Pause_test from now on; one that is already past it keeps
    // running.
    p->flag = 1;
    pthread_mutex_unlock(&p->lock);
}

void Pause_off(PauseObj *p)
{
    if (!p)
        return;
    pthread_mutex_lock(&p->lock);
    if (p->flag == 1) {
        p->flag = 0;
        // Broadcast, since several tasks may be waiting on the same object.
        pthread_cond_broadcast(&p->release);
    }
    pthread_mutex_unlock(&p->lock);
}

int cbb_positioning_disabled(void) { return 0; }

int cbb_stub_zero(void) { return 0; }

int cbb_stub_fail(void) { return -1; }

int SysMon_IdleHook(void) { return -1; }
