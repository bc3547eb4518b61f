// Pieces of the simulated cameras' test pictures that the stand-ins share: a
// 5x7 dot font and the JPEG encoder.
#pragma once
#include <cstdint>
#include <vector>

// Seven rows of a character (low 5 bits, bit 4 leftmost). Digits, ':', '-',
// '#', 'C', 'H' and ' '; any other character is blank.
const uint8_t *sim_glyph(char c);

// Encodes a packed RGB picture as a baseline JPEG, with an optional comment
// marker. False when the encoder gives nothing.
bool sim_jpeg_encode(const uint8_t *rgb, int width, int height, int quality, const char *comment,
                     std::vector<uint8_t> *out);

// A grey picture as a binary PGM file ("P5"). False when it cannot be
// written, or read as one of 8 bits.
bool sim_pgm_write(const char *path, const uint8_t *grey, int width, int height);
bool sim_pgm_read(const char *path, std::vector<uint8_t> *grey, int *width, int *height);
