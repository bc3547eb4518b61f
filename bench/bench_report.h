// The figures scripts/bench.sh puts in its table, as counters of one
// benchmark run: "figure" (the measured cost), "baseline" (the same cost of
// the bare baseline, same unit) and "ratio" (figure / baseline). The label
// carries the unit and, where one was set, the goal: "us; goal: ratio <= 2"
// ("figure" or "ratio", then <=, < , >= or >, then a number).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

inline void bench_report(benchmark::State &state, double figure, double baseline, const char *unit,
                         const char *goal = nullptr)
{
    state.counters["figure"] = figure;
    if (baseline > 0) { // a figure with no baseline stands alone
        state.counters["baseline"] = baseline;
        state.counters["ratio"] = figure / baseline;
    }
    state.SetLabel(goal ? std::string(unit) + "; goal: " + goal : std::string(unit));
}

// The same, with a second baseline: the floor of the path the figure takes
// (its own hops made with bare calls), reported as "floor" and
// "ratio_to_floor", its goal in the label after "; floor goal: ".
inline void bench_report_floor(benchmark::State &state, double figure, double baseline, double floor,
                               const char *unit, const char *goal, const char *floor_goal)
{
    bench_report(state, figure, baseline, unit, goal);
    if (floor <= 0)
        return;
    state.counters["floor"] = floor;
    state.counters["ratio_to_floor"] = figure / floor;
    state.SetLabel(std::string(unit) + "; goal: " + goal + "; floor goal: " + floor_goal);
}

// Baselines measured by a benchmark of their own, kept for the benchmark
// registered after it that compares against them (registration order is run
// order).
inline std::map<std::string, double> &bench_baselines()
{
    static std::map<std::string, double> kept;
    return kept;
}

// The mean seconds per iteration of the run just made.
inline double bench_seconds_per_iteration(const benchmark::State &state, double total_s)
{
    return state.iterations() > 0 ? total_s / (double)state.iterations() : 0;
}
