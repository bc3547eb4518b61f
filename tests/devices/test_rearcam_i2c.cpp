// The I2C rear cameras on the simulated bus: the ISP-less camera behind the
// link bridge, the TP2825 decoder, the Wren processor; the control thread's
// restart and the restart wait.
#include "rear_fixture.h"

#include "zv_tp2825.h"
#include "zv_wren.h"

#include <sys/stat.h>

namespace {

// Puts the rear camera code on a simulated I2C bus and judges it by the writes left in i2c.log, by
// the camera's state globals and by files moved between card and NAND. The model and camera-kind
// globals choose the code path, so a test sets them before the bring-up. The log keeps growing
// until it is cleared, so a test clears it just before the call whose traffic it wants to see
// alone. The last two tests take the restart wait, first without a control thread and then with
// one running on real time.
class RearI2cTest : public RearTest {
protected:
    // The i2c.log lines of writes to addr whose bytes start with prefix.
    std::vector<std::string> writes(int addr, const std::string &prefix = "") const
    {
        // The prefix is compared as text, so it has to look as the log prints it: lower-case hex
        // pairs with one blank between them. The fixed part takes 13 of the 31 usable characters;
        // a prefix longer than 18 would be cut and match too many lines.
        char head[32];
        snprintf(head, sizeof(head), "i2c-4 0x%02x w %s", addr, prefix.c_str());
        std::vector<std::string> out;
        for (const std::string &l : sim_lines("i2c.log"))
            if (l.compare(0, strlen(head), head) == 0)
                out.push_back(l);
        return out;
    }
    bool exists(const std::string &board) const
    {
        struct stat st;
        return stat(bp(board).c_str(), &st) == 0;
    }
};

TEST_F(RearI2cTest, IspNoneBringsTheSensorUpThroughThePassThrough)
{
    g_ModelName = 16;
    set_rear_kind(0, 1, 0);
    set_sim("rear_sensor_id", "0x30 0x31"); // wrong once: one reset pulse mends it
    RearCamI2C_ISPnone_Initial();
    EXPECT_EQ(RearCamError, 0);
    EXPECT_EQ(RearCamInitialComplete, 1);
    EXPECT_EQ(RxRearCamID, 0x31);
    EXPECT_STREQ(RearCam_Version, "PC3.1");
    EXPECT_FALSE(writes(0x32, "2d 01").empty()) << "sensor set-up written";
    EXPECT_EQ(writes(0x32, "03 04").size() > 5, true) << "packages written to the sensor";
    std::vector<std::string> bridge = writes(0x60);
    // back() on an empty vector is undefined, so the test has to stop here if the bridge was not
    // written at all.
    ASSERT_FALSE(bridge.empty());
    EXPECT_EQ(bridge.back(), "i2c-4 0x60 w 03 e9") << "pass-through closed at the end";
    EXPECT_EQ(g_i2c4_busy, 0);

    // Once up, a package opens and closes the pass-through itself.
    clear_sim_log("i2c.log");
    EXPECT_EQ(RearCamSetMirror(), 0);
    // The raw log is compared, not writes(), because the order across two addresses matters: the
    // bridge at 0x60 has to open before the sensor at 0x32 is written and close after it.
    std::vector<std::string> lines = sim_lines("i2c.log");
    std::vector<std::string> want = {"i2c-4 0x60 w 03 ed", "i2c-4 0x60 w 21 97", "i2c-4 0x32 w 03 00",
                                     "i2c-4 0x32 w 05 00", "i2c-4 0x60 w 21 17", "i2c-4 0x60 w 03 e9"};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(g_i2c4_busy, 0);
}

TEST_F(RearI2cTest, IspNoneWrongSensorTwiceIsAnError)
{
    g_ModelName = 16;
    set_rear_kind(0, 1, 0);
    // With a single value the sensor still reads 0x30 after the reset pulse, so the second try
    // fails as well.
    set_sim("rear_sensor_id", "0x30");
    RearCamI2C_ISPnone_Initial();
    EXPECT_EQ(RearCamError, 3);
    EXPECT_EQ(RearCamInitialComplete, 0);
    EXPECT_STREQ(RearCam_Version, "PC Err");
    EXPECT_TRUE(writes(0x32, "2d 01").empty()) << "no set-up for a wrong sensor";
    EXPECT_EQ(g_i2c4_busy, 0);
    // Powered off: the descriptor is closed and packages go nowhere.
    RearCamI2C_ISPnone_PowerOff(0);
    EXPECT_EQ(rearcam_ispnone_fd(), -1);
    EXPECT_EQ(Send_I2CPackage(rearcam_ispnone_fd(), 2, rearcam_package(PKG_DRIVING).words), -1);
}

TEST_F(RearI2cTest, Tp2825FormatsAndLoss)
{
    g_ModelName = 22;
    g_tp2825_model = 1;
    g_tp2825_table_a = 1;
    // The rows depend on their order, since the driver carries state from one set-up to the next:
    // format 5 expects 0c 43 in the first row but 0c 53 in the third, after format 4 was seen. The
    // model is not reset between rows either, so the row that turns 22 into 30 has to stay last.
    struct Case {
        const char *format;
        const char *loss;
        int locked;
        const char *eq; // first equaliser word
        int model;
    } cases[] = {
        {"5", "0", 1, "0c 43", 22}, // set A while no camera reported format 4
        {"4", "0", 1, "0c 53", 22}, // format 4: set B from now on
        {"5", "0", 1, "0c 53", 22},
        {"4", "1", 0, nullptr, 22}, // video loss: no lock
        {"3", "0", 1, "0c 43", 30}, // full HD: model 22 becomes 30
    };
    for (const Case &c : cases) {
        set_sim("tp2825_format", c.format);
        set_sim("tp2825_loss", c.loss);
        clear_sim_log("i2c.log");
        InitTP2825();
        EXPECT_EQ(g_tp2825_locked, c.locked) << "format " << c.format << " loss " << c.loss;
        EXPECT_EQ(g_ModelName, c.model);
        // The video-loss row has no equaliser word, and a std::string must not be built from a
        // null pointer.
        if (c.eq) {
            EXPECT_EQ(writes(0x44, c.eq).size(), 1u) << "format " << c.format;
        }
    }
    EXPECT_EQ(g_rear_fullhd, 1);
    ctx_->p_sys_config->vid_brightness_R = 7;
    clear_sim_log("i2c.log");
    SetContrastTP2825(7);
    // 7 goes out as data byte 40; the control thread test below sees a stored 0 go out as 00.
    EXPECT_EQ(writes(0x44, "11 "), std::vector<std::string>{"i2c-4 0x44 w 11 40"});
    g_ModelName = 22;
    g_rear_fullhd = 0;
}

TEST_F(RearI2cTest, Tp2825ClosedByPowerOffReadsNothing)
{
    g_ModelName = 22;
    g_tp2825_model = 1;
    set_sim("tp2825_format", "4");
    InitTP2825();
    // Shows that the register reads non-zero while the bus is open, so the 0 after the power-off
    // does not come from the simulated chip.
    EXPECT_EQ(ReadTP2825(0x01), 0x64);
    RearCamI2C_ISPnone_PowerOff(0);
    clear_sim_log("i2c.log");
    EXPECT_EQ(ReadTP2825(0x01), 0);
    // A register could also hold 0, so it is the empty log that proves no transfer was tried.
    EXPECT_TRUE(sim_lines("i2c.log").empty());
}

TEST_F(RearI2cTest, WrenDownloadsInChunksAndMovesTheFileToNand)
{
    g_ModelName = 8;
    set_rear_kind(0, 0, 1);
    write_file(bp("/mnt/mmc/zvBitternp.bin"), std::string(250, '\x11'));
    write_file(bp("/mnt/mmc/zvBitternpp.bin"), std::string(30, '\x22'));
    write_file(bp("/mnt/mmc/truckcam.txt"), "1");
    ctx_->p_sys_config->flip_video = 1;
    InitWren(0);
    std::vector<std::string> chunks = writes(0x28, "5a");
    ASSERT_EQ(chunks.size(), 3u) << "only zvBitternp.bin is sent";
    // 250 bytes are split into 100, 100 and 50, and each chunk has the command byte 5a in front.
    size_t sizes[] = {101, 101, 51};
    // Each byte is logged as a blank and two digits, so the characters after the "w" divided by 3
    // give the byte count: 303 / 3 = 101.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ((chunks[i].size() - strlen("i2c-4 0x28 w")) / 3, sizes[i]);
    EXPECT_FALSE(exists("/mnt/mmc/zvBitternp.bin"));
    EXPECT_EQ(read_file(bp("/mnt/nand/zvBitternp.bin")), std::string(250, '\x11'));
    EXPECT_TRUE(exists("/mnt/mmc/zvBitternpp.bin"));
    EXPECT_FALSE(exists("/mnt/mmc/truckcam.txt"));
    EXPECT_EQ(read_file(bp("/mnt/nand/truckcam.txt")), "1");
    EXPECT_EQ(g_extcam_for_truck, 1);
    // 03 has both bits set; wren_mirror_value, checked further down, gives 1 and 2 for its two
    // arguments one at a time.
    EXPECT_EQ(writes(0x28, "a4").back(), "i2c-4 0x28 w a4 03") << "truck, mirror on";
}

TEST_F(RearI2cTest, StuckWrenKeepsTheFileOnTheCard)
{
    g_ModelName = 8;
    set_rear_kind(0, 0, 1);
    for (const char *stuck : {"1", "2"}) {
        write_file(bp("/mnt/mmc/zvBitternp.bin"), std::string(150, '\x33'));
        set_sim("wren_stuck", stuck);
        clear_sim_log("i2c.log");
        InitWren(0);
        EXPECT_TRUE(exists("/mnt/mmc/zvBitternp.bin")) << "stuck " << stuck;
        EXPECT_FALSE(exists("/mnt/nand/zvBitternp.bin")) << "stuck " << stuck;
        // Stuck at 1, the download ends before any data; stuck at 2, both chunks of the 150 bytes
        // (100 and 50) go out, yet the file must still not be moved.
        EXPECT_EQ(writes(0x28, "5a").size(), std::string(stuck) == "1" ? 0u : 2u);
    }
}

TEST_F(RearI2cTest, WrenWithoutVersionRewritesItsFlashFromNand)
{
    g_ModelName = 8;
    set_rear_kind(0, 0, 1);
    InitWren(0); // opens the bus; nothing to download
    EXPECT_TRUE(writes(0x28, "5a").empty());
    // Written after InitWren, so the one chunk counted below can only come from RearCam_ISPCheck.
    write_file(bp("/mnt/nand/zvBitternp.bin"), std::string(40, '\x44'));
    set_sim("wren_version", "0.0");
    RearCam_ISPCheck();
    EXPECT_EQ(writes(0x28, "5a").size(), 1u);
    // The simulated camera goes on reporting the version it was given, so the text stays at 0.0
    // even after the rewrite.
    EXPECT_STREQ(RearCam_Version, "WR0.0");
    set_sim("wren_version", "2.1");
    RearCam_ISPCheck();
    EXPECT_STREQ(RearCam_Version, "WR2.1");
    EXPECT_EQ(wren_mirror_value(1, 0), 1);
    EXPECT_EQ(wren_mirror_value(0, 0), 0);
    EXPECT_EQ(wren_mirror_value(0, 1), 2);
}

TEST_F(RearI2cTest, RestartWaitWithoutAControlThreadReturnsAtOnce)
{
    g_ModelName = 2;
    set_rear_kind(1, 0, 0);
    // Cleared first, so that the 280 below is known to come from this call.
    g_rear_on_count = 0;
    RearCamRestartWait();
    EXPECT_EQ(rearcam_restart_req, 0) << "no request left for a thread that is not there";
    EXPECT_EQ(g_rear_on_count, 280);
}

TEST_F(RearI2cTest, ControlThreadServesRestartAndEndsAtQuit)
{
    g_ModelName = 22;
    g_tp2825_model = 1;
    set_sim("tp2825_format", "4");
    rear_set_sleep(nullptr); // the restart wait races the thread on real time here
    ASSERT_EQ(RearCam_thread_init(0), 0);
    for (int i = 0; i < 300 && RearCamInitialComplete != 1; ++i)
        usleep(10000);
    ASSERT_EQ(RearCamInitialComplete, 1);
    EXPECT_EQ(g_tp2825_locked, 1);
    // Drops the traffic of the first bring-up; writes found after the wait then belong to the
    // restart.
    clear_sim_log("i2c.log");
    RearCamRestartWait();
    EXPECT_EQ(rearcam_restart_req, 0) << "served by the thread";
    EXPECT_FALSE(writes(0x44).empty()) << "the decoder was set up again";
    ctx_->p_sys_config->vid_brightness_R = 0;
    clear_sim_log("i2c.log");
    // The request comes last, after the new brightness and the cleared log, because the thread may
    // act on it at once. The thread sets it back to 0 when served, which the loop awaits for up to
    // 3 seconds.
    reqConfig_rearcam = 8;
    for (int i = 0; i < 300 && reqConfig_rearcam != 0; ++i)
        usleep(10000);
    EXPECT_EQ(reqConfig_rearcam, 0);
    EXPECT_EQ(writes(0x44, "11 "), std::vector<std::string>{"i2c-4 0x44 w 11 00"});
    EXPECT_EQ(RearCam_thread_deinit(), 0);
}

} // namespace
