// Touch panel of the board.
#include "platform/touch_dev.h"

#include <stdlib.h>

void plat_ts_prepare(void)
{
    // The final 0 keeps a path already set in the environment, so these are defaults only.
    setenv("TSLIB_CONFFILE", "/etc/ts.conf", 0);
    setenv("TSLIB_CALIBFILE", "/etc/pointercal", 0);
}

struct tsdev *plat_ts_open(int nonblock)
{
    return ts_open("/dev/input/event0", nonblock);
}
