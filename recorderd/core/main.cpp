// recorderd: the central daemon of the dash camera. main brings the board and
// every module up in a fixed order, releases the tasks, then idles until the
// quit flag is raised and tears everything down.
#include "cbb_context.h"
#include "cbb_factory.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_mgr.h"
#include "cbb_startfiles.h"
#include "cbb_startup.h"
#include "cbb_board.h"
#include "cbb_wdt.h"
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
#include "zv_model.h"
#include "zv_sidefiles.h"

#include "platform/board_path.h"
#include "platform/plat_init.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

[[noreturn]] void reboot_and_exit(void)
{
    // The command returns before the board goes down, so the process waits here; the exit is
    // reached if no reboot comes within ten seconds.
    jxtr_system("reboot");
    sleep(10);
    exit(1);
}

// Steps 5 to 29: device context, identity, settings, cards, Wi-Fi, rear
// camera. False when start-up must go to the clean-up.
bool bring_up_board(tarnel_t *&dev, int &format_flag)
{
    CBB_LOG("context_init \n\n");
    // dev is a reference to main's pointer, so when a later step fails, the clean-up in main still
    // gets the context built here.
    dev = top_ctrl_context_init();
    g_p_tarnel_cntxt = dev;
    if (!dev) {
        printf("p_ctxt malloc error");
        return false;
    }
    CONFIG_DATA *cfg = dev->p_sys_config;
    zv_gpio_poweron();
    cbb_apply_boot_args();
    DetectModelName();
    getOsdModelName();
    CBB_LOG("g_onGpsFunc(%d)\n", g_onGpsFunc.load());
    beFirmeware();
    storage_select_fs();
    zv_gpio_read(108);
    zv_gpio_write(107, 0);
    LoadVoltCorrFromNand();
    // Handed back to main as well, because the start-up prompt later depends on it.
    format_flag = jxtr_get_formatflag();
    storage_apply_format_flag(format_flag);
    if (jx_indicate_init(dev) != 0)
        return false;
    printf("[jx_keyscan_init]\n");
    if (jx_keyscan_init(dev) != 0)
        return false;
    zv_check_wifi_erase();
    bool applied = false;
    // The settings are read from NAND in any case, but applied this early just when g_req_format
    // is not zero. applied remembers it for the path without a card further down.
    if (LoadConfigFromNand(cfg) == 0 && g_req_format != 0) {
        apply_config_data(cfg);
        applied = true;
    }
    cbb_set_voice_word(dev);
    // Values above 3 are not passed on at this point; the volume is set again once the final
    // settings are in place.
    if (cfg->aud_output_vol <= 3)
        jxtr_SetAudioOutVolume((int)cfg->aud_output_vol, g_ModelName);
    check_sdcard(g_cbb_ctx);
    if (!g_HWLcdFunc)
        cbb_voltage_wait(dev);
    zv_check_config_erase(dev);
    setExtLedModel();
    // State 1 is the value that rules out reading from the card throughout this function. The
    // second mount point is checked when the first check leaves the state at 0.
    if (g_sdcard_state != 1) {
        CBB_LOG("Disk_ckeck(/mnt/mmc)\n\n");
        Disk_ckeck("/mnt/mmc");
        if (g_sdcard_state == 0) {
            CBB_LOG("Disk_ckeck(/mnt/mmc2)\n\n");
            Disk_ckeck("/mnt/mmc2");
        }
    }
    DetectNewLcdFor4inchModel(0);
    cbb_lcd_boot_arg();
    setOsdModelName();
    onGPS_UpdateDB(0);
    EraseModelFromNand(0);
    LoadForcedModelFrom_SDandNand(0);
    zv_gpio_write(95, 1);
    LoadSerialNumber();
    CopyNandListsToSD();
    DeleteNandListsOnRequest();
    LoadNandLists();
    // With a card the settings are loaded again, even if those from NAND were applied above.
    // Without one the NAND settings stand and are applied now, unless that has already happened.
    if (g_sdcard_state != 1)
        load_config_data(cfg, 1);
    else if (!applied)
        apply_config_data(cfg);
    // Started after the settings are final. A failure here ends the start-up, unlike most of the
    // steps around it, whose results are not looked at.
    if (ConfigSave_thread_start(dev) != 0)
        return false;
    cbb_format_free_setup(dev);
    if (g_HWWifiFunc)
        cbb_wifi_ap_setup(dev, cfg);
    if (g_HWRearFunc_Wren)
        InitWren(0);
    jxtr_SetAudioInVolume((int)cfg->aud_input_vol);
    jxtr_SetAudioOutVolume((int)cfg->aud_output_vol, g_ModelName);
    if (g_sdcard_state != 1) {
        Load_AutoFormatFromSDcard();
        EraseManualFromNand();
        LoadManualFromSDandSaveToNand();
        LoadVoicePackFromSD();
    }
    beTestProgram();
    zv_gpio_write(95, 0);
    if (g_sdcard_state != 1)
        load_debug_file(cfg);
    SDCardRemoveCheck(1);
    printf("g_sdcard_state=%d\n", g_sdcard_state.load());
    noop_init();
    AdasThrInit();
    cbb_rear_camera_detect();
    cbb_tp2825_wait();
    return true;
}

// Steps 31 to 35: watchdog, start-up prompt, tasks.
void arm_and_create_tasks(CbbContext *ctx, tarnel_t *dev, int format_flag)
{
    // Opens and thereby arms the watchdog if nothing has done so yet. From here on a keep-alive
    // has to come within 20 seconds, which is why the calls below stand between the steps that may
    // take long.
    WdtSetTimeOut(WDT_TIMEOUT_S);
    WdtKeepAlive();
    printf("g_rearcam_det=%d !!\n", g_rearcam_det.load());
    WdtKeepAlive();
    cbb_set_voice_word(dev);
    LoadPreviewModeFrom_Nand(0);
    LoadVoltCorrFromSD();
    cbb_startup_sound(dev, format_flag, g_VoltCorrReq);
    if (g_ModelName != 13) {
        // These start values must be in place before the tasks are created. 0xFFFF in gps_speed
        // means no speed yet, whereas 0 would read as a standing car.
        dev->gps_power_off = gps_init_stub();
        dev->gps_signal_valid = 0xFFFF;
        dev->gps_speed = 0xFFFF;
        dev->obd_connected = 1;
        dev->obd_error = 0;
        // On an OBD model the enable flag and pin 112 are both 0, otherwise both are 1; they have
        // to stay in step.
        dev->gps_enable = g_obd_model ? 0 : 1;
        zv_gpio_write(112, g_obd_model ? 0 : 1);
    }
    FcmdRefer_Reset();
    LoadFcmdReferFromNand();
    WdtKeepAlive();
    CBB_LOG("Cbb_CreateTask \n\n");
    // The result is not needed: a thread that cannot be created raises the quit flag itself.
    Cbb_CreateTask(ctx);
    WdtKeepAlive();
    zv_gpio_write(95, 1);
    cbb_disk_format_requests(dev);
}

// Steps 39 to 42: the sensor and supervision threads, the Wi-Fi programs.
bool start_programs(tarnel_t *dev)
{
    // The second call is skipped when the first fails, and false sends main straight to the
    // clean-up.
    if (cbb_position_sources(dev) != 0 || cbb_drive_info(dev) != 0)
        return false;
    onGPS_thread_init(dev);
    printf("[top_ctrl_thread_init]\n");
    if (top_ctrl_thread_init(dev) != 0)
        return false;
    if (g_HWWifiFunc) {
        std::string cmd = cbb_zntserver_command();
        jxtr_system(cmd.c_str());
        // The recorder goes on without its access point.
        if (zv_wifi_init(dev) != 0)
            CBB_LOG("Wi-Fi thread not started: no access point this run\n");
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before anything that uses the board; without it the process ends at once.
    if (plat_init("recorderd") != 0)
        return 1;
    // Line buffering makes each log line appear when it ends, even if the output goes to a pipe or
    // a file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    CBB_LOG("Run Car Black Box Main !! (tick_time: %u ms)\r\n\n", get_tickTime());
    jxtr_system("sync");
    zv_gpio_write(95, 0);
    zv_gpio_write(118, 1);
    cbb_dc_check();
    CbbContext *ctx = CbbContext_New();
    if (!ctx) {
        CBB_LOG("error - Not enought memory to create sysemt env !!\r\n\n");
        reboot_and_exit();
    }
    // Zero or more means that the options ended the run, and the value becomes the exit status. A
    // negative value means that the start-up goes on.
    int status = cbb_parse_options(ctx, argc, argv);
    if (status >= 0) {
        CbbContext_Free(ctx);
        return status;
    }
    // Published before the board comes up because the card check there reads the global.
    g_cbb_ctx = ctx;
    g_p_tarnel_cntxt = nullptr;
    tarnel_t *dev = nullptr;
    int format_flag = -1;
    if (!bring_up_board(dev, format_flag)) {
        // No manager has been initialised yet, so the clean-up gets a null context and just the
        // device part, which may be null too.
        cbb_cleanup(nullptr, dev);
        return 0;
    }
    // Has to succeed before the tasks are created from the same context.
    if (CbbMgr_Init(ctx) < 0) {
        CBB_LOG("Fail System Evn \n\n");
        reboot_and_exit();
    }
    arm_and_create_tasks(ctx, dev, format_flag);
    CBB_LOG("CbbMgr_Start \n\n");
    System_Init(ctx);
    cbb_start_platescan();
    CBB_LOG("Car Black Box Main start !! (tick_time: %u ms)\r\n\n", get_tickTime());
    WdtKeepAlive();
    // Runs with the watchdog armed, so it has to finish within the time-out or keep the watchdog
    // alive itself.
    RunFactoryTest(dev);
    WdtKeepAlive();
    // Main stays in this wait for the whole run. If the programs did not start, the wait is
    // skipped and the teardown follows directly.
    if (start_programs(dev))
        CbbMgr_StopWait(ctx);
    cbb_cleanup(ctx, dev);
    // Cleared before the context is freed, so that the global never points to freed memory.
    g_cbb_ctx = nullptr;
    CbbContext_Free(ctx);
    return 0;
}
