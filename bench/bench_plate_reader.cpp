// One recognition pass of the plate reader on a rendered 1920 x 1080 frame
// with a plate: the region copy (as the pass makes it) and Recognize over
// the pass window, one core, against OpenCV's cascade classifier with the
// plate cascade of opencv-data on the same window. Run from the build
// folder (the reader reads ./data/).
#include "bench_report.h"
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/objdetect.hpp>

#include "ANPRKor.h"
#include "PlateRender.h"

namespace {

cv::Mat Frame()
{
    platerender::Renderer r(platerender::FontSet::HeldOut, 4243);
    platerender::RenderOptions o;
    const cv::Rect region = platerender::RegionOfFrame(), win = platerender::WindowInRegion();
    o.placeIn = cv::Rect(region.x + win.x, region.y + win.y, win.width, win.height);
    o.digitMin = o.digitMax = 30;
    platerender::SceneTruth t;
    return r.Render(o, &t);
}

std::string HaarPath()
{
    const char *p = std::getenv("OPENCV_PLATE_CASCADE");
    return p && *p ? p : "/usr/share/opencv4/haarcascades/haarcascade_russian_plate_number.xml";
}

double RunPass(CANPRKor &kor, const cv::Mat &frame)
{
    const auto t0 = std::chrono::steady_clock::now();
    const cv::Mat copy = frame(platerender::RegionOfFrame()).clone();
    std::vector<_ANPR_RESULT> out;
    kor.Recognize(copy, platerender::WindowInRegion(), 18, 50, &out, 0);  // the daemon's heights
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double RunHaar(cv::CascadeClassifier &haar, const cv::Mat &frame)
{
    const auto t0 = std::chrono::steady_clock::now();
    const cv::Mat win = frame(platerender::RegionOfFrame())(platerender::WindowInRegion());
    std::vector<cv::Rect> found;
    haar.detectMultiScale(win, found, 1.1, 3);
    benchmark::DoNotOptimize(found.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PlateReaderPass(benchmark::State &state)
{
    cv::setNumThreads(1);
    CANPRKor kor;
    if (!kor.Init()) {
        state.SkipWithError(kor.InitError().c_str());
        return;
    }
    const cv::Mat frame = Frame();
    for (auto _ : state) RunPass(kor, frame);
}
BENCHMARK(BM_PlateReaderPass)->Unit(benchmark::kMillisecond);

// Both on the same frame in each iteration; the counter is the reader's
// pass time over the Haar cascade's time.
void BM_ReaderOverHaar(benchmark::State &state)
{
    cv::setNumThreads(1);
    CANPRKor kor;
    cv::CascadeClassifier haar;
    if (!kor.Init() || !haar.load(HaarPath())) {
        state.SkipWithError("models or cascades missing");
        return;
    }
    const cv::Mat frame = Frame();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += RunPass(kor, frame);
        theirs += RunHaar(haar, frame);
    }
    const double per = 1e3 / (double)state.iterations();
    bench_report(state, ours * per, theirs * per, "ms");
}
BENCHMARK(BM_ReaderOverHaar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
