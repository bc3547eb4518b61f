// Shared by the system-control setters' source files only.
#pragma once
#include <atomic>

// A batched group: its members count calls, and the call that completes the
// group runs the sender (which resets the count).
struct CtrlGroup {
    int size;
    void (*sender)(int k);
    int k;
    std::atomic<int> calls{0};
};

inline void ctrl_group_count(CtrlGroup &g)
{
    if (g.calls.fetch_add(1, std::memory_order_relaxed) + 1 >= g.size) {
        g.calls.store(0, std::memory_order_relaxed);
        g.sender(g.k);
    }
}
