// Bytes from the UART rear camera through the receiver's framing and the
// reply check of a command (one data byte) and of the version (six).
#include "fuzz_board.h"

#include "zv_rearcam.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_enter_board();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RearRx rx;
    for (size_t i = 0; i < size; ++i) {
        if (!rearcam_rx_byte(rx, data[i]))
            continue;
        uint8_t out[8] = {0};
        rearcam_reply_check(rx, 1, true, out);
        rearcam_reply_check(rx, 6, false, out);
        rearcam_rx_clear(rx);
    }
    return 0;
}
