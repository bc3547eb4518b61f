/*
 * Supplies the plate-type names, whose order must match the ANPR_PLATE_TYPE values.
 */
#include "ANPRUtil.h"

const char *const plateTypeString[ANPR_PLATE_TYPE_COUNT] = {
    "NaN",     "PLATE_OLDOLD",          "PLATE_OLD_REGION", "PLATE_OLD",
    "PLATE_OLD_WHITE", "PLATE_OLD_WHITE_FONT2", "PLATE_NEW_LONG",   "PLATE_NEW_SHORT",
};
