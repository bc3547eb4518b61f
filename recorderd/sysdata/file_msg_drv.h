// The file message driver: the typed write interface of the system-data
// record (its own view of the shared memory of key 0xC54BE5), and the request
// queue of the same key for a record server.
//
// Setters return 0 after a write and -1 when the record is not attached, an
// index is out of range or a text does not fit its field (length counted
// without the terminator; a negative length is refused). Setters with a
// change test return -2 (analytics fields) or 0 on an unchanged value
// without writing.
#pragma once
#include "file_msg_fields.h"
#include "sys_info.h"

#include <cstddef>
#include <cstdint>

// The request record of the queue of key 0xC54BE5 (board size 32 bytes).
struct FileMsgBody {
    int32_t cmd;
    int32_t src;
    int32_t shmid;
    int32_t length; // 14656 in a reply when the server handled the request
    int32_t flag;
    int32_t arg1;
    int32_t arg2;
};
struct FILE_MSG_BUF {
    long mtype;
    FileMsgBody body;
};
static_assert(sizeof(FileMsgBody) == 32 - 4, "file message body is 28 bytes");
static_assert(offsetof(FileMsgBody, cmd) == 4 - 4, "cmd");
static_assert(offsetof(FileMsgBody, src) == 8 - 4, "src");
static_assert(offsetof(FileMsgBody, shmid) == 12 - 4, "shmid");
static_assert(offsetof(FileMsgBody, length) == 16 - 4, "length");
static_assert(offsetof(FileMsgBody, flag) == 20 - 4, "flag");
static_assert(offsetof(FileMsgBody, arg1) == 24 - 4, "arg1");
static_assert(offsetof(FileMsgBody, arg2) == 28 - 4, "arg2");

enum {
    FILE_MSG_QUIT = 0,
    FILE_MSG_RESET = 5,
    FILE_MSG_READ_EVENTS = 7,
    FILE_MSG_EVENT_BYTES = 148,
};

// Driver life.
int FileMsgDrv_Init(int key, int procId);
int FileMsgDrv_Exit(void);
int FileMsgDrv_SetQid(int qid);
int FileMsgDrv_SendQuit(void);
int FileMsgDrv_Nop(void);
// The driver's view of the record (null while not attached).
SysInfo *FileMsgDrv_View(void);

// Requests.
int FileMsgDrv_Reset(void);
int FileMsgDrv_ReadDmvaEventList(int arg1, int arg2, void *dst);
int FileMsgDrv_Request8(void);
int FileMsgDrv_Request9(void);
int FileMsgDrv_Request10(void);
int FileMsgDrv_Request11(void);
int FileMsgDrv_Request12(void);
int FileMsgDrv_Request13(void);
int FileMsgDrv_Request14(void);
int FileMsgDrv_Request15(void);
int FileMsgDrv_Request16(void);
int FileMsgDrv_Request17(void);
int FileMsgDrv_Request18(void);
int FileMsgDrv_Request19(int value);
int FileMsgDrv_Request20(void);
int FileMsgDrv_Request21(void);
int FileMsgDrv_Request22(void);

// Single-field setters, one per field of the table.
#define FMD_DECL_INT(name, loc, rule) int FileMsgDrv_Set##name(int value);
#define FMD_DECL_W16(X, P, m, b)                                                                   \
    X(P##01, , ) X(P##02, , ) X(P##03, , ) X(P##04, , ) X(P##05, , ) X(P##06, , ) X(P##07, , )     \
    X(P##08, , ) X(P##09, , ) X(P##10, , ) X(P##11, , ) X(P##12, , ) X(P##13, , ) X(P##14, , )     \
    X(P##15, , ) X(P##16, , )
#define FMD_DECL_TEXT(name, loc, rule) int FileMsgDrv_Set##name(const void *text, int length);
FMD_INT_FIELDS(FMD_DECL_INT, FMD_DECL_W16)
FMD_TEXT_FIELDS(FMD_DECL_TEXT)
#undef FMD_DECL_INT
#undef FMD_DECL_W16
#undef FMD_DECL_TEXT

// Fields with their own form.
int FileMsgDrv_SetOpt834(const void *bytes, int length); // 1 to 4 bytes, no terminator
int FileMsgDrv_SetDeviceText(const void *text128);       // 128 bytes; counts ndevice_text

// Multi-field and block setters.
int FileMsgDrv_SetResolution(int kind, int width, int height);
int FileMsgDrv_SetStream(int stream, int width, int height, const char *name, int port);
int FileMsgDrv_ScaleRoi(int stream, int width, int height);
int FileMsgDrv_ScaleFaceWindow(int flag, int width, int height);
int FileMsgDrv_SetCodecFlags(int f0, int f1, int f2, int f3, int f4, int f5);
int FileMsgDrv_SetSchedule(int index, const void *entry8, int a, int b);
int FileMsgDrv_SetAccount(int index, const void *entry51);
int FileMsgDrv_SetExtBlock(const void *block96);
int FileMsgDrv_SetImagingConf(const void *record); // int32 index, 144 bytes
int FileMsgDrv_SetRelayState(int index, int value);
int FileMsgDrv_SetRelayConf(int index, int unused, const int32_t conf[8]);

// Media profiles. Records start with the profile index as an int32.
int FileMsgDrv_AddProfile(int index, const void *name_token40);
int FileMsgDrv_DelProfile(int index);
int FileMsgDrv_AddVideoSourceConf(int unused, const void *record);
int FileMsgDrv_SetVideoSourceConf(const void *record);
int FileMsgDrv_AddAudioSourceConf(const void *record);
int FileMsgDrv_SetAudioSourceConf(const void *record);
int FileMsgDrv_DelAudioSourceConf(int index);
int FileMsgDrv_AddVideoEncoderConf(const void *record);
int FileMsgDrv_SetVideoEncoderConf(const void *record);
int FileMsgDrv_DelVideoEncoderConf(const void *record);
int FileMsgDrv_AddAudioEncoderConf(const void *record);
int FileMsgDrv_SetAudioEncoderConf(const void *record);
int FileMsgDrv_DelAudioEncoderConf(int index);
int FileMsgDrv_SetVideoAnalyticsConf(int index, const void *conf268);
int FileMsgDrv_SetVideoOutputConf(int index, const int32_t words[11]);
int FileMsgDrv_AddMetadataConf(const void *record);
int FileMsgDrv_SetMetadataConf(const void *record);

// Scope lists: list 0 starts at scope_fixed, list 1 at scope_extra.
int FileMsgDrv_AddScope(int list, const char *const *texts, int count);
int FileMsgDrv_DelScope(int list, const char *const *texts, int count);

// Analytics rules.
int FileMsgDrv_SelectDmvaRule(int ordinal);
int FileMsgDrv_AddDmvaRule(const DmvaRule *rule);
int FileMsgDrv_DelDmvaRule(const char *label, int length);
