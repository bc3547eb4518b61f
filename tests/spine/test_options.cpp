// The daemon's command line and the DC check, on the built recorderd.
#include "board_fixture.h"
#include "child_process.h"

#include <sys/ipc.h>
#include <sys/msg.h>

namespace {

// Runs the built recorderd as a child process and judges it by its exit status and captured
// output. The option tests expect it to print a text and exit, while the DC test expects it to
// print its message and stay alive until it is stopped. The option table and the DC test take the
// absence of context_init in the output as the sign that start-up was not reached.
const char kUsageHead[] = "Usage:  [options]\n\nOptions:\n-l   or --level   Level to start interface at (0-4) [0]\n";
const char kVersion[] = " Car Black Box Version is V0.1 \n";

class OptionsTest : public BoardTest {
protected:
    // Returns the exit status, or -1 when the program ran past 20 seconds or did not exit
    // normally. out gets the whole output in either case.
    int run(const std::vector<std::string> &args, std::string &out)
    {
        std::vector<std::string> argv = {bin_dir() + "/recorderd"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string log = root_ + "/sim/out.txt";
        // Removes the output of the run before, which could otherwise satisfy the next case.
        unlink(log.c_str());
        pid_t pid = spawn_in(root_ + "/opt/ipnc", argv, log);
        int status = wait_exit(pid, 20000);
        if (status == -1)
            stop_child(pid);
        out = slurp(log);
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

struct OptionCase {
    std::vector<std::string> args;
    int status;
    const char *prints;
};

TEST_F(OptionsTest, OptionsPrintTheirTextAndExitWithTheirStatus)
{
    // -v needs a word after it: alone it gives the usage text, with x the version. Level 5 lies
    // outside 0-4 and gives the usage text with status 0, unlike an unknown option, which gives 1.
    const OptionCase cases[] = {
        {{"--version"}, 1, kVersion},  {{"-v", "x"}, 1, kVersion}, {{"-v"}, 1, kUsageHead},
        {{"-h"}, 0, kUsageHead},       {{"--help"}, 0, kUsageHead}, {{"-l", "5"}, 0, kUsageHead},
        {{"--bogus"}, 1, kUsageHead}, {{"-x"}, 1, kUsageHead},
    };
    for (const OptionCase &c : cases) {
        std::string out;
        EXPECT_EQ(run(c.args, out), c.status) << c.args[0];
        EXPECT_NE(out.find(c.prints), std::string::npos) << c.args[0] << ": " << out;
        // The options end the run before anything is started.
        EXPECT_EQ(out.find("context_init"), std::string::npos) << c.args[0];
    }
}

TEST_F(OptionsTest, UsageTextIsComplete)
{
    std::string out;
    ASSERT_EQ(run({"-h"}, out), 0);
    EXPECT_NE(out.find(" 4 - Go directly to the decode demo interface\n"), std::string::npos);
    EXPECT_NE(out.find("-h  or --help    PrInt this message\n"), std::string::npos);
}

TEST_F(OptionsTest, NoDcHaltsBeforeAnythingStarts)
{
    set_sim("gpio/111", "0");
    std::string log = root_ + "/sim/out.txt";
    pid_t pid = spawn_in(root_ + "/opt/ipnc", {bin_dir() + "/recorderd"}, log);
    ASSERT_TRUE(wait_for_text(log, "DC can't be detected!! Application halt.."));
    // -1 means that the child was still running after 300 ms.
    EXPECT_EQ(wait_exit(pid, 300), -1); // it stays halted
    stop_child(pid);
    EXPECT_EQ(access((root_ + "/sim/watchdog.log").c_str(), F_OK), -1);
    // Without IPC_CREAT msgget only looks the queue up, so a failure shows that no queue exists
    // under this key.
    EXPECT_LT(msgget(0x36F9, 0), 0);
    EXPECT_EQ(slurp(log).find("context_init"), std::string::npos);
}

} // namespace
