// The switch-off of cameras and peripherals that every power-down and reboot
// begins with, and the controlled power-down after the DC supply is lost.
#include "zv_power.h"
#include "adas_link.h"
#include "zv_wifi.h"

#include "cbb_globals.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "jx_utils.h"
#include "sys_mon.h"
#include "top_ctrl_thr.h"
#include "zv_drv_info.h"

#include "platform/board_path.h"
#include "platform/power.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void run(const std::string &cmd) { jxtr_system(cmd.c_str()); }

// The second card is unmounted only while g_sdcard_state is 0. The first is tried on every call,
// so a repeated call is expected.
void umount_cards(bool force)
{
    const char *opt = force ? "umount -f " : "umount ";
    run(opt + board_arg("/mnt/mmc") + "\n");
    if (g_sdcard_state == 0)
        run(opt + board_arg("/mnt/mmc2") + "\n");
}

} // namespace

// Turns things off from the user inwards: network services before their interface, the rear
// camera's own pins before GPIO 118. It returns 0 on every path and reports no failed step.
int AV_Off(void)
{
    printf("Before AV off\n");
    if (g_HWWifiFunc) {
        run("killall -2 wis-streamer\n");
        FindProcess("dnsmasq", 1);
        FindProcess("hostapd", 1);
        run("ifconfig wlan0 down");
    }
    SetLcdBackLight(0);
    for (int pin : {112, 113, 114})
        zv_gpio_write(pin, 0);
    RearCamI2C_ISPnone_PowerOff(0);
    zv_gpio_write(118, 0);
    if (g_ModelName == 18 || g_ModelName == 28)
        zv_gpio_write(94, 0);
    SetUart1PinMux(0);
    if (g_HWLcdFunc)
        zv_gpio_write(103, 0);
    printf("CAM off\n");
    WdtKeepAliveIfOpen();
    if (g_HWWifiFunc) {
        // The USB driver is told to stop before GPIO 7 goes low, and usb_host is cleared last so
        // that it matches the unpowered state.
        run("echo S > " + board_arg("/proc/driver/musb_hdrc.0"));
        usleep(30);
        zv_gpio_write(7, 0);
        g_wifi.usb_host = 0; // the dongle is unpowered
    }
    printf("After AV off\n");
    return 0;
}

// Blocks for about 6 s of waits before the first reboot call. A null ctx skips the power_down
// mark, the voice and the indicator, while the storage steps still run. A nonzero cnt skips only
// the locked event.
void PowerOffSrv(tarnel_t *ctx, int cnt)
{
    zv_wifi_request_stop();
    reboot_in_progress = 1;
    if (cnt == 0)
        sysmon_lock_event(0xC80, 0);
    g_key_activity = 1;
    if (ctx)
        ctx->power_down = 1;
    g_idle_flag = 0;
    printf("\n[EVENT]DC unplug!!");
    AV_Off();
    WaitForEventMotion(0);
    plate_no_more_save();
    cbbapp_send_cmd_event(0x20000, 0);
    // Flushed before it is closed, so the last buffered records are kept.
    ZV_Flash_FlushMemdata();
    ZV_Flash_Close();
    if (ctx) {
        AudioVoice(ctx, 26);
        set_indicate_mode(ctx, 8);
    }
    WdtKeepAlive();
    power_sleep(1000);
    sync();
    printf("\n[EVENT]DC unplug.1");
    power_sleep(1000);
    printf("\n[EVENT]DC unplug.2");
    sync();
    power_sleep(1000);
    run("umount " + board_arg("/mnt/nand"));
    // Forced, so files still open on a card do not hold up the power-down. With g_exfat set, a
    // plain unmount follows a second later.
    umount_cards(true);
    jxtr_SetAudioOutVolume(0, g_ModelName);
    printf("\n[EVENT]DC unplug.3");
    power_sleep(1000);
    if (g_exfat)
        umount_cards(false);
    printf("\n[EVENT]DC unplug.4");
    power_sleep(1000);
    zv_gpio_write(95, 0);
    power_sleep(1000);
    printf("reboot 2\n");
    // plat_reboot may return, so it is tried three times, one second apart. If none takes effect,
    // control goes back to the caller.
    for (int i = 0; i < 3; ++i) {
        plat_reboot("PowerOffSrv");
        power_sleep(1000);
    }
}
