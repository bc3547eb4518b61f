// MsgThread's receive half against a fake sender: what each notice stores,
// which events it emits, which notices are answered, and bad notices.
#include "gui_fixture.h"
#include "msgthread.h"

#include <QSignalSpy>
#include <memory>
#include <vector>

namespace {

// Sends notices through a fake sender's queue and shared window to a live receiving thread, then
// compares the emitted signal codes and the globals the thread filled. Most tests go through
// events(), which sends the notice, sends a marker behind it, pumps the event loop until the
// marker's value shows up, and returns what the spy recorded in between. The globals outlive each
// test, so SetUp resets the ones that many checks start from. The sender is created before the
// thread and destroyed after it.
class NoticeTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        sender_ = std::make_unique<FakeNoticeSender>();
        thread_ = std::make_unique<MsgThread>();
        spy_ = std::make_unique<QSignalSpy>(thread_.get(), &MsgThread::msgEvent);
        ZvRec = ZvRecState_Config();
        ZvOnGPS = GUI_ONGPS_MSG();
        // A non-zero colour gives the FCWS 0 case something to preserve; starting from 0, a wrong
        // overwrite would go unnoticed.
        g_FCWS_color = 1;
        gStatusRec = 0;
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the spy goes before the thread whose signal it records, and the
        // thread before the sender whose queue it reads.
        spy_.reset();
        thread_.reset();
        sender_.reset();
        SysDrvClose();
        GuiTest::TearDown();
    }
    // Sends a notice and a marker after it; the events the first one gave.
    std::vector<int> events(int cmd, const void *payload, int length)
    {
        // Drops signals left by earlier calls, so that the result belongs to this notice alone.
        spy_->clear();
        sender_->send(cmd, payload, length);
        // The marker's payload lies elsewhere in the window, so that it
        // cannot overwrite the notice's before it is read.
        int mark = 1234567;
        // Both notices pass through one queue in order, so once the marker's value is visible the
        // notice ahead of it has been dealt with, even if it emitted nothing.
        sender_->sendInt(GUI_ZV_SYSEM_ERROR, mark, GUI_ACK_NO, 0x5000);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(pumpUntil([&] { return zvSystemError == mark; }));
        std::vector<int> out;
        for (const QList<QVariant> &args : *spy_)
            out.push_back(args.at(0).toInt());
        // The marker emits an event of its own, which is taken off the end: a recorded
        // {RECV_REC_STATUS, RECV_ZV_SYSTEM_ERROR} is returned as {RECV_REC_STATUS}.
        if (!out.empty() && out.back() == RECV_ZV_SYSTEM_ERROR)
            out.pop_back();
        // Every call uses the same marker value, so without this reset the next call's wait would
        // succeed at once, before its notice was handled.
        zvSystemError = 0;
        return out;
    }
    std::vector<int> eventsInt(int cmd, int v) { return events(cmd, &v, 4); }

    std::unique_ptr<FakeNoticeSender> sender_;
    std::unique_ptr<MsgThread> thread_;
    std::unique_ptr<QSignalSpy> spy_;
};

using Ev = std::vector<int>;

TEST_F(NoticeTest, OneWordNoticesStoreTheirValueAndEmitTheirEvents)
{
    // The rows run in order against one thread and one set of globals, so the checks after the
    // loop see the values left by the whole table. An empty list means that the notice must emit
    // nothing, as for the unknown state 99 or a command beyond GUI_MAX.
    struct Case {
        int cmd, value;
        Ev expect;
    } cases[] = {
        {GUI_SD_FORMAT_STATE, 0, {RECV_FORMAT_FAIL}},
        {GUI_SD_FORMAT_STATE, 7, {RECV_FORMAT_SUCCESS}},
        {GUI_ZV_POWERDOWN, 3, {RECV_ZV_POWERDOWN}},
        {GUI_ZV_SYSTEM_STATE, Send_SD_Removed, {RECV_ZV_SD_REMOVED}},
        {GUI_ZV_SYSTEM_STATE, Send_SCREEN_CAL, {RECV_ZV_SCREEN_CAL}},
        {GUI_ZV_SYSTEM_STATE, Send_KEY_SPK_UP, {}},
        {GUI_ZV_SYSTEM_STATE, Send_KEY_LCD_DN, {}},
        {GUI_ZV_SYSTEM_STATE, 99, {}},
        {GUI_ZV_FWDOWN_STATUS, 3, {RECV_ZV_FWUPDATE_FAILED}},
        {GUI_ZV_FWDOWN_STATUS, 4, {}},
        {GUI_ZV_FCWS_STATE, 0, {RECV_ZV_FCWS_OFF}},
        {GUI_ZV_ONGPS_DISTANCE, 250, {RECV_ZV_PREVIEW_REFRESH}},
        {GUI_ZV_SET_LCDOFF, 1, {RECV_ZV_LCDOFF}},
        {GUI_ZV_GPS_CONDITION, 0, {}},
        {GUI_ZV_GOTO_TSCAL, 1, {RECV_ZV_GOTO_TSCAL}},
        {GUI_CBB_STATE, 5, {}},
        {GUI_MAX + 10, 5, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eventsInt(c.cmd, c.value), c.expect) << "cmd " << c.cmd << " value " << c.value;
    EXPECT_EQ(g_FCWS_color, 1) << "FCWS 0 keeps the colour";
    EXPECT_EQ(ZvOnGPS.distance, 250);
    EXPECT_EQ(gLcdOff, 1);
    EXPECT_EQ(gGPSInserted, 0);
    // SetUp does not reset this global, so the 0 stored by the GPS row is undone here for the
    // tests that follow.
    gGPSInserted = 1;
}

TEST_F(NoticeTest, RearCameraNoticesWaitForTheSystemInitialRecord)
{
    EXPECT_EQ(eventsInt(GUI_ZV_SYSTEM_STATE, Send_RearCamInsert), Ev{});
    // The same notice is sent before and after this flag is set, so the flag alone accounts for
    // the difference in events.
    thread_->initOK = 1;
    EXPECT_EQ(eventsInt(GUI_ZV_SYSTEM_STATE, Send_RearCamInsert), Ev{RECV_ZV_REARCAM_INSERT});
    EXPECT_EQ(eventsInt(GUI_ZV_SYSTEM_STATE, Send_RearCamRemoved), Ev{RECV_ZV_REARCAM_REMOVED});
}

TEST_F(NoticeTest, EventRecordingsOfAParkingPeriodAreCountedUpTo300)
{
    EXPECT_EQ(eventsInt(GUI_REC_TYPE, Rec_Event), Ev{RECV_REC_STATUS});
    EXPECT_EQ(ZvRec.cntEvent, 0) << "driving: no event time kept";
    ZvRec.Mode = 1;
    // Starts one below the limit: the next event takes index 299 and brings the count to 300, and
    // the one after it must leave the count there.
    ZvRec.cntEvent = 299;
    eventsInt(GUI_REC_TYPE, Rec_Event);
    EXPECT_EQ(ZvRec.cntEvent, 300);
    EXPECT_NEAR((double)ZvRec.bufEvent[299], (double)time(nullptr), 5.0);
    eventsInt(GUI_REC_TYPE, Rec_Event);
    EXPECT_EQ(ZvRec.cntEvent, 300);
    EXPECT_EQ(gStatusRec, Rec_Event);
}

TEST_F(NoticeTest, EndOfParkingKeepsWholeSecondsAndLocalDate)
{
    ZvRec.Mode = 1;
    ZvRecStateStruct st{};
    st.Mode = 0;
    time_t start = 1797500000;
    // The notice carries milliseconds. The extra 999 must be cut off, not rounded up to the next
    // second, and the cast before the multiplication keeps the product in 64 bits.
    st.Parking_StartTime = (int64_t)start * 1000 + 999;
    st.Parking_StopTime = (int64_t)(start + 3600) * 1000;
    st.Parking_EvtNum = 4;
    st.Parking_MotNum = 9;
    st.En_AutoFormat = 1;
    EXPECT_EQ(events(GUI_ZV_REC_MODE, &st, sizeof st), Ev{RECV_ZV_REC_MODE_DRIVING});
    struct tm lt;
    // The expected date goes through the same local time zone as the stored one, so the check
    // holds in any zone. tm_year counts from 1900.
    localtime_r(&start, &lt);
    EXPECT_EQ(ZvRec.Mode, 0);
    EXPECT_EQ(ZvRec.Start_Parking, start);
    EXPECT_EQ(ZvRec.End_Parking, start + 3600);
    EXPECT_EQ(ZvRec.Parking_StartTime.Year, lt.tm_year + 1900);
    EXPECT_EQ(ZvRec.Parking_StartTime.Second, lt.tm_sec);
    EXPECT_EQ(ZvRec.Parking_EvtNum, 4);
    EXPECT_EQ(ZvRec.Parking_MotNum, 9);
    EXPECT_EQ(ZvRec.En_AutoFormat, 1);

    // A non-zero count shows that entering parking clears it.
    ZvRec.cntEvent = 5;
    st.Mode = 1;
    EXPECT_EQ(events(GUI_ZV_REC_MODE, &st, sizeof st), Ev{RECV_ZV_REC_MODE_PARKING});
    EXPECT_EQ(ZvRec.Mode, 1);
    EXPECT_EQ(ZvRec.cntEvent, 0);
    // A mode that is neither 0 nor 1 emits nothing and leaves the parking mode in place.
    st.Mode = 2;
    EXPECT_EQ(events(GUI_ZV_REC_MODE, &st, sizeof st), Ev{});
    EXPECT_EQ(ZvRec.Mode, 1);
}

TEST_F(NoticeTest, RecordNoticesFillTheirGlobals)
{
    tagGuiPlayBackNotification pb{5000, 1200, GUI_PLAY_STATE_RUNNNIG, 0};
    EXPECT_EQ(events(GUI_PLAYBACK_STATE, &pb, sizeof pb), Ev{RECV_PLAY_STATE_RUNNNIG});
    EXPECT_EQ(PlayerList.duration, 5000u);
    pb.state = GUI_PLAY_STATE_STOPPED;
    pb.error = GUI_PLAY_READ_FAIL;
    EXPECT_EQ(events(GUI_PLAYBACK_STATE, &pb, sizeof pb), Ev{RECV_PLAY_STATE_STOPPED});
    // The notice still carries 1200 in its second field, yet after a stop the current time equals
    // the duration, 5000.
    EXPECT_EQ(PlayerList.cur_time, 5000u);
    EXPECT_EQ(PlayerList.error, GUI_PLAY_READ_FAIL);

    GUI_ADAS_MSG adas{};
    adas.ldws_on = 1;
    adas.adas_icon_on = 1;
    EXPECT_EQ(events(GUI_ZV_ADAS_STATE, &adas, sizeof adas), (Ev{RECV_ZV_LDWS_ON, RECV_ZV_ADAS_ICON_ON}));
    // ldws_on stays 1 here, but switching the icon off must report LDWS off as well. The events
    // are compared in order, LDWS first.
    adas.adas_icon_on = 0;
    EXPECT_EQ(events(GUI_ZV_ADAS_STATE, &adas, sizeof adas), (Ev{RECV_ZV_LDWS_OFF, RECV_ZV_ADAS_ICON_OFF}));

    GUI_ONGPS_MSG gps{1, 7, 2, 80, 300};
    EXPECT_EQ(events(GUI_ZV_ONGPS, &gps, sizeof gps), Ev{RECV_ZV_ONGPS_ON});
    EXPECT_EQ(ZvOnGPS.limitspeed, 80);
    EXPECT_EQ(eventsInt(GUI_ZV_ONGPS_ONOFF, 2), Ev{RECV_ZV_ONGPS_ON}) << "2 keeps on";
    EXPECT_EQ(eventsInt(GUI_ZV_ONGPS_ONOFF, 0), Ev{RECV_ZV_ONGPS_OFF});

    CONFIG_DATA web{};
    web.Brightness1 = 7;
    web.time_gmt = 33;
    EXPECT_EQ(events(GUI_ZV_SET_SETUPCONFIG, &web, sizeof web), Ev{RECV_ZV_SET_SETUPCONFIG});
    EXPECT_EQ(zvSetupConfig_WEB.time_gmt, 33u);

    FWUpgradePrm fw{};
    fw.eFWNoti = FW_NOTI_PROG_INFO;
    memset(fw.target, 'A', sizeof fw.target); // no terminator in the notice
    fw.percent = 40;
    EXPECT_EQ(events(GUI_FW_NOTIFY, &fw, sizeof fw), Ev{RECV_ZV_FW_UPDATE_PROG_INFO});
    EXPECT_EQ(strlen(zvUpdate.target), sizeof zvUpdate.target - 1);
    EXPECT_EQ(zvUpdate.percent, 40);

    char ver[16];
    memset(ver, 'v', sizeof ver);
    events(GUI_ZV_ONGPS_VERSION, ver, sizeof ver);
    // All 16 bytes sent are letters, so the stored text keeps 15 of them and gives up the last
    // place to the terminator.
    EXPECT_EQ(strlen(onGPSInfoVer.ver), 15u) << "the text is terminated";
}

TEST_F(NoticeTest, PayloadsComeOnlyFromTheSendersWindowAndAtMostTheRecord)
{
    // A longer notice is read up to its record: the bytes after it are not.
    std::vector<char> big(600, 0);
    _TP2825_VIDEO_DATA tp{1, 2, 3, 4, 5};
    memcpy(big.data(), &tp, sizeof tp);
    // The filler differs from every field value, so a record read from the wrong place would show
    // in the sharpness check.
    memset(big.data() + sizeof tp, 0x7F, big.size() - sizeof tp);
    memset(&gTP2825Data, 0, sizeof gTP2825Data);
    EXPECT_EQ(events(GUI_ZV_READ_TP2825_DATA, big.data(), (int)big.size()), Ev{RECV_ZV_TP2825_REFRESH});
    EXPECT_EQ(gTP2825Data.sharpness, 5);

    // Outside the sender's window: dropped whole.
    gStatusRec = 0;
    spy_->clear();
    int v = 3;
    // Both places hold a valid 3, so a receiver that read either one would change gStatusRec from
    // 0 and fail the check below.
    memcpy(sender_->base() + 0x6000, &v, 4);
    memcpy(sender_->base() + 0x3000, &v, 4);
    sender_->sendRaw(GUI_REC_TYPE, 4, GUI_ACK_NO, GUI_RET_ERR, 3, 0x6000);
    // The first notice starts at 0x6000. This one starts inside at 0x3000, but its 0x3001 bytes
    // end at 0x6001, one byte past that same limit.
    sender_->sendRaw(GUI_REC_TYPE, 0x3001, GUI_ACK_NO, GUI_RET_ERR, 3, 0x3000);
    int mark = 42;
    sender_->sendInt(GUI_ZV_SYSEM_ERROR, mark, GUI_ACK_NO, 0x5000);
    ASSERT_TRUE(pumpUntil([&] { return zvSystemError == mark; }));
    EXPECT_EQ(gStatusRec, 0);
    // The single event is the marker's; the two dropped notices added none.
    EXPECT_EQ(spy_->count(), 1);
    zvSystemError = 0;
}

// A settings record cut short would replace the GUI's copies with a zero
// tail, and the next save would send it to the daemon: it is refused whole.
TEST_F(NoticeTest, AShortSettingsRecordIsRefused)
{
    CONFIG_DATA web{};
    web.time_gmt = 33;
    web.Brightness1 = 7;
    memset(&zvSetupConfig_WEB, 0, sizeof zvSetupConfig_WEB);
    zvSetupConfig_WEB.Brightness1 = 3;
    // The last length is one byte short of the record, which pins the limit exactly. The
    // full-length send below uses the same data, so only the length can explain the refusals.
    for (int length : {0, 4, 100, (int)sizeof web - 1})
        EXPECT_EQ(events(GUI_ZV_SET_SETUPCONFIG, &web, length), Ev{}) << length << " bytes";
    EXPECT_EQ(zvSetupConfig_WEB.Brightness1, 3u) << "the record held stays";
    EXPECT_EQ(events(GUI_ZV_SET_SETUPCONFIG, &web, sizeof web), Ev{RECV_ZV_SET_SETUPCONFIG});
    EXPECT_EQ(zvSetupConfig_WEB.Brightness1, 7u);
}

TEST_F(NoticeTest, OnlyNoticesThatAskAreAnswered)
{
    struct Case {
        int ack, ret;
        bool answered;
    } cases[] = {
        {GUI_ACK_YES, GUI_RET_ERR, true},
        {GUI_ACK_YES, GUI_RET_NORET, false},
        {GUI_ACK_NO, GUI_RET_ERR, false},
    };
    for (const Case &c : cases) {
        tagGuiPlayBackNotification pb{0, 0, GUI_PLAY_STATE_PAUSED, 0};
        sender_->send(GUI_PLAYBACK_STATE, &pb, sizeof pb, c.ack, c.ret);
        GUI_MSG_BUF r{};
        // Silence can only be shown by waiting, so the unanswered rows use a short 300 ms, while a
        // real reply gets up to 2 seconds.
        bool got = sender_->reply(&r, 3, c.answered ? 2000 : 300);
        EXPECT_EQ(got, c.answered) << "ack " << c.ack << " ret " << c.ret;
        if (got) {
            EXPECT_EQ(r.des, 3);
            EXPECT_EQ(r.body.src, 1);
            EXPECT_EQ(r.body.cmd, GUI_PLAYBACK_STATE);
            EXPECT_EQ(r.body.ret, c.ret);
        }
    }
}

TEST_F(NoticeTest, AStopNoticeEndsTheLoopUnhandled)
{
    int v = 2;
    // The notice asks for an answer and carries the value 2, so an unchanged gStatusRec and a
    // missing reply together show that it was not processed.
    sender_->send(GUI_REC_TYPE, &v, 4, GUI_ACK_YES, GUI_RET_ERR, 1, 0x3000);
    ASSERT_TRUE(pumpUntil([&] { return !thread_->receiving(); }));
    EXPECT_TRUE(thread_->wait(2000));
    pumpFor(50);
    EXPECT_EQ(gStatusRec, 0);
    GUI_MSG_BUF r{};
    EXPECT_FALSE(sender_->reply(&r, 1, 100));
}

// Longer records than a notice at the head of the queue (more than the
// failures that end the loop) are dropped, and the notice behind them is
// handled.
TEST_F(NoticeTest, OversizeRecordsAreDroppedAndTheNextNoticeHandled)
{
    // System V messages start with a long type that is not counted in the size given to msgsnd. A
    // body 100 bytes over GuiMsgBody makes a plain msgrcv fail with E2BIG and leaves the message
    // at the head of the queue.
    struct {
        long type;
        char body[sizeof(GuiMsgBody) + 100];
    } big{GUI_MSG_TYPE_NOTICE, {}};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(msgsnd(sender_->queue(), &big, sizeof big.body, 0), 0);
    EXPECT_EQ(eventsInt(GUI_REC_TYPE, Rec_Event), Ev{RECV_REC_STATUS});
    EXPECT_EQ(gStatusRec, Rec_Event);
    EXPECT_TRUE(thread_->receiving());
}

TEST_F(NoticeTest, FourFailedReceivesInARowEndTheLoop)
{
    // Once the queue is removed, a waiting receive fails and so does every later one, which gives
    // the unbroken run of failures this test needs.
    msgctl(sender_->queue(), IPC_RMID, nullptr);
    EXPECT_TRUE(thread_->wait(3000));
    EXPECT_FALSE(thread_->receiving());
}

TEST_F(NoticeTest, FormatTimeoutReportsAFailureOnce)
{
    thread_->timFormat->setInterval(50);
    thread_->timFormat->start();
    spy_->clear();
    ASSERT_TRUE(pumpUntil([&] { return spy_->count() >= 1; }));
    // Three more intervals of 50 ms: a timer that kept repeating would raise the count above 1.
    pumpFor(150);
    EXPECT_EQ(spy_->count(), 1);
    EXPECT_EQ(spy_->at(0).at(0).toInt(), RECV_FORMAT_FAIL);
    EXPECT_FALSE(thread_->timFormat->isActive());
}

} // namespace
