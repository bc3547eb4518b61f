// Reading one rectified plate: polarity, candidate boxes, grouping, the
// search for the row of large digits, then the small characters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "ANPRFeature.h"
#include "ANPRKor.h"
#include "platform/stdcomb.h"

namespace {

// SearchDigits tries the combinations of the surviving boxes, so this cap bounds its work: 20
// boxes give 4845 rows of four and 38760 rows of six.
const int kMaxCandidates = 20;

float HeightScale(int type) { return type == PLATE_NEW_LONG ? 0.85f : 1.0f; }
float Margin(const _CHAR_RESULT &r) { return r.score - r.score2; }

// Copies text into the result, cut at a whole UTF-8 character.
void SetText(_ANPR_RESULT &res, const std::string &s)
{
    // Leaves room for the terminator. s[n] is the first byte dropped: if it is a continuation
    // byte, n steps back to the start of that character. With a limit of 15 and a three-byte
    // syllable at bytes 14 to 16, n becomes 14.
    size_t n = std::min(s.size(), size_t(ANPR_PLATE_TEXT_SIZE - 1));
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::memcpy(res.plateString, s.data(), n);
    res.plateString[n] = '\0';
}

} // namespace

// The best digit row so far. chosen and other are two sets of readings for the same boxes; a
// nonzero override replaces the plate type in RecognizePlate.
struct CANPRKor::Search {
    float best = -10.0f;
    int override = 0;
    std::vector<cv::Rect> boxes;
    std::vector<_CHAR_RESULT> chosen, other;
};

// A one-channel input is shared, not copied, but resize writes to a new image, so stretching to
// 0..255 leaves the caller's plate alone.
cv::Mat CANPRKor::WorkingPlate(const cv::Mat &plate)
{
    cv::Mat grey, work;
    if (plate.channels() == 3)
        cv::cvtColor(plate, grey, cv::COLOR_BGR2GRAY);
    else
        grey = plate;
    cv::resize(grey, work, cv::Size(kWorkW, kWorkH), 0, 0, cv::INTER_LINEAR);
    cv::normalize(work, work, 0, 255, cv::NORM_MINMAX);
    return work;
}

std::vector<_CrRect> CANPRKor::BlobCandidates(const cv::Mat slots[2], const cv::Mat &boxes, int *before)
{
    std::vector<_CrRect> cand;
    for (int s = 0; s < 2; ++s)
        for (const cv::Rect &r : anpr_blob_rects(slots[s]))
            if (r.height >= kWorkH / 4 && r.width >= 2 && r.width <= kWorkW / 4) cand.push_back({0, 0, 0, r});
    const int n = boxes.empty() ? 0 : boxes.cols / 2;
    for (int i = 0; i < n; ++i) {
        const cv::Vec2f a = boxes.at<cv::Vec2f>(0, 2 * i), b = boxes.at<cv::Vec2f>(0, 2 * i + 1);
        const int x = int(a[0] * 0.5f), y = int(a[1] * 0.5f);
        const int w = int((b[0] - a[0]) * 0.5f), h = int((b[1] - a[1]) * 0.5f);
        // Detector boxes are trimmed by a tenth and by a twentieth per side, giving two
        // candidates. A 20 x 40 box becomes 16 x 32 and 18 x 36.
        for (int div : {10, 20}) {
            const int dx = w / div, dy = h / div;
            const int left = std::max(x + dx, 0), top = std::max(y + dy, 0);
            const int width = std::min(w - 2 * dx, kWorkW - left), height = std::min(h - 2 * dy, kWorkH - top);
            if (width > 0 && height > 0) cand.push_back({0, 0, 0, cv::Rect(left, top, width, height)});
        }
    }
    // Group stops at the first box past the right edge and SearchDigits takes rows in index order,
    // so both need the list ordered left to right.
    std::sort(cand.begin(), cand.end(), RectCrCompare);
    if (before) *before = int(cand.size());
    const int m = std::min<int>(int(cand.size()), 64);
    std::vector<int> xs(m), ys(m);
    for (int i = 0; i < m; ++i) xs[i] = cand[i].rect.x, ys[i] = cand[i].rect.y;
    // A digit row spreads widely in x and little in y. Left edges at 20, 60, 100 and 140 pass the
    // first test; boxes piled in one place fail it and the whole list is dropped.
    if (CalcVariance(m, xs.data(), nullptr) < 1000.0f || CalcVariance(m, ys.data(), nullptr) > 400.0f) cand.clear();
    return cand;
}

// Merges boxes that cover nearly the same area, keeping the one whose digit reading has the widest
// margin. Dropped boxes get width -1 and are erased after the loop, because erasing earlier would
// shift the indices held in group.
void CANPRKor::Group(const cv::Mat &work, const cv::Mat &bin1, int type, std::vector<_CrRect> &cand)
{
    for (size_t i = 0; i < cand.size(); ++i) {
        if (cand[i].rect.width <= 0) continue;
        const cv::Rect L = cand[i].rect;
        std::vector<size_t> group{i};
        for (size_t j = i + 1; j < cand.size() && cand[j].rect.x <= L.x + L.width; ++j) {
            const cv::Rect B = cand[j].rect;
            if (B.width <= 0) continue;
            const cv::Rect I = CvIntersect(L, B);
            // Overlap is measured against the larger box. An 18 x 38 box inside a 20 x 40 one
            // gives 684 / 800 = 0.855: too little for the first rule, but it lies inside in x and
            // the heights differ by 2, below 4, so the second rule joins them.
            const double ratio = double(I.area()) / std::max(L.area(), B.area());
            const bool sameX = (L.x == I.x && L.width == I.width) || (B.x == I.x && B.width == I.width);
            const bool nearH = std::abs(L.height - B.height) < 0.1 * std::max(L.height, B.height);
            if (ratio > 0.86 || (ratio > 0.8 && sameX && nearH)) group.push_back(j);
        }
        size_t keep = group[0];
        float bestMargin = -2.0f;
        for (size_t g : group) {
            if (cand[g].ch == 0) {
                const _CHAR_RESULT r =
                    charRecognizer->Recognize(work, &bin1, type, cand[g].rect, false, false, HeightScale(type));
                cand[g].ch = r.ch ? r.ch : '0';
                cand[g].score = r.score, cand[g].score2 = r.score2;
            }
            if (cand[g].score - cand[g].score2 > bestMargin) bestMargin = cand[g].score - cand[g].score2, keep = g;
        }
        // Even a lone box goes when its margin is below 0.11, so this also removes blobs that do
        // not read clearly as a digit.
        for (size_t g : group)
            if (g != keep || bestMargin < 0.11f) cand[g].rect.width = cand[g].rect.height = -1;
    }
    cand.erase(std::remove_if(cand.begin(), cand.end(), [](const _CrRect &c) { return c.rect.width <= 0; }),
               cand.end());
    if (int(cand.size()) > kMaxCandidates) {
        std::sort(cand.begin(), cand.end(), RectCrSizeCompare);
        cand.erase(cand.begin(), cand.end() - kMaxCandidates);
        std::sort(cand.begin(), cand.end(), RectCrCompare);
    }
}

float CANPRKor::StructureProbability(int n, const cv::Rect *boxes)
{
    // A missing model yields 0, which is below the floor in SearchDigits, so no row passes. prob
    // is a member buffer shared between calls.
    const model *m = n == 4 ? structFour.get() : structSix.get();
    if (!m) return 0.0f;
    int count = 0;
    const std::unique_ptr<feature_node[]> f = CANPRFeature::ExtractStructureFeature(n, boxes, count);
    predict_probability(m, f.get(), prob.data());
    return float(prob[0]);
}

// Expects four or six boxes, ordered left to right. SearchDigits runs these tests before it asks
// the structure model.
bool CANPRKor::RowShapeOk(int n, const cv::Rect *b)
{
    for (int k = 0; k + 1 < n; ++k)
        if (b[k].x + b[k].width > b[k + 1].x + std::min(b[k].width, b[k + 1].width) / 5.0) return false;
    std::vector<int> g(n - 1), dy(n - 1), v(n);
    for (int k = 0; k + 1 < n; ++k) {
        g[k] = (b[k + 1].x + b[k + 1].width / 2) - (b[k].x + b[k].width / 2);
        dy[k] = (b[k + 1].y + b[k + 1].height / 2) - (b[k].y + b[k].height / 2);
    }
    float mean = 0;
    const float gv = CalcVariance(n - 1, g.data(), &mean);
    // Four digits need even spacing. Six digits need the gap after the second one to stand out,
    // since the syllable sits there: gaps 20, 45, 20, 20, 20 have mean 25 and pass.
    if (n == 4 ? gv > 90.0f : !(g[1] > mean && g[1] >= g[0])) return false;
    // This is the variance of the vertical steps, not of the positions, so a tilted row with steps
    // 3, 3, 3 passes with variance 0.
    if (CalcVariance(n - 1, dy.data(), nullptr) > 50.0f) return false;
    for (int k = 0; k < n; ++k) v[k] = b[k].height;
    return CalcVariance(n, v.data(), nullptr) <= 80.0f;
}

// Tries the n-box combinations and keeps the row with the highest value. Readings are cached per
// candidate, since one box can turn up in many rows.
void CANPRKor::SearchDigits(const cv::Mat &work, const cv::Mat &bin1, int type, int n,
                            const std::vector<_CrRect> &cand, Search &s)
{
    const int N = int(cand.size());
    if (N < n) return;
    std::vector<_CHAR_RESULT> cacheA(N), cacheB(N);
    for (int i = 0; i < N; ++i) {
        if (type == PLATE_OLD_WHITE) break;  // the fallback pass reads afresh
        cacheA[i].ch = cand[i].ch, cacheA[i].score = cand[i].score, cacheA[i].score2 = cand[i].score2;
    }
    const bool twoSets = type == PLATE_OLD || type == PLATE_OLD_WHITE;
    const float minP = n == 4 ? 0.3f : 0.25f;
    CIdxComb comb(N, n);
    std::vector<int> c;
    std::vector<cv::Rect> b(n);
    while (comb.GetNextComb(c)) {
        for (int k = 0; k < n; ++k) b[k] = cand[c[k]].rect;
        if (trace) ++trace->rows;
        if (!RowShapeOk(n, b.data())) continue;
        if (trace) ++trace->shapeOk;

        std::vector<_CHAR_RESULT> A(n), B(n);
        float sumA = 0, sumB = 0;
        for (int k = 0; k < n; ++k) {
            _CHAR_RESULT &a = cacheA[c[k]];
            if (a.ch == 0) a = charRecognizer->Recognize(work, &bin1, type, b[k], false, false, HeightScale(type));
            if (a.ch == 0) a.ch = '0';
            A[k] = a;
            sumA += Margin(a);
            if (!twoSets) continue;
            _CHAR_RESULT &r = cacheB[c[k]];
            if (r.ch == 0) {
                if (type == PLATE_OLD_WHITE) {
                    r = charRecognizer->Recognize(work, &bin1, PLATE_OLD_WHITE_FONT2, b[k], false, false, 1.8f);
                    if (r.ch == 0) r.ch = '0';
                } else {
                    r.ch = a.ch;  // placeholder: no second digit model for this plate kind
                    r.score = r.score2 = 0.0f;
                }
            }
            B[k] = r;
            sumB += Margin(r);
        }
        const bool useB = twoSets && sumB > sumA;
        const float P = StructureProbability(n, b.data());
        if (P <= minP) continue;
        if (trace) ++trace->structureOk;
        // With P = 0.9 and four margins of 0.8 the value is 1.8 + 3.2 = 5.0, which RecognizePlate
        // turns into a score of 5 / 3 / 4 = 0.42 before adding the syllable's.
        const float value = 2 * P + (useB ? sumB : sumA);
        if (value > s.best) {
            s.best = value;
            s.boxes = b;
            s.chosen = useB ? B : A;
            s.other = useB ? A : B;
            if (useB) s.override = type == PLATE_OLD ? PLATE_OLDOLD : PLATE_OLD_WHITE_FONT2;
        }
    }
}

namespace {

std::string Digits(const std::vector<_CHAR_RESULT> &set)
{
    std::string s;
    for (const auto &r : set) s += r.ch;
    return s;
}

std::string RegionName(int code) { return code >= 0 && code < 17 ? regionTable[code] : ""; }

} // namespace

// Type-3 plates whose two syllable readings are close: the small characters
// stand above the right half (type 3) or the left half (type 2).
int CANPRKor::ColumnSumType(const cv::Mat &bin1, const std::vector<cv::Rect> &b)
{
    int sy = 0, sh = 0;
    for (int k = 0; k < 4; ++k) sy += b[k].y, sh += b[k].height;
    const int T = sy / 4, H = sh / 4;
    const int cx0 = b[0].x + b[0].width / 2, cx3 = b[3].x + b[3].width / 2;
    const int gap = int(std::floor((cx3 - cx0) / 3.0));
    const int x0 = int(std::floor(cx0 - gap / 2.0 + 0.5)), y0 = int(std::floor(T - H / 2.0 + 0.5));
    // With 0 as type, Prefix4 falls to its default case and the plate keeps just its large digits.
    if (x0 < 0 || y0 < 0) return 0;
    const cv::Rect area = cv::Rect(x0, y0, cx3 - cx0 + gap, int(std::floor(H / 2.0 + 0.5))) &
                          cv::Rect(0, 0, bin1.cols, bin1.rows);
    if (area.empty()) return 0;
    cv::Mat small, sums;
    cv::resize(bin1(area), small, cv::Size(100, 50), 0, 0, cv::INTER_LINEAR);
    cv::reduce(small, sums, 0, cv::REDUCE_SUM, CV_32S);
    long best = -1;
    int start = 0;
    // Slides a 50-column window over the 100 columns; ties keep the leftmost start. A largest sum
    // starting at column 20 or later means PLATE_OLD.
    for (int s = 0; s <= 50; ++s) {
        long sum = 0;
        for (int x = s; x < s + 50; ++x) sum += sums.at<int>(0, x);
        if (sum > best) best = sum, start = s;
    }
    return start >= 20 ? PLATE_OLD : PLATE_OLD_REGION;
}

std::string CANPRKor::Prefix4(const cv::Mat &work, const cv::Mat &bin1, const Search &s, int plateWidth, int &type,
                              float &Q, std::string &digits)
{
    if (plateWidth <= 75) return "";
    const cv::Rect *b = s.boxes.data();
    std::string C, D, E, sn;
    cv::Rect pos;
    if (type == PLATE_OLD) {
        // The syllable is read in both places it can stand. A lead of 0.1 decides: c = 0.5 and d =
        // 0.7 give PLATE_OLD_REGION, the reverse PLATE_OLD. At 0.55 and 0.5 the column sums
        // decide.
        const float c = RecognizeSmallChar(work, C, pos, b, PLATE_OLD);
        const float d = RecognizeSmallChar(work, D, pos, b, PLATE_OLD_REGION);
        Q += std::max(c, d);
        if (std::fabs(d - c) >= 0.1f)
            type = c < d + 0.06f ? PLATE_OLD_REGION : PLATE_OLD;
        else
            type = ColumnSumType(bin1, s.boxes);
    } else if (type == PLATE_OLD_WHITE || type == PLATE_OLD_WHITE_FONT2) {
        Q += RecognizeSmallChar(work, E, pos, b, type);
    }
    switch (type) {
    case PLATE_OLD_REGION: {
        float p = 0;
        const int code = RecognizeRegionCode(work, b, PLATE_OLD_REGION, p);
        RecognizeSmallNumber(work, sn, pos, PLATE_OLD_REGION, b);
        return RegionName(code) + sn + D;
    }
    case PLATE_OLD_WHITE:
    case PLATE_OLD_WHITE_FONT2: {
        float p4 = 0, p5 = 0;
        const int c4 = RecognizeRegionCode(work, b, PLATE_OLD_WHITE, p4);
        const int c5 = RecognizeRegionCode(work, b, PLATE_OLD_WHITE_FONT2, p5);
        const int t = p4 > p5 ? PLATE_OLD_WHITE : PLATE_OLD_WHITE_FONT2;
        // The region name settles the font. If it disagrees with the digit search, the digits are
        // swapped for the other font's readings, which cover the same boxes.
        if (t != type && !s.other.empty()) digits = Digits(s.other);
        type = t;
        RecognizeSmallNumber(work, sn, pos, type, b);
        return RegionName(t == PLATE_OLD_WHITE ? c4 : c5) + sn + E;
    }
    case PLATE_OLD:
        RecognizeSmallNumber(work, sn, pos, PLATE_OLD, b);
        return sn + C;
    case PLATE_OLDOLD: {
        std::string syl;
        RecognizeSmallNumber(work, sn, pos, PLATE_OLDOLD, b);
        RecognizeSmallChar(work, syl, pos, b, PLATE_OLDOLD);
        return sn + syl;
    }
    default:
        return "";
    }
}

std::string CANPRKor::ChooseSyllable(const std::string &A, float a, const std::string &B, float b, int &type)
{
    // These pairs override a higher a: "두" at 0.9 against "무" at 0.6 becomes "무". Zeroing a also
    // sets the type, as text and type come from the same comparison. A tie goes to B.
    if ((A == "두" && B == "무" && b > 0.5f) || (A == "러" && B == "라" && b > 0.4f) ||
        (A == "수" && B == "주" && b > 0.4f) || (A == "사" && B == "서" && b > 0.3f))
        a = 0.0f;
    if (B == "배" && a > 0.8f) b = 0.0f;
    type = a > b ? PLATE_NEW_LONG : PLATE_NEW_SHORT;
    return a > b ? A : B;
}

void CANPRKor::FinishResult(_ANPR_RESULT &res, const std::string &text, float Q)
{
    // Must come first, since the checks below look at the stored, possibly shortened text. Four
    // bytes are the large digits alone: "1117" is refused, while "12가1113" with 9 bytes stays.
    SetText(res, text);
    res.score = std::min(Q, 1.0f);
    const std::string kept = res.plateString;
    if (kept.find("XX") != std::string::npos || (kept.size() <= 4 && kept.find("111") != std::string::npos)) {
        res.plateString[0] = '\0';
        res.score = 0.0f;
    }
}

int CANPRKor::RecognizePlate(const cv::Mat &plate, int, bool, int plateWidth, const cv::Mat &boxes,
                             _ANPR_RESULT &res)
{
    res.plateString[0] = '\0';
    if (!charRecognizer || plate.empty()) {
        res.plateType = 0;
        res.score = 0.0f;
        return 1;
    }
    const cv::Mat work = WorkingPlate(plate);
    cv::Mat slots[5];
    const bool light = RecognizeColor(work, slots) == 1;
    int type = light ? PLATE_OLD : PLATE_NEW_LONG;
    int n = light ? 4 : 6;

    ReadTrace t;
    t.light = light;
    std::vector<_CrRect> cand = BlobCandidates(slots, boxes, &t.boxes);
    t.candidates = int(cand.size());
    Group(work, slots[1], type, cand);
    t.grouped = int(cand.size());
    if (trace)
        for (const _CrRect &c : cand) t.kept.push_back(c.rect);

    Search s;
    if (trace) *trace = t;
    SearchDigits(work, slots[1], type, n, cand, s);
    // A failed six-digit search is retried with four digits on the same boxes. Search must be
    // fresh, and the trace is reset so its counts cover this pass alone.
    if (s.best <= 0.0f && n == 6) {
        s = Search();
        n = 4;
        type = PLATE_OLD_WHITE;
        if (trace) *trace = t;
        SearchDigits(work, slots[1], type, n, cand, s);
    }
    if (trace) trace->n = n, trace->best = s.best, trace->row = s.boxes;
    if (s.override) type = s.override;
    float Q = s.best / 3.0f / n;
    std::string text;
    // The row must reach 2.0 for four digits or 3.0 for six; below that the text stays empty.
    if (s.best >= 0.5f * n) {
        std::string digits = Digits(s.chosen);
        if (n == 6) {
            std::string A, B;
            cv::Rect pos;
            // Both six-digit layouts are read and ChooseSyllable picks one; digits "123456" then
            // become "12", syllable, "3456".
            const float a = RecognizeSmallChar(work, A, pos, s.boxes.data(), PLATE_NEW_LONG);
            const float b = RecognizeSmallChar(work, B, pos, s.boxes.data(), PLATE_NEW_SHORT);
            Q += std::max(a, b);
            text = digits.substr(0, 2) + ChooseSyllable(A, a, B, b, type) + digits.substr(2);
        } else {
            // Prefix4 may change digits, type and Q, so it has to finish before the text is
            // joined.
            const std::string prefix = Prefix4(work, slots[1], s, plateWidth, type, Q, digits);
            text = prefix + digits;
        }
    }
    FinishResult(res, text, Q);
    if (trace) trace->rejected = !text.empty() && !res.plateString[0];
    res.plateType = type;
    return 1;
}
