// The ThreadSanitizer build can fail on dashgui's threads: a counter raced
// from a QThread's run() and the GUI thread is reported under the test
// options and suppressions as committed (a suppression that named Qt as a
// whole would drop it, since every QThread's stack starts in Qt).
#include "board_fixture.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string first_report(const std::string &dir)
{
    std::string text;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                text += slurp(dir + "/" + e->d_name);
        closedir(d);
    }
    return text;
}

TEST(TsanDetection, ARaceInAQThreadsRunIsReported)
{
    const char *opts = getenv("TSAN_OPTIONS");
    ASSERT_NE(opts, nullptr);
    std::string committed = opts;
    ASSERT_NE(committed.find("suppressions="), std::string::npos) << committed;

    char tmpl[] = "/tmp/cbbtsan.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The later log_path wins: the report lands here, not among the
        // reports that fail the run.
        setenv("TSAN_OPTIONS", (committed + ":log_path=" + dir + "/report").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(RACY_QTHREAD, RACY_QTHREAD, (char *)nullptr);
        _exit(127);
    }
    int status = wait_exit(pid, 120000);
    if (status == -1)
        stop_child(pid);
    std::string report = first_report(dir);
    remove_tree(dir);

    ASSERT_NE(status, -1) << "the racy program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "a report must fail the program: " << status;
    EXPECT_NE(report.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << report;
    // The racing access on the QThread, in its run().
    EXPECT_NE(report.find(" run " + std::string(RACY_QTHREAD_SOURCE)), std::string::npos) << report;
    EXPECT_NE(report.find("Thread T1 'QThread'"), std::string::npos) << report;
}

} // namespace
