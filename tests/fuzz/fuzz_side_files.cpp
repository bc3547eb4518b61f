// Side files that anyone can put on a card, or that a power cut leaves half
// written on NAND: any bytes through their loaders. The first byte picks the
// file.
#include "fuzz_board.h"

#include "cbb_globals.h"
#include "cbb_startfiles.h"
#include "config_data.h"
#include "devices.h"
#include "zv_config.h"
#include "zv_model.h"
#include "zv_sidefiles.h"

#include "platform/board_path.h"

#include <cstdint>
#include <fstream>

namespace {

CONFIG_DATA g_cfg;
tarnel_t g_dev;

struct SideFile {
    const char *path;
    void (*load)();
};

const SideFile kFiles[] = {
    {"/mnt/nand/preview.bin", [] { LoadPreviewModeFrom_Nand(0); }},
    {VOLTCORR_NANDFILE_PATH, [] { LoadVoltCorrFromNand(); }},
    {AUTOFORMAT_TIME_PATH, [] { Load_AutoFormatFromSDcard(); }},
    {"/mnt/mmc/zantu_serial.txt", [] { LoadSerialNumber(); }},
    {"/mnt/nand/zantu_serial.txt", [] { LoadSerialNumber(); }},
    {"/mnt/mmc/timeset.cfg", [] { LoadTimeSetConfigFile(); }},
    {"/mnt/nand/modelname.txt", [] { getOsdModelName(); }},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    g_dev.p_sys_config = &g_cfg;
    g_p_tarnel_cntxt = &g_dev;
    g_cfg.AutoFormat = 2;
    g_HWLcdFunc = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const SideFile &f = kFiles[data[0] % (sizeof kFiles / sizeof kFiles[0])];
    {
        std::ofstream out(board_path(f.path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data + 1), (std::streamsize)(size - 1));
    }
    f.load();
    return 0;
}
