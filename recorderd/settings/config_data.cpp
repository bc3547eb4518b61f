#include "config_data.h"

#include <cstring>

uint16_t config_checksum(const CONFIG_DATA *cfg)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(cfg);
    uint16_t sum = 0;
    for (int w = 1; w < CONFIG_DATA_WORDS; ++w) {
        uint32_t word;
        memcpy(&word, bytes + 4 * w, sizeof(word));
        sum ^= (uint16_t)(word & 0xFFFF);
    }
    return sum;
}
