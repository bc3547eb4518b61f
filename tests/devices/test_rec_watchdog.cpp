// The recording watchdog's answers to the writers' error reports, and the
// card's event log.
#include "devices_fixture.h"

#include "avrec.h"
#include "cbb_globals.h"
#include "zv_rec_status.h"
#include "zv_power.h"
#include "zv_reboot.h"

#include "gui_msg.h"
#include "msg_util.h"
#include "shm_util.h"
#include "platform/power.h"

#include <fstream>
#include <sstream>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plays the writers' part by setting g_rec_noti and g_rec_err_count for a channel, runs passes of
// rec_watch_errors, and reads the outcome from globals, queued voice numbers and log.bin under the
// fixture's root. The card slot tests feed simulated GPIO levels into SDCardRemoveCheck in the
// same way. Counters carry over from call to call, so SetUp clears them before a test and the
// order of steps inside a test counts. The reboot cases run in a forked child, so their checks use
// what outlives it: exit status, stderr, the log file and the message queue.
class RecWatchdog : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        rec_watch_reset();
        g_rec_busy_req = 0;
        event_block_count = 0;
        g_sdcard_state = 0;
        g_req_sdcard_format = 0;
        g_HWLcdFunc = 1;
    }
    std::string event_log() const
    {
        // A missing log gives an empty string, since an unopened stream has nothing to copy.
        std::ifstream f(root_ + "/mnt/mmc/log.bin");
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

} // namespace

TEST_F(RecWatchdog, FramesOmittedAskForBusyThenLogAndBlockEvents)
{
    g_rec_noti[1] = 9;
    g_rec_err_count[1] = 3;
    rec_watch_errors();
    EXPECT_EQ(g_rec_noti[1], 0) << "a report is taken once";
    EXPECT_EQ(g_rec_watch.busy_count, 3);
    EXPECT_EQ(g_rec_busy_req, 1);
    EXPECT_EQ(event_block_count, 600);
    EXPECT_GT(g_rec_watch.busy_holdoff, 590); // counted down by the clean channels
    // The log code is 0x300 + 16 * channel + error, so error 9 on channel 1 gives 0x319. The
    // bracket and the space around it keep the match to the whole code.
    EXPECT_NE(event_log().find("]0x319 "), std::string::npos) << event_log();

    // Within the hold-off a second report asks for "Busy" without a new line.
    g_rec_busy_req = 0;
    g_rec_noti[0] = 5;
    rec_watch_errors();
    EXPECT_EQ(g_rec_watch.busy_count, 4);
    EXPECT_EQ(g_rec_busy_req, 1);
    EXPECT_EQ(event_log().find("]0x305 "), std::string::npos);

    // 26 or more: the card is too slow, logged and counted again from 0.
    take_voices();
    g_rec_noti[0] = 9;
    // 30 is past the limit by itself, and the line is written although the hold-off from the first
    // report is still running.
    g_rec_err_count[0] = 30;
    rec_watch_errors();
    EXPECT_EQ(g_rec_watch.busy_count, 0);
    EXPECT_EQ(take_voices(), std::vector<int>{32});
    EXPECT_NE(event_log().find("]0x309 "), std::string::npos);
}

TEST_F(RecWatchdog, ErrorFreePassesBringTheBusyCountDown)
{
    // Each clean channel past 39 passes takes one off.
    g_rec_watch.busy_count = 5;
    // The first 39 passes leave the count alone. The 40th takes it from 5 to 1, one off for each
    // of four clean channels, and the 41st stops at 0 instead of going to -3.
    for (int i = 0; i < 39; i++)
        rec_watch_errors();
    EXPECT_EQ(g_rec_watch.busy_count, 5);
    rec_watch_errors();
    EXPECT_EQ(g_rec_watch.busy_count, 1);
    rec_watch_errors();
    EXPECT_EQ(g_rec_watch.busy_count, 0);
}

TEST_F(RecWatchdog, WriteFailuresAndDataOverAreLogged)
{
    // Error 4 blocks events for 600 on either channel, while error 8 is logged without blocking
    // any.
    struct {
        int ch, e;
        const char *line;
        int block;
    } cases[] = {{0, 4, "]0x304 ", 600}, {1, 8, "]0x318 ", 0}, {2, 4, "]0x324 ", 600}};
    for (const auto &c : cases) {
        // Without this the 600 from the first row would still stand in the second, which expects
        // 0.
        event_block_count = 0;
        g_rec_noti[c.ch] = c.e;
        rec_watch_errors();
        EXPECT_NE(event_log().find(c.line), std::string::npos) << c.line;
        EXPECT_EQ(event_block_count, c.block) << c.line;
    }
}

TEST_F(RecWatchdog, EventLogStartsAgainAboveItsLimit)
{
    std::string path = root_ + "/mnt/mmc/log.bin";
    {
        std::ofstream f(path);
        // 7000 bytes put the file over its limit. A size below 100 after the next write shows that
        // the old bytes are gone, not just followed by a new line.
        f << std::string(7000, 'x');
    }
    // 778 is 0x30a. A null suffix ends the line right after the code's text, while the later call
    // places " front\n" behind it.
    EXPECT_EQ(ZV_Log_WriteFile(778, nullptr), 1);
    std::string log = event_log();
    EXPECT_LT(log.size(), 100u);
    EXPECT_NE(log.find("]0x30a NotRec\n"), std::string::npos) << log;
    EXPECT_EQ(ZV_Log_WriteFile(1, " front\n"), 1);
    EXPECT_NE(event_log().find("]0x1 SensorError front\n"), std::string::npos) << event_log();
}

TEST_F(RecWatchdog, WithoutTheSdCardTheCheckPromptsEvery140Passes)
{
    sd_card_check_reset();
    g_EventSDSaveFunc = 0;
    // The slot levels are active low: 1 is an empty slot, 0 a card in place.
    set_sim("gpio/38", "1"); // the SD slot is empty
    set_sim("gpio/34", "0");
    EXPECT_EQ(SDCardRemoveCheck(1), 0) << "start-up reads the second slot";
    g_sdcard_state = 1;
    take_voices();
    // At one prompt per 140 passes, two prompts in 141 passes are those of the first and the last
    // pass.
    for (int i = 0; i < 141; i++)
        EXPECT_EQ(SDCardRemoveCheck(0), 1); // the microSD card is there
    EXPECT_EQ(take_voices(), (std::vector<int>{13, 13}));
    set_sim("gpio/34", "1");
    EXPECT_EQ(SDCardRemoveCheck(0), 0);
    g_sdcard_state = 0;
}

// A card slot that the driver fails to read is no news of a card: a board
// that started without one is not rebooted for it, nothing is prompted, and
// the result stands.
TEST_F(RecWatchdog, ACardSlotTheDriverFailsToReadChangesNothing)
{
    const struct {
        const char *what;
        int model, state, sd, micro, fault;
    } cases[] = {
        {"no SD card, its slot fails", 16, 1, 1, 1, 38},
        {"no SD card, the microSD slot fails", 16, 1, 1, 1, 34},
        {"no microSD card, its slot fails", 14, 2, 0, 1, 34},
        {"both cards, the SD slot fails", 14, 0, 0, 0, 38},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        set_model(c.model);
        sd_card_check_reset();
        g_EventSDSaveFunc = 0;
        set_sim("gpio/38", std::to_string(c.sd));
        set_sim("gpio/34", std::to_string(c.micro));
        SDCardRemoveCheck(1);
        g_sdcard_state = c.state;
        // Taken with both slots readable, as the result that must stand. Prompts queued by this
        // pass are dropped next, so any found later come from the failing reads.
        int before = SDCardRemoveCheck(0);
        take_voices();
        set_sim("gpio_fault/" + std::to_string(c.fault), "1");
        EXPECT_EQ(SDCardRemoveCheck(1), -1) << "no level to report";
        // Long enough to cover a whole prompt interval of 140 passes, so a prompt that was merely
        // delayed would be caught too.
        for (int i = 0; i < 141; i++)
            EXPECT_EQ(SDCardRemoveCheck(0), before);
        EXPECT_TRUE(take_voices().empty());
        unlink((root_ + "/sim/gpio_fault/" + std::to_string(c.fault)).c_str());
        EXPECT_EQ(SDCardRemoveCheck(0), before) << "the slots read as before";
    }
    g_sdcard_state = 0;
}

namespace {

// The reboot's waits, each with the indicator mode it is shown in; the
// reboot ends the forked test process, so stderr carries them out.
void wait_shown(int ms) { fprintf(stderr, "wait %d mode %d\n", ms, get_indicate_mode(g_p_tarnel_cntxt)); }

struct ErrorReboot {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; they act through
    // globals, inside the forked child.
    void (*run)(void);
    const char *code; // as the event log shows it
    int mode;
    bool gui; // GUI_ZV_SYSEM_ERROR sent
};

} // namespace

TEST_F(RecWatchdog, AnErrorRebootShowsLogsAndNotifiesItsCodeThenWaitsTenSeconds)
{
    const ErrorReboot cases[] = {
        {"writer error 6 on channel 1", [] { g_rec_noti[1] = 6; rec_watch_errors(); }, "0x316", 25, true},
        {"front stream not ready", [] { RebootSrv(1, 0); }, "0x1", 23, false},
        {"framework restarted twice", [] { RebootSrv(0x400, 1); }, "0x400", 24, true},
    };
    power_set_sleep(wait_shown);
    // Created in the parent before the fork, so a notice sent by the child can still be read here
    // after the child has ended.
    int gui_qid = msgget(GUI_MSG_KEY, IPC_CREAT | 0660);
    ASSERT_GE(gui_qid, 0);
    for (const ErrorReboot &c : cases) {
        SCOPED_TRACE(c.name);
        // A line left by an earlier case must not satisfy this case's search.
        unlink((root_ + "/mnt/mmc/log.bin").c_str());
        std::string m = std::to_string(c.mode);
        // 2 + 2 + 3 + 3 seconds make up the ten. The mode on each line shows that the error is
        // already displayed at the first wait and stays up until the reboot.
        std::string waits = "wait 2000 mode " + m + "\nwait 2000 mode " + m + "\nwait 3000 mode " + m +
                            "\nwait 3000 mode " + m + "\n";
        EXPECT_EXIT(
            {
                Gui_RegClient(GUI_CLIENT_RECORDERD);
                c.run();
            },
            ::testing::ExitedWithCode(PLAT_SIM_EXIT_REBOOT), waits);
        EXPECT_NE(event_log().find(std::string("]") + c.code + " "), std::string::npos) << event_log();
        GUI_MSG_BUF n;
        bool notice = false;
        // Empties the queue without waiting, so that no notice is left over to count for the next
        // case.
        while (msg_recv_rec(gui_qid, n, GUI_MSG_TYPE_NOTICE, MSG_NOW) >= 0) {
            int32_t code = 0;
            ShareMemReadByMid(n.body.shmid, n.body.offset, &code, sizeof(code));
            // Compares numbers, not text: base 16 accepts the 0x prefix, so "0x316" becomes 790.
            notice = notice || (n.body.cmd == GUI_ZV_SYSEM_ERROR && code == strtol(c.code, nullptr, 16));
        }
        EXPECT_EQ(notice, c.gui);
    }
    power_set_sleep(nullptr);
}
