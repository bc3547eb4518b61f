// The hardware watchdog. On the simulated board every call is recorded in
// sim/watchdog.log with its time, so a gap in the keep-alives can be measured.
#pragma once

int plat_wdt_open(void);                       // descriptor, or -1
int plat_wdt_set_timeout(int fd, int seconds); // 0, or -1
int plat_wdt_keepalive(int fd);                // 0, or -1
void plat_wdt_close(int fd);
