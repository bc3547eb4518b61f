// The named byte ring queue.
#include "jx_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

// Frees the queue also when an ASSERT leaves the test early.
struct QueueDeleter {
    void operator()(JxQueue *q) const { JxQueueFree(q); }
};
using QueuePtr = std::unique_ptr<JxQueue, QueueDeleter>;

// A queue of 256 holds 255 bytes: after 240, another 16 would make 256 and are refused, while 15
// fit. A refused push adds nothing, and a push of 0 bytes succeeds even on a full queue.
TEST(JxQueue, HoldsOneByteLessThanItsSize)
{
    QueuePtr q(JxQueueInit("KEY_Q", 256));
    ASSERT_TRUE(q);
    uint8_t buf[256] = {};
    EXPECT_EQ(JxQueuePush(q.get(), buf, 240), 0);
    EXPECT_EQ(JxQueuePush(q.get(), buf, 16), JX_QUEUE_FULL);
    EXPECT_EQ(JxQueuePush(q.get(), buf, 15), 0);
    EXPECT_EQ(JxQueueCount(q.get()), 255u);
    EXPECT_EQ(JxQueuePush(q.get(), buf, 1), JX_QUEUE_FULL);
    EXPECT_EQ(JxQueuePush(q.get(), buf, 0), 0);
    EXPECT_EQ(JxQueueCount(q.get()), 255u);
}

// Ten bytes at a time through a ring of 16 make the second round cross the end. The values differ
// from round to round, so bytes left from an earlier one would be noticed.
TEST(JxQueue, WrapsAroundInOrder)
{
    QueuePtr q(JxQueueInit("GPS_Q", 16));
    uint8_t in[10], out[10];
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 10; ++i)
            in[i] = (uint8_t)(round * 10 + i);
        ASSERT_EQ(JxQueuePush(q.get(), in, 10), 0);
        ASSERT_EQ(JxQueuePop(q.get(), out, 10), 0);
        EXPECT_EQ(memcmp(in, out, 10), 0) << "round " << round;
    }
}

// Asking for 5 bytes when 4 are held fails and leaves all 4 in place; a peek copies them without
// removing them.
TEST(JxQueue, ShortPopTakesNothing)
{
    QueuePtr q(JxQueueInit("OBD_Q", 64));
    uint8_t b[8] = {1, 2, 3, 4};
    JxQueuePush(q.get(), b, 4);
    EXPECT_EQ(JxQueuePop(q.get(), b, 5), -1);
    EXPECT_EQ(JxQueueCount(q.get()), 4u);
    EXPECT_EQ(JxQueuePeek(q.get(), b, 4), 0);
    EXPECT_EQ(JxQueueCount(q.get()), 4u);
    JxQueueReset(q.get());
    EXPECT_EQ(JxQueueCount(q.get()), 0u);
    EXPECT_EQ(JxQueuePop(q.get(), b, 1), -1);
}

TEST(JxQueue, RefusesBadArgumentsAndLongNames)
{
    EXPECT_EQ(JxQueueInit("TOOLONGNAME", 64), nullptr);
    QueuePtr q(JxQueueInit("AUDPLY", 64));
    ASSERT_TRUE(q);
    EXPECT_STREQ(q->name, "AUDPLY");
    EXPECT_EQ(JxQueuePush(nullptr, "x", 1), -1);
    EXPECT_EQ(JxQueuePush(q.get(), nullptr, 1), -1);
    EXPECT_EQ(JxQueuePop(q.get(), nullptr, 1), -1);
    EXPECT_EQ(JxQueueCount(nullptr), 0u);
}

// Each producer fills its records with its own number, so a record mixed from two threads shows
// unequal bytes. Only 15 records of 16 bytes fit, which keeps the producers running into a full
// queue.
TEST(JxQueue, FixedRecordsFromManyProducersStayWhole)
{
    QueuePtr q(JxQueueInit("AUDPLY", 256));
    const int kPerThread = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            uint8_t rec[16];
            memset(rec, t + 1, sizeof(rec));
            // Counts only pushes that succeeded; a full queue means trying again, so exactly 2000
            // records come from each thread.
            for (int i = 0; i < kPerThread;)
                if (JxQueuePush(q.get(), rec, sizeof(rec)) == 0)
                    ++i;
        });
    }
    int got = 0;
    uint8_t rec[16];
    while (got < 4 * kPerThread) {
        if (JxQueuePop(q.get(), rec, sizeof(rec)) != 0)
            continue;
        for (int i = 1; i < 16; ++i)
            ASSERT_EQ(rec[i], rec[0]);
        ++got;
    }
    for (auto &p : producers)
        p.join();
}

// One call queues a 32-byte marker, a 32-byte header and the payload: 32 + 32 + 40 = 104 bytes.
TEST(JxQueue, AvPushPutsHeaderBeforePayload)
{
    QueuePtr q(JxQueueInit("AV", 256));
    uint8_t payload[40] = {7};
    ASSERT_EQ(JxQueuePushAV(q.get(), payload, 1, 40, 1234, 9, 1, 33), 0);
    EXPECT_EQ(JxQueueCount(q.get()), 32u + 32u + 40u);
    uint32_t hdr[8];
    JxQueuePop(q.get(), hdr, 32); // marker
    EXPECT_EQ(hdr[7], 1u);
    JxQueuePop(q.get(), hdr, 32);
    EXPECT_EQ(hdr[0], 1u);
    EXPECT_EQ(hdr[1], 40u);
    EXPECT_EQ(hdr[6], 9u);
    // 64 + 200 = 264 bytes would not fit even in an empty queue of this size.
    EXPECT_EQ(JxQueuePushAV(q.get(), payload, 1, 200, 1300, 0, 0, 33), JX_QUEUE_FULL);
}
