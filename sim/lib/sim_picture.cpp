/*
 * Supplies dot patterns for characters, compresses RGB pixels to JPEG in memory through libjpeg,
 * and writes and reads 8-bit grey PGM files. These parts share no changing state and can be called
 * in any order. Pixels read or encoded end up in a vector that the caller owns.
 */
#include "sim_picture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace {

struct Glyph {
    char c;
    uint8_t rows[7];
};
const Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
};

} // namespace

const uint8_t *sim_glyph(char c)
{
    for (const Glyph &g : kFont)
        if (g.c == c)
            return g.rows;
    // The fallback is the table's last entry, so the blank has to stay last when characters are
    // added.
    return kFont[sizeof(kFont) / sizeof(kFont[0]) - 1].rows;
}

bool sim_jpeg_encode(const uint8_t *rgb, int width, int height, int quality, const char *comment,
                     std::vector<uint8_t> *out)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // Given a null pointer, libjpeg allocates the buffer itself. The final address and size are
    // there only after jpeg_finish_compress, and the buffer is then ours to free.
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between the start of compression and the first scanline.
    // The comment is stored without its terminating zero.
    if (comment)
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment), (unsigned)strlen(comment));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[(size_t)cinfo.next_scanline * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out->assign(mem, mem + size);
    free(mem);
    return size > 0;
}

bool sim_pgm_write(const char *path, const uint8_t *grey, int width, int height)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fprintf(f, "P5\n%d %d\n255\n", width, height) > 0 &&
              fwrite(grey, 1, (size_t)width * (size_t)height, f) == (size_t)width * (size_t)height;
    // Closing comes first in the test, so the file is closed even after a failed write, and a
    // failed flush counts as failure.
    return fclose(f) == 0 && ok;
}

bool sim_pgm_read(const char *path, std::vector<uint8_t> *grey, int *width, int *height)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    int w = 0, h = 0, maxval = 0;
    // The fgetc takes exactly one separator after 255; a space in the format would also swallow
    // leading pixels of value 32. The size limits cap the buffer at 64 MiB.
    bool ok = fscanf(f, "P5 %d %d %d", &w, &h, &maxval) == 3 && fgetc(f) != EOF && maxval == 255 && w > 0 &&
              h > 0 && w <= 8192 && h <= 8192;
    if (ok) {
        grey->resize((size_t)w * (size_t)h);
        ok = fread(grey->data(), 1, grey->size(), f) == grey->size();
    }
    fclose(f);
    *width = w;
    *height = h;
    return ok;
}
