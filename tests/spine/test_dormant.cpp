// The dormant services: schedule rules, the file dispatcher and the text
// helpers.
#include "board_fixture.h"
#include "bounded_call.h"

#include "file_dispatcher.h"
#include "sched_mgr.h"
#include "sysinfo_view.h"
#include "text.h"

#include <csignal>
#include <cstring>
#include <vector>

namespace {

// Drives three services inside the test process: a rule scheduler, text helpers and a file
// dispatcher. The scheduler tests write rules into a raw byte record by offset, pass in a minute
// of the day and a weekday, and read the outcome from the return value and the same record. The
// dispatcher tests write a list file below the board root and start a dispatch, which goes on
// after the call returns. They therefore poll the dispatch count down to zero before they look at
// the files.
class SchedTest : public ::testing::Test {
protected:
    // The current-rule word must start at -1, no rule in force; the zero fill alone would name
    // rule 0 as running.
    SchedTest() : rec_(SYSINFO_SIZE, 0) { word(SCHED_CURRENT_OFF) = -1; }
    SysInfo *si() { return reinterpret_cast<SysInfo *>(rec_.data()); }
    int32_t &word(int off) { return *reinterpret_cast<int32_t *>(rec_.data() + off); }
    // SCHED_RULE_SIZE counts bytes, while the RULE_ indexes count 32-bit words from the start of
    // the slot. start and end are minutes of the day.
    void rule(int i, int day, int start, int end, int last_day = 0, int kind = 0, int value = 1)
    {
        int32_t *r = &word(SCHED_RULE_OFF + SCHED_RULE_SIZE * i);
        r[RULE_VALUE] = value;
        r[RULE_KIND] = kind;
        r[RULE_DAY] = day;
        r[RULE_START] = start;
        r[RULE_LAST_DAY] = last_day;
        r[RULE_END] = end;
        r[RULE_ON] = 1;
    }
    std::vector<uint8_t> rec_;
};

struct DayCase {
    int code, last, weekday;
    bool match;
};

TEST_F(SchedTest, DayCodesMatchTheirDays)
{
    // A code with a last day makes a range: 2 to 4 takes in day 3 but not day 5, and 6 to 1 wraps
    // round, so day 7 matches.
    const DayCase cases[] = {
        {9, 0, 5, true},  {9, 0, 6, false}, {10, 0, 7, true}, {10, 0, 1, false},
        {8, 0, 3, true},  {2, 4, 3, true},  {2, 4, 5, false}, {6, 1, 7, true}, // range across Sunday
    };
    for (const DayCase &c : cases) {
        // A match leaves rule 0 in force, and a running rule also answers -1, so without this
        // reset a later case could pass or fail for the wrong reason.
        word(SCHED_CURRENT_OFF) = -1;
        // The window 0 to 1440 covers the whole day, so at minute 600 the day code alone decides.
        rule(0, c.code, 0, 1440, c.last);
        EXPECT_EQ(sched_evaluate(si(), 600, c.weekday), c.match ? 0 : -1) << c.code << " " << c.weekday;
    }
}

TEST_F(SchedTest, RuleStaysInForceUntilItsEnd)
{
    // The start minute belongs to the rule and the end minute does not: 480 starts it, 1079 is
    // still inside, 1080 clears it. Since -1 stands both for no match and for still running, the
    // current-rule word is read to tell them apart.
    rule(0, 8, 480, 1080);
    EXPECT_EQ(sched_evaluate(si(), 479, 1), -1);
    EXPECT_EQ(sched_evaluate(si(), 480, 1), 0);
    EXPECT_EQ(sched_evaluate(si(), 1079, 1), -1); // 17:59, still running
    EXPECT_EQ(word(SCHED_CURRENT_OFF), 0);
    EXPECT_EQ(sched_evaluate(si(), 1080, 1), -2); // 18:00, cleared
    EXPECT_EQ(word(SCHED_CURRENT_OFF), -1);
}

TEST_F(SchedTest, StepRecordsTheActionInForce)
{
    rule(0, 8, 0, 1440, 0, 5, 77);
    sched_step(si(), 10, 1);
    EXPECT_EQ(word(SCHED_ACTION_KIND_OFF), 5);
    EXPECT_EQ(word(SCHED_ACTION_VALUE_OFF), 77);
    rule(1, 8, 0, 1440, 0, 5, -1); // a rule without an action clears it
    // Rule 0 is put in force by hand, so the step begins from a running rule whatever the step
    // before left here.
    word(SCHED_CURRENT_OFF) = 0;
    sched_step(si(), 20, 1);
    EXPECT_EQ(word(SCHED_CURRENT_OFF), -1);
    EXPECT_EQ(word(SCHED_ACTION_KIND_OFF), -1);
}

struct UrlCase {
    const char *url;
    int ok;
    const char *host, *user, *pass, *path;
    int port;
};

TEST(TextTest, ParseUrl)
{
    // A missing user becomes anonymous, and a missing port or port 0 becomes 21. The scheme may be
    // left out, but another scheme or an empty host is refused.
    const UrlCase cases[] = {
        {"ftp://files.example", 1, "files.example", "anonymous", "", "", 21},
        {"ftp://bob:pw@host:2121/up/dir", 1, "host", "bob", "pw", "/up/dir", 2121},
        {"bob:pw@host:0", 1, "host", "bob", "pw", "", 21},
        {"http://host", 0, "", "", "", "", 0},
        {"ftp://:21/x", 0, "", "", "", "", 0},
    };
    for (const UrlCase &c : cases) {
        FtpAddr a;
        memset(&a, 0, sizeof(a));
        ASSERT_EQ(parseurl(c.url, &a), c.ok) << c.url;
        // For a refused URL only the return value counts; the fields are not compared.
        if (!c.ok)
            continue;
        EXPECT_STREQ(a.host, c.host) << c.url;
        EXPECT_STREQ(a.user, c.user) << c.url;
        EXPECT_STREQ(a.password, c.pass) << c.url;
        EXPECT_STREQ(a.path, c.path) << c.url;
        EXPECT_EQ(a.port, c.port) << c.url;
    }
}

TEST(TextTest, PathsWordsAndCase)
{
    char *b = PathBasename("/mnt/mmc/");
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(PathDirname("name"), nullptr);
    char *d = PathDirname("/mnt/mmc/a.avi");
    b = PathBasename("/mnt/mmc/a.avi");
    EXPECT_STREQ(d, "/mnt/mmc");
    EXPECT_STREQ(b, "a.avi");
    // Both results are heap strings that belong to the caller.
    free(d);
    free(b);
    const char *text = "put \"my file.avi\"  /dst";
    // The second argument 0 starts on a text and 1 goes on from where the last call stopped, so
    // the order of these calls matters. Quotes keep a word with spaces together, and null follows
    // the last word.
    EXPECT_STREQ(getnextword(text, 0), "put");
    EXPECT_STREQ(getnextword(text, 1), "my file.avi");
    EXPECT_STREQ(getnextword(text, 1), "/dst");
    EXPECT_EQ(getnextword(text, 1), nullptr);
    // This call ends the process with status 0, so it is run in a child.
    EXPECT_EXIT(getnextword("other", 1), testing::ExitedWithCode(0), "");
    // The literal is split because a hex escape takes in every hex digit after it, and c is one.
    char s[] = "a\tb\x01" "c";
    StripControlChars(s);
    EXPECT_STREQ(s, "abc");
    char u[] = "MiXed1";
    ToUpper(u);
    EXPECT_STREQ(u, "MIXED1");
    ToLower(u);
    EXPECT_STREQ(u, "mixed1");
    setenv("HOME", "/data/tester", 1);
    char *e = ExpandTilde("~/x");
    EXPECT_STREQ(e, "/data/tester/x");
    free(e);
}

class DispatchTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ASSERT_EQ(FileDispatcher_Init(), 0);
    }
    void TearDown() override
    {
        FileDispatcher_Exit();
        BoardTest::TearDown();
    }
    // The first line holds the number of files and each further line one path as the board knows
    // it: two files give "2", then the two paths. An empty list is just "0".
    void list(const std::string &board, const std::vector<std::string> &files)
    {
        std::string text = std::to_string(files.size()) + "\n";
        for (const auto &f : files)
            text += f + "\n";
        write_file(bp(board), text);
    }
    // Waits at most 3000 x 10 ms, 30 seconds, and returns false if a dispatch is still running
    // then.
    bool idle()
    {
        for (int i = 0; i < 3000 && FileDispatchCount() > 0; ++i)
            usleep(10000);
        return FileDispatchCount() == 0;
    }
};

TEST_F(DispatchTest, ThirdDispatchIsRefusedWhileTwoRun)
{
    // No free-memory figure yet: both dispatches wait for room.
    unlink(bp("/proc/meminfo").c_str());
    list("/tmp/l1.txt", {});
    list("/tmp/l2.txt", {});
    list("/tmp/l3.txt", {});
    ASSERT_EQ(DoFileDispatch("/tmp/l1.txt", 0, 0), 0);
    ASSERT_EQ(DoFileDispatch("/tmp/l2.txt", 0, 0), 0);
    EXPECT_EQ(DoFileDispatch("/tmp/l3.txt", 0, 0), -1);
    // This must come after the refusal: the figure lets both waiting dispatches go on, and a
    // finished one would free its place for the third.
    write_file(bp("/proc/meminfo"), "MemTotal: 100000 kB\nMemFree: 50000 kB\n");
    ASSERT_TRUE(idle());
    EXPECT_EQ(access(bp("/tmp/l1.txt").c_str(), F_OK), -1);
}

TEST_F(DispatchTest, CardCopyTakesEveryListedFile)
{
    write_file(bp("/tmp/a.jpg"), "aaa");
    write_file(bp("/tmp/b.jpg"), "bbbb");
    list("/tmp/l.txt", {"/tmp/a.jpg", "/tmp/b.jpg"});
    ASSERT_EQ(DoFileDispatch("/tmp/l.txt", FILE_DISPATCH_TO_SD, 1), 0);
    ASSERT_TRUE(idle());
    EXPECT_EQ(read_file(bp("/mnt/mmc/a.jpg")), "aaa");
    EXPECT_EQ(read_file(bp("/mnt/mmc/b.jpg")), "bbbb");
    EXPECT_EQ(access(bp("/tmp/a.jpg").c_str(), F_OK), -1); // keep set: listed files deleted
}

TEST_F(DispatchTest, CardCopyStopsAtAMissingFile)
{
    write_file(bp("/tmp/a.jpg"), "aaa");
    list("/tmp/l.txt", {"/tmp/none.jpg", "/tmp/a.jpg"});
    // Called directly, the copy gives its own result. The missing file is listed first, so the
    // absence of a.jpg on the card shows a stop and not a skip.
    EXPECT_EQ(FileDispatchToCard("/tmp/l.txt"), -1);
    EXPECT_EQ(access(bp("/mnt/mmc/a.jpg").c_str(), F_OK), -1);
}

TEST_F(DispatchTest, FtpClientGetsThePathAsOneArgument)
{
    // The script stands in for the FTP client and writes down its argument count and arguments. A
    // count of 2 shows that the space and semicolon did not split the path, and its exit status 3
    // comes back as the result.
    write_file(bp("/opt/ipnc/quftp"), "#!/bin/sh\necho \"$#|$1|$2\" > \"$CBB_ROOT/tmp/ftp.txt\"\nexit 3\n");
    chmod(bp("/opt/ipnc/quftp").c_str(), 0755);
    EXPECT_EQ(RecordToFTP("/tmp/x y;rm -rf z"), 3);
    EXPECT_EQ(read_file(bp("/tmp/ftp.txt")), "2|-f|/tmp/x y;rm -rf z\n");
}

// A child reaped by someone else (SIGCHLD ignored: the kernel reaps it)
// ends the wait with ECHILD, which never goes away.
TEST_F(DispatchTest, AChildReapedElsewhereFailsTheRunInsteadOfWaitingForIt)
{
    write_file(bp("/opt/ipnc/quftp"), "#!/bin/sh\nexit 0\n");
    chmod(bp("/opt/ipnc/quftp").c_str(), 0755);
    struct sigaction ign = {}, old = {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ign, &old);
    std::optional<int> r = call_within<int>(20000, [] { return RecordToFTP("/tmp/x"); });
    // The old signal action is put back before the assertion, which would leave the test early on
    // failure and keep SIGCHLD ignored for later tests.
    sigaction(SIGCHLD, &old, nullptr);
    ASSERT_TRUE(r.has_value()) << "the run waits for ever";
    EXPECT_EQ(*r, -1);
}

} // namespace
