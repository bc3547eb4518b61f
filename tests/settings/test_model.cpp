// Model detection from the straps, the simulator's strap layout, model.cfg
// and the saved live-view layout.
#include "settings_fixture.h"

#include "board_tree.h"
#include "zv_gsensor.h"
#include "zv_model.h"

#include <sys/stat.h>

// Drives model detection through the simulated board: set_straps writes the inputs, detect clears
// the flags and runs DetectModelName, and the tests read the outcome from g_ModelName and the
// feature globals. The model.cfg tests skip the straps, put a number straight into g_ModelName and
// let the loader change it from the text on the card or NAND. The preview test works the same way
// with g_last_preview_mode and a four-byte file. All of this state is global, so the order of
// steps inside a test matters.
class ModelTest : public SettingsTest {
protected:
    // sub goes out with its highest bit on input 47 and its lowest on input 50: 0x6 (0110) writes
    // 0, 1, 1, 0 to 47, 48, 49, 50.
    void set_straps(int s101, int s100, int sub)
    {
        set_sim("gpio/101", std::to_string(s101));
        set_sim("gpio/100", std::to_string(s100));
        for (int b = 0; b < 4; ++b)
            set_sim("gpio/" + std::to_string(47 + b), std::to_string((sub >> (3 - b)) & 1));
    }
    // The reset comes first so that flags set for the previous straps cannot pass for results of
    // this detection.
    int detect()
    {
        reset_model_flags();
        DetectModelName();
        return g_ModelName;
    }
};

TEST_F(ModelTest, StrapTableDecodesEveryCombination)
{
    // Inputs 47..50 as a 4-bit number, for straps 101/100 = 1/1 and 0/1.
    const int both[16] = {2, 3, 13, 10, 12, 19, 4, 4, 8, 18, 23, 28, 8, 25, 6, 22};
    const int only100[16] = {15, 14, 14, 27, 16, 14, 14, 14, 14, 14, 14, 14, 8, 14, 26, 14};
    for (int sub = 0; sub < 16; ++sub) {
        SCOPED_TRACE(sub);
        // With strap 100 at 0 the four inputs must not matter: the model is 0 or 1, equal to strap
        // 101, for each of the 16 values.
        set_straps(0, 0, sub);
        EXPECT_EQ(detect(), 0);
        set_straps(1, 0, sub);
        EXPECT_EQ(detect(), 1);
        set_straps(0, 1, sub);
        EXPECT_EQ(detect(), only100[sub]);
        set_straps(1, 1, sub);
        EXPECT_EQ(detect(), both[sub]);
    }
    // The backlight variants of models 4 and 8.
    const struct {
        int s101, sub, model, backlight;
    } variants[] = {{1, 0x6, 4, 0}, {1, 0x7, 4, 1}, {1, 0x8, 8, 0}, {1, 0xC, 8, 1}, {0, 0xC, 8, 1}};
    for (const auto &v : variants) {
        set_straps(v.s101, 1, v.sub);
        reset_model_flags();
        // Preset to the opposite of the expected value, and after the reset, so the check passes
        // only if the detection itself writes the flag.
        g_New_BlackLight_Func = 1 - v.backlight;
        DetectModelName();
        EXPECT_EQ(g_ModelName, v.model);
        EXPECT_EQ(g_New_BlackLight_Func, v.backlight) << v.sub;
    }
}

TEST_F(ModelTest, SimulatorStrapsRoundTripEveryModel)
{
    for (int model = 0; model <= 32; ++model) {
        SCOPED_TRACE(model);
        SimTreeOptions opt;
        opt.model = model;
        // The excluded numbers are those that neither strap table above yields, so no strap
        // setting can stand for them. Some are still reached another way: model.cfg turns 10 into
        // 11 or 24, and 6 into 21.
        bool decodable = model != 5 && model != 7 && model != 9 && model != 11 && model != 17 && model != 20 &&
                         model != 21 && model != 24 && model < 29;
        ASSERT_EQ(sim_layout_tree(root_, opt), decodable ? 0 : -1);
        if (decodable) {
            EXPECT_EQ(detect(), model);
        }
    }
}

TEST_F(ModelTest, FeatureFlagsOfSomeModels)
{
    set_straps(1, 1, 0x2); // 13
    detect();
    EXPECT_EQ(g_HWLcdFunc, 0);
    EXPECT_EQ(GUI_HWLcdFunc, 0);
    EXPECT_EQ(g_HWWifiFunc, 1);
    EXPECT_EQ(g_EventSDSaveFunc, 1);
    EXPECT_EQ(g_folder_mode, 1);
    EXPECT_EQ(g_volt_check_func, 0);
    EXPECT_EQ(g_En_exfat, 1);
    EXPECT_EQ(g_forfree, 0);
    // One check for three flags: the sum is 0 only when none of the rear variants is switched on.
    EXPECT_EQ(g_HWRearFunc_Std + g_HWRearFunc_I2c4 + g_HWRearFunc_Wren, 0);

    set_straps(0, 1, 0x4); // 16
    detect();
    EXPECT_EQ(g_HWUmbravex, 1);
    EXPECT_EQ(g_DualSaveFunc, 0);
    EXPECT_EQ(MAX_AVREC_CH_NUM, 2);
    EXPECT_EQ(g_direct_collision, 0);
    EXPECT_EQ(g_HWRearFunc_I2c4, 1);
    EXPECT_EQ(g_indicator_wiring, 0);

    set_straps(1, 1, 0x9); // 18
    detect();
    EXPECT_EQ(g_HWTovi, 1);
    EXPECT_EQ(g_lcd_width, 480);
    EXPECT_EQ(g_lcd_height, 272);
    EXPECT_EQ(g_HWRearFunc_Wren, 1);
    EXPECT_EQ(g_HWRearFunc_Std, 0);
    EXPECT_EQ(g_rear_ledoff_flag, 1);
    EXPECT_EQ(g_forfree, 3);
    EXPECT_EQ(g_Ulmo_Plate_Func, 2);
    // The dual recorder: each shock goes past the event mask, or only the
    // first one of a drive would record.
    EXPECT_EQ(MAX_AVREC_CH_NUM, 4);
    EXPECT_EQ(g_direct_collision, 1);

    set_straps(0, 0, 0); // 0
    // This case calls DetectModelName without the reset, after setting both flags to 1, so the
    // zeros expected below must come from the detection itself.
    g_En_KSC5078 = 1, g_meta_ch2 = 1;
    DetectModelName();
    EXPECT_EQ(g_HWRearFunc_Std, 1);
    EXPECT_EQ(g_obd_model, 1);
    EXPECT_EQ(g_indicator_wiring, 0);
    EXPECT_EQ(g_En_KSC5078, 0);
    EXPECT_EQ(g_meta_ch2, 0);
    EXPECT_EQ(std::string(g_fw_version), "OB07.1.5");
}

TEST_F(ModelTest, ModelCfgSwitchesOnlyBetweenSiblings)
{
    const std::string sd = bp("/mnt/mmc/model.cfg"), nand = bp("/mnt/nand/model.cfg");
    // The same text can mean different things: "ZT-Raven" leaves model 4 as it is but turns 10
    // into 11. A null removed_manual means that no manual folder is checked for that case.
    const struct {
        int detected;
        const char *text;
        int result;
        const char *removed_manual;
    } cases[] = {
        {22, "ZT-Gannet", 22, nullptr},
        {4, "ZT-Raven", 4, nullptr},
        {10, "ZT-Raven\n", 11, nullptr},
        {6, "ZY-Dunlin", 21, "/mnt/nand/Zantu_2015_Manual_Robin_Swallow"},
        {10, "ZY-Jackdaw", 24, "/mnt/nand/Zantu_Manual_Quail_Raven"},
        {21, "ZT-Merlin", 6, "/mnt/nand/Zantu_Manual_Dunlin"},
        {32, "ZT-Shrike", 32, nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        // Without this the copy from the previous case could satisfy the NAND check below.
        unlink(nand.c_str());
        // The folder has to exist beforehand, or the check that the switch removed it would prove
        // nothing.
        if (k.removed_manual)
            mkdir(bp(k.removed_manual).c_str(), 0755);
        write_file(sd, k.text);
        g_ModelName = k.detected;
        LoadForcedModelFrom_SDandNand(0);
        EXPECT_EQ(g_ModelName, k.result);
        // The text is copied byte for byte, with its trailing newline in the third case, and also
        // when the model does not change.
        EXPECT_EQ(read_file(nand), k.text);
        EXPECT_TRUE(exists("/mnt/mmc/model.cfg")); // the SD copy stays
        if (k.removed_manual) {
            EXPECT_FALSE(exists(k.removed_manual));
        }
    }
    // The NAND copy keeps applying without the card's.
    unlink(sd.c_str());
    write_file(nand, "ZT-Quail");
    // Set by hand because no strap combination decodes to 11.
    g_ModelName = 11;
    LoadForcedModelFrom_SDandNand(0);
    EXPECT_EQ(g_ModelName, 10);
}

TEST_F(ModelTest, ModelCfgWithOtherTextOrOnOtherModels)
{
    const std::string sd = bp("/mnt/mmc/model.cfg"), nand = bp("/mnt/nand/model.cfg");
    write_file(sd, "ZT-Gannet");
    g_ModelName = 0; // no override on this model: not even copied
    LoadForcedModelFrom_SDandNand(0);
    EXPECT_FALSE(exists("/mnt/nand/model.cfg"));
    EXPECT_TRUE(exists("/mnt/mmc/model.cfg"));

    // Model 10 does accept an override, so here the unknown text is what gets the card file
    // deleted, unlike the valid text left alone on model 0.
    write_file(sd, "hello");
    g_ModelName = 10;
    LoadForcedModelFrom_SDandNand(0);
    EXPECT_FALSE(exists("/mnt/mmc/model.cfg"));
    // An empty NAND file counts as unknown text too: it is removed and the model stays 10.
    write_file(nand, "");
    LoadForcedModelFrom_SDandNand(0);
    EXPECT_FALSE(exists("/mnt/nand/model.cfg"));
    EXPECT_EQ(g_ModelName, 10);

    // model_erase.txt drops the NAND copy and stays on the card.
    write_file(nand, "ZT-Raven");
    EXPECT_EQ(EraseModelFromNand(5), -1);
    EXPECT_TRUE(exists("/mnt/nand/model.cfg"));
    write_file(bp("/mnt/mmc/model_erase.txt"), "");
    EXPECT_EQ(EraseModelFromNand(5), 0);
    EXPECT_FALSE(exists("/mnt/nand/model.cfg"));
    EXPECT_TRUE(exists("/mnt/mmc/model_erase.txt"));
    // The marker is still on the card, so the returned 5, which is the argument handed in, comes
    // from the card state and not from a missing marker.
    g_sdcard_state = 1;
    EXPECT_EQ(EraseModelFromNand(5), 5);
}

TEST_F(ModelTest, PreviewLayoutFile)
{
    const std::string file = bp("/mnt/nand/preview.bin");
    // The file is one raw 32-bit integer in the machine's own byte order, with no marker or sum
    // around it.
    auto put = [&](int32_t v) { write_file(file, std::string(reinterpret_cast<const char *>(&v), 4)); };
    put(5);
    LoadPreviewModeFrom_Nand(0);
    EXPECT_EQ(g_last_preview_mode, 0); // no rear camera
    EXPECT_TRUE(exists("/mnt/nand/preview.bin"));
    g_rearcam_det = 1;
    LoadPreviewModeFrom_Nand(0);
    EXPECT_EQ(g_last_preview_mode, 5);
    // 5 and 6 load in this test while 7 is refused, which resets the layout to 0 and deletes the
    // file.
    put(7);
    LoadPreviewModeFrom_Nand(0);
    EXPECT_EQ(g_last_preview_mode, 0);
    EXPECT_FALSE(exists("/mnt/nand/preview.bin"));
    // Three bytes, one short of the integer.
    write_file(file, "abc");
    LoadPreviewModeFrom_Nand(0);
    EXPECT_FALSE(exists("/mnt/nand/preview.bin"));

    g_last_preview_mode = 6;
    SavePreviewModeTo_Nand();
    g_last_preview_mode = 0;
    LoadPreviewModeFrom_Nand(0);
    EXPECT_EQ(g_last_preview_mode, 6);
    // Segment-display models keep no layout.
    g_HWLcdFunc = 0;
    // The file still holds 6 from the save above, so a 3 that survives shows the loader left the
    // global alone.
    g_last_preview_mode = 3;
    LoadPreviewModeFrom_Nand(0);
    EXPECT_EQ(g_last_preview_mode, 3);
}
