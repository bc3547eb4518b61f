/*
 * Scans the log once, remembering each pid's latest time so that gaps are measured within one
 * process: 1000 and 4000 from pid 7 give 3000, even with pid 9 at 2000 in between.
 */
#include "wdt_log.h"

#include <cstdio>
#include <map>

WdtLogSummary sim_wdt_summary(const std::string &root)
{
    WdtLogSummary s;
    FILE *f = fopen((root + "/sim/watchdog.log").c_str(), "r");
    if (!f)
        return s;
    std::map<long, long long> last_by_pid;
    long long ms;
    long pid;
    char what[32];
    while (fscanf(f, "%lld %ld %31s%*[^\n]", &ms, &pid, what) == 3) {
        ++s.entries;
        auto it = last_by_pid.find(pid);
        if (it != last_by_pid.end() && ms - it->second > s.max_gap_ms)
            s.max_gap_ms = ms - it->second;
        last_by_pid[pid] = ms;
        if (ms > s.last_ms)
            s.last_ms = ms;
    }
    fclose(f);
    return s;
}
