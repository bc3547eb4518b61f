/*
 * Keeps one watchdog descriptor for the whole process. WdtSetTimeOut and WdtKeepAlive open the
 * device when needed, while WdtKeepAliveIfOpen leaves a closed one alone. In test mode these calls
 * report success without touching the device.
 */
#include "cbb_wdt.h"

#include "cbb_globals.h"

#include "platform/watchdog.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

static std::atomic<int> g_wdt_fd{-1};
static std::mutex g_wdt_open_lock;

int WdtOpen(void)
{
    if (g_testMode)
        return 1;
    // The lock keeps two threads that arrive together from opening the device twice.
    std::lock_guard<std::mutex> lk(g_wdt_open_lock);
    if (g_wdt_fd < 0)
        g_wdt_fd = plat_wdt_open();
    if (g_wdt_fd < 0) {
        printf("Device Open Fail /dev/watchdog");
        return -1;
    }
    return 1;
}

int WdtSetTimeOut(int seconds)
{
    if (g_testMode)
        return 1;
    if (WdtOpen() < 0 || plat_wdt_set_timeout(g_wdt_fd, seconds) != 0) {
        printf(">>ERROR WdtSetTimeOut!\n");
        return 0;
    }
    return 1;
}

int WdtKeepAlive(void)
{
    if (g_testMode)
        return 1;
    if (WdtOpen() < 0 || plat_wdt_keepalive(g_wdt_fd) != 0) {
        printf(">>ERROR keep alive!\n");
        return 0;
    }
    return 1;
}

int WdtKeepAliveIfOpen(void)
{
    if (g_testMode || g_wdt_fd < 0)
        return 1;
    if (plat_wdt_keepalive(g_wdt_fd) != 0) {
        printf(">>ERROR keep alive!\n");
        return 0;
    }
    return 1;
}

void WdtClose(void)
{
    std::lock_guard<std::mutex> lk(g_wdt_open_lock);
    // The exchange leaves -1 behind, so a later WdtOpen opens the device again.
    plat_wdt_close(g_wdt_fd.exchange(-1));
}

void WdtSleepMs(int ms) { WdtSleepMsBy(ms, nullptr); }

void WdtSleepMsBy(int ms, void (*sleep_ms)(int ms))
{
    // Steps stay well below the time-out: 2500 ms is slept as 1000, 1000 and 500, each followed by
    // a keep-alive.
    const int step = 1000;
    while (ms > 0) {
        int s = ms < step ? ms : step;
        if (sleep_ms)
            sleep_ms(s);
        else
            usleep((useconds_t)s * 1000);
        ms -= s;
        WdtKeepAliveIfOpen();
    }
}
