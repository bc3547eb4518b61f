// Shell, process, time and volume utilities on the simulated board.
#include "board_fixture.h"

#include "jx_utils.h"

#include "platform/procs.h"
#include "platform/wallclock.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Runs shell commands, process lookups, clock setting and speaker volume changes, and judges them
// by two kinds of evidence: the return value, and what is left in the board tree under root_.
// Commands that reach a board tool are checked by searching sim/tools.log, while the format flag
// is checked in its file. Tests that start processes also reap them or prove that none is left.
class JxUtilsTest : public BoardTest {};

TEST_F(JxUtilsTest, ShellReportsNormalEndWhateverTheCode)
{
    testing::internal::CaptureStdout();
    // The result says how the shell ended, not its exit code, so code 3 still gives 0.
    EXPECT_EQ(jxtr_system("exit 3"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("child process termiated with code 3"), std::string::npos);
    // $$ is the shell's own pid: it dies by a signal, which counts as a failure.
    EXPECT_EQ(jxtr_system("kill -9 $$"), -1);
    EXPECT_EQ(jxtr_system(nullptr), -1);
}

TEST_F(JxUtilsTest, BoundedWaitLeavesNoZombie)
{
    std::string flag = root_ + "/tmp/done";
    std::string cmd = "sleep 0.3; touch '" + flag + "'";
    // A limit of 0 gives up while the command still sleeps, but must not kill it: the flag file
    // appears later.
    EXPECT_EQ(jxtr_system_wait(cmd.c_str(), 0), -1);
    EXPECT_EQ(jxtr_system_wait("exit 0", 100), 0);
    // The child left running finishes on its own and is reaped.
    for (int i = 0; i < 200 && access(flag.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    ASSERT_EQ(access(flag.c_str(), F_OK), 0);
    // touch runs before the shell itself exits, so the shell needs a moment to end and be
    // collected.
    usleep(100000);
    // With WNOHANG a running child would give 0 and a zombie its pid; only a process with no
    // children gets -1 and ECHILD.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(JxUtilsTest, StandInToolsComeFirstOnThePath)
{
    EXPECT_EQ(jxtr_system("amixer -q cset name='SP Analog Gain' 100"), 0);
    EXPECT_NE(read_file(root_ + "/sim/tools.log").find("amixer -q cset name=SP Analog Gain 100"), std::string::npos);
}

TEST_F(JxUtilsTest, FormatFlagIsConsumedByItsFirstRead)
{
    EXPECT_EQ(jxtr_get_formatflag(), -1);
    ASSERT_EQ(jxtr_set_formatflag(7), 0);
    EXPECT_EQ(read_file(bp("/mnt/nand/FORMAT_VALID")), std::string(1, '\x07'));
    EXPECT_EQ(jxtr_get_formatflag(), 7);
    EXPECT_EQ(jxtr_get_formatflag(), -1);
    // An empty flag file reads as 1, unlike a missing one, which reads as -1.
    write_file(bp("/mnt/nand/FORMAT_VALID"), "");
    EXPECT_EQ(jxtr_get_formatflag(), 1);
}

TEST_F(JxUtilsTest, SpeakerGainTable)
{
    // Settings 1, 2 and 3 pick a step directly. Of the larger ones, 4 and 39 act like 1, 40 and 60
    // like 2, and 61 like 3, as does -1. Model 32 has its own gains; 5, 7 and 100 share the
    // others: setting 60 on model 32 gives 106, as setting 2 does.
    const struct {
        int setting, model, gain;
    } cases[] = {{0, 5, 0},    {0, 32, 0},   {1, 5, 81},   {1, 32, 87},   {2, 5, 100},  {2, 32, 106},
                 {3, 5, 112},  {3, 32, 115}, {4, 5, 81},   {39, 5, 81},   {40, 5, 100}, {60, 32, 106},
                 {61, 5, 112}, {-1, 5, 112}, {1, 100, 81}, {2, 7, 100}};
    for (auto c : cases)
        EXPECT_EQ(jxtr_speaker_gain(c.setting, c.model), c.gain) << c.setting << "/" << c.model;
}

TEST_F(JxUtilsTest, OutputVolumeDrivesTheCodec)
{
    EXPECT_EQ(jxtr_SetAudioOutVolume(2, 32), 0);
    std::string log = read_file(root_ + "/sim/tools.log");
    EXPECT_NE(log.find("SP driver mute 1"), std::string::npos);
    EXPECT_NE(log.find("SP Analog Gain 106"), std::string::npos);
}

TEST_F(JxUtilsTest, TimeSetPlusNineIsNineInTheMorning)
{
    ASSERT_EQ(SetSystemTimeUtcPlus9(0), 0);
    JxLocalTime t;
    jxtr_get_localtime(&t);
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 9);
    // Days count from Sunday as 1, so Thursday is 5.
    EXPECT_EQ(t.weekday, 5); // a Thursday
    EXPECT_NE(read_file(root_ + "/sim/tools.log").find("hwclock -uw"), std::string::npos);
}

TEST_F(JxUtilsTest, FindProcessSeesOnlyTheBoardsProcesses)
{
    EXPECT_EQ(jxtr_find_process("amixer"), -1);
    EXPECT_EQ(jxtr_find_process("init"), -1);
    std::string status = read_file("/proc/self/status");
    std::string name = status.substr(6, status.find('\n') - 6); // "Name:\t<name>"
    EXPECT_EQ(jxtr_find_process(name.c_str()), -1); // the test is not a board process
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The fork keeps the parent's process name, so the lookup by that name shows that it
        // matches the real name and not the label "child" given here.
        plat_register_process("child");
        pause();
        _exit(0);
    }
    int found = -1;
    // The child registers some time after the fork, so the lookup is repeated for about a second.
    for (int i = 0; i < 200 && found < 0; ++i, usleep(5000))
        found = jxtr_find_process(name.c_str());
    EXPECT_EQ(found, child);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}
