// The reader and parser threads on the simulated serial ports: start-up
// without a port fails, a feed gives a fix, and the threads stop promptly
// while the port is silent.
#include "gps_fixture.h"
#include "i2c4_bus.h"

#include <atomic>
#include <pty.h>
#include <termios.h>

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

namespace {

TEST(I2c4Bus, OneHolderAtATimeAndABoundedWait)
{
    g_i2c4_busy = 0;
    ASSERT_EQ(i2c4_bus_take("test"), 0);
    std::atomic<int> second{-2};
    std::thread t([&] { second = i2c4_bus_take("second", 2000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(second, -2) << "waits while the bus is held";
    i2c4_bus_give();
    t.join();
    EXPECT_EQ(second, 0);
    // A holder that never gives the bus back delays the next one only so long.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(i2c4_bus_take("late", 300), -1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 2.0);
    EXPECT_EQ(g_i2c4_busy, 1);
    i2c4_bus_give();
}

TEST(GpsConfigure, ReplyBetweenItsFirstAndLastByteIsCompared)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios tio;
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    jx_gps_data rec;
    rec.device_handle = slave;
    const uint8_t msg[] = {0xB5, 0x62, 0x06, 0x01};
    const uint8_t reply[] = {0xB5, 0x62, 0x05, 0x01, 0x0A};
    const uint8_t noise_and_reply[] = {0x11, 0xB5, 0x62, 0x05, 0x01, 0x0A};
    ASSERT_EQ(write(master, noise_and_reply, sizeof(noise_and_reply)), (ssize_t)sizeof(noise_and_reply));
    EXPECT_EQ(gps_configure_receiver(&rec, 1, 50, msg, sizeof(msg), reply, sizeof(reply)), 1);
    const uint8_t wrong[] = {0xB5, 0x62, 0x05, 0x00, 0x0A};
    ASSERT_EQ(write(master, wrong, sizeof(wrong)), (ssize_t)sizeof(wrong));
    EXPECT_EQ(gps_configure_receiver(&rec, 2, 50, msg, sizeof(msg), reply, sizeof(reply)), 0);
    rec.device_handle = -1;
    close(master);
    close(slave);
}

} // namespace
