// A board with the daemon's model flags at their start values and a device
// context holding the settings record.
#pragma once
#include "board_fixture.h"

#include "cbb_globals.h"
#include "config_data.h"
#include "devices.h"
#include "zv_config.h"

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

// Gives each settings test a known starting point, since the model flags are globals that outlive
// a single test. SettingsTest resets them, then publishes a fresh device context whose settings
// pointer leads to the zeroed cfg_. Its helpers build default records and move them to and from
// board files as raw bytes, so file and memory layout are the same.
inline void reset_model_flags()
{
    g_ModelName = 0, g_lcd_width = 800, g_lcd_height = 480;
    g_HWLcdFunc = 1, GUI_HWLcdFunc = 1, g_HWWifiFunc = 0, g_forfree = 0, g_DualSaveFunc = 1;
    MAX_AVREC_CH_NUM = 4, g_EventSDSaveFunc = 0, g_onGpsFunc = 1, g_HWTovi = 0, g_HWUmbravex = 0;
    g_New_BlackLight_Func = 0, g_folder_mode = 0, g_HWRearFunc_Std = 1, g_HWRearFunc_I2c4 = 0;
    g_HWRearFunc_Wren = 0, g_indicator_wiring = 1, g_model22_option = 0, g_rear_ledoff_flag = 0;
    g_obd_model = 0, g_obd_file_func = 1, g_volt_check_func = 1, g_relative_gsensor = 1;
    g_Ulmo_Plate_Func = 0, g_En_exfat = 0, g_En_KSC5078 = 0, g_list_feature = 0, g_meta_ch2 = 0;
    g_sdcard_state = 0, g_testMode = 0, g_rearcam_det = 0, g_bootarg_lang = 2;
}

class SettingsTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        reset_model_flags();
        zv_config_reset_apply_cache();
        memset(&cfg_, 0, sizeof(cfg_));
        ctx_.reset(new tarnel_t());
        ctx_->p_sys_config = &cfg_;
        g_p_tarnel_cntxt = ctx_.get();
    }
    void TearDown() override
    {
        // Cleared while ctx_ is still alive, so the global never points at a freed context.
        g_p_tarnel_cntxt = nullptr;
        BoardTest::TearDown();
    }

    // The default set of a model. The default set also stores itself on
    // NAND; the NAND copy is put back as it was.
    CONFIG_DATA defaults(int model = 0)
    {
        std::string nand = bp("/mnt/nand/config.bin");
        // Remembers whether the file existed, because restoring a missing file means removing it,
        // not writing an empty one. g_ModelName keeps the given model after the return.
        bool had = access(nand.c_str(), F_OK) == 0;
        std::string before = read_file(nand);
        g_ModelName = model;
        CONFIG_DATA c;
        // Zeroes padding too, which same() compares along with the fields.
        memset(&c, 0, sizeof(c));
        load_default_data2(&c);
        if (had)
            write_file(nand, before);
        else
            unlink(nand.c_str());
        return c;
    }
    void write_cfg(const std::string &board_file, const CONFIG_DATA &c)
    {
        write_file(bp(board_file), std::string(reinterpret_cast<const char *>(&c), sizeof(c)));
    }
    bool read_cfg(const std::string &board_file, CONFIG_DATA *c)
    {
        std::string s = read_file(bp(board_file));
        // A file of another length is refused and leaves *c unchanged.
        if (s.size() != sizeof(*c))
            return false;
        memcpy(c, s.data(), sizeof(*c));
        return true;
    }
    static bool same(const CONFIG_DATA &a, const CONFIG_DATA &b) { return memcmp(&a, &b, sizeof(a)) == 0; }
    static bool stamped(const CONFIG_DATA &c)
    {
        // The checksum is recomputed from the record, so a field changed after stamping makes this
        // false.
        return c.cfg_ver == CONFIG_DATA_VERSION && c.checksum == config_checksum(&c);
    }
    bool exists(const std::string &board_file) { return access(bp(board_file).c_str(), F_OK) == 0; }

    CONFIG_DATA cfg_;
    std::unique_ptr<tarnel_t> ctx_;
};
