// The reader and parser threads on the simulated serial ports: start-up
// without a port fails, a feed gives a fix, the threads stop on their flag
// while the port is silent, and the OBD threads stop on their own.
#include "gps_fixture.h"
#include "i2c4_bus.h"
#include "slowdown.h"

#include <atomic>
#include <pty.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

class GpsThreadsTest : public GpsTest {
protected:
    bool wait_for(const std::function<bool()> &pred, int ms)
    {
        for (int i = 0; i < scaled_ms(ms) / 20; ++i) {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pred();
    }
    // The threads end on their stop flag while the port is silent (a
    // generous limit for a hang, not a timing check).
    bool deinit_ends()
    {
        auto done = std::async(std::launch::async, [this] { jx_gps_deinit(ctx_); });
        return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }
    // The GPS threads on the serial stand-in's port; the feed of three
    // fixes they get once sim/gps_feed names it.
    std::string start_gps()
    {
        std::string feed = root_ + "/sim/feed.nmea", text;
        for (int s = 0; s < 3; ++s) {
            char t[16];
            snprintf(t, sizeof(t), "0800%02d.00", s);
            text += rmc(t);
        }
        write_file(feed, text);
        start_standin("serialsim", "/sim/serial/ttyO2");
        g_HWWifiFunc = 0;
        EXPECT_EQ(jx_gps_pre_init(ctx_), 0);
        EXPECT_EQ(jx_gps_init(ctx_), 0);
        return feed;
    }
};

TEST_F(GpsThreadsTest, NoPortOwnerFailsTheStart)
{
    ASSERT_EQ(jx_gps_pre_init(ctx_), 0);
    EXPECT_EQ(jx_gps_init(ctx_), -5);
    jx_gps_deinit(ctx_);
    EXPECT_EQ(ctx_->p_jx_gps_data, nullptr);
}

TEST_F(GpsThreadsTest, FeedGivesAFixAndTheThreadsStopOnTheirFlag)
{
    std::string feed = start_gps();
    // As the daemon's start-up: the adapter is set up at once, not on its
    // start announcement, which the port's opening may have flushed.
    ctx_->obd_connected = 1;
    ASSERT_EQ(jx_obd_init(ctx_), 0);
    set_sim("gps_feed", feed);
    EXPECT_TRUE(wait_for([&] { return ctx_->gps_signal_valid == 1; }, 10000));
    {
        // The parser stores the fix before the speed, both within one step
        // under the record's lock.
        std::lock_guard<std::mutex> hold(gps_record_lock());
        EXPECT_EQ(ctx_->gps_speed, 60);
    }
    // The adapter on the other port is set up meanwhile.
    EXPECT_TRUE(wait_for([&] { return rec_word(ctx_->p_gps_data->VER) == 1250 && g_obd.link_state == OBD_LINK_DATA; }, 10000));
    ASSERT_TRUE(deinit_ends());
    EXPECT_EQ(ctx_->p_jx_gps_data, nullptr);
}

// Start-up takes the OBD threads down when the adapter's port fails; the
// separate GPS receiver goes on.
TEST_F(GpsThreadsTest, AFailingObdPortLeavesTheGpsReceiverRunning)
{
    std::string feed = start_gps();
    jx_obd_deinit(ctx_);
    ASSERT_NE(ctx_->p_jx_gps_data, nullptr) << "the GPS threads still use the record";
    set_sim("gps_feed", feed);
    EXPECT_TRUE(wait_for([&] { return ctx_->gps_signal_valid == 1; }, 10000)) << "no fix after the OBD threads ended";
    ASSERT_TRUE(deinit_ends());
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
    // A holder that never gives the bus back delays the next one only so
    // long (a generous limit for a hang, not a timing check).
    auto late = std::async(std::launch::async, [] { return i2c4_bus_take("late", 300); });
    ASSERT_EQ(late.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(late.get(), -1);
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
