// Task rings, the common task loop, the start barrier and the pause object.
#include "cbb_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Builds a task context by hand, with its barrier, pause object and initialised task records, so
// that the rings and loops can be tested without the real tasks. The ring tests post and receive
// on one thread. The loop tests start threads from a small table, let them meet at the barrier,
// then set each stop flag and join before free_context, because running tasks still use the
// barrier and the pause object.
std::unique_ptr<CbbContext> make_context()
{
    auto ctx = std::make_unique<CbbContext>();
    // One place more than there are tasks: the last belongs to the thread that starts them. With
    // five tasks the sixth arrival opens the barrier.
    ctx->barrier = Barrier_create(TASK_COUNT + 1);
    ctx->pause = Pause_create();
    for (auto &t : ctx->tasks) {
        t = std::make_unique<CbbTask>();
        TaskRecordInit(t.get());
    }
    return ctx;
}

void free_context(CbbContext *ctx)
{
    // The task records are not freed here; they go with the context's own unique_ptrs.
    Barrier_delete(ctx->barrier);
    Pause_delete(ctx->pause);
}

} // namespace

TEST(TaskRing, ThirtyThirdMessageIsRefusedAndTheFirst32StayInOrder)
{
    auto ctx = make_context();
    CbbTask *t = ctx->tasks[0].get();
    for (int i = 0; i < TASK_RING_CAPACITY; ++i)
        ASSERT_EQ(PostMessage(t, (uint16_t)i, nullptr, 0), 0);
    testing::internal::CaptureStdout();
    void *payload = malloc(16);
    // The ring takes over an owned payload even when it refuses the message, so the caller must
    // not free it after -1.
    EXPECT_EQ(PostMessage(t, 99, payload, TASK_MSG_OWN_DATA), -1); // payload freed with it
    // After 32 posts the write position has wrapped round to 0, which is why a full ring shows 0
    // with a count of 32.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("curWR = 0 (count 32 , len 32)"), std::string::npos);
    EXPECT_EQ(GetMessageCount(t), 32);
    for (int i = 0; i < TASK_RING_CAPACITY; ++i) {
        TaskMsg *m = nullptr;
        ASSERT_EQ(ReceiveMessage(t, &m), 0);
        EXPECT_EQ(m->cmd, i);
        FreeMessage(m);
    }
    TaskMsg *m = nullptr;
    // An empty ring answers -1 at once; the receive does not wait for a message.
    EXPECT_EQ(ReceiveMessage(t, &m), -1);
    EXPECT_EQ(PostMessage(nullptr, 1, nullptr, 0), -1);
    EXPECT_EQ(GetMessageCount(nullptr), -1);
    free_context(ctx.get());
}

TEST(TaskRing, PayloadIsFreedOnlyWithFlag4)
{
    auto ctx = make_context();
    CbbTask *t = ctx->tasks[1].get();
    static int kept = 5;
    ASSERT_EQ(PostMessage(t, 1, &kept, 0), 0);
    ASSERT_EQ(PostMessage(t, 2, malloc(8), TASK_MSG_OWN_DATA), 0);
    TaskMsg *m;
    ASSERT_EQ(ReceiveMessage(t, &m), 0);
    EXPECT_EQ(m->data, &kept);
    FreeMessage(m); // must not free a static
    ASSERT_EQ(ReceiveMessage(t, &m), 0);
    FreeMessage(m); // frees the malloc'd payload (leak-checked under ASan)
    free_context(ctx.get());
}

namespace {

std::atomic<int> g_handled{0};
std::atomic<int> g_idle{0};
std::atomic<int> g_released{0};

// The handler owns the message the loop hands it and must free it.
void count_msg(CbbTask *, TaskMsg *m)
{
    g_handled++;
    FreeMessage(m);
}

void count_idle(CbbTask *) { g_idle++; }

void *test_task(void *arg)
{
    CbbTask *t = static_cast<CbbTask *>(arg);
    TaskBegin(t);
    TaskArrive(t);
    // Counted after TaskArrive, so the number tells how many tasks have got past the barrier, not
    // how many were started.
    g_released++;
    TaskRunLoop(t, 50, count_msg, count_idle);
    TaskEnd(t);
    return nullptr;
}

} // namespace

TEST(TaskLoop, BarrierHoldsTasksUntilTheSixthArrival)
{
    // The counters are shared by the tests of this file and keep their values between them.
    g_handled = g_idle = g_released = 0;
    auto ctx = make_context();
    const TaskTableEntry table[] = {{"a", test_task}, {"b", test_task}, {"c", test_task},
                                    {"d", test_task}, {"e", test_task}, {nullptr, nullptr}};
    ASSERT_EQ(Cbb_CreateTaskFrom(ctx.get(), table), 0);
    // Time enough for a task to slip through if five arrivals were wrongly enough.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(g_released.load(), 0);
    // Messages posted before the release wait in the ring.
    ASSERT_EQ(PostMessage(ctx->tasks[2].get(), 7, nullptr, 0), 0);
    Barrier_arrive(ctx->barrier);
    Pause_off(ctx->pause);
    for (int i = 0; i < 100 && (g_handled < 1 || g_idle < 5); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_released.load(), 5);
    EXPECT_EQ(g_handled.load(), 1);
    EXPECT_GE(g_idle.load(), 5); // idle ticks on time-outs
    // All stop flags are raised before the first join, so the tasks wind down side by side.
    for (auto &t : ctx->tasks)
        t->stop = 1;
    for (auto &t : ctx->tasks)
        pthread_join(t->thread, nullptr);
    free_context(ctx.get());
}

TEST(TaskLoop, MissingTaskDoesNotHoldTheBarrier)
{
    g_released = 0;
    auto ctx = make_context();
    // Two of the five are missing in different ways: "d" has no task record and "c" has no
    // function. Three tasks and the starter make 4 arrivals of 6, so the barrier opens only if the
    // two absent places are given up.
    ctx->tasks[3].reset();
    const TaskTableEntry table[] = {{"a", test_task}, {"b", test_task}, {"c", nullptr},
                                    {"d", test_task}, {"e", test_task}, {nullptr, nullptr}};
    ASSERT_EQ(Cbb_CreateTaskFrom(ctx.get(), table), 0);
    Barrier_arrive(ctx->barrier);
    for (int i = 0; i < 100 && g_released < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_released.load(), 3);
    for (auto &t : ctx->tasks)
        if (t) {
            t->stop = 1;
            // Slot "c" has a record but no thread, and joining a thread that never started is
            // undefined.
            if (t->thread_started)
                pthread_join(t->thread, nullptr);
        }
    free_context(ctx.get());
}

// A task whose own set-up fails returns before the barrier, as avrec_task
// and CbbAppTask do when their memory cannot be had.
void *early_return_task(void *) { return nullptr; }

TEST(TaskLoop, TaskThatReturnsBeforeTheBarrierDoesNotHoldTheOthers)
{
    g_released = 0;
    auto ctx = make_context();
    // Here the threads of "b" and "d" do start, but end without TaskArrive, so their places must
    // be given up when they return.
    const TaskTableEntry table[] = {{"a", test_task}, {"b", early_return_task}, {"c", test_task},
                                    {"d", early_return_task}, {"e", test_task}, {nullptr, nullptr}};
    ASSERT_EQ(Cbb_CreateTaskFrom(ctx.get(), table), 0);
    Barrier_arrive(ctx->barrier);
    Pause_off(ctx->pause);
    for (int i = 0; i < 200 && g_released < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_released.load(), 3) << "tasks held at the barrier";
    // If the check failed, the two drops replace the missing arrivals; without them the held tasks
    // would never see their stop flags and the joins below would hang.
    if (g_released < 3)
        for (int i = 0; i < 2; ++i)
            Barrier_drop(ctx->barrier); // lets the test end
    for (auto &t : ctx->tasks)
        t->stop = 1;
    for (auto &t : ctx->tasks)
        pthread_join(t->thread, nullptr);
    free_context(ctx.get());
}

TEST(PauseObject, TestReturnsAtOnceWhenOffAndHoldsWhenOn)
{
    PauseObj *p = Pause_create();
    // A new pause object starts off, so this returns at once, and so does the null one.
    Pause_test(p);
    Pause_test(nullptr);
    Pause_on(p);
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        Pause_test(p);
        passed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(passed.load());
    Pause_off(p);
    // The waiter can end only after Pause_off, and it must have ended before the object it waits
    // on is deleted.
    waiter.join();
    EXPECT_TRUE(passed.load());
    Pause_delete(p);
}
