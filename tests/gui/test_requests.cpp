// MsgThread's requests against a fake recorderd: the command and bytes of
// each Send_Event, what is stored from the answers, and refusals.
#include "bounded_call.h"
#include "gui_fixture.h"
#include "msgthread.h"
#include "mainwindow.h"

#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

class RequestTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        server_ = std::make_unique<FakeRecorderd>();
        thread_ = std::make_unique<MsgThread>();
        server_->set_handler(acknowledge());
    }
    void TearDown() override
    {
        thread_.reset();
        // The handlers reach the server through server_: none runs once it is reset.
        server_->set_handler(nullptr);
        server_.reset();
        SysDrvClose();
        GuiTest::TearDown();
    }
    // The request the event made: its command and first int.
    int lastCmd() { return server_->last().msg.body.cmd; }
    int lastWord()
    {
        int v;
        memcpy(&v, server_->last().msg.body.data, 4);
        return v;
    }

    std::unique_ptr<FakeRecorderd> server_;
    std::unique_ptr<MsgThread> thread_;
};

TEST_F(RequestTest, PlainRequestsSendTheirCommandAndValue)
{
    struct Case {
        Send_Event evt;
        int arg, cmd, sent;
    } cases[] = {
        {SEND_SET_RECMODE, REC_START, 671, 1},
        {SEND_SET_RECMODE, REC_STOP, 672, 0},
        {SEND_SET_GLEVEL, 1, 656, 4},
        {SEND_SET_VOLUME, 3, 654, 4},
        {SEND_SET_PARKING, 1, 667, 1},
        {SEND_SET_MIC, 1, 683, 1},
        {SEND_ZV_PAUSE_VIDEO, 1, 676, 1},
        {SEND_ZV_CLOSE_VIDEO, 1, 679, 1},
        {SEND_ZV_PLAY_TOUCH_SOUND, 1, 709, 1},
        {SEND_ZV_EXECUTE_LCD_BRIGHT, 2, 714, 2},
        {SEND_ZV_EXECUTE_LCD_ONOFF, 1, 718, 1},
        {SEND_ZV_SET_SYNC, 0, 720, 0},
        {SEND_ZV_SAVE_VOLT_CORRECTION, -3, 721, -3},
        {SEND_ZV_SAVE_LAST_PREVIEW, 5, 723, 5},
        {SEND_ZV_WIFI_CMD, 1, 726, 1},
        {SEND_ZV_SCREEN_CAL, 4, 727, 4},
        {SEND_ZV_REQ_ADAS_GSENSOR_CAL, 0, 729, 0},
        {SEND_ZV_GO_FORMAT, 4, 707, 4},
    };
    for (const Case &c : cases) {
        thread_->sendEvent(c.evt, c.arg, QString());
        EXPECT_EQ(lastCmd(), c.cmd) << "event " << c.evt;
        EXPECT_EQ(lastWord(), c.sent) << "event " << c.evt;
    }
}

// Requests still waiting when the request thread stops, and requests posted
// after it, are never applied: they no longer count as outstanding.
TEST_F(RequestTest, RequestsDroppedAtTheStopAreNotOutstanding)
{
    HeldDaemon daemon(*server_);
    int applied = 0;
    for (int i = 0; i < 3; i++)
        thread_->post(SEND_ZV_SET_SYNC, 0, QString(), [&applied](int) { applied++; });
    std::thread release([&daemon] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        daemon.answer();
    });
    thread_->stopRequests();
    release.join();
    thread_->post(SEND_ZV_SET_SYNC, 0, QString(), [&applied](int) { applied++; });
    EXPECT_TRUE(pumpUntil([&] { return thread_->requestsIdle(); }, 3000));
    EXPECT_LE(applied, 1) << "only the one under way at the stop";
}

// A request waited for behind one the daemon holds is handed back unsent at
// the stop, without waiting for the held one to come back.
TEST_F(RequestTest, ACallWaitingBehindAHeldRequestIsReleasedUnsentAtTheStop)
{
    HeldDaemon daemon(*server_);
    thread_->post(SEND_ZV_SET_SYNC, 0, QString());
    ASSERT_TRUE(pumpUntil([&] { return daemon.arrived() == 1; })) << "the post is under way";
    std::atomic<bool> asking{false};
    std::thread stopper([&] {
        for (int i = 0; i < 300 && !asking; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Time for the call to queue behind the held post.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        thread_->stopRequests(); // back once the held exchange is
    });
    std::optional<int> result = call_within<int>(scaled_ms(5000), [this, &asking] {
        asking = true;
        return thread_->sendEvent(SEND_ZV_SET_SYNC, 1, QString());
    });
    daemon.answer();
    stopper.join();
    EXPECT_EQ(result, std::optional<int>(-1)) << "released while the daemon still held the post";
    EXPECT_EQ(server_->count(), 1u) << "the waiting call is never sent";
    if (!result)
        (void)thread_.release(); // the stuck caller still waits on the worker
}

TEST_F(RequestTest, EventsWithoutARequestSendNothing)
{
    for (Send_Event e : {SEND_SWITCH_VIEW, SEND_PLAY_AUDIO, SEND_SET_VOLTAGE, SEND_MAX})
        thread_->sendEvent(e, 1, QString());
    EXPECT_EQ(server_->count(), 0u);
}

TEST_F(RequestTest, GetsStoreTheAnswerAndZerosOnFailure)
{
    SysInitStruct sys{};
    sys.SD = 1;
    sys.Model_ID = 28;
    server_->set_handler(answer(*server_, std::string((char *)&sys, sizeof sys)));
    thread_->sendEvent(SEND_ZV_GET_SYSTEM_INITIAL, 0, QString());
    EXPECT_EQ(lastCmd(), 715);
    EXPECT_EQ(zvSysInit.SD, 1);
    EXPECT_EQ(zvSysInit.Model_ID, 18) << "model 28 is shown as 18";
    EXPECT_EQ(thread_->initOK, 1);

    CONFIG_DATA cfg{};
    cfg.time_gmt = 21;
    server_->set_handler(answer(*server_, std::string((char *)&cfg, sizeof cfg)));
    thread_->sendEvent(SEND_ZV_GET_SETUPCONFIG, 0, QString());
    EXPECT_EQ(lastCmd(), 708);
    EXPECT_EQ(zvSetupConfig.time_gmt, 21u);
    EXPECT_EQ(zvSetupConfig_ORI.time_gmt, 21u);

    gAccStatus = 1;
    server_->set_handler(refuse());
    thread_->sendEvent(SEND_ZV_GET_ACC_STATUS, 0, QString());
    EXPECT_EQ(lastCmd(), 722);
    EXPECT_EQ(gAccStatus, 0) << "a failed poll leaves zeros";
}

TEST_F(RequestTest, RefusedTyreRequestMeansNoDataNotZeroReadings)
{
    server_->set_handler(refuse());
    thread_->sendEvent(SEND_ZV_GET_TPMS_INFO, 0, QString());
    EXPECT_EQ(lastCmd(), 717);
    for (int w = 0; w < 4; w++) {
        EXPECT_EQ(gTPMSinfo.data_update[w], 255) << w;
        EXPECT_EQ(gTPMSinfo.tire_temp[w], 255) << w;
        EXPECT_EQ(gTPMSinfo.tire_pressure[w], 255.0f) << w;
    }
    gTpmsDataUI t{};
    t.tire_pressure[2] = 33.5f;
    server_->set_handler(answer(*server_, std::string((char *)&t, sizeof t)));
    // Asked again once the back-off of the refused poll has passed.
    ASSERT_TRUE(pumpUntil([&] { return thread_->sendEvent(SEND_ZV_GET_TPMS_INFO, 0, QString()) >= 0; },
                          3 * GUI_POLL_BACKOFF_MS));
    EXPECT_EQ(gTPMSinfo.data_update[0], 0);
    EXPECT_EQ(gTPMSinfo.tire_pressure[2], 33.5f);
}

TEST_F(RequestTest, LayoutAndDeletionChecksReadTheirWordBack)
{
    server_->set_handler([this](SYSTEM_MSG_BUF &m) {
        int v = 0;
        server_->put_reply(m, std::string((char *)&v, 4), FakeRecorderd::WINDOW);
        return true;
    });
    PreviewStatus = 4;
    thread_->sendEvent(SEND_ZV_PREVIEW_STATUS, 3, QString());
    EXPECT_EQ(lastCmd(), 705);
    EXPECT_EQ(PreviewStatus, 0) << "the layout recorderd applied";

    server_->set_handler(refuse());
    thread_->sendEvent(SEND_ZV_PREVIEW_STATUS, 5, QString());
    EXPECT_EQ(PreviewStatus, 0) << "a refused change keeps the layout in force";

    KsResult = 7;
    thread_->sendEvent(SEND_ZV_CHECK_DetectDeletionFile, 9, QString());
    EXPECT_EQ(lastCmd(), 725);
    EXPECT_EQ(KsResult, -1) << "a check that cannot be made";
}

TEST_F(RequestTest, PathsGoWholeOrNotAtAll)
{
    QString clip = "/mnt/mmc/EventMovie/event_20261217_230000_F.avi";
    thread_->sendEvent(SEND_OPEN_VIDEO, 0, clip);
    EXPECT_EQ(lastCmd(), 673);
    EXPECT_EQ(server_->last().window.substr(0, clip.size() + 1), clip.toStdString() + '\0');
    EXPECT_EQ(server_->last().msg.body.length, 50);

    size_t before = server_->count();
    thread_->sendEvent(SEND_PLAY_VIDEO, 0, QString(50, 'a'));      // one too long
    thread_->sendEvent(SEND_PLAY_VIDEO, 0, QString::fromUtf8("/mnt/mmc/\xEC\x98\x81.avi")); // not Latin-1
    EXPECT_EQ(server_->count(), before);
    thread_->sendEvent(SEND_PLAY_VIDEO, 0, QString(49, 'a'));
    EXPECT_EQ(server_->count(), before + 1);

    KsResult = 0;
    thread_->sendEvent(SEND_ZV_CHECK_IntegrityFile, 0, QString(70, 'b'));
    EXPECT_EQ(server_->count(), before + 1);
    EXPECT_EQ(KsResult, -5);
}

TEST_F(RequestTest, IntegrityCheckTakesTheResultOrMinusFive)
{
    server_->set_handler([this](SYSTEM_MSG_BUF &m) {
        _Integrity_MsgBuf rec;
        memcpy(&rec, server_->area_base() + FakeRecorderd::window_of(m.body.src), sizeof rec);
        rec.result = 2;
        server_->put_reply(m, std::string((char *)&rec, sizeof rec), FakeRecorderd::WINDOW);
        return true;
    });
    thread_->sendEvent(SEND_ZV_CHECK_IntegrityFile, 0, "/mnt/mmc/AlwaysMovie/alwa_20261217_230000_F.avi");
    EXPECT_EQ(lastCmd(), 724);
    EXPECT_EQ(KsResult, 2);
    server_->set_handler(acknowledge()); // no data back
    thread_->sendEvent(SEND_ZV_CHECK_IntegrityFile, 0, "/mnt/mmc/x.avi");
    EXPECT_EQ(KsResult, -5);
}

TEST_F(RequestTest, TimeAndZoneAndSettingsTravelAsRecords)
{
    gZvSetTime = Date_Config{2027, 3, 4, 0, 13, 14, 15, };
    thread_->sendEvent(SEND_ZV_SET_SYSTEM_TIME, 0, QString());
    EXPECT_EQ(lastCmd(), 710);
    time_t t = (time_t)lastWord();
    struct tm lt;
    localtime_r(&t, &lt);
    EXPECT_EQ(lt.tm_year + 1900, 2027);
    EXPECT_EQ(lt.tm_mday, 4);
    EXPECT_EQ(lt.tm_hour, 13);
    EXPECT_EQ(lt.tm_sec, 15);

    gZvSetGmt = GpsZvGMTStruct{28, 1};
    thread_->sendEvent(SEND_ZV_SET_GMT, 0, QString());
    EXPECT_EQ(lastCmd(), 711);
    GpsZvGMTStruct g;
    memcpy(&g, server_->last().msg.body.data, sizeof g);
    EXPECT_EQ(g.gmt, 28);
    EXPECT_EQ(g.summer, 1u);

    server_->set_handler(answer(*server_, std::string(sizeof(CONFIG_DATA), '\0')));
    thread_->sendEvent(SEND_ZV_GET_SETUPCONFIG, 0, QString()); // the record is known first
    zvSetupConfig.lcd_brightness = 3;
    thread_->sendEvent(SEND_ZV_SAVE_SETUP_CONFIG, 0, QString());
    EXPECT_EQ(lastCmd(), 712);
    EXPECT_EQ(server_->last().msg.body.length, (int)sizeof(CONFIG_DATA));
}

TEST_F(RequestTest, AFailedFormatStartReportsFailure)
{
    QSignalSpy spy(thread_.get(), &MsgThread::msgEvent);
    server_->set_handler(refuse());
    thread_->sendEvent(SEND_RUN_SD_FORMAT, 0, QString());
    EXPECT_EQ(lastCmd(), 664);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), RECV_FORMAT_FAIL);
    thread_->timFormat->stop();
}

} // namespace

namespace {

TEST_F(RequestTest, AnUnansweredRequestFailsAndItsLateReplyIsNotTakenByTheNext)
{
    thread_.reset();
    server_ = std::make_unique<FakeRecorderd>(false); // holds the queue, answers later
    FakeRecorderd *srv = server_.get();
    server_->set_handler([srv](SYSTEM_MSG_BUF &m) {
        int v;
        memcpy(&v, m.body.data, 4);
        srv->put_reply(m, std::string((char *)&v, 4), FakeRecorderd::WINDOW);
        return true;
    });
    thread_ = std::make_unique<MsgThread>();
    int previous = SysDrvSetReplyTimeout(150);
    EXPECT_EQ(previous, GUI_REPLY_TIMEOUT_MS);
    PreviewStatus = 2;
    thread_->sendEvent(SEND_ZV_PREVIEW_STATUS, 5, QString());
    EXPECT_EQ(PreviewStatus, 2) << "no answer: the layout in force stays";
    server_->start();
    thread_->sendEvent(SEND_ZV_PREVIEW_STATUS, 1, QString());
    EXPECT_EQ(PreviewStatus, 1) << "the answer of this request, not the late one";
}

// The screens poll every 300 ms from the GUI thread: a poll may hold it for
// the short poll bound only, and a daemon that does not answer is not asked
// again before the back-off, while the screens keep its last values as stale.
TEST_F(RequestTest, PollsWaitShortlyAndKeepTheLastValuesAsStale)
{
    struct Poll {
        Send_Event evt;
        int cmd;
    } polls[] = {{SEND_ZV_GET_PREVIEW_INFO, 706}, {SEND_ZV_GET_OBD_INFO, 716}, {SEND_ZV_GET_TPMS_INFO, 717}};
    std::atomic<int> during{0};
    _LCD_GPS_DATA g{};
    g.gps_speed = 57;
    g.adc_value = 126;
    server_->set_handler([&](SYSTEM_MSG_BUF &m) {
        int v = SysDrvSetReplyTimeout(0);
        SysDrvSetReplyTimeout(v);
        during = v;
        if (m.body.cmd == 706)
            server_->put_reply(m, std::string((char *)&g, sizeof g), FakeRecorderd::WINDOW);
        return true;
    });
    for (const Poll &p : polls) {
        during = 0;
        EXPECT_GE(thread_->sendEvent(p.evt, 0, QString()), 0) << p.cmd;
        EXPECT_EQ(lastCmd(), p.cmd);
        EXPECT_EQ(during.load(), (int)GUI_POLL_REPLY_TIMEOUT_MS) << p.cmd;
        EXPECT_FALSE(thread_->pollStale(p.evt)) << p.cmd;
    }
    // So does the touch sound, which every tap asks for.
    thread_->sendEvent(SEND_ZV_PLAY_TOUCH_SOUND, 1, QString());
    EXPECT_EQ(lastCmd(), 709);
    EXPECT_EQ(during.load(), (int)GUI_POLL_REPLY_TIMEOUT_MS);
    EXPECT_EQ(SysDrvSetReplyTimeout(GUI_REPLY_TIMEOUT_MS), GUI_REPLY_TIMEOUT_MS) << "restored after each";
    ASSERT_EQ(gGpsinfo.gps_speed, 57);

    // A daemon that stops answering: the poll gives up, the values stay.
    {
        size_t asked = server_->count();
        HeldDaemon daemon(*server_, [](SYSTEM_MSG_BUF &) { return false; });
        EXPECT_LT(thread_->sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString()), 0);
        EXPECT_EQ(daemon.answered(), 0) << "a silent daemon holds the caller for the short bound only";
        daemon.answer();
        EXPECT_EQ(server_->count(), asked + 1);
        EXPECT_TRUE(thread_->pollStale(SEND_ZV_GET_PREVIEW_INFO));
        EXPECT_EQ(gGpsinfo.gps_speed, 57) << "the last answer, not zeros";
        EXPECT_EQ(gGpsinfo.adc_value, 126);
        EXPECT_FALSE(thread_->pollStale(SEND_ZV_GET_OBD_INFO)) << "each poll has its own state";
        for (int i = 0; i < 3; i++)
            thread_->sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString());
        EXPECT_EQ(server_->count(), asked + 1) << "not asked again within the back-off";
        // The touch sound backs off the same way: taps on a silent daemon cost
        // one short wait, not one each.
        asked = server_->count();
        for (int i = 0; i < 3; i++)
            thread_->sendEvent(SEND_ZV_PLAY_TOUCH_SOUND, 1, QString());
        EXPECT_EQ(server_->count(), asked + 1);
    }

    // Answering again: after the back-off the next poll is fresh.
    g.gps_speed = 61;
    server_->set_handler([&](SYSTEM_MSG_BUF &m) {
        server_->put_reply(m, std::string((char *)&g, sizeof g), FakeRecorderd::WINDOW);
        return true;
    });
    ASSERT_TRUE(pumpUntil(
        [&] {
            thread_->sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString());
            return !thread_->pollStale(SEND_ZV_GET_PREVIEW_INFO);
        },
        3 * GUI_POLL_BACKOFF_MS));
    EXPECT_EQ(gGpsinfo.gps_speed, 61);
}

TEST_F(RequestTest, FormattingIsWaitedForLonger)
{
    std::atomic<int> during{0};
    server_->set_handler([&during](SYSTEM_MSG_BUF &) {
        int v = SysDrvSetReplyTimeout(0); // read the client's limit while it waits
        SysDrvSetReplyTimeout(v);
        during = v;
        return true;
    });
    thread_->sendEvent(SEND_ZV_GO_FORMAT, 1, QString());
    EXPECT_EQ(during.load(), GUI_FORMAT_REPLY_TIMEOUT_MS);
    EXPECT_EQ(SysDrvSetReplyTimeout(GUI_REPLY_TIMEOUT_MS), GUI_REPLY_TIMEOUT_MS);
}

// A start-up request waits under its own bound while the request thread
// serves a poll posted before it under the poll's: neither runs under the
// other's, and the client's limit is its own again after both.
TEST_F(RequestTest, AStartUpRequestsBoundIsItsOwnWhileAPollIsServed)
{
    std::mutex lock;
    std::map<int, int> bound; // command -> the client's limit while it waits
    std::atomic<bool> polled{false};
    server_->set_handler([&](SYSTEM_MSG_BUF &m) {
        int v = SysDrvSetReplyTimeout(0);
        SysDrvSetReplyTimeout(v);
        {
            std::lock_guard<std::mutex> hold(lock);
            bound[m.body.cmd] = v;
        }
        if (m.body.cmd == 706) { // answered within the poll's bound, not at once
            polled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    });
    thread_->post(SEND_ZV_GET_PREVIEW_INFO, 0, QString());
    ASSERT_TRUE(pumpUntil([&] { return polled.load(); }));
    thread_->sendEventWithin(GUI_STARTUP_REPLY_TIMEOUT_MS, SEND_ZV_GET_SYSTEM_INITIAL, 0, QString());
    ASSERT_TRUE(pumpUntil([&] { return thread_->requestsIdle(); }));
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(bound[706], GUI_POLL_REPLY_TIMEOUT_MS);
        EXPECT_EQ(bound[715], GUI_STARTUP_REPLY_TIMEOUT_MS);
    }
    EXPECT_EQ(SysDrvSetReplyTimeout(GUI_REPLY_TIMEOUT_MS), GUI_REPLY_TIMEOUT_MS);
}

} // namespace
