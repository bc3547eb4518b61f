// A stand-in program of the simulated board run beside a benchmark, as the
// board runs it: started from the build's sim/bin on the tree of CBB_ROOT,
// ready once its marker file exists, stopped by pid.
#pragma once

#include "board_tree.h"

#include "platform/board_path.h"

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class BenchStandin {
public:
    // False when the program did not get ready within 5 s.
    bool start(const std::string &name, const std::string &ready_marker)
    {
        std::string prog = sim_build_dir() + "/sim/bin/" + name;
        pid_ = fork();
        if (pid_ == 0) {
            execl(prog.c_str(), prog.c_str(), (char *)nullptr);
            _exit(127);
        }
        struct stat st;
        for (int i = 0; i < 500; ++i) {
            if (stat(board_path(ready_marker).c_str(), &st) == 0)
                return true;
            usleep(10000);
        }
        return false;
    }
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~BenchStandin() { stop(); }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};
