// Plate detector on the pass window (1280 x 290) of a rendered 1920 x 1080
// frame, one core, against OpenCV's cascade classifier with the plate
// cascade of opencv-data on the same window. Run from the build folder (the
// detector reads ./data/); OPENCV_PLATE_CASCADE overrides the Haar file.
#include "bench_report.h"
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/objdetect.hpp>

#include "LpDetector.h"
#include "PlateRender.h"

namespace {

cv::Mat Window()
{
    platerender::Renderer r(platerender::FontSet::HeldOut, 4242);
    platerender::RenderOptions o;
    const cv::Rect region = platerender::RegionOfFrame(), win = platerender::WindowInRegion();
    o.placeIn = cv::Rect(region.x + win.x, region.y + win.y, win.width, win.height);
    o.digitMin = 30;
    o.digitMax = 30;
    platerender::SceneTruth t;
    return r.Render(o, &t)(region)(win).clone();
}

std::string HaarPath()
{
    const char *p = std::getenv("OPENCV_PLATE_CASCADE");
    return p && *p ? p : "/usr/share/opencv4/haarcascades/haarcascade_russian_plate_number.xml";
}

double RunDetector(CLpDetector &det, const cv::Mat &img)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<tag_FRAMEnVecNUM> frames;
    det.LPL_VecFRAMEnVecNUM(&img, frames, cv::Rect(), 16, 60);
    benchmark::DoNotOptimize(frames.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double RunHaar(cv::CascadeClassifier &haar, const cv::Mat &img)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<cv::Rect> found;
    haar.detectMultiScale(img, found, 1.1, 3);
    benchmark::DoNotOptimize(found.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PlateDetector(benchmark::State &state)
{
    cv::setNumThreads(1);
    CLpDetector det;
    if (!det.IsLoaded()) {
        state.SkipWithError("cascades not found under ./data (run from the build folder)");
        return;
    }
    const cv::Mat img = Window();
    for (auto _ : state) RunDetector(det, img);
}
BENCHMARK(BM_PlateDetector)->Unit(benchmark::kMillisecond);

void BM_HaarPlateCascade(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::CascadeClassifier haar;
    if (!haar.load(HaarPath())) {
        state.SkipWithError("opencv-data's plate cascade not found");
        return;
    }
    const cv::Mat img = Window();
    for (auto _ : state) RunHaar(haar, img);
}
BENCHMARK(BM_HaarPlateCascade)->Unit(benchmark::kMillisecond);

// Both on the same window in each iteration; the counter is detector time
// over Haar time (below 1: ours is faster).
void BM_DetectorOverHaar(benchmark::State &state)
{
    cv::setNumThreads(1);
    CLpDetector det;
    cv::CascadeClassifier haar;
    if (!det.IsLoaded() || !haar.load(HaarPath())) {
        state.SkipWithError("cascades missing");
        return;
    }
    const cv::Mat img = Window();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += RunDetector(det, img);
        theirs += RunHaar(haar, img);
    }
    const double per = 1e3 / (double)state.iterations();
    bench_report(state, ours * per, theirs * per, "ms");
}
BENCHMARK(BM_DetectorOverHaar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
