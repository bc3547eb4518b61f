// The named requests of commands 632 to 749: their forms and log lines.
#include "fake_recorderd.h"

#include <cstdio>

namespace {

// Checks the named requests in two ways: by what travels in each direction, and by the lines they
// print. A table gives each form a call, a server reply and the expected message, result and
// buffer. Because the server puts reply data either in the window or inline, but not in both, a
// request that reads the wrong place fails. Further tests cover field ids and counts that must be
// refused before anything is sent. Window offsets are those of process 7, the id the fixture opens
// with.
const int kWindow7 = 0xF000;
// Where the caller's bytes must show up on the way out: nowhere, in the shared window, or in the
// message itself.
enum Out { NO_DATA, IN_WINDOW, IN_LINE };

struct NamedCase {
    const char *what;
    std::function<int(char *buf)> call;
    // A std::function and not a plain pointer, because the makers win and inl capture the reply
    // bytes.
    std::function<FakeRecorderd::Handler(FakeRecorderd &)> reply;
    int cmd;
    int sent_length;
    // Not a sign of where the data is: several inline forms carry the window's offset as well,
    // while their bytes travel in the message.
    int sent_offset;
    Out out;
    int count;  // bytes of the caller's buffer that go out
    int result;
    std::string buffer_after;
};

// The eight bytes differ from every reply in the table, so a buffer left alone can be told from
// one written to.
const std::string kBuffer = "PAYLOAD.";

FakeRecorderd::Handler ack(FakeRecorderd &) { return acknowledge(); }
FakeRecorderd::Handler no(FakeRecorderd &) { return refuse(); }
std::function<FakeRecorderd::Handler(FakeRecorderd &)> win(const std::string &bytes)
{
    return [bytes](FakeRecorderd &s) { return answer(s, bytes, FakeRecorderd::WINDOW); };
}
std::function<FakeRecorderd::Handler(FakeRecorderd &)> inl(const std::string &bytes)
{
    return [bytes](FakeRecorderd &s) { return answer(s, bytes, FakeRecorderd::INLINE); };
}

using NamedRequests = MsgqClientTest;

TEST_F(NamedRequests, EachFormSendsAndTakesBackWhereItShould)
{
    const std::string cfg(428, 'C');
    // Similar forms differ in what they do with the reply. IR and IN both get an answer in the
    // window, but IR copies PREV back while IN leaves the buffer as it was. G wants the full
    // count, so the two bytes AB for a count of 4 give -1 and copy nothing; G0 sends a length of 0
    // instead of its count.
    const NamedCase cases[] = {
        {"W", [](char *b) { return RegClient(b, 1); }, ack, 632, 1, kWindow7, IN_WINDOW, 1, 1, kBuffer},
        {"I refused", [](char *b) { return PlayVideo(b, 8); }, no, 639, 8, kWindow7, IN_LINE, 8, -1, kBuffer},
        {"I", [](char *b) { return SetLCDEnable(b, 4); }, ack, 641, 4, kWindow7, IN_LINE, 4, 4, kBuffer},
        {"I0", [](char *b) { return SetZvFormatStart(b, 4); }, ack, 707, 4, kWindow7, IN_LINE, 4, 0, kBuffer},
        {"I0 refused", [](char *b) { return SaveZvSetupConfig(b, 100); }, no, 712, 100, kWindow7, IN_LINE, 100, -1,
         kBuffer},
        {"I0 settings", [](char *b) { return SaveZvSetupConfig(b, 428); }, ack, 712, 428, kWindow7, IN_LINE, 428, 0,
         kBuffer},
        {"G", [](char *b) { return GetZvSetupConfig(b, 428); }, win(cfg), 708, 428, 0, NO_DATA, 0, 0, cfg},
        {"G refused", [](char *b) { return GetZvSetupConfig(b, 400); }, no, 708, 400, 0, NO_DATA, 0, -1, kBuffer},
        {"G shorter reply", [](char *b) { return GetSensor_axis(b, 4); }, win("AB"), 657, 4, 0, NO_DATA, 0, -1,
         kBuffer},
        {"G with window offset", [](char *b) { return ReadyToStart(b, 22); }, win("ROOTFS-VERSION..REAR01"), 690,
         22, kWindow7, NO_DATA, 0, 0, "ROOTFS-VERSION..REAR01"},
        {"G0", [](char *b) { return GetAudioOption(0x2198, b, 4); }, win("GAIN"), 653, 0, 0, NO_DATA, 0, 0, "GAIN"},
        {"GI", [](char *b) { return GetEventEnableStatus(b, 4); }, inl("EVT1"), 692, 4, 0, NO_DATA, 0, 0, "EVT1"},
        {"X", [](char *b) { return GetVideoOption(0x2196, b, 20); }, inl("channel-record-20byt"), 651, 20, 0, IN_LINE,
         20, 0, "channel-record-20byt"},
        {"X refused", [](char *b) { return GetVideoOption(0x218E, b, 20); }, no, 643, 20, 0, IN_LINE, 20, -1,
         kBuffer},
        {"IR", [](char *b) { return SetZvPreview_Status(b, 4); }, win("PREV"), 705, 4, kWindow7, IN_LINE, 4, 0,
         "PREV"},
        {"IN", [](char *b) { return ZntserverStartVod(b, 4); }, win("XXXX"), 741, 4, kWindow7, IN_LINE, 4, 0,
         kBuffer},
        {"IN refused", [](char *b) { return ZntserverStopDownload(b, 4); }, no, 744, 4, kWindow7, IN_LINE, 4, -1,
         kBuffer},
        {"WR", [](char *b) { return Check_KS_IntegrityFile(b, 76); }, win(std::string(76, 'R')), 724, 76, kWindow7,
         IN_WINDOW, 76, 0, std::string(76, 'R')},
        {"not served", [](char *b) { return VideoPlayGetState(b, 4); }, no, 682, 4, kWindow7, IN_LINE, 4, -1,
         kBuffer},
    };
    for (const NamedCase &c : cases) {
        SCOPED_TRACE(c.what);
        server().set_handler(c.reply(server()));
        std::string buf = kBuffer;
        // Fills the buffer up to 512 bytes with letters, so the largest count, 428, stays inside
        // it and long payloads are compared byte by byte.
        for (size_t i = buf.size(); i < 512; ++i)
            buf.push_back((char)('a' + i % 26));
        // Must be taken before the call, since a reply may overwrite the same buffer.
        const std::string sent_bytes = buf.substr(0, (size_t)c.count);
        size_t before = server().count();
        EXPECT_EQ(c.call(buf.data()), c.result);
        ASSERT_EQ(server().count(), before + 1);
        auto s = server().last();
        EXPECT_EQ(s.msg.body.cmd, c.cmd);
        EXPECT_EQ(s.msg.body.src, 7);
        EXPECT_EQ(s.msg.body.length, c.sent_length);
        EXPECT_EQ(s.msg.body.offset, c.sent_offset);
        std::string inline_data(s.msg.body.data, sizeof s.msg.body.data);
        std::string expect_inline(sizeof s.msg.body.data, '\0');
        if (c.out == IN_LINE)
            expect_inline.replace(0, sent_bytes.size(), sent_bytes);
        // Compares the whole inline area, so it also proves that the window and no-data forms
        // leave it zero and that the inline forms send nothing past their count.
        EXPECT_EQ(inline_data, expect_inline);
        // Only this form looks at the window. It is not cleared between cases, so for the others
        // it may still hold bytes of an earlier one.
        if (c.out == IN_WINDOW) {
            EXPECT_EQ(s.window.substr(0, sent_bytes.size()), sent_bytes);
        }
        EXPECT_EQ(buf.substr(0, c.buffer_after.size()), c.buffer_after);
    }
}

TEST_F(NamedRequests, MultiCommandRequestRefusesAFieldIdOfAnother)
{
    char buf[20] = {};
    testing::internal::CaptureStdout();
    // 0x218E does have a command, 643, but it belongs to GetVideoOption; the 0x2FFF below has none
    // at all. Both calls print their start line before they refuse, and no end line follows.
    EXPECT_EQ(SetVideoOption(0x218E, buf, 20), -1);
    EXPECT_EQ(SetAudioOption(0x2FFF, buf, 4), -1);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "==== SYS_INF ==== SetVideoOption] Start \n==== SYS_INF ==== SetAudioOption] Start \n");
    EXPECT_EQ(server().count(), 0u);

    // An id of its own is accepted, which shows that the refusals above come from the id and not
    // from the buffer or count.
    EXPECT_EQ(SetAudioOption(0x21B7, buf, 4), 4);
    EXPECT_EQ(server().last().msg.body.cmd, 685);
}

TEST_F(NamedRequests, CountsThatDoNotFitAreRefusedBeforeSending)
{
    // One byte more than a window, so the buffer really holds each of the positive counts tried on
    // it and only the limits can refuse them.
    std::string big(0x3001, 'x');
    EXPECT_EQ(SaveZvSetupConfig(big.data(), 501), -1);      // inline holds 500
    EXPECT_EQ(GetZvSystemInitial(big.data(), 0x3001), -1);  // window holds 0x3000
    EXPECT_EQ(RegClient(big.data(), -1), -1);
    EXPECT_EQ(RegClient(nullptr, 4), -1);
    EXPECT_EQ(server().count(), 0u);
}

struct LogCase {
    std::function<int(char *)> call;
    // The complete output of one call, down to the spaces before the line ends; an empty string
    // means that the request prints nothing.
    const char *expected;
};

TEST_F(NamedRequests, LogLinesFollowEachRequestsOwnPattern)
{
    // The patterns are not uniform: some requests print no end line, some print nothing, and the
    // text after Start varies. VideoPlayOpen also prints its path, cut at the count: 14 bytes give
    // /mnt/mmc/a.avi without the XYZ that follows in the buffer.
    const LogCase cases[] = {
        {[](char *b) { return SetLCDEnable(b, 4); },
         "==== SYS_INF ==== SetLCDEnable] Start \n==== SYS_INF ==== SetLCDEnable] End\n"},
        {[](char *b) { return RegClient(b, 1); },
         "==== SYS_INF ==== RegClient] Start\n==== SYS_INF ==== RegClient] End\n"},
        {[](char *b) { return RegZntserverClient(b, 1); }, "==== SYS_INF ==== RegZntserverClient] Start\n"},
        {[](char *b) { return Check_KS_DetectDeletionFile(b, 4); },
         "==== SYS_INF ==== Check_KS_DetectDeletionFile] Start !!\n"
         "==== SYS_INF ==== Check_KS_DetectDeletionFile] End\n"},
        {[](char *b) { return VideoPlayOpen(b, 14); },
         "==== SYS_INF ==== VideoPlayOpen] Start \nVideoPlayOpen [/mnt/mmc/a.avi] \n"
         "==== SYS_INF ==== VideoPlayOpen] End\n"},
        {[](char *b) { return SetZvWriteTP2825(b, 4); }, "==== SYS_INF ==== SetZvWriteTP2825] Start \n"},
        {[](char *b) { return ZntserverGetSystemInitial(b, 64); },
         "==== SYS_INF ==== ZntserverGetSystemInitial] Start \n"},
        {[](char *b) { return GetZvAccStatus(b, 4); }, ""},
        {[](char *b) { return ZntserverStartVod(b, 4); }, ""},
    };
    for (const LogCase &c : cases) {
        SCOPED_TRACE(c.expected);
        // The path is not zero-terminated within the count.
        char buf[64] = "/mnt/mmc/a.aviXYZ";
        testing::internal::CaptureStdout();
        // The result is ignored, as the server merely acknowledges and only the printed text is
        // under test.
        c.call(buf);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }
}

} // namespace
