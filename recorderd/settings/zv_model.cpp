/*
 * Decides which model the recorder runs as and keeps the last live-view layout. DetectModelName
 * comes first: it decodes the straps, sets g_ModelName and fills the global feature flags.
 * LoadForcedModelFrom_SDandNand then starts from that model and may swap it for a permitted
 * sibling named in model.cfg, while EraseModelFromNand removes the NAND copy of that request. The
 * preview functions depend on the LCD flag from detection and pass the layout through
 * g_last_preview_mode.
 */
#include "zv_model.h"

#include "zv_fileutil.h"
#include "zv_model_straps.h"
#include "zv_model_table.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "devices.h"
#include "zv_gsensor.h"

#include "platform/board_path.h"
#include "platform/sensor_inputs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

std::atomic<int> g_last_preview_mode{0};

namespace {

const char *kSdModelCfg = "/mnt/mmc/model.cfg";
const char *kNandModelCfg = "/mnt/nand/model.cfg";
const char *kModelErase = "/mnt/mmc/model_erase.txt";
const char *kPreviewFile = "/mnt/nand/preview.bin";
const size_t kModelCfgMax = 256;

// A table value of -1 keeps the flag, while 0 really clears it.
void set_if(cbb_flag &flag, int value)
{
    if (value >= 0)
        flag = value;
}

void apply_model_flags(const ModelFlags &f)
{
    set_if(g_HWLcdFunc, f.lcd);
    set_if(g_HWWifiFunc, f.wifi);
    set_if(g_forfree, f.forfree);
    set_if(g_DualSaveFunc, f.dual);
    set_if(g_EventSDSaveFunc, f.event_sd);
    if (f.brand == BRAND_TOVI)
        g_HWTovi = 1;
    if (f.brand == BRAND_UMBRAVEX)
        g_HWUmbravex = 1;
    // One rear value drives three flags, so at most one is set: REAR_WREN gives 0, 0, 1 and
    // REAR_NONE clears them all.
    g_HWRearFunc_Std = f.rear == REAR_STD;
    g_HWRearFunc_I2c4 = f.rear == REAR_I2C4;
    g_HWRearFunc_Wren = f.rear == REAR_WREN;
    g_tp2825_model = f.model == ID_ZT_Gannet; // and its variants 30 and 32, decided later
    g_obd_model = f.obd;
    set_if(g_Ulmo_Plate_Func, f.plate);
    g_En_exfat = f.exfat;
    g_indicator_wiring = f.indicator;
    if (f.rear_ledoff)
        g_rear_ledoff_flag = 1;
    if (f.small_lcd) {
        g_lcd_width = 480;
        g_lcd_height = 272;
    }
    // Runs after the strap value was stored. Kestrel and Oriole have -1 here and keep what their
    // straps chose; a 0, as for model 25, overwrites the flag.
    set_if(g_New_BlackLight_Func, f.backlight);
    g_folder_mode = f.model == ID_ZT_Petrel;
    g_volt_check_func = f.model != ID_ZT_Petrel;
    if (f.model == ID_ZT_Gannet)
        g_model22_option = 1;
    if (f.model == ID_ZT_Osprey || f.model == ID_ZT_Pipit)
        g_relative_gsensor = 1;
    if (f.model == ID_ZT_Avocet)
        g_onGpsFunc = 0;
}

// Derives values from the flags, so it must follow apply_model_flags. A set g_DualSaveFunc gives 4
// record channels and direct collision events, a clear one 2 channels and none.
void apply_common_tail(void)
{
    g_En_KSC5078 = 0;
    g_list_feature = 0;
    g_meta_ch2 = 0;
    GUI_HWLcdFunc = g_HWLcdFunc.load();
    MAX_AVREC_CH_NUM = g_DualSaveFunc ? 4 : 2;
    // With the dual recorder an event clip's end never reaches the follow-up
    // that enables the collision event again (the continuous channels keep
    // running), so these models send each shock past the event mask.
    g_direct_collision = g_DualSaveFunc ? 1 : 0;
    // The OBD-file flag is never cleared, so the code is "OB" in practice.
    const char *code = g_obd_file_func ? "OB" : (g_HWTovi ? "VR" : "ZT");
    g_fw_version[0] = code[0];
    g_fw_version[1] = code[1];
    CBB_LOG("g_DualSaveFunc=%d  g_EventSDSaveFunc=%d MAX_AVREC_CH_NUM=%d g_En_KSC5078=%d\n\n",
            g_DualSaveFunc.load(), g_EventSDSaveFunc.load(), MAX_AVREC_CH_NUM.load(), g_En_KSC5078.load());
}

} // namespace

const char *zv_model_log_name(int model)
{
    // Indexed by model number, so the order must follow Zv_ModelName, including slot 31, which has
    // no constant there.
    static const char *const names[] = {
        "ZT_Finch",  "ZT_Sandpiper", "ZT_Robin",   "ZT_Swallow", "ZT_Kestrel",  "ZT_Stint",    "ZT_Merlin",
        "ZT_Nightjar", "ZT_Oriole",  "ZT_Puffin",  "ZT_Quail",   "ZT_Raven",    "ZT_Sparrow",  "ZT_Petrel",
        "ZT_Warbler", "ZT_Avocet",   "ZT_Bunting", "ZT_Skylark", "ZT_Osprey",   "ZT_Heron",    "ZT_Egret",
        "ZY_Dunlin", "ZT_Gannet",    "ZT_Ibis",    "ZY_Jackdaw", "ZT_Linnet",   "ZT_Magpie",   "ZT_Nuthatch",
        "ZT_Pipit",  "ZT_Redstart",  "ZT_Shrike",  "ZT_Thrush",  "ZT_GannetLcd"};
    if (model < 0 || model >= (int)(sizeof(names) / sizeof(names[0])))
        return "Unknown";
    return names[model];
}

void DetectModelName(void)
{
    int level[ZV_STRAP_COUNT];
    for (int i = 0; i < ZV_STRAP_COUNT; ++i)
        level[i] = zv_gpio_read(kZvStrapPins[i]);
    CBB_LOG("sub0-sub3(%d %d %d %d)\n\n", level[2], level[3], level[4], level[5]);
    // Levels 1 1 1 1 0 0 give the sub code 0xC and so model 8 with backlight 1.
    const ZvStrapRow *row = zv_strap_decode(level);
    g_ModelName = row->model;
    if (row->backlight >= 0)
        g_New_BlackLight_Func = row->backlight;
    // Each model the straps can give has a row. Siblings such as 5, 7, 9 and 11 have none, as they
    // are reached through model.cfg.
    for (const ModelFlags &f : kModelFlags) {
        if (f.model == row->model)
            apply_model_flags(f);
    }
    // The simulated board may choose the plate function (no model has mode 1).
    g_Ulmo_Plate_Func = (int)plat_sensor_input("plate_func", g_Ulmo_Plate_Func);
    // These two models have strap rows for both backlight values, so the name alone would not tell
    // the boards apart.
    if (row->model == ID_ZT_Kestrel || row->model == ID_ZT_Oriole)
        CBB_LOG("DectectModelName=%s (New_BlackLight:%d)\n\n", zv_model_log_name(row->model),
                g_New_BlackLight_Func.load());
    else
        CBB_LOG("DectectModelName=%s\n\n", zv_model_log_name(row->model));
    apply_common_tail();
}

// ---- model.cfg override ----

namespace {

struct ForcedName {
    const char *text;
    int model; // -1: the Dunlin special case
};

// Matched in this order against the start of the file.
const ForcedName kForcedNames[] = {
    {"ZT-Nightjar", 7}, {"ZT-Merlin", 6},  {"ZT-Raven", 11}, {"ZT-Quail", 10},  {"ZT-Oriole", 8},   {"ZT-Puffin", 9},
    {"ZT-Kestrel", 4},  {"ZT-Stint", 5},   {"ZT-Osprey", 18}, {"ZT-Heron", 19}, {"ZT-Egret", 20},   {"ZY-Dunlin", -1},
    {"ZY-Jackdaw", 24}, {"ZT-Shrike", 30}, {"ZT-Thrush", 31}, {"ZT-Gannet", 22},
};

// Compares just the start, so a line end or other text after the name does no harm: "ZT-Raven\n"
// matches, "ZT-Rav" does not. Case counts.
const ForcedName *match_forced_name(const std::string &text)
{
    for (const ForcedName &n : kForcedNames) {
        if (text.compare(0, strlen(n.text), n.text) == 0)
            return &n;
    }
    return nullptr;
}

struct ModelChange {
    int from, to;
    const char *manual; // NAND manual folder deleted by the change, or null
};

// Each row permits one direction, so a swap both ways needs two rows. Changes to Dunlin are not
// listed; apply_forced_model handles them on its own.
const ModelChange kModelChanges[] = {
    {21, 6, "/mnt/nand/Zantu_Manual_Dunlin"},
    {21, 7, "/mnt/nand/Zantu_Manual_Dunlin"},
    {7, 6, nullptr},
    {6, 7, nullptr},
    {11, 10, nullptr},
    {10, 11, nullptr},
    {11, 24, "/mnt/nand/Zantu_Manual_Quail_Raven"},
    {10, 24, "/mnt/nand/Zantu_Manual_Quail_Raven"},
    {24, 10, "/mnt/nand/Zantu_Manual_Jackdaw"},
    {24, 11, "/mnt/nand/Zantu_Manual_Jackdaw"},
    {9, 8, nullptr},
    {8, 9, nullptr},
    {4, 5, nullptr},
    {5, 4, nullptr},
    {20, 19, nullptr},
    {19, 20, nullptr},
};

bool override_allowed(int model)
{
    return (model >= 4 && model <= 11) || (model >= 18 && model <= 22) || model == 24 || model == 28 ||
           model == 29 || model == 30 || model == 32;
}

void remove_manual_folder(const char *folder)
{
    printf("[LoadForcedModelFrom_SDandNand] Remove : %s\n", folder);
    std::string cmd = "rm -rf " + board_arg(folder);
    zv_shell_status(cmd);
}

// Copies an SD model.cfg with a known name to NAND; deletes any other.
void take_sd_model_cfg(void)
{
    if (!zv_sd_usable() || !zv_exists(kSdModelCfg))
        return;
    printf("[LoadForcedModelFrom_SDandNand] Found /mnt/mmc/model.cfg !!!\n");
    std::string text;
    zv_read_text(kSdModelCfg, text, kModelCfgMax);
    printf("[LoadForcedModelFrom_SDandNand] SD : %s !!!\n", text.c_str());
    // A file that cannot be read leaves text empty and is deleted like one with an unknown name. A
    // request already on NAND stays and is still applied.
    if (text.empty() || !match_forced_name(text)) {
        zv_unlink(kSdModelCfg);
        return;
    }
    // Written power-safe in place of "cp": a cut never leaves a torn copy.
    std::string whole;
    // The match needed the first 256 bytes at most; the copy reads the file again, up to 64 KB.
    if (zv_read_text(kSdModelCfg, whole, 65536) && zv_write_file(kNandModelCfg, whole.data(), whole.size()) == 0)
        printf("[LoadForcedModelFrom_SDandNand] Save : SD->NAND !!!\n");
}

// Changes the model number alone; the feature flags stay as DetectModelName set them from the
// straps.
void change_model(int from, int to, const char *manual)
{
    printf("[LoadForcedModelFrom_SDandNand] Model Change : %s -> %s\n", zv_model_log_name(from),
           zv_model_log_name(to));
    g_ModelName = to;
    if (manual)
        remove_manual_folder(manual);
}

void apply_forced_model(int detected, const ForcedName &req)
{
    if (req.model < 0) {
        if (detected == ID_ZT_Merlin || detected == ID_ZT_Nightjar)
            change_model(detected, ID_ZT_Dunlin, "/mnt/nand/Zantu_2015_Manual_Robin_Swallow");
        else
            printf("[LoadForcedModelFrom_SDandNand] Model (HW:%d) (SW:%d)\n", detected, ID_ZT_Dunlin);
        return;
    }
    // Detected 11 with "ZY-Jackdaw" finds the row 11 to 24 and deletes its manual folder. Detected
    // 4 with "ZT-Raven" finds none, so the model stays 4 and the request is just logged.
    for (const ModelChange &c : kModelChanges) {
        if (c.from == detected && c.to == req.model) {
            change_model(c.from, c.to, c.manual);
            return;
        }
    }
    printf("[LoadForcedModelFrom_SDandNand] Model (HW:%d) (SW:%d)\n", detected, req.model);
}

} // namespace

void LoadForcedModelFrom_SDandNand(int)
{
    int detected = g_ModelName;
    if (!override_allowed(detected))
        return;
    // The SD file goes first, so a new request is on NAND before the read below and takes effect
    // in this same call. The NAND copy stays, so later starts apply it without the card.
    take_sd_model_cfg();
    std::string text;
    if (!zv_read_text(kNandModelCfg, text, kModelCfgMax)) {
        printf("[LoadForcedModelFrom_SDandNand] Not Found /mnt/nand/model.cfg !!!\n");
        return;
    }
    printf("[LoadForcedModelFrom_SDandNand] Nand : %s !!!\n", text.c_str());
    const ForcedName *req = text.empty() ? nullptr : match_forced_name(text);
    if (!req) {
        zv_unlink(kNandModelCfg);
        return;
    }
    CBB_LOG("ModelName(%d) Forced_ModelName(%d)strlen(ZT-Shrike)=%d\n", detected,
            req->model < 0 ? (int)ID_ZT_Dunlin : req->model, (int)strlen("ZT-Shrike"));
    apply_forced_model(detected, *req);
}

int EraseModelFromNand(int arg)
{
    if (!zv_sd_usable())
        return arg;
    // The marker is only tested and stays on the card, so the next call with this card deletes
    // model.cfg again.
    int r = access(board_path(kModelErase).c_str(), F_OK);
    if (r != 0)
        return r;
    printf("[EraseModelFromNand] Found (/mnt/mmc/model_erase.txt)\n");
    if (zv_exists(kNandModelCfg)) {
        printf("[EraseModelFromNand] Remove (/mnt/nand/model.cfg)\n");
        zv_unlink(kNandModelCfg);
    }
    zv_sync();
    return 0;
}

// ---- last live-view layout ----

void LoadPreviewModeFrom_Nand(int)
{
    if (!g_HWLcdFunc)
        return;
    int mode = Preview_Front;
    int32_t value = 0;
    long n = zv_read_record(kPreviewFile, &value, sizeof(value));
    if (n < 0) {
        printf("[LoadPreviewModeFrom_Nand] Not Found!!! (/mnt/nand/preview.bin)\n");
    } else {
        printf("[LoadPreviewModeFrom_Nand] Found!!! (/mnt/nand/preview.bin)\n");
        // zv_read_record asks for one byte more than the record, so a longer file gives 5 here and
        // a cut one less than 4; both are dropped.
        if (n != (long)sizeof(value)) {
            printf("[LoadPreviewModeFrom_Nand] Remove!!!(preview.bin) by size diff\n");
            zv_unlink(kPreviewFile);
            zv_sync();
        } else if ((uint32_t)value >= 7) {
            printf("[LoadPreviewModeFrom_Nand] Remove!!!(preview.bin) over value (%d)\n", value);
            zv_unlink(kPreviewFile);
            zv_sync();
        } else {
            mode = value;
            printf("[LoadPreviewModeFrom_Nand] Load!!!(preview.bin) value (%d)\n", value);
        }
    }
    // Without a rear camera the front view is used, but the file is kept, so the saved layout can
    // return once the camera is detected at a later load. g_rearcam_det must therefore be set
    // before this runs.
    if (!g_rearcam_det)
        mode = Preview_Front;
    g_last_preview_mode = mode;
}

void SavePreviewModeTo_Nand(void)
{
    // A fixed 4-byte copy of the atomic, matching the size that LoadPreviewModeFrom_Nand insists
    // on.
    int32_t value = g_last_preview_mode;
    if (zv_write_file(kPreviewFile, &value, sizeof(value)) != 0)
        printf("[SavePreviewModeTo_Nand] Write open fail!!! (%s)", kPreviewFile);
    zv_sync();
}
