#include "msg_util.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/ipc.h>
#include <sys/msg.h>

namespace {

#if defined(__SANITIZE_THREAD__)
// The kernel orders a record's send before its receipt, which
// ThreadSanitizer cannot see: in one process (a client library and its
// server on threads, as in the tests) a send releases and the receipt of
// that record acquires. One sync object per queue and record type (hashed
// into 512), so a receipt orders only behind the sends of its own type, not
// behind every thread that used the queue. libmsgq carries its own copy of
// this file, so the objects sit at an address every copy agrees on: the C
// library's msgsnd and the code after it (ThreadSanitizer keeps one per 8
// bytes, and writes nothing there).
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
void *queue_sync(int id, long type)
{
    const unsigned long key = (unsigned long)(unsigned)id * 2654435761u ^ (unsigned long)type * 40503u;
    return reinterpret_cast<char *>(&msgsnd) + 8 * (key % 512);
}
void queue_sending(int id, const void *rec) { __tsan_release(queue_sync(id, *static_cast<const long *>(rec))); }
void queue_received(int id, const void *rec) { __tsan_acquire(queue_sync(id, *static_cast<const long *>(rec))); }
#else
void queue_sending(int, const void *) {}
void queue_received(int, const void *) {}
#endif

enum DropKind { DROP_OVERSIZE, DROP_FULL, DROP_SELF, DROP_UNREAD };

std::atomic<unsigned> g_drops[4];

// Which (what, a, b) have been logged: one line each, so a flood of bad
// records costs the log one line. Once the table is full, one more line says
// that later ones are only counted.
struct Logged {
    const void *what;
    long a;
    long b;
};
constexpr int kLoggedMax = 128;
std::mutex g_logged_lock;
Logged g_logged[kLoggedMax];
int g_logged_count = 0;

bool first_of(const void *what, long a, long b)
{
    std::lock_guard<std::mutex> lock(g_logged_lock);
    for (int i = 0; i < g_logged_count && i < kLoggedMax; ++i)
        if (g_logged[i].what == what && g_logged[i].a == a && g_logged[i].b == b)
            return false;
    if (g_logged_count > kLoggedMax)
        return false;
    if (g_logged_count++ == kLoggedMax) {
        fprintf(stderr, "msg queues: further bad records not logged (counted only)\n");
        return false;
    }
    g_logged[g_logged_count - 1] = Logged{what, a, b};
    return true;
}

void note_drop(DropKind kind, int qid, long type, size_t body_size)
{
    unsigned n = g_drops[kind].fetch_add(1) + 1;
    if (!first_of(&g_drops[kind], qid, type))
        return;
    if (kind == DROP_OVERSIZE)
        fprintf(stderr, "msg queue %d: record of type %ld longer than %zu bytes dropped (%u so far)\n", qid, type,
                body_size, n);
    else if (kind == DROP_FULL)
        fprintf(stderr, "msg queue %d: full, record of type %ld dropped (%u so far)\n", qid, type, n);
    else if (kind == DROP_SELF)
        fprintf(stderr, "msg queue %d: reply to type %ld refused: not a requester's type (%u so far)\n", qid,
                type, n);
    else
        fprintf(stderr, "msg queue %d: crowded, unread replies to type %ld dropped\n", qid, type);
}

// The record at the head after an E2BIG: another reader of the type may have
// taken the oversize one meanwhile, so only a record longer than the body is
// dropped; a record that fits goes to the caller. Its length, or -1 when
// there was none to hand over.
ssize_t take_head(int id, void *rec, size_t body_size, long type)
{
    const size_t words = (body_size + 1 + 2 * sizeof(long) - 1) / sizeof(long);
    std::unique_ptr<long[]> scratch = std::make_unique<long[]>(words);
    ssize_t n = msgrcv(id, scratch.get(), body_size + 1, type, MSG_NOERROR | IPC_NOWAIT);
    if (n < 0)
        return -1;
    if ((size_t)n > body_size) {
        // The record's own type: a reader of any type (0 or negative) logs
        // each type that sends it oversize records.
        note_drop(DROP_OVERSIZE, id, scratch[0], body_size);
        return -1;
    }
    memcpy(rec, scratch.get(), sizeof(long) + (size_t)n);
    queue_received(id, rec);
    return n;
}

// Takes the first record of the type off the queue whatever its size.
bool drop_head(int id, long type)
{
    struct {
        long mtype;
        char byte[1];
    } scratch;
    return msgrcv(id, &scratch, sizeof scratch.byte, type, MSG_NOERROR | IPC_NOWAIT) >= 0;
}

// A queue is crowded with `bytes` more when they would fill more than half
// of it (false when it cannot be told).
bool crowded_with(int id, size_t bytes)
{
    struct msqid_ds ds;
    return msgctl(id, IPC_STAT, &ds) == 0 && 2 * (ds.__msg_cbytes + bytes) > ds.msg_qbytes;
}

// Takes the unread replies of the type off the queue.
void drop_unread(int id, long type, size_t body_size)
{
    if (msg_drain(id, type) > 0)
        note_drop(DROP_UNREAD, id, type, body_size);
}

// A send without waiting; -1 with errno EAGAIN for a full queue.
int try_send(int id, const void *rec, size_t body_size)
{
    int r;
    queue_sending(id, rec);
    do {
        r = msgsnd(id, rec, body_size, IPC_NOWAIT);
    } while (r != 0 && errno == EINTR);
    return r;
}

// A short nap for a wait that has no wake-up (one inside another).
void nap(long &step_us)
{
    struct timespec ts = {0, step_us * 1000};
    nanosleep(&ts, nullptr);
    if (step_us < 2000)
        step_us *= 2;
}

// How a call waits: not at all once the deadline passed, blocked in the
// kernel until its wake-up ends it, or (without one) by polling.
enum WaitMode { WAIT_NONE, WAIT_BLOCK, WAIT_POLL };

WaitMode wait_mode(MsgDeadline dl, const MsgWakeAt &wake)
{
    if (dl.ns == MSG_FOREVER.ns)
        return WAIT_BLOCK;
    if (msg_deadline_passed(dl))
        return WAIT_NONE;
    return wake.armed() ? WAIT_BLOCK : WAIT_POLL;
}

} // namespace

int Msg_Init(int key)
{
    int id = msgget(key, 0);
    if (id < 0)
        id = msgget(key, IPC_CREAT | 0660);
    return id;
}

int Msg_Send(int id, const void *record, int size)
{
    if (size < 4)
        return -1;
    return msg_send(id, record, (size_t)(size - 4), MSG_FOREVER);
}

int Msg_Receive(int id, int type, void *record, int size)
{
    if (size < 4)
        return -1;
    return (int)msg_receive(id, record, (size_t)(size - 4), type, MSG_FOREVER);
}

int Msg_SendReceive(int id, int type, void *record, int size)
{
    int r = Msg_Send(id, record, size);
    if (r == 0)
        r = Msg_Receive(id, type, record, size);
    return r;
}

int Msg_Remove(int id)
{
    msgctl(id, IPC_RMID, nullptr);
    return 0;
}

ssize_t msg_receive(int id, void *rec, size_t body_size, long type, MsgDeadline dl)
{
    MsgWakeAt wake(dl);
    long step_us = 50;
    for (;;) {
        WaitMode mode = wait_mode(dl, wake);
        ssize_t n = msgrcv(id, rec, body_size, type, mode == WAIT_BLOCK ? 0 : IPC_NOWAIT);
        if (n >= 0) {
            queue_received(id, rec);
            return n;
        }
        if (errno == E2BIG) {
            n = take_head(id, rec, body_size, type);
            if (n >= 0)
                return n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != ENOMSG)
            return -1;
        if (mode == WAIT_NONE) {
            errno = ETIMEDOUT;
            return -1;
        }
        nap(step_us);
    }
}

int msg_send(int id, const void *rec, size_t body_size, MsgDeadline dl)
{
    // Room is the rule: the wait is set up only for a full queue.
    int r = try_send(id, rec, body_size);
    if (r == 0 || errno != EAGAIN)
        return r;
    MsgWakeAt wake(dl);
    long step_us = 50;
    for (;;) {
        WaitMode mode = wait_mode(dl, wake);
        if (mode == WAIT_NONE) {
            note_drop(DROP_FULL, id, *static_cast<const long *>(rec), body_size);
            errno = EAGAIN;
            return -1;
        }
        queue_sending(id, rec);
        if (msgsnd(id, rec, body_size, mode == WAIT_BLOCK ? 0 : IPC_NOWAIT) == 0)
            return 0;
        if (errno != EINTR && errno != EAGAIN)
            return -1;
        if (errno == EAGAIN)
            nap(step_us);
    }
}

int msg_send_request(int id, const void *rec, size_t body_size, long reply_type, MsgDeadline dl)
{
    int r = try_send(id, rec, body_size);
    if (r == 0 || errno != EAGAIN)
        return r;
    drop_unread(id, reply_type, body_size);
    return msg_send(id, rec, body_size, dl);
}

int msg_drain(int id, long type)
{
    int n = 0;
    while (drop_head(id, type))
        ++n;
    return n;
}

int msg_send_reply(int id, const void *rec, size_t body_size, const long *reads, size_t n_reads)
{
    long type = *static_cast<const long *>(rec);
    bool own = type <= 0;
    for (size_t i = 0; i < n_reads && !own; ++i)
        own = reads[i] == type;
    if (own) {
        // EPERM, not EINVAL: callers take EINVAL for a queue that is gone.
        note_drop(DROP_SELF, id, type, body_size);
        errno = EPERM;
        return -1;
    }
    // Crowded: the replies its requester left unread go first, so the queue
    // keeps room for every other sender, and this reply is kept. Looked at on
    // every reply: a reply that fills the queue must not leave it full for the
    // next sender.
    if (crowded_with(id, body_size))
        drop_unread(id, type, body_size);
    if (try_send(id, rec, body_size) == 0)
        return 0;
    if (errno != EAGAIN)
        return -1;
    drop_unread(id, type, body_size);
    return msg_send(id, rec, body_size, MSG_NOW);
}

bool msg_first_seen(const void *what, long a, long b) { return first_of(what, a, b); }

MsgDropCounts msg_drop_counts(void)
{
    return MsgDropCounts{g_drops[DROP_OVERSIZE].load(), g_drops[DROP_FULL].load(), g_drops[DROP_SELF].load(),
                         g_drops[DROP_UNREAD].load()};
}

