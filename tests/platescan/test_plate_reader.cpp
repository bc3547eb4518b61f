// The plate reader's parts: character features, the classifier and its
// model checks, the recognition pass's plate tests, and the tracker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include "ANPRFeature.h"
#include "ANPRKor.h"
#include "CharRecognizer.h"
#include "Feature.h"
#include "NonlinearNormalizer.h"
#include "PlateTracker.h"

namespace {

// Eight direction planes per grid cell plus one closing node: a 5 x 5 grid takes 8 * 25 + 1 = 201
// nodes. ExtractFeature gets a bare pointer and no length, so the buffer must have its full size
// beforehand.
std::vector<feature_node> Features(const cv::Mat &img, int cols, int rows, int mode)
{
    std::vector<feature_node> f(8 * cols * rows + 1);
    CFeature::ExtractFeature(img, cols, rows, mode, f.data());
    return f;
}

// The closing node has index -1 and carries no feature, so only positive indices are added up.
double Sum(const std::vector<feature_node> &f)
{
    double s = 0;
    for (const auto &n : f)
        if (n.index > 0) s += n.value;
    return s;
}

// ---- features ---------------------------------------------------------------

TEST(Feature, NarrowBarBecomesACentredFullHeightBar)
{
    cv::Mat bar(30, 3, CV_8UC1, cv::Scalar(255));
    const cv::Mat canvas = CFeature::PlaceOnCanvas(bar, 5, 5, CFeature::MODE_ASPECT);
    // Worked through for the 3 x 30 bar: the aspect is 0.1, the root of sin(0.157) is 0.3955,
    // times 33 is 13.05, rounded 13. The canvas is 35 on a side with a one-pixel margin, so the
    // bar starts at x = (35 - 13) / 2 = 11 and y = 1.
    const int want = int(std::floor(0.5 + 33 * std::sqrt(std::sin(0.1 * CV_PI / 2))));
    const cv::Rect r = cv::boundingRect(canvas);
    EXPECT_EQ(r.width, want);
    EXPECT_EQ(r.height, 33);
    EXPECT_EQ(r.y, 1);
    EXPECT_EQ(r.x, (35 - want) / 2);
}

TEST(Feature, LayoutAndDirectionPlanes)
{
    cv::Mat img(35, 35, CV_8UC1, cv::Scalar(0));
    img(cv::Rect(10, 5, 8, 25)).setTo(255);
    const auto f = Features(img, 5, 5, CFeature::MODE_STRETCH);
    // The node after the 200 features closes the list with index -1, and the indices before it
    // count from 1 in rising order, which is the sparse vector form liblinear reads.
    ASSERT_EQ(f[200].index, -1);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(f[i].index, i + 1);
    // gradient (gx, gy) -> the planes that receive something
    struct Case {
        int gx, gy;
        std::vector<std::pair<int, float>> planes;
    } cases[] = {
        {5, 0, {{0, 5}}},          {3, 3, {{1, 3}}},           {0, 4, {{2, 4}}},   {-6, 2, {{3, 2}, {4, 4}}},
        {-2, -6, {{5, 2}, {6, 4}}}, {4, -1, {{7, 1}, {0, 3}}}, {2, 5, {{1, 2}, {2, 3}}},
    };
    // A gradient is shared between the two neighbouring directions, 45 degrees apart. The odd,
    // diagonal plane gets the smaller of |gx| and |gy|, the even, axis plane the difference. For
    // (-6, 2), plane 3 gets 2 and plane 4 gets 6 - 2 = 4. Since want starts at zero, the loop also
    // checks that the other planes stay empty.
    for (const Case &c : cases) {
        float v[8];
        CFeature::SplitGradient(c.gx, c.gy, v);
        float want[8] = {};
        for (auto &p : c.planes) want[p.first] = p.second;
        for (int p = 0; p < 8; ++p) EXPECT_EQ(v[p], want[p]) << c.gx << "," << c.gy << " plane " << p;
    }
}

TEST(Feature, BlankAndOversizeInputsGiveZeroFeatures)
{
    const cv::Mat blank(40, 30, CV_8UC1, cv::Scalar(0));
    for (int mode : {0, 1, 3}) EXPECT_EQ(Sum(Features(blank, 5, 5, mode)), 0.0) << "mode " << mode;
    // This image is full of ink, so the empty result comes from its 300-column size and not from a
    // lack of strokes. The extractor has to pass that on as zero features.
    const cv::Mat wide(40, 300, CV_8UC1, cv::Scalar(255));
    CNonlinearNormalizer n;
    EXPECT_EQ(cv::countNonZero(n.NormalizedCopy(wide, cv::Size(80, 40))), 0);
    EXPECT_EQ(Sum(Features(wide, 20, 10, CFeature::MODE_NONLINEAR)), 0.0);
}

TEST(Feature, NormalizerDropsLonePixelsAndKeepsStrokes)
{
    CNonlinearNormalizer n;
    cv::Mat dot(40, 40, CV_8UC1, cv::Scalar(0));
    dot.at<uchar>(20, 20) = 255;
    EXPECT_EQ(cv::countNonZero(n.NormalizedCopy(dot, cv::Size(40, 80))), 0);
    // Two strokes three pixels thick form a sideways T. Unlike the single dot above, they must
    // survive the normalizer with more than 40 pixels set.
    cv::Mat strokes(40, 80, CV_8UC1, cv::Scalar(0));
    cv::line(strokes, {10, 5}, {10, 35}, cv::Scalar(255), 3);
    cv::line(strokes, {10, 20}, {70, 20}, cv::Scalar(255), 3);
    const cv::Mat out = n.NormalizedCopy(strokes, cv::Size(80, 40));
    EXPECT_GT(cv::countNonZero(out), 40);
    EXPECT_EQ(cv::countNonZero(out.row(0)) + cv::countNonZero(out.col(0)), 0) << "outer frame stays 0";
}

TEST(Feature, StructureOfAnEvenRow)
{
    // Four boxes 10 wide at a pitch of 30, so first and last are 90 apart. The three distances
    // give 30 / 90 = 1/3 each and the four widths 10 / 90; the remaining two values are 0 for a
    // row this regular.
    const cv::Rect boxes[4] = {{0, 10, 10, 20}, {30, 10, 10, 20}, {60, 10, 10, 20}, {90, 10, 10, 20}};
    int count = 0;
    const auto f = CANPRFeature::ExtractStructureFeature(4, boxes, count);
    ASSERT_EQ(count, 9);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f[i].value, 1.0 / 3, 1e-6);
    EXPECT_EQ(f[3].value, 0.0);
    for (int i = 4; i < 8; ++i) EXPECT_NEAR(f[i].value, 10.0 / 90, 1e-6);
    EXPECT_EQ(f[8].value, 0.0);
    EXPECT_EQ(f[9].index, -1);
    const cv::Rect six[6] = {{0, 0, 5, 9}, {10, 0, 5, 9}, {30, 0, 5, 9}, {40, 0, 5, 9}, {50, 0, 5, 9}, {60, 0, 5, 9}};
    CANPRFeature::ExtractStructureFeature(6, six, count);
    // Both counts follow 2n + 1, giving 9 for four boxes and 13 for six. The two structure models
    // have to be written with just these feature counts.
    EXPECT_EQ(count, 13);
}

// ---- models -----------------------------------------------------------------

struct TempDir {
    TempDir()
    {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/anprtestXXXXXX";
        path = mkdtemp(tmpl);
    }
    // The directory goes with everything in it when the scope ends, so model files can be read
    // only while the TempDir lives.
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

// A model file; weight(feature, class) gives w (one column for two classes).
void WriteModel(const std::string &path, int classes, int features, const std::string &solver = "L2R_LR",
                std::function<double(int, int)> weight = nullptr, const std::string &labels = "")
{
    std::ofstream o(path);
    // The word label is written without a space after it, so a caller passing its own labels has
    // to begin the string with one. By default the classes are numbered from 0 in order.
    o << "solver_type " << solver << "\nnr_class " << classes << "\nlabel";
    if (labels.empty())
        for (int c = 0; c < classes; ++c) o << ' ' << c;
    else
        o << labels;
    // A bias of -1 means no bias term in liblinear, so the matrix has exactly one row per feature
    // and no extra row at the end.
    o << "\nnr_feature " << features << "\nbias -1\nw\n";
    // With two classes liblinear's logistic model keeps a single weight column, the sign of whose
    // result picks the class; more classes need a column each.
    const int cols = classes == 2 ? 1 : classes;
    for (int f = 0; f < features; ++f) {
        // Without a weight function all weights are 0, every class scores alike and the
        // probabilities come out equal. Such a model loads properly but knows nothing.
        for (int c = 0; c < cols; ++c) o << (weight ? weight(f, c) : 0.0) << ' ';
        o << '\n';
    }
}

// Writes a complete set that Init accepts, all weights zero. Tests that want real answers
// overwrite single files afterwards, so this call has to come first. The feature counts are those
// of the extractors: 200 is 8 * 5 * 5, 1600 is 8 * 20 * 10, and 9 and 13 belong to rows of four
// and six boxes.
void WriteAllModels(const std::string &dir)
{
    WriteModel(dir + "/Kor_Numeric_six_with_unknown.linear.model", 11, 200);
    WriteModel(dir + "/Kor_Numeric_four_with_unknown.linear.model", 11, 200);
    WriteModel(dir + "/Kor_Char_six.linear.model", 42, 392);
    WriteModel(dir + "/Kor_Char_four.linear.model", 40, 392);
    WriteModel(dir + "/Region.linear.model", 18, 1600);
    WriteModel(dir + "/NewRegion.linear.model", 18, 1600);
    WriteModel(dir + "/KorPlateStructure_four.linear.model", 2, 9);
    WriteModel(dir + "/KorPlateStructure_six.linear.model", 2, 13);
    for (const char *c : {"AdaB_Num2to0_v2_uint8.DAT", "AdaB_Num1to0_uint8.DAT"})
        std::system(("cp '" CBB_DATA_DIR "/" + std::string(c) + "' '" + dir + "/'").c_str());
}

TEST(ReaderModels, InitLoadsAGoodSetAndRefusesEveryBrokenFile)
{
    TempDir d;
    WriteAllModels(d.path);
    {
        CANPRKor kor;
        ASSERT_EQ(kor.Init(d.path), 1) << kor.InitError();
    }
    const std::string digits = d.path + "/Kor_Numeric_four_with_unknown.linear.model";
    // Each case breaks one thing. For the truncated file, the header takes 85 bytes and a row of
    // eleven zero weights 23, so 400 bytes keep the header whole and end within the 14th of 200
    // rows. The last case gives the six-digit structure model the 9 features of the four-digit
    // one.
    struct Case {
        const char *what;
        std::function<void()> spoil;
    } cases[] = {
        {"missing", [&] { unlink(digits.c_str()); }},
        {"empty", [&] { std::ofstream(digits).flush(); }},
        {"no probabilities", [&] { WriteModel(digits, 11, 200, "L2R_L2LOSS_SVC"); }},
        {"huge feature count", [&] { WriteModel(digits, 11, 200), std::system(("sed -i 's/^nr_feature 200/nr_feature 2000000000/' '" + digits + "'").c_str()); }},
        {"labels out of order", [&] { WriteModel(digits, 11, 200, "L2R_LR", nullptr, " 1 0 2 3 4 5 6 7 8 9 10"); }},
        {"wrong classes", [&] { WriteModel(digits, 10, 200); }},
        {"bias", [&] { WriteModel(digits, 11, 200), std::system(("sed -i 's/^bias -1/bias 1/' '" + digits + "'").c_str()); }},
        {"truncated weights", [&] { WriteModel(digits, 11, 200), std::system(("head -c 400 '" + digits + "' > '" + digits + ".t' && mv '" + digits + ".t' '" + digits + "'").c_str()); }},
        {"missing cascade", [&] { unlink((d.path + "/AdaB_Num1to0_uint8.DAT").c_str()); }},
        {"structure model", [&] { WriteModel(d.path + "/KorPlateStructure_six.linear.model", 2, 9); }},
    };
    for (const Case &c : cases) {
        // The full set is written anew before each case, so the damage of the previous one is gone
        // and the failure can only come from the one file spoiled now.
        WriteAllModels(d.path);
        c.spoil();
        CANPRKor kor;
        EXPECT_EQ(kor.Init(d.path), 0) << c.what;
        EXPECT_FALSE(kor.InitError().empty()) << c.what;
    }
}

// A bright bar on a dark plate and the features the reader takes of it.
struct BarPlate {
    // The bar covers x 94..98 and y 22..67, so the box around it leaves 4 columns free on the
    // left, 3 on the right and 2 rows above and below.
    cv::Mat plate{100, 200, CV_8UC1, cv::Scalar(30)};
    cv::Rect box{90, 20, 12, 50};
    BarPlate() { plate(cv::Rect(94, 22, 5, 46)).setTo(220); }
};

TEST(CharClassifier, OnesOnOldPlatesLoseATenthAndHangulNeedsWidth)
{
    TempDir d;
    WriteAllModels(d.path);
    BarPlate b;
    // Weights that give class 1 the probability 0.95 on this very bar.
    std::vector<feature_node> f(201);
    // The probe is there only for the bar's feature vector, which the weights below are computed
    // from. It runs on the all-zero models written just before.
    CCharRecognizer probe(d.path);
    probe.DigitFeature(CCharRecognizer::DigitCuts(b.plate, nullptr, 3, b.box, false)[0], b.box.size(), 1.0f, f.data());
    // Class 1 scores a * S = ln 190 and the other ten -ln 190. The logistic function makes that
    // 190/191 and 1/191 each; divided by their sum, 200/191, class 1 gets 190/200 = 0.95 and each
    // other class 0.005.
    const double S = Sum(f), a = std::log(190.0) / S;
    const auto w = [&](int, int c) { return c == 1 ? a : -a; };
    WriteModel(d.path + "/Kor_Numeric_four_with_unknown.linear.model", 11, 200, "L2R_LR", w);
    WriteModel(d.path + "/Kor_Numeric_six_with_unknown.linear.model", 11, 200, "L2R_LR", w);
    // The weights have to be on disk before this object is constructed, since it is expected to
    // have its models, or a load error, right afterwards.
    CCharRecognizer cr(d.path);
    ASSERT_TRUE(cr.LoadError().empty()) << cr.LoadError();
    const _CHAR_RESULT old = cr.Recognize(b.plate, nullptr, 3, b.box, false, false, 1.0f);
    EXPECT_EQ(old.ch, '1');
    // 0.95 less the tenth taken from a one on this plate type. The inverted plate read as type 6
    // below keeps the full 0.95.
    EXPECT_NEAR(old.score, 0.85, 1e-3);
    // A colon follows 9 in the character table, so it is what the eleventh class would print as.
    // All ten losers tie at 0.005, and the unknown class must still not come out as second
    // reading.
    EXPECT_NE(old.ch2, ':') << "the runner-up is a digit";
    cv::Mat inverted = 255 - b.plate;
    const _CHAR_RESULT fresh = cr.Recognize(inverted, nullptr, 6, b.box, false, false, 1.0f);
    EXPECT_EQ(fresh.ch, '1');
    EXPECT_NEAR(fresh.score, 0.95, 1e-3);

    // At 48 rows, 10 columns are refused with score 0 and no text, while 12 columns are read. With
    // all weights 0 the classes tie, and the tie falls to 가.
    const _CHAR_RESULT narrow = cr.RecognizeKorChar(cv::Mat(48, 10, CV_8UC1, cv::Scalar(255)), 6, false);
    EXPECT_EQ(narrow.score, 0.0f);
    EXPECT_TRUE(narrow.str.empty());
    const _CHAR_RESULT wide = cr.RecognizeKorChar(cv::Mat(48, 12, CV_8UC1, cv::Scalar(255)), 6, false);
    EXPECT_EQ(wide.str, "가");

    float probs[18];
    // Zero weights give equal probabilities, 1/18 each. The caller supplies the array and it needs
    // room for all 18.
    cr.RecognizeRegion(cv::Mat(25, 50, CV_8UC1, cv::Scalar(0)), cv::Rect(0, 0, 36, 8), false, probs);
    for (float p : probs) EXPECT_NEAR(p, 1.0 / 18, 1e-4) << "all 18 classes, XX too";
}

TEST(CharClassifier, LocalOtsuCoversEveryCell)
{
    cv::Mat src(10, 12, CV_8UC1, cv::Scalar(0));
    // Split 2 x 2, the 12 x 10 image has cells of 6 x 5. The top-left one is uniformly 200 and has
    // to come out white although it offers no contrast; the bottom-right one holds a single 255
    // among zeros.
    src(cv::Rect(0, 0, 6, 10)).setTo(200);
    src.at<uchar>(9, 11) = 255;
    cv::Mat dst;
    CCharRecognizer::LocalOtsuThresh(src, dst, 2, 2);
    EXPECT_EQ(dst.at<uchar>(0, 0), 255);
    EXPECT_EQ(dst.at<uchar>(9, 11), 255) << "bottom-right cell thresholded on its own";
}

// ---- the pass ---------------------------------------------------------------

tag_FRAMEnVecNUM Frame(cv::Point tl, cv::Point tr, cv::Point br, cv::Point bl, size_t digits = 4)
{
    tag_FRAMEnVecNUM f;
    f.cv4pt = {tl, tr, br, bl};
    f.colorType = 1;
    // The digit boxes all lie on the same spot near the top-left corner; the plate tests here
    // depend on how many there are, not on where they stand.
    for (size_t i = 0; i < digits; ++i) f.vecNum.push_back(MakeNUM(int(i), {tl.x + 5, tl.y + 3, tl.x + 12, tl.y + 15}, 1));
    return f;
}

TEST(RecognitionPass, PlateTestsCornersAndAppending)
{
    TempDir d;
    WriteAllModels(d.path);
    CANPRKor kor;
    ASSERT_EQ(kor.Init(d.path), 1);
    const cv::Mat img(200, 300, CV_8UC3, cv::Scalar(120, 120, 120));
    // The cases sit on both sides of the limits: 56 pixels of width pass and 55 do not, 17 digit
    // boxes pass and 18 do not. The flat one has a left edge of 30 rows but a right edge of only
    // 10.
    struct Case {
        const char *what;
        tag_FRAMEnVecNUM frame;
        bool read;
    } cases[] = {
        {"55 wide", Frame({10, 10}, {65, 10}, {65, 40}, {10, 40}), false},
        {"56 wide", Frame({10, 10}, {66, 10}, {66, 40}, {10, 40}), true},
        {"right to left", Frame({80, 10}, {10, 10}, {10, 40}, {80, 40}), false},
        {"flat right edge", Frame({10, 10}, {80, 10}, {80, 20}, {10, 40}), false},
        {"18 digit boxes", Frame({10, 10}, {80, 10}, {80, 40}, {10, 40}, 18), false},
        {"17 digit boxes", Frame({10, 10}, {80, 10}, {80, 40}, {10, 40}, 17), true},
    };
    for (const Case &c : cases) {
        std::vector<_ANPR_RESULT> out;
        kor.ReadFrames(img, {c.frame}, &out, 0);
        EXPECT_EQ(out.size(), c.read ? 1u : 0u) << c.what;
    }
    std::vector<_ANPR_RESULT> out;
    const auto left = Frame({-3, 10}, {90, 12}, {90, 50}, {-3, 48});
    kor.ReadFrames(img, {left}, &out, 0);
    // The same plate twice in one call gives two more results: the pass neither clears the list
    // nor merges equal frames, so 1 + 2 = 3.
    kor.ReadFrames(img, {left, left}, &out, 0);
    ASSERT_EQ(out.size(), 3u) << "a second pass appends";
    // The reported corners are clipped to the image, -3 becoming 0, while the warp below still
    // uses the corner outside it.
    EXPECT_EQ(out[0].ltx, 0);
    EXPECT_EQ(out[0].lbx, 0);
    EXPECT_EQ(out[0].rtx, 90);
    EXPECT_EQ(out[0].lby, 48);
    WarpedPlate w;
    ASSERT_TRUE(CANPRKor::WarpFrame(img, left, &w));
    cv::Point2f tl(-3, 10), mapped;
    std::vector<cv::Point2f> in{tl}, o;
    cv::perspectiveTransform(in, o, w.transform);
    // Were the clipped corner (0, 10) used instead, the plate's 90 columns would spread over 400
    // and the point at -3 would land about 13 pixels left of the edge.
    EXPECT_NEAR(o[0].x, 0.0f, 1e-3) << "warped from the true corner";
    EXPECT_EQ(w.plate.size(), cv::Size(400, 200));
    EXPECT_EQ(w.boxes.cols, 8);
}

TEST(RecognitionPass, UnreadablePlatesAreNotPlates)
{
    TempDir d;
    WriteAllModels(d.path);
    CANPRKor kor;
    ASSERT_EQ(kor.Init(d.path), 1);
    _ANPR_RESULT r{};
    // Too few candidates on a blank plate: no digit row, score -10/12.
    kor.RecognizePlate(cv::Mat(200, 400, CV_8UC1, cv::Scalar(200)), 1, false, 120, cv::Mat(), r);
    EXPECT_STREQ(r.plateString, "");
    EXPECT_NEAR(r.score, -10.0 / 12, 1e-5);
    EXPECT_FALSE(anpr_is_plate(r));
    std::vector<_ANPR_RESULT> out;
    // The return value 1 says that the pass ran, not that it found a plate: the black image adds
    // nothing to the list.
    EXPECT_EQ(kor.Recognize(cv::Mat(100, 100, CV_8UC1, cv::Scalar(0)), cv::Rect(0, 0, 100, 100), 16, 60, &out, 0), 1);
    EXPECT_TRUE(out.empty());
}

TEST(RecognitionPass, HelpersAndComparators)
{
    EXPECT_EQ(CANPRKor::CvIntersect({0, 0, 10, 10}, {5, 5, 10, 10}), cv::Rect(5, 5, 5, 5));
    // Rectangles that merely touch give the all-zero rectangle, not one of zero width at x = 10,
    // so the result can be compared with an empty cv::Rect.
    EXPECT_EQ(CANPRKor::CvIntersect({0, 0, 10, 10}, {10, 0, 10, 10}), cv::Rect(0, 0, 0, 0));
    const int v[4] = {1, 2, 3, 4};
    float mean = 0;
    // The squared deviations from 2.5 add up to 2.25 + 0.25 + 0.25 + 2.25 = 5, divided by n - 1 =
    // 3: the sample variance. The mean comes back through the pointer.
    EXPECT_NEAR(CANPRKor::CalcVariance(4, v, &mean), 5.0 / 3, 1e-6);
    EXPECT_EQ(mean, 2.5f);
    const cv::Rect row[4] = {{0, 0, 10, 20}, {20, 0, 10, 20}, {40, 0, 10, 20}, {60, 0, 10, 20}};
    EXPECT_TRUE(CANPRKor::RowShapeOk(4, row));
    // The first box reaches x = 30 while the second starts at 20. One such overlap is enough to
    // refuse the row.
    const cv::Rect overlapping[4] = {{0, 0, 30, 20}, {20, 0, 10, 20}, {40, 0, 10, 20}, {60, 0, 10, 20}};
    EXPECT_FALSE(CANPRKor::RowShapeOk(4, overlapping));
    // Six digits: the syllable gap after the second must be the widest so far.
    const cv::Rect six[6] = {{0, 0, 8, 20}, {10, 0, 8, 20}, {40, 0, 8, 20}, {50, 0, 8, 20}, {60, 0, 8, 20}, {70, 0, 8, 20}};
    EXPECT_TRUE(CANPRKor::RowShapeOk(6, six));
    const cv::Rect even[6] = {{0, 0, 8, 20}, {10, 0, 8, 20}, {20, 0, 8, 20}, {30, 0, 8, 20}, {40, 0, 8, 20}, {50, 0, 8, 20}};
    EXPECT_FALSE(CANPRKor::RowShapeOk(6, even));
}

// ---- tracker ----------------------------------------------------------------

TEST(Tracker, VotesKeepTenStringsAndPreferTheSmallerOnTies)
{
    TrackInfo t(cv::Mat(), cv::Rect(), "A");
    // The constructor's string is the first vote, so A and B now stand at two each and the smaller
    // string wins.
    for (const char *s : {"B", "A", "B", ""}) t.AddRecognitionStr(s);
    EXPECT_EQ(t.GetBestStr(), "A");
    for (int i = 0; i < 6; ++i) t.AddRecognitionStr("C");
    EXPECT_EQ(t.recogStrs.size(), 10u);
    t.AddRecognitionStr("D");
    // The list was A, B, A, B and six times C, so the D pushes out the first A. Had the empty
    // string taken a place, one more entry would have gone and A would be in front.
    EXPECT_EQ(t.recogStrs.front(), "B") << "the oldest went";
    EXPECT_EQ(t.GetBestStr(), "C");
    EXPECT_EQ(TrackInfo(cv::Mat(), cv::Rect(), "").GetBestStr(), "");
}

TEST(Tracker, RegionConversions)
{
    // The region reaches 100 pixels past the plate's right edge and 60 past its top and bottom, so
    // y runs from 200 - 60 = 140 to 230 + 60 = 290. On the left it is cut off at the image border.
    EXPECT_EQ(CPlateTracker::ClippedTmplRegion({10, 200, 100, 30}, 1280, 720), cv::Rect(0, 140, 210, 150));
    const cv::Rect p(300, 300, 90, 30);
    // Enlarging and shrinking must undo each other exactly, since the plate's position is
    // recovered from the template's. This holds for the unclipped region.
    EXPECT_EQ(CPlateTracker::GetPlateRegionFromTmplRegion(CPlateTracker::GetTmplRegionFromPlateRegion(p)), p);
    // The search area of a template this far to the left misses the image entirely, which gives an
    // empty rectangle rather than a negative size.
    EXPECT_EQ(CPlateTracker::GetSearchRegionFromTmplRegion({-500, 0, 100, 100}, 640, 480), cv::Rect());
    _ANPR_RESULT r{};
    CPlateTracker::ConvertRectToANPRRect(p, r);
    EXPECT_EQ(CPlateTracker::ConvertANPRRectToRect(r), p);
}

TEST(Tracker, TemplatesThatCannotFitFindNothing)
{
    CPlateTracker t;
    double score = 0;
    const cv::Mat img(64, 64, CV_8UC1, cv::Scalar(100));
    EXPECT_EQ(t.fastMatchTemplate(img, cv::Mat(128, 128, CV_8UC1, cv::Scalar(9)), &score, false), cv::Rect());
    // A 4 x 4 template would fit into the 64 x 64 image, yet it too has to give the empty
    // rectangle, the answer that stands for no match.
    EXPECT_EQ(t.fastMatchTemplate(img, cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)), &score, false), cv::Rect());
    EXPECT_EQ(t.fastMatchTemplate(cv::Mat(7, 7, CV_8UC1), cv::Mat(), &score, false), cv::Rect());
}

// Type 6 and score 0.95 are picked to differ from the type 0 and score 1 the tracker puts into its
// own reports, so a test can tell a reading from a followed plate.
_ANPR_RESULT Plate(cv::Rect r, const char *text)
{
    _ANPR_RESULT p{};
    CPlateTracker::ConvertRectToANPRRect(r, p);
    std::snprintf(p.plateString, sizeof p.plateString, "%s", text);
    p.plateType = 6;
    p.score = 0.95f;
    return p;
}

TEST(Tracker, AnUnreadPlateIsReportedThreeTimesThenDropped)
{
    cv::Mat frame(720, 1280, CV_8UC1);
    // Blurred noise around the plate gives the matcher texture that occurs in one place only, so
    // the template can be found again at its true position.
    cv::randu(frame, 0, 255);
    cv::GaussianBlur(frame, frame, cv::Size(9, 9), 3);
    const cv::Rect plate(600, 300, 160, 40);
    cv::rectangle(frame, plate, cv::Scalar(250), -1);
    cv::putText(frame, "12 3456", {610, 332}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(10), 3);
    CPlateTracker t;
    std::vector<_ANPR_RESULT> res{Plate(plate, "12가3456")};
    t.Track(frame, res, false);
    ASSERT_EQ(t.Tracks().size(), 1u);
    // The list is both input and output. The second reading makes the votes 1 to 1, and the text
    // handed back is the track's choice, not the one just read: 가 starts with the bytes EA B0, 나
    // with EB 82.
    res = {Plate(plate, "12나3456")};
    t.Track(frame, res, false);
    ASSERT_EQ(res.size(), 1u);
    EXPECT_STREQ(res[0].plateString, "12가3456") << "tie: byte-wise smaller";
    // Without a reading the tracker fills the empty list itself, from the matched position and the
    // voted text. It does so for three frames; the fourth gives nothing and ends the track.
    for (int i = 0; i < 3; ++i) {
        res.clear();
        t.Track(frame, res, false);
        ASSERT_EQ(res.size(), 1u) << "recognition " << i;
        EXPECT_EQ(res[0].plateType, 0);
        EXPECT_EQ(res[0].score, 1.0f);
        EXPECT_STREQ(res[0].plateString, "12가3456");
        EXPECT_NEAR(res[0].ltx, plate.x, 16);
    }
    res.clear();
    t.Track(frame, res, false);
    EXPECT_TRUE(res.empty());
    EXPECT_TRUE(t.Tracks().empty());
}

TEST(Tracker, NarrowPlatesAreNotFollowedAndOverlapsStartNoSecondTrack)
{
    cv::Mat frame(720, 1280, CV_8UC1, cv::Scalar(90));
    CPlateTracker t;
    // A plate 40 wide does start a track when it is read; the width counts only once the tracker
    // would have to follow it without a reading.
    std::vector<_ANPR_RESULT> res{Plate({600, 300, 40, 12}, "11가1111")};
    t.Track(frame, res, false);
    ASSERT_EQ(t.Tracks().size(), 1u);
    res.clear();
    t.Track(frame, res, false);
    EXPECT_TRUE(res.empty()) << "below 51 pixels wide";
    EXPECT_TRUE(t.Tracks().empty());

    // No track is left from before, so the single one counted here is new. B covers most of A, and
    // the third plate stands free but has no text.
    res = {Plate({600, 300, 160, 40}, "A"), Plate({610, 305, 160, 40}, "B"), Plate({100, 100, 160, 40}, "")};
    t.Track(frame, res, false);
    EXPECT_EQ(t.Tracks().size(), 1u) << "the overlapping one and the unread one start no track";
}

} // namespace

namespace {

TEST(PlateText, RejectionsCutsAndScores)
{
    // A score above 1 is cut to 1. A refused text loses its score too, while a text that was empty
    // from the start keeps its own, -0.8 here. The bare 1113 is refused, but not with a syllable
    // in front. In the last row 13 digits and a three-byte syllable make 16 bytes, and the cut
    // must not leave part of the syllable behind.
    struct Case {
        const char *text;
        float Q;
        const char *want;
        float score;
    } cases[] = {
        {"12가3456", 0.7f, "12가3456", 0.7f},
        {"12가3456", 1.6f, "12가3456", 1.0f},
        {"12XX3456", 0.9f, "", 0.0f},
        {"1113", 0.9f, "", 0.0f},
        {"1234", 0.9f, "1234", 0.9f},
        {"가1113", 0.9f, "가1113", 0.9f},
        {"", -0.8f, "", -0.8f},
        {"1234567890123가", 0.9f, "1234567890123", 0.9f},  // 16 bytes: cut before the syllable
    };
    for (const Case &c : cases) {
        _ANPR_RESULT r{};
        CANPRKor::FinishResult(r, c.text, c.Q);
        EXPECT_STREQ(r.plateString, c.want) << c.text;
        EXPECT_FLOAT_EQ(r.score, c.score) << c.text;
    }
}

TEST(PlateText, SyllableChoiceAndLookAlikes)
{
    int type = 0;
    // For this pair the scores do not decide: 무 wins with 0.6 against 0.7. The type is returned
    // along with the syllable and goes with the reading that was chosen.
    EXPECT_EQ(CANPRKor::ChooseSyllable("두", 0.7f, "무", 0.6f, type), "무");
    EXPECT_EQ(type, PLATE_NEW_SHORT);
    EXPECT_EQ(CANPRKor::ChooseSyllable("가", 0.5f, "거", 0.5f, type), "거") << "ties go to the type-7 reading";
    EXPECT_EQ(type, PLATE_NEW_SHORT);
    EXPECT_EQ(CANPRKor::ChooseSyllable("가", 0.6f, "거", 0.5f, type), "가");
    EXPECT_EQ(type, PLATE_NEW_LONG);
    // The higher score loses here as well, 0.9 against 0.85, so the choice cannot be reduced to
    // taking the larger of the two.
    EXPECT_EQ(CANPRKor::ChooseSyllable("가", 0.85f, "배", 0.9f, type), "가");

    // Each swap depends on the pair and on its own limit: 서 replaces 사 at 0.31 but not at 0.3, and
    // 다 replaces 더 only while 더 is weak, at 0.39 but not at 0.5. For 가 and 거 a close runner-up
    // changes nothing.
    struct Case {
        const char *best;
        float bs;
        const char *runner;
        float rs;
        const char *want;
    } cases[] = {
        {"사", 0.6f, "서", 0.31f, "서"}, {"사", 0.6f, "서", 0.3f, "사"},  {"더", 0.39f, "다", 0.35f, "다"},
        {"더", 0.5f, "다", 0.35f, "더"}, {"배", 0.5f, "머", 0.41f, "머"}, {"가", 0.5f, "거", 0.45f, "가"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CANPRKor::LookAlike(c.best, c.bs, c.runner, c.rs), c.want) << c.best << " " << c.runner;
}

} // namespace

namespace {

TEST(SmallNumber, DoubtfulZerosAndOnes)
{
    struct Case {
        char ch;
        float score;
        char ch2;
        float score2;
        char want;
        float wantScore;
    } cases[] = {
        {'0', 0.6f, '8', 0.3f, '8', 0.6f},   // margin 0.3: the runner-up, the score stays
        {'0', 0.9f, '8', 0.3f, '0', 0.9f},   // margin 0.6: a sure zero
        {'1', 0.9f, '7', 0.05f, '1', 0.8f},  // a one loses a tenth
        {'0', 0.5f, '1', 0.4f, '1', 0.4f},   // a one by replacement loses it too
        {'5', 0.5f, '6', 0.45f, '5', 0.5f},
        {0, -1.0f, 0, 0.0f, '0', 0.0f},      // no reading at all
    };
    for (const Case &c : cases) {
        _CHAR_RESULT r;
        r.ch = c.ch, r.score = c.score, r.ch2 = c.ch2, r.score2 = c.score2;
        // Works in place. A replaced zero keeps the zero's score, 0.6 and not the 0.3 of the 8,
        // and the deduction for a one follows the replacement: 0.5 - 0.1 = 0.4.
        CANPRKor::AdjustSmallDigit(r);
        EXPECT_EQ(r.ch, c.want) << c.ch << " " << c.score;
        EXPECT_FLOAT_EQ(r.score, c.wantScore) << c.ch << " " << c.score;
    }
}

TEST(SmallNumber, WhitePlatesPayForAFirstDigitBelowSeven)
{
    CANPRKor::SmallNumberPlace pl;
    // With P = 20 and E = 10, boxes 20 apart and 10 high cost nothing for their geometry. What
    // remains is minus the two scores, -(0.5 + 0.5) = -1, and the 0.1 that white types add for a
    // first digit below 7.
    pl.s = 1.0, pl.P = 20.0, pl.E = 10.0, pl.where = cv::Rect(0, 0, 100, 30);
    const cv::Rect A(0, 0, 8, 10), B(20, 0, 8, 10);  // gap and height as expected
    struct Case {
        int type;
        char first;
        double cost;
    } cases[] = {
        {PLATE_OLD_WHITE, '5', -0.9},       {PLATE_OLD_WHITE, '7', -1.0}, {PLATE_OLD_WHITE_FONT2, '6', -0.9},
        {PLATE_OLD_WHITE_FONT2, '9', -1.0}, {PLATE_OLD, '5', -1.0},       {PLATE_OLD_REGION, '0', -1.0},
    };
    for (const Case &c : cases) {
        _CHAR_RESULT a, b;
        a.ch = c.first, a.score = 0.5f, b.ch = '3', b.score = 0.5f;
        EXPECT_NEAR(CANPRKor::SmallPairCost(A, B, a, b, pl, c.type), c.cost, 1e-9) << c.type << " " << c.first;
    }
    _CHAR_RESULT a, b;
    a.ch = '7', a.score = 0.5f, b.ch = '3', b.score = 0.5f;
    // The taller box adds 4 + 2 = 6 pixels of deviation and the farther one 40 - 20 = 20; over 100
    // these raise the cost to -0.94 and -0.8.
    const cv::Rect taller(20, 0, 8, 14), farther(40, 0, 8, 10);
    EXPECT_NEAR(CANPRKor::SmallPairCost(A, taller, a, b, pl, PLATE_OLD), (4 + 2) / 100.0 - 1.0, 1e-9);
    EXPECT_NEAR(CANPRKor::SmallPairCost(A, farther, a, b, pl, PLATE_OLD), 20 / 100.0 - 1.0, 1e-9);
}

// Window probabilities: each window is a list of (class, probability).
std::vector<float> Windows(std::initializer_list<std::vector<std::pair<int, float>>> ws)
{
    // The windows lie one after another in a flat array, REGION_CLASS values each, so class c of
    // window w is at w * REGION_CLASS + c. Classes not listed are 0.
    std::vector<float> p;
    for (const auto &w : ws) {
        std::vector<float> one(CCharRecognizer::REGION_CLASS, 0.0f);
        for (const auto &cp : w) one[cp.first] = cp.second;
        p.insert(p.end(), one.begin(), one.end());
    }
    return p;
}

TEST(RegionName, StrongWindowsDecideElseSquaredSums)
{
    // Without a strong window the squares are added up: 0.6 squared is 0.36, twice 0.5 squared is
    // 0.5, so class 5 wins. With a window above 0.9 only such windows count, unsquared: 0.95 beats
    // three times 0.85, whose squares would have made 2.17. When no class gathers anything the
    // answer is 16 with strength 0.
    struct Case {
        const char *what;
        std::vector<float> probs;
        int want;
        float strength;
    } cases[] = {
        {"squares: two fair windows beat one better", Windows({{{3, 0.6f}}, {{5, 0.5f}}, {{5, 0.5f}}}), 5, 0.5f},
        {"one window above 0.9 outweighs many below",
         Windows({{{3, 0.95f}}, {{5, 0.85f}}, {{5, 0.85f}}, {{5, 0.85f}}}), 3, 0.95f},
        {"strong sums add up", Windows({{{3, 0.95f}}, {{8, 0.92f}}, {{8, 0.92f}}}), 8, 1.84f},
        {"XX is never chosen", Windows({{{17, 0.99f}}, {{17, 0.99f}}}), 16, 0.0f},
        {"ties go to the lower class", Windows({{{9, 0.5f}}, {{2, 0.5f}}}), 2, 0.25f},
        {"no windows", {}, 16, 0.0f},
    };
    for (const Case &c : cases) {
        // Starts at -1, a value no case expects, so the function has to write the strength even
        // when there are no windows.
        float strength = -1;
        EXPECT_EQ(CANPRKor::RegionBySums(c.probs, strength), c.want) << c.what;
        EXPECT_NEAR(strength, c.strength, 1e-5) << c.what;
    }
}

TEST(PlateType, ColumnSumsPlaceTheSmallCharacters)
{
    // Four digits 20 x 40 at x 60..150, y 50: the area above them is
    // x 55..174, y 30..49.
    const std::vector<cv::Rect> row = {{60, 50, 20, 40}, {90, 50, 20, 40}, {120, 50, 20, 40}, {150, 50, 20, 40}};
    // The area is 120 columns wide, so ink from x 120 fills its right part and ink from x 55 its
    // left. Shifting the digits up by 40 puts them at y 10 and the area at -10..9, partly off the
    // plate, which gives type 0.
    struct Case {
        const char *what;
        cv::Rect ink;
        int dy;
        int want;
    } cases[] = {
        {"above the right half", {120, 30, 55, 20}, 0, PLATE_OLD},
        {"above the left half", {55, 30, 55, 20}, 0, PLATE_OLD_REGION},
        {"window starting at column 20", {79, 30, 60, 20}, 0, PLATE_OLD},
        {"area above the plate", {120, 0, 55, 20}, -40, 0},
    };
    for (const Case &c : cases) {
        cv::Mat bin1(100, 200, CV_8UC1, cv::Scalar(0));
        bin1(c.ink).setTo(255);
        std::vector<cv::Rect> b(row);
        for (cv::Rect &r : b) r.y += c.dy;
        EXPECT_EQ(CANPRKor::ColumnSumType(bin1, b), c.want) << c.what;
    }
}

} // namespace

namespace {

// Digit models that read any bar-like cut as `digit`, sure of it.
void WriteBarDigitModels(const std::string &dir, int digit, const cv::Mat &plate, const cv::Rect &box)
{
    std::vector<feature_node> f(201);
    CCharRecognizer probe(dir);
    probe.DigitFeature(CCharRecognizer::DigitCuts(plate, nullptr, 6, box, false)[0], box.size(), 1.0f, f.data());
    // The chosen digit scores 3 on this cut and the others -3, which gives it about 0.67 after
    // normalization. All features weigh the same, so only their sum matters and any cut with
    // enough ink reads as that digit.
    const double a = 3.0 / Sum(f);
    const auto w = [&](int, int c) { return c == digit ? a : -a; };
    WriteModel(dir + "/Kor_Numeric_four_with_unknown.linear.model", 11, 200, "L2R_LR", w);
    WriteModel(dir + "/Kor_Numeric_six_with_unknown.linear.model", 11, 200, "L2R_LR", w);
}

TEST(CharClassifier, TheSecondPassWinsOnlyWhenHigher)
{
    TempDir d;
    WriteAllModels(d.path);
    BarPlate b;
    cv::Mat dark = 255 - b.plate;  // dark bar on a light plate, read as type 6
    WriteBarDigitModels(d.path, 7, dark, b.box);
    CCharRecognizer cr(d.path);
    ASSERT_TRUE(cr.LoadError().empty()) << cr.LoadError();
    const cv::Mat blankPlate(dark.size(), CV_8UC1, cv::Scalar(200)), blankBin(dark.size(), CV_8UC1, cv::Scalar(0));
    // The second pass gets an already binarized plate, with the bar white at the very place it has
    // in the grey one, so both passes see the same shape.
    cv::Mat barBin = blankBin.clone();
    barBin(cv::Rect(94, 22, 5, 46)).setTo(255);
    const _CHAR_RESULT alone = cr.Recognize(dark, nullptr, 6, b.box, false, false, 1.0f);
    ASSERT_EQ(alone.ch, '7');
    // The cases hold references, so the images above have to outlive the loop. A blank cut has no
    // features and leaves all classes equal at 1/11, which loses to the bar in either pass; with
    // both blank the tie falls to 0.
    struct Case {
        const char *what;
        const cv::Mat &plate, &bin2;
        char want;
    } cases[] = {
        {"first pass sure, second blank", dark, blankBin, '7'},
        {"first pass blank, second sure", blankPlate, barBin, '7'},
        {"both blank", blankPlate, blankBin, '0'},
    };
    for (const Case &c : cases) {
        const _CHAR_RESULT r = cr.Recognize(c.plate, &c.bin2, 6, b.box, false, false, 1.0f);
        EXPECT_EQ(r.ch, c.want) << c.what;
        if (c.want == '7') {
            // The score must equal that of the bar read alone, so the winning pass is taken over
            // whole and not averaged with the other.
            EXPECT_FLOAT_EQ(r.score, alone.score) << c.what;
        }
    }
}

// Dark bars on a light working plate, as digit rows of four or six. Close
// bars keep the light halos between them in one blob too wide for a
// character, so the plate reads as dark characters.
cv::Mat BarRow(const std::vector<int> &xs, int width)
{
    // Each bar stands in rows 25 to 74, leaving a quarter of the plate's height free above and
    // below.
    cv::Mat p(100, 200, CV_8UC1, cv::Scalar(220));
    for (int x : xs) p(cv::Rect(x, 25, width, 50)).setTo(30);
    return p;
}

TEST(RecognitionPass, SixDigitSearchFallsBackToFourOnALightPlate)
{
    TempDir d;
    WriteAllModels(d.path);
    const cv::Mat four = BarRow({30, 60, 90, 120}, 20);
    // The digit models are fitted to the first bar of the four-digit row and have to be written
    // before Init reads the directory.
    WriteBarDigitModels(d.path, 7, four, cv::Rect(30, 25, 20, 50));
    CANPRKor kor;
    ASSERT_EQ(kor.Init(d.path), 1) << kor.InitError();
    // The six bars leave gaps of 10, 40, 10, 10 and 10, so the second gap is the widest, as a
    // six-digit row needs. The four bars, 10 apart, make the search fall back.
    struct Case {
        const char *what;
        cv::Mat plate;
        const char *text;
        int type;
        int n;          // digits of the final search
        bool rejected;  // a text was read and refused
    } cases[] = {
        {"four digits: read again as an old white plate", four, "7777", PLATE_OLD_WHITE, 4, false},
        // The syllable models know nothing: "XX" rejects the text, the type stays.
        {"six digits with the syllable gap", BarRow({10, 30, 80, 100, 120, 140}, 10), "", PLATE_NEW_SHORT, 6, true},
        {"blank plate", cv::Mat(200, 400, CV_8UC1, cv::Scalar(200)), "", PLATE_OLD, 4, false},
    };
    ReadTrace t;
    // The reader keeps just the address, and one trace serves all cases. It therefore has to be
    // reset in each call, or the refusal of the second case would show up in the third.
    kor.trace = &t;
    for (const Case &c : cases) {
        _ANPR_RESULT r{};
        kor.RecognizePlate(c.plate, 1, false, 70, cv::Mat(), r);
        EXPECT_STREQ(r.plateString, c.text) << c.what;
        EXPECT_EQ(r.plateType, c.type) << c.what;
        // The trace names the step that decided.
        EXPECT_EQ(t.n, c.n) << c.what;
        EXPECT_EQ(t.rejected, c.rejected) << c.what;
        // A row must have passed the structure test whenever a text was read, even one refused
        // later; the blank plate never gets that far.
        EXPECT_EQ(t.structureOk > 0, c.text[0] != 0 || c.rejected) << c.what;
        EXPECT_EQ(t.boxes > 0, c.n == 6 || c.text[0] != 0) << c.what;
    }
}

} // namespace
