/*
 * Turns small name and option files on the SD card and the NAND into globals that the rest of the
 * daemon tests. Model name, LED and LCD files found on the card are copied to the NAND, so the
 * choice outlives the card. The functions do not call one another, but g_ModelName and the screen
 * size must be set before the ones that test them run.
 */
#include "cbb_startfiles.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "devices.h"
#include "jx_utils.h"
#include "zv_fileutil.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

char g_osdModelName[OSD_MODEL_NAME_LEN + 1];

namespace {

// Copies a small board file power-safe; 0 or -1.
int copy_small_file(const char *from, const char *to)
{
    // At most 4096 bytes are read. A failed read leaves the target untouched, while an empty
    // source still writes an empty target.
    char buf[4096];
    long n = zv_read_file(from, buf, sizeof(buf));
    return n < 0 ? -1 : zv_write_file(to, buf, (size_t)n);
}

} // namespace

void getOsdModelName(void)
{
    // At most eight bytes are read below, so the ninth stays zero and the name is always
    // terminated.
    memset(g_osdModelName, 0, sizeof(g_osdModelName));
    g_osdModelName[0] = 'Z';
    int n = (int)zv_read_file("/mnt/nand/modelname.txt", g_osdModelName, OSD_MODEL_NAME_LEN);
    // Characters outside '0' to 'z', except a space, become terminators, so a file holding K47x
    // and a newline still equals "K47x" below.
    for (int i = 0; i < OSD_MODEL_NAME_LEN; ++i) {
        char c = g_osdModelName[i];
        if (c != ' ' && (c < '0' || c > 'z'))
            g_osdModelName[i] = 0;
    }
    CBB_LOG("osdModelName bytesRead(%d) %s\n\n", n, g_osdModelName);
    int m = g_ModelName;
    if (strcmp(g_osdModelName, "K47x") == 0 && (m == 22 || m == 30))
        g_HWTovi = 1;
    // The OBD flag wins over g_HWTovi. Only the first two characters of the version text are
    // replaced.
    const char *brand = g_obd_file_func ? "OB" : g_HWTovi ? "VR" : "ZT";
    memcpy(g_fw_version, brand, 2);
}

int setOsdModelName(void)
{
    const char *sd = "/mnt/mmc/zvmodelname.txt";
    const char *nand = "/mnt/nand/modelname.txt";
    int r = access(board_path(sd).c_str(), F_OK);
    if (r != 0)
        return r;
    zv_unlink(nand);
    jx_msleep(10);
    std::string cmd = "cp " + board_arg(sd) + " " + board_arg(nand);
    jxtr_system(cmd.c_str());
    jx_msleep(10);
    // The card's file goes before the restart, or the next start would find it and restart again.
    zv_unlink(sd);
    zv_sync();
    CBB_LOG("%s\n\n", cmd.c_str());
    jx_msleep(10);
    umount_nand_and_reboot(g_p_tarnel_cntxt);
    return 0;
}

void setExtLedModel(void)
{
    if (file_exists("/mnt/mmc/zvextled.txt")) {
        copy_small_file("/mnt/mmc/zvextled.txt", "/mnt/nand/zvextled.txt");
        zv_unlink("/mnt/mmc/zvextled.txt");
    }
    // '0' is the default when nothing is read; any other first character enables the LED.
    char c = '0';
    zv_read_file("/mnt/nand/zvextled.txt", &c, 1);
    g_enable_ExtRled = c != '0';
    CBB_LOG("g_enable_ExtRled=%d\n\n", g_enable_ExtRled.load());
}

void DetectNewLcdFor4inchModel(int)
{
    if (g_lcd_width != 800 || g_lcd_height != 480)
        return;
    const char *nand = "/mnt/nand/zvnewlcd.cfg";
    const char *sd = "/mnt/mmc/zvnewlcd.cfg";
    if (file_exists("/mnt/mmc/zvdelnewlcd.cfg")) {
        zv_unlink(sd);
        zv_unlink(nand);
    }
    bool on_nand = file_exists(nand), on_sd = file_exists(sd);
    if (on_nand || on_sd) {
        // The side that lacks the file gets a copy, so card and NAND agree afterwards.
        if (!on_nand)
            copy_small_file(sd, nand);
        else if (!on_sd)
            copy_small_file(nand, sd);
        g_New_BlackLight_Func = 0;
        g_New_lcd_Func = 1;
    }
    CBB_LOG("g_New_BlackLight_Func=%d\n\n", g_New_BlackLight_Func.load());
}

void setVersionForSegment(void)
{
    int m = g_ModelName;
    if (m < 13 || m > 15)
        return;
    char tag[5] = "Hb31";
    char buf[4];
    if (zv_read_file("/mnt/nand/version.txt", buf, 4) == 4)
        memcpy(tag, buf, 4);
    CBB_LOG("rversion: %s\n", tag);
    // The tag is written only when it differs, which spares the NAND a write at each start.
    if (strcmp(tag, "Hc42") != 0)
        zv_write_file("/mnt/nand/version.txt", "Hc42", 4);
}

// A null text also gives 1; a space (32) gives 0.
int IsPrintableText(const char *text)
{
    for (const char *p = text; p && *p; ++p) {
        if ((unsigned char)*p < 33 || (unsigned char)*p > 126)
            return 0;
    }
    return 1;
}
