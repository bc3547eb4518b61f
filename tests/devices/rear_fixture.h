// A device context on a fresh board tree for the LCD and rear-camera tests:
// the model's flags set by hand, waits of the rear-camera code skipped, the
// simulated I2C device models fresh.
#pragma once
#include "board_fixture.h"

#include "cbb_globals.h"
#include "devices.h"
#include "rear_i2c.h"
#include "zv_lcd.h"
#include "zv_rearcam.h"

#include "platform/i2c.h"

#include <sstream>
#include <string>
#include <vector>

class RearTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ctx_ = top_ctrl_context_init();
        ASSERT_NE(ctx_, nullptr);
        g_p_tarnel_cntxt = ctx_;
        plat_i2c_sim_reset();
        rear_set_sleep([](int) {});
        zv_lcd_reset();
        set_rear_kind(0, 0, 0);
        g_tp2825_model = 0;
        RearCamError = 0;
        RearCamInitialComplete = -1;
    }
    void TearDown() override
    {
        RearCam_thread_deinit();
        rearcam_ispnone_close();
        rear_set_sleep(nullptr);
        g_p_tarnel_cntxt = nullptr;
        top_ctrl_context_free(ctx_);
        BoardTest::TearDown();
    }
    static void set_rear_kind(int uart, int ispnone, int wren)
    {
        g_HWRearFunc_Std = uart;
        g_HWRearFunc_I2c4 = ispnone;
        g_HWRearFunc_Wren = wren;
    }
    // Lines of sim/<name> (empty when absent).
    std::vector<std::string> sim_lines(const std::string &name) const
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(root_ + "/sim/" + name));
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }
    void clear_sim_log(const std::string &name) const { write_file(root_ + "/sim/" + name, ""); }
    bool has_line(const std::string &name, const std::string &line) const
    {
        for (const std::string &l : sim_lines(name))
            if (l == line)
                return true;
        return false;
    }
    tarnel_t *ctx_ = nullptr;
};
