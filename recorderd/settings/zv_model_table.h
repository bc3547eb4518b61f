// The one model table: the feature flags of each model. Header only and free
// of daemon state, so that the simulator lays out a model's board (its panel)
// from the same table the daemon applies.
#pragma once

// Feature flags of one model; -1 leaves a flag as it was.
struct ModelFlags {
    signed char model;
    signed char lcd, wifi, forfree, dual, event_sd;
    signed char brand; // 0 none, 1 Tovi, 2 Umbravex
    signed char rear;  // 0 none, 1 Std, 2 I2c4, 3 Wren
    signed char obd, plate, exfat, indicator, rear_ledoff, small_lcd, backlight;
};

enum { BRAND_NONE, BRAND_TOVI, BRAND_UMBRAVEX };
enum { REAR_NONE, REAR_STD, REAR_I2C4, REAR_WREN };

const ModelFlags kModelFlags[] = {
    // model lcd wifi ff dual evsd brand rear obd plate exfat ind ledoff 480x272 backlight
    {0, 1, -1, 3, -1, -1, BRAND_NONE, REAR_STD, 1, 2, 0, 0, 0, 0, -1},
    {1, 1, -1, 3, -1, -1, BRAND_NONE, REAR_NONE, 1, 2, 0, 0, 0, 0, -1},
    {2, 1, -1, 3, -1, -1, BRAND_NONE, REAR_STD, 1, 2, 0, 0, 0, 0, -1},
    {3, 1, -1, 3, -1, -1, BRAND_NONE, REAR_NONE, 1, 2, 0, 0, 0, 0, -1},
    {4, 1, -1, 3, -1, -1, BRAND_NONE, REAR_I2C4, 0, 2, 0, 1, 0, 0, -1},
    {6, 1, -1, 3, -1, -1, BRAND_NONE, REAR_I2C4, 0, 2, 0, 1, 0, 0, -1},
    {8, 1, -1, 3, -1, -1, BRAND_NONE, REAR_WREN, 0, 2, 0, 1, 1, 0, -1},
    {10, 1, -1, 3, -1, -1, BRAND_NONE, REAR_WREN, 0, 2, 0, 1, 1, 0, -1},
    {12, 1, -1, -1, -1, -1, BRAND_NONE, REAR_NONE, 0, -1, 1, 0, 0, 0, -1},
    {13, 0, 1, -1, -1, 1, BRAND_NONE, REAR_NONE, 0, -1, 1, 0, 0, 0, -1},
    {14, 0, 1, 3, -1, -1, BRAND_NONE, REAR_NONE, 1, 2, 0, 1, 0, 0, -1},
    {15, 0, 1, 3, -1, -1, BRAND_NONE, REAR_WREN, 0, 2, 0, 1, 1, 0, -1},
    {16, 0, 1, -1, 0, 1, BRAND_UMBRAVEX, REAR_I2C4, 0, -1, 0, 0, 0, 0, -1},
    {18, 1, 1, 3, -1, -1, BRAND_TOVI, REAR_WREN, 0, 2, 0, 1, 1, 1, -1},
    {19, 1, 1, 3, -1, -1, BRAND_NONE, REAR_WREN, 0, 2, 0, 1, 1, 1, -1},
    {22, 1, -1, 3, -1, -1, BRAND_NONE, REAR_NONE, 0, 2, 0, 1, 0, 0, -1},
    {23, 0, 0, 3, 0, 1, BRAND_NONE, REAR_I2C4, 0, 2, 0, 1, 0, 0, -1},
    {25, 1, 1, 3, -1, -1, BRAND_TOVI, REAR_WREN, 0, 2, 0, 1, 1, 0, 0},
    {26, 1, -1, 3, -1, -1, BRAND_TOVI, REAR_I2C4, 0, 2, 0, 1, 1, 0, 0},
    {27, 1, -1, 3, -1, -1, BRAND_TOVI, REAR_WREN, 0, 2, 0, 1, 1, 0, 0},
    {28, 1, 1, 3, -1, -1, BRAND_TOVI, REAR_WREN, 0, 2, 0, 1, 1, 1, -1},
};

// The row of a model, or null for a model without one.
inline const ModelFlags *zv_model_flags(int model)
{
    for (const ModelFlags &f : kModelFlags)
        if (f.model == model)
            return &f;
    return nullptr;
}
