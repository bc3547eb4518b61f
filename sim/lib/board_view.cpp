/*
 * Builds a picture of a simulated board from outside, out of its log, pid files, card state and
 * clip folders. Nothing is kept between calls: each view is read afresh, and a file or folder that
 * cannot be opened gives an empty or zero result, not an error. The daemon's state comes from
 * replaying its log from the top, with MaskReplay following the event mask. The card calls take no
 * root, so root must be the current board tree for them and the clip folders to describe the same
 * board.
 */
#include "board_view.h"

#include "platform/board_path.h"
#include "platform/procs.h"
#include "platform/sdcard.h"
#include "platform/sim_card.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <signal.h>

// These are folder names on the card, and their order is the index into the clip counts of a card
// view.
const char *const kSimClipKinds[SIM_CLIP_KINDS] = {"AlwaysMovie", "EventMovie", "MotionMovie"};

// Gives at most 255 bytes, without the newline.
std::string sim_first_line(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return "";
    char buf[256] = {0};
    if (!fgets(buf, sizeof(buf), f))
        buf[0] = 0;
    fclose(f);
    buf[strcspn(buf, "\n")] = 0;
    return buf;
}

std::string sim_read_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return std::string();
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

namespace {

// The key includes the "0x", so the digits start right behind it. When the key is absent, v is
// left as it was.
bool hex_after(const char *line, const char *key, unsigned long *v)
{
    const char *p = strstr(line, key);
    if (!p)
        return false;
    *v = strtoul(p + strlen(key), nullptr, 16);
    return true;
}

// The event mask, replayed from the system monitor's lock and unlock lines.
struct MaskReplay {
    // All 19 low bits set: every event starts enabled. seen turns true at the first lock line, and
    // until then read_log reports the mode as unknown.
    unsigned long mask = 0x7FFFF;
    bool seen = false;
    void line(const char *l)
    {
        unsigned long m;
        if (strstr(l, "sysmon_lock_event(") && hex_after(l, "Called evt_mask=0x", &m)) {
            const char *c = strstr(l, "clear=");
            // A lock switches events off, on top of earlier locks or, with clear=1, from the full
            // mask. After a lock of 0x4 the mask is 0x7FFFB; a lock of 0x80 then makes it 0x7FF7B,
            // or 0x7FF7F with clear=1.
            mask = (c && atoi(c + 6) == 1) ? (0x7FFFFul & ~m) : (mask & ~m);
            seen = true;
        } else if (strstr(l, "sysmon_unlock_event(") && hex_after(l, "Called evt_mask=0x", &m)) {
            mask |= m;
        }
    }
};

// Each line can change the state left by the lines before it, so the phase is that of the last
// marker found.
void read_log(const std::string &root, SimDaemonView *v)
{
    FILE *f = fopen((root + "/sim/recorderd.log").c_str(), "r");
    v->phase = f ? "not started" : "no log";
    if (!f)
        return;
    MaskReplay mask;
    bool shocks_ready = false;
    char line[1024];
    while (fgets(line, sizeof(line), f)) {
        // The log can hold several runs. A new start discards what the earlier run left, the mask
        // included, and carries over only the boot count.
        if (strncmp(line, "=== board start", 15) == 0) {
            int boots = v->boots + 1;
            *v = SimDaemonView();
            v->boots = boots;
            v->phase = "starting";
            mask = MaskReplay();
            shocks_ready = false;
        } else if (strstr(line, "Car Black Box Main start !!")) {
            v->phase = "running";
        } else if (strstr(line, "GoodBye Block-Box")) {
            v->phase = "shutting down";
        } else if (strstr(line, "CORVANE BlackBox Application Exit")) {
            v->phase = "exited";
        } else if (strstr(line, "[gsensor] shock events ready")) {
            shocks_ready = true;
        } else if (const char *p = strstr(line, "gRecordMode=")) {
            v->record_status = atoi(p + 12);
        } else if (strstr(line, "CBB_IF_TYPE_PLAYBACK_MODE !!")) {
            v->playback = true; // the announced status stays "continuous" in driving
        } else if (strstr(line, "CBB_IF_TYPE_PLAYBACK_EXIT")) {
            v->playback = false;
        } else {
            mask.line(line);
        }
    }
    fclose(f);
    // The record mode is the only one that disables the card-insert event.
    v->mode = !mask.seen ? "unknown" : mask.mask == 0 ? "system off" : (mask.mask & 0x4) ? "live view" : "record";
    // Armed: the collision event enabled and the start-up lock of the shock
    // comparison over.
    v->shock_armed = mask.seen && (mask.mask & 0x80) && shocks_ready;
}

int count_clips(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        // The length test leaves out a file called just ".avi".
        size_t len = strlen(e->d_name);
        n += len > 4 && strcmp(e->d_name + len - 4, ".avi") == 0;
    }
    closedir(d);
    return n;
}

} // namespace

SimDaemonView sim_daemon_view(const std::string &root)
{
    SimDaemonView v;
    // The log goes first: a board start line resets the whole view and would wipe a pid set
    // earlier.
    read_log(root, &v);
    // A missing pid file reads as an empty line, which atoi turns into 0, and so as not running.
    v.pid = atoi(sim_first_line(root + "/sim/recorderd.pid").c_str());
    // Signal 0 only tests that the process can be signalled. The pid must be above 0, because kill
    // with 0 addresses the caller's own process group and would succeed.
    v.running = v.pid > 0 && kill(v.pid, 0) == 0;
    return v;
}

const char *sim_record_status_name(int status)
{
    switch (status) {
    case 0:
        return "stopped";
    case 1:
        return "continuous";
    case 2:
        return "event";
    case 3:
        return "motion";
    case 4:
        return "manual";
    case 5:
        return "parked";
    default:
        return "unknown";
    }
}

SimCardView sim_card_view(const std::string &root, int card)
{
    SimCardView c;
    c.present = sim_card_present(card);
    c.capacity_mb = sim_card_capacity_mb(card);
    const char *mp = sim_card_mount_point(card);
    c.mounted = mp && sim_is_mounted(mp);
    PlatFsInfo fs;
    // The sizes keep their initial values when the card is not mounted or the query fails.
    if (c.mounted && plat_statfs(mp, &fs) == 0) {
        c.total_kb = fs.block_size * fs.blocks / 1024;
        c.free_kb = fs.block_size * fs.blocks_free / 1024;
    }
    // Clips are counted whether or not the card is mounted.
    for (int k = 0; k < SIM_CLIP_KINDS; ++k)
        c.clips[k] = count_clips(root + (mp ? mp : "") + "/" + kSimClipKinds[k]);
    return c;
}

// Returns full host paths, sorted because readdir gives no useful order.
std::vector<std::string> sim_clips(const std::string &root, int card, const char *kind)
{
    std::vector<std::string> out;
    const char *mp = sim_card_mount_point(card);
    std::string dir = root + (mp ? mp : "") + "/" + kind;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (struct dirent *e = readdir(d)) {
        size_t len = strlen(e->d_name);
        if (len > 4 && strcmp(e->d_name + len - 4, ".avi") == 0)
            out.push_back(dir + "/" + e->d_name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<SimProcess> sim_processes(const std::string &root)
{
    std::vector<SimProcess> out;
    int pids[256];
    int n = plat_list_pids(pids, 256);
    // A set, so that each pid file below can be looked up quickly among the running processes.
    std::set<int> alive(pids, pids + n);
    DIR *d = opendir((root + "/sim/pids").c_str());
    // A folder that did not open skips the loop; otherwise the break at the last entry ends it.
    while (d) {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        if (e->d_name[0] == '.')
            continue;
        // The file name is the pid and its first line the text shown. An entry whose process has
        // ended stays in the list, marked as not alive.
        int pid = atoi(e->d_name);
        out.push_back({pid, sim_first_line(root + "/sim/pids/" + e->d_name), alive.count(pid) > 0});
    }
    if (d)
        closedir(d);
    // Sorted as numbers: 90 comes before 1000, which the order of the file names would reverse.
    std::sort(out.begin(), out.end(), [](const SimProcess &a, const SimProcess &b) { return a.pid < b.pid; });
    return out;
}
