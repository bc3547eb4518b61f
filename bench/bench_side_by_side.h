// A channel of ours measured side by side with the bare System V calls of
// the same exchange: each iteration runs one block of calls of every path
// in turn, so a load change on the shared machine falls on all of them
// alike. A path's time is the median over its blocks of the time per call
// (a block that another program's time slice fell into does not move it);
// its context switches are the mean per call over all its blocks.
#pragma once

#include "bench_report.h"
#include "board_tree.h"
#include "sim_ns.h"

#include "platform/plat_init.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <initializer_list>
#include <sched.h>
#include <string>
#include <sys/msg.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Context switches so far (voluntary and not) of every thread of the
// processes: what a round trip costs in wake-ups, beside its time.
inline long bench_context_switches(const std::vector<pid_t> &pids)
{
    long total = 0;
    for (pid_t pid : pids) {
        std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR *dir = opendir(tasks.c_str());
        if (!dir)
            continue;
        while (struct dirent *e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            FILE *f = fopen((tasks + "/" + e->d_name + "/status").c_str(), "r");
            if (!f)
                continue;
            char line[128];
            long n;
            while (fgets(line, sizeof line, f))
                if (sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1 ||
                    sscanf(line, "nonvoluntary_ctxt_switches: %ld", &n) == 1)
                    total += n;
            fclose(f);
        }
        closedir(dir);
    }
    return total;
}

class SideBySide {
public:
    SideBySide(std::initializer_list<pid_t> pids, int paths, int calls_per_block = 200)
        : pids_(pids), calls_(calls_per_block), per_call_(paths), switches_(paths, 0)
    {
    }
    template <typename Op> void block(int path, Op op)
    {
        long sw0 = bench_context_switches(pids_);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls_; ++i)
            op();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        switches_[path] += bench_context_switches(pids_) - sw0;
        per_call_[path].push_back(s / calls_);
    }
    // Median microseconds per call.
    double us(int path) const
    {
        std::vector<double> v = per_call_[path];
        if (v.empty())
            return 0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return 1e6 * v[v.size() / 2];
    }
    double switches(int path) const
    {
        size_t calls = per_call_[path].size() * (size_t)calls_;
        return calls ? (double)switches_[path] / (double)calls : 0;
    }
    // The pids of the counts: a wake-up of any of them during a block is that
    // block's.
    void add_pid(pid_t pid) { pids_.push_back(pid); }

private:
    std::vector<pid_t> pids_;
    int calls_;
    std::vector<std::vector<double>> per_call_;
    std::vector<long> switches_;
};

// A second process that answers, with bare calls, every record of req_type
// on q: answer(rec) fills in the reply (its type included). It ends when the
// queue is removed.
template <typename Rec, typename Answer> pid_t bench_fork_bare_echo(int q, long req_type, Answer answer)
{
    pid_t pid = fork();
    if (pid == 0) {
        Rec rec{};
        while (msgrcv(q, &rec, sizeof rec.body, req_type, 0) >= 0) {
            answer(rec);
            msgsnd(q, &rec, sizeof rec.body, 0);
        }
        _exit(0);
    }
    return pid;
}

// One exchange with bare calls: the record goes as it is, the reply of the
// type comes back into it.
template <typename Rec> void bench_bare_exchange(int q, Rec &rec, long reply_type)
{
    msgsnd(q, &rec, sizeof rec.body, 0);
    msgrcv(q, &rec, sizeof rec.body, reply_type, 0);
}

// The calling thread, and the processes and threads it starts from then on,
// on the CPU it runs on: a round trip is then its context switches, not
// wake-ups across CPUs whose cost depends on what else the machine runs.
inline void bench_pin_to_this_cpu(void)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// The same while this lives.
class BenchOneCpu {
public:
    BenchOneCpu()
    {
        saved_ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        bench_pin_to_this_cpu();
    }
    ~BenchOneCpu()
    {
        if (saved_ok_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    BenchOneCpu(const BenchOneCpu &) = delete;
    BenchOneCpu &operator=(const BenchOneCpu &) = delete;

private:
    cpu_set_t saved_;
    bool saved_ok_ = false;
};

// The start of a benchmark program of queues: a private IPC namespace (it
// never meets a running simulator's queues) and one CPU for the whole
// program. False, with a line, when there is no namespace.
inline bool bench_queues_alone(void)
{
    if (sim_enter_private_ipc() != 0) {
        fprintf(stderr, "no private IPC namespace\n");
        return false;
    }
    bench_pin_to_this_cpu();
    return true;
}

// A board tree of the model in a fresh folder, made the board of this
// process (CBB_ROOT); its path. bench_remove_tree removes it.
inline std::string bench_board_tree(int model)
{
    char tmpl[] = "/tmp/bench_board_XXXXXX";
    std::string root = mkdtemp(tmpl) ? tmpl : "";
    setenv("CBB_ROOT", root.c_str(), 1);
    SimTreeOptions opt;
    opt.model = model;
    sim_layout_tree(root, opt);
    plat_init("bench");
    return root;
}
inline bool bench_remove_tree(const std::string &root)
{
    std::string cmd = "rm -rf '" + root + "'";
    return system(cmd.c_str()) == 0;
}

// A bare echo process for a benchmark's life: it ends when its queue is
// removed.
struct BenchBareEcho {
    int q;
    pid_t pid;
    ~BenchBareEcho()
    {
        msgctl(q, IPC_RMID, nullptr);
        waitpid(pid, nullptr, 0);
    }
};

// How a side-by-side benchmark runs: repeated, reported by the aggregates
// of its repetitions (scripts/bench.sh takes the median).
inline void bench_side_by_side_runs(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
}

// One channel of ours (`ours`, one call) against the bare exchange of its
// record `bare` on queue q with the echo process echo_pid, reported as
// "figure" (ours, us), "baseline" (bare, us) and "ratio", with the context
// switches per call of both.
template <typename Rec, typename Ours>
void bench_exchange_over_bare(benchmark::State &state, int q, pid_t echo_pid, const Rec &bare, long reply_type,
                              Ours ours, const char *goal = "ratio <= 1.3")
{
    enum { BARE, OURS };
    SideBySide paths({getpid(), echo_pid}, 2);
    for (auto _ : state) {
        paths.block(BARE, [&] {
            Rec r = bare;
            bench_bare_exchange(q, r, reply_type);
        });
        paths.block(OURS, ours);
    }
    bench_report(state, paths.us(OURS), paths.us(BARE), "us", goal);
    state.counters["switches"] = paths.switches(OURS);
    state.counters["switches_bare"] = paths.switches(BARE);
}

// The same with a bare echo process of the benchmark's own.
template <typename Rec, typename Ours>
void bench_channel_over_bare(benchmark::State &state, const BenchBareEcho &echo, const Rec &bare, long reply_type,
                             Ours ours, const char *goal = "ratio <= 1.3")
{
    bench_exchange_over_bare(state, echo.q, echo.pid, bare, reply_type, ours, goal);
}
