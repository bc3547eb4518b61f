// The hardware watchdog: armed by its first open, 20 s time-out, never
// disarmed. Every long loop of the daemon calls a keep-alive within 20 s.
#pragma once

enum { WDT_TIMEOUT_S = 20 };

int WdtOpen(void);
int WdtSetTimeOut(int seconds);
int WdtKeepAlive(void);
int WdtKeepAliveIfOpen(void);
void WdtClose(void);
// Sleeps ms milliseconds in steps, keeping the watchdog alive if it is open.
void WdtSleepMs(int ms);
// The same with the steps slept by sleep_ms (null: the real sleep).
void WdtSleepMsBy(int ms, void (*sleep_ms)(int ms));
