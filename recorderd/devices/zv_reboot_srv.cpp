// The controlled reboots: the restart itself, the reboot of the modules, the
// reboot that reports an error code and the reboot that ends a firmware
// upload.
#include "zv_power.h"
#include "zv_reboot.h"
#include "zv_wifi.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "gui_msg.h"
#include "jx_utils.h"
#include "sys_mon.h"
#include "top_ctrl_thr.h"
#include "zv_config.h"
#include "zv_drv_info.h"

#include "platform/board_path.h"
#include "platform/power.h"

#include <cstdio>
#include <string>

std::atomic<int> reboot_in_progress{0};
std::atomic<int> fw_reboot_count{0};

void umount_nand_and_reboot(tarnel_t *ctx)
{
    zv_wifi_request_stop();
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
    // The Wi-Fi thread must not bring the access point back after AV_Off.
    zv_wifi_request_stop();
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

namespace {

// E r r 1 and E r r 2 for the two streams that did not come up, E r r 3 for
// the rest.
int error_indicator(int errcode)
{
    if (errcode == 1)
        return 23;
    return (errcode == 2 || errcode == 1024) ? 24 : 25;
}

} // namespace

int RebootSrv(int errcode, int notify)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    zv_wifi_request_stop();
    if (ctx)
        ctx->power_down = 1;
    printf("gRebootSrv errcode=0x%x\n", errcode);
    event_block_count = 600;
    sysmon_lock_event(0xC80, 0);
    if (ctx)
        set_indicate_mode(ctx, error_indicator(errcode));
    WdtKeepAliveIfOpen();
    ZV_Log_WriteFile((unsigned)errcode, nullptr);
    if (ctx)
        AudioVoice(ctx, 37);
    WaitForEventMotion(0);
    cbbapp_send_cmd_event(0x20000, 0);
    ZV_Flash_FlushMemdata();
    if (notify == 1) {
        int32_t code = errcode;
        Gui_SendMsg(GUI_ZV_SYSEM_ERROR, &code, sizeof(code), GUI_ACK_NO);
    }
    for (int ms : {2000, 2000, 3000, 3000}) {
        power_sleep(ms);
        WdtKeepAliveIfOpen();
    }
    umount_nand_and_reboot(ctx);
    return 0;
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
    if (ctx && ctx->p_sys_config) {
        // A copy: a phone's save may replace the record while it is written
        // out, and the card's write must not hold up the record's readers.
        const CONFIG_DATA copy = zv_settings_read(*ctx->p_sys_config);
        WriteConfigToSD(&copy);
    }
    WdtKeepAliveIfOpen();
    power_sleep(10000);
    umount_nand_and_reboot(ctx);
    return x;
}
