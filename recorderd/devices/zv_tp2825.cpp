/*
 * Brings up the rear camera's video decoder over I2C and tunes its picture. InitTP2825() comes
 * first: it pulses the pins, opens the shared handle g_dec, waits for a signal, loads the register
 * tables for the format found, then sets the contrast and waits for the lock. The picture and
 * diagnostic calls use the same handle and give up while it is closed. Their register reads go
 * through rd(), where a failure looks like 0, so a failed read never shows a status bit as set.
 */
#include "zv_tp2825.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "zv_config.h"

#include "platform/i2c.h"

#include <cstdio>

std::atomic<int> g_tp2825_table_a{1};
std::atomic<int> g_tp2825_fullhd{0};

namespace {

RearI2c g_dec;

// Register and value alternate in these tables, and 0xFF in the register place ends them. Each
// table needs that last byte, and none can address register 0xFF.
const uint8_t kBase[] = {0x40, 0x00, 0x07, 0xC0, 0x0B, 0xC0, 0x39, 0x04, 0x4D, 0x03,
                         0x4E, 0x03, 0xC8, 0x21, 0x7E, 0x01, 0xB9, 0x01, 0xFF};
const uint8_t kFullHd[] = {0x02, 0xC8, 0x15, 0x03, 0x16, 0xD3, 0x17, 0x80, 0x18,
                           0x29, 0x19, 0x38, 0x1A, 0x47, 0x1C, 0x0A, 0x1D, 0x50, 0xFF};
const uint8_t kHd[] = {0x02, 0xCA, 0x15, 0x13, 0x16, 0x16, 0x17, 0x00, 0x18,
                       0x19, 0x19, 0xD0, 0x1A, 0x25, 0x1C, 0x06, 0x1D, 0x72, 0xFF};
const uint8_t kEqA[] = {0x0C, 0x43, 0x0D, 0x10, 0x20, 0x60, 0x26, 0x02, 0x2B, 0x4A, 0x2D, 0x30, 0x2E, 0x70,
                        0x30, 0x48, 0x31, 0xBB, 0x32, 0x2E, 0x33, 0x90, 0x35, 0x05, 0x39, 0x8C, 0xFF};
const uint8_t kEqB[] = {0x0C, 0x53, 0x0D, 0x10, 0x20, 0x60, 0x26, 0x02, 0x2B, 0x70, 0x2D, 0x30, 0x2E, 0x70,
                        0x30, 0x48, 0x31, 0xBB, 0x32, 0x2E, 0x33, 0x90, 0x35, 0x25, 0x39, 0x88, 0xFF};
const int kContrast[] = {0, 32, 64, 96, 127};

// A failed read counts as 0 in the decoder's status logic (no lock, no video).
int rd(int reg)
{
    int v = g_dec.read_reg(reg);
    return v < 0 ? 0 : v;
}

bool no_bus(void)
{
    if (g_dec.is_open())
        return false;
    printf("\nNo I2c");
    return true;
}

void reset_sequence(void)
{
    int v = rd(0x44);
    g_dec.write_reg(0x44, v | 0x40);
    g_dec.write_reg(0x44, v & ~0x40);
    g_dec.write_reg(0x3B, 0x33);
    g_dec.write_reg(0x3B, 0x03);
}

void page_step(void)
{
    // Bit 7 of register 0x06 is set once on each of pages 0 to 3. Register 0x40 holds the page, so
    // its old value is put back for the accesses that follow.
    int saved = rd(0x40);
    for (int page = 0; page < 4; ++page) {
        g_dec.write_reg(0x40, page);
        g_dec.write_reg(0x06, rd(0x06) | 0x80);
    }
    g_dec.write_reg(0x40, saved);
}

void set_4e_bit2(void) { g_dec.write_reg(0x4E, rd(0x4E) | 0x04); }

// Detection: up to 25 tries, 500 ms apart. Returns the tries that did not end it.
int detect(void)
{
    int misses = 0;
    // With no camera the loop waits 12.5 s in all (25 times 500 ms), so the watchdog is fed on
    // every miss. A failed status read gives 0, lacks bit 2 and counts as a miss.
    for (int i = 0; i < 25; ++i) {
        rear_msleep(500);
        int status = rd(0x01), fmt = rd(0x03);
        if (!(status & 0x80) && (status & 0x04) && (fmt & 7) != 7)
            break;
        ++misses;
        WdtKeepAliveIfOpen();
    }
    return misses;
}

void setup_full_hd(void)
{
    // The model number is changed for the whole program, so later checks see 30.
    if (g_ModelName == 22)
        g_ModelName = 30;
    g_rear_fullhd = 1;
    g_tp2825_fullhd = 1;
    CBB_LOG_AS("InitTP2825", "fullhd =%d ModelName(%d)\n", 1, g_ModelName.load());
    WriteTP2825Table(g_dec, kBase);
    reset_sequence();
    WriteTP2825Table(g_dec, kFullHd);
    WriteTP2825Table(g_dec, kEqA);
    page_step();
}

void setup_hd(void)
{
    CBB_LOG_AS("InitTP2825", "fullhd =%d ModelName(%d)\n", 0, g_ModelName.load());
    WriteTP2825Table(g_dec, kBase);
    reset_sequence();
    WriteTP2825Table(g_dec, kHd);
    rear_msleep(1);
    int cvstd2 = rd(0x03) & 7;
    printf("_____________________ CVSTD %04x\n", cvstd2);
    if (cvstd2 == 4)
        g_tp2825_table_a = 0;
    if (cvstd2 == 4 || !g_tp2825_table_a) {
        set_4e_bit2();
        WriteTP2825Table(g_dec, kEqB);
    } else {
        WriteTP2825Table(g_dec, kEqA);
    }
    page_step();
    int r4e = rd(0x4E);
    // Bits 5 and 4 become 01 and the rest stays. If the register reads back as written, the base
    // table's 0x03 became 0x07 with bit 2 and ends as 0x17.
    if (r4e & 0x04)
        g_dec.write_reg(0x4E, (r4e & ~0x30) | 0x10);
}

// The lock needs bits 6 and 5 together. Twelve reads 250 ms apart give it 3 s; the loss bit ends
// the wait at once, and in both cases g_tp2825_locked stays 0.
void lock_wait(void)
{
    g_tp2825_locked = 0;
    int reads = 0;
    for (; reads < 12; ++reads) {
        int status = rd(0x01);
        if (status & 0x80) {
            CBB_LOG_AS("InitTP2825", "FLAG_LOSS !! ==> error\n");
            return;
        }
        if ((status & 0x60) == 0x60) {
            CBB_LOG_AS("InitTP2825", "FLAG_LOCKED ==> OK !!!\n");
            g_tp2825_locked = 1;
            break;
        }
        rear_msleep(250);
    }
    CBB_LOG_AS("InitTP2825", "ii=%dms g_tp2825_locked=%d retry_count=%d cvstd=0x%x\n", 250 * reads, g_tp2825_locked.load(), 1,
            rd(0x03) & 7);
}

void dump_all(void)
{
    for (int r = 0; r < 256; ++r)
        rd(r);
}

} // namespace

int i2c_read_reg8(int fd, int reg)
{
    unsigned char r = (unsigned char)reg, v = 0;
    // The register number is written first, then one byte is read back. The byte is unsigned, so a
    // valid 0xFF returns 255 and cannot be mistaken for -1.
    if (plat_i2c_write(fd, &r, 1) != 1 || plat_i2c_read(fd, &v, 1) != 1) {
        printf("[i2c_read_reg8] reg 0x%02x: read failed\n", reg & 0xFF);
        return -1;
    }
    return v;
}

void WriteTP2825Table(RearI2c &dev, const uint8_t *table)
{
    for (; table[0] != 0xFF; table += 2)
        dev.write_reg(table[0], table[1]);
}

void InitTP2825(void)
{
    g_tp2825_locked = 0;
    zv_gpio_write(80, 1);
    zv_gpio_write(82, 0);
    rear_msleep(10);
    zv_gpio_write(82, 1);
    rear_msleep(10);
    if (g_dec.open_if_closed() != 0) {
        printf("\nNo I2c");
        return;
    }
    g_dec.select(0x44);
    unsigned chip = ((unsigned)rd(0xFF) * 256 + ((unsigned)rd(0xFD) & 7)) & 0xFFFF;
    rear_msleep(100);
    int misses = detect();
    rear_msleep(100);
    int status = rd(0x01), fmt = rd(0x03);
    int cvstd = fmt & 7;
    printf("[%d]_____________________ detection chip %04x data1=0x%x data2=0x%x CVSTD=%d\n", misses, chip, status,
           fmt, cvstd);
    // The set-up runs even when detect() gave up after 25 misses; a format other than 3, a failed
    // read included, takes the HD tables.
    if (cvstd == 3)
        setup_full_hd();
    else
        setup_hd();
    tarnel_t *ctx = g_p_tarnel_cntxt;
    SetContrastTP2825(ctx && ctx->p_sys_config ? zv_settings_read(ctx->p_sys_config->vid_brightness_R) : 2);
    lock_wait();
}

void SetContrastTP2825(unsigned index)
{
    int v = index < 5 ? kContrast[index] : 64;
    printf("%s val(%d) data=%d\n", __func__, (int)(index + 1), v);
    if (no_bus())
        return;
    g_dec.write_reg(0x11, v);
    rd(0x11);
}

int ReadTP2825(int reg)
{
    if (no_bus())
        return 0;
    return rd(reg);
}

void tp2825_close(void) { g_dec.close(); }

void SetBrightTP2825(int arg)
{
    static const int kBright[] = {0xC1, 0xE0, 0x00, 0x1F};
    if (no_bus())
        return;
    int v = arg >= 0 && arg < 4 ? kBright[arg] : 0x3E;
    g_dec.write_reg(0x10, v);
    printf("%s data=%d\n", __func__, v);
    dump_all();
}

namespace {
// Each ring repeats its first value at the end, so the step after the last needs no wrap-around.
// In the brightness ring 0x3E gives 0xE0 and 0xC1 gives 0x00; a value not in the ring gives other.
// Stopping at n - 1 keeps ring[i + 1] inside the array.
int next_in_ring(int cur, const int *ring, int n, int other)
{
    for (int i = 0; i < n - 1; ++i)
        if (ring[i] == cur)
            return ring[i + 1];
    return other;
}
} // namespace

void BrightTP2825(void)
{
    static const int kRing[] = {0x00, 0x1F, 0x3E, 0xE0, 0xC1, 0x00};
    if (no_bus())
        return;
    // The current value comes from the decoder itself, so a failed read counts as 0x00 and steps
    // to 0x1F.
    int v = next_in_ring(rd(0x10), kRing, 6, 0x00);
    g_dec.write_reg(0x10, v);
    printf("%s data=%d\n", __func__, v);
    rd(0x10);
    dump_all();
}

void ContrastTP2825(void)
{
    static const int kRing[] = {0x40, 0x20, 0x00, 0x7F, 0x60, 0x40};
    if (no_bus())
        return;
    int v = next_in_ring(rd(0x11), kRing, 6, 0x40);
    g_dec.write_reg(0x11, v);
    printf("%s data=%d\n", __func__, v);
    rd(0x11);
    dump_all();
}

void DumpTP2825Registers(void)
{
    if (no_bus())
        return;
    for (int r = 0; r < 256; ++r)
        printf("0x%02X = 0x%02X\n", r, rd(r));
}

// Polls up to 60 times, 200 ms apart, so 12 s without a lock. It returns the last format read
// while video was present but not locked, and a loss in between keeps the earlier value. seen only
// limits the printed lines.
int DetectTP2825Format(void)
{
    if (no_bus())
        return 0;
    int cvstd = 0, i = 0;
    bool seen = false;
    for (; i < 60; ++i) {
        int status = rd(0x01);
        if (status & 0x80) {
            seen = false;
        } else if ((status & 0x60) == 0x60) {
            printf("video locked \r");
            printf("(%d)VIDEO_LOCKED !----------\n", i);
            break;
        } else {
            if (!seen)
                printf("video in \r");
            seen = true;
            cvstd = rd(0x03) & 7;
            printf("(%d) video format %2x detected status(%x)\r\n", i, cvstd, status);
        }
        rear_msleep(200);
    }
    printf("(%d)return cvstd(%d) !----------\n", i, cvstd);
    return cvstd;
}
