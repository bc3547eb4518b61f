/*
 * Runs shell commands, finds processes by name under /proc, and builds the card check, mixer
 * volumes, time zone and clock setting on top of these. A command ending in & returns as soon as
 * its shell exits, so some callers then watch for the started program by name through wait_gone.
 * The format flag is a one-byte file that reading consumes. Wall-clock time comes from the
 * platform layer.
 */
#include "jx_utils.h"

#include "cbb_log.h"
#include "safe_file.h"

#include "platform/board_path.h"
#include "platform/procs.h"
#include "platform/wallclock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

const char *kFormatFlag = "/mnt/nand/FORMAT_VALID";

void sleep_ms(int ms) { usleep((useconds_t)ms * 1000); }

// The string goes through sh -c, so quoting and a trailing & work as in a shell. The caller has to
// reap the returned pid. posix_spawn returns its error number directly, hence the test against 0.
pid_t spawn_shell(const char *command)
{
    pid_t pid = -1;
    char sh[] = "sh", dash_c[] = "-c";
    char *argv[] = {sh, dash_c, const_cast<char *>(command), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

// A normal exit gives 0 whatever the exit code, which is only printed; -1 means the child ended
// abnormally. A command that exits with 1 therefore still yields 0 from jxtr_system.
int report_status(int status)
{
    if (WIFEXITED(status)) {
        printf("child process termiated with code %d\n", WEXITSTATUS(status));
        return 0;
    }
    printf("child process termiated abnormally %d\n", status);
    return -1;
}

// A child left running after a bounded wait is reaped in the background so
// it never stays a zombie.
void reap_later(pid_t pid)
{
    // The pid is captured by value because the caller returns while this thread still waits.
    std::thread([pid] {
        int st;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// First looks up to the given number of times, 10 ms apart, for the process to appear, then up to
// 602 times, 50 ms apart (about 30 s), for it to vanish. -1 covers both a timeout and a process
// never seen, including one that finished before the first look.
int wait_gone(const char *name, int looks)
{
    int pid = -1;
    for (int i = 0; i < looks && pid < 0; ++i) {
        pid = jxtr_find_process(name);
        if (pid < 0)
            sleep_ms(10);
    }
    if (pid < 0) {
        printf("Do not find process %s\n", name);
        return -1;
    }
    printf("Find process %s, %d\n", name, pid);
    printf("Waiting until terminated process %s, %d\n", name, pid);
    for (int i = 0; i < 602; ++i) {
        if (jxtr_find_process(name) < 0) {
            printf("Terminated process %s\n", name);
            return 0;
        }
        sleep_ms(50);
    }
    printf("Timeout for terminated process %s\n", name);
    return -1;
}

// Rows: other models, then model 32. Columns: the three gain bands of jxtr_speaker_gain.
const int kOutOffsets[2][3] = {{0, 3, -3}, {6, 9, 0}};

} // namespace

int jxtr_system(const char *command) { return jxtr_system_wait(command, -1); }

// Negative tries wait without limit; otherwise the child is polled every 10 ms, so 50 tries allow
// about half a second. On timeout the command is not killed but keeps running and is handed to
// reap_later. With 0 tries the call returns -1 at once.
int jxtr_system_wait(const char *command, int tries)
{
    if (!command)
        return -1;
    pid_t pid = spawn_shell(command);
    if (pid < 0) {
        printf("%s:%d] forking fail\n", "jxtr_system", 128);
        return -1;
    }
    int status = 0;
    if (tries < 0) {
        pid_t r;
        while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        return r == pid ? report_status(status) : -1;
    }
    for (int i = 0; i < tries; ++i) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return report_status(status);
        if (r < 0 && errno != EINTR)
            return -1;
        sleep_ms(10);
    }
    reap_later(pid);
    return -1;
}

// Compares with the name on the first line of the status file. Linux cuts an ordinary process's
// name to 15 characters there, so a longer program name has to be passed in its cut form. Process
// 1 is skipped.
int jxtr_find_process(const char *name)
{
    if (!name)
        return -1;
    int pids[4096];
    int n = plat_list_pids(pids, 4096);
    for (int i = 0; i < n; ++i) {
        if (pids[i] == 1)
            continue;
        char path[64];
        snprintf(path, sizeof(path), "/proc/%d/status", pids[i]);
        FILE *f = fopen(path, "r");
        // A process may exit between the listing and this open.
        if (!f)
            continue;
        char line[1024] = {0};
        char key[64] = {0}, prog[256] = {0};
        bool hit = fgets(line, sizeof(line), f) && sscanf(line, "%63s %255s", key, prog) == 2 &&
                   strcmp(prog, name) == 0;
        fclose(f);
        if (hit)
            return pids[i];
    }
    return -1;
}

int jxtr_wait_process_exit(const char *name) { return wait_gone(name, 12); }

// Looks for about 100 ms at most and returns nothing, so the caller cannot tell from it whether
// the process appeared.
void jxtr_wait_process_start(const char *name)
{
    for (int i = 0; i < 100; ++i) {
        int pid = jxtr_find_process(name);
        if (pid >= 0) {
            printf("Find process %s, %d\n", name, pid);
            return;
        }
        sleep_ms(1);
    }
}

// The & makes the shell return at once, so res tells only about the launch; the actual waiting is
// done by wait_gone.
int jxtr_dosfs_check(const char *device)
{
    std::string cmd = "dosfsck -avw " + board_arg(device ? device : "") + " &";
    int res = jxtr_system(cmd.c_str());
    printf("jxtr_dosfs_check res=%d %s\n", res, device ? device : "");
    if (wait_gone("dosfsck", 12) != 0)
        printf("Wait until teminated dosfsck, 10sec");
    return 0;
}

void jxtr_SetAudioInVolume(int setting)
{
    static const int gains[] = {0, 8, 28};
    // Setting 1 gives 8; anything outside 0 to 2 gives 45.
    int gain = (setting >= 0 && setting <= 2) ? gains[setting] : 45;
    char cmd[96];
    snprintf(cmd, sizeof(cmd), "amixer -q cset name='ADC MIC_PGA GAIN' %d &", gain);
    printf("[jxtr_SetAudioInVolume]%s\n", cmd);
    jxtr_system(cmd);
    wait_gone("amixer", 12);
}

// Picks a base gain by band and adds the model's offset. Setting 50 gives 97 + 3 = 100, or 97 + 9
// = 106 on model 32; setting 3 gives 112 or 115. The unsigned cast sends negative settings to the
// last band together with those above 60.
int jxtr_speaker_gain(int setting, int model)
{
    const int *off = kOutOffsets[model == 32 ? 1 : 0];
    unsigned s = (unsigned)setting;
    if (s == 0)
        return 0;
    if (s == 1 || (s >= 4 && s <= 39))
        return 81 + off[0];
    if (s == 2 || (s >= 40 && s <= 60))
        return 97 + off[1];
    return 115 + off[2];
}

int jxtr_SetAudioOutVolume(int setting, int model)
{
    // Value 0 of this control goes with setting 0, and 1 with all others.
    jxtr_system(setting == 0 ? "amixer -q cset name='SP driver mute' 0" : "amixer -q cset name='SP driver mute' 1");
    wait_gone("amixer", 12);
    char cmd[96];
    snprintf(cmd, sizeof(cmd), "amixer -q cset name='SP Analog Gain' %d", jxtr_speaker_gain(setting, model));
    printf("[jxtr_SetAudioOutVolume]%s\n", cmd);
    jxtr_system(cmd);
    wait_gone("amixer", 12);
    return 0;
}

void jxtr_toggle_mic_gain(void)
{
    static std::atomic<int> toggle{0};
    // fetch_xor returns the previous value, so calls alternate 99, 100, 99 and concurrent calls
    // cannot pick the same one.
    jxtr_system(toggle.fetch_xor(1) == 0 ? "amixer -q cset name='ADC MIC_PGA GAIN' 99 &"
                                         : "amixer -q cset name='ADC MIC_PGA GAIN' 100 &");
}

// Only the low byte is stored, so 256 would be written as 0.
int jxtr_set_formatflag(int value)
{
    std::string path = board_path(kFormatFlag);
    unsigned char b = (unsigned char)value;
    // Written whole and renamed into place: a torn flag would format a card.
    if (safe_file_write(path.c_str(), &b, 1) != 0) {
        CBB_ERR("jx_utils", "[FORMAT_CHK]%s open fail \n", kFormatFlag);
        return -1;
    }
    printf("[FORMAT_CHK]set FORMAT flag : %d\n", value);
    return 0;
}

// Reading is one-shot: the file is deleted, and the next call gives -1 until the flag is set
// again. A failed delete also gives -1, so a flag that would come back is not handed out.
int jxtr_get_formatflag(void)
{
    std::string path = board_path(kFormatFlag);
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        printf("[FORMAT_CHK]%s open fail \n", kFormatFlag);
        return -1;
    }
    unsigned char b = 1;
    // An empty or unreadable file counts as 1.
    int value = fread(&b, 1, 1, f) == 1 ? b : 1;
    printf("[FORMAT_CHK] FORMAT flag : %d\n", value);
    fclose(f);
    if (unlink(path.c_str()) != 0) {
        printf("Fail to delete format file, errno:%d, %s\n", errno, strerror(errno));
        return -1;
    }
    return value;
}

void jxtr_get_localtime(JxLocalTime *t)
{
    if (!t)
        return;
    // localtime_r is not required to reload the zone rules, so this is done first.
    tzset();
    time_t now = plat_time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    t->year = tm.tm_year + 1900;
    t->month = tm.tm_mon + 1;
    t->day = tm.tm_mday;
    t->weekday = tm.tm_wday + 1;
    t->hour = tm.tm_hour;
    t->minute = tm.tm_min;
    t->second = tm.tm_sec;
}

int64_t jxtr_get_msec(void) { return plat_time_ms(); }

// The counter and last time are shared by all callers. With every = 3, calls 3 and 6 print, the
// first of them showing 0 ms; a value below 1 is not counted.
int printtimestamp(int every)
{
    static int calls = 0;
    static int64_t last = -1;
    if (every < 1 || ++calls % every != 0)
        return 0;
    int64_t now = jxtr_get_msec();
    printf("\n\t\t[printtimestamp] %lldms\n", (long long)(last < 0 ? 0 : now - last));
    last = now;
    return 1;
}

// The Etc names have inverted signs: Etc/GMT-9 is nine hours ahead of UTC. The offset in hours is
// index - 12, so that zone is row 21.
const char *jxtr_zone_name(int index)
{
    static const char *const zones[25] = {
        "Etc/GMT+12", "Etc/GMT+11", "Etc/GMT+10", "Etc/GMT+9", "Etc/GMT+8", "Etc/GMT+7", "Etc/GMT+6",
        "Etc/GMT+5",  "Etc/GMT+4",  "Etc/GMT+3",  "Etc/GMT+2", "Etc/GMT+1", "Etc/GMT",   "Etc/GMT-1",
        "Etc/GMT-2",  "Etc/GMT-3",  "Etc/GMT-4",  "Etc/GMT-5", "Etc/GMT-6", "Etc/GMT-7", "Etc/GMT-8",
        "Etc/GMT-9",  "Etc/GMT-10", "Etc/GMT-11", "Etc/GMT-12"};
    return (index >= 0 && index < 25) ? zones[index] : nullptr;
}

// An index outside the table changes nothing and still returns 0.
int SetTimeZoneIndex(int index)
{
    if (const char *zone = jxtr_zone_name(index))
        jxtr_link_zone(zone);
    return 0;
}

// The zone must not be null. tzset comes last because the files have to be in place before the
// rules are read again.
void jxtr_link_zone(const char *zone)
{
    std::string src = "/usr/share/zoneinfo/" + std::string(zone);
    std::string cmd = "cp -f " + board_arg(src) + " " + board_arg("/usr/share/zoneinfo/localtime");
    jxtr_system(cmd.c_str());
    cmd = "cp -f " + board_arg(src) + " " + board_arg("/usr/share/zoneinfo/posixrules");
    jxtr_system(cmd.c_str());
    cmd = "ln -sf " + board_arg(src) + " " + board_arg("/etc/localtime") + "\n";
    jxtr_system(cmd.c_str());
    tzset();
}

// Row 12 is plain GMT. The system clock must be set before hwclock, which copies it to the
// hardware clock as UTC.
int SetSystemTimeUtc(long seconds)
{
    SetTimeZoneIndex(12);
    struct timeval tv = {seconds, 0};
    plat_settimeofday(&tv);
    jxtr_system("hwclock -uw");
    return 0;
}

// 32400 is 9 * 3600: the zone stays GMT and the clock itself is moved nine hours ahead.
int SetSystemTimeUtcPlus9(long seconds) { return SetSystemTimeUtc(seconds + 32400); }

int jxtr_stub0(int) { return 0; }

int jxtr_stub1(void) { return 0; }
