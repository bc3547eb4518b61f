// The speed-camera alert thread: announcements, the enable filter, the
// hold-off counters, the database update from the card and the thread's
// life.
#include "board_fixture.h"
#include "ongps_fixture.h"

#include "cbb_globals.h"
#include "devices.h"
#include "onGPS_thr.h"
#include "phone_saves.h"
#include "zv_gps_thr.h"

#include "platform/board_path.h"

#include <unistd.h>

namespace {

// Each test gets its own context with the alerts set to all kinds, and the global counters put
// back to 0, since these outlive a test.
class Alerts : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        ctx_ = top_ctrl_context_init();
        ASSERT_NE(ctx_, nullptr);
        ctx_->p_sys_config->ongps_flag = 2;
        // The alert code also reaches the context through this global, so it has to point to the
        // same object.
        g_p_tarnel_cntxt = ctx_;
        g_onGpsFunc = 1;
        g_ongps_audio_ignore_count = 0;
        g_ongps_hide_count = 0;
        g_deleteToMode = 0;
    }
    void TearDown() override
    {
        // The order matters: the thread is stopped first, then the global pointer is cleared, and
        // only then is the context freed.
        onGPS_thread_stop();
        g_p_tarnel_cntxt = nullptr;
        top_ctrl_context_free(ctx_);
        BoardTest::TearDown();
    }
    void load(const std::vector<TestCamera> &cams)
    {
        write_camdb(bp("/mnt/nand/rp_cam.idb"), cams);
        ASSERT_EQ(InitializeLib(bp("/mnt/nand/rp_cam.idb").c_str()), 1);
        // Forgets the position of the drive before, or the first new fix would be taken as a jump
        // from there.
        ongps_clear_position();
    }
    // Drives north as the thread sees it; returns what was printed.
    std::string drive(double lat0, int steps, double kmh, double metres = 20)
    {
        testing::internal::CaptureStdout();
        for (int i = 0; i < steps; i++) {
            // Each fix lies the given metres north of the one before; dividing by the metres per
            // degree turns that into latitude. The course is 0, due north.
            std::string s = rmc(lat0 + i * metres / kTestMetresPerDegree, 127.1, kmh, 0);
            onGPS_handle_sentence(ctx_, &s[0]);
        }
        return testing::internal::GetCapturedStdout();
    }
    static int count(const std::string &text, const std::string &what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
    tarnel_t *ctx_ = nullptr;
};

TEST_F(Alerts, AnnouncementTable)
{
    // The last column tells whether the limit is spoken after the prompt. A prompt of -1 means
    // none is found: 1/5 is a known kind with an unknown sub code, while kind 8 is not known at
    // all.
    struct Case {
        int kind, sub, prompt;
        bool limit;
    } cases[] = {{1, 0, 48, true},   {1, 2, 52, true},  {1, 12, 49, true}, {1, 13, 50, true},  {1, 17, 63, false},
                 {1, 18, 57, false}, {2, 0, 56, false}, {3, 0, 64, true},  {4, 0, 58, false},  {4, 4, 59, false},
                 {5, 0, 63, false},  {6, 0, 60, false}, {6, 6, 60, false}, {7, 0, 53, true},   {46, 0, 62, false},
                 {48, 0, 54, true},  {49, 0, 61, false}, {50, 0, 65, false}, {99, 3, 0, false}, {1, 5, -1, false},
                 {8, 0, -1, false}};
    for (const Case &c : cases) {
        // Both start at the opposite of what many rows expect, so a value left unset shows up.
        bool limit = true, known = false;
        EXPECT_EQ(CameraPrompt(c.kind, c.sub, &limit, &known), c.prompt) << c.kind << "/" << c.sub;
        EXPECT_EQ(limit, c.limit) << c.kind << "/" << c.sub;
        EXPECT_EQ(known, c.kind != 8) << c.kind;
    }
}

TEST_F(Alerts, EnableFilter)
{
    // Flag 0 enables nothing, 1 only the listed kinds and 2 the others too: kind 5 is off with 1
    // and on with 2. Whether a kind warns of speed does not depend on the flag, as the first row
    // shows.
    struct Case {
        int flag, kind, sub;
        bool enabled, speed_warn;
    } cases[] = {{0, 1, 0, false, true},  {1, 1, 0, true, true},   {1, 5, 0, false, false},
                 {1, 50, 0, true, false}, {1, 99, 0, false, false}, {2, 5, 0, true, false},
                 {2, 99, 1, true, false}, {1, 48, 0, true, true},  {1, 2, 0, true, false}};
    for (const Case &c : cases) {
        ctx_->p_sys_config->ongps_flag = c.flag;
        EXPECT_EQ(IsAlertEnabled(c.kind, c.sub), c.enabled) << c.flag << " " << c.kind;
        EXPECT_EQ(IsSpeedWarnType(c.kind, c.sub), c.speed_warn) << c.kind;
    }
}

TEST_F(Alerts, CameraAheadOverTheLimit)
{
    load({camera_at(1, 0, 60, 37.4, 127.1, 300)});
    // Three fixes 20 m apart, starting about 55 m south of the camera, at 80 where 60 is allowed.
    std::string out = drive(37.3995, 3, 80);
    EXPECT_NE(out.find("GUIOnGPS_CTRL"), std::string::npos) << out;
    EXPECT_NE(out.find("::1 1 0 60 "), std::string::npos) << out;
    EXPECT_EQ(count(out, "AudioVoice_noDelay("), 2) << out; // the camera, then its limit
    EXPECT_GT(g_ongps_audio_ignore_count, 0);
    EXPECT_LE(g_ongps_audio_ignore_count, 96);
    // The speed-over prompt waits for the hold-off.
    out = drive(37.3995 + 60 / kTestMetresPerDegree, 2, 80);
    EXPECT_NE(out.find("Warning Alarm !!"), std::string::npos) << out;
    EXPECT_NE(out.find("g_ongps_audio_ignore_count=96"), std::string::npos) << out;
    // Cleared by hand in place of waiting for it to run down. The next warning is then spoken and
    // sets a hold-off of its own, 50.
    g_ongps_audio_ignore_count = 0;
    out = drive(37.3995 + 100 / kTestMetresPerDegree, 2, 80);
    EXPECT_NE(out.find("AudioVoice_noDelay(g_p_tarnel_cntxt, GPS_SPEEDOVER)"), std::string::npos) << out;
    EXPECT_EQ(g_ongps_audio_ignore_count, 50);
    // Past the camera: the display ends and the chime skips what is queued.
    out = drive(37.3995 + 140 / kTestMetresPerDegree, 12, 80);
    EXPECT_NE(out.find("LCDdisplay End nKindCode=1 nSubCode=0"), std::string::npos) << out;
    EXPECT_NE(out.find("on(0)"), std::string::npos) << out;
    EXPECT_NE(out.find("DingDongDaeng!!"), std::string::npos) << out;
    EXPECT_EQ(g_deleteToMode, GPS_RELEASE);
}

TEST_F(Alerts, SectionStartKeepsTheDisplay)
{
    load({camera_at(1, 12, 60, 37.4, 127.1, 100)});
    // Twelve fixes cover 220 m and so pass the camera. At 50 under a limit of 60 no speed warning
    // mixes into the output.
    std::string out = drive(37.3995, 12, 50);
    EXPECT_NE(out.find("DingDong and OverSpeed Area is started!!"), std::string::npos) << out;
    EXPECT_EQ(out.find("on(0)"), std::string::npos) << out;
    EXPECT_EQ(g_deleteToMode, GPS_SECTION_START);
    // Some 11 km further on, with no camera near, the limit of 60 from the section start still
    // applies.
    out = drive(37.5, 4, 80);
    EXPECT_NE(out.find("Warning Alarm !! : limit Speed = 60, curSpeed = 80"), std::string::npos) << out;
}

TEST_F(Alerts, ListedTypesOnlyHideOthers)
{
    // With flag 1, kind 5 is not among the listed kinds: the camera is still tracked and its end
    // still handled, but nothing is shown or spoken.
    ctx_->p_sys_config->ongps_flag = 1;
    load({camera_at(5, 0, 60, 37.4, 127.1, 100)});
    std::string out = drive(37.3995, 12, 50);
    EXPECT_EQ(out.find("GUIOnGPS_CTRL"), std::string::npos) << out;
    EXPECT_EQ(count(out, "AudioVoice_noDelay("), 0) << out;
    EXPECT_EQ(out.find("DingDong"), std::string::npos) << out;
    EXPECT_NE(out.find("LCDdisplay End nKindCode=5"), std::string::npos) << out; // the slot existed
    EXPECT_NE(out.find("on(0)"), std::string::npos) << out;
}

TEST_F(Alerts, KindWithoutDistanceIsHiddenLater)
{
    load({camera_at(3, 0, 60, 37.4, 127.1, 100)});
    // The last of the four fixes is 60 m on, just past the camera, and starts the countdown that
    // hides the display.
    drive(37.3995, 4, 50);
    EXPECT_EQ(g_ongps_hide_count, ONGPS_HIDE_PASSES);
}

TEST_F(Alerts, SwitchingAlertsOffClearsTheDisplay)
{
    load({camera_at(1, 0, 60, 37.4, 127.1, 300)});
    drive(37.3995, 3, 50);
    // Switched off while the camera is on display: a single further sentence has to clear it.
    ctx_->p_sys_config->ongps_flag = 0;
    std::string out = drive(37.3995 + 60 / kTestMetresPerDegree, 1, 50);
    EXPECT_NE(out.find("on(0)"), std::string::npos) << out;
}

// A phone's save replaces the live record while the alert thread reads the
// alert switch of each sentence (shown by ThreadSanitizer).
TEST_F(Alerts, APhoneSaveDuringTheAlertsMeetsNoSettingReadWithoutTheLock)
{
    load({camera_at(1, 0, 60, 37.4, 127.1, 300)});
    // Saves for as long as it lives, which is the whole drive below.
    PhoneSaves saves(ctx_->p_sys_config);
    drive(37.3995, 10, 50);
}

TEST_F(Alerts, DatabaseOnTheCardReplacesNand)
{
    write_camdb(bp("/mnt/nand/rp_cam.idb"), {camera_at(1, 0, 60, 37.4, 127.1, 300)}, -1, "OLD");
    EXPECT_EQ(onGPS_UpdateDB(0), -1); // nothing on the card
    // A truncated file is refused and the NAND copy kept.
    write_camdb(bp("/mnt/mmc/rp_cam.idb"), {camera_at(1, 0, 60, 37.4, 127.1, 300)}, 5, "BAD");
    EXPECT_EQ(onGPS_UpdateDB(0), -1);
    // A refused file stays on the card; only a successful update removes it, as checked further
    // down.
    EXPECT_EQ(access(bp("/mnt/mmc/rp_cam.idb").c_str(), F_OK), 0);
    write_file(bp("/mnt/mmc/rp_cam.idb"), "xx");
    EXPECT_EQ(onGPS_UpdateDB(0), -1);
    // Opened again to see which copy is in NAND, since the version is read from the loaded
    // database.
    ASSERT_EQ(InitializeLib(bp("/mnt/nand/rp_cam.idb").c_str()), 1);
    EXPECT_STREQ(GetDBVersion(), "OLD");
    write_camdb(bp("/mnt/mmc/rp_cam.idb"), {camera_at(1, 0, 60, 37.4, 127.1, 300)}, -1, "NEW");
    EXPECT_EQ(onGPS_UpdateDB(0), 0);
    EXPECT_NE(access(bp("/mnt/mmc/rp_cam.idb").c_str(), F_OK), 0);
    ASSERT_EQ(InitializeLib(bp("/mnt/nand/rp_cam.idb").c_str()), 1);
    EXPECT_STREQ(GetDBVersion(), "NEW");
    // With the function off even a new file is left alone and stays on the card.
    g_onGpsFunc = 0;
    write_camdb(bp("/mnt/mmc/rp_cam.idb"), {}, -1, "OFF");
    EXPECT_EQ(onGPS_UpdateDB(0), -1);
    EXPECT_EQ(access(bp("/mnt/mmc/rp_cam.idb").c_str(), F_OK), 0);
}

TEST_F(Alerts, ThreadHandlesPublishedSentencesAndStopsPromptly)
{
    g_onGpsFunc = 0;
    EXPECT_EQ(onGPS_thread_init(ctx_), -1);
    g_onGpsFunc = 1;
    write_camdb(bp("/mnt/nand/rp_cam.idb"), {camera_at(1, 0, 60, 37.4, 127.1, 300)});
    ASSERT_EQ(onGPS_thread_init(ctx_), 0);
    // The count is global, so only its growth shows that the thread handled a sentence.
    int before = GetFixCount();
    // Published again every 10 ms, for up to 2 s, because the thread may not be waiting yet when
    // the first one comes.
    for (int i = 0; i < 200 && GetFixCount() == before; i++) {
        std::string s = rmc(37.3, 127.1, 50, 0);
        {
            // Sentence and sequence number change under one lock, so the thread cannot see a new
            // number with the old text. The lock is released before the notify, so the woken
            // thread need not wait for it.
            std::lock_guard<std::mutex> lk(g_gps_pub.lock);
            snprintf(g_gps_pub.sentence, sizeof(g_gps_pub.sentence), "%s", s.c_str());
            g_gps_pub.seq++;
        }
        g_gps_pub.cond.notify_all();
        usleep(10000);
    }
    EXPECT_GT(GetFixCount(), before);
    // The thread waits with a time-out: quit ends it with no sentence coming.
    ctx_->quit = 1;
    onGPS_thread_stop();
    // Put back because TearDown stops the thread once more on the same context.
    ctx_->quit = 0;
}

} // namespace
