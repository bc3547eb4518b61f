// The board layer on the simulated board.
#include "board_fixture.h"

#include "platform/board_path.h"
#include "platform/power.h"
#include "platform/procs.h"
#include "platform/status.h"
#include "platform/wallclock.h"
#include "platform/watchdog.h"
#include "platform/zvgpio.h"

#include <atomic>
#include <cstdint>
#include <csignal>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Drives the simulated board's paths, pins, watchdog, reboot, clock, process list and status
// lines, then reads the files they leave under root_/sim. Calls that end or outlive their caller
// run in forked children, which the parent reaps. This counter is fed by the two flush functions
// below, and the status test resets it before publishing to show that no flush happens on that
// path.
std::atomic<int> g_flushes{0};
}

// Every flush to the disk made in this program is counted (and still made).
extern "C" int fdatasync(int fd)
{
    ++g_flushes;
    // The raw system call reaches the kernel directly; calling fdatasync by name here would come
    // back to this function.
    return (int)syscall(SYS_fdatasync, fd);
}

extern "C" int fsync(int fd)
{
    ++g_flushes;
    return (int)syscall(SYS_fsync, fd);
}

class PlatformTest : public BoardTest {};

TEST_F(PlatformTest, BoardPathsAreRootedAndQuoted)
{
    EXPECT_EQ(board_path("/mnt/nand/config.bin"), root_ + "/mnt/nand/config.bin");
    // A path that does not start at the board's root directory is left as it is.
    EXPECT_EQ(board_path("./bin/x"), "./bin/x");
    // Inside single quotes a quote cannot be escaped, so each one becomes '\'' : close, escaped
    // quote, open again. The semicolon stays plain text.
    EXPECT_EQ(shell_quote("a'b; rm -rf /"), "'a'\\''b; rm -rf /'");
    EXPECT_EQ(board_arg("/mnt/mmc/it's"), "'" + root_ + "/mnt/mmc/it'\\''s'");
    char small[8];
    // Eight bytes cannot hold the rooted path, and the caller is told so by -1.
    EXPECT_EQ(board_path_buf(small, sizeof(small), "/mnt/mmc/long/path"), -1);
}

TEST_F(PlatformTest, GpioReadsSafeDefaultsAndWrittenValues)
{
    int fd = plat_zvgpio_open();
    ASSERT_GE(fd, 0);
    struct {
        int32_t pin, value, spare;
    } rec = {};
    const struct {
        int pin;
        int level;
    } defaults[] = {{111, 1}, {102, 1}, {34, 0}, {38, 0}, {101, 0}};
    for (auto d : defaults) {
        // The value starts at -1, so a read that leaves it unwritten cannot pass for level 0 or 1.
        rec = {d.pin, -1, 0};
        ASSERT_EQ(plat_zvgpio_ioctl(fd, ZVGPIO_GPIO_READ, &rec), 0);
        EXPECT_EQ(rec.value, d.level) << "pin " << d.pin;
    }
    // A level placed in the simulation overrides the default: pin 111 read 1 above and must now
    // read 0.
    set_sim("gpio/111", "0");
    rec = {111, -1, 0};
    plat_zvgpio_ioctl(fd, ZVGPIO_GPIO_READ, &rec);
    EXPECT_EQ(rec.value, 0);
    rec = {106, 1, 0};
    ASSERT_EQ(plat_zvgpio_ioctl(fd, ZVGPIO_GPIO_WRITE, &rec), 0);
    EXPECT_EQ(read_file(root_ + "/sim/gpio/106"), "1\n");
}

TEST_F(PlatformTest, WatchdogRecordsEveryCall)
{
    int fd = plat_wdt_open();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_wdt_set_timeout(fd, 20), 0);
    EXPECT_EQ(plat_wdt_keepalive(fd), 0);
    plat_wdt_close(fd);
    std::string log = read_file(root_ + "/sim/watchdog.log");
    EXPECT_NE(log.find(" open\n"), std::string::npos);
    // The closing newline keeps "timeout 20" from matching a longer number such as 200.
    EXPECT_NE(log.find(" timeout 20\n"), std::string::npos);
    EXPECT_NE(log.find(" keepalive\n"), std::string::npos);
}

TEST_F(PlatformTest, RebootEndsTheProcessWithARecord)
{
    // plat_reboot ends the process that calls it, so it runs in a child and the parent reads the
    // exit code and the log.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        plat_reboot("format requested");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), PLAT_SIM_EXIT_REBOOT);
    EXPECT_NE(read_file(root_ + "/sim/reboot.log").find("reboot pid=" + std::to_string(pid) + " format requested"),
              std::string::npos);
}

TEST_F(PlatformTest, ClockSetMovesOnlyTheBoardClock)
{
    struct timeval host;
    gettimeofday(&host, nullptr);
    // 32400 seconds is 9 hours after the epoch; the checks allow 5 seconds for the board clock to
    // run on.
    struct timeval tv = {32400, 0};
    ASSERT_EQ(plat_settimeofday(&tv), 0);
    time_t board = plat_time(nullptr);
    EXPECT_GE(board, 32400);
    EXPECT_LT(board, 32400 + 5);
    struct timeval after;
    gettimeofday(&after, nullptr);
    EXPECT_GE(after.tv_sec, host.tv_sec); // the host clock is untouched
    // Another process on the same tree sees the same board time.
    plat_clock_reload();
    EXPECT_LT(plat_time(nullptr) - 32400, 5);
    // A clock set by another process moves this one's board time too.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct timeval later = {1000000, 0};
        // _exit leaves at once, so the child does not go on to run the test program's own
        // teardown.
        _exit(plat_settimeofday(&later) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    // The parent has not called plat_clock_reload since the child set the clock, so the new time
    // must be picked up by plat_time itself.
    EXPECT_GE(plat_time(nullptr), 1000000);
    EXPECT_LT(plat_time(nullptr), 1000000 + 5);
}

TEST_F(PlatformTest, OnlyProcessesOfThisTreeAreListed)
{
    int pids[64];
    // The test program has not registered itself, so the list starts empty.
    EXPECT_EQ(plat_list_pids(pids, 64), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        plat_register_process("sleeper");
        pause();
        _exit(0);
    }
    std::string rec = root_ + "/sim/pids/" + std::to_string(child);
    // A complete record has two lines. While there is no newline or just one, find and rfind agree
    // and the wait goes on, so a half-written record is not taken as ready.
    for (int i = 0; i < 200 && read_file(rec).find('\n') == read_file(rec).rfind('\n'); ++i)
        usleep(5000);
    ASSERT_EQ(plat_list_pids(pids, 64), 1);
    EXPECT_EQ(pids[0], child);
    // A record whose process has another start time (a recycled pid) is ignored.
    write_file(root_ + "/sim/pids/1", "init\n1\n");
    write_file(root_ + "/sim/pids/" + std::to_string(getpid()), "test\n1\n");
    EXPECT_EQ(plat_list_pids(pids, 64), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // SIGKILL gave the child no chance to remove its record, so the list must notice by itself
    // that the process is gone.
    EXPECT_EQ(plat_list_pids(pids, 64), 0);
}

// The GUI publishes from its event loop several times a second while a clip
// plays: a flush there, slow on a busy host, holds every touch behind it.
TEST_F(PlatformTest, PublishingAStatusLineNeverWaitsForTheDisk)
{
    // Earlier tests in the same program may have flushed, so the count starts afresh here.
    g_flushes = 0;
    for (int i = 0; i < 3; i++)
        plat_status_publish("gui", "mode=11 taps=%d", i);
    EXPECT_EQ(g_flushes.load(), 0);
    EXPECT_EQ(read_file(root_ + "/sim/status/gui"), "mode=11 taps=2\n");
}

TEST_F(PlatformTest, StatusLinesAreReplacedWholeAndShownByState)
{
    plat_status_publish("indicator", "mode %d, RL_Mode %d", 3, 0);
    plat_status_publish("indicator", "mode %d, RL_Mode %d", 0, 1);
    // A status is a single line: the text is cut at the first newline and "lines" is lost.
    plat_status_publish("prompt", "two\nlines");
    // Names that would leave sim/status are refused.
    plat_status_publish("../model", "x");
    plat_status_publish("", "x");
    EXPECT_EQ(read_file(root_ + "/sim/status/indicator"), "mode 0, RL_Mode 1\n");
    EXPECT_EQ(read_file(root_ + "/sim/status/prompt"), "two\n");
    // "../model" taken from sim/status would land on sim/model, which must not have received the
    // text.
    EXPECT_NE(read_file(root_ + "/sim/model"), "x\n");

    // The tool runs as a separate process and knows the tree only by --root, so its output shows
    // that the published lines can be read from outside.
    std::string cmd = bin_dir() + "/cbbsim --root '" + root_ + "' state";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p))
        out += buf;
    EXPECT_EQ(pclose(p), 0);
    EXPECT_NE(out.find("indicator: mode 0, RL_Mode 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("prompt: two\n"), std::string::npos) << out;
}
