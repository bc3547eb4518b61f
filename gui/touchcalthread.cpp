// TouchCalThread: the raw reader of touch calibration.
#include "touchcalthread.h"

#include "platform/touch_dev.h"
#include "runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>

namespace {

enum { CAL_SAMPLES = 128, CAL_POINTS = 10, POLL_MS = 100 };

int sort_by_x(const void *a, const void *b)
{
    return ((const ts_sample *)a)->x - ((const ts_sample *)b)->x;
}

int sort_by_y(const void *a, const void *b)
{
    return ((const ts_sample *)a)->y - ((const ts_sample *)b)->y;
}

} // namespace

void tscalMedian(struct ts_sample *samples, int n, int *x, int *y)
{
    int middle = n / 2;
    qsort(samples, n, sizeof(ts_sample), sort_by_x);
    *x = (n & 1) ? samples[middle].x : (samples[middle - 1].x + samples[middle].x) / 2;
    qsort(samples, n, sizeof(ts_sample), sort_by_y);
    *y = (n & 1) ? samples[middle].y : (samples[middle - 1].y + samples[middle].y) / 2;
}

TouchCalThread::TouchCalThread(QObject *parent) : QThread(parent)
{
    OSKE_LOG("\n\n\nTouch CAL thr Start ***********************\n\n\n\n\n");
    calcnt = 0;
    start();
}

TouchCalThread::~TouchCalThread()
{
    stop();
}

void TouchCalThread::stop()
{
    stopReq = true;
    wait();
}

// One raw sample; waits in slices so that a stop request is seen. tslib may
// hold decoded samples of its own, so it is asked before the device is
// polled. EAGAIN is no sample. 1 for a sample, -1 on failure or stop.
int TouchCalThread::readRaw(struct tsdev *ts, struct ts_sample *s)
{
    while (!stopReq.load()) {
        errno = 0;
        int r = ts_read_raw(ts, s, 1);
        if (r == 1)
            return 1;
        if (r < 0 && r != -EAGAIN && errno != EAGAIN)
            return -1;
        struct pollfd pfd = {ts_fd(ts), POLLIN, 0};
        if (poll(&pfd, 1, POLL_MS) < 0 && errno != EINTR)
            return -1;
    }
    return -1;
}

int TouchCalThread::getxy(struct tsdev *ts, int *px, int *py)
{
    struct ts_sample samp[CAL_SAMPLES];
    OSKE_LOG("Start\n");
    do {
        if (readRaw(ts, &samp[0]) < 0) {
            OSKE_LOG("ts_read_raw FAILED\n");
            return -1;
        }
    } while (samp[0].pressure == 0);
    int index = 0;
    do {
        if (index < CAL_SAMPLES - 1)
            index++;
        if (readRaw(ts, &samp[index]) < 0) {
            OSKE_LOG("ts_read_raw FAILED\n");
            return -1;
        }
    } while (samp[index].pressure > 0);
    printf("Took %d samples...\n", index);
    tscalMedian(samp, index, px, py);
    OSKE_LOG("END\n");
    return 0;
}

void TouchCalThread::run()
{
    struct tsdev *ts = plat_ts_open(1);
    OSKE_LOG("********** TSCAL Thr [Open]\n");
    if (!ts) {
        OSKE_LOG("TSLIB _OPEN ERROR !\n");
        return;
    }
    if (ts_config(ts) != 0)
        OSKE_LOG("TSLIB CONFIG ERROR!\n");
    OSKE_LOG("********** TSCAL Thr [Config]\n");
    while (calcnt < CAL_POINTS && !stopReq.load()) {
        int px, py;
        if (getxy(ts, &px, &py) < 0) {
            // A failed touch is no point; the next touch is measured.
            if (!stopReq.load())
                QThread::msleep(POLL_MS);
            continue;
        }
        OSKE_LOG("CalibrateMode : X=%d, Y=%d\n", px, py);
        x = px;
        y = py;
        emit releaseEvent(0, x, y);
        calcnt++;
    }
    ts_close(ts);
    OSKE_LOG("Touch CAL thr Stop ***********************\n");
}
