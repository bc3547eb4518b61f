// Least working forms of what the settings modules need from modules that
// are being built elsewhere (see needs_settings.h).
#include "needs_settings.h"

#include <cstdio>

std::atomic<int> motion_holdoff_count{0};

int env_bitrate_front_A[ENV_BITRATE_STEPS] = {4000000, 6000000, 8000000, 2000000, 1000000, 10000000};
int env_bitrate_front_B[ENV_BITRATE_STEPS] = {5000000, 6000000, 7000000, 6000000, 1000000, 10000000};
int env_bitrate_front_C[ENV_BITRATE_STEPS] = {1000000, 2000000, 3000000, 2000000, 1000000, 10000000};
int env_bitrate_front_Z[ENV_BITRATE_STEPS] = {5000000, 7000000, 9000000, 6000000, 1000000, 10000000};
int env_bitrate_model23[ENV_BITRATE_STEPS] = {1000000, 2000000, 3000000, 4000000, 5000000, 6000000};
int env_bitrate_rear_A[ENV_BITRATE_STEPS] = {2000000, 3000000, 4000000, 5000000, 700000, 7000000};
int env_bitrate_rear_B[ENV_BITRATE_STEPS] = {3000000, 4000000, 5000000, 4000000, 700000, 7000000};

int env_peek_video(CbbContext *, int, int *, int *, int *) { return -5; }

int zv_osdbitrate(int word)
{
    printf("zv_osdbitrate 0x%x 0x%x\n", (word >> 8) & 0xff, word & 0xff);
    return 0;
}

