// The simulated board a test starts ends with that test, even when the test
// dies without its TearDown (a crash, or ctest's kill at a time-out).
#include "sim_board.h"

#include "child_process.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using BoardHarness = SimBoardTest;

// Processes of session sid that have not ended (zombies have).
std::vector<int> session_members(pid_t sid)
{
    std::vector<int> out;
    DIR *d = opendir("/proc");
    while (d) {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        int pid = atoi(e->d_name);
        if (pid <= 0)
            continue;
        // A process may end while its file is read: then it is no member.
        char buf[512];
        int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t len = fd < 0 ? -1 : read(fd, buf, sizeof(buf) - 1);
        if (fd >= 0)
            close(fd);
        if (len <= 0)
            continue;
        std::string stat(buf, (size_t)len);
        size_t at = stat.rfind(')');
        if (at == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0, pgrp = 0, session = 0;
        if (sscanf(stat.c_str() + at + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) == 4 &&
            session == sid && state != 'Z' && state != 'X')
            out.push_back(pid);
    }
    if (d)
        closedir(d);
    return out;
}

TEST_F(BoardHarness, ATestKilledWithoutItsTearDownTakesItsBoardWithIt)
{
    int link[2];
    ASSERT_EQ(pipe(link), 0);
    pid_t test = fork();
    if (test == 0) {
        close(link[0]);
        pid_t board = spawn_board(false);
        (void)!write(link[1], &board, sizeof(board));
        for (;;)
            pause();
    }
    close(link[1]);
    pid_t board = -1;
    struct pollfd p = {link[0], POLLIN, 0};
    bool told = poll(&p, 1, scaled_ms(10000)) == 1 && read(link[0], &board, sizeof(board)) == sizeof(board);
    close(link[0]);
    if (!told || board <= 0) {
        stop_child(test);
        FAIL() << "the test process did not start its board";
    }
    bool up = wait_until([&] { return pid_of("recorderd") > 0; }, "the daemon of the board", 60000);
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    bool gone = wait_until([&] { return session_members(board).empty(); }, "the board ending with its test", 30000);
    if (!gone)
        kill(-board, SIGKILL);
    EXPECT_TRUE(up);
    EXPECT_TRUE(gone);
}

} // namespace
