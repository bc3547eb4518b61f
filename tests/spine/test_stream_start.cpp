// The media framework's command line and what the launch records in the
// system-data record.
#include "board_fixture.h"

#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_mgr.h"
#include "cbb_startfiles.h"
#include "cbb_sysenv.h"
#include "devices.h"
#include "file_msg_drv.h"
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "gui_cmd.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "marlo_drv.h"
#include "devmgr_api.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_info_svc.h"
#include "sysenv.h"
#include "va_groups.h"
#include "zv_drv_info.h"
#include "zv_formatfree.h"
#include "stream_start.h"
#include "video_env.h"
#include "sysinfo_view.h"

#include <cstring>

namespace {

// A test changes single bytes of the system-data record, builds the command line from it and then
// checks both the text and what the launch wrote back. This works because the context, the
// accessors and si() all use one view of the shared record.
class StreamStartTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ctx_ = CbbContext_New();
        // The setters write through the accessors' view of the shared record.
        ASSERT_EQ(FileMsgDrv_Init(SYSINFO_SHM_KEY, 2), 0);
        // The view exists only after FileMsgDrv_Init, and the defaults must be in it before a test
        // changes single values.
        SysInfo_DefaultImage(FileMsgDrv_View());
        ctx_->sysinfo = FileMsgDrv_View();
        g_cbb_ctx = ctx_;
        dev_ = top_ctrl_context_init();
        g_p_tarnel_cntxt = dev_;
        // The expected command lines end with this name, so it is fixed here.
        strcpy(g_osdModelName, "Z");
    }
    void TearDown() override
    {
        // The record belongs to FileMsgDrv, so the context drops its pointer before the view goes
        // away and before CbbContext_Free runs.
        ctx_->sysinfo = nullptr;
        FileMsgDrv_Exit();
        g_cbb_ctx = nullptr;
        g_p_tarnel_cntxt = nullptr;
        CbbContext_Free(ctx_);
        top_ctrl_context_free(dev_);
        g_ModelName = 0;
        g_rear_fullhd = 0;
        g_forfree = 0;
        BoardTest::TearDown();
    }
    // The record as the daemon reads it (GetSysInfo) is the accessors' view.
    SysInfo *si() { return FileMsgDrv_View(); }
    // Reads the record anew at every call, so changes made between two calls take effect. The
    // launch also writes to the record, and a second call in the same test starts from those
    // values.
    std::string command()
    {
        StreamConfig cfg;
        StreamConfig_FromSysInfo(&cfg, si());
        char cmd[1024];
        EXPECT_EQ(StartStreamCommand(&cfg, cmd, sizeof(cmd)), 0);
        return cmd;
    }
    // Cuts out the words between the program and the picture-size word. If that word is missing,
    // the whole command is returned, so that a failed comparison shows it.
    std::string options()
    {
        std::string c = command();
        size_t start = strlen("./bin/ipnc_rdk_mcfw.out ");
        size_t end = c.find(" 1080P_");
        return end == std::string::npos ? c : c.substr(start, end - start);
    }
    struct Stream {
        int w, h, port;
        std::string name;
    };
    Stream stream(int i)
    {
        // The entries lie one after another: width at byte 0, height at 2, port at 4 and the name
        // from 6 on. memcpy is used because the fields need not be aligned in the byte view.
        const uint8_t *e = si_bytes(si()) + SI_STREAM_CONFIG + SI_STREAM_CONFIG_SIZE * i;
        uint16_t w, h, p;
        memcpy(&w, e, 2);
        memcpy(&h, e + 2, 2);
        memcpy(&p, e + 4, 2);
        return {w, h, p, reinterpret_cast<const char *>(e + 6)};
    }
    CbbContext *ctx_ = nullptr;
    tarnel_t *dev_ = nullptr;
};

TEST_F(StreamStartTest, DefaultsGiveTheTripleH264CommandLine)
{
    // These are setting numbers, not rates; the command carries the rates 8000000 and 5000000 for
    // them.
    dev_->p_sys_config->vid_enc_bitrate = 2;
    dev_->p_sys_config->vid_enc_bitrate_R = 1;
    char want[512];
    // The shared-memory id is given out at run time, so the expected text has to be formatted with
    // it.
    snprintf(want, sizeof(want),
             "./bin/ipnc_rdk_mcfw.out VNF_QUALITY DUALSTREAM TRIPLE_H264 AUDIO 16000 TI2A AEWB GLBCE HS MED 1080P_D1 "
             "H264 HIGH_SPEED1 H264 HIGH_SPEED2 MJPEG 80 BIT_RATE 8000000 5000000 0 0 FRAME_RATE 1 0 0 0 SHM %d "
             "MODEL 0 2 1 1 0 'Z'&\n",
             GetSysEnvShmId());
    EXPECT_EQ(command(), want);
    // The entries are checked apart from the command's words; the third has the size of the first
    // but carries JPEG. Their ports count down from 8557 to 8555.
    const Stream expect[3] = {{1920, 1080, 8557, "H264"}, {1280, 720, 8556, "H264"}, {1920, 1080, 8555, "JPEG"}};
    for (int i = 0; i < 3; ++i) {
        Stream s = stream(i);
        EXPECT_EQ(s.w, expect[i].w) << i;
        EXPECT_EQ(s.h, expect[i].h) << i;
        EXPECT_EQ(s.port, expect[i].port) << i;
        EXPECT_EQ(s.name, expect[i].name) << i;
    }
    // Filled in by the launch, so command() has to run before this comparison.
    const uint8_t flags[6] = {1, 0, 0, 0, 1, 1};
    EXPECT_EQ(memcmp(si_bytes(si()) + SI_CODEC_FLAGS, flags, 6), 0);
}

TEST_F(StreamStartTest, ModelWordsAndFinalText)
{
    g_rear_fullhd = 1;
    EXPECT_NE(command().find(" 1080P_1080P H264 "), std::string::npos);
    g_forfree = 1;
    g_Ulmo_Plate_Func = 2;
    g_ModelName = 22;
    // The semicolon and the blank are dropped on the way to the command line, which leaves K47x
    // between the quotes.
    strcpy(g_osdModelName, "K4;7 x");
    EXPECT_NE(command().find(" MODEL 22 3 3 1 4 'K47x'&\n"), std::string::npos) << command();
    // Also keeps the value 2 from later tests, as TearDown does not reset this global.
    g_Ulmo_Plate_Func = 0;
    // Model 16 gets the D1 word although g_rear_fullhd was set to 1 above, and CH07 without quotes
    // in place of the name.
    g_ModelName = 16;
    std::string c = command();
    EXPECT_NE(c.find(" 1080P_D1 H264 "), std::string::npos);
    EXPECT_NE(c.find(" MODEL 16 3 3 1 CH07&\n"), std::string::npos) << c;
}

TEST_F(StreamStartTest, DemoConfigurationSwitchesToDualH264)
{
    si_set_u8(si(), SI_DEMO_CFG, 3);
    std::string c = command();
    EXPECT_EQ(c.rfind("./bin/ipnc_rdk_mcfw.out DEMO VS ", 0), 0u) << c;
    EXPECT_NE(c.find(" 1080P_1080P H264 HIGH_SPEED1 H264 HIGH_SPEED2 &\n"), std::string::npos) << c;
    // The launch stores the demo's own choices in the four mode bytes, so the record describes
    // what was really started.
    EXPECT_EQ(si_u8(si(), SI_VIDEOMODE), 1);
    EXPECT_EQ(si_u8(si(), SI_VIDEOMODE + 1), 5);
    EXPECT_EQ(si_u8(si(), SI_VIDEOMODE + 2), 2);
    EXPECT_EQ(si_u8(si(), SI_VIDEOMODE + 3), 1);
    EXPECT_EQ(si_i32(si(), SI_MPEG41_BITRATE), 8000000);
    // Both sides shrink to five sixths: 1920 becomes 1600 and 1080 becomes 900.
    EXPECT_EQ(stream(0).w, 1600); // stabilisation shrinks the picture
    EXPECT_EQ(stream(1).h, 900);
}

TEST_F(StreamStartTest, UnsupportedResolutionAndCodecModeFallBack)
{
    si_set_u8(si(), SI_VIDEOMODE + 3, 5);
    EXPECT_NE(command().find(" BIT_RATE "), std::string::npos);
    // The value that was used instead, 0, is written back over the unsupported 5; the codec mode
    // 12 below is replaced in the same way.
    EXPECT_EQ(si_u8(si(), SI_VIDEOMODE + 3), 0);
    si_set_u8(si(), SI_VIDEOMODE + 1, 12);
    std::string c = command();
    EXPECT_NE(c.find(" SINGLE_H264 "), std::string::npos) << c;
    EXPECT_NE(c.find(" 1080P_D1 H264 HIGH_SPEED1 &\n"), std::string::npos) << c;
    EXPECT_EQ(si_u8(si(), SI_VIDEOMODE + 1), 0);
}

struct FilterCase {
    int filter_mode, vnf_enable, vnf_mode, ldc;
    const char *words; // the option words before the stream-type word
};

TEST_F(StreamStartTest, FilterWords)
{
    // With filter mode 2 the VNF modes 0, 1 and 2 give TNF, SNF and both. In the last two rows
    // filter mode 1 adds a VNF word, for quality or for speed.
    const FilterCase cases[] = {
        {0, 1, 2, 1, ""},                    // filter mode 0 clears LDC and VNF
        {2, 1, 0, 0, "TNF"},                 {2, 1, 1, 0, "SNF"},
        {2, 1, 2, 0, "SNF TNF"},             {2, 1, 5, 1, "LDC SNF TNF"},
        {1, 1, 4, 0, "SNF VNF_QUALITY"},     {1, 0, 1, 0, "VNF_SPEED"},
    };
    for (const FilterCase &c : cases) {
        // Every row sets all four bytes, because filter mode 0 clears two of them in the record.
        si_set_u8(si(), SI_FILTER_MODE, c.filter_mode);
        si_set_u8(si(), SI_VS_ENABLE + 1, c.ldc);
        si_set_u8(si(), SI_VS_ENABLE + 2, c.vnf_enable);
        si_set_u8(si(), SI_VS_ENABLE + 3, c.vnf_mode);
        std::string o = options();
        // Includes the word that follows the filters, so a surplus filter word fails the
        // comparison as well.
        std::string want = std::string(c.words) + (c.words[0] ? " " : "") + "DUALSTREAM";
        EXPECT_EQ(o.substr(0, want.size()), want) << o;
        if (c.filter_mode == 0) {
            EXPECT_EQ(si_u8(si(), SI_VS_ENABLE + 1), 0);
            EXPECT_EQ(si_u8(si(), SI_VS_ENABLE + 2), 0);
        }
    }
}

TEST_F(StreamStartTest, GlbceAnd2AWords)
{
    si_set_u8(si(), SI_VS_ENABLE + 5, 0); // GLBCE off: no strength word either
    si_set_u8(si(), SI_IMAGE2A_TYPE, 0);  // the empty 2A-mode word: a space only
    EXPECT_EQ(options(), "VNF_QUALITY DUALSTREAM TRIPLE_H264 AUDIO 16000 TI2A ");
    si_set_u8(si(), SI_CODEC_TYPE1, 1); // a non-H.264 first stream forces its preset to 0
    // Set to 2 first, so that the forced 0 can be told from a value that was never set.
    si_set_u8(si(), SI_ME_CONFIG1, 2);
    // Called only for what it writes to the record; the text is not needed.
    command();
    EXPECT_EQ(si_u8(si(), SI_ME_CONFIG1), 0);
}

TEST_F(StreamStartTest, StreamWaitNeedsTheRecordAndAKnownStream)
{
    // The record describes streams 0 to 2, so 3 is the first index that is refused.
    EXPECT_EQ(WaitStreamReady(3), -1);
    // Without the global context even a known stream gives -1 instead of a wait.
    g_cbb_ctx = nullptr;
    EXPECT_EQ(WaitStreamReady(0), -1);
    g_cbb_ctx = ctx_;
}

} // namespace

namespace {

// Needs only the plain board: no system-data record and no device context are set up.
class VideoEnvTest : public BoardTest {};

// No framework runs: the readiness poll never answers and the board restarts.
TEST_F(VideoEnvTest, FrameworkThatNeverAnswersRestartsTheBoard)
{
    CbbContext *ctx = CbbContext_New();
    // The exit happens in a child process, so the context here still belongs to the test and is
    // freed below. The restart is checked through the log file, which outlives the child.
    EXPECT_EXIT(Init_SystemEnvWithin(ctx, nullptr, 500), testing::ExitedWithCode(120),
                "");
    EXPECT_NE(read_file(root_ + "/sim/reboot.log").find("umount_nand_and_reboot"), std::string::npos);
    CbbContext_Free(ctx);
}

} // namespace
