// The six model strap inputs of the main board and what they decode to.
// Header only and free of daemon state, so that the simulator lays out the
// straps of a model from the same table the daemon decodes them with.
#pragma once

// Inputs in the order they are read.
enum { ZV_STRAP_COUNT = 6 };
static const int kZvStrapPins[ZV_STRAP_COUNT] = {101, 100, 47, 48, 49, 50};

struct ZvStrapRow {
    signed char s101, s100;
    signed char sub;       // inputs 47..50 as bits 3..0; -1 matches any value
    signed char model;
    signed char backlight; // g_New_BlackLight_Func set by the straps; -1 leaves it
};

// First matching row wins; the catch-all rows follow the specific ones.
static const ZvStrapRow kZvStrapTable[] = {
    {0, 0, -1, 0, -1},
    {1, 0, -1, 1, -1},
    {0, 1, 0x0, 15, -1},
    {0, 1, 0x3, 27, -1},
    {0, 1, 0x4, 16, -1},
    {0, 1, 0xC, 8, 1},
    {0, 1, 0xE, 26, -1},
    {0, 1, -1, 14, -1},
    {1, 1, 0x0, 2, -1},
    {1, 1, 0x1, 3, -1},
    {1, 1, 0x2, 13, -1},
    {1, 1, 0x3, 10, -1},
    {1, 1, 0x4, 12, -1},
    {1, 1, 0x5, 19, -1},
    {1, 1, 0x6, 4, 0},
    {1, 1, 0x7, 4, 1},
    {1, 1, 0x8, 8, 0},
    {1, 1, 0x9, 18, -1},
    {1, 1, 0xA, 23, -1},
    {1, 1, 0xB, 28, -1},
    {1, 1, 0xC, 8, 1},
    {1, 1, 0xD, 25, -1},
    {1, 1, 0xE, 6, -1},
    {1, 1, 0xF, 22, -1},
};
enum { ZV_STRAP_ROWS = sizeof(kZvStrapTable) / sizeof(kZvStrapTable[0]) };

inline bool zv_strap_row_matches(const ZvStrapRow &r, int s101, int s100, int sub)
{
    return r.s101 == s101 && r.s100 == s100 && (r.sub < 0 || r.sub == sub);
}

// Decodes the levels (in kZvStrapPins order) to a table row; never null.
inline const ZvStrapRow *zv_strap_decode(const int level[ZV_STRAP_COUNT])
{
    int sub = (level[2] ? 8 : 0) | (level[3] ? 4 : 0) | (level[4] ? 2 : 0) | (level[5] ? 1 : 0);
    for (const ZvStrapRow &r : kZvStrapTable) {
        if (zv_strap_row_matches(r, level[0] ? 1 : 0, level[1] ? 1 : 0, sub))
            return &r;
    }
    return &kZvStrapTable[0];
}

// Fills level[] with straps that decode to the model. Returns false when no
// strap setting gives that model (it is reached only through model.cfg or at
// run time).
inline bool zv_strap_encode(int model, int level[ZV_STRAP_COUNT])
{
    for (const ZvStrapRow &r : kZvStrapTable) {
        if (r.model != model)
            continue;
        for (int sub = 0; sub < 16; ++sub) {
            if (r.sub >= 0 && r.sub != sub)
                continue;
            level[0] = r.s101;
            level[1] = r.s100;
            for (int b = 0; b < 4; ++b)
                level[2 + b] = (sub >> (3 - b)) & 1;
            if (zv_strap_decode(level) == &r)
                return true;
        }
    }
    return false;
}
