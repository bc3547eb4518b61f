/*
 * Groups the direct hardware steps of the start-up, nearly all of them plain sequences of register
 * or GPIO calls whose results are not checked. The rear-camera reading is the exception: it keeps
 * a driver failure apart from a real level, and IsRearCamAbsent folds the two together for callers
 * that need a yes or no.
 */
#include "cbb_board.h"

#include "cbb_globals.h"
#include "devices.h"
#include "zvgpio_client.h"
#include "gui_msg.h"
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "gui_notify.h"
#include "marlo_drv.h"
#include "devmgr_api.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_info_svc.h"
#include "sysenv.h"
#include "va_groups.h"
#include "zv_drv_info.h"
#include "zv_formatfree.h"

#include "platform/i2c.h"

#include <cstdio>
#include <initializer_list>
#include <unistd.h>

void zv_gpio_poweron(void)
{
    static const unsigned pads[] = {0x4814092C, 0x48140B94, 0x48140B8C, 0x48140B38, 0x48140B78, 0x48140B34,
                                    0x48140B30, 0x48140B2C, 0x48140B64, 0x48140B68, 0x48140B88};
    for (unsigned pad : pads)
        zv_reg_write8(pad, 0x80);
    zv_reg_write8(0x48140BC4, 0x01);
    // The processor's documented unlock values for its register locks.
    zv_gpio_write32(0x481C5040, 0x1EDA4C3D);
    static const unsigned unlock[] = {0x2FF1AC2B, 0xF757FDC0, 0xE2BC3A6D, 0x1EBF131D, 0x6F361E05};
    // Value i goes to the register 4 * i bytes above the first, so the fifth lands at 0x48140070;
    // reordering the table would send values to the wrong registers.
    for (unsigned i = 0; i < 5; ++i)
        zv_gpio_write32(0x48140060 + 4 * i, unlock[i]);
    printf("[zv_gpio_poweron]\n");
    zv_gpio_write(114, 1);
    zv_gpio_write(118, 1);
    zv_gpio_write(116, 1);
}

// Blocks the caller for the 20 ms and leaves the pin low whatever its level was before.
static void gpio_pulse(int pin)
{
    zv_gpio_write(pin, 1);
    jx_msleep(20);
    zv_gpio_write(pin, 0);
}

int gpio_reset_sequence(void)
{
    for (int pin : {94, 84, 83, 82})
        zv_gpio_write(pin, 0);
    gpio_pulse(81);
    int v = 0;
    for (int pin : {117, 108, 78, 77})
        v = zv_gpio_read(pin);
    return v;
}

void gpio82_pulse(void) { gpio_pulse(82); }

void gpio81_pulse(void) { gpio_pulse(81); }

int rear_cam_absent_read(void)
{
    // Model 13 answers without touching pin 115, so it cannot report a driver failure.
    if (g_ModelName == 13)
        return 1;
    int level = 0;
    return zv_gpio_read_checked(115, &level) == 0 ? (level != 0 ? 1 : 0) : -1;
}

int IsRearCamAbsent(void) { return rear_cam_absent_read() != 0 ? 1 : 0; }

int SendGuiTP2825Data(void)
{
    TP2825_VIDEO_DATA d;
    for (int i = 0; i < 5; ++i)
        d.reg[i] = ReadTP2825(16 + i);
    return Gui_SendMsg(GUI_ZV_READ_TP2825_DATA, &d, sizeof(d), 1);
}

// Both halves are unsigned, so a set top bit in low does not spread upward: low 0xFFFFFFFF with
// high 1 gives 0x1FFFFFFFF.
int64_t MakeInt64(uint32_t low, uint32_t high) { return (int64_t)(((uint64_t)high << 32) | low); }

int i2c_write_reg8(int fd, int reg, int value)
{
    // The register number goes first and the value second, in one write. Each keeps its low 8
    // bits, so 0x1FF is sent as 0xFF.
    unsigned char b[2] = {(unsigned char)reg, (unsigned char)value};
    return plat_i2c_write(fd, b, sizeof(b));
}
