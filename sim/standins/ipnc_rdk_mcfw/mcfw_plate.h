// What the front camera sees in its plate window (the knob sim/mcfw_plate):
// a grey picture, frame-sized or centred in lines 520..809, columns
// 320..1599 of the 1920 x 1080 frame.
#pragma once
#include <cstdint>
#include <vector>

struct McfwPlate {
    std::vector<uint8_t> grey;
    int w = 0, h = 0;   // its size
    int x0 = 0, y0 = 0; // its top-left corner in the 1920 x 1080 frame
};

// Reads the knob; false when there is no readable picture.
bool mcfw_plate_load(McfwPlate *p);
