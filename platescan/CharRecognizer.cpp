/*
 * Reads one plate character at a time: its image is cut out and binarised, turned into gradient
 * features and scored by the LIBLINEAR model for its kind and plate type. The constructor loads
 * the models once; one that fails to load stays null, and the readings that need it return an
 * empty result. The feature and probability buffers are members shared by the readings, so one
 * object must not serve two threads at once. The class number a model returns is used directly as
 * a digit or table index, which is why loading insists on labels in order.
 */
#include "CharRecognizer.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "Feature.h"
#include "Niblack.h"

const char *const regionTable[18] = {"서울", "부산", "대구", "인천", "광주", "대전", "울산", "경기", "강원",
                                     "충북", "충남", "전북", "전남", "경북", "경남", "제주", "세종", "XX"};

// One entry fewer than KOR4_CLASS: the model's last class, 39, has no syllable, and
// RecognizeKorChar turns it away before indexing.
const char *const korTable1[39] = {"가", "거", "고", "구", "나", "너", "노", "누", "다", "더", "도", "두", "라",
                                   "러", "로", "루", "마", "머", "모", "무", "바", "배", "버", "보", "부", "사",
                                   "서", "소", "수", "아", "어", "오", "우", "육", "자", "저", "조", "주", "허"};

const char *const korTable2[41] = {"가", "거", "고", "구", "나", "너", "노", "누", "다", "더", "도", "두", "라", "러",
                                   "로", "루", "마", "머", "모", "무", "바", "배", "버", "보", "부", "사", "서", "소",
                                   "수", "아", "어", "오", "우", "육", "자", "저", "조", "주", "하", "허", "호"};

const char *const CCharRecognizer::kModelFiles[SLOT_COUNT] = {
    "Kor_Numeric_six_with_unknown.linear.model", "Kor_Numeric_four_with_unknown.linear.model",
    "Kor_Char_six.linear.model", "Kor_Char_four.linear.model", "Region.linear.model", "NewRegion.linear.model"};

namespace {

bool CheckHeader(std::istream &in, int nr_class, int nr_feature, std::string *why)
{
    // Reads up to the line "w", where the weights start. Each required key sets its own flag, so a
    // file that ends early or lacks a key fails the final test. The comma in the returns stores
    // the reason and then yields false.
    std::string line, key;
    bool solver = false, classes = false, labels = false, features = false, bias = false;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        ls >> key;
        if (key == "w") break;
        if (key == "solver_type") {
            std::string s;
            ls >> s;
            if (s != "L2R_LR" && s != "L2R_LR_DUAL" && s != "L1R_LR") return *why = "solver " + s + " gives no probabilities", false;
            solver = true;
        } else if (key == "nr_class") {
            int n = 0;
            if (!(ls >> n) || n != nr_class) return *why = "wrong number of classes", false;
            classes = true;
        } else if (key == "label") {
            int v = 0, k = 0;
            while (ls >> v) {
                // Labels 0 1 2 pass, while 0 2 1 stops at the second, since predictions later
                // serve as array positions.
                if (v != k++) return *why = "labels not 0..K-1 in order", false;
            }
            if (k != nr_class) return *why = "wrong number of labels", false;
            labels = true;
        } else if (key == "nr_feature") {
            int n = 0;
            if (!(ls >> n) || n != nr_feature) return *why = "wrong number of features", false;
            features = true;
        } else if (key == "bias") {
            double b = 0;
            // LIBLINEAR marks a model without a bias by a negative value; with zero or more it
            // expects one extra feature, which the extractor does not write.
            if (!(ls >> b) || b >= 0) return *why = "model has a bias term", false;
            bias = true;
        } else {
            return *why = "unknown header line", false;
        }
    }
    if (!(solver && classes && labels && features && bias && key == "w")) return *why = "incomplete header", false;
    return true;
}

} // namespace

LinearModelPtr anpr_load_model(const std::string &path, int nr_class, int nr_feature, std::string *why)
{
    std::ifstream in(path);
    if (!in) {
        *why = path + ": cannot open";
        return nullptr;
    }
    std::string reason;
    if (!CheckHeader(in, nr_class, nr_feature, &reason)) {
        *why = path + ": " + reason;
        return nullptr;
    }
    // LIBLINEAR opens the file again itself, once the header has passed. The smart pointer frees a
    // model that then fails the probability test.
    LinearModelPtr m(load_model(path.c_str()));
    if (!m || !check_probability_model(m.get())) {
        *why = path + ": not a readable probability model";
        return nullptr;
    }
    return m;
}

// The buffers fit the largest user: 8 x 10 x 20 region features plus the closing node, and the 42
// classes of KOR6_CLASS.
CCharRecognizer::CCharRecognizer(const std::string &dataDir)
    : m_feature(REGION_FEATURE + 1), m_prob(KOR6_CLASS)
{
    static const int classes[SLOT_COUNT] = {NUM_CLASS, NUM_CLASS, KOR6_CLASS, KOR4_CLASS, REGION_CLASS, REGION_CLASS};
    static const int features[SLOT_COUNT] = {NUM_FEATURE,  NUM_FEATURE,    KOR_FEATURE,
                                             KOR_FEATURE,  REGION_FEATURE, REGION_FEATURE};
    for (int s = 0; s < SLOT_COUNT; ++s) {
        std::string why;
        m_models[s] = anpr_load_model(dataDir + "/" + kModelFiles[s], classes[s], features[s], &why);
        // Loading goes on after a failure, but the first reason is the one kept.
        if (!m_models[s] && m_error.empty()) m_error = why;
    }
}

void CCharRecognizer::LocalOtsuThresh(const cv::Mat &src, cv::Mat &dst, int cellRows, int cellCols)
{
    dst.create(src.size(), CV_8UC1);
    dst.setTo(0);
    if (cellRows < 1 || cellCols < 1) return;
    // Cell sizes are rounded, so the grid may stop short of the image: 22 rows in 5 cells give
    // cells of 4 rows, and rows 20 and 21 stay 0. With 23 rows the cells are 5 high and the last
    // is cut to 3.
    const int ch = std::max(1, int(std::floor(double(src.rows) / cellRows + 0.5)));
    const int cw = std::max(1, int(std::floor(double(src.cols) / cellCols + 0.5)));
    for (int r = 0; r < cellRows; ++r)
        for (int c = 0; c < cellCols; ++c) {
            const int y = r * ch, x = c * cw;
            if (y >= src.rows || x >= src.cols) continue;
            const int h = std::min(ch, src.rows - y), w = std::min(cw, src.cols - x);
            cv::Mat out = dst(cv::Rect(x, y, w, h));
            cv::threshold(src(cv::Rect(x, y, w, h)), out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        }
}

cv::Mat CCharRecognizer::BinarizeDigit(const cv::Mat &crop, int type, bool niblack)
{
    cv::Mat bin = cv::Mat::zeros(crop.size(), CV_8UC1);
    if (crop.empty()) return bin;
    // Otsu leaves the brighter pixels white. Types 1 to 3 keep that; for the others the result is
    // inverted at the end.
    const bool light = type >= 1 && type <= 3;
    if (niblack) {
        int w = crop.rows / 3;
        if (w % 2 == 0) ++w;
        NiblackFast(&crop, &bin, std::max(w, 3), 0.3f, light ? 1 : 0);
        return bin;
    }
    // Five horizontal bands get a threshold each, so that shading which changes down the crop does
    // not swallow part of the digit. A crop of 22 rows has bands of 4 rows, the last taking rows
    // 16 to 21.
    const int F = std::max(1, int(std::floor(crop.rows / 5.0 + 0.5)));
    for (int k = 0; k < 5 && k * F < crop.rows; ++k) {
        // The last band also takes the rows the rounding leaves below it.
        const int y = k * F, h = (k == 4) ? crop.rows - y : std::min(F, crop.rows - y);
        cv::Mat out = bin(cv::Rect(0, y, crop.cols, h));
        cv::threshold(crop(cv::Rect(0, y, crop.cols, h)), out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    }
    if (!light) cv::bitwise_not(bin, bin);
    return bin;
}

void CCharRecognizer::DigitFeature(const cv::Mat &chr, cv::Size box, float hscale, feature_node *out) const
{
    // Stretches the cut back to the full box width, which clipping at the plate edge may have
    // reduced, and to the scaled height. An empty cut leaves sized empty and gives all-zero
    // features.
    const int h = int(std::floor(0.5 + box.height * hscale));
    cv::Mat sized;
    if (!chr.empty() && box.width > 0 && h > 0) cv::resize(chr, sized, cv::Size(box.width, h), 0, 0, cv::INTER_LINEAR);
    CFeature::ExtractFeature(sized, 5, 5, CFeature::MODE_ASPECT, out);
}

_CHAR_RESULT CCharRecognizer::ReadDigit(const cv::Mat &chr, cv::Size box, float hscale, int type)
{
    _CHAR_RESULT r;
    // Type 5 takes the SIX model for digits but the FOUR model in RecognizeKorChar. A missing
    // model returns score -1.
    const model *m = m_models[(type >= 5) ? SLOT_NUM_SIX : SLOT_NUM_FOUR].get();
    if (!m) return r;
    DigitFeature(chr, box, hscale, m_feature.data());
    const int cls = int(predict_probability(m, m_feature.data(), m_prob.data()));
    // The unknown class still beats the -1 of an empty result, but loses to a digit read from the
    // other cut.
    if (cls == NUM_CLASS - 1) {
        r.ch = r.ch2 = '0';
        r.score = r.score2 = 0.0f;
        return r;
    }
    int best = 0;
    for (int i = 1; i < NUM_CLASS; ++i)
        if (m_prob[i] > m_prob[best]) best = i;
    // The runner-up is a digit: the unknown class has no character.
    int second = best == 0 ? 1 : 0;
    for (int i = 0; i < NUM_CLASS - 1; ++i)
        if (i != best && m_prob[i] > m_prob[second]) second = i;
    r.ch = char('0' + cls);
    r.ch2 = char('0' + second);
    r.score = float(m_prob[best]);
    r.score2 = float(m_prob[second]);
    // A '1' on these types gives up 0.1, so 0.95 becomes 0.85 and the other cut can overtake it
    // more easily.
    if (type >= 1 && type <= 4 && r.ch == '1') r.score -= 0.1f;
    return r;
}

std::vector<cv::Mat> CCharRecognizer::DigitCuts(const cv::Mat &plate, const cv::Mat *bin2, int type, cv::Rect box,
                                                bool niblack)
{
    std::vector<cv::Mat> cuts;
    const cv::Rect full(0, 0, plate.cols, plate.rows);
    // The margin lets the threshold see the ground around the digit. A box at (10, 8) of 12 x 20
    // has a margin of 4 and a crop at (6, 4) of 20 x 28; the cut is then taken at (4, 4) inside
    // that crop.
    const int m = int(std::floor(0.5 + 0.2 * box.height));
    const cv::Rect crop = cv::Rect(std::max(box.x - m, 0), std::max(box.y - m, 0), box.width + 2 * m,
                                   box.height + 2 * m) & full;
    const cv::Rect inBox = box & full;
    if (crop.empty() || inBox.empty()) return cuts;
    cuts.push_back(BinarizeDigit(plate(crop), type, niblack)(inBox - crop.tl()));
    if (bin2 && !bin2->empty()) {
        const cv::Rect b2 = box & cv::Rect(0, 0, bin2->cols, bin2->rows);
        if (!b2.empty()) cuts.push_back((*bin2)(b2));
    }
    return cuts;
}

_CHAR_RESULT CCharRecognizer::Recognize(const cv::Mat &plate, const cv::Mat *bin2, int type, cv::Rect box,
                                        bool niblack, bool debug, float hscale)
{
    _CHAR_RESULT best;
    for (const cv::Mat &cut : DigitCuts(plate, bin2, type, box, niblack)) {
        const _CHAR_RESULT r = ReadDigit(cut, box.size(), hscale, type);
        if (r.score > best.score) best = r;  // a later pass must be strictly better
    }
    if (debug)
        std::printf("ChResult: %c, %.2f, %.2f (%d, %f)\n", best.ch, best.score, best.score2, type, double(hscale));
    return best;
}

_CHAR_RESULT CCharRecognizer::RecognizeKorChar(const cv::Mat &img, int type, bool)
{
    _CHAR_RESULT r;
    // Failure here is score 0 with an empty text, unlike the -1 of a digit reading.
    r.score = 0.0f;
    const bool six = type == 6 || type == 7;
    const model *m = m_models[six ? SLOT_KOR_SIX : SLOT_KOR_FOUR].get();
    const int n = six ? KOR6_CLASS : KOR4_CLASS;
    // Slivers are refused: 40 rows need at least 10 columns.
    if (!m || img.empty() || img.cols < img.rows / 4) return r;
    CFeature::ExtractFeature(img, 7, 7, CFeature::MODE_STRETCH, m_feature.data());
    const int cls = int(predict_probability(m, m_feature.data(), m_prob.data()));
    if (cls < 0 || cls >= n - 1) return r;
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (m_prob[i] > m_prob[best]) best = i;
    int second = best == 0 ? 1 : 0;
    for (int i = 0; i < n; ++i)
        if (i != best && m_prob[i] > m_prob[second]) second = i;
    r.str = six ? korTable2[cls] : korTable1[cls];
    r.score = float(m_prob[best]);
    r.score2 = float(m_prob[second]);
    return r;
}

void CCharRecognizer::RecognizeRegion(const cv::Mat &bin, cv::Rect box, bool newRegion, float *probs)
{
    // Cleared first, so a missing model or a box outside the image leaves zeros. The caller
    // provides room for 18 values and picks the region itself.
    for (int i = 0; i < REGION_CLASS; ++i) probs[i] = 0.0f;
    const model *m = m_models[newRegion ? SLOT_NEW_REGION : SLOT_REGION].get();
    const cv::Rect r = box & cv::Rect(0, 0, bin.cols, bin.rows);
    if (!m || r.empty()) return;
    const cv::Mat chr = bin(r).clone();
    // Both grids have 200 cells and so 1600 features; the new layout is a tall 10 x 20 grid, the
    // other a wide 20 x 10 one.
    CFeature::ExtractFeature(chr, newRegion ? 10 : 20, newRegion ? 20 : 10, CFeature::MODE_NONLINEAR,
                             m_feature.data());
    predict_probability(m, m_feature.data(), m_prob.data());
    for (int i = 0; i < REGION_CLASS; ++i) probs[i] = float(m_prob[i]);
}
