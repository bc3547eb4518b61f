// The small parts of a plate: polarity, region name, class number and the
// Hangul syllable, each placed from the geometry of the large digits.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ANPRKor.h"
#include "Niblack.h"

namespace {

int R(double v) { return int(std::floor(v + 0.5)); }

// An even width goes up by one so the window has a centre pixel; a tiny area with width 0 becomes
// 1, then 3.
int OddWindow(int w)
{
    if (w % 2 == 0) ++w;
    return std::max(w, 3);
}

cv::Mat Niblack(const cv::Mat &src, int win, float k, bool lightChars)
{
    cv::Mat dst;
    NiblackFast(&src, &dst, OddWindow(win), k, lightChars ? 1 : 0);
    return dst;
}

// A search area moved inside the plate: a negative left or top shortens it,
// and it is cut at the right and bottom edges.
cv::Rect ClipArea(int left, int top, int w, int h, const cv::Mat &plate)
{
    if (left < 0) w += left, left = 0;
    if (top < 0) h += top, top = 0;
    w = std::min(w, plate.cols - left);
    h = std::min(h, plate.rows - top);
    return {left, top, std::max(w, 0), std::max(h, 0)};
}

struct Geometry {
    int cx[4];
    int d;
    float T, H, G;
};

// Reads four boxes, so a six-digit row is measured by its first four digits. The two ways of
// averaging agree for sums of zero or more.
Geometry Measure(const cv::Rect *b, bool floorMeans)
{
    Geometry g{};
    int sy = 0, sh = 0;
    for (int k = 0; k < 4; ++k) g.cx[k] = b[k].x + b[k].width / 2, sy += b[k].y, sh += b[k].height;
    g.d = g.cx[3] - g.cx[0];
    g.T = floorMeans ? std::floor(sy * 0.25f) : float(sy / 4);
    g.H = floorMeans ? std::floor(sh * 0.25f) : float(sh / 4);
    g.G = float(std::floor((g.cx[3] - g.cx[0]) / 3.0));
    return g;
}

bool LightChars(int type) { return type >= 1 && type <= 3; }

struct LookAlikePair {
    const char *best, *runner;
    float above;
};

const LookAlikePair kLookAlikes[] = {
    {"나", "너", 0.35f}, {"너", "보", 0.3f},  {"노", "도", 0.5f},  {"더", "너", 0.35f}, {"더", "다", 0.3f},
    {"두", "루", 0.4f},  {"두", "무", 0.5f},  {"모", "무", 0.3f},  {"무", "루", 0.3f},  {"우", "두", 0.3f},
    {"오", "우", 0.45f}, {"소", "조", 0.35f}, {"사", "서", 0.3f},  {"보", "부", 0.45f}, {"배", "버", 0.4f},
    {"배", "머", 0.4f},  {"로", "러", 0.45f},
};

} // namespace

// Binarises for both polarities at two window sizes and counts blobs shaped like digits: at least
// 33 high and 2 to 50 wide on the 200 x 100 plate. The polarity with the larger count wins, a tie
// going to light. Slots 2 to 4 are left alone.
int CANPRKor::RecognizeColor(const cv::Mat &plate, cv::Mat slots[5])
{
    const cv::Mat l15 = Niblack(plate, 15, 0.3f, true), l31 = Niblack(plate, 31, 0.5f, true);
    const cv::Mat d15 = Niblack(plate, 15, 0.3f, false), d31 = Niblack(plate, 31, 0.5f, false);
    auto count = [&](const cv::Mat &bin) {
        int n = 0;
        for (const cv::Rect &r : anpr_blob_rects(bin))
            if (r.height >= plate.rows / 3 && r.width > 1 && r.width <= plate.cols / 4) ++n;
        return n;
    };
    if (count(l15) + count(l31) < count(d15) + count(d31)) {
        slots[0] = d15, slots[1] = d31;
        return 0;
    }
    slots[0] = l15, slots[1] = l31;
    return 1;
}

bool CANPRKor::RegionArea(const cv::Mat &plate, const cv::Rect *boxes, int type, cv::Mat *bin,
                          std::vector<cv::Rect> *windows, cv::Rect *where)
{
    const Geometry g = Measure(boxes, false);
    const bool white = type == PLATE_OLD_WHITE || type == PLATE_OLD_WHITE_FONT2;
    const int left = g.cx[0] - R(0.25 * g.d);
    const int top = int(g.T) - R(g.H / (white ? 1.3 : 1.4));
    const cv::Rect a = ClipArea(left, top, R(g.d / (white ? 1.5 : 1.7)), R(g.H / 1.5), plate);
    if (a.width < 6 || a.height < 6) return false;
    if (where) *where = a;
    cv::Mat small;
    cv::resize(plate(a), small, cv::Size(50, 25), 0, 0, cv::INTER_LINEAR);
    *bin = Niblack(small, 25 / 3, 0.1f, type == PLATE_OLD_REGION);
    // The window height follows the digit height: for PLATE_OLD_REGION, H = 40 gives int(14.8) =
    // 14, so x runs from 0 to 10 in steps of 2 and y takes 0, 4 and 8, which makes 18 windows.
    int ww = 39, wh = int(0.37 * g.H);
    if (type == PLATE_OLD_WHITE) ww = 36, wh = int(0.35 * g.H);
    if (type == PLATE_OLD_WHITE_FONT2) ww = 34, wh = int(0.52 * g.H);
    windows->clear();
    if (wh < 1) return true;
    for (int x = 0; x <= 50 - ww; x += 2)
        for (int y = 0; y <= 25 - wh; y += 4) windows->emplace_back(x, y, ww, wh);
    return true;
}

int CANPRKor::RecognizeRegionCode(const cv::Mat &plate, const cv::Rect *boxes, int type, float &strength)
{
    cv::Mat bin;
    std::vector<cv::Rect> windows;
    // strength is not written on this path, so the caller must set it beforehand, as Prefix4 does.
    if (!RegionArea(plate, boxes, type, &bin, &windows)) return -1;
    std::vector<float> probs(windows.size() * CCharRecognizer::REGION_CLASS);
    for (size_t i = 0; i < windows.size(); ++i)
        charRecognizer->RecognizeRegion(bin, windows[i], false, &probs[i * CCharRecognizer::REGION_CLASS]);
    return RegionBySums(probs, strength);
}

int CANPRKor::RegionBySums(const std::vector<float> &probs, float &strength)
{
    // S1 sums probabilities above 0.9, S2 sums squares. One such hit switches the decision to S1:
    // a class at 0.95 in one window then beats a class at 0.6 in five, which S2 would favour by
    // 1.8 to 0.9. If the sums are zero the result is 16 with strength 0.
    float S1[17] = {}, S2[17] = {};
    bool strong = false;
    for (size_t w = 0; w + CCharRecognizer::REGION_CLASS <= probs.size(); w += CCharRecognizer::REGION_CLASS)
        for (int k = 0; k < 17; ++k) {
            const float p = probs[w + k];
            S2[k] += p * p;
            if (p > 0.9f) S1[k] += p, strong = true;
        }
    const float *S = strong ? S1 : S2;
    int best = S[0] > 0 ? 0 : 16;
    float value = S[0] > 0 ? S[0] : 0.0f;
    for (int k = 0; k < 17; ++k)
        if (S[k] > value) value = S[k], best = k;
    strength = value;
    return best;
}

bool CANPRKor::SmallNumberArea(const cv::Mat &plate, const cv::Rect *boxes, int type, SmallNumberPlace *out)
{
    // E and P are the expected digit height and centre distance in plate pixels; a length in the
    // scaled area times s is comparable with them. For PLATE_OLD with d = 120 and H = 40 an
    // unclipped area is 60 x 26, so s = 0.6, sh = 43, E = 18.4 and P = 31.2.
    const Geometry g = Measure(boxes, false);
    const double e = g.H, d = g.d;
    int left = 0, top = 0, w = 0, h = 0;
    double E = 0.46 * e, P = 0.22 * d;
    switch (type) {
    case PLATE_OLDOLD: left = g.cx[0] + R(d / 3.3), top = int(g.T) - R(e / 1.5), w = R(0.5 * d), h = R(e / 1.5), P = 0; break;
    case PLATE_OLD_REGION: left = g.cx[0] + R(d / 3.8), top = int(g.T) - R(0.65 * e), w = R(d / 1.8), h = R(0.65 * e); break;
    case PLATE_OLD: left = g.cx[0] + R(d / 7), top = int(g.T) - R(0.65 * e), w = R(0.5 * d), h = R(0.65 * e), P = 0.26 * d; break;
    case PLATE_OLD_WHITE: left = g.cx[0] + R(d / 3.8), top = int(g.T) - R(0.8 * e), w = R(d / 1.8), h = R(0.75 * e); break;
    case PLATE_OLD_WHITE_FONT2: left = g.cx[0] + R(d / 3.1), top = int(g.T) - R(0.8 * e), w = R(d / 1.8), h = R(0.7 * e), E = 0.59 * e; break;
    default: return false;
    }
    const cv::Rect a = ClipArea(left, top, w, h, plate);
    if (a.width < 6 || a.height < 6) return false;
    const double s = a.width / 100.0;
    const int sh = int(a.height / s);
    if (sh < 1) return false;
    cv::resize(plate(a), out->area, cv::Size(100, sh), 0, 0, cv::INTER_LINEAR);
    out->where = a, out->s = s, out->d = d, out->E = E, out->P = P;
    return true;
}

std::vector<cv::Rect> CANPRKor::SmallNumberCandidates(const SmallNumberPlace &pl, int type)
{
    const cv::Mat &area = pl.area;
    const int sh = area.rows;
    const double s = pl.s, E = pl.E;
    const bool light = LightChars(type);

    std::vector<cv::Rect> cand;
    auto keep = [&](const cv::Mat &bin, double minH) {
        for (const cv::Rect &r : anpr_blob_rects(bin))
            if (r.width > 1 && r.width <= 50 && r.height >= minH) cand.push_back(r);
    };
    cv::Mat p1 = Niblack(area, R(0.5 * sh), 0.3f, light);
    keep(p1, sh / 2.5);
    {
        // Clearing the top 40 percent frees digits that are joined to something above them. The
        // fill runs across rows, which needs the continuous memory a clone has.
        cv::Mat p2 = p1.clone();
        const int band = int(sh / 2.5), L = R(E / s);
        std::fill(p2.data, p2.data + std::min<size_t>(size_t(100.0 * sh / 2.5), p2.total()), 0);
        for (cv::Rect r : anpr_blob_rects(p2)) {
            if (!(r.width > 1 && r.width <= 50 && r.height >= sh / 3.5)) continue;
            // A blob starting at the cut has lost its top, so it grows upwards to the expected
            // height with its bottom fixed: with band 17, L = 31 and height 20, y goes from 17 to
            // 6 and the bottom stays at 37.
            if (r.y == band) {
                r.y -= L - r.height;
                r.height = L;
                if (r.y < 0) r.y = 0, r.height = std::min(L, sh);
            }
            cand.push_back(r);
        }
    }
    keep(Niblack(area, R(0.25 * sh), 0.1f, light), sh / 2.5);

    int tall = 0;
    for (const cv::Rect &r : cand) tall += r.height > 0.6 * sh;
    // With fewer than two tall boxes no tall pair can form, so short boxes get stretched copies:
    // those centred in the upper half grow down, the rest grow up. The originals stay as
    // candidates.
    if (tall < 2) {
        const int hh = int(0.75 * sh);
        const size_t n = cand.size();
        for (size_t i = 0; i < n; ++i) {
            cv::Rect r = cand[i];
            if (r.height > 0.6 * sh) continue;
            if (r.y + r.height / 2.0 <= sh / 2.0)
                r.height = std::min(hh, sh - r.y);
            else
                r.y = std::max(r.y + r.height - hh, 0), r.height = std::min(hh, cand[i].y + cand[i].height);
            cand.push_back(r);
        }
    }
    // The pair loop takes i as the left digit and j as the right one, so it depends on this order.
    std::stable_sort(cand.begin(), cand.end(), RectCompare);
    return cand;
}

void CANPRKor::AdjustSmallDigit(_CHAR_RESULT &c)
{
    // ch 0 marks an unread cache entry, so a blank reading becomes '0'. The order of steps counts:
    // '0' at 0.6 with runner-up '1' at 0.3 turns into '1' and then loses the tenth, ending at 0.5.
    if (c.ch == 0) c.ch = '0', c.score = c.score2 = 0;
    if (c.ch == '0' && c.score - c.score2 < 0.5f) c.ch = c.ch2 ? c.ch2 : '0';
    if (c.ch == '1') c.score -= 0.1f;
}

double CANPRKor::SmallPairCost(const cv::Rect &A, const cv::Rect &B, const _CHAR_RESULT &ra, const _CHAR_RESULT &rb,
                               const SmallNumberPlace &pl, int type)
{
    // Lower is better. With s = 0.6, width 60, P = 31.2 and E = 18.4, two boxes 30 high and 52
    // apart miss E by 0.4, and scores 0.9 and 0.8 give 0.4 / 60 - 1.7 = -1.69.
    const double ax = A.x + A.width / 2.0, bx = B.x + B.width / 2.0, s = pl.s;
    double cost = (std::abs(A.height - B.height) + std::fabs((bx - ax) * s - pl.P) +
                   std::fabs((A.height + B.height) / 2.0 * s - pl.E)) / pl.where.width - (ra.score + rb.score);
    if ((type == PLATE_OLD_WHITE || type == PLATE_OLD_WHITE_FONT2) && ra.ch < '7') cost += 0.1;
    return cost;
}

int CANPRKor::RecognizeSmallNumber(const cv::Mat &plate, std::string &text, cv::Rect &pos, int type,
                                   const cv::Rect *boxes)
{
    // 0 means the area could not be placed. A search without a valid pair still returns 1 and
    // leaves text and pos untouched, so the empty string from Prefix4 adds nothing.
    SmallNumberPlace pl;
    if (!SmallNumberArea(plate, boxes, type, &pl)) return 0;
    const cv::Mat &area = pl.area;
    const cv::Rect a = pl.where;
    const double s = pl.s, d = pl.d;
    const std::vector<cv::Rect> cand = SmallNumberCandidates(pl, type);

    std::vector<_CHAR_RESULT> cache(cand.size());
    // A box is classified when it first occurs in a pair that passed the position tests, then
    // served from the cache. The cache is sized up front, so the references returned for i and j
    // both stay valid.
    auto read = [&](size_t i) -> const _CHAR_RESULT & {
        _CHAR_RESULT &c = cache[i];
        if (c.ch != 0) return c;
        c = charRecognizer->Recognize(area, nullptr, type, cand[i], true, false, 1.8f);
        AdjustSmallDigit(c);
        return c;
    };
    double bestCost = 1e30;
    int wa = -1, wb = -1;
    for (size_t i = 0; i < cand.size(); ++i)
        for (size_t j = i + 1; j < cand.size(); ++j) {
            const cv::Rect &A = cand[i], &B = cand[j];
            const double ay = A.y + A.height / 2.0, by = B.y + B.height / 2.0;
            const double ax = A.x + A.width / 2.0, bx = B.x + B.width / 2.0;
            if (std::fabs(ay - by) > (A.height + B.height) / 4.0) continue;
            if ((A.x + A.width) - B.x > 0.1 * (A.width + B.width)) continue;
            if (std::abs(A.height - B.height) > (A.height + B.height) / 4.0) continue;
            if ((bx - ax) * s > 0.3 * d) continue;
            const double cost = SmallPairCost(A, B, read(i), read(j), pl, type);
            if (cost < bestCost) bestCost = cost, wa = int(i), wb = int(j);
        }
    if (wa >= 0) {
        const cv::Rect &A = cand[wa], &B = cand[wb];
        text = std::string(1, cache[wa].ch) + cache[wb].ch;
        const double ax = A.x + A.width / 2.0, bx = B.x + B.width / 2.0;
        pos = cv::Rect(a.x + int(s * ax), a.y + int(s * (A.y + A.height / 2.0)), int(s * (bx - ax)),
                       int(s * (A.height + B.height) / 2.0));
    }
    return 1;
}

bool CANPRKor::SmallCharArea(const cv::Mat &plate, const cv::Rect *boxes, int type, int attempt, cv::Mat *area,
                             double *s, cv::Rect *where)
{
    // attempt matters for PLATE_OLD alone, where the second one takes a lower, shorter area. s is
    // the vertical scale; the horizontal one can differ because the area is forced to 100 x 100.
    const Geometry g = Measure(boxes, true);
    const float G = g.G, T = g.T, H = g.H;
    int left = 0, top = 0, w = 0, h = 0;
    const int x1 = boxes[1].x, w1 = boxes[1].width, x2 = boxes[2].x;
    switch (type) {
    case PLATE_OLDOLD: left = R(g.cx[2] - 0.2 * G), top = R(T - 0.7 * H), w = R(0.9 * G), h = R(0.7 * H); break;
    case PLATE_OLD:
        left = R(g.cx[2] - 0.25 * G), w = R(0.9 * G);
        top = attempt == 0 ? R(T - 0.7 * H) : R(T - 0.55 * H);
        h = attempt == 0 ? R(0.7 * H) : R(0.55 * H);
        break;
    case PLATE_OLD_REGION:
    case PLATE_OLD_WHITE:
    case PLATE_OLD_WHITE_FONT2: left = R(g.cx[0] - 2 * G), top = R(T - 0.1 * H), w = R(1.7 * G), h = R(0.95 * H); break;
    case PLATE_NEW_LONG: left = R(x1 + w1), top = int(T), w = R(0.7 * (x2 - (x1 + w1))), h = int(H); break;
    case PLATE_NEW_SHORT: left = R(x1 + w1), top = int(T) + int(0.1 * H), w = R(x2 - (x1 + w1)), h = int(H); break;
    default: return false;
    }
    const cv::Rect a = ClipArea(left, top, w, h, plate);
    if (a.width < 6 || a.height < 6) return false;
    // The unclipped width is 1.7 * G. With d = 120 and G = 40 that is 68; a first digit centred at
    // 40 leaves 28 inside the plate, not above 30, and is refused, while one at 50 leaves 38.
    if (type == PLATE_OLD_REGION && a.width <= g.d / 4.0) return false;
    cv::Mat cut = plate(a);
    if (type == PLATE_NEW_LONG) cv::resize(cut, cut, cv::Size(R(2.1 * a.width), a.height), 0, 0, cv::INTER_LINEAR);
    cv::resize(cut, *area, cv::Size(100, 100), 0, 0, cv::INTER_LINEAR);
    *s = a.height / 100.0;
    if (where) *where = a;
    return true;
}

// A binarisation gives up to two cuts: the blob nearest the centre, then that blob joined with the
// second nearest, because the parts of a Hangul syllable are often separate blobs.
std::vector<CANPRKor::SyllableCut> CANPRKor::SyllableCuts(const cv::Mat &area100, int type, double s, float H)
{
    std::vector<SyllableCut> cuts;
    const bool light = LightChars(type);
    cv::Mat passes[2];
    passes[0] = Niblack(area100, R(100 / 7.0), 0.1f, light);
    CCharRecognizer::LocalOtsuThresh(area100, passes[1], 1, 1);
    if (!light) cv::bitwise_not(passes[1], passes[1]);
    const bool six = type == PLATE_NEW_LONG || type == PLATE_NEW_SHORT;
    for (const cv::Mat &bin : passes) {
        std::vector<cv::Rect> blobs;
        for (const cv::Rect &r : anpr_blob_rects(bin))
            if (!(r.height < 10 || r.width < 10 || (r.height < 20 && r.width < 20))) blobs.push_back(r);
        int n1 = -1, n2 = -1;
        double d1 = 1e9, d2 = 1e9;
        for (int i = 0; i < int(blobs.size()); ++i) {
            const cv::Rect &r = blobs[i];
            const double d = std::max(std::fabs(r.x + r.width / 2.0 - 50), std::fabs(r.y + r.height / 2.0 - 50));
            if (d < d1)
                n2 = n1, d2 = d1, n1 = i, d1 = d;
            else if (d < d2)
                n2 = i, d2 = d;
        }
        if (n1 < 0) continue;
        const cv::Rect full(0, 0, bin.cols, bin.rows);
        auto cut = [&](const cv::Rect &r) {
            // Blob boxes are max - min, so the image needs one more row and column; r itself is
            // stored unpadded.
            const cv::Rect c = cv::Rect(r.x, r.y, std::max(r.width, 0) + 1, std::max(r.height, 0) + 1) & full;
            // For six-digit types the blob must exceed 0.6 of the digit height in plate pixels:
            // with H = 40 and s = 0.4 a height of 55 gives 22, below 24, while 80 gives 32.
            cuts.push_back({bin(c).clone(), r, !six || r.height * s > 0.6 * H});
        };
        cut(blobs[n1]);
        if (n2 >= 0) cut(blobs[n1] | blobs[n2]);
    }
    return cuts;
}

const std::string &CANPRKor::LookAlike(const std::string &best, float bestScore, const std::string &runner,
                                       float runnerScore)
{
    // The first matching entry decides. "오" at 0.6 with "우" at 0.5 becomes "우"; "더" at 0.45 with
    // "다" at 0.35 stays, as "다" also needs the best score below 0.4. The return must be one of the
    // arguments by reference: RecognizeSmallChar compares its address.
    for (const auto &l : kLookAlikes)
        if (best == l.best && runner == l.runner && runnerScore > l.above &&
            (std::string(l.runner) != "다" || bestScore < 0.4f))
            return runner;
    return best;
}

float CANPRKor::RecognizeSmallChar(const cv::Mat &plate, std::string &text, cv::Rect &pos, const cv::Rect *boxes,
                                   int type)
{
    struct Reading {
        std::string text;
        float score = 0.0f;
        cv::Rect blob;
    } best, runner;
    double sBest = 1.0;
    bool any = false;
    const float H = Measure(boxes, true).H;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1 && !(type == PLATE_OLD && best.score < 0.2f)) break;
        cv::Mat area;
        double s = 0;
        if (!SmallCharArea(plate, boxes, type, attempt, &area, &s)) continue;
        any = true;
        for (const SyllableCut &c : SyllableCuts(area, type, s, H)) {
            Reading r;
            r.blob = c.blob;
            if (c.tallEnough) {
                const _CHAR_RESULT k = charRecognizer->RecognizeKorChar(c.img, type, false);
                r.text = k.str, r.score = k.str.empty() ? 0.0f : k.score;
            }
            if (r.score > best.score) {
                // runner must hold a different text from best, so a stronger reading of the same
                // syllable does not push the old one down: "가" 0.5, "나" 0.4, "가" 0.7 ends with "가"
                // and "나".
                if (best.text != r.text && best.score > runner.score) runner = best;
                best = r, sBest = s;
            } else if (r.text != best.text && r.score > runner.score) {
                runner = r;
            }
        }
    }
    // Without an area the text stays as the caller passed it. With an area and a score under 0.2
    // it becomes "XX", which, once in the plate text, makes FinishResult refuse the plate.
    if (!any) return 0.0f;
    const Reading &result = &LookAlike(best.text, best.score, runner.text, runner.score) == &runner.text ? runner : best;
    text = result.score < 0.2f ? "XX" : result.text;
    // Just the vertical extent is given, counted from the top of the area; x and width are -1.
    pos = cv::Rect(-1, int(result.blob.y * sBest), -1, int(result.blob.height * sBest));
    return result.score;
}
