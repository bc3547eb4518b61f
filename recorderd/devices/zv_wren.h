// The Wren rear-camera image processor at 0x28 on /dev/i2c-4.
#pragma once
#include <atomic>

extern std::atomic<int> g_extcam_for_truck;

void InitWren(int rewrite);
void RearCam_ISPCheck(void);
void WrenRestart(void);
void WrenSetMirror(int mirror);
void WrenSetBrightness(int br);
void WrenSetIr(int mode);
// The mirror value of register 0xA4 (truck installations use 3/2).
int wren_mirror_value(int mirror, int truck);
// Streams a parameter image to the processor: handshake, 100-byte chunks
// after 0x5A, completion. 1 completed, 0 not completed, -1 handshake failed.
int wren_download(const char *host_path);
