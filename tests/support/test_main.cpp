// Every test program runs in a private IPC namespace: the firmware keeps the
// board's fixed IPC keys, and tests running in parallel must never meet each
// other's queues (or a simulated board's).
#include "sim_ns.h"

#include <cstdio>
#include <gtest/gtest.h>

// A sanitizer build's test programs carry the sanitizer settings of the tests
// (tests/CMakeLists.txt); the environment may add to them.
#ifdef CBB_ASAN_OPTIONS
extern "C" const char *__asan_default_options() { return CBB_ASAN_OPTIONS; }
extern "C" const char *__ubsan_default_options() { return CBB_UBSAN_OPTIONS; }
extern "C" const char *__lsan_default_options() { return CBB_LSAN_OPTIONS; }
#endif
#ifdef CBB_TSAN_OPTIONS
extern "C" const char *__tsan_default_options() { return CBB_TSAN_OPTIONS; }
#endif

#ifdef CBB_SANITIZER_REPORTS
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Sanitizer {
    const char *var;
    const char *options;
    const char *file;
};

const Sanitizer kSanitizers[] = {
#ifdef CBB_ASAN_OPTIONS
    {"ASAN_OPTIONS", CBB_ASAN_OPTIONS, "asan"},
    {"UBSAN_OPTIONS", CBB_UBSAN_OPTIONS, "ubsan"},
    {"LSAN_OPTIONS", CBB_LSAN_OPTIONS, "lsan"},
#endif
#ifdef CBB_TSAN_OPTIONS
    {"TSAN_OPTIONS", CBB_TSAN_OPTIONS, "tsan"},
#endif
};

// The programs a test starts (the daemon, the stand-ins, dashgui ...) get the
// same settings. Their output goes into the board tree, which the test
// removes: what their sanitizer reports goes instead into a folder of this
// test program's own, and a report there fails the program.
class ChildReports : public testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::string(CBB_SANITIZER_REPORTS) + "/" + std::to_string(getpid());
        mkdir(CBB_SANITIZER_REPORTS, 0755);
        ASSERT_TRUE(mkdir(dir_.c_str(), 0755) == 0 || errno == EEXIST) << dir_;
        for (const Sanitizer &s : kSanitizers) {
            const char *env = getenv(s.var);
            std::string opts = std::string(s.options) + (env ? std::string(":") + env : std::string());
            opts += ":log_path=" + dir_ + "/" + s.file;
            setenv(s.var, opts.c_str(), 1);
        }
    }

    void TearDown() override
    {
        std::vector<std::string> found;
        if (DIR *d = opendir(dir_.c_str())) {
            while (const dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    found.push_back(dir_ + "/" + e->d_name);
            closedir(d);
        }
        for (const std::string &f : found) {
            std::ifstream in(f);
            std::stringstream text;
            text << in.rdbuf();
            ADD_FAILURE() << "a program this test started reported (" << f << "):\n" << text.str();
        }
        if (found.empty())
            rmdir(dir_.c_str());
    }

private:
    std::string dir_;
};

} // namespace
#endif

int main(int argc, char **argv)
{
    if (sim_enter_private_ipc() != 0) {
        perror("cannot enter a private IPC namespace");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
#ifdef CBB_SANITIZER_REPORTS
    testing::AddGlobalTestEnvironment(new ChildReports); // owned by GoogleTest
#endif
    return RUN_ALL_TESTS();
}
