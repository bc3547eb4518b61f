// Start-up services kept with the settings: marker files, the card speed
// test, the clock from timeset.cfg and the RTC, the device serial number and
// the removal of consumed firmware images.
#include "zv_config.h"

#include "zv_fileutil.h"
#include "zv_integrity.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "i2c4_bus.h"
#include "jx_utils.h"

#include "platform/wallclock.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

// Carries out start-up chores triggered by files on the SD card, and waits until the RTC is seen
// to tick. LoadTimeSetConfigFile has to run before hwclockGet, because it clears g_no_timeset,
// which decides whether an old RTC date is reset. hwclockGet compares repeated hwclock outputs and
// passes the first changed line on for the year check. A serial number found on the card is moved
// to NAND first, and the number in use is then read from there.
std::atomic<int> g_debug_gps{0};

namespace {

const char *kTimeSetFile = "/mnt/mmc/timeset.cfg";
const char *kSdSerial = "/mnt/mmc/zantu_serial.txt";
const char *kNandSerial = "/mnt/nand/zantu_serial.txt";
// Ten digits can exceed 32 bits, so the text is compared in a 64-bit type before it is narrowed to
// unsigned.
const unsigned long long kMaxSerial = 0x1FFFFFFF;

// 1 while no timeset.cfg was found at start-up: an RTC still in 2013 or
// before is then reset.
std::atomic<int> g_no_timeset{1};

bool all_digits(const char *text, size_t n)
{
    if (n == 0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // The cast matters: isdigit is undefined for negative values, which a plain char above 127
        // can be.
        if (!isdigit((unsigned char)text[i]))
            return false;
    }
    return true;
}

// Sets the wall clock from a local time and writes it to the RTC.
bool set_clock_local(struct tm *tm)
{
    // -1 lets mktime work out daylight saving time. mktime also normalises the date, so 31 April
    // becomes 1 May.
    tm->tm_isdst = -1;
    time_t t = mktime(tm);
    if (t == (time_t)-1)
        return false;
    struct timeval tv = {t, 0};
    plat_settimeofday(&tv);
    // Writes the system time to the RTC as UTC, so it has to follow the setting of the system
    // clock.
    jxtr_system("hwclock -uw");
    return true;
}

} // namespace

// The SD copy of the settings and the marker itself stay on the card.
int zv_check_wifi_erase(void)
{
    if (!zv_exists("/mnt/mmc/wifi_erase.txt"))
        return 0;
    zv_unlink("/mnt/nand/Conf.txt");
    zv_unlink(CFG_NANDFILE_PATH);
    zv_sync();
    return 1;
}

int zv_check_config_erase(tarnel_t *ctx)
{
    if (!zv_exists("/mnt/mmc/config_erase.txt"))
        return 0;
    CBB_LOG("unlink(/mnt/mmc/config_erase.txt);==> reboot !!\n\n");
    zv_unlink("/mnt/nand/Conf.txt");
    zv_unlink(CFG_NANDFILE_PATH);
    zv_unlink(CFG_SDFILE_PATH);
    // The marker must be gone before the restart, or the next start would erase and restart again.
    zv_unlink("/mnt/mmc/config_erase.txt");
    zv_sync();
    WdtSleepMs(6000);
    umount_nand_and_reboot(ctx);
    return 1;
}

// The markers decide on every call: without zvdebug.txt a stored debug_mode is set back to 0. The
// speed test needs both zvdebug.txt and zvspeed.txt.
int load_debug_file(CONFIG_DATA *cfg)
{
    if (!cfg)
        return -3;
    zv_settings_write(cfg->debug_mode, zv_exists("/mnt/mmc/zvdebug.txt") ? 1 : 0);
    if (cfg->debug_mode) {
        printf("[load_debug_file] debug_mode=1\n");
        if (zv_exists("/mnt/mmc/zvspeed.txt"))
            zv_card_speed_test();
    }
    g_debug_gps = zv_exists("/mnt/mmc/zvgps.txt") ? 1 : 0;
    return 0;
}

// ---- clock ----

int LoadTimeSetConfigFile(void)
{
    if (!zv_exists(kTimeSetFile))
        return 1;
    // Cleared as soon as the file exists, even if its content is then rejected.
    g_no_timeset = 0;
    char buf[257] = {0};
    long n = zv_read_file(kTimeSetFile, buf, 256);
    printf("[LoadTimeSetConfigFile]read_size=%d\n", (int)n);
    // Offset and length of year, month, day, hour, minute and second, as in "2024-05-06 07:08:09".
    // The separators are not checked.
    static const int pos[6][2] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
    int v[6];
    bool ok = n > 0;
    // Stops at the first bad field. The entries of v after it stay unset, and the range check does
    // not read them because ok is tested first.
    for (int i = 0; i < 6 && ok; ++i) {
        ok = all_digits(buf + pos[i][0], (size_t)pos[i][1]);
        v[i] = ok ? atoi(std::string(buf + pos[i][0], (size_t)pos[i][1]).c_str()) : 0;
    }
    // Only a real date sets the clock.
    ok = ok && v[0] >= 1970 && v[1] >= 1 && v[1] <= 12 && v[2] >= 1 && v[2] <= 31 && v[3] <= 23 && v[4] <= 59 &&
         v[5] <= 59;
    if (ok) {
        struct tm tm = {};
        tm.tm_year = v[0] - 1900, tm.tm_mon = v[1] - 1, tm.tm_mday = v[2];
        tm.tm_hour = v[3], tm.tm_min = v[4], tm.tm_sec = v[5];
        printf("change system time\n");
        set_clock_local(&tm);
    }
    // Removed whether or not it was valid, so that a later start does not set the clock back to
    // the same time.
    zv_unlink(kTimeSetFile);
    return 0;
}

void SetRTCToInitTime(void)
{
    zv_sleep_ms(100);
    printf("[SetRTCToInitTime]:%d\n", 2015);
    struct tm tm = {};
    // Months count from 0, so this is 1 November 2015, midnight local time.
    tm.tm_year = 2015 - 1900, tm.tm_mon = 10, tm.tm_mday = 1;
    set_clock_local(&tm);
    zv_sleep_ms(2000);
}

int zv_hwclock_year(const char *line)
{
    std::istringstream in(line ? line : "");
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    // "Tue Nov 3 10:20:30 2015" gives 2015. A line with fewer than five words gives 0, which
    // rtc_running treats like an old year.
    return words.size() > 4 ? atoi(words[4].c_str()) : 0;
}

namespace {

// False means that the command could not be started. A command without output gives true and an
// empty line.
bool read_hwclock(std::string &line)
{
    FILE *p = popen("hwclock -r|sort", "r");
    if (!p)
        return false;
    char buf[65] = {0};
    if (!fgets(buf, sizeof(buf), p))
        buf[0] = '\0';
    pclose(p);
    buf[strcspn(buf, "\r\n")] = '\0';
    line = buf;
    return true;
}

void rtc_running(tarnel_t *ctx, const std::string &line)
{
    set_indicate_mode(ctx, 0);
    int year = zv_hwclock_year(line.c_str());
    std::istringstream in(line);
    std::string weekday, month, day;
    in >> weekday >> month >> day;
    printf("yearbuf:%d\n", year);
    printf("datebuf:%s\n", line.c_str());
    printf("year:%d date:%d\n", year, atoi(day.c_str()));
    printf("hwclockGet:year: %d\n", year);
    if (g_no_timeset && year <= 2013)
        SetRTCToInitTime();
}

// One round: 0 the clock runs, 1 it is stuck, -1 hwclock could not be run.
int rtc_round(tarnel_t *ctx)
{
    std::string first, next;
    if (!read_hwclock(first)) {
        printf("hwclockGet() : popen err\n");
        zv_sleep_ms(100);
        printf("set_indicate_mode(p_ctxt, JX_ERROR0);\n");
        set_indicate_mode(ctx, 22);
        zv_sleep_ms(1000);
        WdtKeepAlive();
        return -1;
    }
    printf("hwclockGet_1:%s\n", first.c_str());
    zv_sleep_ms(1000);
    // Seven looks 200 ms apart after a full second: a running clock must have changed its seconds
    // by then.
    for (int same = 0; same < 7; ++same) {
        zv_sleep_ms(200);
        read_hwclock(next);
        printf("hwclockGet_2:%s\n", next.c_str());
        WdtKeepAlive();
        if (next != first) {
            rtc_running(ctx, next);
            return 0;
        }
    }
    return 1;
}

int rtc_wait_running(tarnel_t *ctx)
{
    // Outside test mode this repeats without limit until the clock runs. Rounds in which hwclock
    // could not be started do not count as errors.
    for (int errors = 0;;) {
        int r = rtc_round(ctx);
        if (r == 0)
            return 0;
        if (r > 0) {
            zv_sleep_ms(100);
            set_indicate_mode(ctx, 22);
            zv_sleep_ms(150);
            // Every second stuck round writes the start date twice. Test mode returns after its
            // first failed round and so does not get here.
            if (++errors % 2 == 0) {
                SetRTCToInitTime();
                zv_sleep_ms(100);
                SetRTCToInitTime();
            }
            printf("(JX_ERROR0) rtcerrcount=%d\n", errors);
        }
        if (g_testMode)
            return -1;
    }
}

} // namespace

int hwclockGet(tarnel_t *ctx)
{
    // Read once, so that take and give match. The bus stays held through the whole wait, including
    // the pauses.
    bool shared_bus = g_HWRearFunc_I2c4 != 0;
    if (shared_bus)
        i2c4_bus_take("RTC");
    int r = rtc_wait_running(ctx);
    if (shared_bus)
        i2c4_bus_give();
    return r;
}

// ---- serial number and firmware images ----

unsigned LoadSerialNumber(void)
{
    char buf[11] = {0};
    if (zv_exists(kSdSerial)) {
        long n = zv_read_file(kSdSerial, buf, 10);
        // Deleted before the check, so a rejected number is consumed as well. A line end within
        // the first ten bytes makes the text invalid.
        zv_unlink(kSdSerial);
        if (n > 0 && all_digits(buf, (size_t)n) && strtoull(buf, nullptr, 10) <= kMaxSerial)
            zv_write_file(kNandSerial, buf, (size_t)n);
        zv_sync();
    }
    // Clears the card's text, so that a shorter number from NAND is not followed by leftover
    // digits.
    memset(buf, 0, sizeof(buf));
    long n = zv_read_file(kNandSerial, buf, 10);
    unsigned serial = 0;
    if (n > 0 && !all_digits(buf, (size_t)n)) {
        g_dev_serial = 0;
        return 0;
    }
    if (n > 0)
        printf("Read Nand Serial number = %s\n", buf);
    if (n > 0 && strtoull(buf, nullptr, 10) <= kMaxSerial)
        serial = (unsigned)strtoull(buf, nullptr, 10);
    else
        printf("Have no Serial number (Use 0)\n");
    g_dev_serial = serial;
    return serial;
}

int beFirmeware(void)
{
    // -1 ends a model list; the first row fills all six places and needs none. Places after -1 are
    // 0, and stopping at -1 keeps model 0 from matching them.
    struct Image {
        int models[6];
        const char *path;
    };
    static const Image images[] = {
        {{2, 3, 6, 7, 21, 24}, "/mnt/mmc/firmbk01"}, {{8, 9, -1}, "/mnt/mmc/ffhdbk02"},
        {{10, 11, -1}, "/mnt/mmc/ffhdbk03"},         {{13, -1}, "/mnt/mmc/cctvfirm"},
        {{14, -1}, "/mnt/mmc/wifibk05"},             {{15, -1}, "/mnt/mmc/wifibk06"},
        {{16, -1}, "/mnt/mmc/CHbk07"},               {{18, 28, -1}, "/mnt/mmc/firmb8"},
        {{19, 20, -1}, "/mnt/mmc/wlcdbk09"},         {{22, 32, -1}, "/mnt/mmc/firmbk10"},
        {{23, -1}, "/mnt/mmc/firmbk11"},             {{25, 26, 27, 29, -1}, "/mnt/mmc/firmbk12"},
        {{30, -1}, "/mnt/mmc/ffhdbk13"},
    };
    // Used for a model that appears in no row.
    const char *path = "/mnt/mmc/firmware";
    int model = g_ModelName;
    for (const Image &im : images) {
        for (int m : im.models) {
            if (m == model && m >= 0)
                path = im.path;
            if (m < 0)
                break;
        }
    }
    if (zv_exists(path)) {
        printf("[beFirmeware] firmware file found !!%s --> delete\n", path);
        zv_unlink(path);
        return 1;
    }
    printf("[beFirmeware] firmware file Not found !!%s \n", path);
    return 0;
}
