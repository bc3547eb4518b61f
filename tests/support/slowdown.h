// Real-time bounds of the tests. A build with a sanitizer runs several times
// slower than the plain one; waits bounded in real time stretch by the
// factor the build sets (1 in the plain build), so they keep failing only
// on a fault and not on the slowdown.
#pragma once
#include <chrono>

#ifndef CBB_SANITIZER_SLOWDOWN
#define CBB_SANITIZER_SLOWDOWN 1
#endif

constexpr int kSlowdown = CBB_SANITIZER_SLOWDOWN;

template <typename Rep, typename Period>
constexpr std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> d)
{
    return d * kSlowdown;
}

constexpr int scaled_ms(int ms) { return ms * kSlowdown; }
