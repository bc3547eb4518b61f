// System-control setters and the video-analytics groups: what reaches the
// media framework, in which order, and what the record keeps.
#include "sysinfo_fixture.h"
#include "fake_mcfw.h"

#include "cbb_env.h"
#include "file_msg_drv.h"
#include "marlo_drv.h"
#include "shm_util.h"
#include "sys_ctrl.h"
#include "sys_msg.h"
#include "va_groups.h"

#include <cstring>
#include <functional>
#include <mutex>

namespace {

// Setters are called here on a live record, and the tests compare three things: the value
// returned, the field kept in si_ and the requests that reached the fake framework fw_. Some
// setters send at once, while grouped ones store each value and send the whole group when enough
// calls have come in. Small groups travel in the request itself; the analytics groups go through
// shared memory. Most checks therefore depend on the exact number and order of the calls.
class SysCtrl : public McfwChannelTest {
protected:
    std::vector<int32_t> words(const MarloDrvMsg &m, int n) const
    {
        return std::vector<int32_t>(m.body.u.word, m.body.u.word + n);
    }
    // The request holds only an offset in its first word; the values lie in the shared area. They
    // must be read before the same window is written again, or the later content is returned.
    std::vector<int32_t> window_words(const MarloDrvMsg &m, int n) const
    {
        std::vector<int32_t> v((size_t)n);
        ShareMemRead(m.body.u.word[0], v.data(), n * 4);
        return v;
    }

};

TEST_F(SysCtrl, StartUpSendsRateControlThenTheEncoderParameters)
{
    EXPECT_EQ(SetRateControl1(0), 0);
    EXPECT_EQ(SetRateControl2(0), 0);
    auto seen = fw_->seen();
    // Each rate control request is followed by the encoder parameters of its own stream: 75 then
    // 61, 76 then 62. The positions in seen[] below rely on this order.
    ASSERT_EQ(fw_->cmds(), (std::vector<int>{75, 61, 76, 62}));
    EXPECT_EQ(seen[0].body.u.word[0], 0);
    EXPECT_EQ(words(seen[1], 7), (std::vector<int32_t>{30, 0, 28, 16, 48, 0, 100}));
    EXPECT_EQ(words(seen[3], 7), (std::vector<int32_t>{30, 0, 34, 26, 50, 0, 100}));
    EXPECT_EQ(si_->lan_config.nRateControl1, 0);
    // Already 0: nothing more is sent.
    fw_->clear();
    // A value equal to the stored one is not sent again. The first call with 0 did send, so the
    // record starts with another value.
    EXPECT_EQ(SetRateControl1(0), 0);
    EXPECT_TRUE(fw_->cmds().empty());
}

TEST_F(SysCtrl, BitRatesAreClampedBeforeTheyAreSentAndStored)
{
    // Stream 1 is held between 64000 and 30000000, so 10 becomes 64000. Stream 2 has a lower
    // ceiling, 10000000, and 3000000 passes unchanged. The pointer picks the record field that
    // must hold the same value as the request.
    struct {
        std::function<int(int)> set;
        int value, cmd, sent;
        const int32_t *field;
    } cases[] = {
        {SetMP41bitrate, 10, 22, 64000, &si_->lan_config.nMpeg41bitrate},
        {SetMP41bitrate, 40000000, 22, 30000000, &si_->lan_config.nMpeg41bitrate},
        {SetMP42bitrate, 40000000, 23, 10000000, &si_->lan_config.nMpeg42bitrate},
        {SetMP42bitrate, 3000000, 23, 3000000, &si_->lan_config.nMpeg42bitrate},
    };
    for (const auto &c : cases) {
        fw_->clear();
        EXPECT_EQ(c.set(c.value), 0);
        auto seen = fw_->seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].body.cmd, c.cmd);
        EXPECT_EQ(seen[0].body.u.word[0], c.sent);
        EXPECT_EQ(*c.field, c.sent);
    }
}

TEST_F(SysCtrl, FrameRateIsStoredAsGivenAndSentClamped)
{
    // The record keeps two numbers: the 75 as given and the rate in use, clamped to 60. The
    // request carries the latter times 1000, hence 60000.
    EXPECT_EQ(SetFramerate1(75), 0);
    EXPECT_EQ(si_->lan_config.nFrameRate1, 75);
    EXPECT_EQ(si_->lan_config.nFrameRateVal1, 60);
    // A negative rate is not raised to the smallest one but replaced by 30, sent as 30000.
    SetFramerate2(-5);
    auto seen = fw_->seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body.cmd, 28);
    EXPECT_EQ(seen[0].body.u.word[0], 60000);
    EXPECT_EQ(seen[1].body.cmd, 29);
    EXPECT_EQ(seen[1].body.u.word[0], 30000);
    // While the streams are being reconfigured only the record changes.
    fw_->clear();
    // With this flag set the setters still store their values but send nothing, which the two
    // checks below confirm.
    SysBusy_SetFlag0();
    SetFramerate1(15);
    SetFramerate3(24);
    EXPECT_TRUE(fw_->cmds().empty());
    EXPECT_EQ(si_->lan_config.nFrameRateVal3, 24);
}

TEST_F(SysCtrl, SharpnessIsSentEvenWhenUnchanged)
{
    // Unlike the rate control, this setter does not compare with the stored value, so the second 7
    // is a request as well.
    SetSharpness(7);
    SetSharpness(7);
    EXPECT_EQ(fw_->cmds(), (std::vector<int>{20, 20}));
    EXPECT_EQ(si_->lan_config.nSharpness, 7);
}

TEST_F(SysCtrl, NothingIsSentWithoutTheRecord)
{
    // Takes the record away from the setters. After this call the test no longer reads through
    // si_.
    FileMsgDrv_Exit();
    EXPECT_EQ(SetMP41bitrate(1000000), -1);
    EXPECT_EQ(SetFramerate1(30), -1);
    EXPECT_EQ(SetRateControl1(0), -1);
    EXPECT_EQ(SetSharpness(3), -1);
    EXPECT_EQ(SysCtrl_Set(SC_JPEGQUALITY, 50), -1);
    EXPECT_TRUE(fw_->cmds().empty());
}

TEST_F(SysCtrl, QuantisersFollowTheStreamCodec)
{
    // The limits depend on the codec stored for the stream. Kind 1 allows 4 to 31, so 40 becomes
    // 31 and 2 becomes 4; kind 0 stops at 51; kind 2 lets 2 through.
    struct {
        int kind, value, stored;
    } cases[] = {{1, 40, 31}, {1, 2, 4}, {0, 60, 51}, {2, 2, 2}};
    for (const auto &c : cases) {
        si_->lan_config.nCodecType1 = (uint8_t)c.kind;
        SysCtrl_SetCodecAdv(0, CA_QPMIN, c.value);
        EXPECT_EQ(si_->codec_advconfig[0].qpMin, c.stored) << c.kind << "/" << c.value;
    }
    si_->lan_config.nCodecType2 = 0;
    // A refused parameter still returns 0, so only the unchanged field shows that it was not
    // taken.
    EXPECT_EQ(SysCtrl_SetCodecAdv(1, CA_MECONFIG, 3), 0); // refused for streams 2 and 3
    EXPECT_EQ(si_->codec_advconfig[1].meConfig, 0);
    // Accepted for this stream but clamped: 90 is stored as 30.
    EXPECT_EQ(SysCtrl_SetCodecAdv(1, CA_IPRATIO, 90), 0);
    EXPECT_EQ(si_->codec_advconfig[1].ipRatio, 30);
}

TEST_F(SysCtrl, SevenCallsOfAnEncoderGroupSendItOnce)
{
    // Calls are counted, not different fields: six times the same parameter brings the group as
    // close to its send as six different ones.
    for (int i = 0; i < 6; ++i)
        SysCtrl_SetCodecAdv(2, CA_PACKETSIZE, 100);
    EXPECT_TRUE(fw_->cmds().empty());
    SysCtrl_SetCodecAdv(2, CA_FORCEIFRAME, 1);
    EXPECT_EQ(fw_->cmds(), (std::vector<int>{63}));
    // The 1 given with the seventh call is in the request, so a value is stored before the group
    // is sent.
    EXPECT_EQ(fw_->seen()[0].body.u.word[1], 1);
    // A direct send starts the count again.
    fw_->clear();
    // Three calls, a direct send and six more make nine. If the direct send did not reset the
    // count, the fourth of the last six would send again; the single 63 shows that it does.
    for (int i = 0; i < 3; ++i)
        SysCtrl_SetCodecAdv(2, CA_QPMAX, 40);
    SetCodecAdvParam(2);
    for (int i = 0; i < 6; ++i)
        SysCtrl_SetCodecAdv(2, CA_QPMAX, 40);
    EXPECT_EQ(fw_->cmds(), (std::vector<int>{63}));
}

TEST_F(SysCtrl, FamilyRowsKeepTheirOrderOfFieldAndCommand)
{
    EXPECT_EQ(SysCtrl_Set(SC_JPEGQUALITY, 100), 0);
    EXPECT_EQ(si_->lan_config.nJpegQuality, 97);
    EXPECT_EQ(SysCtrl_Set(SC_JPEGQUALITY, 99), 0); // clamps to the stored 97: no request
    EXPECT_EQ(SysCtrl_Set(SC_OPT3819, 4), 0);
    EXPECT_EQ(SysCtrl_Set(SC_OPT888, 0), 0);
    // The field holds 1 after a call with 0, so what is stored is not the value as passed.
    EXPECT_EQ(si_->audio_config.opt888, 1);
    EXPECT_EQ(SysCtrl_Set(SC_DAYNIGHT, 0), 0);
    EXPECT_EQ(si_->lan_config.nFrameRateVal2, 0);
    // Seven requests come from four calls, because the repeated JPEG quality sends nothing. One
    // call may thus cause several requests, and their order is part of the check.
    EXPECT_EQ(fw_->cmds(), (std::vector<int>{24, 50, 69, 12, 28, 29, 30}));
    EXPECT_EQ(fw_->seen()[0].body.u.word[0], 97);
    // The count itself is no parameter, so it is refused.
    EXPECT_EQ(SysCtrl_Set(SC_PARAM_COUNT, 0), -1);
}

TEST_F(SysCtrl, GroupsSendTheirRecordOnTheLastCall)
{
    // The loop needs the group's parameters to have consecutive numbers, with SC_MASKOPTIONS as
    // the last. Only SC_FD_X gets 100, which makes its place in the record visible among the ones.
    for (int p = SC_FD_ENABLE; p <= SC_MASKOPTIONS; ++p)
        SysCtrl_Set(p, p == SC_FD_X ? 100 : 1);
    SysCtrl_Set(SC_GLBCE_MODE, 0);
    SysCtrl_Set(SC_GLBCE_STRENGTH, 2);
    auto seen = fw_->seen();
    ASSERT_EQ(fw_->cmds(), (std::vector<int>{25, 71}));
    EXPECT_EQ(seen[0].body.u.word[1], 100);
    EXPECT_EQ(words(seen[1], 3), (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(SysBusy_GetFlag0(), 1); // the GLBCE mode went from on to off
}

TEST_F(SysCtrl, AnalyticsGroupsSendOnlyAfterAChange)
{
    // Seventy-seven unchanged calls: nothing, and the count starts again.
    for (int i = 0; i < 77; ++i)
        EXPECT_EQ(SetVaGroupField(VA_TZ, 0, 3), 0);
    EXPECT_TRUE(fw_->cmds().empty());
    // Here 76 unchanged calls and a changed one make up the 77. The change may come as late as the
    // last call and still causes the send.
    for (int i = 0; i < 76; ++i)
        SetVaGroupField(VA_TZ, 0, 3);
    SetVaGroupField(VA_TZ, 77, 20); // present-adjust changes on the 77th call
    auto seen = fw_->seen();
    ASSERT_EQ(fw_->cmds(), (std::vector<int>{99}));
    // The fields are numbered from 0 to 77, hence 78 words. Field 0 lies in word 0 and field 77 in
    // word 77.
    auto w = window_words(seen[0], 78);
    EXPECT_EQ(w[0], 3);
    EXPECT_EQ(w[13], 50); // zone 1 x starts the polygons
    EXPECT_EQ(w[77], 20);
    // Six calls send the counting group; its seventh member waits.
    fw_->clear();
    for (int i = 0; i < 6; ++i)
        SetVaGroupField(VA_OC, i, 5);
    EXPECT_EQ(fw_->cmds(), (std::vector<int>{102}));
    // The counting group has members 0 to 6, so 7 is refused.
    EXPECT_EQ(SetVaGroupField(VA_OC, 7, 1), -1);
}

TEST_F(SysCtrl, SendAllVaGroupsFollowsItsOrder)
{
    // Both forms of command 100 share the window: read it as each arrives.
    // (The framework's thread reads memory the daemon's thread wrote; between
    // processes the queue orders that, which the race detector cannot see.)
    std::mutex mu;
    std::vector<std::vector<int32_t>> forms;
    // The old fake must be gone before the new one starts; otherwise both would take requests from
    // the same queue.
    fw_.reset();
    fw_ = std::make_unique<FakeMcfw>([&, this](MarloDrvMsg &m) {
        std::lock_guard<std::mutex> lock(mu);
#ifndef __SANITIZE_THREAD__
        if (m.body.cmd == 100)
            forms.push_back(window_words(m, 16));
#else
        (void)m;
#endif
        return true;
    });
    EXPECT_EQ(SendAllVaGroups(0), 0);
    // Command 100 appears twice: first with the event list, then, after 104, with the main form.
    EXPECT_EQ(fw_->cmds(), (std::vector<int>{99, 100, 101, 102, 103, 104, 100, 95, 96, 97, 98, 94}));
    EXPECT_EQ(words(fw_->seen()[11], 5), (std::vector<int32_t>{1, 0, 0, 0, 0}));
#ifndef __SANITIZE_THREAD__
    {
        std::lock_guard<std::mutex> lock(mu);
        ASSERT_EQ(forms.size(), 2u);
        // Words 3 and 10 tell the two forms apart: the event list has 0 and 1 there, the main form
        // 8 and 0.
        EXPECT_EQ(forms[0][10], 1); // event list: start month
        EXPECT_EQ(forms[0][3], 0);
        EXPECT_EQ(forms[1][3], 8); // main form
        EXPECT_EQ(forms[1][10], 0);
    }
#endif
    si_->dmva_config.dmva_main_ctdimdsmetatzoc = 32;
    fw_->clear();
    SendAllVaGroups(0);
    EXPECT_EQ(fw_->cmds().size(), 11u); // no main form above 31
}

TEST_F(SysCtrl, SevenStagedCallsAddARule)
{
    // The label takes the place of field 2, so these are seven calls in all. The result stays 0
    // through the first six, and the seventh adds the rule and sets it to 1.
    SetVaRuleField(0, 1);     // type
    SetVaRuleField(1, 2);     // number
    SetVaRuleLabel("night", 5);
    SetVaRuleField(3, 1);     // start day 2
    SetVaRuleField(4, 2200);
    SetVaRuleField(5, 1);     // end day 2
    EXPECT_EQ(si_->dmva_sch_result, 0);
    SetVaRuleField(6, 2300);
    EXPECT_EQ(si_->dmva_sch_result, 1);
    EXPECT_STREQ(si_->dmva_rule[0].label, "night");
    // Days are staged from 0 but kept from 1: the 1 given above is stored as 2.
    EXPECT_EQ(si_->dmva_rule[0].start_day, 2);
    EXPECT_EQ(si_->dmva_rule[0].type, 1);
    // The 5 is the length of the name. A successful delete returns 0 and leaves 7 in the result
    // field.
    EXPECT_EQ(DelVaRule("night", 5), 0);
    EXPECT_EQ(si_->dmva_sch_result, 7);
}

} // namespace
