// dashgui's costs against bare baselines, offscreen, one run each:
// - start-up (MainWindow with its three requests answered, to the first
//   painted screen) against a bare Qt program painting one image;
// - a notice from the sender to the GUI thread's handler against a bare
//   System V ping-pong between two threads;
// - a mode change from the live view to the menu, painted, against a bare
//   QMainWindow swapping its central widget for one painting a full-screen
//   image.
// - the longest the GUI thread is held by the live view's 300 ms poll while
//   recorderd does not answer (two seconds of polls);
// - the resident memory of the process after every screen was shown in the
//   default skin and the three languages (the manual paged through in
//   each), against the same process with only its first screen shown.
// Each reports its ratio to its baseline as counters (bench_report.h).
#include "bench_report.h"
#include "board_tree.h"
#include "config.h"
#include "mainwindow.h"
#include "msgthread.h"
#include "skin_language.h"
#include "sim_ns.h"
#include "sys_msg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Keeps a baseline's seconds per iteration for the benchmark compared to it.
void keepBaseline(benchmark::State &state, const char *name, double total_s)
{
    bench_baselines()[name] = bench_seconds_per_iteration(state, total_s);
}

void reportAgainst(benchmark::State &state, const char *baseline, double total_s, double scale, const char *unit)
{
    bench_report(state, scale * bench_seconds_per_iteration(state, total_s), scale * bench_baselines()[baseline], unit);
}

// Answers 708, 715 and 690 with records (715: SD present), the rest plainly.
void fakeDaemon(std::atomic<bool> *stop)
{
    int q = msgget(SYS_MSG_KEY, IPC_CREAT | 0660);
    int area = shmget(SYS_MSG_KEY, 0x1B000, IPC_CREAT | 0660);
    char *base = static_cast<char *>(shmat(area, nullptr, 0));
    while (!stop->load()) {
        SYSTEM_MSG_BUF m{};
        if (msgrcv(q, &m, sizeof m.body, SYS_MSG_TYPE_SERVER, IPC_NOWAIT) < 0) {
            usleep(50);
            continue;
        }
        int off = m.body.src * 0x3000 - 0x6000;
        SysInitStruct sys{};
        sys.SD = 1;
        sys.microSD = 1;
        if (m.body.cmd == 715)
            memcpy(base + off, &sys, sizeof sys);
        else if (m.body.cmd == 708 || m.body.cmd == 690 || m.body.cmd == 706)
            memset(base + off, 0, m.body.length);
        m.body.offset = off;
        m.body.shmid = area;
        m.des = m.body.src;
        m.body.src = 1;
        msgsnd(q, &m, sizeof m.body, 0);
    }
    shmdt(base);
}

void BM_StartupToFirstPaint(benchmark::State &state)
{
    std::atomic<bool> stop{false};
    std::thread daemon(fakeDaemon, &stop);
    auto t0 = Clock::now();
    for (auto _ : state) {
        MainWindow w;
        w.show();
        QImage shot = w.grab().toImage();
        benchmark::DoNotOptimize(shot.width());
    }
    reportAgainst(state, "bare_first_paint", secondsSince(t0), 1e3, "ms");
    stop = true;
    daemon.join();
}

struct OneImage : QWidget {
    QImage img;
    OneImage() : img(480, 272, QImage::Format_RGB32) { img.fill(Qt::green); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, img);
    }
};

void BM_BareQtFirstPaint(benchmark::State &state)
{
    auto t0 = Clock::now();
    for (auto _ : state) {
        OneImage w;
        w.resize(480, 272);
        w.show();
        QImage shot = w.grab().toImage();
        benchmark::DoNotOptimize(shot.width());
    }
    keepBaseline(state, "bare_first_paint", secondsSince(t0));
}

void BM_SetModeLiveViewToMenu(benchmark::State &state)
{
    std::atomic<bool> stop{false};
    std::thread daemon(fakeDaemon, &stop);
    {
        MainWindow w;
        w.show();
        double timed = 0;
        for (auto _ : state) {
            auto t0 = Clock::now();
            w.setMode(Md_Menu);
            QImage shot = w.grab().toImage();
            benchmark::DoNotOptimize(shot.width());
            timed += secondsSince(t0);
            state.PauseTiming();
            w.setMode(Md_Preview_On);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
        }
        reportAgainst(state, "bare_central_swap", timed, 1e3, "ms");
    }
    stop = true;
    daemon.join();
}

void BM_BareCentralSwap(benchmark::State &state)
{
    QMainWindow w;
    w.resize(480, 272);
    w.setCentralWidget(new OneImage);
    w.show();
    auto t0 = Clock::now();
    for (auto _ : state) {
        w.setCentralWidget(new OneImage); // deletes the old one
        QImage shot = w.grab().toImage();
        benchmark::DoNotOptimize(shot.width());
    }
    keepBaseline(state, "bare_central_swap", secondsSince(t0));
}

void BM_NoticeToHandler(benchmark::State &state)
{
    int q = msgget(GUI_MSG_KEY, IPC_CREAT | 0660);
    MsgThread t;
    int seen = 0;
    QObject ctx;
    QObject::connect(&t, &MsgThread::msgEvent, &ctx, [&seen](int) { seen++; });
    auto t0 = Clock::now();
    for (auto _ : state) {
        int before = seen;
        GUI_MSG_BUF m{};
        m.des = GUI_MSG_TYPE_NOTICE;
        m.body = {GUI_ZV_GOTO_TSCAL, 3, 0, 0, 0x3000, GUI_ACK_NO, GUI_RET_ERR};
        msgsnd(q, &m, sizeof m.body, 0);
        while (seen == before)
            QCoreApplication::processEvents();
    }
    reportAgainst(state, "bare_ping_pong", secondsSince(t0), 1e6, "us");
}

void BM_BarePingPong(benchmark::State &state)
{
    int q = msgget(0x7e57, IPC_CREAT | 0660);
    std::thread echo([q] {
        GUI_MSG_BUF m{};
        for (;;) {
            if (msgrcv(q, &m, sizeof m.body, 1, 0) < 0 || m.body.cmd < 0)
                return;
            m.des = 2;
            msgsnd(q, &m, sizeof m.body, 0);
        }
    });
    GUI_MSG_BUF m{};
    auto t0 = Clock::now();
    for (auto _ : state) {
        m.des = 1;
        m.body.cmd = 1;
        msgsnd(q, &m, sizeof m.body, 0);
        msgrcv(q, &m, sizeof m.body, 2, 0);
    }
    keepBaseline(state, "bare_ping_pong", secondsSince(t0));
    m.des = 1;
    m.body.cmd = -1;
    msgsnd(q, &m, sizeof m.body, 0);
    echo.join();
}

// The process's resident set (VmRSS), in MB: what the board's memory holds,
// heap, mapped images and fonts alike.
double residentMb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void showEveryScreen(MainWindow &w)
{
    for (int md = Md_Preview_On; md < Md_Max; md++) {
        w.setMode((Md_Mode)md);
        QCoreApplication::processEvents(); // the new screen is shown by a queued call
        benchmark::DoNotOptimize(w.grab().toImage().width());
        if (md == Md_Manual)
            for (int page = 0; page < 60; page++) {
                w.touchEvent(TOUCH_PRESS, 400, 136);
                w.touchEvent(TOUCH_RELEASE, 400, 136);
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Registered first, so nothing another benchmark left behind is counted.
void BM_ResidentAfterEveryScreen(benchmark::State &state)
{
    std::atomic<bool> stop{false};
    std::thread daemon(fakeDaemon, &stop);
    double first = 0, toured = 0;
    {
        MainWindow w;
        w.show();
        benchmark::DoNotOptimize(w.grab().toImage().width());
        first = residentMb();
        for (auto _ : state) {
            const SkinLanguage languages[] = {SkinLanguage::Default, SkinLanguage::English, SkinLanguage::Japanese,
                                              SkinLanguage::Chinese};
            for (SkinLanguage l : languages) {
                GetConfig();
                applySkinLanguage(l);
                showEveryScreen(w);
            }
            w.setMode(Md_Preview_On);
        }
        toured = residentMb();
        state.counters["image_cache_mb"] = skinImageCacheBytes() / 1048576.0;
    }
    bench_report(state, toured, first, "MB", "figure <= 48");
    stop = true;
    daemon.join();
}

void BM_PollHoldWhileTheDaemonIsSilent(benchmark::State &state)
{
    MsgThread link; // no daemon serves the channel here
    double longest = 0;
    for (auto _ : state) {
        for (int tick = 0; tick < 7; tick++) {
            auto t0 = Clock::now();
            link.sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString());
            longest = std::max(longest, 1e3 * secondsSince(t0));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    bench_report(state, longest, 0, "ms", "figure <= 250");
}

// Each baseline runs before what is compared to it.
BENCHMARK(BM_ResidentAfterEveryScreen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollHoldWhileTheDaemonIsSilent)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtFirstPaint)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstPaint)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCentralSwap)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetModeLiveViewToMenu)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePingPong)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoticeToHandler)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (sim_enter_private_ipc() != 0)
        return 1;
    char tmpl[] = "/tmp/cbbbench.XXXXXX";
    const char *root = mkdtemp(tmpl);
    if (!root)
        return 1;
    setenv("CBB_ROOT", root, 1);
    SimTreeOptions opt;
    opt.manuals = true;
    if (sim_layout_tree(root, opt) != 0)
        return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    GetConfig(); // as dashgui's main does: the window takes the skin's LCD size
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
