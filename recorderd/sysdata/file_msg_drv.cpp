// The file message driver: its state, the request exchange and the
// single-field setters generated from the field table.
#include "file_msg_drv.h"
#include "marlo_drv.h"

#include "file_msg_internal.h"
#include "msg_util.h"
#include "sem_util.h"
#include "shm_util.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/shm.h>

namespace {

// Keeps one attached view of the shared system-data record and one request queue, both opened from
// the same key by FileMsgDrv_Init. The generated setters write fields straight into the view
// through fmd_set_int or fmd_set_text, and some rules then notify the server through fmd_request.
// A request goes out and its reply comes back under one lock, so two threads never mix up their
// answers. Setters need the view and requests need the lock; each returns -1 while its part is
// missing.
struct FileMsgDrvState {
    std::atomic<int> qid{-1};
    SemHandl_t lock = nullptr;
    int key = 0;
    int shmid = -1;
    std::atomic<SysInfo *> view{nullptr};
    int proc_id = 2;
    std::atomic<int> failures{0};
};

FileMsgDrvState g_fmd;

// Picks the log text by command: 5 has its own, the listed numbers count as reads, and the rest,
// such as 8 or 10, are reported as writes.
const char *failure_text(int cmd)
{
    static const char write_err[] = "FileMsgDrv: Error\nData write error";
    static const char read_err[] = "FileMsgDrv: Error\nData read error";
    switch (cmd) {
    case FILE_MSG_RESET:
        return "FileMsgDrv: Error\nFILE_MSG_RESET fail";
    case 7: case 9: case 11: case 13: case 15: case 21: case 22:
        return read_err;
    default:
        return write_err;
    }
}

// One locked send/receive; true when the server answered with 14656.
bool exchange(FILE_MSG_BUF &msg)
{
    SemWait(g_fmd.lock);
    // A reply that came after its request gave up is not this one's.
    int qid = g_fmd.qid.load();
    // Draining has to happen under the lock and before the send; later it could throw away the
    // reply this request is waiting for.
    msg_drain(qid, g_fmd.proc_id);
    // Bounded like the framework's request channel: a server that died
    // fails the request instead of holding every sender.
    bool ok = msg_send_rec(qid, msg, msg_deadline_in(MARLO_REPLY_WAIT_MS)) == 0 &&
              msg_recv_rec(qid, msg, g_fmd.proc_id, msg_deadline_in(MARLO_REPLY_WAIT_MS)) >= 0;
    SemRelease(g_fmd.lock);
    // The request leaves with length 0, so this value can only come from a reply that the server
    // filled in.
    return ok && msg.body.length == SYSINFO_SIZE;
}

} // namespace

// Sends one command and returns 0 only for an acknowledged reply, otherwise -1. dst matters for
// FILE_MSG_READ_EVENTS alone and may be null.
int fmd_request(int cmd, int flag, int arg1, int arg2, void *dst)
{
    if (!g_fmd.lock)
        return -1;
    bool counted = cmd >= 7 && cmd <= 22;
    // Three failed commands in the range 7 to 22 make the fourth reopen the queue by key before
    // sending. A success does not clear the count, so the failures need not be consecutive.
    if (counted && g_fmd.failures.load() > 2) {
        g_fmd.failures.store(0);
        g_fmd.qid.store(Msg_Init(g_fmd.key));
    }
    FILE_MSG_BUF msg{};
    msg.mtype = 1;
    msg.body = {cmd, g_fmd.proc_id, g_fmd.shmid, 0, flag, arg1, arg2};
    if (exchange(msg)) {
        // The reply has no room for event data; the events are copied out of the shared record
        // once the reply has arrived.
        SysInfo *si = g_fmd.view.load();
        if (cmd == FILE_MSG_READ_EVENTS && dst && si)
            memcpy(dst, &si->dmva_config, FILE_MSG_EVENT_BYTES);
        return 0;
    }
    printf("%s\n", failure_text(cmd));
    if (counted)
        g_fmd.failures.fetch_add(1);
    return -1;
}

SysInfo *FileMsgDrv_View(void) { return g_fmd.view.load(); }

int FileMsgDrv_Init(int key, int procId)
{
    // A repeated call keeps the existing lock and renews only the queue and the mapping.
    if (!g_fmd.lock) {
        g_fmd.lock = MakeSem();
        if (!g_fmd.lock) {
            printf("FileMsgDrv: Error\nSemaphore create fail!!!\n");
            return -1;
        }
    }
    int qid = Msg_Init(key);
    // A failed queue forces shmid to -1, so one check covers both failures and qid then selects
    // the message.
    int shmid = qid < 0 ? -1 : ShmInitSize(key, SYSINFO_SHM_SIZE);
    if (shmid < 0) {
        printf(qid < 0 ? "FileMsgDrv: Error\nMessage init fail\n" : "FileMsgDrv: Error\nShare memory id error\n");
        DestroySem(g_fmd.lock);
        g_fmd.lock = nullptr;
        return -1;
    }
    g_fmd.qid.store(qid);
    g_fmd.failures.store(0);
    g_fmd.key = key;
    g_fmd.shmid = shmid;
    // The pointer is cleared before the detach so that later loads find null instead of an
    // unmapped address.
    if (SysInfo *old = g_fmd.view.exchange(nullptr))
        shmdt(old);
    void *p = shmat(shmid, nullptr, 0);
    // shmat reports failure as -1, not null. The view stays null here, so the setters refuse to
    // write.
    if (p == (void *)-1)
        return -1;
    g_fmd.proc_id = procId;
    g_fmd.view.store(static_cast<SysInfo *>(p));
    return 0;
}

int FileMsgDrv_Exit(void)
{
    // Taking the pointer out by exchange means a second call finds null and does not detach twice.
    if (SysInfo *v = g_fmd.view.exchange(nullptr))
        shmdt(v);
    int r = DestroySem(g_fmd.lock);
    g_fmd.lock = nullptr;
    return r;
}

// Replaces the queue but not the stored key, so a reopen after repeated failures goes back to the
// key's own queue.
int FileMsgDrv_SetQid(int qid)
{
    g_fmd.qid.store(qid);
    return qid;
}

// Skips the lock and expects no reply; MSG_NOW keeps shutdown from blocking on a full queue.
int FileMsgDrv_SendQuit(void)
{
    FILE_MSG_BUF msg{};
    msg.mtype = 1;
    msg.body.cmd = FILE_MSG_QUIT;
    msg.body.src = g_fmd.proc_id;
    msg.body.shmid = g_fmd.shmid;
    return msg_send_rec(g_fmd.qid.load(), msg, MSG_NOW);
}

int FileMsgDrv_Nop(void) { return 0; }

int FileMsgDrv_Reset(void) { return fmd_request(FILE_MSG_RESET, 0, 0, 0, nullptr); }

// dst must hold FILE_MSG_EVENT_BYTES (148) bytes; with null the request is still sent but nothing
// is copied.
int FileMsgDrv_ReadDmvaEventList(int arg1, int arg2, void *dst)
{
    return fmd_request(FILE_MSG_READ_EVENTS, 1, arg1, arg2, dst);
}

#define FMD_PLAIN_REQUEST(n) \
    int FileMsgDrv_Request##n(void) { return fmd_request(n, 0, 0, 0, nullptr); }
// Command 19 is absent from this list because its function takes a value and refuses 0.
FMD_PLAIN_REQUEST(8)
FMD_PLAIN_REQUEST(9)
FMD_PLAIN_REQUEST(10)
FMD_PLAIN_REQUEST(11)
FMD_PLAIN_REQUEST(12)
FMD_PLAIN_REQUEST(13)
FMD_PLAIN_REQUEST(14)
FMD_PLAIN_REQUEST(15)
FMD_PLAIN_REQUEST(16)
FMD_PLAIN_REQUEST(17)
FMD_PLAIN_REQUEST(18)
FMD_PLAIN_REQUEST(20)
FMD_PLAIN_REQUEST(21)
FMD_PLAIN_REQUEST(22)
#undef FMD_PLAIN_REQUEST

int FileMsgDrv_Request19(int value) { return value == 0 ? -1 : fmd_request(19, 0, value, 0, nullptr); }

// ---- single-field setters ----

namespace {

// Widths 1 and 2 are zero-extended, matching narrow, so the two results can be compared directly.
// memcpy avoids any alignment demand on the field.
int32_t load_field(const uint8_t *p, size_t width)
{
    if (width == 1)
        return *p;
    if (width == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Cuts the value to what the field can hold before comparing: 300 in a one-byte field becomes 44,
// and -1 in a two-byte field becomes 65535. Without this, storing 300 over 44 would look like a
// change every time.
int32_t narrow(int value, size_t width)
{
    if (width == 1)
        return (uint8_t)value;
    if (width == 2)
        return (uint16_t)value;
    return value;
}

void store_field(uint8_t *p, size_t width, int32_t value)
{
    // Little-endian: the low bytes of the value are the field's bytes.
    memcpy(p, &value, width);
}

} // namespace

// Compares first, then writes, then sends, so the server finds the new value in the record. A
// failed request returns -1 although the field has already been written.
int fmd_set_int(size_t off, size_t width, int rule, int value)
{
    SysInfo *si = g_fmd.view.load();
    if (!si || width > 4)
        return -1;
    uint8_t *p = reinterpret_cast<uint8_t *>(si) + off;
    int32_t v = narrow(value, width);
    bool same = load_field(p, width) == v;
    if (same && rule == FMD_C2)
        return -2;
    if (same && rule == FMD_C0)
        return 0;
    // Only the FMD_DEL rules skip the write for an unchanged value at this point; FMD_W and
    // FMD_REQ store it regardless.
    if (!same || rule < FMD_DEL(0))
        store_field(p, width, v);
    // Must be tested before FMD_REQ, whose lower bound also matches: FMD_DEL(8) is 208 and would
    // otherwise go out as command 108.
    if (rule >= FMD_DEL(0))
        return fmd_request(rule - FMD_DEL(0), 0, 0, 0, nullptr);
    if (rule >= FMD_REQ(0))
        return fmd_request(rule - FMD_REQ(0), 0, 0, 0, nullptr);
    return 0;
}

int fmd_set_text(size_t off, size_t size, int rule, const void *text, int length)
{
    SysInfo *si = g_fmd.view.load();
    // The terminator needs a byte too, so a 16-byte field takes at most 15 characters. Adding in
    // size_t keeps the largest int length from overflowing.
    if (!si || !text || length < 0 || (size_t)length + 1 > size)
        return -1;
    char *dst = reinterpret_cast<char *>(si) + off;
    // Both length and bytes must match, or "ab" would pass as equal to a stored "abc". strnlen
    // stops at the field's end if no terminator is there.
    if (rule == FMD_C2 && strnlen(dst, size) == (size_t)length && memcmp(dst, text, (size_t)length) == 0)
        return -2;
    memcpy(dst, text, (size_t)length);
    // The caller's text needs no terminator of its own; bytes of a longer old text remain behind
    // this one.
    dst[length] = '\0';
    if (rule >= FMD_REQ(0) && rule < FMD_DEL(0))
        return fmd_request(rule - FMD_REQ(0), 0, 0, 0, nullptr);
    return 0;
}

// loc expands to two arguments, offset and width, which is how three macro parameters fill the
// four of fmd_set_int.
#define FMD_DEF_INT(name, loc, rule) \
    int FileMsgDrv_Set##name(int value) { return fmd_set_int(loc, rule, value); }
// Names count from 01 but elements from b: with b = 16, suffix 05 sets m[20].
#define FMD_DEF_W16_ONE(P, n, m, k) FMD_DEF_INT(P##n, FMD_AT(m[(k)]), FMD_C2)
#define FMD_DEF_W16(X, P, m, b)                                                                   \
    FMD_DEF_W16_ONE(P, 01, m, b + 0) FMD_DEF_W16_ONE(P, 02, m, b + 1) FMD_DEF_W16_ONE(P, 03, m, b + 2) \
    FMD_DEF_W16_ONE(P, 04, m, b + 3) FMD_DEF_W16_ONE(P, 05, m, b + 4) FMD_DEF_W16_ONE(P, 06, m, b + 5) \
    FMD_DEF_W16_ONE(P, 07, m, b + 6) FMD_DEF_W16_ONE(P, 08, m, b + 7) FMD_DEF_W16_ONE(P, 09, m, b + 8) \
    FMD_DEF_W16_ONE(P, 10, m, b + 9) FMD_DEF_W16_ONE(P, 11, m, b + 10)                             \
    FMD_DEF_W16_ONE(P, 12, m, b + 11) FMD_DEF_W16_ONE(P, 13, m, b + 12)                            \
    FMD_DEF_W16_ONE(P, 14, m, b + 13) FMD_DEF_W16_ONE(P, 15, m, b + 14)                            \
    FMD_DEF_W16_ONE(P, 16, m, b + 15)
#define FMD_DEF_TEXT(name, loc, rule) \
    int FileMsgDrv_Set##name(const void *text, int length) { return fmd_set_text(loc, rule, text, length); }

// The header expands the same tables into declarations, so a field added there gets both its
// prototype and its body.
FMD_INT_FIELDS(FMD_DEF_INT, FMD_DEF_W16)
FMD_TEXT_FIELDS(FMD_DEF_TEXT)
