/*
 * Converts between raw ADC readings and calibrated tenths through a table that never falls,
 * indexed from ADC_CAL_FIRST_RAW. One function looks a reading up, the other searches for the
 * smallest reading that reaches a value.
 */
#include "platform/adc_cal.h"

const unsigned short kAdcCalTable[ADC_CAL_ROWS] = {
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91,
    92, 93, 94, 95, 96, 97, 98, 100, 101, 102, 103, 104,
    105, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 118,
    119, 120, 121, 122, 123, 124, 125, 126, 128, 129, 130, 131,
    132, 133, 135, 136, 137, 138, 139, 140, 141, 143, 144, 145,
    146, 147, 148, 149, 151, 152, 153, 154, 155, 156, 157, 158,
    160, 161, 162, 163, 164, 165, 166, 167, 169, 170, 171, 172,
    173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185,
    187, 188, 189, 190, 191, 192, 193, 194, 196, 197, 198, 199,
    200, 201, 203, 204, 205, 206, 207, 208, 210, 211, 212, 213,
    214, 215, 217, 218, 219, 220, 221, 222, 223, 225, 226, 227,
    228, 229, 230, 232, 233, 234, 235, 236, 237, 239, 240, 241,
    242, 243, 244, 246, 247, 248, 249, 250, 251, 252, 254, 255,
    256, 257, 258, 259, 260, 261, 263, 264, 265, 266, 267, 268,
    269, 271, 272, 273, 274, 275, 276, 277, 278, 280, 281, 282,
    283, 284, 285, 286, 288, 289, 290, 291, 292, 293, 294, 295,
    297, 298, 299, 300, 300,
};

int adc_cal_volt(int raw)
{
    // Readings outside the table are held at its ends: 300 above it, 80 below it.
    if (raw > ADC_CAL_LAST_RAW)
        return 300;
    if (raw < ADC_CAL_FIRST_RAW)
        raw = ADC_CAL_FIRST_RAW;
    return kAdcCalTable[raw - ADC_CAL_FIRST_RAW];
}

int adc_cal_raw_for(int tenths)
{
    if (tenths <= 0)
        return 0;
    if (tenths < kAdcCalTable[0]) {
        // Adding 341 rounds the division up: 40 tenths give 10541 / 342 = 30, and 30 * 342 / 255
        // is just over 40, while 29 would fall short.
        int raw = (tenths * 255 + 341) / 342; // smallest raw giving at least tenths
        return raw < ADC_CAL_FIRST_RAW ? raw : ADC_CAL_FIRST_RAW - 1;
    }
    // As the entries never fall, the first one that reaches tenths has the smallest raw. 99 is not
    // in the table, so it gives the raw of 100, at index 19.
    for (int i = 0; i < ADC_CAL_ROWS; ++i)
        if (kAdcCalTable[i] >= tenths)
            return ADC_CAL_FIRST_RAW + i;
    // Values above 300 cannot be reached and get the last raw.
    return ADC_CAL_LAST_RAW;
}
