// The file message driver: field widths, change rules, text limits, index
// ranges, the block setters and the request exchange.
#include "sysinfo_fixture.h"

#include "file_msg_drv.h"
#include "msg_util.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <sys/msg.h>
#include <thread>

namespace {

// Setters are called on the attached shared record and their effect is read straight from it, by
// field or, where padding matters, by byte offset through at(). Values a test expects without
// having set them come from the default image the base fixture loads. Calls that need another
// process to act go through the driver's queue, where FakeRecordServer plays that process and its
// scripted reply length decides whether the driver reports success.
class FileMsg : public SysInfoRecordTest {
protected:
    const uint8_t *at(int offset) const { return reinterpret_cast<const uint8_t *>(si_) + offset; }
};

// A record server on the driver's queue: answers with the given length.
class FakeRecordServer {
public:
    // A length of SYSINFO_SIZE makes the driver accept the reply, 0 makes it report failure. The
    // queue is opened before the thread starts, because the thread reads qid_ at once.
    explicit FakeRecordServer(int32_t length) : length_(length)
    {
        qid_ = Msg_Init(SYSINFO_SHM_KEY);
        thread_ = std::thread([this] {
            for (;;) {
                FILE_MSG_BUF m{};
                // The stop command -1 ends the thread before the recording step, so it does not
                // show up in cmds().
                if (msg_recv_rec(qid_, m, 1) < 0 || m.body.cmd == -1)
                    return;
                {
                    std::lock_guard<std::mutex> lock(mu_);
                    cmds_.push_back(m.body.cmd);
                }
                // The requester waits for a message of the type it gave in src, so the reply must
                // carry that type.
                m.mtype = m.body.src;
                m.body.length = length_;
                msg_send_rec(qid_, m);
            }
        });
    }
    // The stop message has the same type as the requests and is taken after those already queued.
    // The join is required: destroying a thread that can still be joined ends the program.
    ~FakeRecordServer()
    {
        FILE_MSG_BUF stop{};
        stop.mtype = 1;
        stop.body.cmd = -1;
        msg_send_rec(qid_, stop);
        thread_.join();
    }
    std::vector<int> cmds()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return cmds_;
    }

private:
    std::mutex mu_;
    std::vector<int> cmds_;
    int32_t length_;
    int qid_;
    std::thread thread_;
};

TEST_F(FileMsg, NothingIsWrittenWithoutTheRecord)
{
    // TearDown() calls this a second time, so the exit has to cope with a record that is already
    // detached.
    FileMsgDrv_Exit();
    EXPECT_EQ(FileMsgDrv_SetFdEnable(1), -1);
    EXPECT_EQ(FileMsgDrv_SetTitle("x", 1), -1);
    EXPECT_EQ(FileMsgDrv_SetStream(0, 1280, 720, "H264", 8557), -1);
    EXPECT_EQ(FileMsgDrv_SetDmvaEnable(0), -1);
    EXPECT_EQ(FileMsgDrv_SelectDmvaRule(1), -1);
    EXPECT_EQ(FileMsgDrv_View(), nullptr);
}

TEST_F(FileMsg, IntegerFieldsTakeTheLowBitsOfTheirWidth)
{
    // 0x1FF does not fit into one byte and is stored as 0xFF; a wider write would also have
    // changed byte 841.
    EXPECT_EQ(FileMsgDrv_SetFdEnable(0x1FF), 0);
    EXPECT_EQ(*at(840), 0xFF);
    EXPECT_EQ(*at(841), 0); // the padding after it is untouched
    EXPECT_EQ(FileMsgDrv_SetFtpPort(0x12345), 0);
    EXPECT_EQ(si_->ftp_config.ftp_port, 0x2345);
    EXPECT_EQ(si_->ftp_config.opt2202, 0);
    // The count is wider than the part the setter writes: 0x0300 with the low byte of 0x101 put in
    // gives 0x0301, so the upper bytes keep what they held.
    si_->roi_config[1].nRoiCount = 0x0300;
    EXPECT_EQ(FileMsgDrv_SetRoiEnable2(0x101), 0);
    EXPECT_EQ(si_->roi_config[1].nRoiCount, 0x0301u);
    EXPECT_EQ(FileMsgDrv_SetRoi3H2(77), 0);
    EXPECT_EQ(si_->roi_config[2].roi[1].height, 77);
    EXPECT_EQ(FileMsgDrv_SetDmvaImdZone4Y16(9), 0);
    // Zone and point are counted from 1 in the setter's name and from 0 in the array, so zone 4,
    // point 16 is (3, 15).
    EXPECT_EQ(si_->dmva_config.dmva_imd_zone_xy[DMVA_IMD_Y(3, 15)], 9);
    EXPECT_EQ(FileMsgDrv_SetOpt3825(0xABCD), 0);
    EXPECT_EQ(si_->lan_config.opt3825, 0xCD);
    EXPECT_STREQ(si_->lan_config.snapname, "snap"); // the next field keeps its text
}

// The length argument decides, not the text's own end: the same 300 characters are passed each
// time. The fits column is the longest accepted length, one byte less than the field because of
// the terminator. A null text is refused even with length 0.
TEST_F(FileMsg, TextsMustFitWithTheirTerminator)
{
    const std::string long_text(300, 'x');
    struct {
        const char *what;
        std::function<int(const char *, int)> set;
        int fits;
    } cases[] = {
        {"title", FileMsgDrv_SetTitle, 11},
        {"ftp server", FileMsgDrv_SetFtpServer, 40},
        {"ftp password", FileMsgDrv_SetFtpPassword, 16},
        {"mail sender", FileMsgDrv_SetSmtpSender, 255},
        {"overlay text", FileMsgDrv_SetOverlaytext2, 23},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.set(long_text.c_str(), c.fits), 0) << c.what;
        EXPECT_EQ(c.set(long_text.c_str(), c.fits + 1), -1) << c.what;
        EXPECT_EQ(c.set(long_text.c_str(), -1), -1) << c.what;
        EXPECT_EQ(c.set(nullptr, 0), -1) << c.what;
    }
    // The refused calls after the fitting one left the stored title as it was.
    EXPECT_EQ(strlen(si_->title), 11u);
    EXPECT_STREQ(si_->device_text, "DM385-CBB"); // the field after the title
    EXPECT_EQ(FileMsgDrv_SetOpt834("12345", 5), -1);
    // Only the first byte is replaced; the '0' behind it is the earlier content.
    EXPECT_EQ(FileMsgDrv_SetOpt834("9", 1), 0);
    EXPECT_EQ(si_->opt834[1], '0'); // no terminator
}

TEST_F(FileMsg, UnchangedValuesFollowTheFieldsRule)
{
    // Some analytics fields answer -2 when the value is already there; the other fields answer 0
    // either way, so 0 does not prove a change. The order of the rows counts: the enable field
    // starts at 1, is refused as unchanged, and only then goes to 0.
    struct {
        const char *what;
        std::function<int()> call;
        int expect;
    } cases[] = {
        {"analytics enable unchanged", [] { return FileMsgDrv_SetDmvaEnable(1); }, -2},
        {"analytics enable changed", [] { return FileMsgDrv_SetDmvaEnable(0); }, 0},
        {"tripwire x unchanged", [] { return FileMsgDrv_SetDmvaTzZone1X01(50); }, -2},
        {"analytics label unchanged", [] { return FileMsgDrv_SetDmvaSmetaZone1Label("MYSMETAZONE1", 12); }, -2},
        {"analytics label changed", [] { return FileMsgDrv_SetDmvaSmetaZone1Label("MYSMETAZONE", 11); }, 0},
        {"option 3730 unchanged", [] { return FileMsgDrv_SetOpt3730(0); }, 0},
        {"schedule enable unchanged", [] { return FileMsgDrv_SetDmvaSchEnable(0); }, 0},
        {"plain field unchanged", [] { return FileMsgDrv_SetSharpness(128); }, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.call(), c.expect) << c.what;
    EXPECT_EQ(si_->dmva_config.dmva_enable, 0);
    // The old label was one character longer, so this also shows that its trailing 1 is gone.
    EXPECT_STREQ(si_->dmva_config.dmva_smeta_zone1_label, "MYSMETAZONE");
}

TEST_F(FileMsg, StreamSetUpRescalesAndChoosesThePath)
{
    ASSERT_EQ(FileMsgDrv_SetStream(0, 1280, 720, "H264", 8557), 0);
    const RoiConfig &r = si_->roi_config[0];
    EXPECT_EQ(r.nRoiRefWidth, 1280);
    EXPECT_EQ(r.nRoiRefHeight, 720);
    const FaceConfig &f = si_->face_config;
    EXPECT_EQ(f.nFdX, 0);
    EXPECT_EQ(f.nFdW, 1280);
    EXPECT_EQ(f.nFdH, 720);
    EXPECT_EQ(f.nFdRefWidth, 1280);
    // The path spells the codec its own way: H264 becomes H.264 and JPEG becomes MJPEG, while
    // MPEG4 stays as it is.
    EXPECT_STREQ(si_->stream_config[0].url, "PSIA/Streaming/channels/2?videoCodecType=H.264");
    EXPECT_EQ(si_->stream_config[0].portnum, 8557);

    si_->roi_config[1].nRoiCount = 1;
    // Regions are scaled from the old reference size to the new one: x goes from 360 to 360 * 1440
    // / 720 = 720, and the height of 120 becomes 0 with a stream height of 0. The reference height
    // is kept at 1 or more because the next rescale divides by it.
    si_->roi_config[1].roi[0] = {360, 240, 180, 120, {0, 0, 0, 0}};
    ASSERT_EQ(FileMsgDrv_SetStream(1, 1440, 0, "MPEG4", 8554), 0);
    EXPECT_EQ(si_->roi_config[1].roi[0].x, 720);
    EXPECT_EQ(si_->roi_config[1].roi[0].height, 0);
    EXPECT_EQ(si_->roi_config[1].nRoiRefHeight, 1); // a zero size is stored as 1
    EXPECT_STREQ(si_->stream_config[1].url, "PSIA/Streaming/channels/1?videoCodecType=MPEG4");
    EXPECT_EQ(si_->face_config.nFdRefWidth, 1280); // only stream 0 moves the face window

    ASSERT_EQ(FileMsgDrv_SetStream(2, 1920, 1080, "JPEG", 8555), 0);
    EXPECT_STREQ(si_->stream_config[2].url, "PSIA/Streaming/channels/0?videoCodecType=MJPEG");
    // The codec name is too long, and the call is refused before anything is written: the width is
    // still 1920.
    EXPECT_EQ(FileMsgDrv_SetStream(2, 1, 1, std::string(75, 'n').c_str(), 1), -1);
    EXPECT_EQ(si_->stream_config[2].width, 1920);
    EXPECT_EQ(FileMsgDrv_SetStream(3, 1, 1, "H264", 1), -1);
}

TEST_F(FileMsg, IndexesAreRangeChecked)
{
    uint8_t block[200] = {};
    int32_t words[11] = {};
    EXPECT_EQ(FileMsgDrv_SetAccount(16, block), -1);
    EXPECT_EQ(FileMsgDrv_SetAccount(-1, block), -1);
    EXPECT_EQ(FileMsgDrv_SetSchedule(8, block, 1, 2), -1);
    EXPECT_EQ(FileMsgDrv_SetRelayState(3, 1), -1);
    EXPECT_EQ(FileMsgDrv_SetRelayConf(-1, 0, words), -1);
    EXPECT_EQ(FileMsgDrv_AddProfile(4, block), -1);
    EXPECT_EQ(FileMsgDrv_SetVideoOutputConf(4, words), -1);
    // These two setters take the index from the first word of the block, so 4 is the index here
    // and the rest is zero.
    int32_t rec[50] = {4};
    EXPECT_EQ(FileMsgDrv_SetImagingConf(rec), -1);
    EXPECT_EQ(FileMsgDrv_SetVideoSourceConf(rec), -1);
    // An unknown selector is ignored but still answered with 0; only the unchanged width shows
    // that nothing was stored.
    EXPECT_EQ(FileMsgDrv_SetResolution(7, 1, 1), 0);
    EXPECT_EQ(si_->lan_config.nResWidth1, 1920);
    EXPECT_EQ(FileMsgDrv_SetResolution(4, 640, 480), 0);
    EXPECT_EQ(si_->lan_config.nResWidth1, 640);
    EXPECT_EQ(FileMsgDrv_SetExtBlock(nullptr), -1);
}

TEST_F(FileMsg, DeletingAProfileReleasesItsConfigurations)
{
    // Profile 1 uses the video-encoder configuration of profile 0.
    char name_token[40] = "Second";
    ASSERT_EQ(FileMsgDrv_AddProfile(1, name_token), 0);
    EXPECT_EQ(si_->nprofile, 2);
    uint8_t ve[4 + 168];
    int32_t index = 1;
    // The block is a 4-byte profile index followed by the 168-byte configuration. Copying it from
    // profile 0 makes both profiles name the same configuration.
    memcpy(ve, &index, 4);
    memcpy(ve + 4, si_->profile[0].video_encoder_conf, 168);
    ASSERT_EQ(FileMsgDrv_SetVideoEncoderConf(ve), 0);
    int32_t use;
    // The use count sits at byte 40 of the configuration. Sharing raises it to 1, and deleting
    // profile 1 must bring it back to 0, or the configuration would still look used.
    memcpy(&use, si_->profile[0].video_encoder_conf + 40, 4);
    ASSERT_EQ(use, 1);
    ASSERT_EQ(FileMsgDrv_DelProfile(1), 0);
    EXPECT_EQ(si_->nprofile, 1);
    EXPECT_EQ(si_->profile[1].profile_name[0], 0);
    memcpy(&use, si_->profile[0].video_encoder_conf + 40, 4);
    EXPECT_EQ(use, 0);
}

TEST_F(FileMsg, ScopesAppendAfterTheFixedEntries)
{
    const char *added[] = {"myscope/a", "myscope/b"};
    ASSERT_EQ(FileMsgDrv_AddScope(0, added, 2), 0);
    // Scopes lie in slots of 100 bytes, so offsets 100, 200 and 300 are slots 1, 2 and 3.
    EXPECT_STREQ(si_->scope_fixed + 100, "myscope/a");
    EXPECT_STREQ(si_->scope_fixed + 200, "myscope/b");
    const char *gone[] = {"myscope/a"};
    ASSERT_EQ(FileMsgDrv_DelScope(0, gone, 1), 0);
    EXPECT_STREQ(si_->scope_fixed + 100, "onvif://www.onvif.org/name/DM8127_IPNC");
    EXPECT_EQ(si_->scope_fixed[300], 0);
    const char *fixed[] = {"onvif://www.onvif.org/type/NetworkVideoTransmitter"};
    FileMsgDrv_DelScope(0, fixed, 1); // fixed entries stay
    EXPECT_STREQ(si_->scope_fixed, fixed[0]);
    // 120 characters cannot fit into a slot of 100 bytes.
    const std::string text(120, 's');
    const char *too_long[] = {text.c_str()};
    EXPECT_EQ(FileMsgDrv_AddScope(1, too_long, 1), -1);
}

// Builds a rule for one day code; fields not set here, the ordinal among them, are zero. The label
// is copied without a length check, so it has to fit the field.
DmvaRule rule(const char *label, int day, int start, int end)
{
    DmvaRule r{};
    strcpy(r.label, label);
    r.start_day = r.end_day = day;
    r.start_time = start;
    r.end_time = end;
    return r;
}

TEST_F(FileMsg, RulesAreCheckedAgainstTheList)
{
    // The verdict is read from dmva_sch_result: 1 is accepted, 2 a clash and 6 a malformed rule.
    // Day code 8 covers day 2, so it clashes as well. "later" starts at 1200, just where "morning"
    // ends, and is accepted, so an end time is exclusive. The new "morning" overlaps only its own
    // old entry, which it replaces.
    DmvaRule a = rule("morning", 2, 800, 1200);
    ASSERT_EQ(FileMsgDrv_AddDmvaRule(&a), 0);
    EXPECT_EQ(si_->dmva_sch_result, 1);
    EXPECT_EQ(si_->dmva_rule[0].ordinal, 1);
    struct {
        DmvaRule r;
        int result;
    } cases[] = {
        {rule("clash", 2, 1100, 1300), 2},     {rule("weekdays", 8, 1100, 1300), 2},
        {rule("backwards", 3, 1300, 1100), 6}, {rule("bad day", 11, 100, 200), 6},
        {rule("later", 2, 1200, 1300), 1},     {rule("morning", 2, 700, 900), 1},
    };
    for (auto &c : cases) {
        FileMsgDrv_AddDmvaRule(&c.r);
        EXPECT_EQ(si_->dmva_sch_result, c.result) << c.r.label;
    }
    DmvaRule mixed = rule("mixed", 8, 100, 200);
    // 8 and 9 are each a group of days; a rule that starts with one and ends with the other is
    // malformed.
    mixed.end_day = 9;
    FileMsgDrv_AddDmvaRule(&mixed);
    EXPECT_EQ(si_->dmva_sch_result, 6);
    EXPECT_EQ(si_->dmva_rule[0].start_time, 700); // same label: replaced in place

    // Rules are selected by ordinal, counted from 1, so 2 picks the entry in slot 1.
    EXPECT_EQ(FileMsgDrv_SelectDmvaRule(2), 0);
    EXPECT_STREQ(si_->dmva_rule_selected.label, "later");
    si_->dmva_sch_current[0] = 1;
    // The return value alone misleads: the delete that removes the rule returns -2 with result 7,
    // and the repeat that finds nothing returns 0 with result 8. Removal also resets the current
    // schedule and sets the slot's ordinal to -1.
    EXPECT_EQ(FileMsgDrv_DelDmvaRule("later", 5), -2);
    EXPECT_EQ(si_->dmva_sch_result, 7);
    EXPECT_EQ(si_->dmva_sch_current[2], -1);
    EXPECT_EQ(si_->dmva_rule[1].ordinal, -1);
    EXPECT_EQ(FileMsgDrv_DelDmvaRule("later", 5), 0);
    EXPECT_EQ(si_->dmva_sch_result, 8);
    EXPECT_EQ(FileMsgDrv_DelDmvaRule("x", 64), -1);
}

TEST_F(FileMsg, RequestsSucceedOnlyWhenTheServerHandledThem)
{
    {
        // This server lives in its own block so that it has stopped before the refusing one
        // starts; both read the same queue, and either could take a request meant for the other.
        FakeRecordServer server(SYSINFO_SIZE);
        // The server sends back no list: the driver copies the text out of the shared record once
        // the request has been answered.
        strcpy(si_->dmva_config.dmva_el_event_details_label, "events");
        char events[FILE_MSG_EVENT_BYTES] = {};
        EXPECT_EQ(FileMsgDrv_ReadDmvaEventList(1, 2, events), 0);
        EXPECT_STREQ(events, "events");
        EXPECT_EQ(FileMsgDrv_SetDmvaTzLoad(3), 0); // writes, then request 9
        EXPECT_EQ(si_->dmva_config.dmva_tz_load, 3);
        EXPECT_EQ(FileMsgDrv_SetDmvaEventDeleteAll(0), 0); // unchanged, still sends 18
        EXPECT_EQ(FileMsgDrv_Request19(0), -1);
        // Request 19 is missing from the list, so its -1 came from the driver without anything
        // being sent.
        EXPECT_EQ(server.cmds(), (std::vector<int>{7, 9, 18}));
    }
    FakeRecordServer refusing(0);
    EXPECT_EQ(FileMsgDrv_Reset(), -1);
    EXPECT_EQ(FileMsgDrv_Request21(), -1);
}

TEST_F(FileMsg, ALostQueueIsOpenedAgainAfterThreeFailures)
{
    // The server has to be up first: the driver reopens the queue by its key and then needs
    // somebody there to answer.
    FakeRecordServer server(SYSINFO_SIZE);
    // -5 is no valid queue id, so sending fails at once. The third failure in a row makes the
    // driver open the queue again, and the fourth request goes through.
    FileMsgDrv_SetQid(-5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FileMsgDrv_Request8(), -1);
    EXPECT_EQ(FileMsgDrv_Request8(), 0);
}

} // namespace
