/*
 * Implements a byte ring behind one mutex: pushes copy in at wr, reads copy out at rd, and count
 * holds the bytes in use. put_bytes and get_bytes handle the wrap and expect the lock to be held;
 * take adds the lock and the availability check for pop, peek, skip and the forward move. A plain
 * push or a read that cannot be met in full fails without changing the queue. The AV push puts a
 * fixed header before each payload, and the block moves count in units of header plus payload.
 */
#include "jx_queue.h"

#include "cbb_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Stored raw in the ring ahead of the payload. The length field excludes the header itself, and a
// marker record has length 0 and no payload.
struct AvHeader {
    uint32_t type;
    uint32_t length;
    uint64_t ts;
    uint64_t ts2;
    uint32_t value;
    uint32_t marker;
};
// The fields add up to 4+4+8+8+4+4 with no padding; the block moves depend on this size.
static_assert(sizeof(AvHeader) == 32, "AV record header is 32 bytes");

const uint32_t kAvHeader = sizeof(AvHeader);

// Copies in at the write position, wrapping at the end. Caller holds the lock
// and has checked the space.
void put_bytes(JxQueue *q, const void *src, uint32_t length)
{
    const uint8_t *s = static_cast<const uint8_t *>(src);
    uint32_t tail = q->capacity - q->wr;
    // With capacity 10, wr 8 and length 5, two bytes go to the end and three to the start, and wr
    // becomes 3. A length equal to tail takes the second branch with an empty second copy.
    if (length < tail) {
        memcpy(q->buffer + q->wr, s, length);
    } else {
        memcpy(q->buffer + q->wr, s, tail);
        memcpy(q->buffer, s + tail, length - tail);
    }
    // Writers hold the lock, but the count and free-space getters read without it, so the store is
    // atomic.
    __atomic_store_n(&q->count, q->count + length, __ATOMIC_RELAXED);
    q->wr = (q->wr + length) % q->capacity;
}

// A null dst drops the bytes without copying, and consume false leaves rd and count alone, which
// is what makes a peek.
void get_bytes(JxQueue *q, void *dst, uint32_t length, bool consume)
{
    uint8_t *d = static_cast<uint8_t *>(dst);
    uint32_t tail = q->capacity - q->rd;
    if (d) {
        if (length <= tail) {
            memcpy(d, q->buffer + q->rd, length);
        } else {
            memcpy(d, q->buffer + q->rd, tail);
            memcpy(d + tail, q->buffer, length - tail);
        }
    }
    if (consume) {
        __atomic_store_n(&q->count, q->count - length, __ATOMIC_RELAXED);
        q->rd = (q->rd + length) % q->capacity;
    }
}

int take(JxQueue *q, void *dst, uint32_t length, bool consume)
{
    pthread_mutex_lock(&q->lock);
    if (q->count < length) {
        pthread_mutex_unlock(&q->lock);
        return -1;
    }
    get_bytes(q, dst, length, consume);
    pthread_mutex_unlock(&q->lock);
    return 0;
}

} // namespace

// Rejects a null name, one longer than 7 characters and size 0. The calloc zeroes the positions,
// the count and the video time stamp, and each failure releases what was obtained before it.
JxQueue *JxQueueInit(const char *name, uint32_t size)
{
    if (!name || strlen(name) > JX_QUEUE_NAME_MAX || size == 0)
        return nullptr;
    JxQueue *q = static_cast<JxQueue *>(calloc(1, sizeof(JxQueue)));
    if (!q) {
        CBB_ERR("jx_queue", "JxQueueInit malloc JX_QUEUE fail\n");
        return nullptr;
    }
    snprintf(q->name, sizeof(q->name), "%s", name);
    q->buffer = static_cast<uint8_t *>(malloc(size));
    if (!q->buffer) {
        CBB_ERR("jx_queue", "JxQueueInit malloc buff fail\n");
        free(q);
        return nullptr;
    }
    if (pthread_mutex_init(&q->lock, nullptr) != 0) {
        CBB_ERR("jx_queue", "JxQueueInit pthread_mutex_init fail\n");
        free(q->buffer);
        free(q);
        return nullptr;
    }
    q->capacity = size;
    return q;
}

// No other thread may still use the queue, since its mutex is destroyed here.
void JxQueueFree(JxQueue *q)
{
    if (!q)
        return;
    pthread_mutex_destroy(&q->lock);
    free(q->buffer);
    free(q);
}

// Only the positions and the count go back to zero; the old bytes stay in the buffer.
void JxQueueReset(JxQueue *q)
{
    if (!q)
        return;
    pthread_mutex_lock(&q->lock);
    q->rd = q->wr = 0;
    __atomic_store_n(&q->count, 0u, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&q->lock);
}

// A snapshot taken without the lock, possibly outdated by the time the caller uses it; pushes and
// reads check again under the lock.
uint32_t JxQueueCount(JxQueue *q)
{
    return q ? __atomic_load_n(&q->count, __ATOMIC_RELAXED) : 0;
}

uint32_t JxQueueFreeSpace(JxQueue *q)
{
    return q ? q->capacity - __atomic_load_n(&q->count, __ATOMIC_RELAXED) : 0;
}

int JxQueuePush(JxQueue *q, const void *src, uint32_t length)
{
    if (!q || !src)
        return -1;
    pthread_mutex_lock(&q->lock);
    // With capacity 10 and 4 bytes queued, a push of 6 is refused and 5 is accepted. Subtracting
    // from the capacity avoids the overflow that count + length could have.
    if (length >= q->capacity - q->count) {
        pthread_mutex_unlock(&q->lock);
        return JX_QUEUE_FULL;
    }
    put_bytes(q, src, length);
    pthread_mutex_unlock(&q->lock);
    return 0;
}

int JxQueuePop(JxQueue *q, void *dst, uint32_t length)
{
    if (!q || !dst)
        return -1;
    return take(q, dst, length, true);
}

int JxQueuePeek(JxQueue *q, void *dst, uint32_t length)
{
    if (!q || !dst)
        return -1;
    return take(q, dst, length, false);
}

// The token only has to be non-null; its contents are not read.
int JxQueueSkip(JxQueue *q, const void *token, uint32_t length)
{
    if (!q || !token)
        return -1;
    return take(q, nullptr, length, true);
}

int JxQueueMovePlusOffsetbyBlocknum(JxQueue *q, uint32_t blocks, uint32_t length)
{
    if (!q)
        return -1;
    // Works only for blocks of equal payload: 3 blocks of 160 bytes move 3 * (160 + 32) = 576
    // bytes.
    uint32_t bytes = blocks * (length + kAvHeader);
    printf("[JxQueueMovePlusOffsetbyBlocknum enter]i_length=%d blocknum=%d free_size=%d p_queue->available=%d\n",
           length, blocks, JxQueueFreeSpace(q), JxQueueCount(q));
    int r = take(q, nullptr, bytes, true);
    printf("[JxQueueMovePlusOffsetbyBlocknum exit]i_length=%d blocknum=%d free_size=%d p_queue->available=%d\n",
           length, blocks, JxQueueFreeSpace(q), JxQueueCount(q));
    return r;
}

// Steps the read position back so that consumed blocks can be read again. The space check keeps
// the move inside the free area, where no later push has overwritten them; the caller must not go
// back further than it has read.
int JxQueueMoveMinusOffsetbyBlocknum(JxQueue *q, uint32_t blocks, uint32_t length)
{
    if (!q)
        return -1;
    uint32_t bytes = blocks * (length + kAvHeader);
    pthread_mutex_lock(&q->lock);
    if (q->capacity - q->count < bytes) {
        pthread_mutex_unlock(&q->lock);
        return -1;
    }
    // Adding the capacity first keeps the unsigned sum from going below zero: capacity 100, rd 10
    // and bytes 30 give 80.
    q->rd = (q->rd + q->capacity - bytes % q->capacity) % q->capacity;
    __atomic_store_n(&q->count, q->count + bytes, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&q->lock);
    return 0;
}

// A marker and its frame are checked for space together and written under one lock, so a reader
// cannot find the marker without the frame's header.
int JxQueuePushAV(JxQueue *q, const void *data, uint32_t type, uint32_t length, int64_t ts, uint32_t value,
                  int marker, int frame_interval_ms)
{
    if (!q)
        return -1;
    pthread_mutex_lock(&q->lock);
    uint32_t free_space = q->capacity - q->count;
    if (marker && length + 2 * kAvHeader >= free_space) {
        pthread_mutex_unlock(&q->lock);
        printf(".");
        return JX_QUEUE_FULL;
    }
    if (!marker && length + kAvHeader >= free_space) {
        pthread_mutex_unlock(&q->lock);
        printf(".%d %s", type, q->name);
        return JX_QUEUE_FULL;
    }
    if (marker) {
        AvHeader m = {type, 0, (uint64_t)ts, 0, 0, 1};
        put_bytes(q, &m, kAvHeader);
    }
    AvHeader h = {type, length, (uint64_t)ts, type >= 2 ? (uint64_t)ts : 0, value, 0};
    if (type == 1) {
        // Only logs. At a 33 ms interval the gap is reported from 7 * 33 + 10 = 241 ms; a stored
        // stamp of 0 means there is no previous frame.
        if (q->last_video_ts && ts >= q->last_video_ts + 7LL * frame_interval_ms + 10)
            printf("[VID] Time stamp GAP = %lldms\n", (long long)(ts - q->last_video_ts));
        q->last_video_ts = ts;
    }
    put_bytes(q, &h, kAvHeader);
    if (length >= q->capacity - q->count)
        printf("[%s] ERROR push queue, size %d\n", q->name, length);
    else if (data)
        put_bytes(q, data, length);
    pthread_mutex_unlock(&q->lock);
    return 0;
}
