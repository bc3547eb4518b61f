/*
 * Writes an MJPEG AVI clip front to back, returning at the end only to header fields that depend
 * on the frames. avi_open lays down the fixed header and resets the running totals in AviClip,
 * avi_add_frame appends chunks and grows those totals, and avi_close turns them into padding,
 * index and patched sizes. Padding and index go at the current file position, so they must follow
 * the last frame in that order, before patching moves the position.
 */
#include "avi_clip.h"

#include "zv_integrity.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must agree with the layout in header(): the avih data starts at 32, so its frame count, 16 bytes
// in, is at 48. The JUNK data starts at 220, and 220 + 1316 = 1536 is where the movie list begins.
enum {
    OFS_RIFF_SIZE = 4,
    OFS_MAX_BYTES = 36,
    OFS_TOTAL_FRAMES = 48,
    OFS_SUGGESTED = 60,
    OFS_STRH_LENGTH = 140,
    OFS_MOVI_SIZE = 1540,
    HEADER_SIZE = 1548, // through the "movi" identifier
    JUNK_DATA = 1316,
};

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}
void put4cc(std::vector<uint8_t> &b, size_t at, const char *cc) { memcpy(&b[at], cc, 4); }

// List sizes count from the byte after the size field: 20 + 192 and 96 + 116 both end at 212,
// where JUNK starts. The division needs fps above zero, which avi_open ensures.
std::vector<uint8_t> header(int w, int h, int fps, uint32_t serial)
{
    std::vector<uint8_t> b(HEADER_SIZE, 0);
    put4cc(b, 0, "RIFF");
    put4cc(b, 8, "AVI ");
    put4cc(b, 12, "LIST");
    put32(b, 16, 192);
    put4cc(b, 20, "hdrl");
    put4cc(b, 24, "avih");
    put32(b, 28, 56);
    put32(b, 32, 1000000u / (uint32_t)fps);
    put32(b, AVI_SERIAL_OFFSET, serial);
    put32(b, 44, 0x10); // AVIF_HASINDEX
    put32(b, 56, 1);    // one stream
    put32(b, 64, (uint32_t)w);
    put32(b, 68, (uint32_t)h);
    put4cc(b, 88, "LIST");
    put32(b, 92, 116);
    put4cc(b, 96, "strl");
    put4cc(b, 100, "strh");
    put32(b, 104, 56);
    put4cc(b, 108, "vids");
    put4cc(b, 112, "MJPG");
    put32(b, 128, 1);
    put32(b, 132, (uint32_t)fps);
    put32(b, 148, 0xFFFFFFFFu);
    put16(b, 160, (uint32_t)w);
    put16(b, 162, (uint32_t)h);
    put4cc(b, 164, "strf");
    put32(b, 168, 40);
    put32(b, 172, 40);
    put32(b, 176, (uint32_t)w);
    put32(b, 180, (uint32_t)h);
    put16(b, 184, 1);
    put16(b, 186, 24);
    put4cc(b, 188, "MJPG");
    put32(b, 192, (uint32_t)(w * h * 3));
    put4cc(b, 212, "JUNK");
    put32(b, 216, JUNK_DATA);
    put4cc(b, 1536, "LIST");
    put4cc(b, 1544, "movi");
    return b;
}

// Starts at index 1 to skip a leading slash; "/a/b/c.avi" makes "/a", then "/a/b". Folders that
// already exist are accepted.
int make_parent(const std::string &path)
{
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0775) != 0 && errno != EEXIST)
            return -1;
    }
    return 0;
}

bool write_all(FILE *f, const void *p, size_t n) { return fwrite(p, 1, n, f) == n; }

bool patch32(FILE *f, long at, uint32_t v)
{
    std::vector<uint8_t> b(4);
    put32(b, 0, v);
    return fseek(f, at, SEEK_SET) == 0 && write_all(f, b.data(), 4);
}

bool pad_movie_list(AviClip *c, long min_size)
{
    // Final file size without padding, counting the index still to come; the - 4 avoids counting
    // "movi" twice. With no frames and min_size 1048576, size is 1556 and junk is 1048576 - 1556 -
    // 8 = 1047012, which lands exactly on the minimum.
    long size = HEADER_SIZE + (long)c->movi_bytes - 4 + 8 + 16 * (long)c->index.size();
    if (size >= min_size)
        return true;
    long need = min_size - size - 8;
    uint32_t junk = (uint32_t)(need > 0 ? need : 0);
    junk += junk & 1;
    std::vector<uint8_t> b(8, 0);
    put4cc(b, 0, "JUNK");
    put32(b, 4, junk);
    c->movi_bytes += 8 + junk;
    // The padding is left as a hole: the clip has its size without the
    // writes (a sparse file reads as zeros).
    return write_all(c->f, b.data(), b.size()) && fseek(c->f, (long)junk, SEEK_CUR) == 0;
}

bool write_index(AviClip *c)
{
    std::vector<uint8_t> b(8 + 16 * c->index.size());
    put4cc(b, 0, "idx1");
    put32(b, 4, (uint32_t)(16 * c->index.size()));
    for (size_t i = 0; i < c->index.size(); ++i) {
        put4cc(b, 8 + 16 * i, "00dc");
        put32(b, 12 + 16 * i, 0x10); // key frame
        put32(b, 16 + 16 * i, c->index[i].offset);
        put32(b, 20 + 16 * i, c->index[i].size);
    }
    return write_all(c->f, b.data(), b.size());
}

bool patch_header(AviClip *c)
{
    // Taken before patch32 seeks away, while the position is still the end of the file.
    long end = ftell(c->f);
    uint32_t frames = (uint32_t)c->index.size();
    // The product needs 64 bits: 200,000,000 bytes at 30 fps is already 6,000,000,000.
    uint32_t per_s = frames ? (uint32_t)((uint64_t)(c->movi_bytes) * (uint32_t)c->fps / frames) : 0;
    return patch32(c->f, OFS_RIFF_SIZE, (uint32_t)(end - 8)) && patch32(c->f, OFS_MAX_BYTES, per_s) &&
           patch32(c->f, OFS_TOTAL_FRAMES, frames) && patch32(c->f, OFS_SUGGESTED, c->max_frame) &&
           patch32(c->f, OFS_STRH_LENGTH, frames) && patch32(c->f, OFS_MOVI_SIZE, c->movi_bytes);
}

} // namespace

int avi_open(AviClip *c, const std::string &path, int w, int h, int fps, uint32_t serial)
{
    if (make_parent(path) != 0)
        return -1;
    c->f = fopen(path.c_str(), "wb");
    if (!c->f)
        return -1;
    c->path = path;
    c->width = w;
    c->height = h;
    c->fps = fps > 0 ? fps : 30;
    c->serial = serial;
    c->movi_bytes = 4;
    c->max_frame = 0;
    c->index.clear();
    std::vector<uint8_t> b = header(w, h, c->fps, serial);
    if (!write_all(c->f, b.data(), b.size())) {
        fclose(c->f);
        c->f = nullptr;
        return -1;
    }
    return 0;
}

int avi_add_frame(AviClip *c, const std::vector<uint8_t> &jpeg)
{
    if (!c->f)
        return -1;
    uint32_t size = (uint32_t)jpeg.size();
    std::vector<uint8_t> b(8);
    put4cc(b, 0, "00dc");
    put32(b, 4, size);
    static const uint8_t pad = 0;
    if (!write_all(c->f, b.data(), 8) || !write_all(c->f, jpeg.data(), size) || ((size & 1) && !write_all(c->f, &pad, 1)))
        return -1;
    // The offset is taken before movi_bytes grows, so the first frame gets 4, just past "movi".
    // The pad byte of an odd frame counts in movi_bytes but not in the indexed size.
    c->index.push_back({c->movi_bytes, size});
    c->movi_bytes += 8 + size + (size & 1);
    if (size > c->max_frame)
        c->max_frame = size;
    return 0;
}

int avi_close(AviClip *c, bool digest, long min_size)
{
    if (!c->f)
        return -1;
    bool ok = pad_movie_list(c, min_size) && write_index(c) && patch_header(c) && fflush(c->f) == 0 &&
              fsync(fileno(c->f)) == 0;
    // Closes even when an earlier step failed, so the handle is never leaked; sealing works by
    // path and waits until the data is flushed and the file closed.
    ok = (fclose(c->f) == 0) && ok;
    c->f = nullptr;
    if (ok && digest)
        ok = avi_seal_file(c->path.c_str()) == 0;
    return ok ? 0 : -1;
}
