// Every test program runs in a private IPC namespace: the firmware keeps the
// board's fixed IPC keys, and tests running in parallel must never meet each
// other's queues (or a simulated board's).
#include "sim_ns.h"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (sim_enter_private_ipc() != 0) {
        perror("cannot enter a private IPC namespace");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
