// Plate detector stages on hand-made digit boxes.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "CommonUtilFunc.h"
#include "LpDetector.h"
#include "platform/stdcomb.h"

namespace {

// The right edge is the left edge plus w, not cx + w / 2, so an odd width survives the integer
// division: w = 5 at cx = 20 gives 18 to 23.
tag_NUM Digit(int cx, int cy, int w = 10, int h = 20, uint8_t colour = 1)
{
    return MakeNUM(0, tag_RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h}, colour);
}

// The xs are centres, so the difference of two neighbours is their pitch. Digits are 10 wide
// whatever h is, which lets a test vary the height alone.
std::vector<tag_NUM> Row(const std::vector<int> &xs, int cy = 50, int h = 20)
{
    std::vector<tag_NUM> v;
    for (int x : xs) v.push_back(Digit(x, cy, 10, h));
    return v;
}

tag_RECT Box(int x, int y, int w, int h) { return tag_RECT{x, y, x + w, y + h}; }

// Detector without cascade files: the stages need none.
struct Stages : ::testing::Test {
    CLpDetector det{"/nonexistent/a", "/nonexistent/b"};
    // cv::Mat takes rows first: the image is 400 wide and 200 high, and flat, so strokes are found
    // only where a test draws them.
    cv::Mat img = cv::Mat(200, 400, CV_8UC1, cv::Scalar(128));
};

}  // namespace

TEST_F(Stages, UnloadedDetectorFindsNothing)
{
    EXPECT_FALSE(det.IsLoaded());
    std::vector<tag_FRAMEnVecNUM> frames(1);
    // The return value is 0 and the candidate passed in stays in the list.
    EXPECT_EQ(det.LPL_VecFRAMEnVecNUM(&img, frames, cv::Rect(), 16, 60), 0);
    EXPECT_EQ(frames.size(), 1u);
}

TEST_F(Stages, OtsuOfFlatAndTwoLevelHistograms)
{
    int hist[256] = {0};
    // One filled bin cannot be split in two, so otsu falls back to 128 and a separation of 0.
    hist[77] = 50;
    double sep = -1;
    EXPECT_EQ(CLpDetector::otsu(hist, &sep), 128);
    EXPECT_EQ(sep, 0.0);
    // Two equal peaks at 77 and 200: a threshold from 77 up to 199 parts them, with the lower
    // peak's own bin allowed as the answer.
    hist[200] = 50;
    const int t = CLpDetector::otsu(hist, &sep);
    EXPECT_GE(t, 77);
    EXPECT_LT(t, 200);
    EXPECT_GT(sep, 0.8);
    // A flat box is no character; a two-toned box is.
    cv::Mat m(40, 40, CV_8UC1, cv::Scalar(90));
    tag_RECT r = Box(5, 5, 20, 30);
    EXPECT_LT(det.DetermineLPByFDR(m, &r), 0.8);
    EXPECT_EQ(det.DetermineLPByBWvar(m, &r), 1.0);
    // The dark block lies wholly inside r, which covers x 5 to 25 and y 5 to 35, so both levels
    // are in the measured box. The two measures move in opposite directions: FDR rises with
    // contrast, BWvar falls from 1.0.
    m(cv::Rect(10, 8, 6, 24)).setTo(10);
    EXPECT_GT(det.DetermineLPByFDR(m, &r), 0.8);
    EXPECT_LT(det.DetermineLPByBWvar(m, &r), 0.74);
}

TEST_F(Stages, FarAwayAndOddSizedBoxesGo)
{
    // With two boxes neither can be called the outlier, so both stay however far apart they are.
    // The third box in the next list gives the first one a neighbour, and the distant one goes.
    std::vector<tag_RECT> two = {Box(0, 0, 10, 20), Box(300, 150, 10, 20)};
    det.EliminateFarAwayRect(img, two);
    EXPECT_EQ(two.size(), 2u);
    std::vector<tag_RECT> three = {Box(0, 0, 10, 20), Box(12, 0, 10, 20), Box(300, 150, 10, 20)};
    det.EliminateFarAwayRect(img, three);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[1].left, 12);

    std::vector<tag_RECT> row;
    // Five boxes of height 20 set the norm that the 40 high box is measured against.
    for (int i = 0; i < 5; ++i) row.push_back(Box(20 + 12 * i, 50, 10, 20));
    row.push_back(Box(90, 40, 10, 40));  // near the row, twice as tall
    det.EliminateTooBigOrSmallRect(img, row);
    ASSERT_EQ(row.size(), 5u);
    for (const auto &r : row) EXPECT_EQ(r.bottom - r.top, 20);
    std::vector<tag_RECT> four = {Box(0, 0, 10, 20), Box(12, 0, 10, 20), Box(24, 0, 10, 20), Box(36, 0, 10, 60)};
    det.EliminateTooBigOrSmallRect(img, four);  // runs only from five boxes up
    EXPECT_EQ(four.size(), 4u);
}

TEST_F(Stages, ColourTypeFromTheSurroundings)
{
    cv::Mat m(60, 60, CV_8UC1, cv::Scalar(230));
    // The dark stroke lies inside r, which spans x 20 to 32, so the light ground around it decides
    // the type.
    m(cv::Rect(25, 20, 4, 20)).setTo(20);
    tag_RECT r = Box(20, 20, 12, 20);
    EXPECT_EQ(det.FindColorTypeOfRECT_NiBlack(m, &r, 1.2), 1);  // dark on light
    // Inverting turns 230 into 25 and 20 into 235, which makes a light stroke on dark ground of
    // the same shape.
    cv::bitwise_not(m, m);
    EXPECT_EQ(det.FindColorTypeOfRECT_NiBlack(m, &r, 1.2), 0);
    tag_RECT tiny = Box(20, 20, 5, 3);
    EXPECT_EQ(det.FindColorTypeOfRECT_NiBlack(m, &tiny, 1.2), 0);
    // The matrix is still inverted here, so the flat crop holds 25, dark in itself, and the answer
    // is 1 all the same.
    tag_RECT edge = Box(0, 0, 10, 20);  // clipped at the corner; a flat crop counts as bright
    EXPECT_EQ(det.FindColorTypeOfRECT_NiBlack(m, &edge, 1.2), 1);
}

TEST_F(Stages, LayoutShapes)
{
    // Digits are 10 wide. Type 1 wants six digits at an even pitch with one wider gap after the
    // second: at pitch 12 a gap of 28 passes, while 18 (1.5 pitches) and 48 (4 pitches) fail. Type
    // 2 wants four digits whose pitch lies strictly between 5 and 15.
    struct Case {
        std::vector<int> xs;
        int type1, type2;
    } cases[] = {
        {{10, 22, 50, 62, 74, 86}, 1, 0},   // 2 + gap + 4
        {{10, 22, 34, 46, 58, 70}, 0, 0},   // evenly spaced: no gap
        {{10, 22, 40, 52, 64, 76}, 0, 0},   // gap of exactly 1.5 pitches
        {{10, 22, 70, 82, 94, 106}, 0, 0},  // gap of 4 pitches
        {{10, 22, 34, 46}, 0, 1},
        {{10, 25, 40, 55}, 0, 0},           // gaps at 1.5 widths: hi is 15
        {{10, 16, 22, 28}, 0, 1},           // gaps of 0.6 widths: just above lo
    };
    for (const auto &c : cases) {
        auto v = Row(c.xs);
        EXPECT_EQ(det.CheckType1LP(v), c.type1) << c.xs[2];
        v = Row(c.xs);
        // A row of six is never type 2, even an evenly spaced one, so type2 counts only for the
        // rows of four.
        EXPECT_EQ(det.CheckType2LP(v), c.xs.size() == 4 ? c.type2 : 0) << c.xs[1];
    }
    auto v = Row({10, 15, 20, 25});  // gaps equal to lo (5) are refused
    EXPECT_EQ(det.CheckType2LP(v), 0);
    auto tall = Row({10, 22, 34, 46});
    // One digit twice as high as the others spoils a row whose spacing alone would pass.
    tall[3].height = 40;
    EXPECT_EQ(det.CheckType2LP(tall), 0);
    auto off = Row({10, 22, 50, 62, 74, 86});
    // The xs are those of the accepted first case, so the shift of 0.4 digit heights alone causes
    // the refusal.
    off[4].cy += 8;  // off the line
    EXPECT_EQ(det.CheckType1LP(off), 0);
}

TEST_F(Stages, ScoresRankRegularity)
{
    // A lower score is better. The pitches are 12, 26, 12, 12, 12 in the good row and 12, 26, 13,
    // 9, 14 in the bad one.
    auto good = Row({10, 22, 48, 60, 72, 84}), bad = Row({10, 22, 48, 61, 70, 84});
    EXPECT_LT(det.GetScoreOfLPType1(good), det.GetScoreOfLPType1(bad));
    auto g4 = Row({10, 22, 34, 46}), b4 = Row({10, 23, 33, 46});
    EXPECT_NEAR(det.GetScoreOfLPType2(g4), 0.0, 1e-6);
    EXPECT_GT(det.GetScoreOfLPType2(b4), 0.0);
    // A wrong digit count also scores 0, the same value as a perfect row, so a score means
    // something only after the count has been checked.
    auto five = Row({1, 2, 3, 4, 5});
    EXPECT_EQ(det.GetScoreOfLPType1(five), 0.0);
}

TEST_F(Stages, SearchesPickTheBestSubsetAndPlaceIt)
{
    std::vector<tag_FRAMEnVecNUM> frames(1);
    frames[0].vecNum = Row({100, 112, 140, 152, 164, 176});
    // Seven boxes hold seven subsets of six; only the one without the stray, two digit heights
    // below, forms the layout.
    frames[0].vecNum.push_back(Digit(126, 90));  // a stray box below the row
    ASSERT_EQ(det.CheckIsThisFrameType1_loop(frames.begin(), img), 1);
    EXPECT_EQ(frames[0].lpType, 1);
    EXPECT_EQ(frames[0].vecNum.size(), 6u);
    // A nonzero br.x shows that the corners were placed.
    EXPECT_NE(frames[0].cv4pt.br.x, 0);
    EXPECT_EQ(frames[0].rect.left, std::min(frames[0].cv4pt.tl.x, frames[0].cv4pt.bl.x));

    // Two rows: only the lower row is kept, then placed as four digits.
    frames[0] = tag_FRAMEnVecNUM{};
    // The upper row is two boxes 12 high at y 40, the lower one four boxes 20 high at y 80 with
    // pitch 12.
    frames[0].vecNum = Row({130, 150}, 40, 12);
    for (const auto &d : Row({100, 112, 124, 136}, 80)) frames[0].vecNum.push_back(d);
    ASSERT_EQ(det.CheckIsThisFrameType2_loop_condition(frames.begin(), img), 1);
    EXPECT_EQ(frames[0].vecNum.size(), 4u);
    EXPECT_EQ(frames[0].lpType, 12) << "flat ground left of the row holds no character";
    EXPECT_NE(frames[0].cv4pt.br.x, 0);

    // Digits on one line: the two-row search changes nothing.
    frames[0] = tag_FRAMEnVecNUM{};
    frames[0].vecNum = Row({100, 112, 124, 136, 148});
    EXPECT_EQ(det.CheckIsThisFrameType2_loop_condition(frames.begin(), img), 0);
    EXPECT_EQ(frames[0].cv4pt.br.x, 0);
}

TEST_F(Stages, FifthDigitAndProbeAtTheBorder)
{
    std::vector<tag_FRAMEnVecNUM> frames(1);
    // A fifth digit a little more than a pitch right of the four: too far
    // for an even row of four, close enough to be the fifth.
    frames[0].vecNum = Row({112, 124, 136, 148, 164});
    ASSERT_EQ(det.CheckIsThisFrameType2_loop(frames.begin(), img), 1);
    EXPECT_EQ(frames[0].lpType, 22);
    EXPECT_EQ(frames[0].vecNum.size(), 5u);
    // A probe that collapses at the left border answers 12.
    auto edge = Row({2, 14, 26, 38});
    EXPECT_EQ(det.GetType2Detail(img, edge), 12);
    tag_RECT small = Box(10, 10, 5, 30);
    EXPECT_EQ(det.CheckIsChar(img, &small), 0);
    // Sensor noise on flat ground is no character; two dark strokes are.
    cv::Mat ground(60, 60, CV_8UC1);
    // The fixed seed repeats the same noise in every run: mean 128, standard deviation 3.
    cv::RNG(5).fill(ground, cv::RNG::NORMAL, 128, 3);
    tag_RECT patch = Box(10, 10, 30, 30);
    EXPECT_EQ(det.CheckIsChar(ground, &patch), 0);
    // Both strokes lie inside the patch, which covers 10 to 40 each way, and keep clear of its
    // border.
    cv::rectangle(ground, cv::Rect(14, 12, 4, 26), cv::Scalar(20), cv::FILLED);
    cv::rectangle(ground, cv::Rect(28, 12, 4, 26), cv::Scalar(20), cv::FILLED);
    EXPECT_EQ(det.CheckIsChar(ground, &patch), 1);
}

TEST_F(Stages, CornersByLayout)
{
    // Layout 1 at the left edge: clamped to 0; span above 3.5 heights.
    auto v = Row({4, 16, 44, 56, 68, 80});
    tag_Cv4Pt c = det.GetCv4PtFromVecNUM(v, 1, img);
    EXPECT_EQ(c.tl.x, 0);
    EXPECT_EQ(c.bl.x, 0);
    EXPECT_EQ(c.tr.x, 80 + 12);
    EXPECT_EQ(c.tl.y, 50 - 16);  // 0.8 * 20 above: span 76 > 70
    EXPECT_EQ(c.bl.y, 50 + 16);
    // Taller digits, shorter span: a full height above.
    v = Row({100, 112, 140, 152, 164, 176}, 50, 40);
    c = det.GetCv4PtFromVecNUM(v, 1, img);
    EXPECT_EQ(c.tl.y, 50 - 40);
    // Layout 12 at the right edge: W - 1, never W.
    v = Row({360, 372, 384, 396});
    c = det.GetCv4PtFromVecNUM(v, 12, img);
    EXPECT_EQ(c.tr.x, 399);
    EXPECT_EQ(c.tl.x, 348);
    EXPECT_EQ(c.tl.y, 50 - 24);
    EXPECT_EQ(c.br.y, 50 + 12);
    // Layout 22 with five digits: the fifth moves only the right edge.
    v = Row({100, 112, 124, 136, 170});
    c = det.GetCv4PtFromVecNUM(v, 22, img);
    EXPECT_EQ(c.tl.x, 100 - 27);
    EXPECT_EQ(c.tr.x, 170 + 13);
    EXPECT_EQ(c.tl.y, 50 - 28);
    // Unlisted combinations give zero corners.
    v = Row({100, 112, 124});
    c = det.GetCv4PtFromVecNUM(v, 12, img);
    EXPECT_EQ(c.br, cv::Point(0, 0));
}

// The fallback goes by the digit count and handles only frames whose br is still zero. One digit
// is too few to place, so that frame keeps its zero corners.
TEST_F(Stages, FallbackPlacesWhatIsLeft)
{
    std::vector<tag_FRAMEnVecNUM> frames(4);
    frames[0].vecNum = Row({100});
    frames[1].vecNum = Row({100, 112});
    frames[2].vecNum = Row({100, 112, 124, 136, 148});
    frames[3].vecNum = Row({100, 112, 124});
    frames[3].cv4pt.br = cv::Point(5, 5);  // already placed
    det.FindFrameInfoFromVecNUM_Simple(img, frames);
    EXPECT_EQ(frames[0].cv4pt.br, cv::Point(0, 0));
    EXPECT_EQ(frames[1].lpType, 2);
    // The corners lie 40 left of the first centre, 24 right of the last, 26 above the centre line
    // and 14 below it.
    EXPECT_EQ(frames[1].cv4pt.tl, cv::Point(60, 24));
    EXPECT_EQ(frames[1].cv4pt.br, cv::Point(136, 64));
    EXPECT_EQ(frames[2].lpType, 1);
    EXPECT_EQ(frames[2].cv4pt.tl.x, 74);
    EXPECT_EQ(frames[3].lpType, 3);
}

TEST_F(Stages, ColourMajorityAndFinalStage)
{
    std::vector<tag_FRAMEnVecNUM> frames(2);
    frames[0].vecNum = Row({10, 22, 34, 46, 58});
    frames[0].vecNum[0].colorType = 0;  // one of five is the minority
    frames[1].vecNum = Row({10, 22, 34, 46, 58, 70});
    frames[1].lpType = 1;
    frames[1].vecNum[0].colorType = 0;
    det.Organize_VecFRAMEnVecNUM_By_Color(img, frames);
    EXPECT_EQ(frames[0].vecNum.size(), 4u);
    EXPECT_EQ(frames[1].vecNum.size(), 6u);  // type 1 needs seven

    std::vector<tag_FRAMEnVecNUM> fin(3);
    // Two digits are too few for the final stage: this frame is removed, so after the call fin[0]
    // is the former fin[1].
    fin[0].vecNum = Row({10, 22});
    fin[1].vecNum = Row({10, 22, 50, 62, 74, 86});
    fin[1].lpType = 1;
    // Four digits of type 0 against two of type 1. Type 1 wins once it has half as many as type 0,
    // so it can win while outnumbered, and all six digits then take its colour.
    for (int i = 0; i < 4; ++i) fin[1].vecNum[size_t(i)].colorType = 0;
    fin[2] = fin[1];
    // The copy already has four zeros; this makes it five against one.
    for (int i = 0; i < 5; ++i) fin[2].vecNum[size_t(i)].colorType = 0;
    det.Organize_VecFRAMEnVecNUM_AtFinalStage(fin);
    ASSERT_EQ(fin.size(), 2u);
    EXPECT_EQ(fin[0].colorType, 1);  // 2 >= 4 / 2
    for (const auto &d : fin[0].vecNum) EXPECT_EQ(d.colorType, 1);
    EXPECT_EQ(fin[1].colorType, 0);  // 1 < 5 / 2
}

TEST_F(Stages, ThinningOfCrowdedCandidates)
{
    std::vector<tag_FRAMEnVecNUM> frames(1);
    frames[0].vecNum = Row({10, 11, 30, 50, 70});
    det.NMS_DetectedNum(frames.begin(), 0.5);
    EXPECT_EQ(frames[0].vecNum.size(), 5u);  // six or fewer: untouched
    // The last box covers x 7 to 17 and overlaps the first, 5 to 15, by 8 of its 10 columns, well
    // over the 0.5 limit. With seven boxes the thinning runs.
    frames[0].vecNum = Row({10, 30, 50, 70, 90, 110, 12});
    det.NMS_DetectedNum(frames.begin(), 0.5);
    ASSERT_EQ(frames[0].vecNum.size(), 6u);
    EXPECT_EQ(frames[0].vecNum[0].cx, 10);  // the earlier box wins

    frames[0].vecNum = Row({10, 22, 34, 46, 58, 70, 82, 94});
    // Three boxes at y 120 lie 3.5 digit heights below the eight at y 50; the larger group decides
    // which line stays.
    for (int x : {30, 60, 90}) frames[0].vecNum.push_back(Digit(x, 120));
    det.RemoveNumByYPosOfNUM(frames.begin(), img);
    EXPECT_EQ(frames[0].vecNum.size(), 8u);
    for (const auto &d : frames[0].vecNum) EXPECT_EQ(d.cy, 50);

    // Narrow pruning: a candidate narrower than 1.5 digit widths goes; one
    // without digits stays.
    std::vector<tag_FRAMEnVecNUM> two(2);
    // The two boxes together span 5 to 17, which is 12 wide and under the 15 needed.
    two[0].vecNum = Row({10, 12});
    det.FindFrameInfoFromVecNUM_After20(img, two);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_TRUE(two[0].vecNum.empty());
}

TEST_F(Stages, MaskRegionsBecomeCandidates)
{
    cv::Mat wide(290, 1280, CV_8UC1, cv::Scalar(128));
    std::vector<tag_RECT> rects;
    // Two groups of four, 14 apart within a group and hundreds of columns between them. Each digit
    // paints an enlarged area, so a group melts into one region and the eight digits give two
    // candidates.
    for (int i = 0; i < 4; ++i) rects.push_back(Box(100 + 14 * i, 100, 12, 24));
    for (int i = 0; i < 4; ++i) rects.push_back(Box(900 + 14 * i, 150, 12, 24));
    std::vector<tag_NUM> nums;
    cv::Mat mask = det.MakeMaskFrom1Nums_ByExpand(wide, rects, nums);
    ASSERT_EQ(nums.size(), 8u);
    // The index is the box's place in rects, across both groups.
    EXPECT_EQ(nums[5].index, 5);
    // at() takes the row first. 2.2 * 12 = 26.4 is cut to 26 and 0.2 * 24 = 4.8 to 4, so column 74
    // is painted and column 73 is not.
    EXPECT_EQ(mask.at<uchar>(100 - 4, 100 - 26), 255);  // 2.2 widths left, 0.2 heights up
    EXPECT_EQ(mask.at<uchar>(100, 100 - 27), 0);
    std::vector<tag_FRAMEnVecNUM> frames;
    det.FindBoxesAndNumsFromMaskImgAndRects_Simple(mask, nums, 16, frames);
    ASSERT_EQ(frames.size(), 2u);
    for (const auto &f : frames) {
        EXPECT_EQ(f.vecNum.size(), 4u);
        EXPECT_EQ(f.lpType, 3);
    }
    // A lone narrow digit paints too small a region.
    std::vector<tag_RECT> lone = {Box(500, 100, 6, 24)};
    std::vector<tag_NUM> ln;
    // Emptied so that the check below sees only what the lone digit yields.
    frames.clear();
    det.FindBoxesAndNumsFromMaskImgAndRects_Simple(det.MakeMaskFrom1Nums_ByExpand(wide, lone, ln), ln, 24, frames);
    EXPECT_TRUE(frames.empty());
}

TEST(PlateGeometry, InclusionHoldsAtEveryAngle)
{
    for (float angle : {-89.f, -60.f, -45.f, -10.f, 0.f, 10.f, 30.f, 45.f, 60.f, 89.f, 90.f}) {
        const cv::RotatedRect box(cv::Point2f(200, 100), cv::Size2f(80, 20), angle);
        const float t = angle * float(CV_PI) / 180.f;
        // Turns an offset along the box's own axes into image coordinates. The half sizes are 40
        // and 10, so (30, 0) and (-30, 5) lie inside while (46, 0) and (0, 14) lie 6 and 4
        // outside, more than rounding to whole pixels can shift them.
        const auto at = [&](float u, float v) {
            return cv::Point(int(std::lround(200 + u * std::cos(t) - v * std::sin(t))),
                             int(std::lround(100 + u * std::sin(t) + v * std::cos(t))));
        };
        EXPECT_TRUE(CheckCvBox2DIncludePt(&box, at(30, 0))) << angle;
        EXPECT_TRUE(CheckCvBox2DIncludePt(&box, at(-30, 5))) << angle;
        EXPECT_FALSE(CheckCvBox2DIncludePt(&box, at(46, 0))) << angle;
        EXPECT_FALSE(CheckCvBox2DIncludePt(&box, at(0, 14))) << angle;
    }
    // The border itself is outside (strict test).
    const cv::RotatedRect axis(cv::Point2f(50, 50), cv::Size2f(20, 10), 0);
    EXPECT_FALSE(CheckCvBox2DIncludePt(&axis, cv::Point(40, 50)));
    EXPECT_TRUE(CheckCvBox2DIncludePt(&axis, cv::Point(41, 50)));
}

TEST(PlateGeometry, ArrangedCorners)
{
    // The corners come in shuffled and must leave clockwise from the top left, with y growing
    // downwards.
    cv::Point2f in[4] = {{10, 0}, {0, 5}, {10, 5}, {0, 0}}, out[4];
    ArrangeRectPoints(in, out);
    EXPECT_EQ(out[0], cv::Point2f(0, 0));
    EXPECT_EQ(out[1], cv::Point2f(10, 0));
    EXPECT_EQ(out[2], cv::Point2f(10, 5));
    EXPECT_EQ(out[3], cv::Point2f(0, 5));
    // A skewed quadrilateral: each side of the rectangle comes from a different corner, such as
    // left 1 from the bottom left and top 2 from the top right.
    tag_Cv4Pt pt{{3, 4}, {20, 2}, {22, 30}, {1, 28}};
    tag_RECT r;
    CLpDetector::GetRectFromCv4Pt(pt, &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 22);
    EXPECT_EQ(r.bottom, 30);
}

TEST(Combinations, LexicographicSubsets)
{
    // Five over three gives 10 subsets. They serve below as the reference order for
    // next_combination.
    CIdxComb comb(5, 3);
    std::vector<int> idx;
    std::vector<std::vector<int>> seen;
    while (comb.GetNextComb(idx)) seen.push_back(idx);
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.front(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(seen[1], (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(seen.back(), (std::vector<int>{2, 3, 4}));
    // Four out of three is impossible, so the first call already returns false.
    CIdxComb none(3, 4);
    EXPECT_FALSE(none.GetNextComb(idx));

    std::vector<int> v = {0, 1, 2, 3, 4};
    size_t n = 0;
    // The sorted start is itself the first combination, so it is compared before the first
    // advance.
    do {
        // Stops the test before seen[n] runs past its end, should the sequence not finish after
        // ten.
        ASSERT_LT(n, seen.size());
        EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 3), seen[n]) << n;
        ++n;
    } while (next_combination(v.begin(), v.begin() + 3, v.end()));
    EXPECT_EQ(n, 10u);
    // When next_combination returns false it has put the range back in sorted order, ready for
    // another pass.
    EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3, 4}));
}
