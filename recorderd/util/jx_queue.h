// Named bounded byte FIFO with its own mutex. A push needs strictly more free
// space than it writes, so a queue of n bytes holds at most n - 1.
#pragma once
#include <cstdint>
#include <pthread.h>

enum { JX_QUEUE_NAME_MAX = 7, JX_QUEUE_FULL = -101 };

struct JxQueue {
    uint8_t *buffer;
    char name[JX_QUEUE_NAME_MAX + 1];
    uint32_t capacity;
    uint32_t count;
    uint32_t rd;
    uint32_t wr;
    pthread_mutex_t lock;
    int64_t last_video_ts; // previous video time stamp of the AV push
};

JxQueue *JxQueueInit(const char *name, uint32_t size);
void JxQueueFree(JxQueue *q);
void JxQueueReset(JxQueue *q);
uint32_t JxQueueCount(JxQueue *q);
uint32_t JxQueueFreeSpace(JxQueue *q);
int JxQueuePush(JxQueue *q, const void *src, uint32_t length);
int JxQueuePop(JxQueue *q, void *dst, uint32_t length);
int JxQueuePeek(JxQueue *q, void *dst, uint32_t length);
int JxQueueSkip(JxQueue *q, const void *token, uint32_t length);
int JxQueueMovePlusOffsetbyBlocknum(JxQueue *q, uint32_t blocks, uint32_t length);
int JxQueueMoveMinusOffsetbyBlocknum(JxQueue *q, uint32_t blocks, uint32_t length);
int JxQueuePushAV(JxQueue *q, const void *data, uint32_t type, uint32_t length, int64_t ts, uint32_t value,
                  int marker, int frame_interval_ms);
