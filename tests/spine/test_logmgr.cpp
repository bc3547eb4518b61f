// The log manager: the debug printer's line header, the hex dump and the
// log-file list.
#include "board_fixture.h"

#include "logmgr.h"

#include <atomic>
#include <regex>

// Allocation failure on demand (not under a sanitizer, which owns calloc).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CBB_CALLOC_FAILS 1
// Exercises the debug printer and the log-file list in the test process and judges them by the
// files they leave. The printer tests redirect the output to a file, print, close it and then
// match the text. The list tests name a folder, let logmgr_make_list start a temporary file and
// logmgr_flush hand it over, then look at the list and the disk. Level and output outlast a test,
// so the tear-down resets both.
static std::atomic<bool> g_fail_calloc{false};
extern "C" void *__libc_calloc(size_t, size_t);
// This definition takes the place of the C library's for the whole program. The exchange lowers
// the flag as it reads it, so one call fails and the next ones work. Other calls go to glibc's own
// entry, since looking up the real function with dlsym could itself call calloc.
extern "C" void *calloc(size_t n, size_t size)
{
    if (g_fail_calloc.exchange(false))
        return nullptr;
    return __libc_calloc(n, size);
}
#endif

namespace {

class LogMgrTest : public BoardTest {
protected:
    void TearDown() override
    {
        dbg_close();
        dbg_set_level(0);
        BoardTest::TearDown();
    }
    std::string out() { return read_file(bp("/tmp/dbg.txt")); }
};

TEST_F(LogMgrTest, LevelZeroPrintsTimeLevelAndLocation)
{
    ASSERT_EQ(dbg_redirect("/tmp/dbg.txt"), 1);
    // A message is printed when its level is not above the current one, so at level 0 this one is
    // dropped.
    dbg_print(1, "text.c", 42, "fn", "hidden %d", 1);
    dbg_print(0, "text.c", 7, "fn", "shown %d", 2);
    dbg_close();
    std::string s = out();
    EXPECT_EQ(s.find("hidden"), std::string::npos);
    // The header holds time, level, file and line; the function name passed in does not appear.
    EXPECT_TRUE(std::regex_match(s, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  0     text.c:7  : shown 2\n)")))
        << s;
}

TEST_F(LogMgrTest, RaisedLevelLetsLevelOneThrough)
{
    dbg_set_level(1);
    ASSERT_EQ(dbg_get_level(), 1);
    ASSERT_EQ(dbg_redirect("/tmp/dbg.txt"), 1);
    dbg_print(1, "a.c", 1, nullptr, "now");
    dbg_print(2, "a.c", 1, nullptr, "still hidden");
    dbg_close();
    EXPECT_NE(out().find(":1  : now\n"), std::string::npos);
    EXPECT_EQ(out().find("hidden"), std::string::npos);
}

TEST_F(LogMgrTest, HexDumpOfTwentyBytes)
{
    ASSERT_EQ(dbg_redirect("/tmp/dbg.txt"), 1);
    unsigned char data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = (unsigned char)('A' + i);
    // Takes the place of 'D' with a byte that has no printable form: the hex column shows 01 and
    // the text column a dot.
    data[3] = 0x01;
    dbg_hexdump(0, "b.c", 3, nullptr, "blk", data, sizeof(data));
    dbg_close();
    std::string s = out();
    EXPECT_NE(s.find(": blk (20 bytes):\n"), std::string::npos) << s;
    EXPECT_NE(s.find("   0: 41 42 43 01 45 46 47 48 : 49 4A 4B 4C 4D 4E 4F 50   ABC.EFGH  IJKLMNOP\n"),
              std::string::npos)
        << s;
    // 4 bytes, then blank positions (": " after the eighth), then the text.
    std::string second = "  10: 51 52 53 54 " + std::string(4 * 3, ' ') + ": " + std::string(8 * 3, ' ') + "  QRST\n";
    // The offset is in hex, so 10 is byte 16. Each of the 12 absent bytes takes three blanks,
    // which keeps the text column in line with the full row above.
    EXPECT_NE(s.find(second), std::string::npos) << s;
}

TEST_F(LogMgrTest, RedirectToAnUnwritablePathFallsBackToStderr)
{
    EXPECT_EQ(dbg_redirect("/no/such/dir/x.txt"), 0);
    EXPECT_EQ(dbg_redirect(nullptr), 0); // the remembered path is tried again
}

TEST_F(LogMgrTest, FlushedFileIsQueuedForTheLogFolder)
{
    mkdir(bp("/mnt/nand/logs").c_str(), 0755);
    logmgr_set_folder("/mnt/nand/logs");
    ASSERT_EQ(logmgr_make_list(), 0); // starts the first temporary file
    // Copied, because the flush moves on to another temporary file and the old name is needed for
    // the comparisons.
    std::string first = logmgr_current_file();
    ASSERT_EQ(first.rfind("/tmp/", 0), 0u);
    EXPECT_EQ(access(bp(first).c_str(), F_OK), 0);
    ASSERT_EQ(logmgr_flush(), 0);
    // The flushed file is expected in the last node, so the list is walked to its end; earlier
    // nodes may come from other tests.
    const LogNode *n = logmgr_list();
    while (n && n->next)
        n = n->next;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->tmp_path, first);
    EXPECT_TRUE(std::regex_match(n->dest_path, std::regex(R"(/mnt/nand/logs/\d{8}_\d{8}_\d{6}\.log)"))) << n->dest_path;
    EXPECT_STRNE(logmgr_current_file(), first.c_str());
}

TEST_F(LogMgrTest, MissingFolderDropsTheTemporaryFile)
{
    // This folder is never created. The flush still returns 0, but the temporary file is deleted
    // instead of queued.
    logmgr_set_folder("/mnt/nand/nowhere");
    ASSERT_EQ(logmgr_make_list(), 0);
    std::string tmp = logmgr_current_file();
    const LogNode *before = logmgr_list();
    ASSERT_EQ(logmgr_flush(), 0);
    EXPECT_EQ(access(bp(tmp).c_str(), F_OK), -1);
    EXPECT_EQ(logmgr_list(), before);
}

#ifdef CBB_CALLOC_FAILS
TEST_F(LogMgrTest, ANodeThatCannotBeMadeFailsTheListAndLoggingGoesOn)
{
    mkdir(bp("/mnt/nand/logs").c_str(), 0755);
    logmgr_set_folder("/mnt/nand/logs");
    ASSERT_EQ(logmgr_make_list(), 0);
    std::string first = logmgr_current_file();
    // Raised only after the first list call has succeeded, so the failure falls in the second.
    g_fail_calloc = true;
    EXPECT_EQ(logmgr_make_list(), -1);
    // A lowered flag proves that calloc was reached, so the -1 goes with the failed allocation.
    EXPECT_FALSE(g_fail_calloc.load());
    EXPECT_STRNE(logmgr_current_file(), first.c_str()) << "no new temporary file";
    EXPECT_EQ(logmgr_make_list(), 0);
}
#endif

TEST_F(LogMgrTest, MaskAndHooks)
{
    // 0x5 sets bits 0 and 2; taking away 0x1 leaves 0x4.
    logmgr_enable(0, 0x5);
    logmgr_disable(0, 0x1);
    EXPECT_EQ(logmgr_mask(), 0x4u);
    EXPECT_EQ(logmgr_start("/mnt/mmc/AlwaysMovie", 500000), 0);
    EXPECT_EQ(logmgr_stop(), -1);
}

} // namespace
