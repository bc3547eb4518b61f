#include "board_fixture.h"

#include "board_tree.h"
#include "sim_ns.h"

#include "platform/plat_init.h"
#include "platform/wallclock.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

} // namespace

void remove_tree(const std::string &path)
{
    // The path is empty when mkdtemp failed, because TearDown runs even after a fatal failure in
    // SetUp. FTW_DEPTH visits a folder after its contents, since remove() needs it empty; FTW_PHYS
    // removes links without following them.
    if (!path.empty())
        nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string BoardTest::bin_dir() { return sim_build_dir() + "/bin"; }

void BoardTest::SetUp()
{
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/cbbtest.XXXXXX";
    char *dir = mkdtemp(&tmpl[0]);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    setenv("CBB_ROOT", root_.c_str(), 1);
    SimTreeOptions opt;
    ASSERT_EQ(sim_layout_tree(root_, opt), 0);
    plat_clock_reload();
    ASSERT_EQ(plat_init("test"), 0);
    // The test program is not one of the board's processes: a simulated
    // reboot or kill-by-name must never reach it.
    unlink((root_ + "/sim/pids/" + std::to_string(getpid())).c_str());
}

void BoardTest::start_standin(const std::string &name, const std::string &ready_marker)
{
    std::string prog = sim_build_dir() + "/sim/bin/" + name;
    std::string log = root_ + "/sim/" + name + ".log";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execl(prog.c_str(), prog.c_str(), (char *)nullptr);
        _exit(127);
    }
    standins_.push_back(pid);
    if (ready_marker.empty())
        return;
    for (int i = 0; i < 3000 && access(bp(ready_marker).c_str(), F_OK) != 0; ++i)
        usleep(10000);
    ASSERT_EQ(access(bp(ready_marker).c_str(), F_OK), 0) << name << " did not get ready";
}

void BoardTest::TearDown()
{
    for (int pid : standins_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    standins_.clear();
    sim_remove_all_ipc();
    if (!HasFailure() || getenv("CBB_KEEP_TREE") == nullptr)
        remove_tree(root_);
    else
        fprintf(stderr, "board tree kept at %s\n", root_.c_str());
}

std::string BoardTest::read_file(const std::string &host_path) const
{
    std::ifstream f(host_path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void BoardTest::write_file(const std::string &host_path, const std::string &data) const
{
    std::ofstream f(host_path, std::ios::binary | std::ios::trunc);
    f << data;
}

void BoardTest::set_sim(const std::string &rel, const std::string &value) const
{
    write_file(root_ + "/sim/" + rel, value + "\n");
}
