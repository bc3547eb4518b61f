/*
 * Parses RIFF/AVI clips chunk by chunk, without loading the file whole. One walker checks the RIFF
 * header, takes the frame time from the header list, notes whether an index is there and hands
 * each video chunk's offset and size to a callback. The callback of sim_clip_read loads each frame
 * and checks its serial. The one of sim_clip_index only records positions, which sim_clip_frame
 * later uses to load a single frame from the file.
 */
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

uint32_t le32(const uint8_t *b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

bool read_tag(FILE *f, char id[4], uint32_t *size)
{
    uint8_t b[8];
    if (fread(b, 1, 8, f) != 8)
        return false;
    memcpy(id, b, 4);
    *size = le32(b + 4);
    return true;
}

// Takes the first "ch=" that parses with both numbers, since the same bytes may also turn up
// elsewhere in the data. Serials 5, 6, 9 give first 5, last 9, frames 3 and breaks 1; a frame
// without the text changes nothing.
void note_frame(const std::vector<uint8_t> &data, SimClipFrames *out)
{
    static const char key[] = "ch=";
    const uint8_t *p = data.data(), *end = p + data.size();
    for (; p + sizeof(key) < end; ++p) {
        if (memcmp(p, key, sizeof(key) - 1) != 0)
            continue;
        char text[64] = {0};
        // Copies at most 63 bytes, so the zeroed buffer stays terminated for sscanf.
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

// The frame chunks of the movie list up to its end (or the end of the file,
// for a clip whose writer never closed it): on_frame(file, data offset, size)
// for each, until it returns false.
template <class F> void walk_movie_list(FILE *f, long end, F &on_frame)
{
    char id[4];
    uint32_t size;
    while ((end < 0 || ftell(f) < end) && read_tag(f, id, &size)) {
        long data = ftell(f);
        // RIFF chunks are padded to an even length: size 5 at data offset 100 puts the next chunk
        // at 106. The seek is absolute, so the callback may leave the file position anywhere.
        long next = data + (long)size + (size & 1);
        if ((memcmp(id, "00dc", 4) == 0 || memcmp(id, "01dc", 4) == 0) && !on_frame(f, data, size))
            return;
        if (fseek(f, next, SEEK_SET) != 0)
            return;
    }
}

struct ClipHeader {
    uint32_t us_per_frame = 0;
    bool complete = false; // the index is there
};

// Walks a clip's frames; 0, or -1 when it is no readable RIFF/AVI file.
template <class F> int walk_clip(const std::string &host_path, ClipHeader *h, F on_frame)
{
    File f(fopen(host_path.c_str(), "rb"));
    char id[4], form[4];
    uint32_t size;
    if (!f || !read_tag(f.get(), id, &size) || memcmp(id, "RIFF", 4) != 0 || fread(form, 1, 4, f.get()) != 4 ||
        memcmp(form, "AVI ", 4) != 0)
        return -1;
    while (read_tag(f.get(), id, &size)) {
        long body = ftell(f.get());
        if (memcmp(id, "LIST", 4) == 0 && fread(form, 1, 4, f.get()) == 4) {
            uint8_t avih[12];
            // The 12 bytes are the chunk's name, its size and its first field, hence offset 8 for
            // the frame time.
            if (memcmp(form, "hdrl", 4) == 0 && fread(avih, 1, sizeof(avih), f.get()) == sizeof(avih) &&
                memcmp(avih, "avih", 4) == 0)
                h->us_per_frame = le32(avih + 8);
            if (memcmp(form, "movi", 4) == 0) {
                // An unpatched size (0) means the writer stopped before closing.
                walk_movie_list(f.get(), size > 4 ? body + (long)size : -1, on_frame);
                // Without a size there is nothing to skip by: seeking from the list's start would
                // read its contents as top-level chunks.
                if (size <= 4)
                    break;
            }
        } else if (memcmp(id, "idx1", 4) == 0) {
            h->complete = true;
        }
        if (fseek(f.get(), body + (long)size + (size & 1), SEEK_SET) != 0)
            break;
    }
    return 0;
}

bool read_at(FILE *f, long offset, uint32_t size, std::vector<uint8_t> *data)
{
    data->resize(size);
    return fseek(f, offset, SEEK_SET) == 0 && fread(data->data(), 1, size, f) == size;
}

} // namespace

int sim_clip_read(const std::string &host_path, SimClipFrames *out)
{
    *out = SimClipFrames();
    ClipHeader h;
    std::vector<uint8_t> data;
    auto note = [&](FILE *f, long offset, uint32_t size) {
        // A frame cut short ends the walk but not in an error: the call still returns 0 with the
        // frames counted before it.
        if (!read_at(f, offset, size, &data))
            return false;
        note_frame(data, out);
        return true;
    };
    if (walk_clip(host_path, &h, note) != 0)
        return -1;
    out->complete = h.complete;
    return 0;
}

int sim_clip_index(const std::string &host_path, SimClipIndex *out)
{
    *out = SimClipIndex();
    ClipHeader h;
    auto add = [&](FILE *, long offset, uint32_t size) {
        out->frames.push_back({offset, size});
        return true;
    };
    if (walk_clip(host_path, &h, add) != 0)
        return -1;
    out->us_per_frame = h.us_per_frame;
    return 0;
}

bool sim_clip_frame(const std::string &host_path, const SimClipIndex::Frame &frame, std::vector<uint8_t> *data)
{
    File f(fopen(host_path.c_str(), "rb"));
    return f && read_at(f.get(), frame.offset, frame.size, data);
}
