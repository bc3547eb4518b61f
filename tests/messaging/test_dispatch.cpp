// The system-message dispatcher and the GUI commands: which requests get a
// reply, with what, and which are refused without changing anything.
#include "msg_fixture.h"

#include "cbb_globals.h"
#include "devices.h"
#include "gui_cmd.h"
#include "sys_mon.h"
#include "sys_msg_records.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Passes requests to the dispatcher through serve() and checks the message it leaves behind, the
// shared area and the daemon's variables. Two tables carry the broad cases, first who gets a reply
// at all, then what the GUI commands answer. The tests after them follow single commands into the
// settings record, the stored play path and the process-wide flags. A refusal usually comes back
// as a reply of length -1, which is distinct from no reply.
struct DispatchCase {
    const char *what;
    int cmd;
    int src;
    bool reply;
    int reply_length; // the request sends length 4
    // When false, the field is expected to be still the 0 that req() left in it.
    bool shmid_set;
};

// Command and sender decide together: 633 from client 7 gets no reply, while the same id from 2
// comes back with its length 4. The 688 rows vary only the sender: 0, 1 and -5 get nothing, 11
// gets -1 because it has no window to put the answer in, and 7 gets its answer.
const DispatchCase kDispatch[] = {
    {"inert id is acknowledged as sent", 100, 8, true, 4, true},
    {"inert id next to a handled one", 266, 7, true, 4, true},
    {"id without handler from 7", 633, 7, false, 0, false},
    {"id without handler from 2 is acknowledged", 633, 2, true, 4, true},
    {"682 has no handler", 682, 7, false, 0, false},
    {"74 has no handler", 74, 7, false, 0, false},
    {"750 has no handler", 750, 8, false, 0, false},
    {"negative id", -3, 7, false, 0, false},
    {"failing handler", 717, 7, true, -1, false},
    {"request claiming the server's id", 688, 1, false, 0, false},
    {"negative sender", 688, -5, false, 0, false},
    {"sender 0 is served without reply", 688, 0, false, 0, false},
    {"window answer for a sender without window", 688, 11, true, -1, false},
    {"window answer", 688, 7, true, 4, true},
};

} // namespace

class DispatchTest : public MsgFixture {};

TEST_F(DispatchTest, RepliesByCommandFamilyAndSender)
{
    for (const DispatchCase &c : kDispatch) {
        SCOPED_TRACE(c.what);
        SYSTEM_MSG_BUF m = req(c.cmd, c.src, 4, 0x55);
        // The capture ends before the first assertion, so a failing row does not leave stdout
        // redirected.
        testing::internal::CaptureStdout();
        bool replied = serve(m);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(replied, c.reply);
        // This depends on the id alone: 633 from sender 2 prints the line too, although it is
        // acknowledged.
        if (c.cmd == 633 || c.cmd == 682 || c.cmd == 750 || c.cmd == 74 || c.cmd == -3) {
            EXPECT_NE(out.find("Unknown message. Quit"), std::string::npos);
        }
        if (!c.reply)
            continue;
        EXPECT_EQ(m.des, c.src);
        EXPECT_EQ(m.body.src, 1);
        EXPECT_EQ(m.body.length, c.reply_length);
        EXPECT_EQ(m.body.shmid, c.shmid_set ? shmid_ : 0);
        // An inert id is sent back with its payload untouched, so the 0x55 from the request is
        // still there.
        if (c.cmd == 100) {
            EXPECT_EQ(word(m), 0x55);
        }
    }
}

TEST_F(DispatchTest, WindowAnswerGoesIntoTheRequestersWindowOnly)
{
    for (int src : {7, 8}) {
        SCOPED_TRACE(src);
        // Taken anew for each client, so the second pass compares with an area that already holds
        // client 7's answer.
        std::vector<char> before = area(0, SHM_AREA_SIZE);
        SYSTEM_MSG_BUF m = req(SYS_MSG_ZV_GET_SETUP_CONFIG, src, sizeof(CONFIG_DATA));
        ASSERT_TRUE(serve(m));
        int off = src == 7 ? 0xF000 : 0x12000;
        EXPECT_EQ(m.body.offset, off);
        EXPECT_EQ(m.body.length, (int)sizeof(CONFIG_DATA));
        std::vector<char> after = area(0, SHM_AREA_SIZE);
        EXPECT_EQ(memcmp(after.data() + off, &cfg_, sizeof(cfg_)), 0);
        // The record travels in the message body as well as in the window.
        EXPECT_EQ(memcmp(m.body.data, &cfg_, sizeof(cfg_)), 0);
        // Nothing outside the requester's window changed.
        std::copy(before.begin() + off, before.begin() + off + SHM_WINDOW_SIZE, after.begin() + off);
        EXPECT_TRUE(before == after);
    }
    CONFIG_DATA got;
    // Read after client 8 was served, so it also shows that 7's copy outlived that request. The
    // temporary vector lives until the memcpy is done.
    memcpy(&got, area(0xF000, sizeof(got)).data(), sizeof(got));
    EXPECT_EQ(got.checksum, config_checksum(&got));
}

TEST_F(DispatchTest, QuitSetsTheFlagAndSendsNoReply)
{
    SYSTEM_MSG_BUF m = req(SYS_MSG_QUIT, 0, 0);
    EXPECT_FALSE(serve(m));
    EXPECT_EQ(IsSysQuit.load(), 1);
}

namespace {

struct AnswerCase {
    int cmd;
    int length;
    int32_t value;
    int reply_length;
    int32_t answer; // checked when reply_length is 4
};

// Length and value are both checked. The ACC status is answered at length 4 and refused at 8. For
// the deletion check, value 2 gives a valid reply whose answer is -1, while value 4 gives a reply
// length of -1; the two must not be confused. Rows such as length 7 or 3 come back with the length
// they were sent with.
const AnswerCase kAnswers[] = {
    {SYS_MSG_GET_TOTAL_DURATION, 4, 0, 4, 60000},
    {SYS_MSG_GET_SYSTEM_MODE, 4, 0, 4, 0},
    {SYS_MSG_ZV_GET_ACC_STATUS, 4, 0, 4, 1},
    {SYS_MSG_ZV_GET_ACC_STATUS, 8, 0, -1, 0},
    {SYS_MSG_ZV_KS_DetectDeletionFile, 4, 2, 4, -1},
    {SYS_MSG_ZV_KS_DetectDeletionFile, 4, 4, -1, 0},
    {SYS_MSG_ZV_GET_TPMS_INFO, 64, 0, -1, 0},
    {SYS_MSG_REQ_SNAPSHOT, 4, 0, -1, 0},
    {SYS_MSG_PLAY_VIDEO, 12, 0, -1, 0},
    {SYS_MSG_CONTROL_VIDEO, 4, 1, -1, 0},
    {643, 20, 0, -1, 0},
    {SYS_MSG_SET_SYSTEM_INFO, 7, 0, 7, 0},
    {SYS_MSG_RUN_SD_FORMAT, 3, 0, 3, 0},
    {SYS_MSG_ZV_SET_PREVIEW_STATUS, 4, 0, 4, 0},
    {SYS_MSG_ZV_GET_PREVIEW_INFO, 31, 0, -1, 0},
    {SYS_MSG_ZV_GET_SYSTEM_INITIAL, 87, 0, -1, 0},
    {SYS_MSG_READY_TO_START, 20, 0, -1, 0},
    {SYS_MSG_ZV_GET_SETUP_CONFIG, 4, 0, -1, 0},
};

} // namespace

TEST_F(DispatchTest, GuiCommandAnswers)
{
    for (const AnswerCase &c : kAnswers) {
        SCOPED_TRACE(c.cmd);
        // The length is traced too, since some commands stand in several rows.
        SCOPED_TRACE(c.length);
        SYSTEM_MSG_BUF m = req(c.cmd, 7, c.length, c.value);
        // A refusal is still a reply here: serve() returns true and the length carries the
        // failure.
        ASSERT_TRUE(serve(m));
        EXPECT_EQ(m.body.length, c.reply_length);
        if (c.reply_length == 4) {
            EXPECT_EQ(word(m), c.answer);
        }
    }
}

TEST_F(DispatchTest, RequestThatDoesNotFitChangesNothing)
{
    CONFIG_DATA saved = cfg_;
    // Only four bytes where a whole record is expected; 0x7777 would show in the memcmp below if
    // they were copied anyway.
    SYSTEM_MSG_BUF m = req(SYS_MSG_ZV_SAVE_SETUP_CONFIG, 7, 4, 0x7777);
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, -1);
    m = req(SYS_MSG_ZV_SET_GMT, 7, 4, 9);
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, -1);
    EXPECT_EQ(memcmp(&saved, &cfg_, sizeof(cfg_)), 0);
    // A refused request must not ask for a save either. The flag outlives a test, so the tests
    // that cause a save clear it with exchange(0).
    EXPECT_EQ(req_config_save.load(), 0);

    testing::internal::CaptureStdout();
    m = req(SYS_MSG_SET_VIDEO_PLAY_OPEN, 7, 257);
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, -1);
    m = req(SYS_MSG_SET_VIDEO_CONFIGURATION, 7, 19);
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("String length bigger then System Server Buffer"), std::string::npos);
    EXPECT_NE(out.find("Invalid param"), std::string::npos);
}

TEST_F(DispatchTest, WindowPayloadIsReadOnlyFromTheSendersOwnWindow)
{
    write_file(bp("/mnt/mmc/clip.avi"), "RIFF");
    const char path[] = "/mnt/mmc/clip.avi";
    // The length leaves out the terminating zero, so the path in the window is bounded by the
    // request's length alone.
    put_window(8, path, sizeof(path) - 1);
    // Client 7 points at client 8's window: refused, nothing stored.
    SYSTEM_MSG_BUF m = req(SYS_MSG_SET_VIDEO_PLAY_OPEN, 7, sizeof(path) - 1);
    // Replaces the offset of 7's own window that req() filled in.
    m.body.offset = ShmWindowOffset(8);
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, -1);
    _Integrity_MsgBuf rec{};
    m = req(SYS_MSG_ZV_KS_IntegrityFile, 7, sizeof(rec));
    // A start inside the own window is not enough: only 40 bytes are left there, and the whole
    // record has to fit.
    m.body.offset = ShmWindowOffset(7) + SHM_WINDOW_SIZE - 40;
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, -1);
    char stored[SYSMON_PLAY_PATH_SIZE];
    sysmon_get_video_path(stored, sizeof(stored));
    EXPECT_STREQ(stored, "");
}

TEST_F(DispatchTest, PlayOpenStoresOnlyAClipNoWriterHolds)
{
    const std::string clip = "/mnt/mmc/alwa_1.avi";
    write_file(bp(clip), "RIFF....AVI ");
    // Returns the reply length and the printed text together. It uses EXPECT_TRUE because a fatal
    // ASSERT returns without a value, which a lambda returning a pair cannot do.
    auto open_req = [&](const std::string &p) {
        put_window(7, p.data(), (int)p.size());
        SYSTEM_MSG_BUF m = req(SYS_MSG_SET_VIDEO_PLAY_OPEN, 7, (int)p.size());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(serve(m));
        return std::make_pair(m.body.length, testing::internal::GetCapturedStdout());
    };
    auto missing = open_req("/mnt/mmc/none.avi");
    EXPECT_EQ(missing.first, -1);
    EXPECT_NE(missing.second.find("FileName is [/mnt/mmc/none.avi] is not-available"), std::string::npos);

    // This descriptor makes the test itself the writer. It stays open just for one request, so the
    // same path is refused as used and then accepted once it is closed.
    int writer = open(bp(clip).c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    auto busy = open_req(clip);
    close(writer);
    EXPECT_EQ(busy.first, -1);
    EXPECT_NE(busy.second.find("[" + clip + "] is used"), std::string::npos);

    auto free_clip = open_req(clip);
    EXPECT_EQ(free_clip.first, (int)clip.size());
    char stored[SYSMON_PLAY_PATH_SIZE];
    sysmon_get_video_path(stored, sizeof(stored));
    // What is stored is the board path as the client sent it, not the path that bp() turns it
    // into.
    EXPECT_EQ(std::string(stored), clip);
}

TEST_F(DispatchTest, SaveThenReadSettingsRoundTrip)
{
    CONFIG_DATA next = cfg_;
    next.lcd_brightness = 9;
    next.checksum = config_checksum(&next);
    SYSTEM_MSG_BUF m = req(SYS_MSG_ZV_SAVE_SETUP_CONFIG, 7, sizeof(next));
    memcpy(m.body.data, &next, sizeof(next));
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(m.body.length, (int)sizeof(next));
    // Reads and clears the flag in one step, so the check after the GMT request sees that
    // request's save and not this one.
    EXPECT_EQ(req_config_save.exchange(0), 1);
    // cfg_ is the record the dispatcher works on, through dev_.p_sys_config, so the save is
    // visible here directly.
    EXPECT_EQ(cfg_.lcd_brightness, 9u);

    GpsZvGMTStruct gmt = {13, 1};
    m = req(SYS_MSG_ZV_SET_GMT, 7, sizeof(gmt));
    memcpy(m.body.data, &gmt, sizeof(gmt));
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(cfg_.time_gmt, 13);
    EXPECT_EQ(cfg_.summer_time, 1u);
    EXPECT_EQ(req_config_save.exchange(0), 1);
}

// The GUI's record still holds the access point's settings it read at start;
// a Wi-Fi set from the phone since then is not undone by its save.
TEST_F(DispatchTest, AGuiSaveKeepsTheAccessPointsSettings)
{
    CONFIG_DATA gui = cfg_;
    // The counts include the terminating zero: 7 letters and the zero make 8, and the password's 8
    // make 9. The string comparisons below need it.
    memcpy(cfg_.wifi_ssid, "Cam-NOW\0", 8);
    memcpy(cfg_.wifi_password, "newpass2\0", 9);
    cfg_.wifi_channel = 11;
    gui.lcd_brightness = 2;
    SYSTEM_MSG_BUF m = req(SYS_MSG_ZV_SAVE_SETUP_CONFIG, 7, sizeof(gui));
    memcpy(m.body.data, &gui, sizeof(gui));
    ASSERT_TRUE(serve(m));
    EXPECT_EQ(cfg_.lcd_brightness, 2u);
    EXPECT_STREQ(cfg_.wifi_ssid, "Cam-NOW");
    EXPECT_STREQ(cfg_.wifi_password, "newpass2");
    EXPECT_EQ(cfg_.wifi_channel, 11u);
    EXPECT_EQ(req_config_save.exchange(0), 1);
}

TEST_F(DispatchTest, PlaybackClockAdvancesBy33PerRequest)
{
    SYSTEM_MSG_BUF m = req(SYS_MSG_GET_CURRENT_TIME, 7, 4);
    ASSERT_TRUE(serve(m));
    // Earlier requests may already have moved the clock, so the start is read and not assumed to
    // be 0. If it is 66, the next two replies must be 99 and 132.
    int first = word(m);
    for (int i = 1; i <= 2; ++i) {
        m = req(SYS_MSG_GET_CURRENT_TIME, 7, 4);
        ASSERT_TRUE(serve(m));
        EXPECT_EQ(word(m), first + 33 * i);
    }
    // Holds for any start, as long as the clock began at a multiple of 33 and moves only in such
    // steps.
    EXPECT_EQ(first % 33, 0);
}

TEST_F(DispatchTest, SystemInitialRecordMapsTheModel)
{
    // Several inputs can share an id: 32 and 30 both give 22 and differ in eco only. forfree can
    // change the id as well as tovi: 11 gives 10 with it and 11 without, while 5 stays 5.
    struct Case {
        int model, forfree, id, tovi, eco;
    } cases[] = {
        {32, 0, 22, 0, 1}, {30, 0, 22, 0, 0}, {27, 0, 8, 0, 0}, {26, 0, 0, 0, 0}, {28, 0, 18, 0, 0},
        {11, 1, 10, 1, 0}, {11, 0, 11, 0, 0}, {5, 1, 5, 1, 0},  {13, 0, 13, 0, 0},
    };
    // Both variables are process-wide, so they are put back after the loop for the tests that
    // follow.
    int saved_model = g_ModelName, saved_free = g_forfree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        g_ModelName = c.model;
        g_forfree = c.forfree;
        SYSTEM_MSG_BUF m = req(SYS_MSG_ZV_GET_SYSTEM_INITIAL, 7, sizeof(SysInitStruct));
        ASSERT_TRUE(serve(m));
        ASSERT_EQ(m.body.length, (int)sizeof(SysInitStruct));
        SysInitStruct sys;
        // The record is read from client 7's window, where the reply puts it.
        memcpy(&sys, area(0xF000, sizeof(sys)).data(), sizeof(sys));
        EXPECT_EQ(sys.Model_ID, c.id);
        EXPECT_EQ(sys.g_Tovi, c.tovi);
        EXPECT_EQ(sys.En_EcoDrive, c.eco);
        EXPECT_EQ(sys.Enable_OBD, 1);
    }
    g_ModelName = saved_model;
    g_forfree = saved_free;
    EXPECT_EQ(gui_init_flag.load(), 1);
}

TEST_F(DispatchTest, ReadyToStartAnswersTheVersionsAndMarksTheGuiReady)
{
    memcpy(g_fw_version, "ZT1.02.03-TEST..", FW_VERSION_SIZE);
    memcpy(RearCam_Version, "R1.234", 6);
    SYSTEM_MSG_BUF m = req(SYS_MSG_READY_TO_START, 7, sizeof(VersionInfoStruct));
    ASSERT_TRUE(serve(m));
    ASSERT_EQ(m.body.length, (int)sizeof(VersionInfoStruct));
    VersionInfoStruct ver;
    memcpy(&ver, area(0xF000, sizeof(ver)).data(), sizeof(ver));
    // The text is 16 characters long and was copied without a terminator, so it is compared by
    // count and not as a C string.
    EXPECT_EQ(std::string(ver.Rootfs, 16), "ZT1.02.03-TEST..");
    EXPECT_EQ(std::string(ver.RearCam, 6), "R1.234");
    EXPECT_EQ(gui_ready_flag.load(), 1);
}

TEST_F(DispatchTest, SystemInfoTextsSitAtTheirOffsets)
{
    SYSTEM_MSG_BUF m = req(SYS_MSG_GET_SYSTEM_INFO, 7, sizeof(SystemInfoStruct));
    ASSERT_TRUE(serve(m));
    ASSERT_EQ(m.body.length, (int)sizeof(SystemInfoStruct));
    // The ten characters fill bytes 0 to 9 and "Rev.B" starts right at 10. No zero stands between
    // them, so this one is compared by count and the next two as C strings.
    EXPECT_EQ(std::string(m.body.data, 10), "CBB TI RDK");
    EXPECT_STREQ(m.body.data + 10, "Rev.B");
    EXPECT_STREQ(m.body.data + 30, "GA v1.0");
    EXPECT_EQ(m.body.data[60], 0);
}

TEST(PreviewLayout, MatchesTheLayoutTable)
{
    const int plain[5] = {1, 2, 3, 0, 12};
    for (int mode = 0; mode < 5; ++mode)
        EXPECT_EQ(PreviewModeLayout(mode, 0), plain[mode]);
    const int pip[5] = {4, 5, 6, 7, 4}; // lcd_pip_mode 0..4
    for (int p = 0; p < 5; ++p) {
        // Mode 6 uses the layouts of mode 5 moved up by 4: p = 3 gives 7 and 11. p = 4 gives the
        // same as p = 0, which is 4 and 8.
        EXPECT_EQ(PreviewModeLayout(5, p), pip[p]);
        EXPECT_EQ(PreviewModeLayout(6, p), pip[p] + 4);
    }
    // 7 is past the last mode and gives -1, which cannot be mistaken for layout 0, the valid
    // answer for mode 3.
    EXPECT_EQ(PreviewModeLayout(7, 0), -1);
}

TEST_F(DispatchTest, FormatStartWithoutCardBitsFormatsNothing)
{
    // 0x4 on its own saves the automatic-format setting and 0x0 does not; neither may start a
    // format, and both are acknowledged with length 4.
    for (int whatfat : {0x4, 0x0}) {
        SYSTEM_MSG_BUF m = req(SYS_MSG_ZV_SET_FORMAT_START, 7, 4, whatfat);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(serve(m));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(m.body.length, 4);
        EXPECT_EQ(out.find("Save_AutoFormatToSDcard()") != std::string::npos, whatfat == 4);
        // The absence of this text stands for no format having been started.
        EXPECT_EQ(out.find("waitcount"), std::string::npos);
    }
}

// The rear camera counts as it stands when the GUI asks, also before the
// periodic checks first ran: attached and brought up.
TEST_F(DispatchTest, PreviewStatusNeedsARearCameraForRearLayouts)
{
    // Only a camera that is both detected and brought up keeps the requested 3; the other rows
    // fall back to 0. A bring-up value of -1 counts as not done, just like 0.
    const struct {
        int det, complete, answer;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {1, -1, 0}, {1, 1, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "det " << c.det << " bring-up " << c.complete);
        // Cleared for each row, so the answer has to come from the two values set below and not
        // from an earlier connect state.
        system_rearcam_connect = 0;
        g_rearcam_det = c.det;
        RearCamInitialComplete = c.complete;
        SYSTEM_MSG_BUF m = req(SYS_MSG_ZV_SET_PREVIEW_STATUS, 7, 4, 3);
        ASSERT_TRUE(serve(m));
        EXPECT_EQ(word(m), c.answer);
        // The offset names the client's window even though the answer itself is read from the
        // message body.
        EXPECT_EQ(m.body.offset, 0xF000);
    }
    // Leaves the process with no camera attached and none brought up for whatever runs next.
    system_rearcam_connect = 0;
    g_rearcam_det = 0;
    RearCamInitialComplete = -1;
}
