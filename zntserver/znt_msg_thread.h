// The notification channel from recorderd: clip notices keep the recording
// lists current.
#pragma once
#include "gui_msg.h"

void znt_open_notify(void);
int znt_start_msg_thread(void);
// Performs one notice; its payload is read from the channel's shared memory.
void znt_handle_notice(const GUI_MSG_BUF *rec);
// The thread body (exposed for the tests); ends on a stop condition.
void *znt_msg_thread(void *arg);
