// recorderd's side of the notification channels: registration on request of
// the clients, the filter in front of the GUI notices, and the small senders.
#pragma once
#include "gui_msg.h"

// System message 632: registers the daemon as sender 3 on the GUI channel
// and sends GUI_REG_SYS.
void Sys_RegGuiMsg(void);
// System message 730: the same on the zntserver channel.
void Sys_RegZntserverMsg(void);
// GUI notices 10 to 24, with the record-mode bookkeeping of GUI_REC_TYPE.
// -5 for a type outside 10..43, else -1.
int push_to_gui(int type, void *payload, int length);
// Zntserver_SendMsg on models with Wi-Fi; -1 and nothing sent on others.
int Zntserver_SendMsgIfWifi(int cmd, void *payload, int length, int ack);
// GUI_ZV_SET_LCDOFF with the value, one way.
int SendGuiLcdOff(int value);
// GUI_COMP_STREAM with one byte, one way.
int Sys_SendGuiCompStream(void);
