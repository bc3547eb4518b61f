// The plate reader as the recognition interface sees it. The real reader
// and a stand-in both sit behind this; anpr_make_recognizer() is the one
// place that chooses which one the process runs.
#pragma once
#include "ANPRUtil.h"

#include <functional>
#include <memory>
#include <string>
#include <opencv2/core.hpp>
#include <vector>

class PlateRecognizer {
public:
    virtual ~PlateRecognizer() = default;
    // Loads the models; false when they are missing or unusable.
    virtual bool Init() = 0;
    // The plates found in the window of a grey image.
    virtual std::vector<_ANPR_RESULT> Recognize(const cv::Mat &img, const cv::Rect &window, int minNumHeight,
                                                int maxNumHeight) = 0;
    // The same, following plates from one frame to the next.
    virtual std::vector<_ANPR_RESULT> RecognizeWithTracking(const cv::Mat &img, const cv::Rect &window,
                                                            int minNumHeight, int maxNumHeight) = 0;
};

using PlateRecognizerFactory = std::function<std::unique_ptr<PlateRecognizer>()>;

// The recogniser the process runs.
std::unique_ptr<PlateRecognizer> anpr_make_recognizer();
// Replaces the choice (tests); an empty factory restores the default.
void anpr_set_recognizer_factory(PlateRecognizerFactory factory);

// The plate reader with its models and cascades in dataDir.
std::unique_ptr<PlateRecognizer> anpr_make_kor(const std::string &dataDir = "./data");

// Stand-in reader used until the real one is built: it finds one plate
// where the window holds dark marks on a light ground, and reads it as the
// text that read_text returns (empty: a region without a plate string).
std::unique_ptr<PlateRecognizer> anpr_make_stand_in(std::function<std::string()> read_text);
