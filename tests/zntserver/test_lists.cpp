// The recording lists: list operations, scans with their cut-off, the merged
// order, clip notices (in this process and from another one) and the list
// replies in both layouts.
#include "znt_fixture.h"

#include "gui_msg.h"
#include "platform/wallclock.h"
#include "shm_util.h"
#include "znt_list.h"
#include "znt_msg_thread.h"
#include "zntserver.h"

#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

namespace {

// Builds list entries and clip files by hand, runs the list functions on them and compares the
// file names that result, in order. The fixture empties the global lists before and after its
// tests, because g_znt_lists outlives a single test, and makes one folder per record type. Scan
// tests write clips, scan, then read the lists directly or through the web replies. Notices take
// another path: notice() puts a record in shared memory and calls the handler itself, while one
// test forks a sender and runs the real notice thread. Clip times are set back from plat_time(),
// so their age decides whether a scan lists them.
zntListItem entry(const char *name, const char *key, long long size = 0)
{
    // Zeroing the whole record leaves nRecType at 0, so an entry belongs to type 0 until a test
    // sets another; the "alwa" notices below depend on it.
    zntListItem e{};
    snprintf(e.filename, sizeof e.filename, "%s", name);
    snprintf(e.datekey, sizeof e.datekey, "%s", key);
    e.filesize = size;
    return e;
}

// Walks from head to tail, so the first name is the last one pushed or, after a sort, the one with
// the newest key.
std::vector<std::string> names(const ZntList *l)
{
    std::vector<std::string> out;
    for (const ZntListNode *n = l->head; n; n = n->next)
        out.push_back(n->item.filename);
    return out;
}

// A clip name of a type at a time (local time), front camera.
std::string clip_name(const char *prefix, time_t t, char side = 'F')
{
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[64];
    // tm_year counts from 1900 and tm_mon from 0: with prefix "event", 17 December 2026 at
    // 10:11:12 becomes event_20261217_101112_F.avi.
    snprintf(buf, sizeof buf, "%s_%04d%02d%02d_%02d%02d%02d_%c.avi", prefix, tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, side);
    return buf;
}

class ZntListTest : public ZntServerTest {
protected:
    void SetUp() override
    {
        ZntServerTest::SetUp();
        // The lists have to exist before clear_all() passes their pointers on.
        znt_lists_create();
        clear_all();
        // A fatal failure in SetUp() makes the test framework skip the test body, so no test
        // writes clips into a folder that could not be made.
        for (int t = 0; t < ZNT_TYPES; ++t)
            ASSERT_EQ(system(("mkdir -p '" + znt_rec_folder_path(t) + "'").c_str()), 0);
    }
    void TearDown() override
    {
        clear_all();
        ZntServerTest::TearDown();
    }
    void clear_all()
    {
        for (ZntList *l : g_znt_lists.type)
            znt_list_clear(l);
        znt_list_clear(g_znt_lists.merged);
        znt_list_clear(g_znt_lists.folders);
    }
    // The length of the content is what a scan finds as the file size, so a clip made with 1234
    // shows up in a reply as "|1234".
    void clip(int type, const std::string &name, size_t size = 10)
    {
        write_file(znt_rec_folder_path(type) + "/" + name, std::string(size, 'x'));
    }
    // Puts a notice payload in recorderd's window and performs the notice.
    void notice(int cmd, const zntListItem &item, int offset = 0x3000, int length = 112)
    {
        // Keeps the test from writing outside the window itself. With an offset or length that
        // does not fit, nothing is written but the notice still goes out, so the handler has to
        // judge it. std::min ends the copy at the end of the item when the announced length is
        // larger.
        if (ShmWindowFits(3, offset, length))
            ShareMemWriteByMid(g_znt.notify_shmid, offset, &item, std::min(length, static_cast<int>(sizeof item)));
        GUI_MSG_BUF rec{};
        rec.des = 1;
        // Filled by position, so it has to follow the field order of the body; length comes before
        // offset, the reverse of this method's parameters.
        rec.body = {cmd, 3, g_znt.notify_shmid, length, offset, 1, 0};
        znt_handle_notice(&rec);
    }
};

} // namespace

TEST(ZntListOps, PushPeekPopAndAStableDescendingSort)
{
    ZntList *l = znt_list_create();
    zntListItem out{};
    EXPECT_EQ(znt_peek_back(l, &out), 0);
    EXPECT_EQ(znt_pop_back(l, &out), 0);
    zntListItem items[] = {entry("alwa_1000_F", "20260101_100000"), entry("alwa_1000_R", "20260101_100000"),
                           entry("event_1005_F", "20260101_100500"), entry("foreign.txt", ""),
                           entry("alwa_0900_F", "20260101_090000")};
    // Each push goes to the front, so alwa_1000_F, pushed first, ends at the tail, the end that
    // peek and pop read.
    for (const zntListItem &e : items)
        EXPECT_EQ(znt_push_front(l, &e), 1);
    EXPECT_EQ(l->count, 5);
    ASSERT_EQ(znt_peek_back(l, &out), 1);
    EXPECT_STREQ(out.filename, "alwa_1000_F");
    // The newest key comes first and an empty key ranks below every date, which puts foreign.txt
    // at the tail.
    znt_list_sort(l);
    // Front and rear of one moment keep their order (rear was pushed later, so it leads).
    EXPECT_EQ(names(l), (std::vector<std::string>{"event_1005_F", "alwa_1000_R", "alwa_1000_F", "alwa_0900_F",
                                                  "foreign.txt"}));
    // A null output pointer drops the entry without a copy. That removes foreign.txt, so the next
    // pop yields alwa_0900_F.
    EXPECT_EQ(znt_pop_back(l, nullptr), 1);
    ASSERT_EQ(znt_pop_back(l, &out), 1);
    EXPECT_STREQ(out.filename, "alwa_0900_F");
    // The new tail has to end the chain, or a walk such as names() would run on into the node just
    // removed.
    EXPECT_EQ(l->tail->next, nullptr);
    EXPECT_EQ(l->count, 3);
    znt_list_destroy(l);
}

TEST(ZntListKeys, SortKeyAndCutOffNames)
{
    zntListItem e = entry("event_20261217_101112_R.avi", "");
    znt_make_sort_key(&e, 1);
    EXPECT_STREQ(e.datekey, "20261217_101112");
    zntListItem wrong = entry("event_20261217_101112_R.avi", "");
    znt_make_sort_key(&wrong, 0);
    EXPECT_STREQ(wrong.datekey, "") << "a name of another type gets no key";

    struct tm tm = {};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 17;
    tm.tm_hour = 10;
    tm.tm_min = 0;
    // Lets mktime() work out daylight saving time; a wrong fixed value could shift the hour in the
    // names below.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    char name[64];
    // Type 0 reaches back 150 s, from 10:00:00 to 09:57:30, while type 2 below reaches back 30 s,
    // to 09:59:30.
    znt_cutoff_name(0, t, name, sizeof name);
    EXPECT_STREQ(name, "alwa_20261217_095730_F.avi");
    znt_cutoff_name(2, t, name, sizeof name);
    EXPECT_STREQ(name, "motion_20261217_095930_F.avi");
}

TEST_F(ZntListTest, StartScanLeavesOutClipsStillInWritingAndMergesNewestFirst)
{
    const time_t now = plat_time(nullptr);
    // The ages lie on both sides of the cut-off. At 150 s for type 0, the clip of 100 s is left
    // out and the one of 200 s is listed; of the events, those of 40 s are listed and the one of
    // 20 s is not.
    const std::string a100 = clip_name("alwa", now - 100), a200 = clip_name("alwa", now - 200);
    const std::string e20 = clip_name("event", now - 20), e40 = clip_name("event", now - 40);
    const std::string e40r = clip_name("event", now - 40, 'R');
    clip(0, a100);
    clip(0, a200, 1234);
    clip(1, e20);
    clip(1, e40);
    clip(1, e40r);
    ASSERT_EQ(system(("mkdir -p '" + znt_rec_folder_path(2) + "/sub'").c_str()), 0);
    znt_lists_scan_all();
    EXPECT_EQ(names(g_znt_lists.type[0]), std::vector<std::string>{a200});
    ASSERT_EQ(g_znt_lists.type[1]->count, 2);
    // The event clip is newer than the always clip; front and rear share a key.
    std::vector<std::string> merged = names(g_znt_lists.merged);
    // The order of the front and rear event clips is left open, so just the last place, held by
    // the older type 0 clip, is compared.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[2], a200);
    EXPECT_EQ(names(g_znt_lists.folders), std::vector<std::string>{"sub"});

    // The comma operator finishes start() before port_ is read for the request.
    std::string body = http_unchunk((start(), http_post(port_, "/makefilelist.xml", "")));
    EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<app>\n<result success='true' errorCode=''>\n"
                         "</result>\n<data datatype='xml'>\n<mediaList>\n",
                         0),
              0u);
    // In this mode a line holds name and size; in folder mode it has the type as a third field.
    EXPECT_NE(body.find(a200 + "|1234\n</mediaList>\n</data>\n</app>\n"), std::string::npos);
}

TEST_F(ZntListTest, NoticesAddAtTheFrontAndRemoveTheOldestOrRescan)
{
    znt_open_notify();
    ASSERT_GE(g_znt.notify_shmid, 0);
    const time_t now = plat_time(nullptr);
    const std::string old1 = clip_name("alwa", now - 900), old2 = clip_name("alwa", now - 800);
    const std::string unlisted = clip_name("alwa", now - 700), fresh = clip_name("alwa", now - 10);
    clip(0, old1);
    clip(0, old2);
    znt_lists_scan_all();
    clip(0, unlisted); // on the card, but no notice told of it

    // The notice carries a full path and the list is expected to hold the bare name. No such file
    // is written to the card, so the size 77 can come from nowhere but the notice.
    zntListItem add = entry(("/mnt/mmc/AlwaysMovie/" + fresh).c_str(), "ignored", 77);
    notice(1, add);
    EXPECT_EQ(names(g_znt_lists.type[0]), (std::vector<std::string>{fresh, old2, old1}));
    EXPECT_EQ(g_znt_lists.merged->head->item.filesize, 77);

    // The oldest goes from the tail, without a scan.
    ASSERT_EQ(unlink((znt_rec_folder_path(0) + "/" + old1).c_str()), 0);
    notice(2, entry(("/mnt/mmc/AlwaysMovie/" + old1).c_str(), ""));
    // A scan would have brought in the unlisted clip too, so its absence shows that just the tail
    // was taken off.
    EXPECT_EQ(names(g_znt_lists.type[0]), (std::vector<std::string>{fresh, old2}));
    // Any other deletion rescans: the clip still in writing drops out, the
    // one on the card comes in.
    notice(2, entry("alwa_20000101_000000_F.avi", ""));
    EXPECT_EQ(names(g_znt_lists.type[0]), (std::vector<std::string>{unlisted, old2}));
    EXPECT_EQ(names(g_znt_lists.merged), names(g_znt_lists.type[0]));

    // Hostile or foreign notices change nothing.
    const std::vector<std::string> before = names(g_znt_lists.merged);
    zntListItem bad_type = entry("alwa_x.avi", "");
    bad_type.nRecType = 5;
    notice(1, bad_type);
    // The record would run from 50 bytes before 0x6000 to 62 bytes beyond it.
    notice(1, entry("alwa_y.avi", ""), 0x6000 - 50, 112); // past the window
    notice(1, entry("alwa_y.avi", ""), 0, 112);           // another client's window
    notice(1, entry("alwa_y.avi", ""), 0x3000, 113);      // longer than the record
    notice(1, entry("alwa_y.avi", ""), 0x3000, -4);
    EXPECT_EQ(names(g_znt_lists.merged), before);
    zntListItem unterminated = entry("", "");
    // Leaves no terminating zero in the field, so the handler has to end the name itself, after 63
    // characters.
    memset(unterminated.filename, 'a', sizeof unterminated.filename);
    notice(1, unterminated);
    EXPECT_EQ(strlen(g_znt_lists.type[0]->head->item.filename), 63u);
    // Drops the made-up name again, so that the merged list equals "before" for the folder mode
    // check.
    znt_rescan_type(0);
    znt_merge_lists();

    g_znt.folder_mode = 1;
    notice(1, add);
    EXPECT_EQ(names(g_znt_lists.merged), before) << "folder mode ignores clip notices";
}

// Oversize records at the head of the queue (more than the failures that
// end the thread) are dropped on the way.
TEST_F(ZntListTest, NoticeThreadTakesClipsFromAnotherProcessAndAnswersThoseThatWait)
{
    znt_open_notify();
    ASSERT_GE(g_znt.notify_qid, 0);
    // On a System V queue, a receive with room for GuiMsgBody alone fails with E2BIG on such a
    // record and leaves it queued, unless MSG_NOERROR is given. It would then stand in front of
    // the records behind it.
    struct {
        long type;
        char body[sizeof(GuiMsgBody) + 40];
    } big{GUI_MSG_TYPE_NOTICE, {}};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(msgsnd(g_znt.notify_qid, &big, sizeof big.body, 0), 0);
    const std::string name = clip_name("event", plat_time(nullptr) - 5);
    // Forked before this test starts its thread. The child leaves through _exit(), so it runs none
    // of the test program's own clean-up; 2 means that it could not register, 1 that the send or
    // its answer failed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        zntListItem item{};
        snprintf(item.filename, sizeof item.filename, "/mnt/mmc/EventMovie/%s", name.c_str());
        item.filesize = 4096;
        item.nRecType = 1;
        if (Zntserver_RegClient(3) != 0)
            _exit(2);
        // Waits for the answer (GUI_ACK_YES); the answer carries ret 0.
        _exit(Zntserver_SendMsg(1, &item, sizeof item, GUI_ACK_YES) == 0 ? 0 : 1);
    }
    // Shared with the thread by value, so the flag still exists if the thread is detached and
    // outlives the test.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread t([ended] {
        znt_msg_thread(nullptr);
        *ended = true;
    });
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    {
        // The notice thread is still running and may change the lists, so they are read under
        // their lock.
        std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
        EXPECT_EQ(names(g_znt_lists.merged), std::vector<std::string>{name});
    }
    // A record from client 1 ends the thread.
    GUI_MSG_BUF stop{};
    stop.des = 1;
    stop.body.src = 1;
    ASSERT_EQ(msgsnd(g_znt.notify_qid, &stop, sizeof stop.body, 0), 0);
    for (int i = 0; i < 3000 && !*ended; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Joining a thread that has not ended would hang the test, and destroying it unjoined would
    // terminate the program, so it is detached before the failure is reported.
    if (!*ended) {
        t.detach();
        FAIL() << "the record from client 1 did not end the notice thread";
    }
    t.join();
    EXPECT_EQ(g_znt.notify_stop.load(), 1);
}

TEST_F(ZntListTest, FolderModeScansOnePlainDayFolderAndRefusesTheRest)
{
    g_znt.folder_mode = 1;
    snprintf(g_znt.rec_folder[1], sizeof g_znt.rec_folder[1], "%s", "/mnt/mmc/EventMovie");
    ASSERT_EQ(system(("mkdir -p '" + znt_rec_folder_path(1) + "/20261217'").c_str()), 0);
    const std::string day = znt_rec_folder_path(1) + "/20261217/";
    write_file(day + "event_20261217_100000_F.avi", "abc");
    write_file(day + "event_20261217_100000_<b>.avi", "abcd");
    // Lies one level above the day folder, where a folder name of ".." would lead.
    write_file(znt_rec_folder_path(1) + "/secret.txt", "no");
    start();
    // The folder on the card is 20261217, so this succeeds only if the "xyz" behind the day is
    // disregarded.
    std::string body = http_unchunk(http_post(port_, "/makefilelist.xml", "folderName=20261217xyz&folderType=1"));
    EXPECT_NE(body.find("<result success='true'"), std::string::npos);
    EXPECT_NE(body.find("event_20261217_100000_F.avi|3|1\n"), std::string::npos);
    // Angle brackets in a file name are escaped, or they would break the XML; 4 is the length of
    // "abcd".
    EXPECT_NE(body.find("event_20261217_100000_&lt;b&gt;.avi|4|1\n"), std::string::npos);

    const char *hostile[] = {"folderName=../../..&folderType=1", "folderName=..&folderType=1",
                             "folderName=.&folderType=1",        "folderName=a/b&folderType=1",
                             "folderName=&folderType=1",         "folderName=20261217&folderType=3",
                             "folderName=20261217&folderType=-1", "folderType=1"};
    for (const char *b : hostile) {
        std::string r = http_unchunk(http_post(port_, "/makefilelist.xml", b));
        EXPECT_NE(r.find("<result success='false'"), std::string::npos) << b;
        // A refusal still carries the empty list element, so the reply keeps its shape for the
        // client.
        EXPECT_NE(r.find("<mediaList>\n</mediaList>\n"), std::string::npos) << b;
    }

    std::string folders = http_unchunk(http_get(port_, "/makefolderlist.xml"));
    // The match spans the whole list, so secret.txt, a plain file beside the day folder, must not
    // appear in it.
    EXPECT_NE(folders.find("<folderList>\n20261217|0|1\n</folderList>\n</data>\n</app>\n"), std::string::npos)
        << folders;
}
