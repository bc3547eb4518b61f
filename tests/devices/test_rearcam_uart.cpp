// The UART rear camera: its frame codec, its sensor packages and the whole
// bring-up against the simulated camera on ttyO1 (one per test program: the
// port is opened once).
#include "rear_fixture.h"

#include "jx_indicate_thr.h"
#include "zv_rearcam.h"

#include <cstring>
#include <thread>

namespace {

// Tests the UART camera code from the inside out: the frame builder and byte-wise receiver on
// plain buffers, the tables of sensor words, the choice of packages, and last the bring-up over a
// simulated port. In the codec test, reply() builds a camera frame, feed() pushes it through the
// receiver and rearcam_reply_check judges what the receiver then holds. The bring-up test needs a
// receive thread, which has to report ready before the first command and be stopped before it is
// joined.
class RearUartTest : public RearTest {};

// Empties the receiver first, because a complete frame left in it would hold off the new bytes.
// The results are added up, so a frame completed anywhere in the stream counts, even if more bytes
// follow.
std::string feed(RearRx &rx, const std::vector<uint8_t> &bytes)
{
    rearcam_rx_clear(rx);
    int done = 0;
    for (uint8_t b : bytes)
        done += rearcam_rx_byte(rx, b);
    return done ? "complete" : "waiting";
}

// Replies carry 'S' where packages to the camera carry 'M'. Header and sum add 7 bytes, so the
// buffer has room for 25 data bytes; the replies here use at most 6.
std::vector<uint8_t> reply(std::vector<uint8_t> data, uint8_t cls = 3)
{
    uint8_t out[32];
    unsigned n = rearcam_frame('S', cls, data.data(), (unsigned)data.size(), out);
    return std::vector<uint8_t>(out, out + n);
}

TEST_F(RearUartTest, ReceiverFramesAndChecksReplies)
{
    RearRx rx;
    std::vector<uint8_t> ok = reply({0});
    EXPECT_EQ(feed(rx, ok), "complete");
    EXPECT_EQ(rearcam_reply_check(rx, 1, true, nullptr), 0);

    std::vector<uint8_t> bad_sum = ok;
    // Changes just the last sum byte, so header, class and length still fit and the result 1
    // stands for the checksum alone.
    bad_sum.back() ^= 1;
    feed(rx, bad_sum);
    EXPECT_EQ(rearcam_reply_check(rx, 1, true, nullptr), 1);

    feed(rx, reply({1}));
    EXPECT_EQ(rearcam_reply_check(rx, 1, true, nullptr), 2) << "status not 0";
    uint8_t id = 0;
    // The same frame passes when its byte is not to be taken as a status: the value 1 is handed to
    // the caller instead.
    EXPECT_EQ(rearcam_reply_check(rx, 1, false, &id), 0);
    EXPECT_EQ(id, 1);
    feed(rx, reply({0}, 2));
    EXPECT_EQ(rearcam_reply_check(rx, 1, true, nullptr), 2) << "not class 3";

    // Noise and a broken header before a good frame: the receiver resyncs.
    std::vector<uint8_t> noisy = {'x', 'Q', 'Q', 'r', 'M', 'Q'};
    // The noise ends in a 'Q' right before the frame's own 'Q'. The receiver has to take the
    // second one as a new start, or it would miss the 'r' that follows.
    noisy.insert(noisy.end(), ok.begin(), ok.end());
    EXPECT_EQ(feed(rx, noisy), "complete");
    EXPECT_EQ(rearcam_reply_check(rx, 1, true, nullptr), 0);

    // A length above 12 throws the frame away; the next one is taken.
    std::vector<uint8_t> too_long = {'Q', 'r', 'S', 3, 13};
    // The 15 zeros are the 13 data bytes and 2 sum bytes of the refused frame.
    too_long.insert(too_long.end(), 15, 0);
    EXPECT_EQ(feed(rx, too_long), "waiting");
    std::vector<uint8_t> ver = reply({'U', 'C', '1', '.', '0', '2'});
    too_long.insert(too_long.end(), ver.begin(), ver.end());
    EXPECT_EQ(feed(rx, too_long), "complete");
    uint8_t text[6];
    EXPECT_EQ(rearcam_reply_check(rx, 6, false, text), 0);
    // The six bytes have no terminating zero, so the length has to be given.
    EXPECT_EQ(std::string((char *)text, 6), "UC1.02");
    // A complete frame holds until the sender takes it.
    EXPECT_EQ(rearcam_rx_byte(rx, 'Q'), 0);
    EXPECT_EQ(rearcam_reply_check(rx, 6, false, text), 0);
}

TEST_F(RearUartTest, SeventyWordFrameCarriesLength140AndA16BitSum)
{
    RearPackage a = rearcam_package(PKG_A);
    ASSERT_EQ(a.count, 70u);
    uint8_t data[140], frame[147];
    // The sum includes the header: these five values alone make 414, which no longer fits in one
    // byte.
    unsigned sum = 'Q' + 'r' + 'M' + 2 + 140;
    for (unsigned i = 0; i < a.count; ++i) {
        // Words go out high byte first.
        data[2 * i] = (uint8_t)(a.words[i] >> 8);
        data[2 * i + 1] = (uint8_t)a.words[i];
        sum += data[2 * i] + data[2 * i + 1];
    }
    EXPECT_EQ(rearcam_frame('M', 2, data, 140, frame), 147u);
    // The limit of 12 data bytes holds for received replies, not for packages sent.
    EXPECT_EQ(frame[4], 140);
    EXPECT_EQ(frame[145], (sum >> 8) & 0xFF);
    EXPECT_EQ(frame[146], sum & 0xFF);
    EXPECT_EQ(rearcam_package(PKG_B).count, 76u);
    EXPECT_EQ(rearcam_package(PKG_C).count, 62u);
    EXPECT_EQ(rearcam_package(PKG_D).count, 16u);
}

TEST_F(RearUartTest, DayBrightnessAndNightGainTables)
{
    // Level 4 adds 0x40 to the low bytes of level 0 (70 becomes B0). Level 5 does not carry on
    // upwards but adds just 0x20 (70 becomes 90).
    struct Day {
        unsigned b;
        uint16_t w1, w2, w3, w4;
    } days[] = {{0, 0x3B70, 0x3C58, 0x3D50, 0x3E58}, {4, 0x3BB0, 0x3C98, 0x3D90, 0x3E98},
                {5, 0x3B90, 0x3C78, 0x3D70, 0x3E78}};
    for (const Day &d : days) {
        uint16_t w[5];
        rearcam_day_words(d.b, w);
        EXPECT_EQ(w[0], 0x0304);
        EXPECT_EQ(w[1], d.w1) << d.b;
        EXPECT_EQ(w[2], d.w2) << d.b;
        EXPECT_EQ(w[3], d.w3) << d.b;
        EXPECT_EQ(w[4], d.w4) << d.b;
    }
    // The gain is a base picked by rate and flicker (744, 894 or 1494) times a brightness factor:
    // 6 at 0, 24 at 2, 27 at 3, 30 at 4. Tint 1 multiplies it by 1.2 and tint 2 by 1.4. Brightness
    // 9 gets the same 24 as level 2.
    struct Night {
        unsigned b, rate, flicker, tint, gain;
    } nights[] = {
        {0, 0, 0, 0, 744 * 6},           {2, 1, 1, 0, 1494 * 24}, {2, 0, 1, 0, 894 * 24},
        {4, 0, 0, 1, 744 * 30 * 12 / 10}, {3, 1, 0, 2, (unsigned)(1494 * 27 * 1.4)}, {9, 0, 0, 0, 744 * 24},
    };
    for (const Night &n : nights) {
        uint16_t w[7];
        rearcam_night_words(n.b, n.rate, n.flicker, n.tint, w);
        // The gain is cut into three bytes, and the set is sent twice: 744 * 6 = 0x1170 gives
        // 1B00, 1C11, 1D70 and again 1E00, 1F11, 2070.
        unsigned g = n.gain >> 16 & 0xFF, m = n.gain >> 8 & 0xFF, l = n.gain & 0xFF;
        uint16_t want[7] = {0x0304, (uint16_t)(0x1B00 | g), (uint16_t)(0x1C00 | m), (uint16_t)(0x1D00 | l),
                            (uint16_t)(0x1E00 | g), (uint16_t)(0x1F00 | m), (uint16_t)(0x2000 | l)};
        EXPECT_EQ(0, memcmp(w, want, sizeof(want))) << "brightness " << n.b << " tint " << n.tint;
    }
}

// Counts the packages the bring-up sends.
std::vector<unsigned> g_sent;
// Takes the place of the real sender and reports success with 0. It has no state of its own, so
// the counts go to a global that each case clears first.
int record(const RearPackage &p)
{
    g_sent.push_back(p.count);
    return 0;
}

TEST_F(RearUartTest, FrameRateAndFlickerPackagesFollowTheSettings)
{
    set_rear_kind(0, 0, 0); // brightness and mirror go nowhere, their results do not matter here
    // Either setting brings in the 12-word package; the 5-word one follows it when flicker is set.
    struct Case {
        unsigned rate, flicker;
        std::vector<unsigned> extra;
    } cases[] = {{0, 0, {}}, {1, 0, {12}}, {1, 1, {12, 5}}, {0, 1, {12, 5}}};
    for (const Case &c : cases) {
        ctx_->p_sys_config->rear_framerate = c.rate;
        ctx_->p_sys_config->flicker_50Hz = c.flicker;
        g_sent.clear();
        rearcam_send_setup(record);
        // The word counts all differ, so they are enough to tell packages A to D and the extras
        // apart and to check their order.
        std::vector<unsigned> want = {70, 76, 62, 16};
        want.insert(want.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(g_sent, want) << "rate " << c.rate << " flicker " << c.flicker;
    }
}

TEST_F(RearUartTest, BringUpAgainstTheSimulatedCamera)
{
    g_ModelName = 2;
    set_rear_kind(1, 0, 0);
    set_sim("model", "2");
    start_standin("serialsim", "/sim/serial/ttyO1");
    rearcam_uart_set_stop(0);
    rearcam_ctrl_ready = 0;
    std::thread rx([] { RearCamUartIsr_thr(nullptr); });
    for (int i = 0; i < 200 && !rearcam_ctrl_ready; ++i)
        usleep(10000);
    ASSERT_EQ(rearcam_ctrl_ready, 1);

    RearCamUartInitial();
    EXPECT_EQ(RearCamError, 0);
    EXPECT_EQ(RearCamInitialComplete, 1);
    EXPECT_EQ(RxRearCamID, 0x31);
    EXPECT_STREQ(RearCam_Version, "UC1.02");
    EXPECT_TRUE(has_line("regs.log", "w8 0x48140bfc 0x00000020"));
    EXPECT_EQ(RearCamUartSend_CMD(3), 0) << "an LED command";

    // The camera comes up with its own LED on: after a restart of the camera
    // the LED service sends its command again, here "off".
    rec_led_reset();
    g_rearcam_det = 1;
    g_ledoff_rear = 1;
    // The variable is cleared before each pass, so the 0 in the second round means that the
    // service did not repeat a command already sent.
    for (int cmd : {2, 0}) {
        rearcam_led_cmd = 0;
        RearLedSrvUart(ctx_);
        EXPECT_EQ(rearcam_led_cmd, cmd);
    }
    RearCamUartInitial();
    ASSERT_EQ(RearCamInitialComplete, 1);
    rearcam_led_cmd = 0;
    RearLedSrvUart(ctx_);
    EXPECT_EQ(rearcam_led_cmd, 2) << "the LED command after the camera's restart";
    g_rearcam_det = 0;
    g_ledoff_rear = 0;

    set_sim("rear_sensor_id", "0x30");
    RearCamUartInitial();
    EXPECT_EQ(RearCamError, 3);
    EXPECT_EQ(RearCamInitialComplete, 0);
    EXPECT_EQ(RearCamUartSend_CamData(2, rearcam_package(PKG_DRIVING).words), 1) << "nothing sent after an error";

    set_sim("rearcam_silent", "1");
    // The earlier bring-ups wrote to this log too; the power-cycle line has to come from this one.
    clear_sim_log("regs.log");
    RearCamUartInitial();
    EXPECT_EQ(RearCamError, 1) << "the self-test failed twice";
    EXPECT_EQ(RearCamInitialComplete, 0);
    EXPECT_TRUE(has_line("regs.log", "w8 0x48140bfc 0x00000001")) << "power-cycled between the two tries";

    // The stop flag has to be set first, or join() would wait for a thread that was not told to
    // end.
    rearcam_uart_set_stop(1);
    rx.join();
}

} // namespace
