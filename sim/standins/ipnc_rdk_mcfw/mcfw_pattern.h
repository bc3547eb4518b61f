// Test pictures of the simulated cameras: a moving colour pattern with the
// stream, the frame serial and the capture time written on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

// Renders one picture of a stream as packed RGB.
void mcfw_render_rgb(int stream, int32_t serial, time_t capture, int width, int height, std::vector<uint8_t> &rgb);
// Encodes one picture of a stream as a baseline JPEG. Returns false when
// the encoder fails.
bool mcfw_render_jpeg(int stream, int32_t serial, time_t capture, int width, int height,
                      std::vector<uint8_t> &out);
// Fills an 8-bit luma plane (width bytes per row) with the same pattern.
void mcfw_render_luma(int ch, int32_t serial, time_t capture, uint8_t *plane, int width, int height);
