// TouchThread: the polling touch reader.
#include "touchthread.h"

#include "platform/touch_dev.h"
#include "runtime.h"

#include <cerrno>
#include <cstdio>

// Builds the release timer before start(), because run() may queue resetRelease as soon as the
// thread is going.
TouchThread::TouchThread(QObject *parent) : QThread(parent)
{
    OSKE_LOG("\n\n\nTouch thr Start ***********************\n\n\n\n\n");
    timRelease = new QTimer(this);
    connect(timRelease, &QTimer::timeout, this, &TouchThread::relTimeout);
    statTouch = 0;
    start();
}

TouchThread::~TouchThread()
{
    stop();
}

// Raises the flag before waiting, since run() tests it once per pass. The same flag keeps run()
// from emitting gotoCalEvent.
void TouchThread::stop()
{
    stopReq = true;
    wait();
}

// The release timer belongs to the GUI thread; the reader asks for it with
// queued calls.
void TouchThread::resetRelease()
{
    timRelease->stop();
    timRelease->setInterval(50);
    timRelease->start();
}

void TouchThread::stopRelease()
{
    timRelease->stop();
}

// Stopping the timer makes it one-shot. The release carries the newest stored point, which may
// differ from that of the press.
void TouchThread::relTimeout()
{
    timRelease->stop();
    if (Start_Tscalmd.load() == 0)
        emit releaseEvent(0, x.load(), y.load());
}

// Readings past the panel are clamped, so x = 500 becomes 480 and still counts as a press.
// statTouch lets a held finger give one press; only a sample with zero pressure arms the next.
bool TouchThread::step(ts_sample *samp)
{
    if (samp->x > 480) {
        OSKE_LOG("READ OVER__ %6d %6d %6d\n", samp->x, samp->y, samp->pressure);
        samp->x = 480;
    }
    if (samp->y > 272) {
        OSKE_LOG("READ OVER__ %6d %6d %6d\n", samp->x, samp->y, samp->pressure);
        samp->y = 272;
    }
    x = samp->x;
    y = samp->y;
    if (req_touch_stop.load() != 0)
        return false;
    if (samp->pressure == 0) {
        statTouch = 0;
    } else if (statTouch == 0 && samp->x >= 1 && samp->x <= 480 && samp->y >= 1 && samp->y <= 272) {
        QMetaObject::invokeMethod(this, "resetRelease", Qt::QueuedConnection);
        statTouch = 1;
        emit pressEvent(1, samp->x, samp->y);
    }
    return true;
}

void TouchThread::run()
{
    struct tsdev *ts = plat_ts_open(1);
    OSKE_LOG("********** TS Thr [Open]\n");
    if (!ts) {
        OSKE_LOG("TSLIB _OPEN ERROR !\n");
    } else {
        if (ts_config(ts) != 0)
            OSKE_LOG("TSLIB CONFIG ERROR!\n");
        OSKE_LOG("********** TS Thr [Config]\n");
        struct ts_sample samp = {};
        while (!stopReq.load()) {
            int r = ts_read(ts, &samp, 1);
            // EAGAIN does not end the loop: step() then runs on whatever samp holds, all zeros at
            // first.
            if (r < 0 && r != -EAGAIN && errno != EAGAIN) {
                OSKE_LOG("TS_READ FAILED\n");
                break;
            }
            if (!step(&samp))
                break;
            QThread::msleep(60);
        }
    }
    QMetaObject::invokeMethod(this, "stopRelease", Qt::QueuedConnection);
    if (ts)
        ts_close(ts);
    OSKE_LOG("Touch thr Stop ***********************\n");
    // Emitted after ts_close, so this reader has let go of the device before calibration is asked
    // for.
    if (req_touch_stop.load() != 0 && !stopReq.load()) {
        req_touch_stop = 0;
        OSKE_LOG("gotoCalEvent\n");
        emit gotoCalEvent();
    }
}
