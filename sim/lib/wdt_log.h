// Reads the simulated watchdog's log (sim/watchdog.log: "<monotonic ms> <pid>
// <call>") and measures the keep-alive gaps of each process that armed it.
#pragma once
#include <string>

struct WdtLogSummary {
    int entries = 0;          // calls recorded
    long long max_gap_ms = 0; // largest gap between two calls of one process
    long long last_ms = -1;   // time of the last call (monotonic ms)
};

// Summary of the log of the tree at root; entries 0 when there is none.
WdtLogSummary sim_wdt_summary(const std::string &root);
