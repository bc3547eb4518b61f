// The settings-save worker serves the save requests of the system messages.
#include "board_fixture.h"

#include "cbb_globals.h"
#include "config_data.h"
#include "devices.h"
#include "zv_config.h"
#include "zv_config_save.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// Saves settings on request and checks the bytes that reach NAND. Each test builds a device
// context, publishes it in g_p_tarnel_cntxt, loads the defaults and then raises req_config_save,
// which either the worker thread or a direct ConfigDataSave call serves. The global pointer is
// cleared before the context is freed, so it never points at freed memory.
class SettingsWorkerTest : public BoardTest {};

TEST_F(SettingsWorkerTest, SaveRequestWritesTheSettingsToNandAndCard)
{
    g_forfree = 0;
    tarnel_t *dev = top_ctrl_context_init();
    ASSERT_NE(dev, nullptr);
    g_p_tarnel_cntxt = dev;
    load_default_data2(dev->p_sys_config);
    // Set after the defaults are loaded, which would otherwise overwrite it, and before the
    // request is raised.
    dev->p_sys_config->aud_output_vol = 1;
    ASSERT_EQ(ConfigSave_thread_start(dev), 0);
    req_config_save = 1;
    // The defaults may already stand on NAND: wait for the changed value.
    CONFIG_DATA saved = {};
    // The zeroed copy cannot match early; the wait ends after about 10 seconds at most.
    for (int i = 0; i < 500 && saved.aud_output_vol != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string nand = read_file(bp("/mnt/nand/config.bin"));
        // A file of another length is not a whole record, so it is not copied and the wait goes
        // on.
        if (nand.size() == CONFIG_DATA_SIZE)
            memcpy(&saved, nand.data(), sizeof(saved));
    }
    EXPECT_EQ(saved.aud_output_vol, 1u);
    EXPECT_EQ(saved.checksum, config_checksum(&saved));
    EXPECT_EQ(req_config_save.load(), 0);
    g_p_tarnel_cntxt = nullptr;
    top_ctrl_context_free(dev); // stops the worker first
}

TEST_F(SettingsWorkerTest, ARequestPendingAtPowerDownIsWrittenBeforeTheWorkerEnds)
{
    g_forfree = 0;
    tarnel_t *dev = top_ctrl_context_init();
    ASSERT_NE(dev, nullptr);
    g_p_tarnel_cntxt = dev;
    load_default_data2(dev->p_sys_config);
    dev->p_sys_config->aud_output_vol = 2;
    ASSERT_EQ(ConfigSave_thread_start(dev), 0);
    // The power-down and the request arrive together.
    dev->power_down = 1;
    req_config_save = 1;
    // The file is read right after this without polling, so the stop must not return before the
    // pending save is written.
    ConfigSave_thread_stop();
    EXPECT_EQ(req_config_save.load(), 0);
    std::string nand = read_file(bp("/mnt/nand/config.bin"));
    ASSERT_EQ(nand.size(), (size_t)CONFIG_DATA_SIZE);
    CONFIG_DATA saved;
    memcpy(&saved, nand.data(), sizeof(saved));
    EXPECT_EQ(saved.aud_output_vol, 2u);
    g_p_tarnel_cntxt = nullptr;
    top_ctrl_context_free(dev);
}

TEST_F(SettingsWorkerTest, AFailedSaveIsTriedAgainAFewTimesThenGivenUp)
{
    g_forfree = 0;
    tarnel_t *dev = top_ctrl_context_init();
    ASSERT_NE(dev, nullptr);
    g_p_tarnel_cntxt = dev;
    load_default_data2(dev->p_sys_config);
    // No card to write to: the save fails.
    ASSERT_EQ(system(("rm -rf '" + bp("/mnt/mmc") + "'").c_str()), 0);
    req_config_save = 1;
    // No worker is started here: each direct call is exactly one try, which makes the count of
    // tries exact. The request stays 1 after the first two failures and drops to 0 at the third.
    ConfigDataSave();
    EXPECT_EQ(req_config_save.load(), 1) << "kept for the next round";
    ConfigDataSave();
    EXPECT_EQ(req_config_save.load(), 1);
    ConfigDataSave();
    EXPECT_EQ(req_config_save.load(), 0) << "given up after three tries";
    g_p_tarnel_cntxt = nullptr;
    top_ctrl_context_free(dev);
}
