// The touch reader of normal operation: polls calibrated samples, turns each
// touch into one press and one release 50 ms later, and ends when asked to
// hand the screen over to touch calibration (req_touch_stop).
#pragma once

#include <QThread>
#include <QTimer>
#include <atomic>

struct ts_sample;

class TouchThread : public QThread {
    Q_OBJECT
public:
    explicit TouchThread(QObject *parent = nullptr);
    // Ends the reader (without the calibration hand-over) before it goes.
    ~TouchThread() override;
    void stop();

    // One pass on the latest sample (reader thread); false ends the loop.
    bool step(ts_sample *samp);

signals:
    void pressEvent(int type, int x, int y);
    void releaseEvent(int type, int x, int y);
    void gotoCalEvent();

public slots:
    void relTimeout();
    void resetRelease();
    void stopRelease();

protected:
    void run() override;

private:
    QTimer *timRelease;
    int statTouch = 0;
    std::atomic<int> x{0};
    std::atomic<int> y{0};
    std::atomic<bool> stopReq{false};
};
