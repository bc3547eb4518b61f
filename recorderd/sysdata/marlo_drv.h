// The media-framework request channel (queue of key 0x12345): one request at
// a time per process, each answered by a reply addressed to the requester's
// process id. Senders return the reply's result word unless noted; a request
// that could not be sent or whose reply could not be received returns -1.
#pragma once
#include "ctrl_msg.h"
#include "marlo_msg.h"

#include <atomic>
#include <cstdint>

enum {
    MARLO_DAEMON_ID = 7,
    MARLO_ZOOMCAL_SIZE = 108,
    MARLO_WINDOW_MAX = 0x3000,
};

// Open (process id 1..20) and close the channel.
int MarloDrvInit(int id);
int MarloDrvExit(void);
// 1 while the channel is open.
int MarloDrv_IsOpen(void);
// Longest wait for the framework, per send and per reply (default
// MARLO_REPLY_WAIT_MS; 0 or less waits without limit). A request that waits
// longer fails (-1), so a framework that died never holds the channel's
// senders; the recording watchdog then restarts the board. Returns the
// previous value.
enum { MARLO_REPLY_WAIT_MS = 5000 };
int MarloDrv_SetReplyTimeout(int ms);

// Values of the channel that the calibration files and the status updater
// keep: guide-line position, motor reference position, zoom calibration.
struct MarloCalState {
    std::atomic<int> v_pos{316}; // the calibration files' defaults
    std::atomic<int> h_pos{30};
    std::atomic<int> ref_pos{1};
    uint8_t zoom_cal[MARLO_ZOOMCAL_SIZE] = {};
};
MarloCalState *MarloDrv_CalState(void);

// Generic requests for commands without a named sender.
int MarloDrv_SendNone(int cmd);
int MarloDrv_SendByte(int cmd, int value);
int MarloDrv_SendWord(int cmd, int value);
int MarloDrv_SendRecord(int cmd, const void *record, int length); // length <= 136
// Payload written to this process's window of the system-message area.
int MarloDrv_SendWindow(int cmd, const void *payload, int length);
// Command 56: a length word and up to 132 bytes.
int MarloDrv_SendText56(const void *text, int length);
// Requests whose answer is the word at offset 16 (-1 when no reply came).
int MarloDrv_QueryWord(int cmd);

// Named senders.
int MarloDrv_GetAVRegion(unsigned *phys, unsigned *size);
int MarloDrv_ReqSnapshot(int flag);
int MarloDrv_SetBrightness(int value);
int MarloDrv_SetSharpness(int value);
int MarloDrv_SetBitrate(int stream, int bitrate);
int MarloDrv_SetFramerate(int stream, int rate_x1000);
int MarloDrv_SetMotionParam(const int32_t words[7]);
int MarloDrv_SetCompositeOut(int mode);
int MarloDrv_SetRoi(int stream, const void *record64);
int MarloDrv_SetCodecAdvParam(int stream, const void *record28);
int MarloDrv_PollReady(void);
int MarloDrv_SetRateControl(int stream, int mode);
int MarloDrv_SetFlicker(int value);
int MarloDrv_SetMirrorFlip(int mode);
int MarloDrv_Cmd79(int arg);
int MarloDrv_SetSpeedLevel(int value, int enable);
int SetEventStateToIss(int value);
int MarloDrv_SetUseCpl(int value);
int MarloDrv_GetStatus83(void);
int MarloDrv_GetStatus84(void);
int MarloDrv_SetZoomCal(void);
int MarloDrv_GetZoomCalResult(void);
int MarloDrv_StartZoomCal(void);
int MarloDrv_GetZoomCalBusy(void);
// rec[5]: init-done state, front camera, rear camera, two further words.
int GetMcfwInitDone(int rec[5]);
int MarloDrv_SetViewMode(int mode);
int MarloDrv_VideoCtrl(const void *record68);
int setEnc(int value);
int MarloDrv_Cmd106(int value);
int MarloDrv_SetOsdText(const void *text96);
int MarloDrv_SetOsdRecText(const void *text24);
int MarloDrv_Cmd110(int value);
int64_t MarloDrv_GetRecTime(void);
// The framework's count of capture resets; -1 when the channel is busy or no
// answer came within MARLO_CAP_RESET_WAIT_MS.
enum { MARLO_CAP_RESET_WAIT_MS = 200 };
int zv_GetReqCapReset(void);
int MarloDrv_SetOsdInfo(const void *record72);
int RestartMcFW(int value);
// value: front quality index << 8 | rear quality index.
int zv_osdbitrate(int value);
int MarloDrv_SetMotionEnableFront(int on);
int MarloDrv_SetMotionEnableRear(int on);
int SetAdasCondition(int active);
int MarloDrv_SetLdwsParam(int width, int height, int sensitivity);
int MarloDrv_SetPlateInfo(const ctrl_msg *msg);
