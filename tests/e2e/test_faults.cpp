// Faults the board lives through: a card format asked for while recording,
// a corrupt settings file on the card, a file writer killed mid-clip and a
// media framework that stops answering. Each ends with the board recording.
#include "sim_board.h"

#include "child_process.h"
#include "config_data.h"
#include "gui_msg.h"
#include "znt_cmd.h"

#include <csignal>
#include <sys/msg.h>
#include <cstring>

namespace {

using BoardFaults = SimBoardTest;

std::string reboot_log(const std::string &root) { return slurp(root + "/sim/reboot.log"); }

TEST_F(BoardFaults, AFormatRequestRestartsTheBoardWhichFormatsTheCardAtItsNextStart)
{
    boot();
    ASSERT_TRUE(wait_recording());
    std::string note = bp("/mnt/mmc/note.txt");
    write_file(note, "kept on the card until it is formatted\n");
    std::vector<std::string> before = clips(0, "AlwaysMovie");
    ASSERT_FALSE(before.empty());

    send_system_message(707, 1); // format the SD card
    ASSERT_TRUE(wait_until([this] { return boots() == 2; }, "restart after the format request"));
    EXPECT_NE(reboot_log(root_).find("reboot"), std::string::npos);
    ASSERT_TRUE(wait_recording());
    std::string log = log_of_this_boot();
    EXPECT_NE(log.find("[FORMAT] check_sdcard-start!!!"), std::string::npos);
    EXPECT_NE(log.find("SDCARD format SUCCESS"), std::string::npos);
    EXPECT_NE(slurp(root_ + "/sim/tools.log").find("mkdosfs"), std::string::npos);
    EXPECT_NE(access(note.c_str(), F_OK), 0) << "the card was not formatted";
    for (const std::string &c : before)
        EXPECT_NE(access(c.c_str(), F_OK), 0) << c << " survived the format";
    EXPECT_NE(access(bp("/mnt/nand/FORMAT_VALID").c_str(), F_OK), 0) << "the format flag outlived the format";
}

TEST_F(BoardFaults, ACorruptSettingsFileOnTheCardGivesWayToTheNandCopy)
{
    boot();
    ASSERT_TRUE(wait_recording());
    ASSERT_NE(quit(), -1);
    // The user's choice kept on NAND; garbage of the right size on the card.
    ASSERT_NO_FATAL_FAILURE(edit_settings([](CONFIG_DATA &c) { c.gsen_z_threshold = 77; }));
    write_file(bp("/mnt/mmc/config.bin"), std::string(sizeof(CONFIG_DATA), '\x5A'));

    boot();
    ASSERT_TRUE(wait_recording());
    std::string log = log_of_this_boot();
    EXPECT_NE(log.find("[save_default_data] ok"), std::string::npos);
    EXPECT_NE(log.find("write SD Card because sd card checksum err"), std::string::npos);
    std::string card = read_file(bp("/mnt/mmc/config.bin"));
    ASSERT_EQ(card.size(), sizeof(CONFIG_DATA));
    CONFIG_DATA restored;
    memcpy(&restored, card.data(), sizeof(restored));
    EXPECT_EQ(restored.cfg_ver, (uint32_t)CONFIG_DATA_VERSION);
    EXPECT_EQ(restored.checksum, config_checksum(&restored));
    EXPECT_EQ(restored.gsen_z_threshold, 77);
}

// The recording watchdog looks at the writers' progress every 60 passes of
// the 50 ms control loop here (4500 on the board) to keep the test short.
TEST_F(BoardFaults, AWriterKilledMidClipIsCaughtByTheRecordingWatchdogAndTheBoardRecordsAgain)
{
    set_sim("rec_check_passes", "30");
    boot();
    ASSERT_TRUE(wait_recording());
    int writer = pid_of("rec_file_constructor_0");
    ASSERT_GT(writer, 0);
    ASSERT_EQ(kill(writer, SIGKILL), 0);

    // Every control pass waits its bound for the dead writer's metadata
    // answer, so the watchdog's passes run at about one a second.
    ASSERT_TRUE(wait_until([this] { return boots() == 2; }, "restart after the writer died", 120000));
    std::string first = daemon_log().substr(0, daemon_log().rfind("=== board start"));
    // The writer's error report (channel 0, general error) is answered by the
    // reboot, whose code stays in the card's event log.
    EXPECT_NE(first.find("ch[0] g_rec_noti err=10 errorcode=0x30a"), std::string::npos);
    EXPECT_NE(first.find("gRebootSrv errcode=0x30a"), std::string::npos);
    EXPECT_NE(read_file(bp("/mnt/mmc/log.bin")).find("]0x30a "), std::string::npos);
    size_t closed_before = closed_clips(0, "AlwaysMovie", 'F').size();
    ASSERT_TRUE(wait_recording());
    EXPECT_GT(pid_of("rec_file_constructor_0"), 0);
    EXPECT_TRUE(wait_until([&] { return closed_clips(0, "AlwaysMovie", 'F').size() > closed_before; },
                           "front clip after the restart"));
}

// Continued clips need nothing of the framework; the event clip of a shock
// asks it for the current frame, and that request fails after the
// framework's wait instead of holding the recorder. The writers stall
// without frames and the recording watchdog restarts the board.
TEST_F(BoardFaults, AFrameworkThatStopsAnsweringFailsItsRequestsAndTheBoardRestarts)
{
    set_sim("rec_check_passes", "30");
    boot();
    ASSERT_TRUE(wait_recording());
    int framework = pid_of("ipnc_rdk_mcfw.out");
    ASSERT_GT(framework, 0);
    ASSERT_EQ(kill(framework, SIGSTOP), 0);
    cbbsim({"shock"});

    ASSERT_TRUE(wait_until([this] { return boots() == 2; }, "restart after the framework hung", 120000));
    std::string first = daemon_log().substr(0, daemon_log().rfind("=== board start"));
    EXPECT_NE(first.find("Not Recorded !!"), std::string::npos);
    EXPECT_NE(first.find("MarloDrv: no reply to"), std::string::npos);
    ASSERT_TRUE(wait_recording());
    int fresh = pid_of("ipnc_rdk_mcfw.out");
    EXPECT_GT(fresh, 0);
    EXPECT_NE(fresh, framework);
}

// A zntserver that registered for the daemon's notices and then stopped
// reading them (its queue made small). The notices that no longer fit are
// dropped; continuous clips keep rolling and a shock still gives an event
// clip.
TEST_F(BoardFaults, AClientThatStopsReadingItsNoticesDoesNotStopTheRecording)
{
    boot();
    ASSERT_TRUE(wait_recording());
    // The board's own zntserver would go on reading the queue: it hangs.
    int znt = pid_of("zntserver");
    if (znt > 0) {
        ASSERT_EQ(kill(znt, SIGSTOP), 0);
    }
    int qid = msgget(ZNTSERVER_MSG_KEY, IPC_CREAT | 0660);
    ASSERT_GE(qid, 0);
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(qid, IPC_STAT, &ds), 0);
    ds.msg_qbytes = 2 * sizeof(GuiMsgBody);
    ASSERT_EQ(msgctl(qid, IPC_SET, &ds), 0);
    send_system_message(SYS_MSG_ZNTSERVER_REG_CLIENT, 0);

    size_t before = closed_clips(0, "AlwaysMovie", 'F').size();
    EXPECT_TRUE(wait_until([&] { return closed_clips(0, "AlwaysMovie", 'F').size() >= before + 3; },
                           "continuous clips while the client does not read"));
    cbbsim({"shock"});
    EXPECT_TRUE(wait_until([this] { return closed_clips(1, "EventMovie", 'F').size() == 1; }, "event clip"));
    EXPECT_NE(daemon_log().find("dropped: its queue is full"), std::string::npos);
    EXPECT_EQ(boots(), 1) << "the board restarted";
    if (znt > 0)
        kill(znt, SIGCONT);
}

} // namespace
