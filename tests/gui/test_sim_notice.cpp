// cbbsim gui-notice: the notice lands on the GUI channel as the daemon's
// sender would put it, with its payload in a window the daemon never writes.
#include "gui_fixture.h"

#include "shm_util.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class SimNoticeTest : public GuiTest {
protected:
    int run(const std::string &args)
    {
        write_file(root_ + "/sim/ipcns.pid", std::to_string(getpid()) + "\n");
        std::string cmd = bin_dir() + "/cbbsim --root '" + root_ + "' gui-notice " + args + " >/dev/null 2>&1";
        int rc = system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

TEST_F(SimNoticeTest, WordsBecomeThePayloadInAWindowOfTheirOwn)
{
    FakeNoticeSender chan; // creates the channel's queue and area
    ASSERT_EQ(run("28 49 0x10"), 0);
    GUI_MSG_BUF m{};
    ASSERT_GE(msgrcv(chan.queue(), &m, sizeof m.body, GUI_MSG_TYPE_NOTICE, IPC_NOWAIT), 0);
    EXPECT_EQ(m.body.cmd, 28);
    EXPECT_GE(m.body.src, 2);
    EXPECT_NE(m.body.src, GUI_CLIENT_RECORDERD);
    EXPECT_EQ(m.body.length, 8);
    EXPECT_EQ(m.body.ack, GUI_ACK_NO);
    ASSERT_TRUE(ShmWindowFits(m.body.src, m.body.offset, m.body.length));
    int32_t words[2];
    memcpy(words, chan.base() + m.body.offset, sizeof words);
    EXPECT_EQ(words[0], 49);
    EXPECT_EQ(words[1], 16);

    for (const char *bad : {"", "99", "x", "26 4z"})
        EXPECT_NE(run(bad), 0) << bad;
    EXPECT_LT(msgrcv(chan.queue(), &m, sizeof m.body, 0, IPC_NOWAIT), 0) << "nothing sent for bad input";
}

} // namespace
