// Stopwatch around the recogniser's work.
#pragma once

#include <sys/time.h>

// start() comes before any reading: until then the start stamp is zero and the elapsed time counts
// from the epoch.
class Timer {
public:
    Timer();
    ~Timer();
    void start();
    void stop();
    double getElapsedTime();
    double getElapsedTimeInSec();
    double getElapsedTimeInMilliSec();
    double getElapsedTimeInMicroSec();

private:
    double startTimeInMicroSec;
    double endTimeInMicroSec;
    int stopped;
    timeval startCount;
    timeval endCount;
};
