// The trained cascades through the whole detector: one rendered pass per
// plate format gives one placed candidate holding the plate's digits.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "LpDetector.h"
#include "PlateRender.h"

using namespace platerender;

namespace {

// CBB_DATA_DIR has to be a string literal supplied by the build. The tests add the slash
// themselves, so the directory is given without a trailing one.
const std::string kData = CBB_DATA_DIR;

// Truth boxes are in whole-frame coordinates and found digits in region coordinates, so shift, the
// region's top-left corner, is taken off each truth box first. A found digit counts when its
// centre falls in a large character. The break counts it once at most, but two found digits on the
// same character count as two.
int DigitsInside(const tag_FRAMEnVecNUM &f, const PlateTruth &p, cv::Point shift)
{
    int n = 0;
    for (const auto &d : f.vecNum) {
        for (const auto &c : p.chars) {
            if (c.large && (c.box - shift).contains(cv::Point(d.cx, d.cy))) {
                ++n;
                break;
            }
        }
    }
    return n;
}

}  // namespace

TEST(PlateDetector, CascadesOfTheBuildLoad)
{
    CLpDetector det((kData + "/AdaB_Num2to0_v2_uint8.DAT").c_str(), (kData + "/AdaB_Num1to0_uint8.DAT").c_str());
    EXPECT_TRUE(det.IsLoaded());
}

TEST(PlateDetector, NoDigitTextureLeavesTheListAlone)
{
    CLpDetector det((kData + "/AdaB_Num2to0_v2_uint8.DAT").c_str(), (kData + "/AdaB_Num1to0_uint8.DAT").c_str());
    ASSERT_TRUE(det.IsLoaded());
    cv::Mat flat(450, 1280, CV_8UC1, cv::Scalar(120));
    cv::GaussianBlur(flat, flat, cv::Size(5, 5), 0);
    // The list goes in with one entry already in it. Finding nothing must neither remove that
    // entry nor change its type, so the return value 0 means nothing was added, not that the list
    // is empty.
    std::vector<tag_FRAMEnVecNUM> frames(1);
    frames[0].lpType = 12;
    EXPECT_EQ(det.LPL_VecFRAMEnVecNUM(&flat, frames, cv::Rect(), 16, 60), 0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].lpType, 12);
    cv::Mat colour(450, 1280, CV_8UC4);  // neither grey nor BGR
    EXPECT_EQ(det.LPL_VecFRAMEnVecNUM(&colour, frames, cv::Rect(), 16, 60), 0);
}

TEST(PlateDetector, OneCandidatePerRenderedFormat)
{
    CLpDetector det((kData + "/AdaB_Num2to0_v2_uint8.DAT").c_str(), (kData + "/AdaB_Num1to0_uint8.DAT").c_str());
    ASSERT_TRUE(det.IsLoaded());
    const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
    const struct {
        Format format;
        const char *text;
    } cases[] = {{Format::New, "12가3456"},
                 {Format::OldWhite, "서울34나5678"},
                 {Format::OldGreen, "부산12고3456"},
                 {Format::OldGreenNoRegion, "56머7890"}};
    for (const auto &c : cases) {
        Renderer r(FontSet::Train, 77);
        RenderOptions o;
        o.randomFormat = false;
        o.format = c.format;
        o.text = c.text;
        o.digitMin = o.digitMax = 34;
        o.clutter = 0;
        // placeIn is in frame coordinates. Adding the region's origin and the window's top puts
        // the plate, once the region is cut out, somewhere in x 400..800 and at least 60 rows
        // below the top of the search window.
        o.placeIn = cv::Rect(region.x + 400, region.y + win.y + 60, 400, 170);
        SceneTruth t;
        // The crop alone would be a view into the full frame with that frame's row stride; clone
        // gives the detector a compact image of the region.
        const cv::Mat copy = r.Render(o, &t)(region).clone();
        ASSERT_EQ(t.plates.size(), 1u);
        std::vector<tag_FRAMEnVecNUM> frames;
        det.LPL_VecFRAMEnVecNUM(&copy, frames, win, 16, 60);
        // The four true corners may form a tilted quadrilateral, so their upright bounding box
        // stands in for the plate, moved into region coordinates to be comparable with the
        // candidates.
        const cv::Rect plate =
            cv::boundingRect(std::vector<cv::Point2f>(t.plates[0].corners, t.plates[0].corners + 4)) - region.tl();
        int onPlate = 0;
        for (const auto &f : frames) {
            const cv::Rect box = CLpDetector::RECTp2CvRect(&f.rect);
            // Entries whose bottom-right corner has x 0 are passed over as not placed, and so are
            // candidates that miss the plate altogether. Only what touches the plate has to be
            // unique.
            if (f.cv4pt.br.x == 0 || (box & plate).area() == 0) continue;
            ++onPlate;
            EXPECT_GE(DigitsInside(f, t.plates[0], region.tl()), 4) << c.text;
            // The | of two cv::Rects is their enclosing box, not the area they cover, so this is a
            // little stricter than plain overlap. Two equal boxes shifted sideways by a third of
            // their width share 2/3 of an area within 4/3, just 0.5.
            EXPECT_GE(double((box & plate).area()) / (box | plate).area(), 0.5) << c.text;
        }
        EXPECT_EQ(onPlate, 1) << c.text;
    }
}

// Whether a character stands left of a row of four digits, asked of drawn
// plates on the row their own digits give: a plate without a region name has
// only its rim and the car body beyond it there (layout 12); a region plate
// has its syllable there (layout 22).
TEST(PlateDetector, CharacterLeftOfFourDigitsOnDrawnPlates)
{
    CLpDetector det("/nonexistent/a", "/nonexistent/b");  // the probe needs no cascade
    const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
    const struct {
        Format format;
        int layout;
    } cases[] = {{Format::OldGreenNoRegion, 12}, {Format::OldGreen, 22}, {Format::OldWhite, 22}};
    for (const auto &c : cases) {
        for (int height : {22, 28, 36, 46}) {
            for (unsigned seed = 1; seed <= 4; ++seed) {
                // The seed joins run and height, from 1022 to 4046, so within a format no drawing
                // repeats another. The text is left to the renderer, which is why the failure
                // message prints it.
                Renderer r(FontSet::Train, seed * 1000u + unsigned(height));
                RenderOptions o;
                o.randomFormat = false;
                o.format = c.format;
                o.digitMin = o.digitMax = height;
                o.placeIn = cv::Rect(region.x + 300, region.y + win.y + 40, 600, 210);
                SceneTruth t;
                const cv::Mat copy = r.Render(o, &t)(region).clone();
                ASSERT_EQ(t.plates.size(), 1u);
                std::vector<tag_NUM> row;
                for (const auto &ch : t.plates[0].chars) {
                    if (!ch.large) continue;
                    const cv::Rect b = ch.box - region.tl();
                    // The truth box becomes a tag_RECT whose right and bottom are x + width and y
                    // + height. The running index numbers the digits 0 to 3 in the order the truth
                    // lists them.
                    row.push_back(MakeNUM(int(row.size()), tag_RECT{b.x, b.y, b.x + b.width, b.y + b.height}, 0));
                }
                ASSERT_EQ(row.size(), 4u);
                EXPECT_EQ(det.GetType2Detail(copy, row), c.layout)
                    << FormatName(c.format) << " \"" << t.plates[0].text << "\" digits " << height << " seed " << seed;
            }
        }
    }
}

TEST(PlateDetector, StepObserverSeesEveryStepAndTheResult)
{
    CLpDetector det((kData + "/AdaB_Num2to0_v2_uint8.DAT").c_str(), (kData + "/AdaB_Num1to0_uint8.DAT").c_str());
    ASSERT_TRUE(det.IsLoaded());
    const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
    Renderer r(FontSet::Train, 77);
    RenderOptions o;
    o.randomFormat = false;
    o.format = Format::New;
    o.text = "12가3456";
    o.digitMin = o.digitMax = 34;
    o.clutter = 0;
    o.placeIn = cv::Rect(region.x + 400, region.y + win.y + 60, 400, 170);
    SceneTruth t;
    const cv::Mat copy = r.Render(o, &t)(region).clone();
    std::vector<std::string> steps;
    std::vector<tag_FRAMEnVecNUM> last;
    // Each call overwrites last, so after the pass it holds what the final step reported. The
    // lambda refers to steps and last, which therefore have to outlive the observer's use.
    det.SetStepObserver([&](const char *step, const std::vector<tag_FRAMEnVecNUM> &frames) {
        steps.push_back(step);
        last = frames;
    });
    std::vector<tag_FRAMEnVecNUM> frames;
    ASSERT_EQ(det.LPL_VecFRAMEnVecNUM(&copy, frames, win, 16, 60), 1);
    // The whole sequence is compared, so a step that is added, dropped, renamed or moved in the
    // detector fails here until this list follows.
    const std::vector<std::string> order = {"grouping", "after20", "colour",     "redetect10", "after10", "colour2",
                                            "blobs",    "afterblobs", "simple", "final"};
    EXPECT_EQ(steps, order);
    ASSERT_EQ(last.size(), frames.size());
    // The right corner's x serves as a fingerprint: the list shown at the last step has to be the
    // one the caller receives, in the same order.
    for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(last[k].cv4pt.br.x, frames[k].cv4pt.br.x);
    // Unset, the next pass reports nothing.
    det.SetStepObserver(nullptr);
    steps.clear();
    frames.clear();
    det.LPL_VecFRAMEnVecNUM(&copy, frames, win, 16, 60);
    EXPECT_TRUE(steps.empty());
}
