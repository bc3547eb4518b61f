// The records every part of the plate reader and its callers share: the
// plate type and the result of one plate. The result keeps the board's
// 56-byte layout, since it crosses the C recognition interface.
#pragma once
#include <cstddef>
#include <cstdint>

enum ANPR_PLATE_TYPE : int32_t {
    // 0: no type decided ("NaN" in the name table)
    PLATE_OLDOLD = 1,
    PLATE_OLD_REGION = 2,
    PLATE_OLD = 3,
    PLATE_OLD_WHITE = 4,
    PLATE_OLD_WHITE_FONT2 = 5,
    PLATE_NEW_LONG = 6,
    PLATE_NEW_SHORT = 7,
};

enum { ANPR_PLATE_TYPE_COUNT = 8, ANPR_PLATE_TEXT_SIZE = 16 };

// Names of the plate types, indexed by value.
extern const char *const plateTypeString[ANPR_PLATE_TYPE_COUNT];

struct _ANPR_RESULT {
    int32_t ltx, lty; // top-left corner
    int32_t rtx, rty; // top-right
    int32_t rbx, rby; // bottom-right
    int32_t lbx, lby; // bottom-left
    char plateString[ANPR_PLATE_TEXT_SIZE]; // UTF-8, NUL-terminated
    int32_t plateType;                      // ANPR_PLATE_TYPE
    float score;                            // <= 1; negative: no digit row found
};

static_assert(sizeof(_ANPR_RESULT) == 56, "_ANPR_RESULT is 56 bytes");
static_assert(offsetof(_ANPR_RESULT, ltx) == 0, "ltx");
static_assert(offsetof(_ANPR_RESULT, lty) == 4, "lty");
static_assert(offsetof(_ANPR_RESULT, rtx) == 8, "rtx");
static_assert(offsetof(_ANPR_RESULT, rty) == 12, "rty");
static_assert(offsetof(_ANPR_RESULT, rbx) == 16, "rbx");
static_assert(offsetof(_ANPR_RESULT, rby) == 20, "rby");
static_assert(offsetof(_ANPR_RESULT, lbx) == 24, "lbx");
static_assert(offsetof(_ANPR_RESULT, lby) == 28, "lby");
static_assert(offsetof(_ANPR_RESULT, plateString) == 32, "plateString");
static_assert(offsetof(_ANPR_RESULT, plateType) == 48, "plateType");
static_assert(offsetof(_ANPR_RESULT, score) == 52, "score");

// A recognised plate: a text was read and the score is not negative.
inline bool anpr_is_plate(const _ANPR_RESULT &r) { return r.plateString[0] != '\0' && r.score >= 0.0f; }
// Entries handed across the C interface end at the first top-left x of -1.
inline bool anpr_is_end(const _ANPR_RESULT &r) { return r.ltx == -1; }
