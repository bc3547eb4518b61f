/*
 * Answers system-information requests by looking the command id up in three tables: getters, text
 * setters and number setters. Values travel through the shared memory segment ctx->msg_shmid,
 * while the message body carries the command, the sender and the length. A getter writes into the
 * requester's window and puts its offset and length in the body; a setter copies the window into a
 * local buffer before calling its SysInfo function. Image settings take a separate path that reads
 * the value from the message itself.
 */
#include "sys_cmd.h"

#include "cbb_context.h"
#include "cbb_log.h"
#include "cbb_msg_task.h"
#include "shm_util.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_info_svc.h"

#include <cstdio>
#include <cstring>

namespace {

enum { TEXT_BUFFER = 264, FIRST_WINDOW_ID = 2 };

// Getters: the value goes straight into the requester's window; texts
// travel without their terminating zero.
struct SysGetter {
    int id;
    const void *(*get)(void);
    int size; // bytes, or the field's size for a text
    bool text;
};

// The lambdas capture nothing, so they convert to plain function pointers and bring the differing
// return types to const void *. Each size must match what its getter points at, because
// serve_getter copies that many bytes for a non-text entry.
const SysGetter kGetters[] = {
    {SYS_MSG_GET_MAC, [] { return (const void *)SysInfo_GetMac(); }, 6, false},
    {SYS_MSG_GET_IP, [] { return (const void *)SysInfo_GetIp(); }, 4, false},
    {SYS_MSG_GET_GATEWAY, [] { return (const void *)SysInfo_GetGateway(); }, 4, false},
    {SYS_MSG_GET_NETMASK, [] { return (const void *)SysInfo_GetNetmask(); }, 4, false},
    {SYS_MSG_GET_FTP_SERVER_IP, [] { return (const void *)SysInfo_GetFtpServerIp(); },
     (int)sizeof(FtpConfig::ftp_server), true},
    {SYS_MSG_GET_FTP_USERNAME, [] { return (const void *)SysInfo_GetFtpUsername(); },
     (int)sizeof(FtpConfig::ftp_user), true},
    {SYS_MSG_GET_FTP_PASSWORD, [] { return (const void *)SysInfo_GetFtpPassword(); },
     (int)sizeof(FtpConfig::ftp_password), true},
    {SYS_MSG_GET_FTP_FOLDNAME, [] { return (const void *)SysInfo_GetFtpFoldername(); },
     (int)sizeof(FtpConfig::ftp_folder), true},
    {SYS_MSG_GET_FTP_IMAGEAMOUNT, [] { return (const void *)SysInfo_GetFtpImageAmount(); }, 4, false},
    {SYS_MSG_GET_FTP_PID, [] { return (const void *)SysInfo_GetFtpPid(); }, 4, false},
    {SYS_MSG_GET_FTP_PORT, [] { return (const void *)SysInfo_GetFtpPort(); }, 2, false},
};

struct SysTextSetter {
    int id;
    int (*set)(const void *text, int length);
    const char *fail;
};

const SysTextSetter kTextSetters[] = {
    {SYS_MSG_SET_FTP_FQDN, SysInfo_SetFtpFqdn, "Fail at SYS_MSG_SET_FTP_FQDN"},
    {SYS_MSG_SET_FTP_USERNAME, SysInfo_SetFtpUsername, "Fail at SYS_MSG_SET_FTP_USERNAME"},
    {SYS_MSG_SET_FTP_PASSWORD, SysInfo_SetFtpPassword, "Fail at SYS_MSG_SET_FTP_PASSWORD"},
    {SYS_MSG_SET_FTP_FOLDNAME, SysInfo_SetFtpFoldername, "Fail at SYS_MSG_SET_FTP_FOLDNAME"},
};

struct SysWordSetter {
    int id;
    int size; // 4: int32, 2: 16-bit value
    int (*set)(int value);
    const char *fail;
};

const SysWordSetter kWordSetters[] = {
    {SYS_MSG_SET_FTP_IMAGEAMOUNT, 4, SysInfo_SetFtpImageAmount, "Fail at SYS_MSG_SET_FTP_IMAGEAMOUNT"},
    {SYS_MSG_SET_FTP_PID, 4, SysInfo_SetFtpPid, "Fail at SYS_MSG_SET_FTP_PID"},
    {SYS_MSG_SET_FTP_PORT, 2, SysInfo_SetFtpPort, "Fail at SYS_MSG_SET_FTP_PORT"},
};

// The array size is deduced from the argument, so a new table row needs no count. The search is
// linear and the first match wins; nullptr means the id is not in this table.
template <typename T, size_t N> const T *find_cmd(const T (&table)[N], int id)
{
    for (const T &e : table)
        if (e.id == id)
            return &e;
    return nullptr;
}

int serve_getter(SYSTEM_MSG_BUF *msg, CbbContext *ctx, const SysGetter &g)
{
    SysMsgBody &b = msg->body;
    // Senders below id 2 are turned away before the getter is called.
    if (b.src < FIRST_WINDOW_ID)
        return -1;
    const void *value = g.get();
    int off = ShmWindowOffset(b.src);
    if (!value || off < 0)
        return -1;
    // The field size caps the scan, so a text that fills its field without a zero is not read past
    // its end. "abc" gives length 3, and the reader must rely on that length since no zero is
    // sent.
    int len = g.text ? (int)strnlen(static_cast<const char *>(value), (size_t)g.size) : g.size;
    if (ShareMemWriteByMid(ctx->msg_shmid, off, value, len) != 0)
        return -1;
    // Set only after the write succeeded; on failure the body still holds the request's offset and
    // length.
    b.offset = off;
    b.length = len;
    return SYS_MSG_RESULT_OK;
}

int serve_text_setter(SYSTEM_MSG_BUF *msg, CbbContext *ctx, const SysTextSetter &s)
{
    int len = msg->body.length;
    if (len < 0 || len > SYS_MSG_TEXT_MAX) {
        CBB_LOG("String length bigger then System Server Buffer\n");
        return -1;
    }
    // The zero fill terminates the copied text, which holds only while SYS_MSG_TEXT_MAX stays
    // below TEXT_BUFFER.
    char text[TEXT_BUFFER] = {};
    if (!SysMsgReadWindow(msg, ctx->msg_shmid, text, len))
        return -1;
    if (s.set(text, len) != 0) {
        CBB_LOG("%s\n", s.fail);
        return -1;
    }
    return SYS_MSG_RESULT_OK;
}

int serve_word_setter(SYSTEM_MSG_BUF *msg, CbbContext *ctx, const SysWordSetter &s)
{
    // The length must match exactly, so the read below fills the chosen variable completely.
    if (msg->body.length != s.size)
        return -1;
    int32_t word = 0;
    // Two-byte values get their own unsigned variable, which keeps the upper half of the range
    // positive: port 50000 reaches the setter as 50000, not -15536.
    uint16_t half = 0;
    if (!SysMsgReadWindow(msg, ctx->msg_shmid, s.size == 2 ? (void *)&half : (void *)&word, s.size))
        return -1;
    if (s.set(s.size == 2 ? (int)half : (int)word) != 0) {
        CBB_LOG("%s\n", s.fail);
        return -1;
    }
    return SYS_MSG_RESULT_OK;
}

} // namespace

int SubHandleSysMsg(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    int id = msg->body.cmd;
    // Getters are searched first, so an id present in two tables would be served by the earlier
    // one. An id in none gives -1.
    if (const SysGetter *g = find_cmd(kGetters, id))
        return serve_getter(msg, ctx, *g);
    if (const SysTextSetter *t = find_cmd(kTextSetters, id))
        return serve_text_setter(msg, ctx, *t);
    if (const SysWordSetter *w = find_cmd(kWordSetters, id))
        return serve_word_setter(msg, ctx, *w);
    return -1;
}

// Image settings: only the sharpness acts; every id of the family is answered.
int SubHandleImageMsg(SYSTEM_MSG_BUF *msg)
{
    if (msg->body.cmd != SYS_MSG_SET_SHARPNESS)
        return SYS_MSG_RESULT_OK;
    printf("Debug SYS_MSG_SET_SHARPNESS\n");
    if (msg->body.length == 1) {
        // Going through unsigned char keeps values above 127 positive, so byte 0xC8 arrives as
        // 200.
        unsigned v = (unsigned char)msg->body.data[0];
        printf("Debug SYS_MSG_SET_SHARPNESS value(%d)\n", (int)v);
        if (SetSharpness((int)v) != 0)
            printf("Fail at SYS_MSG_SET_SHARPNESS\n");
    }
    // The answer is the same when the length is not 1 or SetSharpness fails; a failure shows only
    // in the printed output.
    return SYS_MSG_RESULT_OK;
}
