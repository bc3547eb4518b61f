// The factory test run's checks: each failing check names the sound that the
// device then halts with.
#include "board_fixture.h"

#include "cbb_factory.h"
#include "cbb_globals.h"
#include "alarm_msg_drv.h"
#include "devices.h"
#include "msg_util.h"

#include "platform/sim_files.h"

#include <atomic>
#include <sys/msg.h>
#include <thread>
#include <unistd.h>

namespace {

// The event manager's side of the sample request: the resting sample and
// the temperature byte of sim/temp_c, as the device manager reports them.
class SampleServer {
public:
    SampleServer()
    {
        qid_ = msgget(EVT_CHAN_KEY, IPC_CREAT | 0660);
        thread_ = std::thread([this] { serve(); });
    }
    ~SampleServer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void serve()
    {
        while (!stop_) {
            ALARM_MSG_BUF rec{};
            if (msg_recv_rec(qid_, rec, EVT_CHAN_TYPE_EVTMGR, MSG_NOW) < 0) {
                usleep(1000);
                continue;
            }
            if (rec.body.cmd != EVT_CHAN_CMD_GSENSOR)
                continue;
            long c = sim_read_long("temp_c", 30);
            rec.type = rec.body.src;
            rec.body.word[0] = 0, rec.body.word[1] = 0, rec.body.word[2] = 256;
            rec.body.word[3] = (int32_t)((2 * (c - 24)) & 0xFF);
            msg_send_rec(qid_, rec, MSG_NOW);
        }
    }
    int qid_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class FactoryTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        dev_ = top_ctrl_context_init();
        g_p_tarnel_cntxt = dev_;
        g_testMode = 1;
        g_rearcam_det = 0;
        set_sim("gpio/102", "0"); // the left key is held
        write_file(bp("/mnt/mmc/zvtest.txt"), "");
    }
    void TearDown() override
    {
        g_testMode = 0;
        g_sdcard_state = 0;
        g_p_tarnel_cntxt = nullptr;
        top_ctrl_context_free(dev_);
        BoardTest::TearDown();
    }
    tarnel_t *dev_ = nullptr;
};

TEST_F(FactoryTest, ChecksNameTheSoundOfTheFirstFailure)
{
    const struct {
        int card_state;
        const char *temp;
        const char *halt; // null: every check passed
    } cases[] = {
        {0, "100", "T_gSensorErr.wav"},
        {0, "30", nullptr},
    };
    SampleServer sensor;
    for (const auto &c : cases) {
        g_sdcard_state = c.card_state;
        set_sim("temp_c", c.temp);
        const char *halt = FactoryTestChecks(dev_);
        if (c.halt)
            EXPECT_STREQ(halt, c.halt);
        else
            EXPECT_EQ(halt, nullptr);
    }
    EXPECT_EQ(dev_->p_sys_config->aud_output_vol, 3u);
}

TEST_F(FactoryTest, OutsideTestModeNothingRuns)
{
    g_testMode = 0;
    RunFactoryTest(dev_); // returns at once
    EXPECT_EQ(dev_->p_sys_config->aud_output_vol, 0u);
}

} // namespace
