/*
 * Guards a shared bus with one atomic flag, polled with sleeps, so each take needs a matching
 * give.
 */
#include "i2c4_bus.h"

#include "devices.h"

#include <cstdio>
#include <unistd.h>

std::atomic<int> g_i2c4_busy{0};

int i2c4_bus_take(const char *who, int max_ms)
{
    // Counts only the sleeps: 3000 gives 31 tests of the flag, 0 gives one.
    for (int waited = 0;; waited += 100) {
        int expected = 0;
        if (g_i2c4_busy.compare_exchange_strong(expected, 1))
            return 0;
        if (waited >= max_ms) {
            printf("\n >>> [i2c4 busy too long]  i2c-4 taken for %s\n", who ? who : "?");
            g_i2c4_busy = 1;
            return -1;
        }
        printf("\n >>> [i2c4 waitting]  i2c-4 for %s", who ? who : "?");
        usleep(100000);
    }
}

void i2c4_bus_give(void) { g_i2c4_busy = 0; }
