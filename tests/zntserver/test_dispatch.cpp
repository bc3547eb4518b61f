// The dispatcher end to end over HTTP: which row a URI reaches, what it asks
// of recorderd, and the exact reply.
#include "znt_fixture.h"

#include "znt_dispatch.h"
#include "zntserver.h"

#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Replies are compared byte for byte, so the newline after the declaration belongs to the expected
// text.
const std::string kHead = "<?xml version=\"1.0\" ?>\n";

// The code is passed as text because some rows answer with none: coded("true", "") gives
// errorCode='', while coded("false", "10") gives errorCode='10'.
std::string coded(const char *success, const std::string &code)
{
    return kHead + "<app>\n<result success='" + success + "' errorCode='" + code + "'>\n</result>\n</app>\n";
}

// The CRLF is part of the search, so a header with anything after text/xml, such as a charset,
// does not count.
bool has_xml_type(const std::string &reply)
{
    return reply.find("Content-Type: text/xml\r\n") != std::string::npos;
}

} // namespace

// Row 0 means that no row matched. A path may sit anywhere in the URI, with or without a leading
// slash, so "/x/get_config/y" reaches row 10. Because "/get_config.xml" also contains
// "/get_config", row 3 has to be tried before row 10, and moving it behind would change the answer
// for that URI.
TEST(ZntRows, FirstPathInTableOrderDecides)
{
    struct Case {
        const char *uri;
        int row;
    } cases[] = {
        {"/files.xml", 1},
        {"/get_system_init.xml", 2},
        {"/get_config.xml", 3},
        {"/get_config", 10},
        {"/x/get_config/y", 10},
        {"get_wifi_passport.xml", 7},
        {"/app/set_wifi_passport.xml", 8},
        {"/a/b/stop_stream.xml", 24},
        {"/get_httpport", 9},
        {"/format.xml", 13},
        {"/get_format_ready.xml", 12},
        {"/update.do", 18},
        {"/conn_wifi.xml", 25},
        {"/sdcard/AlwaysMovie/clip.avi", 0},
        {"/", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(znt_match_row(c.uri), c.row) << c.uri;
    // A null URI is a legal argument and counts as no match.
    EXPECT_EQ(znt_match_row(nullptr), 0);
}

using ZntDispatch = ZntServerTest;

// Four of these URIs share field 0x300C and differ only in the value sent: 0, 10, 11 and 20. The
// field alone therefore does not tell which row ran, and both field and value are checked, along
// with the value's echo in errorCode.
TEST_F(ZntDispatch, CodedRowsSendTheirValueAndEchoIt)
{
    struct Case {
        const char *uri;
        unsigned field;
        int value;
    } cases[] = {
        {"/start_vod.xml", 0x300A, 0},       {"/stop_vod.xml", 0x300B, 0},       {"/start_download.xml", 0x300C, 0},
        {"/stop_download.xml", 0x300D, 0},   {"/startVideoRecord.xml", 0x300E, 0}, {"/stopVideoRecord.xml", 0x300F, 0},
        {"/start_stream.xml", 0x300C, 10},   {"/stop_stream.xml", 0x300C, 11},   {"/conn_wifi.xml", 0x300C, 20},
    };
    start();
    FakeSysMsg::answer(0x300E, 4); // a set answers its length: still success
    for (const Case &c : cases) {
        // Calls recorded for the previous URI are dropped, so the count of 1 below belongs to this
        // request alone.
        FakeSysMsg::reset();
        FakeSysMsg::answer(0x300E, 4);
        std::string reply = http_get(port_, c.uri);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for the status line as a prefix.
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c.uri << reply;
        EXPECT_FALSE(has_xml_type(reply)) << c.uri;
        EXPECT_NE(reply.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
        EXPECT_EQ(http_unchunk(reply), coded("true", std::to_string(c.value))) << c.uri;
        auto calls = FakeSysMsg::calls();
        // This has to be an ASSERT: calls[0] is read next and would be out of bounds if nothing
        // had been sent.
        ASSERT_EQ(calls.size(), 1u) << c.uri;
        EXPECT_EQ(calls[0].field, c.field);
        EXPECT_EQ(calls[0].length, 4);
        EXPECT_EQ(FakeSysMsg::as_int(calls[0]), c.value);
    }
    // A request recorderd refuses says so with its code.
    FakeSysMsg::reset();
    // The -1 only turns success to false. The errorCode stays the row's own value, 10, and does
    // not become recorderd's answer.
    FakeSysMsg::answer(0x300C, -1);
    EXPECT_EQ(http_unchunk(http_get(port_, "/start_stream.xml")), coded("false", "10"));
}

TEST_F(ZntDispatch, SystemInitialDocumentFromTheCachedRecord)
{
    // The server runs in the test's process, so filling g_znt before start() is enough to feed the
    // reply. The fields for reqformat and obd_error are not set here, and the expected document
    // relies on their being 0.
    ZntSystemInit &r = g_znt.sysinit;
    r.system_sd = 1;
    r.system_microsd = 1;
    r.system_enable_obd = 0;
    r.system_rearcam_connect = 1;
    r.system_model_id = 19;
    r.system_obd_version = 3;
    r.formatfree = 1;
    r.tovi = 0;
    // The reply must stop at the field's size, since there is no terminator to end the text. The
    // shorter RC07 below covers the other case, where the NUL ends it.
    memcpy(r.system_rootfs, "R1.02.03", 8); // fills its 8 bytes: no NUL
    strcpy(r.system_rearcam, "RC07");
    // This value lives outside the cached record but comes out in the same document, as
    // system_Folder_List.
    g_znt.folder_mode = 1;
    start();
    // The query string must neither prevent the row from matching nor alter the document.
    std::string reply = http_get(port_, "/get_system_init.xml?x=1");
    EXPECT_TRUE(has_xml_type(reply));
    EXPECT_EQ(http_unchunk(reply), kHead +
                                       "<systeminit>\n<system_sd>1</system_sd>\n<system_microsd>1</system_microsd>\n"
                                       "<system_enable_obd>0</system_enable_obd>\n"
                                       "<system_rearcam_connect>1</system_rearcam_connect>\n"
                                       "<system_reqformat>0</system_reqformat>\n<system_obd_error>0</system_obd_error>\n"
                                       "<system_model_id>19</system_model_id>\n"
                                       "<system_obd_version>3</system_obd_version>\n"
                                       "<system_rootfs>R1.02.03</system_rootfs>\n<system_rearcam>RC07</system_rearcam>\n"
                                       "<system_Folder_List>1</system_Folder_List>\n<formatfree>1</formatfree>\n"
                                       "<tovi>0</tovi>\n</systeminit>\n");
    // No request at all went to recorderd, which shows that the values came from memory.
    EXPECT_TRUE(FakeSysMsg::calls().empty());
}

TEST_F(ZntDispatch, FixedTestListAndFormatReady)
{
    start();
    // Only the start and the end of the list are compared, so entries in between can change
    // without breaking this test.
    std::string files = http_unchunk(http_get(port_, "/files.xml"));
    EXPECT_EQ(files.rfind(kHead + "<app>\n<files>\n", 0), 0u);
    EXPECT_NE(files.find("<file duration='180' size='12312312' >alwa_20130404231239_F.avi</file>\n</files>\n</app>\n"),
              std::string::npos);

    // The answer's payload is the four raw bytes of an int, and the 1 in them is what the document
    // must show as ready.
    int four = 1;
    FakeSysMsg::answer(0x3004, 0, std::string(reinterpret_cast<char *>(&four), 4));
    std::string ready = http_get(port_, "/get_format_ready.xml");
    EXPECT_TRUE(has_xml_type(ready));
    EXPECT_EQ(http_unchunk(ready), kHead + "<format>\n<ready>1</ready>\n</format>\n");
    ASSERT_EQ(FakeSysMsg::calls().size(), 1u);
    EXPECT_EQ(FakeSysMsg::as_int(FakeSysMsg::calls()[0]), -1); // the preset goes out
    // A failed request reports the preset.
    FakeSysMsg::reset();
    // With no payload coming back, the -1 that was sent is still in place and becomes the ready
    // value.
    FakeSysMsg::answer(0x3004, -1);
    EXPECT_EQ(http_unchunk(http_get(port_, "/get_format_ready.xml")), kHead + "<format>\n<ready>-1</ready>\n</format>\n");
}

// An empty string from http_get means that not even a status line arrived. The rows still do their
// work: each sends one request to recorderd, and the calls are not reset in between, so they are
// checked in the order of the two URIs.
TEST_F(ZntDispatch, SilentRowsCloseWithoutAReply)
{
    start();
    EXPECT_EQ(http_get(port_, "/get_httpport"), "");
    EXPECT_EQ(http_get(port_, "/get_config"), "");
    auto calls = FakeSysMsg::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].field, 1u);
    EXPECT_EQ(calls[0].length, 2);
    EXPECT_EQ(calls[1].field, 0x3002u);
    EXPECT_EQ(calls[1].length, 428);
}

TEST_F(ZntDispatch, SetTimeNeedsSixFieldsInRange)
{
    start();
    std::string reply = http_post(port_, "/set_time.xml", "time=20261217225430");
    EXPECT_EQ(http_unchunk(reply), coded("true", ""));
    auto calls = FakeSysMsg::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].field, 0x3007u);
    // The expected value is built from the same date in local time. struct tm counts years from
    // 1900 and months from 0, so 2026 is 126 and December is 11; tm_isdst = -1 leaves it to mktime
    // to work out daylight saving.
    struct tm tm = {};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 17;
    tm.tm_hour = 22;
    tm.tm_min = 54;
    tm.tm_sec = 30;
    tm.tm_isdst = -1;
    EXPECT_EQ(FakeSysMsg::as_int(calls[0]), static_cast<int>(mktime(&tm)));

    // Among these are a time without seconds, month 13, 30 February, hour 24, minute 60 and a
    // wrong key. Each must be refused before anything is sent, so the clock is never set from a
    // partly valid time.
    for (const char *bad : {"", "time=202612172254", "time=20261317225430", "time=20260230120000",
                            "time=20261217245430", "time=20261217226030", "date=20261217225430", "time=1969123123595"}) {
        FakeSysMsg::reset();
        EXPECT_EQ(http_unchunk(http_post(port_, "/set_time.xml", bad)), coded("false", "-1")) << bad;
        EXPECT_TRUE(FakeSysMsg::calls().empty()) << bad;
    }
}

TEST_F(ZntDispatch, FormatChoiceFromTheBody)
{
    start();
    // The key alone decides, and it must match whole and in lower case. It ends at '=' or at the
    // end of the body, so "format_sd=1" and "format_later" are accepted whatever the value, while
    // "format_all_x=1" is not taken for format_all.
    struct Case {
        const char *body;
        int value;
    } cases[] = {{"format_sd=1", 1}, {"format_microsd=", 2}, {"format_all=anything", 3},
                 {"format_later", 4}, {"", -1},              {"format_all_x=1", -1}, {"FORMAT_SD=1", -1}};
    for (const Case &c : cases) {
        FakeSysMsg::reset();
        std::string body = http_unchunk(http_post(port_, "/format.xml", c.body));
        auto calls = FakeSysMsg::calls();
        if (c.value < 0) {
            EXPECT_EQ(body, coded("false", "-1")) << c.body;
            EXPECT_TRUE(calls.empty()) << c.body; // refused, not sent
            continue;
        }
        EXPECT_EQ(body, coded("true", "")) << c.body;
        // The reply leaves before the request is sent.
        ASSERT_TRUE(FakeSysMsg::wait_call(0x3005)) << c.body;
        // The list is fetched again because the copy taken above may date from before the request
        // was sent.
        calls = FakeSysMsg::calls();
        ASSERT_EQ(calls.size(), 1u) << c.body;
        EXPECT_EQ(calls[0].field, 0x3005u);
        EXPECT_EQ(FakeSysMsg::as_int(calls[0]), c.value);
    }
}

// recorderd formats (and reboots) before it answers: the phone must have its
// reply by then.
TEST_F(ZntDispatch, FormatReplyLeavesBeforeRecorderdAnswers)
{
    // The hold is in place before the server starts, so the request cannot be answered early.
    FakeSysMsg::hold(0x3005);
    start();
    std::string reply = http_post(port_, "/format.xml", "format_all=1");
    ASSERT_TRUE(FakeSysMsg::wait_call(0x3005));
    auto calls = FakeSysMsg::calls();
    // Lifting the hold before the checks means that a failing ASSERT below cannot leave the server
    // waiting on it.
    FakeSysMsg::release();
    EXPECT_EQ(http_unchunk(reply), coded("true", "")) << "no reply while recorderd had not answered";
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(FakeSysMsg::as_int(calls[0]), 3);
}

TEST_F(ZntDispatch, UpdateWritesParamFileAsDecoded)
{
    // The working folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(bp("/opt/ipnc").c_str()), 0);
    start();
    // The query is written first and wins: the second name, in the body, is dropped. Decoding
    // turns %20, %3B, %22 and %27 into a space, a semicolon and the two quotes, and these go into
    // the file as they are, without escaping.
    std::string reply = http_post(port_, "/update.do?name=a%20b%3B%22c", "age=4%27%3B2&name=ignored");
    EXPECT_TRUE(has_xml_type(reply));
    EXPECT_EQ(http_unchunk(reply), kHead + "<app>\n<result success='true'/>\n</app>\n");
    // The document root is the process's current folder.
    EXPECT_EQ(read_file(bp("/opt/ipnc/param.txt")), "name=a b;\"c\nage=4';2\n");
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(ZntDispatch, BodyParsers)
{
    // The parsers are called directly, with no server started, to reach inputs such as a null
    // body. 29 February passes for 2024 and fails for 2023, so the day is checked against the
    // month of that year.
    time_t t;
    EXPECT_EQ(znt_parse_set_time(nullptr, &t), -1);
    EXPECT_EQ(znt_parse_set_time("time=20240229000000", &t), 0); // leap day
    EXPECT_EQ(znt_parse_set_time("time=20230229000000", &t), -1);
    EXPECT_EQ(znt_format_choice(nullptr), -1);
    EXPECT_EQ(znt_format_choice("format_microsd"), 2);
}
