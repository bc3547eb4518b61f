/*
 * Takes the daemon from its command line to its helper programs, one start-up step per function,
 * and undoes the work in cbb_cleanup. The steps pass results on through globals and the device
 * record: the boot arguments set g_EventSDSaveFunc for the drive and plate steps, cbb_lcd_boot_arg
 * may change the g_ModelName that the sound and drive steps test, and cbb_rear_camera_detect sets
 * the flag that cbb_tp2825_wait needs. A step that sets such a value has to run before those that
 * read it. cbb_format_free_setup may restart the device instead of letting start-up go on.
 */
#include "cbb_startup.h"
#include "znt_cmd.h"

#include "cbb_board.h"
#include "cbb_bootarg.h"
#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_mgr.h"
#include "cbb_startfiles.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "zvgpio_client.h"
#include "jx_utils.h"
#include "zv_wifi.h"
#include "onGPS_thr.h"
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
#include "zv_fileutil.h"
#include "zv_model.h"
#include "zv_sidefiles.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void restart_device(tarnel_t *dev) { umount_nand_and_reboot(dev); }

CONFIG_DATA *settings(tarnel_t *dev) { return dev ? dev->p_sys_config : nullptr; }

// The target must hold 16 bytes. Longer text is cut to 15 characters, and the zero fill guarantees
// the terminator. strnlen keeps the read within 15 bytes even when the source field has no
// terminator.
void copy15(char *dst, const char *src)
{
    memset(dst, 0, 16);
    memcpy(dst, src, strnlen(src, 15));
}

} // namespace

void Usage(void)
{
    printf("Usage:  [options]\n\nOptions:\n-l   or --level   Level to start interface at (0-4) [0]\n-c  or --config "
           "config file name \n-v  or --version   Print program's version \n-h  or --help    PrInt this "
           "message\n\nLevels available:\n 0 - Start at the beginning [default]\n 1 - Skip the initial remote control "
           "help screen\n 2 - Go directly to the encodedecode demo interface\n 3 - Go directly to the encode demo "
           "interface\n 4 - Go directly to the decode demo interface\n");
}

// Only reaching the end of the options gives -1. Help and a level above 4 end with status 0,
// version and an unknown option with status 1, and options after the one that ended the scan are
// not looked at.
int cbb_parse_options(CbbContext *ctx, int argc, char **argv)
{
    static const struct option longopts[] = {{"level", required_argument, nullptr, 'l'},
                                             {"config", required_argument, nullptr, 'c'},
                                             {"version", no_argument, nullptr, 'v'},
                                             {"help", no_argument, nullptr, 'h'},
                                             {nullptr, 0, nullptr, 0}};
    // getopt's own error messages are silenced because Usage is printed instead. Resetting optind
    // starts the scan at the first argument even if getopt ran before.
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, "l:c:v:h", longopts, nullptr)) != -1) {
        struct stat st;
        switch (c) {
        case 'l': {
            int level = atoi(optarg);
            if (level > 4) {
                Usage();
                return 0;
            }
            ctx->level = level;
            break;
        }
        case 'c':
            // The file is looked up through board_path, but the path is stored as it was typed.
            // The context owns the copy, so the old one is freed first. A file that does not exist
            // is ignored and the earlier path stays.
            if (stat(board_path(optarg).c_str(), &st) == 0) {
                free(ctx->config_path);
                ctx->config_path = strdup(optarg);
            }
            break;
        case 'v':
            printf(" Car Black Box Version is %s \n", "V0.1");
            return 1;
        case 'h':
            Usage();
            return 0;
        default:
            Usage();
            return 1;
        }
    }
    return -1;
}

void cbb_dc_check(void)
{
    // A pin the driver fails to read is no reading: the board runs, so go on.
    int level = 0;
    if (zv_gpio_read_checked(111, &level) != 0) {
        printf("DC input unreadable, going on\n");
        return;
    }
    if (level != 0)
        return;
    printf("DC can't be detected!! Application halt..");
    // The loop below never ends, so the message has to be flushed here or it could stay in the
    // buffer.
    fflush(stdout);
    for (;;) {
        jxtr_system("sync");
        sleep(100);
    }
}

void cbb_apply_boot_args(void)
{
    if (getLangBootArg() != 0)
        g_onGpsFunc = 0;
    // Any slot value other than 1 counts as off.
    g_EventSDSaveFunc = getSlotBootArg() == 1 ? 1 : 0;
    CBB_LOG("g_EventSDSaveFunc(%d)\n", g_EventSDSaveFunc.load());
    g_bootarg_lang = 2;
}

// The word is 2 for a volume of zero and 0 for any other volume. Without a device or settings it
// keeps its old value.
void cbb_set_voice_word(tarnel_t *dev)
{
    CONFIG_DATA *cfg = settings(dev);
    if (cfg)
        dev->voice_off = cfg->aud_output_vol == 0 ? 2 : 0;
}

int cbb_voltage_wait(tarnel_t *dev)
{
    // The loop tests adc_value, so a reading is taken before the first test. Both limits belong to
    // the waiting range: 31 and 89 wait, 30 and 90 go on. A supply at 120 returns 0 at once.
    AdSrv(dev, 0);
    int reads = 0;
    while (dev->adc_value >= CBB_VOLT_LOW && dev->adc_value <= CBB_VOLT_HIGH) {
        // The first re-read follows without a pause and the later ones are 200 ms apart, so the
        // warning at read 20 comes after 19 pauses, about 3.8 s. The equality test shows it once,
        // however long the wait lasts.
        if (reads > 0)
            usleep(200000);
        AdSrv(dev, 0);
        if (++reads == CBB_VOLT_WARN_READS)
            set_indicate_mode(dev, 29);
        WdtKeepAliveIfOpen();
    }
    // The indication is reset only if the warning was shown, so a short dip leaves the current
    // mode alone.
    if (reads >= CBB_VOLT_WARN_READS)
        set_indicate_mode(dev, 0);
    return reads;
}

void cbb_lcd_boot_arg(void)
{
    int model = g_ModelName;
    if (model == 22) {
        CBB_LOG("getlcdBootArg\n");
        int v = getlcdBootArg();
        CBB_LOG("readlcd=0x%x\n", v);
        // Model 22 becomes 32 here and returns before the pin write. Model 30, and 22 with any
        // other value, drive pin 103 low.
        if (v == 1) {
            g_ModelName = 32;
            return;
        }
    }
    if (model == 22 || model == 30)
        zv_gpio_write(103, 0);
}

void cbb_format_free_setup(tarnel_t *dev)
{
    // Card state 0 configures both 0 and 1, state 2 only 0, and other states neither. This happens
    // before g_forfree is tested, so it also runs when the rest is skipped.
    int state = g_sdcard_state;
    if (state == 0) {
        setConfigForFormatFree(0);
        setConfigForFormatFree(1);
    } else if (state == 2) {
        setConfigForFormatFree(0);
    }
    if (!g_forfree)
        return;
    int flags = g_requbootforfree;
    if (flags) {
        CBB_LOG("g_requbootforfree=0x%x\n\n", flags);
        // The directories and the request file are written and synced before the five-second wait
        // and the restart, so that they are on the card when the power cycle comes. The second
        // flag is passed as its bit value: flags of 3 give the arguments 1 and 2.
        formatfree_create_dirs(0);
        WriteForFreeFile(1, flags & 1, flags & 2);
        jxtr_system("sync");
        WdtSleepMs(5000);
        restart_device(dev);
        return;
    }
    if (b_chk_genfdummy() == 1) {
        set_indicate_mode(dev, 1);
        AudioVoice(dev, 28);
        WdtSleepMs(10000);
        restart_device(dev);
        return;
    }
    WriteForFreeFile(0, 1, g_sdcard_state == 0 ? 1 : 0);
}

// The name is chosen in the order test name, valid stored name, newly created name. The passphrase
// is the stored one if valid, else the default. The result goes to the Wi-Fi layer and the device
// record, and to the settings only when something had to be made up.
void cbb_wifi_ap_setup(tarnel_t *dev, CONFIG_DATA *cfg)
{
    zv_gpio_write(7, 1);
    dev->wifi_powered = 1;
    g_wifi.usb_host = 1;
    char name[16], pass[16];
    copy15(name, cfg->wifi_ssid);
    copy15(pass, cfg->wifi_password);
    // The passphrase itself never reaches the log.
    printf("[WIFI] stored SSID[%s] g_HWTovi(%d) passphrase %s\n", name, g_HWTovi.load(),
           pass[0] ? "stored" : "not stored");
    // Set when a name was created or the default passphrase was used. Either one saves both fields
    // together.
    int need_save = 0;
    char test[16];
    if (ReadTestSSID(test)) {
        printf(">>> Use Test SSID[%s]\n", test);
        wifi_set_ssid(test);
        copy15(name, test);
    } else if (ZntWifiSsidValid(name)) {
        wifi_set_ssid(name);
        printf(">>> Change SSID[%s]\n", name);
    } else if (wifi_init_ssid(name) == 1) {
        printf(">>> Create SSID[%s]\n", name);
        need_save = 1;
    }
    if (ZntWifiPassphraseValid(pass)) {
        wifi_set_passphrase(pass);
        printf(">>> Passphrase accepted\n");
    } else {
        copy15(pass, CBB_WIFI_DEFAULT_PASSPHRASE);
        wifi_set_passphrase(pass);
        printf(">>> Default passphrase\n");
        need_save = 1;
    }
    memcpy(dev->wifi_ssid, name, 16);
    memcpy(dev->wifi_pass, pass, 16);
    CBB_LOG(" ConfStrConfig.SSID %s NeedSave%d\n\n", name, need_save);
    if (need_save) {
        {
            // The indicator thread copies the record meanwhile.
            std::lock_guard<std::mutex> hold(zv_settings_lock());
            memcpy(cfg->wifi_ssid, name, 16);
            memcpy(cfg->wifi_password, pass, 16);
        }
        save_config_data(cfg, 1);
    }
    char conf[32];
    read_hostapd_conf(conf);
    // The buffer holds the name in bytes 0 to 15 and the passphrase from byte 16. Ending both
    // halves by force keeps the compares and prints inside them. The outcome is only logged.
    conf[15] = conf[31] = '\0';
    printf(strcmp(name, conf) == 0 ? ">>> ReadPassport SSID Success!!! [%s][%s]\n"
                                   : ">>> ReadPassport SSID Fail!!! [%s][%s]\n",
           name, conf);
    printf(strcmp(pass, conf + 16) == 0 ? ">>> ReadPassport Passphrase Success!!!\n"
                                        : ">>> ReadPassport Passphrase Fail!!!\n");
    std::string usb = "echo F > " + board_arg("/proc/driver/musb_hdrc.0") + " &";
    jxtr_system(usb.c_str());
}

void cbb_rear_camera_detect(void)
{
    if (IsRearCamAbsent()) {
        g_rearcam_det = 0;
        return;
    }
    g_rearcam_det = 1;
    // The flag is already set when the check and the thread start. With no camera neither of them
    // runs.
    if (g_HWRearFunc_Wren)
        RearCam_ISPCheck();
    RearCam_thread_init(0);
}

// Returns 0 both when there is nothing to wait for and when the lock is there at the first test. A
// lock at the fourth test gives 300. The timeout gives 5200, which no lock can give, since the
// last test reports 5100 at most.
int cbb_tp2825_wait(void)
{
    if (!g_tp2825_model || !g_rearcam_det)
        return 0;
    for (int test = 0; test < CBB_TP2825_TESTS; ++test) {
        if (g_tp2825_locked) {
            CBB_LOG("TP2825 g_tp2825_locked  count=%dms!!\n\n", 100 * test);
            return 100 * test;
        }
        // No pause follows the last test, because nothing would be tested after it.
        if (test + 1 < CBB_TP2825_TESTS)
            usleep(100000);
    }
    CBB_LOG("TP2825 g_tp2825_lockedtimeout but unlock  %dms!!\n\n", 5200);
    return 5200;
}

// Three outcomes: a format flag other than -1 with no format request pending gives prompt 6,
// dropped under g_forfree; otherwise the normal prompt for the model; and the voltage prompt 38
// with mode 31 only when a correction is requested and g_HWLcdFunc is off.
void cbb_startup_sound(tarnel_t *dev, int format_flag, int voltcorr_req)
{
    CONFIG_DATA *cfg = settings(dev);
    int model = g_ModelName;
    if (format_flag != -1 && g_req_format == 0) {
        if (!g_forfree)
            AudioVoice(dev, 6);
        set_indicate_mode(dev, 0);
    } else if (g_HWLcdFunc || !voltcorr_req) {
        int voice = 16;
        // Missing settings count as always_motion_sel off, so model 13 then plays 43.
        if (model == 13)
            voice = (cfg && cfg->always_motion_sel) ? 44 : 43;
        else if (model == 16)
            voice = 0;
        AudioVoice(dev, voice);
    } else {
        AudioVoice(dev, 38);
        set_indicate_mode(dev, 31);
    }
}

void cbb_disk_format_requests(tarnel_t *dev)
{
    for (int disk = 0; disk < 2; ++disk) {
        if (StorageMgrGetDiskState(disk) != 6)
            continue;
        // One bit per disk, added to requests already present: disk 0 gives 1, disk 1 gives 2,
        // both give 3.
        g_req_sdcard_format |= 1 << disk;
        set_indicate_mode(dev, 5);
        AudioVoice(dev, 33);
        printf("%d________________ g_req_sdcard_format = %d\n", disk, g_req_sdcard_format.load());
    }
}

// Building the command also has a side effect: when the cards do not allow a start,
// g_Ulmo_Plate_Func is cleared, so later tests see the function as off.
std::string cbb_platescan_command(void)
{
    int plate = g_Ulmo_Plate_Func;
    if (!plate)
        return "";
    int state = g_sdcard_state;
    // With g_EventSDSaveFunc on, any card state but 1 will do; otherwise it must be 0. State 1
    // therefore never starts it.
    bool start = g_EventSDSaveFunc ? state != 1 : state == 0;
    if (!start) {
        g_Ulmo_Plate_Func = 0;
        return "";
    }
    int test = file_exists("/mnt/mmc/zvplatetest.txt");
    int slot = g_EventSDSaveFunc;
    char cmd[256];
    if (plate == 1) {
        snprintf(cmd, sizeof(cmd), "./platescan 320 360 1600 810 0 %d 54 24 0 0 0 0 320 360 1600 810 %d&", test, slot);
    } else {
        // The second group of four numbers depends on the rear picture. Without full HD, with test
        // 0 and slot 1, the line is "./platescan 56 360 1864 1072 0 0 54 20 0 0 0 1 0 0 1280 712
        // 1&".
        bool full = g_HWRearFunc_Wren || g_rear_fullhd;
        snprintf(cmd, sizeof(cmd), "./platescan %d %d %d %d 0 %d 54 20 0 0 0 1 %d %d %d %d %d&", 56, 360, 1864, 1072,
                 test, full ? 56 : 0, full ? 360 : 0, full ? 1864 : 1280, full ? 1072 : 712, slot);
    }
    return cmd;
}

void cbb_start_platescan(void)
{
    if (!g_Ulmo_Plate_Func)
        return;
    int plate = g_Ulmo_Plate_Func;
    std::string cmd = cbb_platescan_command();
    if (cmd.empty())
        return;
    printf("platescan g_Ulmo_Plate_Func=%d\n", plate);
    if (plate != 1)
        jx_msleep(50);
    CBB_LOG("%s\n", cmd.c_str());
    // The command ends in &, so system returns without waiting for platescan. A result of -1 means
    // no shell process could be made or waited for; a failure of platescan itself does not show
    // here.
    if (system(cmd.c_str()) == -1)
        perror("platescan");
}

// A GPS failure ends start-up with -1, while an OBD failure only changes the indication and is
// cleaned up. jx_obd_init runs for both kinds of model, even after a failed pre-init.
int cbb_position_sources(tarnel_t *dev)
{
    if (g_obd_model) {
        if (jx_obd_pre_init(dev) != 0) {
            set_indicate_mode(dev, 26);
            printf("[jx_obd_pre_init fail!!]\n");
            jx_obd_deinit(dev);
        }
    } else {
        if (jx_gps_pre_init(dev) != 0) {
            CBB_LOG("jx_gps_pre_init ERROR \n\n");
            return -1;
        }
        if (jx_gps_init(dev) != 0) {
            CBB_LOG("jx_gps_init ERROR \n\n");
            return -1;
        }
    }
    if (jx_obd_init(dev) != 0) {
        printf("[jx_obd_init fail!!]\n");
        set_indicate_mode(dev, 26);
        jx_obd_deinit(dev);
    }
    return 0;
}

// A skipped start also returns 0, so 0 does not prove that drive info is running. Model 22 in card
// state 2 without g_EventSDSaveFunc, for example, starts nothing.
int cbb_drive_info(tarnel_t *dev)
{
    CBB_LOG("manage_drv_info_init \n\n");
    int state = g_sdcard_state;
    if (g_ModelName == 13 || state == 1)
        return 0;
    if (!(g_ModelName == 16 || g_EventSDSaveFunc || state == 0))
        return 0;
    if (manage_drv_info_init(dev) < 0) {
        printf("[manage_drv_info_init fail!!]\n");
        return -1;
    }
    return 0;
}

std::string cbb_zntserver_command(void)
{
    std::string rewrites = "/sdcard/=" + board_path("/mnt/mmc/") + ",/microsd/=" + board_path("/mnt/mmc2/");
    // The rewrite list is quoted as a whole so that the shell passes it as one argument. The
    // folder option has to come before the closing &, which puts the server in the background.
    std::string cmd = board_arg("/opt/ipnc/zntserver") + " -url_rewrites " + shell_quote(rewrites);
    if (g_folder_mode)
        cmd += " -folder 2";
    return cmd + " &";
}

void cbb_cleanup(CbbContext *ctx, tarnel_t *dev)
{
    // Tasks still running after a failed start-up step are stopped first,
    // so nothing they use is released under them.
    bool stuck = false;
    if (ctx) {
        // The quit flag is raised before the join, so a task that tests it can end within the
        // waiting time.
        IsSysQuit = 1;
        CbbMgr_StopTasks(ctx);
        CbbMgr_ShmRemove(ctx);
        stuck = ctx->tasks_left_running != 0;
    }
    manage_drv_info_deinit(dev);
    top_ctrl_thread_deinit(dev);
    RearCam_thread_deinit();
    onGPS_thread_stop();
    jx_gps_deinit(dev);
    jx_keyscan_deinit(dev);
    jx_indicate_deinit(dev);
    // A task left running may still use the device context, so the context and the global pointer
    // to it are kept until the process ends.
    if (!stuck) {
        top_ctrl_context_free(dev);
        g_p_tarnel_cntxt = nullptr;
    }
    printf("\nCORVANE BlackBox Application Exit");
    fflush(stdout);
}
