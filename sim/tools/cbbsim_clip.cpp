// Format-free models record into pools, so their clip folders stay empty;
// this writes a clip with the file writer's own AVI code where the list and
// the player look for it.
#include "cbbsim_clip.h"

#include "avi_clip.h"
#include "test_pattern.h"

#include "platform/board_path.h"
#include "platform/wallclock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct ClipKind {
    const char *word, *folder, *prefix;
};

const ClipKind kKinds[] = {
    {"always", "/mnt/mmc/AlwaysMovie", "alwa"},
    {"event", "/mnt/mmc2/EventMovie", "event"},
    {"motion", "/mnt/mmc/MotionMovie", "motion"},
};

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
    char name[64], clock[32];
    snprintf(name, sizeof(name), "%s_%04d%02d%02d_%02d%02d%02d_F.avi", kind->prefix, t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    strftime(clock, sizeof(clock), "%Y/%m/%d %H:%M:%S", &t);
    const std::string board = std::string(kind->folder) + "/" + name;
    if (write_clip(board_path(board), seconds, now_ms, clock) != 0) {
        fprintf(stderr, "cannot write %s\n", board.c_str());
        return 1;
    }
    printf("%s\n", board.c_str());
    return 0;
}
