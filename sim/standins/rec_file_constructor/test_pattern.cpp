/*
 * Draws the synthetic camera picture and hands it to the JPEG encoder. pattern_init paints the
 * colour bars once into PatternFrame and must run before pattern_encode, which overlays a moving
 * block and two text lines on a copy for each frame.
 */
#include "test_pattern.h"

#include "sim_picture.h"

#include <cstdio>
#include <cstring>

namespace {

// Clips to the picture on all sides: x0 = -4 with w = 16 fills columns 0 to 11.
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
        const uint8_t *rows = sim_glyph(c);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (rows[r] & (0x10 >> col))
                    fill_rect(rgb, width, height, x + col * scale, y + r * scale, scale, scale, white);
        // Glyphs are 5 columns wide, so a step of 6 leaves one blank column between characters.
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
    // The extra column covers rounding: at width 642 the last bar starts at 561 and needs 81
    // columns, not 80; each next bar overwrites the overlap.
    for (int i = 0; i < 8; ++i)
        fill_rect(p->rgb, width, height, i * width / 8, 0, width / 8 + 1, height, bars[i]);
}

int pattern_encode(const PatternFrame *p, int ch, int serial, int64_t ts_ms, const std::string &clock_text,
                   std::vector<uint8_t> *jpeg)
{
    static const uint8_t black[3] = {0, 0, 0};
    static const uint8_t moving[3] = {255, 255, 255};
    // Working on a copy keeps earlier blocks and text out of the next frame.
    std::vector<uint8_t> rgb = p->rgb;
    int w = p->width, h = p->height, scale = w >= 480 ? 3 : 2;
    fill_rect(rgb, w, h, 0, h - 12 * scale * 3, w, 12 * scale * 3, black);
    // Moves 8 pixels per serial and wraps before the right edge: at width 640 it restarts every 78
    // frames.
    fill_rect(rgb, w, h, (serial * 8) % (w > 16 ? w - 16 : 1), h / 3, 16, h / 6, moving);
    char line[64];
    snprintf(line, sizeof(line), "CH%d #%d", ch, serial);
    draw_text(rgb, w, h, 8, h - 12 * scale * 3 + 4, scale, line);
    draw_text(rgb, w, h, 8, h - 12 * scale * 2 + 4, scale, clock_text);

    char comment[96];
    snprintf(comment, sizeof(comment), "ch=%d serial=%d ts=%lld", ch, serial, (long long)ts_ms);
    sim_jpeg_encode(rgb.data(), w, h, 85, comment, jpeg);
    return 0;
}
