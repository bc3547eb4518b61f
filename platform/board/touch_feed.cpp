// The board's panel is touched by fingers only: no feed.
#include "platform/touch_feed.h"

bool plat_touch_feed_available(void) { return false; }
int plat_touch_feed(bool, int, int) { return -1; }
