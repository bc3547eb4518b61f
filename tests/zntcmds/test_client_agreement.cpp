// The client library (libmsgq) as zntserver, process 8, against the daemon's
// own CbbMsgTask running in this program: for every command 730 to 749 and
// the network and FTP values, the request the library builds is the one the
// daemon serves, and the result the library returns matches what happened.
#include "znt_fixture.h"

#include "cbb_tasks.h"
#include "jx_utils.h"
// The library's GUI-channel calls carry the names of the daemon's own; this
// program uses neither, so the library's declarations are renamed aside.
#define Gui_InitMessage msgq_Gui_InitMessage
// Both macros are undefined right after the header, so they rename its declarations and leave
// later uses of the names alone.
#define Gui_InitSharedMemory msgq_Gui_InitSharedMemory
#include "msgq.h"
#undef Gui_InitMessage
#undef Gui_InitSharedMemory
#include "platform/power.h"
#include "platform/wallclock.h"

#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs both ends in one process: server_ serves the message queue with CbbMsgTask on ctx_, while
// the test's own thread calls the library. start() is kept out of SetUp so that a test which forks
// can start the server in the child.
class ClientAgreement : public ZntFixture {
protected:
    void SetUp() override
    {
        ZntFixture::SetUp();
        TaskRecordInit(&task_);
        task_.name = "CbbMsgTask";
        task_.ctx = &ctx_;
    }

    void TearDown() override
    {
        // A test that did not call start() in this process has no server to stop, and joining such
        // a thread would throw.
        if (server_.joinable()) {
            SysDrvClose();
            // The server leaves its loop on a quit message, so this is sent before the join;
            // otherwise the join would wait for ever.
            SYSTEM_MSG_BUF quit = req(SYS_MSG_QUIT, 0, 0);
            msg_send_rec(ctx_.msg_qid, quit);
            server_.join();
        }
        // The lock goes after the join because the server thread works on task_ until it ends.
        DestroyMutexSem(task_.lock);
        // These globals outlive the fixture: 746 leaves the play mode at 1 and 748 leaves the
        // count at 80.
        gPlayMode = 0;
        fw_reboot_count = 0;
        ZntFixture::TearDown();
    }

public:
    // The daemon's server in a thread, and the library opened as process 8.
    void start()
    {
        // The thread keeps a pointer to this fixture, so TearDown has to join it before the object
        // is destroyed.
        server_ = std::thread([this] { CbbMsgTask(&task_); });
        ASSERT_EQ(SysDrvInit(8), 0);
    }

    CbbTask task_{};
    std::thread server_;
};

// At namespace scope, so the table's captureless lambdas can take its address.
int32_t one = 1;

// One exchange: request calls the library and may check the answer itself, result is the library's
// return value, and effect looks at the daemon's state afterwards. A null effect means there is
// nothing more to check; cmd serves as the trace label.
struct Agreement {
    int cmd;
    std::function<int(ClientAgreement &)> request;
    int result;
    std::function<void(ClientAgreement &)> effect;
};

WifiPassport passport(const char *ssid, const char *pass, int channel)
{
    // Zeroed first, so the bytes behind the short texts are defined. snprintf cuts a long text and
    // keeps the final NUL.
    WifiPassport p{};
    snprintf(p.SSID, sizeof(p.SSID), "%s", ssid);
    snprintf(p.WPA, sizeof(p.WPA), "%s", pass);
    p.wifi_channel = channel;
    return p;
}

// The order of the entries matters: 739 reads the channel that 734 saved, and 742 and 744 stop
// what 741 and 743 started. The expected results follow the library, which gives 0 for some
// commands and the byte count 4 for others.
const Agreement kAgreements[] = {
    {730, [](ClientAgreement &) { return RegZntserverClient(&one, 4); }, 4,
     [](ClientAgreement &) {
         GUI_MSG_BUF n;
         ASSERT_TRUE(ClientAgreement::take_notice(ZNTSERVER_MSG_KEY, n));
         EXPECT_EQ(n.body.cmd, ZNTSERVER_REG_SYS);
     }},
    {731,
     [](ClientAgreement &) {
         // The answer lands in a local, so its fields are checked here, before the effect function
         // runs.
         ZntSystemInit s{};
         int r = ZntserverGetSystemInitial(&s, sizeof(s));
         EXPECT_EQ(s.system_model_id, 1);
         EXPECT_EQ(s.system_enable_obd, 1);
         // Exactly 8 characters are compared, so the check does not depend on a NUL inside the
         // field.
         EXPECT_EQ(std::string(s.system_rootfs, 8), "ZA-1.02.");
         EXPECT_STREQ(s.system_rearcam, "003");
         return r;
     },
     0, nullptr},
    {733,
     [](ClientAgreement &t) {
         CONFIG_DATA c{};
         int r = ZntserverGetConfig(&c, sizeof(c));
         EXPECT_EQ(memcmp(&c, &t.cfg_, sizeof(c)), 0);
         return r;
     },
     0, nullptr},
    {734,
     [](ClientAgreement &t) {
         // Starting from the current settings and changing one field keeps the rest of the record
         // valid.
         CONFIG_DATA c = t.cfg_;
         c.wifi_channel = 9;
         return ZntserverSaveConfig(&c, sizeof(c));
     },
     0,
     [](ClientAgreement &t) {
         EXPECT_EQ(t.cfg_.wifi_channel, 9u);
         // The copy sent still carried the checksum of the old channel, so the daemon has to
         // compute a new one.
         EXPECT_EQ(t.cfg_.checksum, config_checksum(&t.cfg_));
         EXPECT_EQ(wifi_restart_req.load(), 1);
     }},
    {735,
     [](ClientAgreement &) {
         int32_t v = 0;
         int r = ZntserverGetFormatReady(&v, 4);
         EXPECT_EQ(v, 1);
         return r;
     },
     0, nullptr},
    {737, [](ClientAgreement &) { return ZntserverInitConfig(&one, 4); }, -1, nullptr},
    {738,
     [](ClientAgreement &) {
         int32_t t = 1600000000;
         return ZntserverTimeSet(&t, 4);
     },
     0,
     [](ClientAgreement &) {
         EXPECT_GE(plat_time(nullptr), 1600000000);
         // The clock runs on after it is set; a minute of allowance covers a slow run.
         EXPECT_LT(plat_time(nullptr), 1600000000 + 60);
     }},
    {739,
     [](ClientAgreement &) {
         WifiPassport p{};
         int r = ZntserverGetWifiPassport(&p, sizeof(p));
         EXPECT_STREQ(p.SSID, "ZantuD0001");
         EXPECT_STREQ(p.WPA, "73920584");
         EXPECT_EQ(p.wifi_channel, 9); // as 734 saved it
         return r;
     },
     0, nullptr},
    {740,
     [](ClientAgreement &) {
         WifiPassport p = passport("ZantuRoad7", "n3w-secret", 4);
         return ZntserverSetWifiPassport(&p, sizeof(p));
     },
     0,
     [](ClientAgreement &t) {
         // The line breaks on both sides pin the whole line, so a longer value or a key that
         // merely ends in "ssid" does not match.
         EXPECT_NE(t.hostapd().find("\nssid=ZantuRoad7\n"), std::string::npos);
         EXPECT_NE(t.hostapd().find("\nwpa_passphrase=n3w-secret\n"), std::string::npos);
         EXPECT_NE(t.hostapd().find("\nchannel=4\n"), std::string::npos);
         EXPECT_STREQ(t.dev_.wifi_ssid, "ZantuRoad7");
     }},
    {740,
     [](ClientAgreement &) {
         // A line break would split the name over two lines of the configuration file. The effect
         // searches for "Zantu" followed by a line break, which the accepted name ZantuRoad7 does
         // not contain.
         WifiPassport p = passport("Zantu\nRoad", "n3w-secret", 4);
         return ZntserverSetWifiPassport(&p, sizeof(p));
     },
     -1, [](ClientAgreement &t) { EXPECT_EQ(t.hostapd().find("Zantu\n"), std::string::npos); }},
    {741, [](ClientAgreement &) { return ZntserverStartVod(&one, 4); }, 0,
     [](ClientAgreement &) { EXPECT_EQ(indicate_state[4].load(), 1); }},
    {742, [](ClientAgreement &) { return ZntserverStopVod(&one, 4); }, 0,
     [](ClientAgreement &) { EXPECT_EQ(indicate_state[4].load(), 0); }},
    {743,
     [](ClientAgreement &) {
         // The value selects the activity: 10 raises state 3, which the next entry clears again.
         int32_t v = 10;
         return ZntserverStartDownload(&v, 4);
     },
     0, [](ClientAgreement &) { EXPECT_EQ(indicate_state[3].load(), 1); }},
    {744, [](ClientAgreement &) { return ZntserverStopDownload(&one, 4); }, 0,
     [](ClientAgreement &) { EXPECT_EQ(indicate_state[3].load(), 0); }},
    {745, [](ClientAgreement &) { return ZntserverStartVideoRec(&one, 4); }, 4,
     [](ClientAgreement &t) { EXPECT_EQ(t.posted_if(), std::vector<int>{CBB_IF_TYPE_PLAYBACK_EXIT}); }},
    {746, [](ClientAgreement &) { return ZntserverStopVideoRec(&one, 4); }, 4,
     [](ClientAgreement &t) {
         EXPECT_EQ(gPlayMode.load(), 1);
         EXPECT_EQ(t.posted_if(), std::vector<int>{CBB_IF_TYPE_PLAYBACK_MODE});
     }},
    {747, [](ClientAgreement &) { return ZntserverStartFirmwareProc(&one, 4); }, 4,
     [](ClientAgreement &t) { EXPECT_EQ(t.dev_.indicate_mode.load(), 33); }},
    {748, [](ClientAgreement &) { return ZntserverEndFirmwareProc(&one, 4); }, 4,
     [](ClientAgreement &) { EXPECT_EQ(fw_reboot_count.load(), 80); }},
    {749, [](ClientAgreement &) { return ZntserverFirmwareProcError(&one, 4); }, 4,
     [](ClientAgreement &t) { EXPECT_EQ(t.dev_.indicate_mode.load(), 34); }},
};

} // namespace

TEST_F(ClientAgreement, EveryZntserverCommandIsServedAsTheLibraryExpects)
{
    start();
    for (const Agreement &a : kAgreements) {
        SCOPED_TRACE(a.cmd);
        // Reset before each entry, so the restart request that 734 expects is its own.
        wifi_restart_req = 0;
        EXPECT_EQ(a.request(*this), a.result);
        if (a.effect)
            a.effect(*this);
    }
}

TEST_F(ClientAgreement, NetworkAndFtpValuesTravelThroughTheWindow)
{
    start();
    const char server[] = "ftp.example.org";
    // The setters return the number of bytes taken: 15 is the length of the name without its NUL.
    EXPECT_EQ(SysMsgSet_32(server, 15), 15);
    EXPECT_EQ(SysMsgSet_34("pa55word", 8), 8);
    const int32_t amount = 25;
    EXPECT_EQ(SysMsgSet_36(&amount, 4), 4);
    const uint16_t port = 2021;
    EXPECT_EQ(SysMsgSet_38(&port, 2), 2);
    // 21 characters do not fit the password field. The read below still returns "pa55word", so the
    // refused text replaced nothing.
    EXPECT_EQ(SysMsgSet_34("far-too-long-password", 21), -1);

    char text[64] = {};
    EXPECT_EQ(SysMsgGet_9(text, sizeof(text)), 0);
    EXPECT_STREQ(text, server);
    // Without the reset, the tail of the server name ("ple.org") could remain behind the 8
    // password bytes and spoil the comparison.
    memset(text, 0, sizeof(text));
    // This getter returns the text's length, while the other successful getters here return 0.
    EXPECT_EQ(SysMsgGet_11(text, sizeof(text)), 8);
    EXPECT_STREQ(text, "pa55word");
    int32_t got_amount = 0;
    EXPECT_EQ(SysMsgGet_13(&got_amount, 4), 0);
    EXPECT_EQ(got_amount, 25);
    uint16_t got_port = 0;
    EXPECT_EQ(SysMsgGet_15(&got_port, 2), 0);
    EXPECT_EQ(got_port, 2021);
    uint8_t mac[6] = {};
    EXPECT_EQ(SysMsgGet_5(mac, 6), 0);
    EXPECT_EQ(memcmp(mac, ctx_.sysinfo->net_config.mac, 6), 0);
    EXPECT_EQ(SysMsgGet_6(mac, 6), -1) << "an address is 4 bytes";
}

// 736 ends in a reboot: the whole exchange runs in a child process, which the
// simulated reboot ends; the daemon never answers.
TEST_F(ClientAgreement, FormatRequestRebootsWithTheFlagStored)
{
    // The fork comes before start() because a child process inherits only the thread that called
    // fork; a server started earlier would be missing there.
    pid_t pid = fork();
    if (pid == 0) {
        start();
        int32_t target = 2;
        ZntserverFormat(&target, 4);
        // Reached if no reboot came. _exit skips the test framework's own exit work in the child,
        // and code 0 tells the parent what happened.
        _exit(0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    // The exit status has a meaning only if the child ended by exiting, not by a signal.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), PLAT_SIM_EXIT_REBOOT);
    // The parent reads the flag, which shows that it was stored outside the child's memory.
    EXPECT_EQ(jxtr_get_formatflag(), 2);
}
