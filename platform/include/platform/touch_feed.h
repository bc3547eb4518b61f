// Mouse input of the simulated board's window, turned into what a finger on
// the panel gives: raw samples on the touch panel stand-in's device, read back
// by tslib like every other touch. The board has no mouse and no feed.
#pragma once
#include <string>

// True where a feed exists (the simulated board).
bool plat_touch_feed_available(void);
// A finger down (or moved while down) at screen pixel x, y, or lifted
// (down false). 0 when the panel took it; -1 without a panel or feed.
int plat_touch_feed(bool down, int x, int y);

// Raw panel values of a screen point through the inverse of a tslib
// calibration ("a b c d e f s": x' = (c + a x + b y) / s, y' = (f + d x + e y) / s).
// False for a calibration that cannot be inverted.
bool pointercal_inverse(const std::string &cal, int x, int y, int *rx, int *ry);
