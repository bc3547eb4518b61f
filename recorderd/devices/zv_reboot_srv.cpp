// The controlled reboots: the restart itself, the reboot of the modules and
// the reboot that ends a firmware upload.
#include "zv_power.h"
#include "zv_reboot.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "jx_utils.h"
#include "sys_mon.h"
#include "top_ctrl_thr.h"
#include "zv_config.h"
#include "zv_drv_info.h"

#include "platform/board_path.h"
#include "platform/power.h"

#include <cstdio>
#include <string>

void umount_nand_and_reboot(tarnel_t *ctx)
{
    reboot_in_progress = 1;
    if (ctx) {
        ctx->power_down = 1;
        ctx->shutdown = 1;
        ctx->restart_pending = 1;
    }
    WdtKeepAliveIfOpen();
    AV_Off();
    jxtr_system(("umount " + board_arg("/mnt/nand")).c_str());
    power_sleep(50);
    for (int i = 0; i < 3; ++i) {
        plat_reboot("umount_nand_and_reboot");
        if (i == 0)
            printf(" reboot(RB_AUTOBOOT)\n");
        power_sleep(1000);
    }
}

void ToReboot(void)
{
    CBB_LOG("called\n");
    tarnel_t *ctx = g_p_tarnel_cntxt;
    sysmon_lock_event(0xC80, 0);
    AV_Off();
    WdtKeepAliveIfOpen();
    gui_notify_powerdown();
    ZV_Flash_FlushMemdata();
    WaitForEventMotion(0);
    if (ctx)
        ctx->power_down = 1;
    cbbapp_send_cmd_event(0x20000, 0);
    WdtKeepAliveIfOpen();
    power_sleep(3000);
    WdtKeepAliveIfOpen();
    power_sleep(3000);
    umount_nand_and_reboot(ctx);
}

int Update_reboot(int x)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (!g_HWWifiFunc || fw_reboot_count == 0)
        return x;
    if (--fw_reboot_count != 1)
        return x;
    power_sleep(2000);
    WdtKeepAliveIfOpen();
    sysmon_lock_event(0xC80, 0);
    if (ctx)
        ctx->power_down = 1;
    ZV_Flash_FlushMemdata();
    if (ctx)
        AudioVoice(ctx, 28);
    printf("%s(%d)::[Firmware Update] start!\n\n", "Update_reboot", __LINE__);
    cbbapp_send_cmd_event(0x20000, 0);
    if (ctx && ctx->p_sys_config)
        WriteConfigToSD(ctx->p_sys_config);
    WdtKeepAliveIfOpen();
    power_sleep(10000);
    umount_nand_and_reboot(ctx);
    return x;
}
