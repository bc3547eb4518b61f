/*
 * Gives callers access to audio/video frames that lie in a physical memory region owned by the
 * framework. MarloDrv_MapAVRegion must succeed first; until then MarloDrv_GetAVData refuses every
 * call. Each request type indexes a table row giving the command, the stream code, the serial rule
 * and the words to report, and a helper for that kind exchanges one message with the framework.
 * Frame answers carry offsets, which are checked against the mapped size and turned into pointers
 * into the region, while headers are copied into buffers of this module.
 */
#include "av_region.h"

#include "marlo_drv.h"
#include "marlo_internal.h"

#include "platform/physmem.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// A non-null base is the sign that the region is mapped, and g_size bounds the offsets received
// from the framework.
std::atomic<uint8_t *> g_base{nullptr};
std::atomic<uint32_t> g_size{0};
// One buffer per header stream, code 1 in the first and code 2 in the second. Callers get a
// pointer to it, so the next header request for the same stream overwrites what they see.
uint8_t g_header[2][AV_HEADER_SIZE];

enum Kind { K_NONE, K_LOCK, K_RELEASE, K_QUERY, K_NEXT, K_HEADER, K_VALUE, K_BAD };
enum SerialRule { S_ANY, S_FRAME, S_NONE }; // any, >= 0, exactly -1

struct AvOp {
    Kind kind;
    int cmd;
    // Sent in the descriptor's stream word; a lock and its matching release carry the same code.
    int code;
    SerialRule serial;
    uint32_t words; // bit k: AVFrameInfo word k; bit 13: the address
};

// Mask with bits lo to hi set. W(0, 5) is 0x3F and W(9, 13) is 0x3E00; with bit 7 added, type 1
// has 0x3EBF and so leaves words 6 and 8 of the caller's structure alone.
constexpr uint32_t W(int lo, int hi) { return ((1u << (hi + 1)) - 1) & ~((1u << lo) - 1); }
constexpr uint32_t ALL = W(0, 13);

// Operation types 1..24.
constexpr AvOp kOps[25] = {
    {K_BAD, 0, 0, S_ANY, 0},
    {K_LOCK, 6, 0, S_FRAME, W(0, 5) | 1u << 7 | W(9, 13)},    // 1
    {K_BAD, 0, 0, S_ANY, 0},                                  // 2
    {K_RELEASE, 7, 0, S_FRAME, 0},                            // 3
    {K_LOCK, 6, 3, S_FRAME, W(0, 5) | W(7, 13)},              // 4
    {K_RELEASE, 7, 3, S_FRAME, 0},                            // 5
    {K_HEADER, 9, 1, S_ANY, 0},                               // 6
    {K_NONE, 0, 0, S_ANY, 0},                                 // 7
    {K_LOCK, 6, 1, S_FRAME, ALL},                             // 8
    {K_NEXT, 11, 1, S_ANY, ALL},                              // 9
    {K_RELEASE, 7, 1, S_FRAME, 0},                            // 10
    {K_QUERY, 5, 0, S_NONE, W(0, 3) | 1u << 7 | W(9, 12)},    // 11
    {K_QUERY, 5, 1, S_NONE, W(0, 12)},                        // 12
    {K_QUERY, 5, 3, S_NONE, W(0, 3) | W(7, 12)},              // 13
    {K_QUERY, 10, 0, S_NONE, W(0, 3)},                        // 14
    {K_QUERY, 10, 1, S_NONE, W(0, 12)},                       // 15
    {K_HEADER, 9, 2, S_ANY, 0},                               // 16
    {K_NONE, 0, 0, S_ANY, 0},                                 // 17
    {K_LOCK, 6, 2, S_FRAME, ALL},                             // 18
    {K_NEXT, 11, 2, S_ANY, ALL},                              // 19
    {K_RELEASE, 7, 2, S_FRAME, 0},                            // 20
    {K_QUERY, 5, 2, S_NONE, W(0, 12)},                        // 21
    {K_QUERY, 10, 1, S_NONE, W(0, 12)},                       // 22
    {K_QUERY, 10, 3, S_NONE, W(0, 3)},                        // 23
    {K_VALUE, 8, 0, S_ANY, 0},                                // 24
};

// Descriptor word behind each AVFrameInfo word 1..12.
constexpr int kDescWord[AVF_WORDS] = {1, 2, 3, 4, 7, 8, 6, 9, 10, 11, 12, 13, 14};

// True when [offset, offset + len) lies inside the mapped region.
bool in_region(int32_t offset, int32_t len)
{
    uint32_t size = g_size.load();
    if (len < 0)
        len = 0;
    // Comparing with the space left avoids an overflow in offset + len. In a region of 1000 bytes,
    // offset 900 accepts a length of 100 but not 101, and offset 1000 fails even for length 0.
    return offset >= 0 && (uint32_t)offset < size && (uint32_t)len <= size - (uint32_t)offset;
}

bool serial_ok(SerialRule rule, int serial)
{
    return rule == S_ANY || (rule == S_FRAME ? serial >= 0 : serial == -1);
}

// Clears the message before filling it, so references into an earlier answer in m read the new
// request afterwards. The return value covers the exchange only; the framework's verdict is in
// m.body.result and is checked by the callers that need it.
int request(const AvOp &op, int serial, MarloDrvMsg &m, bool one_way = false)
{
    m = MarloDrvMsg{};
    m.body.u.av.desc.word[AVD_SERIAL] = serial;
    m.body.u.av.desc.word[AVD_STREAM] = op.code;
    MarloXfer x;
    x.one_way = one_way;
    return marlo_exchange(m, op.cmd, &x);
}

// Words outside the mask keep whatever the caller had in them. The serial is passed separately
// because a lock reports the requested one, whereas next and query report the one in the answer.
void fill(const AvOp &op, const AVFrameDesc &d, int32_t serial, AVFrameInfo *out)
{
    for (int k = 0; k < AVF_WORDS; ++k)
        if (op.words & (1u << k))
            out->word[k] = k == AVF_SERIAL ? serial : d.word[kDescWord[k]];
    // The offset must have been checked with in_region if the caller is to use the address;
    // queries do not ask for this bit.
    if (op.words & (1u << AVF_WORDS))
        out->addr = g_base.load() + d.word[AVD_OFFSET];
}

// The reader's answer to a lock refused by the framework, by type.
int lock_error(unsigned type, int result, int serial)
{
    struct Row {
        int result, t1, t4, t8, t18;
        const char *p8, *p18;
    };
    static const Row rows[] = {
        {-97, -400, -1, -400, -400, "RET_UNKNOWN_ERROR\n", "RET_UNKNOWN_ERROR\n"},
        {-98, -102, -1, -1, -1, nullptr, nullptr},
        {-99, -103, -103, -102, -102, "!", "RET_OVERWRTE(MP4_CIF)\n"},
        {-100, -400, -400, -103, -103, "RET_NO_MEM(MP4)\n", "RET_NO_MEM(MP4_CIF)\n"},
        {-101, -400, -400, -104, -104, ",", "RET_ERROR_OP(MP4_CIF): serial: %d\n"},
    };
    // Used for results not listed above, including the -1 that do_lock substitutes for a failed
    // exchange. Result -99, by contrast, becomes -103 for types 1 and 4 but -102 for types 8 and
    // 18.
    Row r = {0, -400, -400, -400, -400, "RET_UNKNOWN_ERROR\n", "RET_UNKNOWN_ERROR\n"};
    for (const Row &row : rows)
        if (row.result == result)
            r = row;
    const char *text = type == 8 ? r.p8 : type == 18 ? r.p18 : nullptr;
    // Types 1 and 4 fail silently. The serial is consumed only by the text that contains %d.
    if (text)
        printf(text, serial);
    return type == 1 ? r.t1 : type == 4 ? r.t4 : type == 8 ? r.t8 : r.t18;
}

// On success the frame stays locked, and the caller must give it back with the release type of the
// same stream: 3 after 1, 5 after 4, 10 after 8, 20 after 18.
int do_lock(unsigned type, const AvOp &op, int serial, AVFrameInfo *out)
{
    MarloDrvMsg m;
    int result = request(op, serial, m) == 0 ? m.body.result : -1;
    if (result != 0)
        return lock_error(type, result, serial);
    const AVFrameDesc &d = m.body.u.av.desc;
    if (!in_region(d.word[AVD_OFFSET], d.word[AVD_LENGTH])) {
        // A frame outside the region is never handed out; give it back.
        request(kOps[type == 4 ? 5 : type + 2], serial, m, true);
        return AV_ERR_UNKNOWN;
    }
    fill(op, d, serial, out);
    return 0;
}

// Here the answer's serial word doubles as a status: -1 and -2 are failures, so it is tested
// before the offset and length are used. On each failure out is left unchanged.
int do_next(const AvOp &op, int serial, AVFrameInfo *out)
{
    MarloDrvMsg m;
    if (request(op, serial, m) != 0)
        return -1;
    const AVFrameDesc &d = m.body.u.av.desc;
    if (d.word[AVD_SERIAL] == -1)
        return -1;
    if (d.word[AVD_SERIAL] == -2)
        return AV_ERR_NO_MEM;
    if (!in_region(d.word[AVD_OFFSET], d.word[AVD_LENGTH]))
        return AV_ERR_UNKNOWN;
    fill(op, d, d.word[AVD_SERIAL], out);
    return 0;
}

// Failures return the serial passed in, which the table's S_NONE rule has already fixed at -1. A
// refused result is folded into the serial word so that one test covers both cases.
int do_query(const AvOp &op, int serial, AVFrameInfo *out)
{
    MarloDrvMsg m;
    if (request(op, serial, m) != 0)
        return serial;
    AVFrameDesc &d = m.body.u.av.desc;
    if (m.body.result != 0)
        d.word[AVD_SERIAL] = -1;
    if (d.word[AVD_SERIAL] < 0)
        return serial;
    fill(op, d, d.word[AVD_SERIAL], out);
    return 0;
}

// The bytes are copied out, so the returned address does not point into the mapped region. A
// length of 0 copies nothing and leaves the buffer's earlier content, so callers must go by the
// reported length.
int do_header(const AvOp &op, AVFrameInfo *out)
{
    MarloDrvMsg m;
    if (request(op, 0, m) != 0)
        return -1;
    const AVFrameDesc &d = m.body.u.av.desc;
    uint8_t *buf = g_header[op.code == 1 ? 0 : 1];
    int32_t len = d.word[AVD_LENGTH];
    if (len > AV_HEADER_SIZE)
        len = AV_HEADER_SIZE; // the buffer holds 256 bytes, never more
    // The range check uses the shortened length: a header announced with 300 bytes needs only its
    // first 256 inside the region.
    if (len > 0) {
        if (!in_region(d.word[AVD_OFFSET], len))
            return AV_ERR_UNKNOWN;
        memcpy(buf, g_base.load() + d.word[AVD_OFFSET], (size_t)len);
    }
    out->word[AVF_LENGTH] = len;
    out->addr = buf;
    return 0;
}

} // namespace

int MarloDrv_GetAVData(unsigned type, int serial, AVFrameInfo *out)
{
    if (!g_base.load())
        return AV_ERR_NOT_MAPPED;
    // The range test comes first because type indexes the table. A null out is refused even for
    // releases, which write nothing to it.
    if (type < 1 || type > 24 || kOps[type].kind == K_BAD || !out)
        return AV_ERR_BAD_TYPE;
    const AvOp &op = kOps[type];
    if (!serial_ok(op.serial, serial))
        return AV_ERR_BAD_SERIAL;
    MarloDrvMsg m;
    switch (op.kind) {
    case K_LOCK:
        return do_lock(type, op, serial, out);
    case K_RELEASE:
        return request(op, serial, m, true) == 0 ? 0 : -1;
    case K_QUERY:
        return do_query(op, serial, out);
    case K_NEXT:
        return do_next(op, serial, out);
    case K_HEADER:
        return do_header(op, out);
    case K_VALUE:
        if (request(op, serial, m) != 0)
            return -1;
        // The answer arrives in the same word that carried the stream code in the request.
        out->word[AVF_VALUE] = m.body.u.av.desc.word[AVD_STREAM];
        return 0;
    // Types 7 and 17 end here: accepted, with no message sent and out untouched.
    default:
        return 0;
    }
}

void *MarloDrv_MapPhys(unsigned phys, int len)
{
    if (!plat_cmem_is_open()) {
        printf("allocPool: You must initialize CMEM before making API calls.\n");
        return nullptr;
    }
    // A length of zero or less is not passed on to the mapping call and is reported like a failed
    // one.
    void *p = len > 0 ? plat_cmem_map(phys, (size_t)len) : nullptr;
    if (!p)
        printf("allocPool: Failed to mmap buffer at physical address %#lx\n", (unsigned long)phys);
    return p;
}

// Repeated calls are harmless: once mapped, the existing mapping is kept and 0 returned. The
// framework is asked for the region first, so an address of 0 gives -1 even then.
int MarloDrv_MapAVRegion(void)
{
    unsigned phys = 0, size = 0;
    MarloDrv_GetAVRegion(&phys, &size);
    if (phys == 0) {
        printf("Error: Memory return Invalid\n");
        return -1;
    }
    if (g_size.load() || g_base.load()) {
        printf("Warning: Memory map have been done before\n");
        return 0;
    }
    // The region belongs to the framework: a failed map only reports, it
    // never frees the framework's buffer.
    void *p = MarloDrv_MapPhys(phys, (int)size);
    if (!p)
        return -1;
    // The size goes in before the base, because MarloDrv_GetAVData takes a non-null base as
    // permission to start and then relies on the size.
    g_size.store(size);
    g_base.store(static_cast<uint8_t *>(p));
    return 0;
}

int MarloDrv_UnmapAVRegion(void)
{
    // Taking the base out first makes later requests fail with AV_ERR_NOT_MAPPED, and the exchange
    // means a second call finds null and cannot unmap twice. MarloDrvExit runs even if nothing was
    // mapped, and its result is returned.
    uint8_t *base = g_base.exchange(nullptr);
    uint32_t size = g_size.exchange(0);
    if (size && base)
        plat_phys_unmap(base, size);
    else
        printf("Error: Maping size is zero!!\n");
    return MarloDrvExit();
}
