// The real plate reader behind the recognition interface.
#include <cstdio>

#include "ANPRKor.h"
#include "ANPRRecognizer.h"

namespace {

// The class owns its CANPRKor and with it the tracker, so frames passed to RecognizeWithTracking
// on one object share tracking state.
class KorRecognizer : public PlateRecognizer {
public:
    explicit KorRecognizer(std::string dataDir) : dataDir_(std::move(dataDir)) {}
    bool Init() override
    {
        // On failure the reason is printed here, because the interface passes on just a bool.
        if (kor_.Init(dataDir_)) return true;
        std::printf("plate reader: %s\n", kor_.InitError().c_str());
        return false;
    }
    std::vector<_ANPR_RESULT> Recognize(const cv::Mat &img, const cv::Rect &window, int minH, int maxH) override
    {
        std::vector<_ANPR_RESULT> out;
        kor_.Recognize(img, window, minH, maxH, &out, 0);
        return out;
    }
    std::vector<_ANPR_RESULT> RecognizeWithTracking(const cv::Mat &img, const cv::Rect &window, int minH,
                                                    int maxH) override
    {
        std::vector<_ANPR_RESULT> out;
        kor_.RecognizeWithTracking(img, window, minH, maxH, &out, 0);
        return out;
    }

private:
    std::string dataDir_;
    CANPRKor kor_;
};

} // namespace

// Nothing is loaded here: the object keeps dataDir, and Init() must succeed before plates are
// read.
std::unique_ptr<PlateRecognizer> anpr_make_kor(const std::string &dataDir)
{
    return std::make_unique<KorRecognizer>(dataDir);
}
