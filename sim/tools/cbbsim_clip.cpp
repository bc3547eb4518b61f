// A playable clip where the list and the player look for it, written with
// the file writer's own AVI code. On a card with format-free pools it is
// recorded into a pool file and named as the writers name theirs, so the
// pool check at the next start counts what it counted before.
#include "cbbsim_clip.h"

#include "avi_clip.h"
#include "pool_clip.h"
#include "test_pattern.h"

#include "platform/board_path.h"
#include "platform/wallclock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>

namespace {

struct ClipKind {
    const char *word, *folder, *prefix, *pool;
    int rec_type; // the writer's: 0 continuous, 1 event, 2 motion
};

const ClipKind kKinds[] = {
    {"always", "/mnt/mmc/AlwaysMovie", "alwa", "/mnt/mmc/system/alwaysF", 0},
    {"event", "/mnt/mmc2/EventMovie", "event", "/mnt/mmc2/system/eventF", 1},
    {"motion", "/mnt/mmc/MotionMovie", "motion", "/mnt/mmc/system/motionF", 2},
};

// The last pool file of the kind's front pool (the daemon takes them from
// the first on); empty when the card has no such pool.
std::string last_pool_file(const ClipKind &k)
{
    std::string last;
    DIR *d = opendir(board_path(k.pool).c_str());
    while (d) {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        if (strncmp(e->d_name, "DUMMY", 5) == 0 && e->d_name > last)
            last = e->d_name;
    }
    if (d)
        closedir(d);
    return last.empty() ? last : std::string(k.pool) + "/" + last;
}

// Where the clip goes: a pool file claimed under its clip name, or a new
// file named from the clock in the kind's folder.
std::string clip_path(const ClipKind &k, time_t now)
{
    const std::string pool = last_pool_file(k);
    if (!pool.empty()) {
        std::string claimed = pool_clip_claim(pool, k.rec_type, 0, now);
        return claimed == pool ? std::string() : claimed;
    }
    struct tm t;
    localtime_r(&now, &t);
    char name[64];
    snprintf(name, sizeof(name), "%s_%04d%02d%02d_%02d%02d%02d_F.avi", k.prefix, t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(k.folder) + "/" + name;
}

enum { CLIP_W = 320, CLIP_H = 180, CLIP_FPS = 5 };

int write_clip(const std::string &host, int seconds, int64_t start_ms, const std::string &clock)
{
    AviClip clip;
    if (avi_open(&clip, host, CLIP_W, CLIP_H, CLIP_FPS, 0) != 0)
        return -1;
    PatternFrame pattern;
    pattern_init(&pattern, CLIP_W, CLIP_H);
    std::vector<uint8_t> jpeg;
    for (int i = 0; i < seconds * CLIP_FPS; i++) {
        if (pattern_encode(&pattern, 0, i + 1, start_ms + i * 1000 / CLIP_FPS, clock, &jpeg) != 0 ||
            avi_add_frame(&clip, jpeg) != 0) {
            avi_close(&clip, false, 0);
            return -1;
        }
    }
    return avi_close(&clip, true, 0);
}

} // namespace

int cbbsim_clip(const std::string &root, const std::vector<std::string> &args)
{
    if (args.size() < 2 || args.size() > 3)
        return 2;
    const ClipKind *kind = nullptr;
    for (const ClipKind &k : kKinds)
        if (args[1] == k.word)
            kind = &k;
    const int seconds = args.size() == 3 ? atoi(args[2].c_str()) : 10;
    if (!kind || seconds < 1 || seconds > 3600)
        return 2;
    setenv("CBB_ROOT", root.c_str(), 1);
    const int64_t now_ms = plat_time_ms();
    const time_t now = (time_t)(now_ms / 1000);
    struct tm t;
    localtime_r(&now, &t);
    char clock[32];
    strftime(clock, sizeof(clock), "%Y/%m/%d %H:%M:%S", &t);
    const std::string board = clip_path(*kind, now);
    if (board.empty()) {
        fprintf(stderr, "no pool file of %s to record into\n", kind->pool);
        return 1;
    }
    if (write_clip(board_path(board), seconds, now_ms, clock) != 0) {
        fprintf(stderr, "cannot write %s\n", board.c_str());
        return 1;
    }
    printf("%s\n", board.c_str());
    return 0;
}
