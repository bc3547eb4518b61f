// Pool files and reused clips of format-free recording, named as clips.
#include "pool_clip.h"

#include "platform/board_path.h"
#include "platform/sim_card.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

const char *const kSystem = "/system/";

struct Kind {
    const char *folder;
    const char *prefix;
};

// The writer's record types: 0 continuous, 1 event, 2 motion.
Kind kind_of(int rec_type)
{
    switch (rec_type) {
    case 1: return {"EventMovie", "event"};
    case 2: return {"MotionMovie", "motion"};
    default: return {"AlwaysMovie", "alwa"};
    }
}

bool exists(const std::string &board)
{
    struct stat st;
    return stat(board_path(board).c_str(), &st) == 0;
}

// The card of a board path ("/mnt/mmc2/EventMovie/x.avi" -> "/mnt/mmc2")
// holds format-free pools.
bool on_pool_card(const std::string &path)
{
    size_t card_end = path.rfind("/mnt/", 0) == 0 ? path.find('/', 5) : std::string::npos;
    return card_end != std::string::npos && exists(path.substr(0, card_end) + "/system");
}

} // namespace

std::string pool_clip_name(const std::string &path, bool reused, int rec_type, int ch, const struct tm &start)
{
    size_t sys = path.find(kSystem);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || (sys == std::string::npos && !reused))
        return std::string();
    Kind k = kind_of(rec_type);
    std::string folder = sys != std::string::npos ? path.substr(0, sys) + "/" + k.folder : path.substr(0, slash);
    char name[64];
    snprintf(name, sizeof(name), "/%s_%04d%02d%02d_%02d%02d%02d_%c.avi", k.prefix, start.tm_year + 1900,
             start.tm_mon + 1, start.tm_mday, start.tm_hour, start.tm_min, start.tm_sec, ch % 2 ? 'R' : 'F');
    return folder + name;
}

std::string pool_clip_claim(const std::string &path, int rec_type, int ch, time_t start)
{
    // A clip the daemon names itself does not exist yet; an existing file
    // outside the pools of a card that has pools is a recorded clip given
    // back for reuse.
    bool reused = path.find(kSystem) == std::string::npos && exists(path) && on_pool_card(path);
    for (int s = 0; s < 60; ++s) {
        time_t t = start + s;
        struct tm tm;
        localtime_r(&t, &tm);
        std::string name = pool_clip_name(path, reused, rec_type, ch, tm);
        if (name.empty() || name == path)
            return path;
        if (exists(name))
            continue; // never over another clip
        std::string from = board_path(path), to = board_path(name);
        mkdir(board_path(name.substr(0, name.rfind('/'))).c_str(), 0755);
        if (rename(from.c_str(), to.c_str()) != 0) {
            perror("pool clip rename");
            return path;
        }
        sim_card_set_attributes(from, 0);
        sim_card_set_attributes(to, 0);
        return name;
    }
    return path;
}
