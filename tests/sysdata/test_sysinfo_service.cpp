// The system-data service layer: the codec table and the codec-change group,
// the paired time-zone setter, the image defaults, the date reset and the
// profile check, with and without a record.
#include "sysinfo_fixture.h"
#include "fake_mcfw.h"

#include "cbb_context.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "marlo_drv.h"
#include "shm_util.h"
#include "sys_info_svc.h"
#include "sys_msg.h"
#include "sysenv.h"

#include "platform/wallclock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Binds the service functions to the fixture's own record: ctx_ and the environment both point at
// si_, so a test calls a setter and then reads si_ directly to see what was stored.
class SysInfoService : public McfwChannelTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because si_ comes from it.
        McfwChannelTest::SetUp();
        ctx_.sysinfo = si_;
        g_cbb_ctx = &ctx_;
        SysEnv_SetShm(-1, si_); // the environment's view of the same record
    }
    void TearDown() override
    {
        // Both globals are cleared before the base tears down, as they point into this fixture
        // object and at its record.
        g_cbb_ctx = nullptr;
        SysEnv_SetShm(-1, nullptr);
        McfwChannelTest::TearDown();
    }

    std::vector<int> codecs() const
    {
        const LanConfig &l = si_->lan_config;
        return {l.nCodecType1, l.nCodecType2, l.nCodecType3};
    }
    // Video-mode requests (72) the framework has seen since the last call.
    int video_mode_requests()
    {
        std::vector<int> c = fw_->cmds();
        // The log is emptied after it is copied, so a count taken after one call does not include
        // the requests of earlier calls.
        fw_->clear();
        return (int)std::count(c.begin(), c.end(), 72);
    }
    bool zone_applied()
    {
        std::string link = bp("/etc/localtime");
        struct stat st;
        // lstat looks at the link itself, so a link whose target does not exist on the test
        // machine still counts as applied.
        bool there = lstat(link.c_str(), &st) == 0;
        // Removing the link makes the check one-shot: the next call reports only a zone applied
        // after this one.
        unlink(link.c_str());
        return there;
    }

    CbbContext ctx_{};
};

} // namespace

TEST_F(SysInfoService, CodecComboTable)
{
    // Modes 0 to 9 have rows of their own. 10 and UINT_MAX lie outside the table, yet the call
    // still returns 0 and stores the codecs of mode 0.
    const struct {
        unsigned mode;
        std::vector<int> codecs;
    } cases[] = {
        {0, {0, 3, 3}}, {1, {1, 3, 3}}, {2, {2, 3, 3}}, {3, {0, 2, 3}}, {4, {1, 2, 3}},       {5, {0, 0, 3}},
        {6, {1, 1, 3}}, {7, {0, 1, 3}}, {8, {0, 0, 2}}, {9, {1, 1, 2}}, {10, {0, 3, 3}}, {UINT_MAX, {0, 3, 3}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SysInfo_SetCodecCombo(c.mode), 0);
        EXPECT_EQ(codecs(), c.codecs) << c.mode;
    }
}

TEST_F(SysInfoService, ThirdCallOfTheCodecGroupReappliesOnce)
{
    // The group counts calls, not kinds: the third run reaches its third call with the video mode
    // alone, and that still triggers the reapply.
    struct {
        const char *what;
        std::vector<std::function<int()>> calls;
    } runs[] = {
        {"mode, combination, resolution",
         {[] { return SysInfo_SetVideoMode(1); }, [] { return SysInfo_SetCodecComboSel(2); },
          [] { return SysInfo_SetCodecRes(1); }}},
        {"resolution, mode, combination",
         {[] { return SysInfo_SetCodecRes(0); }, [] { return SysInfo_SetVideoMode(2); },
          [] { return SysInfo_SetCodecComboSel(0); }}},
        {"the video mode three times",
         {[] { return SysInfo_SetVideoMode(0); }, [] { return SysInfo_SetVideoMode(0); },
          [] { return SysInfo_SetVideoMode(1); }}},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        for (size_t i = 0; i < r.calls.size(); ++i) {
            EXPECT_EQ(r.calls[i](), 0);
            // For i = 0 and 1 no request may appear; for i = 2 exactly one must. A count carried
            // over from one run would shift the next run's result.
            EXPECT_EQ(video_mode_requests(), i + 1 == r.calls.size() ? 1 : 0) << "after call " << i + 1;
        }
    }
    // Video mode 1 moves the combination by 3; the record then carries the
    // codecs of that mode and the last video mode went to the framework.
    SysInfo_SetVideoMode(1);
    // Combination 2 under video mode 1 becomes 2 + 3 = 5, and row 5 of the codec table is {0, 0,
    // 3}.
    SysInfo_SetCodecComboSel(2);
    fw_->clear();
    // Passing the stored resolution back makes this the third call without changing the value, so
    // the log holds just what the reapply sent.
    SysInfo_SetCodecRes(si_->lan_config.nVideocodecres);
    EXPECT_EQ(si_->lan_config.nVideocodecmode, 5);
    EXPECT_EQ(codecs(), (std::vector<int>{0, 0, 3}));
    std::vector<MarloDrvMsg> seen = fw_->seen();
    // An assertion that ends the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().body.cmd, 72);
    EXPECT_EQ(seen.back().body.u.data[0], 1);
}

TEST_F(SysInfoService, ReapplyingWithoutMotionJpegClearsItsOptions)
{
    for (int mjpeg : {1, 0}) {
        // With each option set to 1, the sum checked below is 3 if they were kept and 0 if they
        // were cleared.
        si_->ftp_config.opt2203 = si_->smtp_config.opt3584 = si_->smtp_config.opt3582 = 1;
        si_->lan_config.nVideomode = 0;
        // Row 8 of the codec table contains a 2 and row 5 does not. The fields are written
        // directly, so no setter call is counted towards the codec group.
        si_->lan_config.nVideocodeccombo = mjpeg ? 8 : 5;
        SysInfo_RestartCodecs();
        EXPECT_EQ(si_->ftp_config.opt2203 + si_->smtp_config.opt3584 + si_->smtp_config.opt3582, mjpeg ? 3 : 0)
            << mjpeg;
    }
}

TEST_F(SysInfoService, CodecResolutionChangeMarksTheStreams)
{
    SysBusy_ClearFlag0();
    si_->lan_config.nVideocodecres = 1;
    // Setting the value already stored must leave the flag at 0; the change from 1 to 2 below
    // raises it.
    SysInfo_SetCodecRes(1);
    EXPECT_EQ(SysBusy_GetFlag0(), 0);
    SysInfo_SetCodecRes(2);
    EXPECT_EQ(SysBusy_GetFlag0(), 1);
    EXPECT_EQ(si_->lan_config.nVideocodecres, 2);
    SysInfo_SetVideoMode(si_->lan_config.nVideomode); // completes the group
}

TEST_F(SysInfoService, TimeZonePairAppliesOnceAfterTheSecondCall)
{
    si_->net_config.timezone = 12;
    si_->net_config.daylight = 0;
    // Called for its side effect: it removes any link left from before, so the checks below start
    // from none.
    zone_applied();
    EXPECT_EQ(SysInfo_SetTimezone(12), 0);
    EXPECT_EQ(SysInfo_SetDaylight(0), 0);
    EXPECT_FALSE(zone_applied()) << "nothing changed";

    // The change from 12 to 21 is remembered here and applied by the daylight call, although
    // daylight itself stays 0.
    EXPECT_EQ(SysInfo_SetTimezone(21), 0);
    EXPECT_FALSE(zone_applied()) << "waits for its pair";
    EXPECT_EQ(SysInfo_SetDaylight(0), 0);
    EXPECT_TRUE(zone_applied());
    EXPECT_EQ(si_->net_config.timezone, 21);

    EXPECT_EQ(SysInfo_SetDaylight(0), 0);
    EXPECT_EQ(SysInfo_SetTimezone(21), 0);
    EXPECT_FALSE(zone_applied()) << "the change was applied once";

    // Another kind neither counts nor applies.
    EXPECT_EQ(SysInfo_SetDaylight(1), 0);
    // Kind 5 is accepted but not counted. The daylight call above is the first of the pair and the
    // time zone below the second, and the pair applies because daylight went from 0 to 1.
    EXPECT_EQ(SysInfo_SetTimeZonePart(5, 0), 0);
    EXPECT_FALSE(zone_applied());
    EXPECT_EQ(SysInfo_SetTimezone(21), 0);
    EXPECT_TRUE(zone_applied());
}

TEST_F(SysInfoService, ImageDefaultsRestoreThePicture)
{
    LanConfig &l = si_->lan_config;
    // The scrambled values differ from the defaults expected below (7 against 0 or 1, 0 against 1,
    // 3 against 128), so a field the reset skips is noticed.
    auto scramble = [&l] {
        l.opt3728 = l.opt3730 = l.nDayTime = l.nDayNight = 7;
        l.opt3731 = 0;
        l.nBrightness = l.nContrast = l.nSaturation = l.nSharpness = 3;
    };
    scramble();
    EXPECT_EQ(SysInfo_SetImageDefault(0), 0);
    EXPECT_EQ(l.nBrightness, 3);
    EXPECT_EQ(SysInfo_SetImageDefault(1), 0);
    EXPECT_EQ(std::vector<int>({l.opt3728, l.opt3730, l.opt3731, l.nDayTime, l.nDayNight}),
              std::vector<int>({0, 0, 1, 1, 1}));
    EXPECT_EQ(std::vector<int>({l.nBrightness, l.nContrast, l.nSaturation, l.nSharpness}),
              std::vector<int>(4, 128));
}

TEST_F(SysInfoService, DateBefore2012IsResetToItsFirstSecond)
{
    struct tm t2011 = {};
    // tm_year counts from 1900 and tm_mon from 0, so this is 1 June 2011. An tm_isdst of -1 lets
    // mktime work out daylight saving.
    t2011.tm_year = 111, t2011.tm_mon = 5, t2011.tm_mday = 1, t2011.tm_isdst = -1;
    struct timeval tv = {mktime(&t2011), 0};
    plat_settimeofday(&tv);
    EXPECT_EQ(SysInfo_ResetDate(), 0);
    time_t now = plat_time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    EXPECT_EQ(local.tm_year, 112);
    // Day 0 of the year with no hours or minutes is midnight on 1 January, here in local time.
    EXPECT_EQ(local.tm_yday, 0);
    EXPECT_EQ(local.tm_hour * 60 + local.tm_min, 0);
    EXPECT_LE(local.tm_sec, 5); // the reset waits a second before it returns

    tv.tv_sec = 1400000000; // 2014
    plat_settimeofday(&tv);
    EXPECT_EQ(SysInfo_ResetDate(), 0);
    // A date after the limit must not be moved back; the clock runs on meanwhile, hence "at
    // least".
    EXPECT_GE(plat_time(nullptr), 1400000000);
}

TEST_F(SysInfoService, ProfileSlotNeedsTheFirstProfileAndAFreeOne)
{
    // A 1 marks a profile with a token. {0, 1, 1, 1} fails although a slot is free, because the
    // first profile is missing; {1, 0, 1, 1} passes, as the free slot need not be the last.
    const struct {
        std::vector<int> tokens;
        int expect;
    } cases[] = {
        {{1, 0, 0, 0}, 0}, {{1, 1, 1, 0}, 0}, {{0, 1, 1, 1}, -1}, {{1, 1, 1, 1}, -1}, {{1, 0, 1, 1}, 0},
    };
    for (const auto &c : cases) {
        // Every slot is rewritten, so an empty token also wipes what the previous row left.
        for (int i = 0; i < 4; ++i)
            snprintf(si_->profile[i].profile_token, sizeof(si_->profile[i].profile_token), "%s",
                     c.tokens[i] ? "tok" : "");
        EXPECT_EQ(SysInfo_CheckProfileSlot(), c.expect);
    }
}

TEST_F(SysInfoService, WithoutARecordGettersAreNullAndSettersFail)
{
    EXPECT_EQ(SysInfo_Stub1(), 0);
    // Checked while the record is present, so the null expected below comes from its removal.
    EXPECT_EQ(*SysInfo_GetFtpPort(), si_->ftp_config.ftp_port);
    ctx_.sysinfo = nullptr;
    FileMsgDrv_Exit();
    EXPECT_EQ(SysInfo_GetMac(), nullptr);
    EXPECT_EQ(SysInfo_GetFtpPassword(), nullptr);
    EXPECT_EQ(SysInfo_GetFtpPort(), nullptr);
    EXPECT_EQ(SysInfo_SetFtpFqdn("x", 1), -1);
    EXPECT_EQ(SysInfo_SetFtpPort(21), -1);
    EXPECT_EQ(SysInfo_SetCodecCombo(3), -1);
    EXPECT_EQ(SysInfo_SetTimezone(3), -1);
    EXPECT_EQ(SysInfo_CheckProfileSlot(), -1);
    EXPECT_EQ(SysInfo_Stub17(), -1);
}
