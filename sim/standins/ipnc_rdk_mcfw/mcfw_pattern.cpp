/*
 * Draws the test pictures from nothing but stream, serial, capture time and size, so equal
 * arguments give equal pixels. The serial shifts the pattern sideways to show motion, and the text
 * is stamped last so that it lies on top. JPEG frames are the colour picture encoded, while luma
 * planes have a checkerboard of their own. Width and height must be above zero, as both are
 * divided by.
 */
#include "mcfw_pattern.h"

#include "sim_picture.h"

#include <cstdio>

namespace {

// Writes text into a single-channel plane (stride bytes per row, pixel
// step `step`), scale pixels per font dot, white on the picture.
void draw_text(uint8_t *plane, int stride, int step, int width, int height, int x0, int y0, int scale,
               const char *text)
{
    for (int i = 0; text[i]; ++i) {
        const uint8_t *g = sim_glyph(text[i]);
        for (int row = 0; row < 7 * scale; ++row)
            for (int col = 0; col < 5 * scale; ++col) {
                // A character takes six dots, five of glyph and one of gap: 18 pixels at scale 3.
                int x = x0 + i * 6 * scale + col, y = y0 + row;
                // Only the right and bottom edges are cut, so the start position must not be
                // negative.
                if (x >= width || y >= height)
                    continue;
                // Bit 0x10 is the leftmost dot; at scale 3, column 7 is dot 2, bit 0x04.
                bool on = g[row / scale] & (0x10 >> (col / scale));
                uint8_t *p = plane + (size_t)y * stride + (size_t)x * step;
                // Unlit dots are darkened to a quarter, which keeps the text readable on bright
                // bars.
                for (int c = 0; c < step; ++c)
                    p[c] = on ? 255 : p[c] / 4;
            }
    }
}

void stamp_text(char *buf, size_t size, int stream, int32_t serial, time_t capture)
{
    struct tm tm;
    // UTC fields, so the host's time zone does not change the picture.
    gmtime_r(&capture, &tm);
    snprintf(buf, size, "%d-%d %02d:%02d:%02d", stream, (int)serial, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

} // namespace

void mcfw_render_rgb(int stream, int32_t serial, time_t capture, int width, int height, std::vector<uint8_t> &rgb)
{
    rgb.resize((size_t)width * height * 3);
    // Four pixels per frame: serial 10 moves the bars by one width, and at width 640 serial 160 is
    // back at 0.
    int shift = (int)(serial * 4) % width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &rgb[((size_t)y * width + x) * 3];
            // Each of the three bits of the bar number switches one colour channel, giving eight
            // colours.
            int bar = ((x + shift) / 40) % 8;
            // The low red level tells the streams apart: 40 for stream 0, 120 for stream 2.
            p[0] = (uint8_t)((bar & 1) ? 200 : 40 + stream * 40);
            p[1] = (uint8_t)((bar & 2) ? 180 : (y * 255) / height);
            p[2] = (uint8_t)((bar & 4) ? 220 : 60);
        }
    char text[48];
    stamp_text(text, sizeof(text), stream, serial, capture);
    draw_text(rgb.data(), width * 3, 3, width, height, 16, 16, 3, text);
}

bool mcfw_render_jpeg(int stream, int32_t serial, time_t capture, int width, int height,
                      std::vector<uint8_t> &out)
{
    std::vector<uint8_t> rgb;
    mcfw_render_rgb(stream, serial, capture, width, height, rgb);
    return sim_jpeg_encode(rgb.data(), width, height, 70, nullptr, &out);
}

void mcfw_render_luma(int ch, int32_t serial, time_t capture, uint8_t *plane, int width, int height)
{
    int shift = (int)(serial * 8) % width;
    for (int y = 0; y < height; ++y) {
        uint8_t *row = plane + (size_t)y * width;
        // Squares of 64 pixels; the dark ones get lighter with the channel, 50 for 0 and 80 for 1.
        for (int x = 0; x < width; ++x)
            row[x] = (uint8_t)((((x + shift) / 64 + y / 64) & 1) ? 170 : 50 + ch * 30);
    }
    char text[48];
    stamp_text(text, sizeof(text), ch, serial, capture);
    draw_text(plane, width, 1, width, height, 32, 32, 6, text);
}
