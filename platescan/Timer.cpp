/*
 * Takes wall-clock stamps with gettimeofday and returns their difference as a double; every getter
 * goes through the microsecond one, which takes a fresh end stamp while the timer runs and keeps
 * the one from stop() afterwards.
 */
#include "Timer.h"

Timer::Timer() : startTimeInMicroSec(0), endTimeInMicroSec(0), stopped(0), startCount{}, endCount{} {}

Timer::~Timer() = default;

void Timer::start()
{
    stopped = 0;
    gettimeofday(&startCount, nullptr);
}

void Timer::stop()
{
    stopped = 1;
    gettimeofday(&endCount, nullptr);
}

double Timer::getElapsedTimeInMicroSec()
{
    if (!stopped) gettimeofday(&endCount, nullptr);
    startTimeInMicroSec = startCount.tv_sec * 1000000.0 + startCount.tv_usec;
    endTimeInMicroSec = endCount.tv_sec * 1000000.0 + endCount.tv_usec;
    return endTimeInMicroSec - startTimeInMicroSec;
}

double Timer::getElapsedTimeInMilliSec() { return getElapsedTimeInMicroSec() * 0.001; }

double Timer::getElapsedTimeInSec() { return getElapsedTimeInMicroSec() * 0.000001; }

double Timer::getElapsedTime() { return getElapsedTimeInSec(); }
