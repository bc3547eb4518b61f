/*
 * Alternates the live settings between a starting copy and a bit-flipped one until destruction.
 */
#include "phone_saves.h"

#include <cstddef>
#include <cstdint>

PhoneSaves::PhoneSaves(CONFIG_DATA *live)
{
    const CONFIG_DATA fresh = zv_settings_read(*live);
    saver_ = std::thread([this, live, fresh] {
        // At least one save, however soon the test is done.
        uint32_t i = 0;
        do {
            CONFIG_DATA other = fresh;
            unsigned char *word = reinterpret_cast<unsigned char *>(&other);
            // Odd passes flip the lowest bit of each word's first byte; even passes write the copy
            // unchanged.
            for (size_t at = 0; at < sizeof(other); at += 4)
                word[at] ^= static_cast<unsigned char>(i & 1);
            zv_settings_replace(live, other);
            ++i;
        } while (!done_);
    });
}

PhoneSaves::~PhoneSaves()
{
    // Must precede the join, or the loop would never end.
    done_ = true;
    saver_.join();
}
