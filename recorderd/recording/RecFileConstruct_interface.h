// The daemon's side of the file-writer queues: one control queue per
// channel, the common notification queue, the metadata queue and the two
// channel queues that carry the front writers' start reference.
#pragma once
#include "rfc_msg.h"

enum { MAX_NUM_CTRL_INTERFACE = 4 };
// Bounds of the waits on a writer: a full control queue, and the reply to a
// metadata request. A writer that does not answer in time fails the call.
enum { RFC_CTRL_SEND_WAIT_MS = 2000, RFC_META_REPLY_WAIT_MS = 1000 };

int RFC_Ctrl_MsgInit(int ch, int key);
int RFC_Ctrl_MsgExit(int ch);
int RFC_Send_CtrlMsg(int ch, RfcCtrlMsg *msg);

int RFC_Noti_MsgInit(int key);
int RFC_Sensor_MsgInit(int key);
int RFC_Ch1_MsgInit(int key);
int RFC_Ch3_MsgInit(int key);
int RFC_Noti_MsgExit(void);
int RFC_Sensor_MsgExit(void);
int RFC_Ch1_MsgExit(void);
int RFC_Ch3_MsgExit(void);

int RFC_Send_NotiMsg(RfcNotiMsg *msg);
// Send a request and wait for its reply in the same record. Returns the
// reply's length, or -1 (also when no reply came within the bound).
int RFC_Send_SensorMsg(int ch, RfcMetaMsg *msg);
int RFC_Send_CH1Msg(int ch, RfcMetaMsg *msg);
int RFC_Send_CH3Msg(int ch, RfcMetaMsg *msg);

