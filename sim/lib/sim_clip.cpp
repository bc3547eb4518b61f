#include "sim_clip.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool read_tag(FILE *f, char id[4], uint32_t *size)
{
    uint8_t b[8];
    if (fread(b, 1, 8, f) != 8)
        return false;
    memcpy(id, b, 4);
    *size = (uint32_t)b[4] | (uint32_t)b[5] << 8 | (uint32_t)b[6] << 16 | (uint32_t)b[7] << 24;
    return true;
}

void note_frame(const std::vector<uint8_t> &data, SimClipFrames *out)
{
    static const char key[] = "ch=";
    const uint8_t *p = data.data(), *end = p + data.size();
    for (; p + sizeof(key) < end; ++p) {
        if (memcmp(p, key, sizeof(key) - 1) != 0)
            continue;
        char text[64] = {0};
        memcpy(text, p, (size_t)(end - p) < sizeof(text) - 1 ? (size_t)(end - p) : sizeof(text) - 1);
        int ch, serial;
        if (sscanf(text, "ch=%d serial=%d", &ch, &serial) != 2)
            continue;
        if (out->frames == 0) {
            out->channel = ch;
            out->first = serial;
        } else if (serial != out->last + 1) {
            out->breaks++;
        }
        out->last = serial;
        out->frames++;
        return;
    }
}

// The chunks of the movie list up to its end (or the end of the file, for
// a clip whose writer never closed it).
void read_movie_list(FILE *f, long end, SimClipFrames *out)
{
    char id[4];
    uint32_t size;
    std::vector<uint8_t> data;
    while ((end < 0 || ftell(f) < end) && read_tag(f, id, &size)) {
        long next = ftell(f) + (long)size + (size & 1);
        if (memcmp(id, "00dc", 4) == 0 || memcmp(id, "01dc", 4) == 0) {
            data.resize(size);
            if (fread(data.data(), 1, size, f) != size)
                return;
            note_frame(data, out);
        }
        if (fseek(f, next, SEEK_SET) != 0)
            return;
    }
}

} // namespace

int sim_clip_read(const std::string &host_path, SimClipFrames *out)
{
    *out = SimClipFrames();
    File f(fopen(host_path.c_str(), "rb"));
    char id[4], form[4];
    uint32_t size;
    if (!f || !read_tag(f.get(), id, &size) || memcmp(id, "RIFF", 4) != 0 || fread(form, 1, 4, f.get()) != 4 ||
        memcmp(form, "AVI ", 4) != 0)
        return -1;
    while (read_tag(f.get(), id, &size)) {
        long body = ftell(f.get());
        if (memcmp(id, "LIST", 4) == 0 && fread(form, 1, 4, f.get()) == 4 && memcmp(form, "movi", 4) == 0) {
            // An unpatched size (0) means the writer stopped before closing.
            read_movie_list(f.get(), size > 4 ? body + (long)size : -1, out);
            if (size <= 4)
                break;
        } else if (memcmp(id, "idx1", 4) == 0) {
            out->complete = true;
        }
        if (fseek(f.get(), body + (long)size + (size & 1), SEEK_SET) != 0)
            break;
    }
    return 0;
}
