/*
 * Keeps small marker files and checksummed records on NAND and the SD card, and installs manual
 * and voice packages found in the card's root. The loaders publish what they read in the atomics
 * below; a record with a wrong size, marker, sum or content is deleted and counts as absent, which
 * reads as 0. For automatic formatting, Load_AutoFormatFromSDcard brings the stamp in line with
 * the setting and may call Save_AutoFormatToSDcard. Check_AutoFormat_TimeOver looks at the value
 * in memory and not at the card, so a load or save has to come before it.
 */
#include "zv_sidefiles.h"

#include "zv_config.h"
#include "zv_fileutil.h"
#include "zv_model.h"
#include "zv_package.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "jx_utils.h"

#include "platform/board_path.h"
#include "platform/wallclock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

std::atomic<int> g_VoltCorrValue{0};
std::atomic<int> g_VoltCorrReq{0};
std::atomic<long long> g_AutoFormatTime{0};

namespace {

const char *kTestMarker = "/mnt/mmc/zvtest.txt";
const char *kTestMarker2 = "/mnt/mmc2/zvtest.txt";
const char *kTestFlag = "/mnt/mmc/test.txt";
const char *kFactory = "/mnt/mmc/factory";

uint16_t side_sum(const int32_t *values, int count)
{
    // Adding as unsigned makes negative values wrap, which keeps the sum right modulo 65536: -3
    // gives 22307 and 10 gives 22320. For the stamp 2024, 5, 17, 8, 30, 0 the values add up to
    // 2084, so the sum is 24394.
    uint32_t sum = SIDEFILE_MARKER;
    for (int i = 0; i < count; ++i)
        sum += (uint32_t)values[i];
    return (uint16_t)(sum & 0xFFFF);
}

void unlink_and_sync(const char *path)
{
    // The sync follows at once so that a power cut does not bring the deleted file back.
    zv_unlink(path);
    zv_sync();
}

} // namespace

void delay_ms(int ms) { zv_sleep_ms(ms); }

// ---- test mode ----

int beTestProgram(void)
{
    // Sets g_testMode when the marker is there but does not clear it otherwise, so a mode set
    // earlier stays on.
    if (zv_exists(kTestMarker)) {
        printf("[beTestProgram] %s: found !!\n", kTestMarker);
        g_testMode = 1;
        return 1;
    }
    printf("[beTestProgram] %s: Not found !! \n", kTestMarker);
    return 0;
}

int testuSDCard(void)
{
    // Tests the second card by copying the marker from the first one and looking for the copy; the
    // outcome of cp itself is not used. The copy is deleted again so that the next run starts
    // without it.
    std::string cmd = "cp " + board_arg(kTestMarker) + " " + board_arg(kTestMarker2) + " ";
    jxtr_system(cmd.c_str());
    if (zv_exists(kTestMarker2)) {
        zv_unlink(kTestMarker2);
        printf("[testuSDCard] %s: found !!\n", kTestMarker2);
        return 0;
    }
    printf("[testuSDCard] %s: Not found !! \n", kTestMarker2);
    return -1;
}

int jxtr_get_testflag(void)
{
    // Works as a toggle: without the file it is created holding the byte 1 and the result is 1;
    // with the file it is deleted and the result is that of the deletion, 0 when it worked.
    // Successive successful calls therefore return 1, 0, 1 and so on.
    unsigned char b = 0;
    if (zv_exists(kTestFlag)) {
        zv_read_file(kTestFlag, &b, 1);
        printf("[FORMAT_CHK] FORMAT flag : %d\n", b);
        int r = zv_unlink(kTestFlag);
        if (r != 0)
            printf("Fail to delete format file, errno:%d, %s\n", errno, strerror(errno));
        return r;
    }
    b = 1;
    if (zv_write_file(kTestFlag, &b, 1) != 0) {
        CBB_ERR("zv_sidefiles", "[FORMAT_CHK]%s open fail \n", kTestFlag);
        return -1;
    }
    return 1;
}

// ---- voltage correction ----

void LoadVoltCorrFromNand(void)
{
    // Cleared first, so every way out below except the last leaves the correction at 0.
    g_VoltCorrValue = 0;
    VoltCorrRecord rec;
    long n = zv_read_record(VOLTCORR_NANDFILE_PATH, &rec, sizeof(rec));
    if (n < 0)
        return;
    printf("[LoadVoltCorrFromNand]loading\n");
    // The size is checked before the fields, since a short read would leave part of rec unset.
    if (n != (long)sizeof(rec)) {
        printf("[LoadVoltCorrFromNand]unlink(VOLTCORR_NANDFILE_PATH) by size diff\n");
        zv_unlink(VOLTCORR_NANDFILE_PATH);
    } else if (rec.marker != SIDEFILE_MARKER || rec.sum != side_sum(&rec.value, 1)) {
        printf("[LoadVoltCorrFromNand]unlink(VOLTCORR_NANDFILE_PATH) by checksum\n");
        // The range check comes after the sum because a record can be intact and still hold a
        // value such as 11, which must not be applied.
        zv_unlink(VOLTCORR_NANDFILE_PATH);
    } else if (rec.value < -10 || rec.value > 10) {
        zv_unlink(VOLTCORR_NANDFILE_PATH);
        printf("[LoadVoltCorrFromNand]delete Nand Config because Invalid Data[%d]\n", rec.value);
    } else {
        g_VoltCorrValue = rec.value;
        printf("[LoadVoltCorrFromNand]loading from Nand OK ![%d]\n", rec.value);
    }
}

void SaveVoltCorrToNand(void)
{
    VoltCorrRecord rec;
    rec.marker = SIDEFILE_MARKER;
    // g_VoltCorrValue must be within -10 to 10 here: a record outside that range is written, but
    // the next LoadVoltCorrFromNand deletes it.
    rec.value = g_VoltCorrValue;
    rec.sum = side_sum(&rec.value, 1);
    if (zv_exists(VOLTCORR_NANDFILE_PATH))
        printf("[SaveVoltCorrToNand] Write zvVoltCorr to NAND because Change !![%d]\n", rec.value);
    else
        printf("[SaveVoltCorrToNand] Write zvVoltCorr to NAND because not found Nand file !![%d]\n", rec.value);
    if (zv_write_file(VOLTCORR_NANDFILE_PATH, &rec, sizeof(rec)) != 0)
        CBB_ERR("zv_sidefiles", "[ZV_WriteFile]%s write fail.\n", VOLTCORR_NANDFILE_PATH);
}

void LoadVoltCorrFromSD(void)
{
    // Without a usable card, or with g_HWLcdFunc set, just the request is cleared; the correction
    // value and its NAND record stay as they are.
    if (!zv_sd_usable() || g_HWLcdFunc) {
        printf(!zv_sd_usable() ? "[LoadVoltCorrFromNand] SDcard Remove !!!\n" : "[LoadVoltCorrFromNand] LCD Model !!!\n");
        g_VoltCorrReq = 0;
        return;
    }
    if (zv_exists("/mnt/mmc/zvvoltcorr")) {
        printf("[LoadVoltCorrFromNand] Found zvvoltcorr !!!\n");
        g_VoltCorrReq = 1;
        // The zero has to be stored before the save, which takes its value from g_VoltCorrValue.
        // The marker thus resets the correction on NAND as well as in memory.
        g_VoltCorrValue = 0;
        SaveVoltCorrToNand();
    } else {
        printf("[LoadVoltCorrFromNand] Not Found zvvoltcorr !!!\n");
        g_VoltCorrReq = 0;
    }
}

// ---- manuals and the voice package ----

namespace {

// Folders that EraseManualFromNand looks for one by one. The list is separate from manual_package,
// so a folder name added there is not erased until it is added here too.
const char *const kManualFolders[] = {
    "/mnt/nand/Zantu_Manual_Robin_Swallow",        "/mnt/nand/Zantu_Manual_Finch_Sandpiper",
    "/mnt/nand/Zantu_Manual_Oriole_Puffin",        "/mnt/nand/Zantu_Manual_Quail_Raven",
    "/mnt/nand/Zantu_2015_Manual_Finch_Sandpiper", "/mnt/nand/Zantu_2015_Manual_Robin_Swallow",
    "/mnt/nand/Zantu_Manual_Kestrel_Stint",        "/mnt/nand/Zantu_Manual_Merlin_Nightjar",
};

// The manual package of a model in the SD root, or null.
const char *manual_package(int model)
{
    // Several models share a package, for instance 8, 9 and 29. A model without one gets null, and
    // the caller then returns without looking for a package.
    switch (model) {
    case 0:
    case 1:
        return "Zantu_Manual_Finch_Sandpiper";
    case 2:
    case 3:
        return "Zantu_Manual_Robin_Swallow";
    case 4:
    case 5:
        return "Zantu_2015_Manual_Finch_Sandpiper";
    case 6:
    case 7:
        return "Zantu_2015_Manual_Robin_Swallow";
    case 8:
    case 9:
    case 29:
        return "Zantu_Manual_Oriole_Puffin";
    case 10:
    case 11:
        return "Zantu_Manual_Quail_Raven";
    case 18:
    case 28:
        return "Zantu_Manual_B8";
    case 19:
    case 20:
        return "Zantu_Manual_Heron_Egret";
    case 21:
        return "Zantu_Manual_Dunlin";
    case 22:
    case 30:
    case 32:
        return "Zantu_Manual_Gannet";
    case 24:
        return "Zantu_Manual_Jackdaw";
    case 25:
    case 26:
    case 27:
        return "Zantu_Manual_Bk12";
    default:
        return nullptr;
    }
}

// The pattern stays outside board_arg so that the shell can expand it, and its trailing slash
// limits the match to folders. The temporary unpack folder starts with a dot and is not matched.
std::string remove_manuals_cmd(void) { return "rm -rf\t" + board_arg("/mnt/nand") + "/*Manual*/"; }

void move_file(const std::string &from, const std::string &to)
{
    std::string cmd = "mv " + board_arg(from) + " " + board_arg(to);
    jxtr_system(cmd.c_str());
}

void remove_path(const std::string &path)
{
    std::string cmd = "rm -rf " + board_arg(path);
    jxtr_system(cmd.c_str());
}

// Installs a package that was renamed to its ".tgz" name, then gives the
// package back (factory marker) or consumes it.
void install_renamed(const std::string &pkg, const std::string &tgz, const char *dest, const std::string &remove_old)
{
    move_file(pkg, tgz);
    zv_install_archive(tgz.c_str(), dest, remove_old);
    // With the factory marker the package gets its first name back, so the same card can install
    // it again. Without the marker it is removed, and later calls no longer find it.
    if (zv_exists(kFactory))
        move_file(tgz, pkg);
    else
        remove_path(tgz);
    zv_sync();
}

void install_format_free_manual(void)
{
    const char *tar = "/mnt/mmc/Manual.tar";
    // Renames a file such as "XManual.tar" to the fixed name used below. A file already called
    // Manual.tar also matches, but mv refuses to move it onto itself and it remains in place.
    std::string cmd = "mv " + board_arg("/mnt/mmc") + "/*Manual.tar " + board_arg(tar) + "\n";
    jxtr_system(cmd.c_str());
    if (!zv_exists(tar)) {
        CBB_LOG("Not find %s !!\n\n", tar);
        return;
    }
    CBB_LOG("find %s !!\n\n", tar);
    zv_install_archive(tar, "/mnt/nand", remove_manuals_cmd());
    // With the factory marker the archive stays on the card as Manual.tar, where the next call
    // picks it up again.
    if (!zv_exists(kFactory))
        remove_path(tar);
    zv_sync();
    cmd = "ls " + board_arg("/mnt/nand");
    jxtr_system(cmd.c_str());
}

} // namespace

void EraseManualFromNand(void)
{
    // The erase marker is not deleted here, so the folders are erased again on each call while it
    // is on the card.
    if (!zv_sd_usable() || !zv_exists("/mnt/mmc/manual_erase.txt"))
        return;
    printf("[EraseManualFromNand] Found (/mnt/mmc/manual_erase.txt)\n");
    for (const char *folder : kManualFolders) {
        if (!zv_exists(folder))
            continue;
        printf("[EraseManualFromNand] Remove folder (%s)\n", folder);
        std::string cmd = "rm -rf  " + board_arg(folder) + "/";
        jxtr_system(cmd.c_str());
    }
    zv_sync();
}

void LoadManualFromSDandSaveToNand(void)
{
    // This does not replace the model's own package: if that is on the card too, it is installed
    // afterwards, and its removal command also deletes the manual folders just unpacked.
    if (g_forfree)
        install_format_free_manual();
    int model = g_ModelName;
    const char *name = manual_package(model);
    if (!name)
        return;
    std::string pkg = std::string("/mnt/mmc/") + name;
    if (!zv_exists(pkg.c_str()))
        return;
    // The Shrike model differs in the archive's temporary name alone; the package is still looked
    // up under the name from manual_package.
    std::string tgz = model == ID_ZT_Shrike ? "/mnt/mmc/Zantu_Manual_Shrike.tgz" : pkg + ".tgz";
    install_renamed(pkg, tgz, "/mnt/nand", remove_manuals_cmd());
}

void LoadVoicePackFromSD(void)
{
    std::string pkg = g_ModelName == ID_ZT_Bunting ? "/mnt/mmc/Audio_Etc" : "/mnt/mmc/Zantu_Etc";
    if (zv_exists(pkg.c_str()))
        install_renamed(pkg, pkg + ".tgz", "/mnt/nand2", "rm -rf  " + board_arg("/mnt/nand2/zantu_voice") + "/");
    zv_sync();
}

// ---- automatic-formatting stamp ----

namespace {

uint32_t auto_format_setting(void)
{
    CONFIG_DATA *cfg = zv_settings();
    // Missing settings give 0, the same as automatic formatting switched off.
    return cfg ? zv_settings_read(cfg->AutoFormat) : 0;
}

// Seconds since the epoch of a stamp; -1 when it cannot be converted.
long long stamp_time(const AutoFormatRecord &r)
{
    struct tm tm = {};
    // struct tm counts years from 1900 and months from 0, so May 2024 becomes 124 and 4. The
    // daylight saving flag is not part of the record, so -1 leaves it to mktime. mktime also
    // carries over fields that are out of range, such as month 13, instead of rejecting them.
    tm.tm_year = r.year - 1900, tm.tm_mon = r.month - 1, tm.tm_mday = r.day;
    tm.tm_hour = r.hour, tm.tm_min = r.minute, tm.tm_sec = r.second;
    tm.tm_isdst = -1;
    return (long long)mktime(&tm);
}

// The stamp read from the card: its time, 0 when absent or deleted.
long long read_stamp(void)
{
    AutoFormatRecord r;
    long n = zv_read_record(AUTOFORMAT_TIME_PATH, &r, sizeof(r));
    if (n < 0) {
        printf("[Load_AutoFormatFromSDcard] Not Found (%s)\n", AUTOFORMAT_TIME_PATH);
        return 0;
    }
    printf("[Load_AutoFormatFromSDcard] Found (%s)\n", AUTOFORMAT_TIME_PATH);
    long long t = -1;
    if (n != (long)sizeof(r)) {
        printf("[Load_AutoFormatFromSDcard]unlink(AUTOFORMAT_TIME_PATH) by size diff\n");
    } else if (r.marker != SIDEFILE_MARKER || r.sum != side_sum(&r.year, 6)) {
        printf("[Load_AutoFormatFromSDcard]unlink(AUTOFORMAT_TIME_PATH) by checksum\n");
    } else if ((t = stamp_time(r)) == -1) {
        printf("[Load_AutoFormatFromSDcard]unlink(AUTOFORMAT_TIME_PATH) by time error(%d)\n", (int)t);
    } else {
        CBB_LOG("%04d %02d %02d :%02d %02d (%02d)\r\n\n", r.year, r.month, r.day, r.hour, r.minute, r.second);
        return t;
    }
    // Each rejected record ends here and is deleted. The 0 makes it look absent, so the loader
    // writes a new stamp if the setting is on.
    unlink_and_sync(AUTOFORMAT_TIME_PATH);
    return 0;
}

} // namespace

int Save_AutoFormatToSDcard(void)
{
    if (auto_format_setting() != 0) {
        time_t now = plat_time(nullptr);
        struct tm tm;
        localtime_r(&now, &tm);
        AutoFormatRecord r;
        r.marker = SIDEFILE_MARKER;
        r.year = tm.tm_year + 1900, r.month = tm.tm_mon + 1, r.day = tm.tm_mday;
        r.hour = tm.tm_hour, r.minute = tm.tm_min, r.second = tm.tm_sec;
        r.sum = side_sum(&r.year, 6);
        // The time in memory is set whether or not the write below succeeds, so the period runs
        // from now until the next load. The value is later compared with plat_time, the same clock
        // it comes from.
        g_AutoFormatTime = (long long)now;
        printf("[Save_AutoFormatToSDcard] %04d.%02d.%02d ", r.year, r.month, r.day);
        if (zv_write_file(AUTOFORMAT_TIME_PATH, &r, sizeof(r)) != 0)
            printf("[Save_AutoFormatToSDcard] Write open fail!!! (%s)", AUTOFORMAT_TIME_PATH);
    } else {
        g_AutoFormatTime = 0;
        zv_unlink(AUTOFORMAT_TIME_PATH);
    }
    zv_sync();
    return 0;
}

void Load_AutoFormatFromSDcard(void)
{
    g_AutoFormatTime = 0;
    if (!zv_sd_usable()) {
        printf("[Load_AutoFormatFromSDcard] Not Support Function\n");
        return;
    }
    g_AutoFormatTime = read_stamp();
    // A change is needed just when setting and stamp disagree. Switched on without a stamp, the
    // period starts now; switched off with a stamp, the stamp is dropped so that switching on
    // later does not count from an old date.
    if (auto_format_setting() != 0 && g_AutoFormatTime == 0) {
        Save_AutoFormatToSDcard();
    } else if (auto_format_setting() == 0 && g_AutoFormatTime != 0) {
        g_AutoFormatTime = 0;
        unlink_and_sync(AUTOFORMAT_TIME_PATH);
    }
}

int Check_AutoFormat_TimeOver(void)
{
    // Each limit is one second short of full days because the test below is "greater than". The
    // first row is 7, 14, 21 and 28 days, the second, used with g_forfree, is 28, 56, 112 and 224
    // days.
    static const long long periods[2][4] = {{604799, 1209599, 1814399, 2419199},
                                            {2419199, 4838399, 9676799, 19353599}};
    time_t now = plat_time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    long long last = g_AutoFormatTime;
    long long elapsed = (long long)now - last;
    uint32_t af = auto_format_setting();
    int over = 0;
    // Without a stamp nothing is ever over, and the range check keeps af - 1 inside the table.
    // Setting 2 without g_forfree selects 1209599: 1209599 elapsed seconds give 0, 1209600 give 1.
    // A clock set back makes elapsed negative, which also gives 0.
    if (last != 0 && af >= 1 && af <= 4)
        over = elapsed > periods[g_forfree ? 1 : 0][af - 1] ? 1 : 0;
    CBB_LOG("%04d %02d %02d :%02d %02d (%02d) (tm_cur-tm_AutoFormat)=%d timeover=%d\r\n\n", tm.tm_year, tm.tm_mon,
            tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)elapsed, over);
    return over;
}
