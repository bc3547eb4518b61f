#include "recording_support.h"

#include "zv_integrity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>

namespace {

uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

enum { MOVI_ID = 1544 };

} // namespace

bool read_clip(const std::string &path, ClipInfo *out)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < MOVI_ID + 8 || memcmp(b.data(), "RIFF", 4) != 0 || le32(b, 4) == 0 ||
        memcmp(&b[MOVI_ID], "movi", 4) != 0)
        return false;
    size_t idx = MOVI_ID + le32(b, MOVI_ID - 4);
    if (idx + 8 > b.size() || memcmp(&b[idx], "idx1", 4) != 0)
        return false;
    size_t n = le32(b, idx + 4) / 16;
    out->path = path;
    out->size = (long)b.size();
    out->serials.clear();
    for (size_t i = 0; i < n; ++i) {
        size_t chunk = MOVI_ID + le32(b, idx + 8 + 16 * i + 8);
        size_t len = le32(b, idx + 8 + 16 * i + 12);
        if (chunk + 8 + len > b.size())
            return false;
        std::string head(reinterpret_cast<const char *>(&b[chunk + 8]), std::min<size_t>(len, 200));
        size_t at = head.find("ch=");
        int ch = -1, serial = 0;
        if (at == std::string::npos || sscanf(head.c_str() + at, "ch=%d serial=%d", &ch, &serial) != 2)
            return false;
        out->channel = ch;
        out->serials.push_back(serial);
    }
    return true;
}

std::vector<ClipInfo> clips_in(const std::string &dir, const std::string &prefix, char camera)
{
    std::vector<ClipInfo> clips;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return clips;
    std::string tail = std::string("_") + camera + ".avi";
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < tail.size() ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        ClipInfo c;
        if (read_clip(dir + "/" + name, &c) && !c.serials.empty())
            clips.push_back(c);
    }
    closedir(d);
    std::sort(clips.begin(), clips.end(),
              [](const ClipInfo &a, const ClipInfo &b) { return a.serials.front() < b.serials.front(); });
    return clips;
}

bool clip_digest_ok(const std::string &path, unsigned serial)
{
    ZvAviDigest d;
    uint32_t expect = serial;
    return zv_avi_digest(path.c_str(), &expect, &d) == 0 && memcmp(d.digest, d.stored, sizeof(d.digest)) == 0;
}

void TaskRig::start(const TaskTableEntry *table)
{
    ctx = std::make_unique<CbbContext>();
    ctx->barrier = Barrier_create(TASK_COUNT + 1);
    ctx->pause = Pause_create();
    for (auto &t : ctx->tasks) {
        t = std::make_unique<CbbTask>();
        TaskRecordInit(t.get());
    }
    g_cbb_ctx = ctx.get();
    Cbb_CreateTaskFrom(ctx.get(), table);
    Barrier_arrive(ctx->barrier);
}

void TaskRig::stop()
{
    if (!ctx)
        return;
    for (auto &t : ctx->tasks)
        t->stop = 1;
    for (auto &t : ctx->tasks)
        if (t->thread_started)
            pthread_join(t->thread, nullptr);
    g_cbb_ctx = nullptr;
    Barrier_delete(ctx->barrier);
    Pause_delete(ctx->pause);
    ctx.reset();
}
