// Set-up shared by the fuzz targets: a private IPC namespace and a fresh
// simulated board tree, made once per fuzzing process and removed when it
// exits.
#pragma once
#include "board_tree.h"
#include "sim_ns.h"

#include "platform/board_path.h"
#include "platform/plat_init.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// A private IPC namespace and a board tree (CBB_ROOT) for this process.
inline void fuzz_make_board_tree(const SimTreeOptions &opt = SimTreeOptions{})
{
    if (sim_enter_private_ipc() != 0)
        abort();
    static std::string root;
    const char *tmp = getenv("TMPDIR");
    root = std::string(tmp && *tmp ? tmp : "/tmp") + "/cbbfuzz.XXXXXX";
    if (!mkdtemp(&root[0]))
        abort();
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    if (setenv("CBB_ROOT", root.c_str(), 1) != 0 || sim_layout_tree(root.c_str(), opt) != 0)
        abort();
}

inline void fuzz_enter_board(const SimTreeOptions &opt = SimTreeOptions{})
{
    fuzz_make_board_tree(opt);
    plat_init("fuzz");
}

// Starts a stand-in of the board (sim/bin/<name>) and waits for its ready
// marker; it is killed when the fuzzing process exits.
inline void fuzz_start_standin(const char *name, const char *ready_marker)
{
    static pid_t pid = -1;
    std::string prog = sim_build_dir() + "/sim/bin/" + name;
    pid = fork();
    if (pid < 0)
        abort();
    if (pid == 0) {
        execl(prog.c_str(), prog.c_str(), (char *)nullptr);
        _exit(127);
    }
    atexit([] {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    });
    std::string marker = board_path(ready_marker);
    for (int i = 0; i < 3000 && access(marker.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    if (access(marker.c_str(), F_OK) != 0)
        abort();
}
