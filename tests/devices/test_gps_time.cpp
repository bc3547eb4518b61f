// GPS local time and the clock step, on an injected clock.
#include "gps_fixture.h"
#include "top_ctrl_thr.h"

#include <ctime>

namespace {

struct FakeClock {
    int64_t now_ms = 0;
    int sets = 0;
    int64_t set_ms = 0;
    int rtc_writes = 0;
};
FakeClock g_fake;

int64_t fake_now(void) { return g_fake.now_ms; }
int fake_set(const struct timeval *tv)
{
    ++g_fake.sets;
    g_fake.set_ms = (int64_t)tv->tv_sec * 1000 + tv->tv_usec / 1000;
    return 0;
}
void fake_rtc(void) { ++g_fake.rtc_writes; }

int64_t utc_ms(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return (int64_t)timegm(&t) * 1000 + ms;
}

class GpsTimeTest : public GpsTest {
protected:
    void SetUp() override
    {
        GpsTest::SetUp();
        g_fake = FakeClock();
        g_gps_clock = {fake_now, fake_set, fake_rtc};
        ctx_->p_sys_config->time_gmt = 14; // UTC, so GPS time reads as it is
        gps_time_reset();
        clock_change_hold_count = 0;
        event_block_count = 0;
        event_lock_count = 0;
    }
    // Fixes once a second from 08:00:<first_second> UTC on 15 Dec 2025.
    void fixes(int count, int first_second = 0)
    {
        for (int i = 0; i < count; ++i) {
            char t[16];
            snprintf(t, sizeof(t), "0800%02d.00", first_second + i);
            feed(rmc(t));
        }
    }
};

TEST_F(GpsTimeTest, LocalTimeCrossesDaysMonthsAndYears)
{
    struct {
        int zone, summer;
        int y, mo, d, h, mi;
        int ey, emo, ed, eh, emi;
    } cases[] = {
        {8, 0, 16, 3, 1, 0, 10, 16, 2, 29, 19, 40},   // -4:30 into a leap February
        {28, 0, 15, 12, 31, 20, 30, 16, 1, 1, 5, 30}, // +9 into a new year
        {23, 0, 25, 6, 10, 10, 20, 25, 6, 10, 16, 5}, // +5:45
        {14, 1, 25, 6, 30, 23, 0, 25, 7, 1, 0, 0},    // summer time
        {0, 0, 25, 1, 1, 5, 0, 24, 12, 31, 17, 0},    // -12 into the old year
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        ctx_->p_sys_config->time_gmt = c.zone;
        ctx_->p_sys_config->summer_time = (uint32_t)c.summer;
        g_gps.year = (uint8_t)c.y;
        g_gps.month = (uint8_t)c.mo;
        g_gps.day = (uint8_t)c.d;
        g_gps.hour = (uint8_t)c.h;
        g_gps.minute = (uint8_t)c.mi;
        gps_local_time(ctx_);
        EXPECT_EQ(g_gps.year, c.ey);
        EXPECT_EQ(g_gps.month, c.emo);
        EXPECT_EQ(g_gps.day, c.ed);
        EXPECT_EQ(g_gps.hour, c.eh);
        EXPECT_EQ(g_gps.minute, c.emi);
    }
}

TEST_F(GpsTimeTest, StartUpSetNeedsFourFixesAndTwoSeconds)
{
    struct {
        int64_t sys_ms; // system time when the fix at 08:00:04 comes
        bool set;
    } cases[] = {
        {utc_ms(2025, 12, 15, 8, 0, 3, 0), false},   // GPS 1 s later
        {utc_ms(2025, 12, 15, 8, 0, 2, 0), false},   // 2 s later
        {utc_ms(2025, 12, 15, 8, 0, 1, 0), true},    // 3 s later
        {utc_ms(2025, 12, 15, 8, 0, 6, 0), true},    // 2 s earlier
        {utc_ms(2025, 12, 15, 8, 0, 5, 0), true},    // 1 s earlier, millisecond 0
        {utc_ms(2025, 12, 15, 8, 0, 5, 300), false}, // 1 s earlier, millisecond 300
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sys_ms);
        gps_time_reset();
        g_fake.sets = 0;
        g_gps.fix_count = 0;
        g_fake.now_ms = c.sys_ms;
        fixes(3, 1);
        ASSERT_EQ(g_fake.sets, 0) << "before four fixes";
        fixes(1, 4);
        EXPECT_EQ(g_fake.sets, c.set ? 1 : 0);
        if (c.set) {
            EXPECT_EQ(g_fake.set_ms, utc_ms(2025, 12, 15, 8, 0, 4));
            EXPECT_EQ(g_fake.rtc_writes, 1);
            EXPECT_EQ(zvOnceGPStoRTCSync, 0);
        }
        g_fake.rtc_writes = 0;
    }
}

TEST_F(GpsTimeTest, EventRecordingPostponesAndGgaNeverSets)
{
    g_fake.now_ms = utc_ms(2025, 12, 15, 7, 0, 0);
    gRecordMode = 2;
    fixes(6);
    EXPECT_EQ(g_fake.sets, 0);
    for (int i = 0; i < 5; ++i)
        feed(nmea("GPGGA,080010.00,3730.0000,N,12700.0000,E,1,08,0.9,45.0,M,20.0,M,,"));
    gRecordMode = 1;
    EXPECT_EQ(g_fake.sets, 0);
    fixes(1, 6);
    EXPECT_EQ(g_fake.sets, 1);
}

TEST_F(GpsTimeTest, AClockStepHoldsEventsForFourHundredPassesAndTheHourlyRuleComesBack)
{
    g_fake.now_ms = utc_ms(2025, 12, 15, 8, 0, 1);
    fixes(4, 1); // GPS 3 s later: set
    ASSERT_EQ(g_fake.sets, 1);
    // The hold-off that the shock gating and the event keys read, counted
    // down by the control pass.
    EXPECT_EQ(clock_change_hold_count, 400);
    for (int pass = 0; pass < 399; ++pass)
        top_ctrl_count_down();
    EXPECT_EQ(clock_change_hold_count, 1);
    top_ctrl_count_down();
    EXPECT_EQ(clock_change_hold_count, 0);

    // Hours later the system clock has drifted; minute 59 asks for a sync,
    // which waits while an event lock runs, then corrects the clock.
    g_fake.now_ms = utc_ms(2025, 12, 15, 10, 58, 0);
    event_lock_count = 5;
    feed(rmc("085900.00"));
    EXPECT_EQ(zvOnceGPStoRTCSync, 1);
    EXPECT_EQ(g_fake.sets, 1) << "not during an event lock";
    event_lock_count = 0;
    feed(rmc("085901.00"));
    EXPECT_EQ(g_fake.sets, 2);
    EXPECT_EQ(g_fake.set_ms, utc_ms(2025, 12, 15, 8, 59, 1));
    EXPECT_EQ(clock_change_hold_count, 400);
}

TEST_F(GpsTimeTest, HourlyAndZoneChangeRules)
{
    g_fake.now_ms = utc_ms(2025, 12, 15, 8, 0, 3, 500);
    fixes(5); // start-up comparison: within 2 s, no set
    ASSERT_EQ(g_fake.sets, 0);
    // The sync stays pending; the next hour's comparison sets a clock that drifted.
    g_fake.now_ms = utc_ms(2025, 12, 15, 8, 59, 30);
    fixes(1, 5);
    EXPECT_EQ(g_fake.sets, 0) << "not yet an hour since the last decision";
    g_fake.now_ms = utc_ms(2025, 12, 15, 9, 1, 30);
    fixes(1, 6);
    EXPECT_EQ(g_fake.sets, 1);
    // After a set nothing happens until minute 59 or a zone change.
    g_fake.now_ms = utc_ms(2025, 12, 15, 20, 0, 0);
    fixes(1, 7);
    EXPECT_EQ(g_fake.sets, 1);
    gps_time_request_sync();
    g_fake.now_ms = utc_ms(2025, 12, 15, 8, 0, 8, 100);
    fixes(1, 8); // forced: set whatever the difference
    EXPECT_EQ(g_fake.sets, 2);
    feed(rmc("085900.00"));
    EXPECT_EQ(zvOnceGPStoRTCSync, 1);
}

} // namespace
