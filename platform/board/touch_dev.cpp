// Touch panel of the board.
#include "platform/touch_dev.h"

#include <stdlib.h>

struct tsdev *plat_ts_open(int nonblock)
{
    setenv("TSLIB_CONFFILE", "/etc/ts.conf", 0);
    setenv("TSLIB_CALIBFILE", "/etc/pointercal", 0);
    return ts_open("/dev/input/event0", nonblock);
}
