#include "test_pattern.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace {

// 5x7 glyphs, one byte per row (low 5 bits, bit 4 leftmost).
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

const uint8_t *glyph(char c)
{
    for (const Glyph &g : kFont)
        if (g.c == c)
            return g.rows;
    return kFont[sizeof(kFont) / sizeof(kFont[0]) - 1].rows;
}

void fill_rect(std::vector<uint8_t> &rgb, int width, int height, int x0, int y0, int w, int h, const uint8_t *c)
{
    for (int y = y0 < 0 ? 0 : y0; y < y0 + h && y < height; ++y)
        for (int x = x0 < 0 ? 0 : x0; x < x0 + w && x < width; ++x)
            memcpy(&rgb[(size_t)(y * width + x) * 3], c, 3);
}

void draw_text(std::vector<uint8_t> &rgb, int width, int height, int x, int y, int scale, const std::string &text)
{
    static const uint8_t white[3] = {255, 255, 255};
    for (char c : text) {
        const uint8_t *rows = glyph(c);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (rows[r] & (0x10 >> col))
                    fill_rect(rgb, width, height, x + col * scale, y + r * scale, scale, scale, white);
        x += 6 * scale;
    }
}

} // namespace

void pattern_init(PatternFrame *p, int width, int height)
{
    static const uint8_t bars[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                       {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {16, 16, 16}};
    p->width = width;
    p->height = height;
    p->rgb.assign((size_t)width * height * 3, 0);
    for (int i = 0; i < 8; ++i)
        fill_rect(p->rgb, width, height, i * width / 8, 0, width / 8 + 1, height, bars[i]);
}

int pattern_encode(const PatternFrame *p, int ch, int serial, int64_t ts_ms, const std::string &clock_text,
                   std::vector<uint8_t> *jpeg)
{
    static const uint8_t black[3] = {0, 0, 0};
    static const uint8_t moving[3] = {255, 255, 255};
    std::vector<uint8_t> rgb = p->rgb;
    int w = p->width, h = p->height, scale = w >= 480 ? 3 : 2;
    fill_rect(rgb, w, h, 0, h - 12 * scale * 3, w, 12 * scale * 3, black);
    fill_rect(rgb, w, h, (serial * 8) % (w > 16 ? w - 16 : 1), h / 3, 16, h / 6, moving);
    char line[64];
    snprintf(line, sizeof(line), "CH%d #%d", ch, serial);
    draw_text(rgb, w, h, 8, h - 12 * scale * 3 + 4, scale, line);
    draw_text(rgb, w, h, 8, h - 12 * scale * 2 + 4, scale, clock_text);

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = (JDIMENSION)w;
    cinfo.image_height = (JDIMENSION)h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    char comment[96];
    int n = snprintf(comment, sizeof(comment), "ch=%d serial=%d ts=%lld", ch, serial, (long long)ts_ms);
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment), (unsigned)n);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[(size_t)cinfo.next_scanline * w * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    jpeg->assign(buf, buf + size);
    free(buf);
    return 0;
}
