// The network and FTP system messages (5 to 15 and 32 to 38) and the image
// family: answers written straight into the requester's window, payloads
// taken from it, and the failures that change nothing.
#include "znt_fixture.h"

#include "sys_cmd.h"

namespace {

// Fills the record with known, distinct values that the getters must return. The requests then go
// through the fixture's serve() and the answers are read from the shared memory.
class SysDataCommands : public ZntFixture {
protected:
    void SetUp() override
    {
        ZntFixture::SetUp();
        si_ = ctx_.sysinfo;
        // The addresses are plain bytes in written order, so the getters' answers can be compared
        // without any byte swapping.
        const uint8_t ip[4] = {10, 0, 0, 7}, gw[4] = {10, 0, 0, 1}, mask[4] = {255, 255, 255, 0};
        memcpy(si_->net_config.ip, ip, 4);
        memcpy(si_->net_config.gateway, gw, 4);
        memcpy(si_->net_config.netmask, mask, 4);
        snprintf(si_->ftp_config.ftp_password, sizeof(si_->ftp_config.ftp_password), "s3cret");
        snprintf(si_->ftp_config.ftp_folder, sizeof(si_->ftp_config.ftp_folder), "clips/front");
        si_->ftp_config.ftp_image_amount = 12;
        si_->ftp_config.ftp_pid = 4321;
        si_->ftp_config.ftp_port = 2121;
    }

    // Serves a request whose payload lies in the requester's window.
    SYSTEM_MSG_BUF send_window(int cmd, int src, const void *payload, int length)
    {
        // The payload has to be in the window before the request is served, because the message
        // itself carries just its place and length.
        if (payload)
            put_window(src, payload, length);
        SYSTEM_MSG_BUF m = req(cmd, src, length);
        EXPECT_TRUE(serve(m));
        // serve() answers in the same message, so the caller gets the reply here.
        return m;
    }

    SysInfo *si_ = nullptr;
};

// Takes an explicit length because the addresses and numbers contain zero bytes, at which a string
// built from a plain pointer would stop.
std::string bytes(const void *p, size_t n) { return std::string(static_cast<const char *>(p), n); }

} // namespace

TEST_F(SysDataCommands, GettersWriteTheValueIntoTheRequestersWindow)
{
    const FtpConfig &f = si_->ftp_config;
    // Text answers are sent without their NUL: "s3cret" has to come back with length 6. Numbers
    // come back in their own size, 4 bytes or 2.
    const struct {
        int cmd;
        std::string value;
    } cases[] = {
        {5, bytes(si_->net_config.mac, 6)},
        {6, bytes("\x0a\x00\x00\x07", 4)},
        {7, bytes("\x0a\x00\x00\x01", 4)},
        {8, bytes("\xff\xff\xff\x00", 4)},
        {9, f.ftp_server},
        {10, f.ftp_user},
        {11, "s3cret"},
        {12, "clips/front"},
        {13, bytes(&f.ftp_image_amount, 4)},
        {14, bytes(&f.ftp_pid, 4)},
        {15, bytes(&f.ftp_port, 2)},
    };
    // Two requesters with different windows show that the answer's place follows the source id.
    for (int src : {8, 2}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.cmd);
            SYSTEM_MSG_BUF m = req(c.cmd, src, 0);
            ASSERT_TRUE(serve(m));
            int off = ShmWindowOffset(src);
            EXPECT_EQ(m.body.offset, off);
            // The length must be right before it is used to read the area below.
            ASSERT_EQ(m.body.length, (int)c.value.size());
            std::vector<char> w = area(off, m.body.length);
            EXPECT_EQ(std::string(w.begin(), w.end()), c.value);
            EXPECT_EQ(m.body.shmid, shmid_);
        }
    }
}

TEST_F(SysDataCommands, GettersRefuseIdsWithoutAWindowAndAMissingRecord)
{
    // These ids own no window, so there is nowhere to put an answer. The handler is called
    // directly to see its return code.
    for (int src : {0, 1, 11}) {
        SYSTEM_MSG_BUF m = req(13, src, 0);
        EXPECT_EQ(SubHandleSysMsg(&m, &ctx_), -1) << src;
    }
    ctx_.sysinfo = nullptr;
    // Id 8 does have a window, so this refusal comes from the missing record alone.
    SYSTEM_MSG_BUF m = req(13, 8, 0);
    EXPECT_EQ(SubHandleSysMsg(&m, &ctx_), -1);
}

TEST_F(SysDataCommands, SettersTakeTheirPayloadFromTheWindow)
{
    const int32_t amount = 30, pid = 777;
    const uint16_t port = 990;
    // 15 is the length without a NUL; the stored text must still end properly, which the string
    // comparison below checks.
    SYSTEM_MSG_BUF m = send_window(32, 8, "ftp.example.org", 15);
    EXPECT_EQ(m.body.length, 15);
    EXPECT_EQ(m.body.shmid, shmid_);
    EXPECT_STREQ(si_->ftp_config.ftp_server, "ftp.example.org");
    send_window(33, 8, "camuser", 7);
    EXPECT_STREQ(si_->ftp_config.ftp_user, "camuser");
    // Output is captured around the password request to show that the new password does not reach
    // the log.
    testing::internal::CaptureStdout();
    send_window(34, 8, "n3w-Pa55", 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("n3w-Pa55"), std::string::npos);
    EXPECT_STREQ(si_->ftp_config.ftp_password, "n3w-Pa55");
    send_window(35, 8, "up/load", 7);
    EXPECT_STREQ(si_->ftp_config.ftp_folder, "up/load");
    EXPECT_EQ(send_window(36, 8, &amount, 4).body.length, 4);
    EXPECT_EQ(si_->ftp_config.ftp_image_amount, 30);
    send_window(37, 8, &pid, 4);
    EXPECT_EQ(si_->ftp_config.ftp_pid, 777);
    send_window(38, 8, &port, 2);
    EXPECT_EQ(si_->ftp_config.ftp_port, 990);
}

TEST_F(SysDataCommands, RefusedSettersChangeNothing)
{
    // A copy of the whole FTP section, so a change to any of its fields shows up, not just to the
    // one addressed.
    const FtpConfig before = si_->ftp_config;
    std::string long_text(300, 'a');
    // The window really holds 300 characters, so the long lengths below describe data that exists.
    put_window(8, long_text.data(), (int)long_text.size());
    // The log text tells which check refused the request: the general length check or the field's
    // own. Rows with a null log are judged by the reply and the record alone. The last row starts
    // 8 bytes before the window's end with 16 bytes of payload, so 8 of them would lie outside.
    struct {
        const char *what;
        int cmd;
        int length;
        int offset_shift; // moves the request's offset from its own window
        const char *log;
    } cases[] = {
        {"text longer than the server's buffer", 32, 300, 0, "String length bigger then System Server Buffer"},
        {"negative text length", 33, -1, 0, "String length bigger then System Server Buffer"},
        {"FQDN longer than its field", 32, 41, 0, "Fail at SYS_MSG_SET_FTP_FQDN"},
        {"password longer than its field", 34, 17, 0, "Fail at SYS_MSG_SET_FTP_PASSWORD"},
        {"folder of 128 characters", 35, 128, 0, "Fail at SYS_MSG_SET_FTP_FOLDNAME"},
        {"image amount of two bytes", 36, 2, 0, nullptr},
        {"port of four bytes", 38, 4, 0, nullptr},
        {"payload in another client's window", 33, 8, -0x3000, nullptr},
        {"payload past the end of the window", 33, 16, 0x3000 - 8, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SYSTEM_MSG_BUF m = req(c.cmd, 8, c.length);
        // The request starts out with its own window's offset; a shift of 0 leaves it valid, so
        // the length is then the cause of the refusal.
        m.body.offset += c.offset_shift;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(serve(m));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(m.body.length, -1);
        if (c.log) {
            EXPECT_NE(out.find(c.log), std::string::npos) << out;
        }
        // Compared after every row, so a partial write is caught at the row that made it.
        EXPECT_EQ(memcmp(&si_->ftp_config, &before, sizeof(before)), 0);
    }
}

TEST_F(SysDataCommands, ImageFamilyAnswersEveryIdAndOnlySharpnessActs)
{
    // These ids are answered with the request's own length, 4, so the requester sees them as
    // served.
    for (int cmd : {190, 191, 192, 196, 197, 200, 201, 203, 204, 205, 207, 208, 224, 265}) {
        SYSTEM_MSG_BUF m = req(cmd, 8, 4, 0x55);
        ASSERT_TRUE(serve(m));
        EXPECT_EQ(m.body.length, 4) << cmd;
    }
    uint8_t before = si_->lan_config.nSharpness;
    // Sharpness is taken from a one-byte request. With 4 bytes the handler logs the command but no
    // value, and the setting stays as it was.
    SYSTEM_MSG_BUF four = req(193, 8, 4, 200);
    testing::internal::CaptureStdout();
    serve(four);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Debug SYS_MSG_SET_SHARPNESS"), std::string::npos);
    EXPECT_EQ(out.find("value("), std::string::npos);
    EXPECT_EQ(si_->lan_config.nSharpness, before);

    // The same value in one byte is logged and stored.
    SYSTEM_MSG_BUF one = req(193, 8, 1, 200);
    testing::internal::CaptureStdout();
    serve(one);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Debug SYS_MSG_SET_SHARPNESS value(200)"), std::string::npos);
    EXPECT_EQ(one.body.length, 1);
    EXPECT_EQ(si_->lan_config.nSharpness, 200);
}
