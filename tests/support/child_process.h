// Helpers of the tests that run programs of the build: they run on the test's
// board tree, their output captured to a file.
#pragma once
#include "slowdown.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts argv[0] (a path) in folder dir with its output appended to log.
// In a session of its own, a process the test stops (SIGSTOP) is never sent
// the hang-up the kernel gives a stopped process group that an exit leaves
// orphaned, whatever runs the tests. No signal of a group reaches it either:
// it gets SIGTERM when the thread that started it ends, so it goes with a
// test that dies without its TearDown (a crash, ctest's kill at a time-out).
inline pid_t spawn_in(const std::string &dir, const std::vector<std::string> &argv, const std::string &log,
                      bool own_session = false)
{
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (own_session) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) // the test ended before the line above
            _exit(1);
        setsid();
    }
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || chdir(dir.c_str()) != 0)
        _exit(126);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// Waits for the child to end (the limit times the sanitizer slowdown); its
// wait status, or -1 when it still runs.
inline int wait_exit(pid_t pid, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled_ms(timeout_ms));
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Waits for the child to end without reaping it, so its pid (and the id of
// its process group) stays taken; false when it still runs.
inline bool wait_ended(pid_t pid, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled_ms(timeout_ms));
    while (std::chrono::steady_clock::now() < end) {
        siginfo_t info = {};
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline void stop_child(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits until the file holds the text (generous limit: a hang, not speed).
inline bool wait_for_text(const std::string &path, const std::string &text, int timeout_ms = 30000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled_ms(timeout_ms));
    while (std::chrono::steady_clock::now() < end) {
        if (slurp(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
