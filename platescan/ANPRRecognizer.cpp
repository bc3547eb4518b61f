/*
 * Supplies the recogniser that the plate interface runs. anpr_make_recognizer asks an installed
 * factory first and falls back to anpr_make_kor, so a factory must be set before the recogniser is
 * made. The class here locates one dark area by contrast and takes its text from a callback, not
 * from the pixels.
 */
#include "ANPRRecognizer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <string>
#ifdef CBB_PLATFORM_SIM
#include "platform/sim_files.h"
#endif

namespace {

// Contrast below which a window holds no marks at all.
constexpr int kMinContrast = 48;

class StandInRecognizer : public PlateRecognizer {
public:
    explicit StandInRecognizer(std::function<std::string()> read_text) : read_text_(std::move(read_text)) {}
    bool Init() override { return true; }
    std::vector<_ANPR_RESULT> Recognize(const cv::Mat &img, const cv::Rect &window, int, int) override
    {
        return find(img, window);
    }
    std::vector<_ANPR_RESULT> RecognizeWithTracking(const cv::Mat &img, const cv::Rect &window, int, int) override
    {
        return find(img, window);
    }

private:
    std::vector<_ANPR_RESULT> find(const cv::Mat &img, const cv::Rect &window) const
    {
        // Clips the window to the image, since a Mat region outside it would throw.
        cv::Rect w = window & cv::Rect(0, 0, img.cols, img.rows);
        if (img.empty() || w.empty())
            return {};
        cv::Mat grey;
        if (img.channels() == 1)
            grey = img(w);
        else
            cv::cvtColor(img(w), grey, cv::COLOR_BGR2GRAY);
        double lo, hi;
        cv::minMaxLoc(grey, &lo, &hi);
        if (hi - lo < kMinContrast)
            return {};
        cv::Mat dark;
        // The threshold is midway: with 40 and 200, pixels up to 120 count as dark.
        cv::threshold(grey, dark, (lo + hi) / 2, 255, cv::THRESH_BINARY_INV);
        // The box is relative to the window, so its corner is added back: (10, 5) in a window at
        // (100, 50) becomes (110, 55).
        cv::Rect box = cv::boundingRect(dark) + w.tl();
        _ANPR_RESULT r;
        memset(&r, 0, sizeof(r));
        r.ltx = box.x, r.lty = box.y;
        r.rtx = box.x + box.width, r.rty = box.y;
        r.rbx = box.x + box.width, r.rby = box.y + box.height;
        r.lbx = box.x, r.lby = box.y + box.height;
        std::string text = read_text_ ? read_text_() : "";
        if (text.size() >= sizeof(r.plateString))
            text.clear(); // no plate text is that long: nothing read
        memcpy(r.plateString, text.c_str(), text.size() + 1);
        // Without text the box is still returned, with type 0 and score 0.
        r.plateType = text.empty() ? 0 : PLATE_NEW_LONG;
        r.score = text.empty() ? 0.0f : 0.95f;
        return {r};
    }

    std::function<std::string()> read_text_;
};

// A static inside the function is built on first use, so other files' initialisers can set it.
PlateRecognizerFactory &factory_slot()
{
    static PlateRecognizerFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<PlateRecognizer> anpr_make_stand_in(std::function<std::string()> read_text)
{
    return std::make_unique<StandInRecognizer>(std::move(read_text));
}

std::unique_ptr<PlateRecognizer> anpr_make_recognizer()
{
    if (factory_slot())
        return factory_slot()();
    return anpr_make_kor();
}

void anpr_set_recognizer_factory(PlateRecognizerFactory factory) { factory_slot() = std::move(factory); }
