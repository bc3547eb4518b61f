// The calibration reader: raw samples, each touch reduced to the median point
// of its samples, ten points, then it ends. It waits for samples with a
// time-out so that its owner can end it before the tenth point.
#pragma once

#include <QThread>
#include <atomic>

struct tsdev;

class TouchCalThread : public QThread {
    Q_OBJECT
public:
    explicit TouchCalThread(QObject *parent = nullptr);
    ~TouchCalThread() override;
    void stop();

    // Measures one touch: 0 with the median raw point, -1 after a failed read
    // (or when the reader is being ended).
    int getxy(struct tsdev *ts, int *x, int *y);

    int calcnt = 0;

signals:
    void pressEvent(int type, int x, int y);
    void releaseEvent(int type, int x, int y);

protected:
    void run() override;

private:
    int readRaw(struct tsdev *ts, struct ts_sample *s);

    int x = 0;
    int y = 0;
    std::atomic<bool> stopReq{false};
};

// The median of n points (n >= 1) as the calibration takes it: the middle one
// when n is odd, else the mean of the two middle ones rounded toward zero.
void tscalMedian(struct ts_sample *samples, int n, int *x, int *y);
