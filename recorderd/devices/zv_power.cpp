#include "zv_power.h"

#include "cbb_globals.h"
#include "cbb_wdt.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "sys_mon.h"

#include "platform/status.h"

#include <cstdio>

LowPowerState g_low_power;
std::atomic<int> g_low_power_flag{0};

namespace {

void send_system_state(int32_t state)
{
    Gui_SendMsg(GUI_ZV_SYSTEM_STATE, &state, sizeof(state), 1);
    Zntserver_SendMsgIfWifi(3, &state, sizeof(state), 1);
}

void enter_low_power(tarnel_t *ctx)
{
    printf("[LowPowerCheck] 10sec After~~~~~\n");
    sysmon_lock_event(0xC80, 0);
    ctx->power_down = 1;
    g_low_power_flag = 1;
    rec_status_refresh(ctx, 0, 0, 0, 1);
    WdtSleepMs(500);
    AudioVoice(ctx, 36);
    set_indicate_mode(ctx, 29);
    WdtSleepMs(500);
    send_system_state(6);
}

} // namespace

void low_power_reset(void)
{
    g_low_power = LowPowerState();
    g_low_power_flag = 0;
}

int LowPowerCheck(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (g_ModelName == 13 || !ctx)
        return 1;
    LowPowerState &s = g_low_power;
    int v = ctx->adc_value;
    int shown = v * 2 + (ctx->power_down == 1 ? 1 : 0);
    if (shown != s.shown) {
        s.shown = shown;
        plat_status_publish("supply", "%d.%d V%s", v / 10, v % 10, g_low_power_flag ? ", low power" : "");
    }
    if (v >= 31 && v <= 82) {
        if (s.low_count++ > 190) {
            if (ctx->power_down != 1)
                enter_low_power(ctx);
            s.low_count = 300;
        }
    } else if (v < 100) {
        if (ctx->power_down != 1)
            s.low_count = 0;
        s.recovery_count = 0;
    } else {
        if (ctx->power_down == 1 && ++s.recovery_count > 40) {
            printf("[LowPowerCheck] ToReboot() g_p_tarnel_cntxt->adc_value =%d\n", v);
            ToReboot();
            ctx->power_down = 0;
            g_low_power_flag = 0;
            send_system_state(7);
        }
        s.low_count = 0;
    }
    if (v < 48) {
        printf("LowPower--> DC Unplug adc=%d\n", v);
        return 0;
    }
    return 1;
}
