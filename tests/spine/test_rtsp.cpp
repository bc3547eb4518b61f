// RTSP streaming control against the streamer stand-in of the board tree.
#include "board_fixture.h"
#include "child_process.h"

#include "cbb_context.h"
#include "cbb_mgr.h"
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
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
#include "rtsp_ctrl.h"
#include "sysinfo_view.h"

#include <sstream>

namespace {

// Counts calls of the sleep hook, so a test can check how many settling waits the control code
// asked for without spending the time.
int g_settles = 0;
void count_settle(int) { ++g_settles; }

// Each test drives the real control functions and then judges them by two traces: the tools' log,
// read through calls(), and the state from rtsp_state(). The working directory belongs to the
// whole process, so SetUp saves it and TearDown goes back to it before the base fixture's own
// teardown.
class RtspTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        cwd_ = cwd;
        // Programs started by the test inherit this directory; the receiver script below writes
        // args.txt by a relative name and is expected to leave it here.
        ASSERT_EQ(chdir(bp("/opt/ipnc").c_str()), 0);
        rtsp_set_sleep(count_settle);
        g_settles = 0;
        ASSERT_EQ(rtsp_ctrl_init(), 0);
    }
    void TearDown() override
    {
        rtsp_ctrl_exit();
        rtsp_set_sleep(nullptr);
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
        BoardTest::TearDown();
    }
    // The stand-in tools' calls, one per line, without their time stamps.
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(root_ + "/sim/tools.log"));
        std::string line;
        while (std::getline(in, line)) {
            // Cuts everything through the first blank, so "123 killall -9 x" becomes "killall -9
            // x". A line without a blank stays whole, because npos + 1 wraps to 0.
            std::string call = line.substr(line.find(' ') + 1);
            if (call.rfind("wis-streamer", 0) == 0 || call.rfind("killall", 0) == 0)
                out.push_back(call);
        }
        return out;
    }
    // Waits for the background streamer to log its start.
    bool started(size_t n)
    {
        // At most 500 polls of 10 ms, about five seconds. Reading the log right after
        // SetRTSPStreamingON could come too early, since the start runs in the background.
        for (int i = 0; i < 500 && calls().size() < n; ++i)
            usleep(10000);
        return calls().size() >= n;
    }
    std::string cwd_;
};

TEST_F(RtspTest, StartWithoutOptionsRunsOnceAndRecordsState1)
{
    ASSERT_EQ(SetRTSPStreamingON(0), 0);
    ASSERT_TRUE(started(1));
    EXPECT_EQ(calls(), std::vector<std::string>{"wis-streamer"});
    EXPECT_EQ(rtsp_state(), 1);
    // The repeated call must succeed and leave no trace: still one log line and one settling wait.
    EXPECT_EQ(SetRTSPStreamingON(0), 0); // same options: nothing runs
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(g_settles, 1);
}

TEST_F(RtspTest, InvalidOptionBitsAreRefused)
{
    // Bit 0 is the running mark in the state, so it is not accepted as an option; 32 lies above
    // the option bits.
    EXPECT_EQ(SetRTSPStreamingON(1), -1);
    EXPECT_EQ(SetRTSPStreamingON(32), -1);
    EXPECT_EQ(rtsp_state(), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(RtspTest, OptionsFollowTheProgramInTheirOrder)
{
    ASSERT_EQ(SetRTSPStreamingON(RTSP_OPT_MASK), 0);
    ASSERT_TRUE(started(1));
    EXPECT_EQ(calls()[0], "wis-streamer -s -a -v -m");
    EXPECT_EQ(rtsp_state(), RTSP_OPT_MASK | 1);
}

TEST_F(RtspTest, ChangedOptionsStopTheStreamerAndStartItAgain)
{
    ASSERT_EQ(SetRTSPStreamingON(2), 0);
    ASSERT_TRUE(started(1));
    ASSERT_EQ(SetRTSPStreamingON(6), 0);
    // Four lines are due: the first start, two kills and the second start.
    ASSERT_TRUE(started(4));
    // SIGINT comes first because a program can catch it and end by itself; SIGKILL cannot be
    // caught and ends whatever is left.
    std::vector<std::string> want = {"wis-streamer -s", "killall -2 wis-streamer", "killall -9 wis-streamer",
                                     "wis-streamer -s -a"};
    EXPECT_EQ(calls(), want);
    // The options 6 plus the running mark in bit 0 give 7.
    EXPECT_EQ(rtsp_state(), 7);
    EXPECT_EQ(g_settles, 4); // after each start and each kill
}

TEST_F(RtspTest, StopRunsNothingWhileStopped)
{
    EXPECT_EQ(SetRTSPStreamingOFF(), 0);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(SetRTSPStreamingON(0), 0);
    ASSERT_TRUE(started(1));
    EXPECT_EQ(SetRTSPStreamingOFF(), 0);
    EXPECT_EQ(rtsp_state(), 0);
    // One start and two kills make 3, so the stop made while nothing ran added no line.
    EXPECT_EQ(calls().size(), 3u);
}

TEST_F(RtspTest, OptionBitsComeFromTheSystemData)
{
    EXPECT_EQ(rtsp_get_stream_flags(), -1); // no record
    CbbContext *ctx = CbbContext_New();
    // calloc zeroes the record, so the audio byte reads as off and the no-audio bit is the only
    // one reported at first.
    ctx->sysinfo = static_cast<SysInfo *>(calloc(1, SYSINFO_SIZE));
    g_cbb_ctx = ctx;
    EXPECT_EQ(rtsp_get_stream_flags(), RTSP_OPT_NO_AUDIO);
    si_set_u8(ctx->sysinfo, SI_AUDIOENABLE, 1);
    si_set_u8(ctx->sysinfo, SI_OPT880, 1);
    si_set_u8(ctx->sysinfo, SI_OPT4063, 1);
    si_set_u8(ctx->sysinfo, SI_ME_CONFIG1, 2);
    EXPECT_EQ(rtsp_get_stream_flags(), RTSP_OPT_A | RTSP_OPT_M | RTSP_OPT_V);
    // The global lets go of the context before it is freed, so it never points at released memory.
    g_cbb_ctx = nullptr;
    CbbContext_Free(ctx);
}

TEST_F(RtspTest, AudioReceiverAddressReachesTheProgramAsOneArgument)
{
    CbbContext *ctx = CbbContext_New();
    ctx->sysinfo = static_cast<SysInfo *>(calloc(1, SYSINFO_SIZE));
    g_cbb_ctx = ctx;
    EXPECT_EQ(StartAudioReceiver(), 0); // flag off: nothing runs
    si_set_u8(ctx->sysinfo, SI_OPT891, 1);
    const char addr[] = "10.0.0.1;touch pwned";
    memcpy(reinterpret_cast<uint8_t *>(ctx->sysinfo) + SI_AUDIOSERVERIP, addr, sizeof(addr));
    // The script writes its argument count and its first argument, which lets the test tell one
    // argument from several.
    write_file(bp("/opt/ipnc/audio-receiver"), "#!/bin/sh\necho \"$#:$1\" > args.txt\n");
    chmod(bp("/opt/ipnc/audio-receiver").c_str(), 0755);
    StartAudioReceiver();
    // Waits for the newline, because the shell creates args.txt before echo has filled it.
    ASSERT_TRUE(wait_for_text(bp("/opt/ipnc/args.txt"), "\n"));
    EXPECT_EQ(read_file(bp("/opt/ipnc/args.txt")), "1:rtsp://10.0.0.1;touch pwned\n");
    // The text after the semicolon stayed part of the argument and was not run as a command.
    EXPECT_EQ(access(bp("/opt/ipnc/pwned").c_str(), F_OK), -1);
    g_cbb_ctx = nullptr;
    CbbContext_Free(ctx);
}

} // namespace
