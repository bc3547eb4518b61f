// GPS local time and the clock step: once after start-up, then at most once
// an hour (or at once after a time-zone change) the system clock is set from
// a valid fix and the real-time clock written from it.
#include "zv_gps_time.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "i2c4_bus.h"
#include "top_ctrl_thr.h"
#include "jx_utils.h"
#include "zv_config.h"
#include "zv_gps_thr.h"

#include "platform/wallclock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

// Turns the UTC date and time held in g_gps into local time in place, then decides whether the
// system clock should follow it. Each step converts first, since the comparison reads the
// converted fields. The two pending flags and g_sync carry requests and the last decision from
// step to step. When the clock is set, the real-time clock is written afterwards, because that
// write copies the system clock.
std::atomic<int> zvOnceGPStoRTCSync{1};
std::atomic<int> zvGPStoRTCForce{0};
std::atomic<int> g_gps_clock_diff{0};

namespace {

struct ZoneOffset {
    int8_t hours;
    int8_t minutes;
};
// Minutes are magnitudes without a sign. Index 8 means -4:30, so entries below FIRST_EAST have
// their minutes subtracted and the rest added.
const ZoneOffset kZones[] = {
    {-12, 0}, {-11, 0}, {-10, 0}, {-9, 0}, {-8, 0}, {-7, 0}, {-6, 0}, {-5, 0}, {-4, 30}, {-4, 0}, {-3, 30}, {-3, 0},
    {-2, 0},  {-1, 0},  {0, 0},   {1, 0},  {2, 0},  {3, 0},  {3, 30}, {4, 0},  {4, 30},  {5, 0},  {5, 30},  {5, 45},
    {6, 0},   {6, 30},  {7, 0},   {8, 0},  {9, 0},  {9, 30}, {10, 0}, {11, 0}, {12, 0},  {13, 0},
};
enum { ZONES = sizeof(kZones) / sizeof(kZones[0]), FIRST_EAST = 14, SET_MIN_MS = 2000, HOLD_PASSES = 400 };
const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct SyncState {
    int startup_req = 1;
    int64_t last_decision_ms = 0;
};
SyncState g_sync;

int64_t platform_now_ms(void) { return plat_time_ms(); }

// Years count from 2000, so the plain rule of four holds through 2099.
bool leap(int yy) { return yy % 4 == 0; }

int month_days(int month, int yy)
{
    if (month == 2)
        return leap(yy) ? 29 : 28;
    return kDays[(month - 1) % 12];
}

void day_back(GpsState &g)
{
    if (--g.day >= 1)
        return;
    if (--g.month < 1) {
        g.month = 12;
        g.year = (uint8_t)(g.year - 1);
    }
    // The length is looked up after month and year have moved back: 1 March of year 24 becomes 29
    // February.
    g.day = (uint8_t)month_days(g.month, g.year);
}

void day_forward(GpsState &g)
{
    if (++g.day <= month_days(g.month, g.year))
        return;
    g.day = 1;
    if (++g.month > 12) {
        g.month = 1;
        g.year = (uint8_t)(g.year + 1);
    }
}

// Local GPS date and time as seconds under the C library's zone.
time_t gps_seconds(void)
{
    struct tm t = {};
    t.tm_year = g_gps.year + 100;
    t.tm_mon = g_gps.month - 1;
    t.tm_mday = g_gps.day;
    t.tm_hour = g_gps.hour;
    t.tm_min = g_gps.minute;
    t.tm_sec = g_gps.second;
    t.tm_isdst = -1;
    return mktime(&t);
}

time_t system_seconds(int64_t now_ms)
{
    time_t now = (time_t)(now_ms / 1000);
    struct tm t;
    localtime_r(&now, &t);
    // The same zone rules as in gps_seconds make the two results comparable in whole seconds.
    return mktime(&t);
}

bool recording_blocks(void)
{
    int m = gRecordMode;
    return m == 2 || m == 3 || m == 4;
}

// The comparison: 1 when the clock is to be set.
int compare_clock(int64_t now_ms)
{
    int diff = (int)difftime(gps_seconds(), system_seconds(now_ms));
    g_gps_clock_diff = diff;
    // The absolute gap also lets a clock that was moved back count as an hour. A start-up request
    // bypasses this test and its hold counts.
    bool hourly = g_sync.last_decision_ms != 0 && llabs(now_ms - g_sync.last_decision_ms) > 3600000LL &&
                  clock_change_hold_count == 0 && event_lock_count == 0 && event_block_count == 0;
    if (!g_sync.startup_req && !hourly)
        return 0;
    int64_t d = (int64_t)llabs(diff) * 1000;
    int64_t s = now_ms % 1000;
    // Corrects the whole-second difference by the running second's remainder. At s = 300, a diff
    // of 3 gives 3000 - 700 = 2300 ms and sets the clock, while 2 gives 1300 ms and does not.
    int64_t est = diff > 0 ? d - (1000 - s) : d + (1000 - s);
    // Recorded even when nothing changes, so the next hourly check counts from here.
    g_sync.last_decision_ms = now_ms;
    g_sync.startup_req = 0;
    if (d == 0 || est < SET_MIN_MS) {
        printf("[GPS] Req No Change %lld ms\n", (long long)est);
        return 0;
    }
    clock_change_hold_count = HOLD_PASSES; // the control pass counts it down
    return 1;
}

void set_clock(int64_t now_ms)
{
    // Cleared before the work, so a request arriving while the clock is being set stays pending.
    zvOnceGPStoRTCSync = 0;
    zvGPStoRTCForce = 0;
    time_t target = gps_seconds();
    int diff = (int)difftime(target, system_seconds(now_ms));
    struct timeval tv = {target, 0};
    if (g_gps_clock.set(&tv) != 0)
        printf("[GPS] clock set failed\n");
    g_sync.startup_req = 0;
    // Moved onto the new time scale; otherwise a two-hour correction would look like two elapsed
    // hours.
    g_sync.last_decision_ms = now_ms + (int64_t)diff * 1000;
    g_gps_clock.rtc_write();
}

} // namespace

GpsClockOps g_gps_clock = {platform_now_ms, plat_settimeofday, hwclockSet};

void gps_clock_ops_default(void) { g_gps_clock = {platform_now_ms, plat_settimeofday, hwclockSet}; }

void gps_time_reset(void)
{
    zvOnceGPStoRTCSync = 1;
    zvGPStoRTCForce = 0;
    g_sync = SyncState();
    g_gps_clock_diff = 0;
}

void gps_time_request_sync(void)
{
    // Both flags are needed: the step returns early without the first, and the second overrides
    // the comparison.
    zvOnceGPStoRTCSync = 1;
    zvGPStoRTCForce = 1;
}

int gps_zone_offset(int index, int *hours, int *minutes)
{
    if (index < 0 || index >= ZONES)
        return -1;
    *hours = kZones[index].hours;
    *minutes = kZones[index].minutes;
    return 0;
}

// Must run once per fresh UTC reading, as a second call would shift the time again. An index out
// of range leaves UTC untouched, summer time included.
void gps_local_time(tarnel_t *ctx)
{
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx ? ctx->p_sys_config : nullptr, &snap);
    int zone = cfg ? cfg->time_gmt : 28;
    int h = 0, m = 0;
    if (gps_zone_offset(zone, &h, &m) != 0)
        return;
    int summer = (cfg && cfg->summer_time) ? 1 : 0;
    GpsState &g = g_gps;
    int hour = g.hour, minute = g.minute;
    if (zone < FIRST_EAST) {
        minute -= m;
        if (minute < 0) {
            minute += 60;
            --hour;
        }
    } else {
        minute += m;
        if (minute > 59) {
            minute -= 60;
            ++hour;
        }
    }
    // Index 8 at 02:10 borrows to 01:40, then 1 - 4 = -3 wraps to 21:40 on the previous day. The
    // sums stay within one day either way, so one wrap is enough.
    hour += h + summer;
    if (hour < 0) {
        hour += 24;
        day_back(g);
    } else if (hour > 23) {
        hour -= 24;
        day_forward(g);
    }
    g.hour = (uint8_t)hour;
    g.minute = (uint8_t)minute;
}

void gps_time_step(tarnel_t *ctx, int enable, int link_state)
{
    gps_local_time(ctx);
    if (g_gps.minute == 59 && g_gps.second == 0)
        zvOnceGPStoRTCSync = 1;
    if (!zvOnceGPStoRTCSync)
        return;
    if (link_state != 1 || ctx->gps_signal_valid != 1)
        return;
    int64_t now = g_gps_clock.now_ms();
    int decided = 0;
    if (!recording_blocks() && g_gps.fix_count > 3)
        decided = compare_clock(now);
    // A forced sync also passes over the recording and fix-count tests. If enable, quit or
    // shutdown refuses it, the flags stay set for a later step.
    if ((decided || zvGPStoRTCForce) && enable && !ctx->quit && !ctx->shutdown)
        set_clock(now);
}

void hwclockSet(void)
{
    bool shared = g_HWRearFunc_I2c4 != 0;
    if (shared)
        i2c4_bus_take("RTC");
    fflush(stdout);
    if (jxtr_system_wait("hwclock -uw \n", 1000) < 0) {
        printf(" ERROR  (%s|%s|%d): ", "zv_gps_thr", "hwclockSet", __LINE__);
        printf("hwclock is fail \n");
    }
    i2c4_bus_give();
}
