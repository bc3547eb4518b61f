// Settings files from the card and NAND: any bytes, of any length, through
// the loaders and the value rules. The first byte asks for a valid checksum
// and version, so the value rules see arbitrary values, not only the
// checksum refusing them.
#include "fuzz_board.h"

#include "cbb_globals.h"
#include "config_data.h"
#include "devices.h"
#include "zv_config.h"

#include "platform/board_path.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

CONFIG_DATA g_cfg;
tarnel_t g_dev;

void put(const char *board_file, const uint8_t *data, size_t size)
{
    std::ofstream f(board_path(board_file), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data), (std::streamsize)size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    g_dev.p_sys_config = &g_cfg;
    g_p_tarnel_cntxt = &g_dev;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    bool stamp = data[0] & 1;
    g_ModelName = data[0] >> 1;
    std::string img(reinterpret_cast<const char *>(data + 1), size - 1);
    if (stamp && img.size() >= sizeof(CONFIG_DATA)) {
        CONFIG_DATA c;
        memcpy(&c, img.data(), sizeof c);
        c.cfg_ver = CONFIG_DATA_VERSION;
        c.checksum = config_checksum(&c);
        memcpy(&img[0], &c, sizeof c);
    }
    put(CFG_NANDFILE_PATH, reinterpret_cast<const uint8_t *>(img.data()), img.size());
    CONFIG_DATA cfg;
    memset(&cfg, 0, sizeof cfg);
    LoadConfigFromNand(&cfg);
    if (img.size() >= sizeof(CONFIG_DATA)) {
        memcpy(&cfg, img.data(), sizeof cfg);
        isValid_config_data(&cfg);
    }
    return 0;
}
