// The event channel (key 0x542C7AE6): records for the event manager, and the
// small sender module of the same channel (the alarm message driver).
#pragma once
#include <cstddef>
#include <cstdint>

#include "evt_chan_msg.h"

int AlarmDrvInit(int pid);
int AlarmDrvExit(void);
int AlarmDrvSetPid(int pid);
int AlarmDrvSetQid(int qid);
// Sends one record (type 1, src 0) with the command, four argument words and
// an optional 16-byte payload, blocking. 0, or -1 when the driver is closed
// or the send fails.
int AlarmDrvSendCmd(int cmd, const int32_t words[4], const void *payload);
