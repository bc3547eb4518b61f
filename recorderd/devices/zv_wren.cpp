/*
 * Brings up and controls a rear camera chip over I2C, with GPIO lines for its reset. InitWren
 * resets the chip, opens the bus, downloads an image from the card or NAND if there is one, and
 * writes the mirror and tint settings. RearCam_ISPCheck then reads the version and, if the chip
 * reports none, runs InitWren again with the NAND copy. The bus object g_wren is shared, and the
 * setters and WrenRestart do nothing until InitWren has opened it.
 */
#include "zv_wren.h"

#include "rear_i2c.h"
#include "zv_config.h"
#include "zv_rearcam.h"

#include "cbb_log.h"
#include "devices.h"
#include "safe_file.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

std::atomic<int> g_extcam_for_truck{0};

namespace {

RearI2c g_wren;

const char *kSdTruck = "/mnt/mmc/truckcam.txt";
const char *kNandTruck = "/mnt/nand/truckcam.txt";
const char *kSdParam = "/mnt/mmc/zvBitternp.bin";
const char *kSdParam2 = "/mnt/mmc/zvBitternpp.bin";
const char *kNandParam = "/mnt/nand/zvBitternp.bin";
// 300 polls 10 ms apart give a register about 3 s to reach its value.
enum { POLLS = 300, CHUNK = 100 };

const CONFIG_DATA *cfg(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    return ctx ? ctx->p_sys_config : nullptr;
}

int flip(void) { return cfg() ? (int)zv_settings_read(cfg()->flip_video) : 0; }
// Without settings this gives 2, the value for which brightness_and_mirror sends no brightness
// command.
int brightness(void) { return cfg() ? (int)zv_settings_read(cfg()->vid_brightness_R) : 2; }
int tint_value(void)
{
    int t = cfg() ? (int)zv_settings_read(cfg()->Select_RearTinting) : 0;
    // Setting 1 gives 1, setting 2 gives 0, and any other value, or no settings, gives 2.
    return t == 1 ? 1 : t == 2 ? 0 : 2;
}

// Polls reg every 10 ms until it reads want, at most POLLS times.
bool poll_reg(int reg, int want, const char *miss)
{
    for (int i = 0; i < POLLS; ++i) {
        if (g_wren.read_reg(reg) == want)
            return true;
        printf("%s\n", miss);
        rear_msleep(10);
    }
    return false;
}

void param_cmd(int code, int value, bool with_value)
{
    g_wren.write_reg(0xA1, 0x00);
    g_wren.write_reg(0xA2, code);
    g_wren.write_reg(0xA3, 0x00);
    if (with_value)
        g_wren.write_reg(0xA4, value);
    // Written last, when the command code and its value are already in their registers.
    g_wren.write_reg(0xA0, 0x01);
}

void power_reset(void)
{
    zv_gpio_write(62, 1);
    zv_gpio_write(70, 0);
    zv_gpio_write(109, 0);
    rear_msleep(10);
    zv_gpio_write(109, 1);
    rear_msleep(10);
}

bool exists(const char *board) { return access(board_path(board).c_str(), F_OK) == 0; }

void truck_marker(void)
{
    if (exists(kSdTruck)) {
        // The card's file is removed only after a successful copy, so a failed copy is tried again
        // at the next start. The flag is read from NAND below and so outlives the card.
        if (safe_file_copy(board_path(kSdTruck).c_str(), board_path(kNandTruck).c_str()) == 0)
            unlink(board_path(kSdTruck).c_str());
        sync();
        rear_msleep(20);
    }
    g_extcam_for_truck = 0;
    FILE *f = fopen(board_path(kNandTruck).c_str(), "rb");
    if (f) {
        int c = fgetc(f);
        fclose(f);
        CBB_LOG_AS("InitWren", "chbuf=0x%x\n\n", c < 0 ? 0 : c);
        // Only a file starting with the character 1 sets the flag; an empty or missing file leaves
        // it 0.
        g_extcam_for_truck = c == '1';
    }
    CBB_LOG_AS("InitWren", "g_extcam_for_truck=%d g_p_tarnel_cntxt->p_sys_config->flip_video=%d\n\n", g_extcam_for_truck.load(),
            flip());
}

long file_size(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

// Reads 0xBC/0xBD up to 10 times, 200 ms apart; 1 when either was not 0.
bool read_version(char *major, char *minor)
{
    for (int i = 0; i < 10; ++i) {
        int a = g_wren.read_reg(0xBC), b = g_wren.read_reg(0xBD);
        printf("_________ Wren Read 0xBC = 0x%x\n", a < 0 ? 0 : a);
        printf("_________ Wren Read 0xBD = 0x%x\n", b < 0 ? 0 : b);
        *major = (char)('0' + (a < 0 ? 0 : a));
        *minor = (char)('0' + (b < 0 ? 0 : b));
        // A failed read is negative and counts as 0, so one non-zero register is enough. Both
        // characters are set even when the function gives up.
        if (a > 0 || b > 0)
            return true;
        rear_msleep(200);
    }
    return false;
}

void brightness_and_mirror(void)
{
    if (brightness() != 2)
        WrenSetBrightness(brightness());
    WrenSetMirror(flip() != 0);
}

} // namespace

// Bit 0 is the mirror and bit 1 the truck flag: mirror with truck gives 3, truck alone 2.
int wren_mirror_value(int mirror, int truck) { return mirror ? (truck ? 3 : 1) : (truck ? 2 : 0); }

// Returns 1 when the chip confirmed the download, 0 when the confirmation did not come in time,
// and -1 when the file cannot be opened or the chip does not answer. In the last case nothing has
// been written to it.
int wren_download(const char *host_path)
{
    FILE *f = fopen(host_path, "rb");
    if (!f)
        return -1;
    printf("_________ Wren Start Writing...\n");
    if (!poll_reg(0x00, 0x93, "_________ Wren Error 0x00") || !poll_reg(0x01, 0x51, "_________ Wren Error 0x01")) {
        printf("_________ Wren no answer, download given up\n");
        fclose(f);
        return -1;
    }
    g_wren.write_reg(0xBE, 0x01);
    g_wren.write_reg(0xAA, 0xBB);
    g_wren.write_reg(0x22, 0x00);
    g_wren.write_reg(0x30, 0x01);
    uint8_t chunk[1 + CHUNK];
    // Stays in front of every block: a 250-byte file goes out as writes of 101, 101 and 51 bytes.
    chunk[0] = 0x5A;
    size_t n;
    while ((n = fread(chunk + 1, 1, CHUNK, f)) > 0)
        g_wren.write(chunk, (int)n + 1);
    fclose(f);
    g_wren.write_reg(0x30, 0x00);
    g_wren.write_reg(0x40, 0x11);
    bool done = poll_reg(0xAA, 0xFC, "_________ Wren Waiting 0xAA");
    rear_msleep(10);
    zv_gpio_write(109, 0);
    rear_msleep(10);
    zv_gpio_write(109, 1);
    rear_msleep(10);
    return done ? 1 : 0;
}

void InitWren(int rewrite)
{
    power_reset();
    truck_marker();
    if (g_wren.open_if_closed() != 0) {
        printf("\nNo I2c");
        return;
    }
    g_wren.select(0x28);
    // A rewrite uses the NAND copy; otherwise the card's first file wins over the second. If the
    // chosen file is missing or empty, the download is skipped and only the registers below are
    // written.
    const char *file = rewrite ? kNandParam : exists(kSdParam) ? kSdParam : kSdParam2;
    std::string host = board_path(file);
    if (file_size(host) > 0) {
        int done = wren_download(host.c_str());
        if (!rewrite && done == 1) {
            safe_file_copy(host.c_str(), board_path(kNandParam).c_str());
            sync();
        }
        // The card's zvBitternp.bin goes only once NAND holds the image.
        if (!rewrite && file == kSdParam && done == 1)
            unlink(host.c_str());
    }
    // Has to follow the download, which ends with a reset of the chip.
    g_wren.write_reg(0xA4, wren_mirror_value(flip() != 0, g_extcam_for_truck));
    g_wren.write_reg(0xAD, tint_value());
    g_wren.write_reg(0x40, 0x11);
}

void RearCam_ISPCheck(void)
{
    memset(RearCam_Version, 0, sizeof(RearCam_Version));
    RearCam_Version[0] = 'W';
    RearCam_Version[1] = 'R';
    RearCam_Version[3] = '.';
    if (!read_version(&RearCam_Version[2], &RearCam_Version[4])) {
        printf("Trying ISP Flash Rewriting!!!\n");
        // The version is not read again afterwards, so the text stays WR0.0 for this run.
        InitWren(1);
    }
    brightness_and_mirror();
}

void WrenRestart(void)
{
    if (!g_wren.is_open())
        return;
    zv_gpio_write(62, 1);
    zv_gpio_write(70, 0);
    zv_gpio_write(109, 0);
    rear_msleep(10);
    zv_gpio_write(109, 1);
    rear_msleep(10);
    if (flip())
        g_wren.write_reg(0xAC, 0x01);
    g_wren.write_reg(0xAD, tint_value());
    g_wren.write_reg(0x40, 0x11);
    char a, b;
    // The characters are discarded; what remains is the log and a wait of up to 2 s for the chip
    // to report a version before the settings are sent.
    read_version(&a, &b);
    brightness_and_mirror();
}

void WrenSetMirror(int mirror)
{
    if (!g_wren.is_open())
        return;
    int v = wren_mirror_value(mirror, g_extcam_for_truck);
    printf("______________ Curlew Rear Mirror = %d\n", v);
    param_cmd(0x04, v, true);
}

void WrenSetBrightness(int br)
{
    if (!g_wren.is_open())
        return;
    printf("______________ Curlew Rear BR = %d\n", br);
    param_cmd(0x41, br, true);
}

void WrenSetIr(int mode)
{
    if (!g_wren.is_open())
        return;
    static const char *const kLog[] = {"______________ Curlew IR   off ", "______________ Curlew IR   on ",
                                       "______________ Curlew IR   auto"};
    // Mode 0 (off) sends 1, mode 1 (on) sends 2 and mode 2 (auto) sends 0. Any other mode sends
    // the command without writing the value register.
    static const int kValue[] = {1, 2, 0};
    bool known = mode >= 0 && mode <= 2;
    if (known)
        printf("%s\n", kLog[mode]);
    param_cmd(0x34, known ? kValue[mode] : 0, known);
}
