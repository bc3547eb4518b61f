// The reader and parser threads on the simulated serial ports: start-up
// without a port fails, a feed gives a fix, and the threads stop promptly
// while the port is silent.
#include "gps_fixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

class GpsThreadsTest : public GpsTest {
protected:
    bool wait_for(const std::function<bool()> &pred, int ms)
    {
        for (int i = 0; i < ms / 20; ++i) {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pred();
    }
    double deinit_seconds()
    {
        auto t0 = std::chrono::steady_clock::now();
        jx_gps_deinit(ctx_);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

TEST_F(GpsThreadsTest, NoPortOwnerFailsTheStart)
{
    ASSERT_EQ(jx_gps_pre_init(ctx_), 0);
    EXPECT_EQ(jx_gps_init(ctx_), -5);
    jx_gps_deinit(ctx_);
    EXPECT_EQ(ctx_->p_jx_gps_data, nullptr);
}

TEST_F(GpsThreadsTest, FeedGivesAFixAndSilenceStopsQuickly)
{
    std::string feed = root_ + "/sim/feed.nmea";
    std::string text;
    for (int s = 0; s < 3; ++s) {
        char t[16];
        snprintf(t, sizeof(t), "0800%02d.00", s);
        text += rmc(t);
    }
    write_file(feed, text);
    start_standin("serialsim", "/sim/serial/ttyO2");
    g_HWWifiFunc = 0;
    ASSERT_EQ(jx_gps_pre_init(ctx_), 0);
    ASSERT_EQ(jx_gps_init(ctx_), 0);
    ASSERT_EQ(jx_obd_init(ctx_), 0);
    set_sim("gps_feed", feed);
    EXPECT_TRUE(wait_for([&] { return ctx_->gps_signal_valid == 1; }, 10000));
    EXPECT_EQ(ctx_->gps_speed, 60);
    // The adapter on the other port is set up meanwhile.
    EXPECT_TRUE(wait_for([&] { return rec_word(ctx_->p_gps_data->VER) == 1250 && g_obd.link_state == OBD_LINK_DATA; }, 10000));
    EXPECT_LT(deinit_seconds(), 2.0);
    EXPECT_EQ(ctx_->p_jx_gps_data, nullptr);
}

} // namespace
