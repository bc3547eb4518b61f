// recorderd on the simulated board: the start-up in its order, the watchdog,
// and the quit by system command 254 with nothing of the daemon left behind.
#include "board_fixture.h"
#include "child_process.h"

#include "board_tree.h"
#include "msg_util.h"
#include "sys_msg.h"
#include "wdt_log.h"
#include "slowdown.h"

#include <chrono>
#include <dirent.h>
#include <sys/msg.h>
#include <sys/shm.h>

namespace {

// Lines of the start-up, in the order main runs its steps.
const char *const kStartupOrder[] = {
    "Run Car Black Box Main !!",    "context_init",          "[zv_gpio_poweron]",
    "g_EventSDSaveFunc(",           "osdModelName bytesRead", "[jx_keyscan_init]",
    "g_sdcard_state=",              "Cbb Make Env",          "Initialize CBB Default Values",
    "g_rearcam_det=",              "Cbb_CreateTask",        "CbbMgr_Start \n",
    "System_Init start",            "AlarmDrvInit",          "MakeSem",
    "StartStream start",            "./bin/ipnc_rdk_mcfw.out ", "Init_StreamEnv start",
    "Init_SystemEnv envp->camState", "System_Init end_2",    "[[[[ START ... CBB]]]]",
    "[[[[  Pause_off   ]]]]",       "Car Black Box Main start !!", "[top_ctrl_thread_init]",
    " 4 stop...",
};

class DaemonRunTest : public BoardTest {
protected:
    // Model 12 keeps no format-free pools, so the first start needs no
    // pre-allocation reboot.
    void SetUp() override
    {
        BoardTest::SetUp();
        SimTreeOptions opt;
        opt.model = 12;
        ASSERT_EQ(sim_layout_tree(root_, opt), 0);
    }
    void TearDown() override
    {
        stop_child(daemon_);
        BoardTest::TearDown();
    }
    std::string log() const { return root_ + "/sim/recorderd.log"; }
    void start_board()
    {
        start_standin("devmgr", "/tmp/devmgr_run");
        start_standin("serialsim", "/sim/serial/ttyO2");
        daemon_ = spawn_in(bp("/opt/ipnc"), {bp("/opt/ipnc/recorderd")}, log());
    }
    void send_quit()
    {
        int qid = msgget(SYS_MSG_KEY, 0);
        ASSERT_GE(qid, 0);
        SYSTEM_MSG_BUF msg = {};
        msg.des = SYS_MSG_TYPE_SERVER;
        msg.body.cmd = SYS_MSG_QUIT;
        ASSERT_EQ(msg_send_rec(qid, msg), 0);
    }
    pid_t daemon_ = -1;
};

TEST_F(DaemonRunTest, StartsInOrderAndQuitsOnCommand254)
{
    start_board();
    ASSERT_TRUE(wait_for_text(log(), " 4 stop...", 60000)) << slurp(log());
    std::string text = slurp(log());
    size_t at = 0;
    for (const char *line : kStartupOrder) {
        size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << "missing or out of order: " << line;
        at = next;
    }
    // The watchdog is armed with 20 s and kept alive.
    EXPECT_NE(slurp(root_ + "/sim/watchdog.log").find(" timeout 20\n"), std::string::npos);
    WdtLogSummary w = sim_wdt_summary(root_);
    EXPECT_GT(w.entries, 2);
    EXPECT_LT(w.max_gap_ms, 20000);

    auto t0 = std::chrono::steady_clock::now();
    send_quit();
    int status = wait_exit(daemon_, 30000);
    long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    daemon_ = -1;
    ASSERT_NE(status, -1) << "the daemon did not quit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A second of quit polling, then the tasks end at once.
    EXPECT_LT(ms, scaled_ms(3000)) << "quit took " << ms << " ms";
    text = slurp(log());
    EXPECT_NE(text.find("GoodBye Block-Box"), std::string::npos);
    EXPECT_NE(text.find("CORVANE BlackBox Application Exit"), std::string::npos);
    // The system-message channel is gone with the daemon.
    EXPECT_LT(msgget(SYS_MSG_KEY, 0), 0);
    EXPECT_LT(shmget(SYS_MSG_KEY, 0, 0), 0);
}

// The value of a line of the storage summary of a card, as logged at its
// set-up ("[EVENTMAX    ]      1234"), or -1.
long summary_value(const std::string &log, int card, const std::string &label)
{
    size_t at = log.find("==========mediaNo(" + std::to_string(card) + ")");
    if (at == std::string::npos)
        return -1;
    size_t line = log.find(label, at);
    return line == std::string::npos ? -1 : atol(log.c_str() + line + label.size());
}

// Model 12 with both cards: events go to the microSD card, so card 0 keeps
// its built-in two-slot shares (no event share) from the first set-up on.
TEST_F(DaemonRunTest, CardZeroKeepsItsSharesWhenTheMicroSdCardTakesTheEvents)
{
    start_board();
    ASSERT_TRUE(wait_for_text(log(), " 4 stop...", 60000)) << slurp(log());
    std::string text = slurp(log());
    long always = summary_value(text, 0, "[ALWYASMAX   ]");
    long motion = summary_value(text, 0, "[MOTIONMAX   ]");
    ASSERT_GT(always, 0) << text;
    EXPECT_EQ(summary_value(text, 0, "[EVENTMAX    ]"), 0);
    EXPECT_EQ(always * 30, motion * 70);
    EXPECT_GT(summary_value(text, 1, "[EVENTMAX    ]"), 0);
    send_quit();
    EXPECT_NE(wait_exit(daemon_, 30000), -1);
    daemon_ = -1;
}

// The framework's knobs take the start-up down the paths for missing or
// failing cameras and a slow initialisation.
TEST_F(DaemonRunTest, AbsentRearCameraIsMarkedAndStartUpGoesOn)
{
    set_sim("mcfw_rear_absent", "1");
    start_board();
    ASSERT_TRUE(wait_for_text(log(), " 4 stop...", 60000)) << slurp(log());
    std::string text = slurp(log());
    EXPECT_NE(text.find("Error: ### rear camera is not exist !! ###"), std::string::npos);
    EXPECT_NE(text.find("Init_SystemEnv envp->camState[1 0]"), std::string::npos);
    EXPECT_EQ(access((root_ + "/sim/reboot.log").c_str(), F_OK), -1);
    send_quit();
    EXPECT_NE(wait_exit(daemon_, 30000), -1);
    daemon_ = -1;
}

// A start-up step that fails after the tasks run (the driving-information
// folder cannot be made: a file stands where it goes) ends the daemon; the
// system-message task, blocked in its receive, is woken for the join.
TEST_F(DaemonRunTest, FailedStepAfterTheTasksStartedEndsTheDaemon)
{
    for (const char *card : {"/mnt/mmc/DrvInfo", "/mnt/mmc/obd", "/mnt/mmc2/DrvInfo", "/mnt/mmc2/obd"})
        write_file(bp(card), "not a folder\n");
    start_board();
    int status = wait_exit(daemon_, 60000);
    daemon_ = -1;
    ASSERT_NE(status, -1) << "the daemon hung in its clean-up\n" << slurp(log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text = slurp(log());
    EXPECT_NE(text.find("[manage_drv_info_init fail!!]"), std::string::npos) << text;
    EXPECT_NE(text.find("CORVANE BlackBox Application Exit"), std::string::npos);
    EXPECT_LT(msgget(SYS_MSG_KEY, 0), 0);
}

TEST_F(DaemonRunTest, DeadFrontStreamRestartsTheBoard)
{
    set_sim("mcfw_front_dead", "1");
    start_board();
    int status = wait_exit(daemon_, 90000);
    daemon_ = -1;
    ASSERT_NE(status, -1) << slurp(log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 120);
    std::string text = slurp(log());
    EXPECT_NE(text.find("Error: ### first stream WaitStreamReady() error !! ###"), std::string::npos);
    EXPECT_NE(text.find("gRebootSrv errcode=0x1"), std::string::npos);
    EXPECT_EQ(text.find("Car Black Box Main start !!"), std::string::npos);
    EXPECT_NE(slurp(root_ + "/sim/reboot.log").find("reboot"), std::string::npos);
    EXPECT_LT(sim_wdt_summary(root_).max_gap_ms, 20000);
}

TEST_F(DaemonRunTest, SlowFrameworkIsWaitedForWithTheWatchdogAlive)
{
    set_sim("mcfw_init_delay_ms", "6000");
    start_board();
    ASSERT_TRUE(wait_for_text(log(), " 4 stop...", 90000)) << slurp(log());
    EXPECT_NE(slurp(log()).find("mcfw init done state[1]"), std::string::npos) << slurp(log());
    WdtLogSummary w = sim_wdt_summary(root_);
    EXPECT_LT(w.max_gap_ms, 20000);
    send_quit();
    EXPECT_NE(wait_exit(daemon_, 30000), -1);
    daemon_ = -1;
}

TEST_F(DaemonRunTest, SimulatorStopsEveryProcessAndIpcObjectAfterTheQuit)
{
    std::string script = std::string(CBB_SOURCE_DIR) + "/scripts/sim.sh";
    pid_t sim = spawn_in(root_, {"/bin/bash", script, "--root", root_, "--inside", "--no-gui"},
                         root_ + "/sim/sim.out");
    ASSERT_TRUE(wait_for_text(log(), " 4 stop...", 60000)) << slurp(root_ + "/sim/sim.out");
    std::string out = root_ + "/sim/quit.out";
    pid_t quit = spawn_in(root_, {bin_dir() + "/cbbsim", "--root", root_, "quit"}, out);
    EXPECT_NE(wait_exit(quit, 10000), -1);
    EXPECT_NE(slurp(out).find("sent the quit command"), std::string::npos) << slurp(out);
    int status = wait_exit(sim, 30000);
    if (status == -1)
        stop_child(sim);
    ASSERT_NE(status, -1) << slurp(root_ + "/sim/sim.out");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(root_ + "/sim/sim.out");
    EXPECT_NE(slurp(log()).find("CORVANE BlackBox Application Exit"), std::string::npos);
    // Every process started on the tree is gone, and so is every IPC object.
    DIR *d = opendir((root_ + "/sim/pids").c_str());
    int left = 0;
    while (struct dirent *e = d ? readdir(d) : nullptr)
        left += e->d_name[0] != '.' && kill(atoi(e->d_name), 0) == 0;
    if (d)
        closedir(d);
    EXPECT_EQ(left, 0);
    EXPECT_LT(msgget(0x32335, 0), 0);
    EXPECT_LT(shmget(0xC54BE5, 0, 0), 0);
}

} // namespace
