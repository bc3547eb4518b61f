/*
 * Runs the self-test of a unit and, once started, does not return to the normal start-up.
 * FactoryTestChecks tries clock, card, acceleration sensor, rear camera and key in that order and
 * stops at the first failure by returning the name of a sound. RunFactoryTest gives that name to
 * halt_with, which repeats it without end; a null result leads to the closing sound and an idle
 * loop. The camera and key waits have no time limit.
 */
#include "cbb_factory.h"

#include "cbb_globals.h"
#include "devices.h"
#include "jx_utils.h"
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "gui_msg.h"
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
#include "zv_config.h"
#include "zv_sidefiles.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void halt_with(const char *sound)
{
    AV_Off();
    for (;;) {
        PlayTestVoice(sound);
        sleep(4);
    }
}

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

const char *check_gsensor(tarnel_t *dev)
{
    GSensorSample *s = dev->p_gsensor_data;
    // A temperature of -1 lies outside 5 to 88, so a read that stores nothing fails the check. The
    // axes alone would not show it, as -1 is a valid value there.
    s->x = s->y = s->z = s->temp = -1;
    get_gsensor_data(dev);
    printf("get_gsensor_data\n");
    if (!in_range(s->temp, 5, 88) || !in_range(s->x, -256, 256) || !in_range(s->y, -256, 256) ||
        !in_range(s->z, -256, 256))
        return "T_gSensorErr.wav";
    printf("x y z T %d %d %d %d \n", s->x, s->y, s->z, s->temp);
    return nullptr;
}

void wait_rear_camera(void)
{
    if (!g_rearcam_det)
        return;
    // The state must change outside this loop. State 0 plays the error sound and waits 4.5 seconds
    // in total; other values except 1 are polled silently every half second.
    while (system_rearcam_connect != 1) {
        if (system_rearcam_connect == 0) {
            PlayTestVoice("T_rearErr.wav");
            printf("T_rearErr.wav\n");
            sleep(4);
        }
        usleep(500000);
    }
}

void wait_left_key(void)
{
    // The pin reads 0 while the key is pressed. The prompt plays on polls 0, 60, 120 and so on,
    // with 60 * 30 ms = 1.8 s of sleep between them.
    for (int poll = 0; zv_gpio_read(102) != 0; ++poll) {
        if (poll % 60 == 0)
            PlayTestVoice("T_pressLKey.wav");
        usleep(30000);
    }
}

} // namespace

void PlayTestVoice(const char *name) { wave_file_play((std::string("../") + name).c_str()); }

const char *FactoryTestChecks(tarnel_t *dev)
{
    printf("g_testMode Start !!\n");
    CONFIG_DATA *cfg = dev->p_sys_config;
    {
        // The block ends the lock before the volume calls below, so it covers just the two stored
        // fields.
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        cfg->aud_input_vol = cfg->aud_output_vol = 3;
    }
    jxtr_SetAudioInVolume(3);
    jxtr_SetAudioOutVolume(3, g_ModelName);
    zv_gpio_write(106, 1);
    zv_gpio_write(107, 1);
    jx_led1_onoff(1);
    jx_led2_onoff(1);
    PlayTestVoice("T_start.wav");
    jxtr_system("sync");
    zv_gpio_write(95, 0);
    if (hwclockGet(dev) != 0) {
        printf("RTC NG!!\n");
        return "T_rtcErr.wav";
    }
    printf("RTC OK!!\n");
    // Only state 2 fails here; any other state goes on to testuSDCard.
    if (g_sdcard_state == 2) {
        printf("uSD Card1 NG!!\n");
        return "T_uSDErr.wav";
    }
    printf("uSD Card1 OK!!\n");
    if (testuSDCard() != 0) {
        printf("uSD Card2 NG!!\n");
        return "T_uSDErr.wav";
    }
    printf("uSD Card2 OK!!\n");
    if (const char *fail = check_gsensor(dev))
        return fail;
    wait_rear_camera();
    wait_left_key();
    return nullptr;
}

void RunFactoryTest(tarnel_t *dev)
{
    // A normal start leaves here; past this line both outcomes end in an endless loop.
    if (!g_testMode || !dev)
        return;
    if (const char *fail = FactoryTestChecks(dev))
        halt_with(fail);
    sleep(1);
    PlayTestVoice("T_end.wav");
    zv_gpio_write(106, 0);
    zv_gpio_write(107, 0);
    jx_led1_onoff(0);
    jx_led2_onoff(0);
    usleep(500000);
    AV_Off();
    jxtr_system("sync");
    for (;;) {
        zv_gpio_write(95, 0);
        sleep(1);
    }
}
