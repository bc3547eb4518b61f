/*
 * Finds plates by their digits and gives each candidate four corners and a layout type. A cascade
 * supplies first digit boxes, which are filtered and grouped into candidates through a mask.
 * Candidates whose digits do not yet fit a layout are searched again, first with a second cascade
 * and then with blobs, and the layout checks run after each search. Bottom-right corners at zero
 * mark a candidate as still unplaced, and the later stages use that mark to leave finished ones
 * alone. Digit lists are sorted in place by many helpers, so their order must not be relied on
 * between stages.
 */
#include "LpDetector.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "CommonUtilFunc.h"
#include "Niblack.h"
#include "platform/blobs.h"
#include "platform/stdcomb.h"

bool CompareNUMHeight_as(const tag_NUM &a, const tag_NUM &b) { return a.height < b.height; }
bool CompareNUMHeight_ds(const tag_NUM &a, const tag_NUM &b) { return a.height > b.height; }
bool CompareNUMPositionX_as(const tag_NUM &a, const tag_NUM &b) { return a.cx < b.cx; }
bool CompareNUMPositionX_ds(const tag_NUM &a, const tag_NUM &b) { return a.cx > b.cx; }
bool CompareNUMPositionY_as(const tag_NUM &a, const tag_NUM &b) { return a.cy < b.cy; }
bool CompareRECTHeight_des(tag_RECT a, tag_RECT b) { return (a.bottom - a.top) > (b.bottom - b.top); }

tag_NUM MakeNUM(int index, const tag_RECT &r, uint8_t colorType)
{
    return tag_NUM{index, (r.left + r.right) / 2, (r.top + r.bottom) / 2, r.right - r.left, r.bottom - r.top, r, colorType};
}

namespace {

// Grey deviation below which a patch is flat ground: sensor noise after a
// 3 x 3 median stays within a few levels, printed strokes give tens.
constexpr double kMinCharDeviation = 8.0;

struct Line {
    float k;
    float b;
};

// cvFitLine over integer centres; a vertical fit is tilted a hair so the
// slope stays finite.
Line FitCentres(const std::vector<tag_NUM> &nums, int distType, double acc)
{
    std::vector<cv::Point> pts;
    for (const auto &n : nums) pts.emplace_back(n.cx, n.cy);
    cv::Vec4f l;
    cv::fitLine(pts, l, distType, 0, acc, acc);
    float vx = l[0];
    if (std::fabs(vx) < 1e-6f) vx = 1e-6f;
    const float k = l[1] / vx;
    return Line{k, l[3] - k * l[2]};
}

float Distance(const Line &l, const tag_NUM &n)
{
    // The vertical gap divided by the root gives the perpendicular distance: with slope 0.75 a gap
    // of 5 is a distance of 4.
    return std::fabs(l.k * n.cx - n.cy + l.b) / std::sqrt(1 + l.k * l.k);
}

int LineY(const Line &l, int x) { return int(l.b + l.k * float(x)); }

void AvgSdv(const std::vector<double> &v, double *mean, double *sdv)
{
    // Population deviation; the list must not be empty, as its size is the divisor.
    double m = 0, q = 0;
    for (double x : v) m += x;
    m /= double(v.size());
    for (double x : v) q += (x - m) * (x - m);
    *mean = m;
    *sdv = std::sqrt(q / double(v.size()));
}

int SumWidth(const std::vector<tag_NUM> &v, size_t n)
{
    int s = 0;
    for (size_t i = 0; i < n; ++i) s += v[i].width;
    return s;
}

int SumHeight(const std::vector<tag_NUM> &v, size_t n)
{
    int s = 0;
    for (size_t i = 0; i < n; ++i) s += v[i].height;
    return s;
}

// Copy of a region, clipped to the image; empty when nothing is left.
cv::Mat Crop(const cv::Mat &img, cv::Rect r)
{
    // The copy keeps later in-place filters from changing the caller's image.
    r &= cv::Rect(0, 0, img.cols, img.rows);
    if (r.width <= 0 || r.height <= 0) return cv::Mat();
    return img(r).clone();
}

cv::Mat Grey(const cv::Mat &img)
{
    // A single-channel image comes back sharing its pixels, so callers that write to the result
    // clone it first.
    if (img.channels() == 1) return img;
    cv::Mat g;
    cv::cvtColor(img, g, cv::COLOR_BGR2GRAY);
    return g;
}

// Niblack windows from digit sizes never fall below the smallest allowed.
int OddWindow(int v) { return std::max(v | 1, 3); }

// GetCv4PtFromVecNUM returns zero corners for a layout or digit count it does not handle, so such
// a candidate still counts as unplaced.
bool Unplaced(const tag_FRAMEnVecNUM &f) { return f.cv4pt.br.x == 0; }

int CountColor0(const std::vector<tag_NUM> &v)
{
    return int(std::count_if(v.begin(), v.end(), [](const tag_NUM &n) { return n.colorType == 0; }));
}

}  // namespace

CLpDetector::CLpDetector() : CLpDetector(kNum2to0Path, kNum1to0Path) {}

CLpDetector::CLpDetector(const char *num2to0Path, const char *num1to0Path)
{
    adaNum2to0.init(num2to0Path);
    adaNum1to0.init(num1to0Path);
}

CLpDetector::~CLpDetector() = default;

void CLpDetector::GetRectFromCv4Pt(const tag_Cv4Pt &pt, tag_RECT *rect)
{
    // Relies on the corner order: the left edge is taken from the two left corners only, and
    // likewise for the other sides. A slanted plate therefore gets the upright box around it.
    rect->left = std::min(pt.tl.x, pt.bl.x);
    rect->top = std::min(pt.tl.y, pt.tr.y);
    rect->right = std::max(pt.tr.x, pt.br.x);
    rect->bottom = std::max(pt.br.y, pt.bl.y);
}

cv::Rect CLpDetector::RECTp2CvRect(const tag_RECT *rect)
{
    return cv::Rect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

void CLpDetector::Place(tag_FRAMEnVecNUM &frame, const cv::Mat &img)
{
    frame.cv4pt = GetCv4PtFromVecNUM(frame.vecNum, frame.lpType, img);
    GetRectFromCv4Pt(frame.cv4pt, &frame.rect);
}

// ---- driver ---------------------------------------------------------------

int CLpDetector::LPL_VecFRAMEnVecNUM(const cv::Mat *img, std::vector<tag_FRAMEnVecNUM> &frames, cv::Rect roi,
                                     int minH, int maxH)
{
    // Grey conversion handles only BGR, so other channel counts are turned away here. Candidates
    // are appended to frames, and the later stages also process entries that were already in it.
    if (img == nullptr || img->empty() || (img->channels() != 1 && img->channels() != 3) || !IsLoaded()) return 0;
    std::vector<tag_RECT> rects;
    Detect_RectArray_ByAda20(*img, rects, roi, minH, maxH);
    if (rects.empty()) return 0;
    std::vector<tag_NUM> nums;
    const cv::Mat mask = MakeMaskFrom1Nums_ByExpand(*img, rects, nums);
    FindBoxesAndNumsFromMaskImgAndRects_Simple(mask, nums, minH, frames);
    Observe("grouping", frames);
    // The type must be set before the next call, which places only type 1 candidates; the blob
    // search later accepts only type 3.
    DetermineLPType_ByExactCheck(frames);
    FindFrameInfoFromVecNUM_After20(*img, frames);
    Observe("after20", frames);
    Organize_VecFRAMEnVecNUM_By_Color(*img, frames);
    Observe("colour", frames);
    // Placed candidates are skipped from here on. The colour step before each search removes
    // digits of the odd polarity, so that they do not distort the average size the search region
    // is built from.
    ReDetect_VecFRAMEnVecNUM_ByAda10(*img, frames, minH, maxH);
    Observe("redetect10", frames);
    FindFrameInfoFromVecNUM_After10(*img, frames);
    Observe("after10", frames);
    Organize_VecFRAMEnVecNUM_By_Color(*img, frames);
    Observe("colour2", frames);
    ReDetect_VecFRAMEnVecNUM_ByCvBlob(*img, frames);
    Observe("blobs", frames);
    FindFrameInfoFromVecNUM_AfterCvBlob(*img, frames);
    Observe("afterblobs", frames);
    // Gives simple corners to whatever the layout checks left over, so it has to follow all of
    // them.
    FindFrameInfoFromVecNUM_Simple(*img, frames);
    Observe("simple", frames);
    Organize_VecFRAMEnVecNUM_AtFinalStage(frames);
    Observe("final", frames);
    return frames.empty() ? 0 : 1;
}

void CLpDetector::DetermineLPType_ByExactCheck(std::vector<tag_FRAMEnVecNUM> &frames)
{
    for (auto &f : frames) {
        f.lpType = 3;
        if (f.vecNum.size() == 6 && CheckType1LP(f.vecNum)) f.lpType = 1;
    }
}

// ---- candidate digit boxes -------------------------------------------------

void CLpDetector::Detect_RectArray_ByAda20(const cv::Mat &img, std::vector<tag_RECT> &out, cv::Rect roi, int minH,
                                           int maxH)
{
    // A region with zero width and height means the whole image. One that lies outside the image
    // leaves nothing after clipping, and the function returns without boxes.
    const bool useRoi = roi.width != 0 || roi.height != 0;
    if (useRoi) roi &= cv::Rect(0, 0, img.cols, img.rows);
    const cv::Mat work = useRoi ? Crop(img, roi) : img.clone();
    if (work.empty()) return;
    std::vector<tag_RectScore> dets;
    adaNum2to0.detect(&work, dets, minH, maxH, 1, 3);
    if (dets.empty()) return;
    std::vector<tag_RECT> rects;
    for (const auto &d : dets) rects.push_back({d.left, d.top, d.right, d.bottom});
    // Order matters: boxes that do not look like characters go first, so that they cannot serve as
    // neighbours in the two filters that follow.
    EliminateNonCharRect(work, rects);
    if (rects.empty()) return;
    EliminateFarAwayRect(work, rects);
    if (rects.empty()) return;
    EliminateTooBigOrSmallRect(work, rects);
    // The filters worked in crop coordinates. With a region at (100, 50), a box whose left edge is
    // 20 moves to 120.
    const int dx = useRoi ? roi.x : 0, dy = useRoi ? roi.y : 0;
    for (const auto &r : rects) out.push_back({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
}

// A digit has clearly separated dark and light levels, with both spread over the whole box. A
// patch that is dark above and light below separates well but has its two centres far apart, so
// the second test removes it.
void CLpDetector::EliminateNonCharRect(const cv::Mat &img, std::vector<tag_RECT> &rects)
{
    for (size_t i = 0; i < rects.size();) {
        if (DetermineLPByFDR(img, &rects[i]) < 0.8 || DetermineLPByBWvar(img, &rects[i]) > 0.74)
            rects.erase(rects.begin() + long(i));
        else
            ++i;
    }
}

static int CentreX(const tag_RECT &r) { return r.left + (r.right - r.left) / 2; }
static int CentreY(const tag_RECT &r) { return r.top + (r.bottom - r.top) / 2; }

// Drops boxes without a neighbour within seven of their own widths. Vertical distance counts about
// 2.8 times, favouring rows: a box 10 wide reaches 70 pixels sideways but only about 25 up or
// down. With fewer than three boxes there is too little to judge by.
void CLpDetector::EliminateFarAwayRect(const cv::Mat &, std::vector<tag_RECT> &rects)
{
    if (rects.size() < 3) return;
    for (size_t p = 0; p < rects.size();) {
        const int wp = rects[p].right - rects[p].left;
        bool keep = false;
        for (size_t q = 0; q < rects.size() && !keep; ++q) {
            if (q == p) continue;
            const double dx = CentreX(rects[q]) - CentreX(rects[p]), dy = CentreY(rects[q]) - CentreY(rects[p]);
            keep = 7 * wp >= int(std::sqrt(8 * dy * dy + dx * dx));
        }
        if (keep)
            ++p;
        else
            rects.erase(rects.begin() + long(p));
    }
}

void CLpDetector::EliminateTooBigOrSmallRect(const cv::Mat &, std::vector<tag_RECT> &rects)
{
    if (rects.size() < 5) return;
    // Tallest first, so an oversized box is gone before the smaller ones look for neighbours.
    std::sort(rects.begin(), rects.end(), CompareRECTHeight_des);
    for (size_t p = 0; p < rects.size();) {
        const int wp = rects[p].right - rects[p].left, hp = rects[p].bottom - rects[p].top;
        bool nearAny = false, similar = false;
        for (size_t q = 0; q < rects.size(); ++q) {
            if (q == p) continue;
            const double dx = CentreX(rects[q]) - CentreX(rects[p]), dy = CentreY(rects[q]) - CentreY(rects[p]);
            if (6 * wp < int(std::sqrt(4 * dy * dy + dx * dx))) continue;
            nearAny = true;
            const int hq = rects[q].bottom - rects[q].top;
            // A box 20 high needs a neighbour more than 12 and less than 26 high. One without
            // neighbours in range is kept, since there is nothing to compare it with.
            if (0.6 * hp < hq && hq < 1.3 * hp) similar = true;
        }
        if (nearAny && !similar)
            rects.erase(rects.begin() + long(p));
        else
            ++p;
    }
}

double CLpDetector::DetermineLPByFDR(const cv::Mat &img, const tag_RECT *rect)
{
    const cv::Mat crop = Crop(img, RECTp2CvRect(rect));
    // Zero is below the 0.8 limit of EliminateNonCharRect, so an empty crop is rejected.
    if (crop.empty()) return 0.0;
    const cv::Mat g = Grey(crop);
    int hist[256] = {0};
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.cols; ++x) ++hist[g.at<uchar>(y, x)];
    double sep = 0;
    otsu(hist, &sep);
    return sep;
}

double CLpDetector::DetermineLPByBWvar(const cv::Mat &img, const tag_RECT *rect)
{
    const cv::Mat crop = Crop(img, RECTp2CvRect(rect));
    // One is above the 0.74 limit, so an empty crop, and below a patch of a single level, are
    // rejected.
    if (crop.empty()) return 1.0;
    cv::Mat bin;
    cv::threshold(Grey(crop), bin, 0, 255, cv::THRESH_OTSU);
    double sum[2][2] = {{0, 0}, {0, 0}};
    long cnt[2] = {0, 0};
    for (int y = 0; y < bin.rows; ++y) {
        for (int x = 0; x < bin.cols; ++x) {
            const int c = bin.at<uchar>(y, x) ? 1 : 0;
            sum[c][0] += y;
            sum[c][1] += x;
            ++cnt[c];
        }
    }
    if (cnt[0] == 0 || cnt[1] == 0) return 1.0;
    // Distance between the dark and the light centre in box widths. A patch 10 wide and 20 high,
    // split into an upper and a lower half, gives 10 / 10 = 1.0.
    const double dy = sum[0][0] / cnt[0] - sum[1][0] / cnt[1], dx = sum[0][1] / cnt[0] - sum[1][1] / cnt[1];
    return std::sqrt(dx * dx + dy * dy) / crop.cols;
}

void CLpDetector::comp_between_group_var(const double p[256], double var[256])
{
    double muT = 0;
    for (int i = 0; i < 256; ++i) muT += i * p[i];
    // Only thresholds between the first and the last occupied level are scored. Both groups then
    // hold pixels, and neither w nor 1 - w is a zero divisor.
    int f = 0, l = 255;
    while (f < 256 && p[f] == 0) ++f;
    while (l >= 0 && p[l] == 0) --l;
    for (int t = 0; t < 256; ++t) var[t] = 0;
    double w = 0, m = 0;
    for (int t = 0; t < l; ++t) {
        w += p[t];
        m += t * p[t];
        if (t < f) continue;
        // Difference of the group means. With half the pixels at 50 and half at 200, threshold 50
        // gives 200 - 50 = 150 and a variance of 0.25 * 22500 = 5625.
        const double d = (muT - m) / (1 - w) - m / w;
        var[t] = w * (1 - w) * d * d;
    }
}

int CLpDetector::otsu(const int hist[256], double *separability)
{
    double n = 0;
    for (int i = 0; i < 256; ++i) n += hist[i];
    double p[256], var[256];
    for (int i = 0; i < 256; ++i) p[i] = n > 0 ? hist[i] / n : 0;
    comp_between_group_var(p, var);
    double mu = 0, sigma = 0;
    for (int i = 0; i < 256; ++i) mu += i * p[i];
    for (int i = 0; i < 256; ++i) sigma += (i - mu) * (i - mu) * p[i];
    int thr = 128;
    double best = 0;
    for (int i = 0; i < 256; ++i) {
        if (var[i] > best) {
            best = var[i];
            thr = i;
        }
    }
    *separability = (sigma - best > 1) ? best / (sigma - best) : best;
    return thr;
}

// Enlarges the box about its centre, binarises the patch and returns 1 when at least half of it is
// white. The result shows the polarity of digit and ground, and is compared between the digits of
// one plate.
int CLpDetector::FindColorTypeOfRECT_NiBlack(const cv::Mat &img, const tag_RECT *rect, double scale)
{
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (h < 4) return 0;  // too small for a binarisation window
    const double e = scale - 1.0;
    int x0 = rect->left - int(w * e * 0.5), y0 = rect->top - int(h * e * 0.5);
    int W = int(w * scale), H = int(h * scale);
    // The part beyond the edge is taken off the size before the origin moves to 0, so the opposite
    // side stays where it was.
    if (x0 < 0) { W += x0; x0 = 0; }
    if (x0 + W >= img.cols) W = img.cols - x0;
    if (y0 < 0) { H += y0; y0 = 0; }
    if (y0 + H >= img.rows) H = img.rows - y0;
    if (W <= 0 || H <= 0) return 0;
    const cv::Mat g = Grey(img(cv::Rect(x0, y0, W, H)).clone());
    cv::Mat bin;
    NiblackFast(&g, &bin, OddWindow(h / 2), 0.1f, 1);
    const int bright = cv::countNonZero(bin);
    return bright >= W * H - bright ? 1 : 0;
}

// ---- grouping ---------------------------------------------------------------

cv::Mat CLpDetector::MakeMaskFrom1Nums_ByExpand(const cv::Mat &img, std::vector<tag_RECT> &rects,
                                                std::vector<tag_NUM> &nums)
{
    cv::Mat mask = cv::Mat::zeros(img.size(), CV_8UC1);
    // Entries already in nums are kept but not painted.
    const size_t first = nums.size();
    for (size_t i = 0; i < rects.size(); ++i)
        nums.push_back(MakeNUM(int(i), rects[i], uint8_t(FindColorTypeOfRECT_NiBlack(img, &rects[i], 1.2))));
    for (size_t i = first; i < nums.size(); ++i) {
        const tag_NUM &n = nums[i];
        // Each digit is painted 2.2 widths further to both sides, so that neighbours in a row melt
        // into one region. A 20 x 40 box at (100, 60) covers x from 56 to 164 and y from 52 to
        // 104.
        const int xs = n.rect.left - int(2.2 * n.width), ys = n.rect.top - int(0.2 * n.height);
        const cv::Point p1(std::max(xs, 0), std::max(ys, 0));
        const cv::Point p2(std::min(xs + int(5.4 * n.width), img.cols), std::min(ys + int(1.3 * n.height), img.rows));
        cv::rectangle(mask, p1, p2, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    }
    return mask;
}

// Turns each painted region into a candidate holding the digits whose centres lie in its rotated
// box. Such boxes may overlap, so a digit can belong to several candidates, and a candidate may
// start empty.
void CLpDetector::FindBoxesAndNumsFromMaskImgAndRects_Simple(const cv::Mat &mask, std::vector<tag_NUM> &nums,
                                                             int minH, std::vector<tag_FRAMEnVecNUM> &frames)
{
    if (mask.empty()) return;
    const int sh = int(mask.rows * 640.0 / mask.cols);
    if (sh <= 0) return;
    cv::Mat scaled;
    cv::resize(mask, scaled, cv::Size(640, sh), 0, 0, cv::INTER_NEAREST);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(scaled, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // Sizes are compared at a width of 640. For a mask 1280 wide d is 0.5, so a minimum height of
    // 20 becomes 10 and a region must be wider than 30 and higher than 10. Dividing by d returns
    // the box to image coordinates.
    const float d = 640.0f / float(mask.cols);
    const int e = minH > 0 ? int(float(minH) * d) : 8;
    for (const auto &c : contours) {
        const cv::Rect br = cv::boundingRect(c);
        if (br.width <= 3 * e || br.height <= e) continue;
        tag_FRAMEnVecNUM f;
        f.box = cv::minAreaRect(c);
        f.box.center.x /= d;
        f.box.center.y /= d;
        f.box.size.width /= d;
        f.box.size.height /= d;
        for (const auto &n : nums)
            if (CheckCvBox2DIncludePt(&f.box, cv::Point(n.cx, n.cy))) f.vecNum.push_back(n);
        frames.push_back(f);
    }
}

void CLpDetector::Organize_VecFRAMEnVecNUM_By_Color(const cv::Mat &, std::vector<tag_FRAMEnVecNUM> &frames)
{
    for (auto &f : frames) {
        const int n = int(f.vecNum.size());
        // Small candidates are left alone: a type 1 row needs all its six digits, the others their
        // four.
        if (n < (f.lpType == 1 ? 7 : 5)) continue;
        const int z = CountColor0(f.vecNum), o = n - z;
        auto &v = f.vecNum;
        // The minority goes only when it is less than half the majority. One against four is
        // removed; two against four stay, as the vote is too close.
        if (z < o && 2 * z < o)
            v.erase(std::remove_if(v.begin(), v.end(), [](const tag_NUM &d) { return d.colorType == 0; }), v.end());
        else if (2 * o < z)
            v.erase(std::remove_if(v.begin(), v.end(), [](const tag_NUM &d) { return d.colorType != 0; }), v.end());
    }
}

void CLpDetector::Organize_VecFRAMEnVecNUM_AtFinalStage(std::vector<tag_FRAMEnVecNUM> &frames)
{
    // Two digits or fewer are not enough for a plate; this also removes candidates that never
    // received a digit.
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [](const tag_FRAMEnVecNUM &f) { return f.vecNum.size() <= 2; }),
                 frames.end());
    for (auto &f : frames) {
        if (f.lpType != 1 || f.colorType != 0) continue;
        const int z = CountColor0(f.vecNum), o = int(f.vecNum.size()) - z;
        // For a type 1 candidate half as many digits of the other polarity are enough to turn it:
        // with four of colour 0 and two of another, 2 reaches 4 / 2 and all become 1.
        if (o < z / 2) continue;
        for (auto &d : f.vecNum) d.colorType = 1;
        f.colorType = 1;
    }
}

// ---- layouts -------------------------------------------------------------------

int CLpDetector::CheckType1LP(std::vector<tag_NUM> &v)
{
    // Accepts two digits, a gap and four more digits in one straight row of even height. The list
    // stays sorted from left to right, also on refusal.
    if (v.size() != 6) return 0;
    std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
    const int avgW = SumWidth(v, 6) / 6, avgH = SumHeight(v, 6) / 6;
    const int lo = int(0.5 * avgW), hi = int(1.5 * avgW);
    // The step from digit 1 to 2 is left out, because it spans the gap and is tested against the
    // pitch of the last four. With a pitch of 24 it must lie strictly between 36 and 96.
    for (int i : {0, 2, 3, 4}) {
        const int g = v[i + 1].cx - v[i].cx;
        if (g < lo || g > hi) return 0;
    }
    const int m = (v[5].cx - v[2].cx) / 3, mid = v[2].cx - v[1].cx;
    if (!(int(1.5 * m) < mid && mid < int(4 * m))) return 0;
    const Line l = FitCentres(v, cv::DIST_WELSCH, 0.01);
    std::vector<double> dist, heights;
    for (const auto &n : v) {
        dist.push_back(Distance(l, n));
        heights.push_back(n.height);
    }
    double mean, sdv;
    AvgSdv(dist, &mean, &sdv);
    // Mean plus deviation limits the stray of the whole row: digits 40 high may stray by less than
    // 7.2 pixels.
    if (!(mean + sdv < 0.18 * avgH)) return 0;
    AvgSdv(heights, &mean, &sdv);
    return sdv < 0.18 * mean ? 1 : 0;
}

int CLpDetector::CheckType2LP(std::vector<tag_NUM> &v)
{
    // Accepts four evenly spaced digits of similar height on one line, and leaves them sorted from
    // left to right. For digits 20 wide the steps must be 11 to 29 pixels.
    if (v.size() != 4) return 0;
    std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
    const int avgW = SumWidth(v, 4) / 4, avgH = SumHeight(v, 4) / 4;
    const int lo = int(0.5 * avgW), hi = int(1.53 * avgW);
    for (int i = 0; i < 3; ++i) {
        const int g = v[i + 1].cx - v[i].cx;
        if (g <= lo || g >= hi) return 0;
    }
    const int sum = SumHeight(v, 4);
    for (const auto &n : v) {
        // Each height is compared with the mean of the other three, so an outlier does not pull
        // its own yardstick. With heights 30, 30, 30 and 50, the last is over 42 and fails.
        const int a = (sum - n.height) / 3;
        if (n.height < int(0.6 * a) || n.height > int(1.4 * a)) return 0;
    }
    const Line l = FitCentres(v, cv::DIST_WELSCH, 0.01);
    const int limit = int(float(avgH) * 0.2f);
    for (const auto &n : v)
        if (Distance(l, n) > float(limit)) return 0;
    return 1;
}

// Irregularity of spacing, height and alignment; gaps[i] is the pitch
// multiple expected between digit i and i + 1.
static double LayoutScore(std::vector<tag_NUM> &v, const std::vector<int> &gaps)
{
    // Zero is a perfect row and larger is worse. The list must be sorted, and gaps needs one entry
    // per step with at least one 1, which the pitch is averaged over. With centres 0, 20, 80, 100,
    // 120 and 140 and gaps 1, 3, 1, 1, 1 the pitch is 20 and the spacing term 0.
    const size_t n = v.size();
    double mH = 0;
    for (const auto &d : v) mH += d.height;
    mH /= double(n);
    double pitch = 0;
    int ones = 0;
    for (size_t i = 0; i + 1 < n; ++i)
        if (gaps[i] == 1) { pitch += v[i + 1].cx - v[i].cx; ++ones; }
    pitch /= ones;
    const double span = v[n - 1].cx - v[0].cx;
    // The searches start from a best score of 100 and want less, so a degenerate row is never
    // chosen.
    if (span <= 0 || mH <= 0) return 100.0;
    double S = 0, H = 0, L = 0;
    for (size_t i = 0; i + 1 < n; ++i) S += std::fabs(gaps[i] * pitch - (v[i + 1].cx - v[i].cx));
    S /= span;
    for (const auto &d : v) H += std::fabs(d.height - mH) / mH;
    const Line l = FitCentres(v, cv::DIST_WELSCH, 0.01);
    for (const auto &d : v) L += Distance(l, d) / mH;
    return H + S + L;
}

double CLpDetector::GetScoreOfLPType1(std::vector<tag_NUM> &v)
{
    // Another count returns 0, which would read as a perfect score, so callers pass exactly six
    // digits that CheckType1LP has accepted.
    if (v.size() != 6) return 0.0;
    std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
    return LayoutScore(v, {1, 3, 1, 1, 1});
}

double CLpDetector::GetScoreOfLPType2(std::vector<tag_NUM> &v)
{
    if (v.size() != 4) return 0.0;
    std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
    return LayoutScore(v, {1, 1, 1});
}

// Tries the six-digit subsets and keeps the most regular one that passes the type 1 check. On
// success the other digits are dropped and the corners set; on failure the list is merely
// re-sorted. The work grows fast with the digit count, 84 subsets for nine and 462 for eleven, so
// callers thin the list first.
int CLpDetector::CheckIsThisFrameType1_loop(FrameIter frame, const cv::Mat &img)
{
    auto &v = frame->vecNum;
    std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
    double best = 100.0;
    std::vector<tag_NUM> bestSet;
    CIdxComb comb(int(v.size()), 6);
    std::vector<int> idx;
    while (comb.GetNextComb(idx)) {
        std::vector<tag_NUM> set;
        for (int i : idx) set.push_back(v[size_t(i)]);
        if (!CheckType1LP(set)) continue;
        const double s = GetScoreOfLPType1(set);
        if (s < best) { best = s; bestSet = set; }
    }
    if (bestSet.empty()) return 0;
    v = bestSet;
    frame->lpType = 1;
    Place(*frame, img);
    return 1;
}

// Looks for the best row of four, then decides whether the plate is type 22 or 12: a fifth digit
// to the right settles it as 22, otherwise GetType2Detail looks for a character on the left.
int CLpDetector::CheckIsThisFrameType2_loop(FrameIter frame, const cv::Mat &img)
{
    auto &v = frame->vecNum;
    if (v.size() < 4) return 0;
    std::sort(v.begin(), v.end(), CompareNUMPositionX_ds);
    double best = 100.0;
    std::vector<tag_NUM> bestSet;
    CIdxComb comb(int(v.size()), 4);
    std::vector<int> idx;
    while (comb.GetNextComb(idx)) {
        std::vector<tag_NUM> set;
        for (int i : idx) set.push_back(v[size_t(i)]);
        if (!CheckType2LP(set)) continue;
        const double s = GetScoreOfLPType2(set);
        if (s < best) { best = s; bestSet = set; }
    }
    if (bestSet.empty()) return 0;
    // CheckType2LP sorted the chosen set from left to right, so entry 3 is the rightmost digit
    // although v runs the other way.
    const tag_NUM &d3 = bestSet[3];
    const int p = (d3.cx - bestSet[0].cx) / 3, D = SumHeight(bestSet, 4) / 4;
    const tag_NUM *fifth = nullptr;
    if (0.9 * D < d3.height && d3.height < 1.1 * D) {
        const int z = CountColor0(v);
        const uint8_t want = z < int(v.size()) - z ? 1 : 0;
        // A fifth digit must have its centre one pitch right of the last box and share the
        // majority polarity. With that box from 120 to 140 and a pitch of 24, its centre lies
        // between 144 and 164.
        for (const auto &n : v)
            if (n.cx >= d3.rect.left + p && n.cx <= d3.rect.right + p && n.colorType == want) fifth = &n;
    }
    // fifth points into v, so it has to be copied before v is replaced below.
    if (fifth) bestSet.push_back(*fifth);
    frame->lpType = fifth ? 22 : GetType2Detail(img, bestSet);
    v = bestSet;
    Place(*frame, img);
    return 1;
}

// Handles candidates whose digits form two rows: it keeps the lower row and searches that for four
// digits. A list that is already straight is refused and left as it is. After a later failure v
// may still hold just the lower row.
int CLpDetector::CheckIsThisFrameType2_loop_condition(FrameIter frame, const cv::Mat &img)
{
    auto &v = frame->vecNum;
    if (v.size() < 2) return 0;
    const Line l = FitCentres(v, cv::DIST_WELSCH, 0.1);
    std::vector<double> dist;
    double mH = 0;
    for (const auto &n : v) {
        dist.push_back(Distance(l, n));
        mH += n.height;
    }
    mH /= double(v.size());
    double mean, sdv;
    AvgSdv(dist, &mean, &sdv);
    // With digits 40 high, mean plus 1.5 deviations must exceed 20 pixels before a second row is
    // assumed.
    if (mean + 1.5 * sdv <= 0.5 * mH) return 0;
    std::sort(v.begin(), v.end(), CompareNUMPositionY_as);
    const int mid = (v.front().cy + v.back().cy) / 2;
    std::vector<tag_NUM> lower;
    for (const auto &n : v)
        if (n.cy >= mid) lower.push_back(n);
    // Fewer than three digits below the middle are no usable row, so the full list is kept.
    if (lower.size() >= 3) v = lower;
    if (v.size() <= 3) return 0;
    return CheckIsThisFrameType2_loop(frame, img);
}

int CLpDetector::GetType2Detail(const cv::Mat &img, std::vector<tag_NUM> &v)
{
    if (v.size() != 4) return 22;
    std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
    const Line ln = FitCentres(v, cv::DIST_WELSCH, 0.01);
    float sumH = 0;
    for (const auto &n : v) sumH += float(n.height);
    const int p = (v[3].cx - v[0].cx) / 3;
    // The probe stays on the plate as a four-digit row without a character
    // has it (its edge one pitch left of the first digit): from a tenth of a
    // pitch inside that edge to the first digit, so that a rim or the car
    // body beyond the edge never answers for a character.
    const int x1 = v[0].cx - int(0.5 * p);
    // At least as wide as CheckIsChar reads, never past that edge.
    const int x0 = std::max(std::min(v[0].cx - int(0.9 * p), x1 - 6), v[0].cx - p), l = (x0 + x1) / 2;
    const float mH = sumH / 4;
    // The band follows the slope of the row and sits slightly above it. For a mean height of 40
    // and the line at 100 it runs from 76 to 109.
    const int t = LineY(ln, l) - int(0.1f * mH);
    const int r = int(0.5f * mH), hb = int(mH / 3);
    const int W = img.cols, H = img.rows;
    tag_RECT probe;
    probe.left = std::max(x0, 0);
    if (probe.left > W) probe.left = W - 1;
    probe.top = std::max(t - r, 0);
    if (probe.top > H) probe.top = H - 1;
    probe.right = x1 > W ? W - 1 : std::max(x1, 0);
    probe.bottom = t + hb > H ? H - 1 : std::max(t + hb, 0);
    if (probe.left == probe.right || probe.top == probe.bottom) return 12;
    return CheckIsChar(img, &probe) == 1 ? 22 : 12;
}

int CLpDetector::CheckIsChar(const cv::Mat &img, const tag_RECT *rect)
{
    const int h = rect->bottom - rect->top, w = rect->right - rect->left;
    if (h <= 5 || w <= 5) return 0;
    const cv::Mat crop = Crop(img, RECTp2CvRect(rect));
    if (crop.empty()) return 0;
    cv::Mat g = Grey(crop).clone(), bin, edges;
    // The median comes before the deviation test, so that single noisy pixels do not pass for
    // contrast.
    cv::medianBlur(g, g, 3);
    // A local threshold turns the sensor noise of a flat patch into strokes:
    // a patch that varies by less than a few grey levels holds no character.
    cv::Scalar mean, deviation;
    cv::meanStdDev(g, mean, deviation);
    if (deviation[0] < kMinCharDeviation) return 0;
    NiblackFast(&g, &bin, OddWindow(int(0.5 * h)), 0.5f, 1);
    cv::Canny(bin, edges, 60, 90, 3);
    // Counts edge pixels per column of the probe, which makes the limit independent of its width:
    // 9 columns need at least 22.
    return double(cv::countNonZero(edges)) / w > 2.4 ? 1 : 0;
}

// ---- corners -----------------------------------------------------------------

// Of the four three-digit lines, the flattest one.
static Line BestLineOfFour(const std::vector<tag_NUM> &v)
{
    // Leaving out one digit at a time limits the harm a misplaced box does to the slope. With five
    // digits the four leftmost are used.
    Line best{10.0f, 0.0f};
    static const int combos[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const auto &c : combos) {
        const Line l = FitCentres({v[size_t(c[0])], v[size_t(c[1])], v[size_t(c[2])]}, cv::DIST_L2, 0.1);
        if (std::fabs(l.k) < std::fabs(best.k)) best = l;
    }
    return best;
}

static tag_Cv4Pt CornersOnLine(const Line &l, int xl, int xr, int up, int down, int W)
{
    // The sides are clamped before the heights are read off the line, so the corners stay on its
    // slope. Only x is limited; a y value may lie outside the image.
    if (xl < 0) xl = 0;
    if (xr >= W) xr = W - 1;
    const int yl = LineY(l, xl), yr = LineY(l, xr);
    return tag_Cv4Pt{{xl, yl - up}, {xr, yr - up}, {xr, yr + down}, {xl, yl + down}};
}

tag_Cv4Pt CLpDetector::GetCv4PtFromVecNUM(std::vector<tag_NUM> &v, int layout, const cv::Mat &img)
{
    // Corners are measured from digit centres in units of pitch and mean height, so they scale
    // with the plate. An unknown layout or a wrong digit count falls through to zero corners.
    std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
    const int W = img.cols;
    const size_t n = v.size();
    if (layout == 1 && n == 6) {
        const Line l = FitCentres(v, cv::DIST_WELSCH, 0.01);
        // The pitch comes from the last four digits, because the wide gap would inflate an average
        // over all six.
        const int p = (v[5].cx - v[2].cx) / 3, aH = SumHeight(v, 6) / 6;
        const int up = (v[5].cx - v[0].cx > int(3.5 * aH)) ? int(0.8 * aH) : aH;
        return CornersOnLine(l, v[0].cx - 2 * p, v[5].cx + p, up, int(0.8 * aH), W);
    }
    if (layout == 12 && n == 4) {
        const Line l = BestLineOfFour(v);
        // With centres from 100 to 172 and digits 40 high the pitch is 24: the plate runs from x =
        // 76 to 196, 48 above the line and 24 below.
        const int p = (v[3].cx - v[0].cx) / 3, aH = SumHeight(v, 4) / 4;
        return CornersOnLine(l, v[0].cx - p, v[3].cx + p, int(1.2 * aH), int(0.6 * aH), W);
    }
    if (layout == 22 && (n == 4 || n == 5)) {
        const Line l = BestLineOfFour(v);
        const int p = (v[3].cx - v[0].cx) / 3, aH = SumHeight(v, 4) / 4;
        // The left side reaches 2.3 pitches out to take in the character there; the right side
        // starts from the fifth digit when there is one.
        return CornersOnLine(l, v[0].cx - int(2.3 * p), v[n - 1].cx + int(1.1 * p), int(1.4 * aH), int(0.7 * aH), W);
    }
    return tag_Cv4Pt{};
}

// Fallback for candidates no layout check could place. A single digit gives no extent, so it is
// passed over and removed in the final stage.
void CLpDetector::FindFrameInfoFromVecNUM_Simple(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames)
{
    const int W = img.cols;
    for (auto &f : frames) {
        if (f.cv4pt.br != cv::Point(0, 0)) continue;
        auto &v = f.vecNum;
        const int n = int(v.size());
        if (n <= 1) continue;
        std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
        if (n <= 4) {
            // With up to four digits no slope is fitted: the plate is an upright box around the
            // height of the first digit. For digits 40 high it starts 80 left of the first centre
            // and ends 48 right of the last.
            const int e = SumHeight(v, size_t(n)) / n;
            const int xl = std::max(v.front().cx - int(2 * e), 0);
            int xr = v.back().cx + int(1.2 * e);
            if (xr >= W) xr = W - 1;
            const int top = v.front().cy - int(1.3 * e), bottom = v.front().cy + int(0.7 * e);
            f.cv4pt = tag_Cv4Pt{{xl, top}, {xr, top}, {xr, bottom}, {xl, bottom}};
            f.lpType = 2;
        } else {
            const Line l = FitCentres(v, cv::DIST_L2, 0.1);
            const int aH = SumHeight(v, size_t(n)) / n, t = int(1.3 * aH);
            f.cv4pt = CornersOnLine(l, std::max(v.front().cx - t, 0), v.back().cx + t, t, aH, W);
            f.lpType = 1;
        }
        GetRectFromCv4Pt(f.cv4pt, &f.rect);
    }
}

// ---- re-detection and refinement --------------------------------------------

void CLpDetector::PruneNarrowFrames(std::vector<tag_FRAMEnVecNUM> &frames)
{
    // Removes candidates whose digits all sit in one spot, as repeated hits on a single character
    // do. With digits 20 wide the span from first to last must be at least 30. Empty candidates
    // pass, since they have no width to average.
    for (auto it = frames.begin(); it != frames.end();) {
        auto &v = it->vecNum;
        if (v.empty()) { ++it; continue; }
        std::sort(v.begin(), v.end(), CompareNUMPositionX_as);
        const double avgW = double(SumWidth(v, v.size())) / double(v.size());
        if (v.back().rect.right - v.front().rect.left < 1.5 * avgW)
            it = frames.erase(it);
        else
            ++it;
    }
}

void CLpDetector::FindFrameInfoFromVecNUM_After20(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames)
{
    PruneNarrowFrames(frames);
    for (auto &f : frames) {
        // Six digits that already form the type 1 layout are placed at once, which spares them the
        // later searches.
        if (f.lpType != 1 || f.vecNum.size() != 6) continue;
        f.cv4pt = GetCv4PtFromVecNUM(f.vecNum, 1, img);
        GetRectFromCv4Pt(f.cv4pt, &f.rect);
    }
}

// Region around a candidate's digits with margins in digit widths/heights.
static cv::Rect RegionAround(const std::vector<tag_NUM> &v, const cv::Mat &img, double left, double right,
                             double above, double below, int &avgW, int &avgH)
{
    // The digit list must not be empty. Averages are returned as well, because callers size their
    // filters by them.
    const int n = int(v.size());
    avgW = SumWidth(v, size_t(n)) / n;
    avgH = SumHeight(v, size_t(n)) / n;
    int L = v[0].rect.left, T = v[0].rect.top, R = v[0].rect.right, B = v[0].rect.bottom;
    for (const auto &d : v) {
        L = std::min(L, d.rect.left);
        T = std::min(T, d.rect.top);
        R = std::max(R, d.rect.right);
        B = std::max(B, d.rect.bottom);
    }
    int x = L - int(avgW * left), xr = R + int(right * avgW);
    int y = T - int(avgH * above), yb = B + int(below * avgH);
    int width = xr - x, height = yb - y;
    // The far side stays fixed when the near one is clamped to 0. With an origin that is never
    // negative, the later clipping in Crop does not move it, so it can be added to crop
    // coordinates.
    if (x < 0) { width = xr; x = 0; }
    if (y < 0) { height = yb; y = 0; }
    if (x + width >= img.cols) width = img.cols - x;
    if (y + height >= img.rows) height = img.rows - y;
    return cv::Rect(x, y, width, height);
}

cv::Rect CLpDetector::SetupROIfor1to0Detect(FrameIter frame, const cv::Mat &img, int &avgH)
{
    // Margins to the left, right, above and below for one, two, three and four or more digits: the
    // fewer are known, the further the missing ones may lie. An empty list would index outside the
    // table, so the caller skips it.
    static const double margins[4][4] = {{5, 6.0, 1.5, 0.6}, {5, 5.5, 0.9, 0.6}, {4.5, 4.5, 0.9, 0.8}, {4, 2.5, 0.9, 0.6}};
    const size_t row = std::min<size_t>(frame->vecNum.size(), 4) - 1;
    const double *m = margins[row];
    int avgW;
    return RegionAround(frame->vecNum, img, m[0], m[1], m[2], m[3], avgW, avgH);
}

cv::Rect CLpDetector::SetupROIforCvBlob(FrameIter frame, const cv::Mat &img, int &avgW, int &avgH)
{
    return RegionAround(frame->vecNum, img, 3.0, 2.0, 0.3, 0.1, avgW, avgH);
}

// Runs the second cascade around the known digits of each unplaced candidate and appends what it
// finds. Old entries stay, so one character may be listed twice until the suppression at the end.
void CLpDetector::ReDetect_VecFRAMEnVecNUM_ByAda10(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames,
                                                    int minH, int maxH)
{
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        if (!Unplaced(*it) || it->vecNum.empty()) continue;
        int avgH = 0;
        const cv::Rect roi = SetupROIfor1to0Detect(it, img, avgH);
        const cv::Mat copy = Crop(img, roi);
        if (copy.empty()) continue;
        std::vector<tag_RectScore> dets;
        adaNum1to0.detect(&copy, dets, minH, maxH, 1, 2);
        for (size_t k = 0; k < dets.size(); ++k) {
            const tag_RectScore &d = dets[k];
            const tag_RECT local{d.left, d.top, d.right, d.bottom};
            const tag_RECT full{roi.x + d.left, roi.y + d.top, roi.x + d.right, roi.y + d.bottom};
            tag_NUM n = MakeNUM(int(k), full, 0);
            n.cx = roi.x + (d.left + d.right) / 2;
            n.cy = roi.y + (d.top + d.bottom) / 2;
            // Sizes are judged by the digits known before this search: at a mean height of 40 only
            // boxes over 28 and under 68 are added.
            if (!(0.7 * avgH < n.height && n.height < 1.7 * avgH)) continue;
            n.colorType = uint8_t(FindColorTypeOfRECT_NiBlack(copy, &local, 1.2));
            it->vecNum.push_back(n);
        }
        NMS_DetectedNum(it, 0.5);
    }
}

// Thins out overlapping boxes, the earlier entry winning, so list order decides what survives.
// Lists of up to six are left alone.
void CLpDetector::NMS_DetectedNum(FrameIter frame, double ratio)
{
    auto &v = frame->vecNum;
    if (v.size() <= 6) return;
    for (size_t p = 0; p < v.size(); ++p) {
        // Walking backwards lets an entry be erased without skipping the next.
        for (size_t q = v.size() - 1; q > p; --q) {
            const tag_RECT &a = v[p].rect, &b = v[q].rect;
            const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
            const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            const double overlap = (w >= 1 && h >= 1) ? double(w) * h : 0.0;
            const double area = double(b.right - b.left) * (b.bottom - b.top);
            // The overlap is measured against the later box. At ratio 0.5 a box of 20 x 40 goes
            // when more than 400 of its 800 pixels are covered; a large later box around a small
            // earlier one stays.
            if (overlap > ratio * area && overlap < area / ratio) v.erase(v.begin() + long(q));
        }
    }
}

void CLpDetector::RemoveNumByYPosOfNUM(FrameIter frame, const cv::Mat &)
{
    auto &v = frame->vecNum;
    if (v.size() <= 9) return;
    // Shortest first: removal stops at six digits, so the small boxes are the first to go.
    std::sort(v.begin(), v.end(), CompareNUMHeight_as);
    std::vector<double> hs, ys;
    for (const auto &n : v) { hs.push_back(n.height); ys.push_back(n.cy); }
    double mH, sH, mY, sY;
    AvgSdv(hs, &mH, &sH);
    AvgSdv(ys, &mY, &sY);
    if (!(sY > 0.24 * mH)) return;
    for (size_t i = 0; i < v.size() && v.size() > 6;) {
        // The limits are uneven and stricter above the row. With a mean of 200 and a deviation of
        // 10, centres from 192 to 213 stay.
        if (v[i].cy < mY - 0.8 * sY || v[i].cy > mY + 1.3 * sY)
            v.erase(v.begin() + long(i));
        else
            ++i;
    }
}

void CLpDetector::FindFrameInfoFromVecNUM_After10(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames)
{
    PruneNarrowFrames(frames);
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        if (!Unplaced(*it) || it->lpType == 1 || it->lpType == 2) continue;
        auto &v = it->vecNum;
        if (v.size() >= 10) {
            RemoveNumByYPosOfNUM(it, img);
            double ratio = 0.5;
            // Each round lowers the ratio, from 0.5 down to 0.1, so that ever smaller overlaps are
            // removed until fewer than ten digits remain.
            for (int i = 0; i < 5 && v.size() >= 10; ++i, ratio -= 0.1) NMS_DetectedNum(it, ratio);
            if (v.size() >= 10) {
                // If that is not enough, the nine tallest are kept, which bounds the subset search
                // that follows.
                std::sort(v.begin(), v.end(), CompareNUMHeight_ds);
                v.resize(9);
            }
        }
        // Six digits are tried first, because a full type 1 row also contains four digits that
        // would pass as type 2.
        if (v.size() > 5 && CheckIsThisFrameType1_loop(it, img) == 1) continue;
        if (v.size() > 4) CheckIsThisFrameType2_loop_condition(it, img);
    }
}

// Last search, for digits both cascades missed: binarises the surroundings and takes blobs of
// digit size. Only unplaced type 3 candidates take part.
void CLpDetector::ReDetect_VecFRAMEnVecNUM_ByCvBlob(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames)
{
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        if (!Unplaced(*it) || it->vecNum.empty() || it->lpType != 3) continue;
        int avgW = 0, avgH = 0;
        const cv::Rect roi = SetupROIforCvBlob(it, img, avgW, avgH);
        const cv::Mat copy = Crop(img, roi);
        if (copy.empty() || avgW <= 0 || avgH <= 0) continue;
        // Polarity and averages are taken before blobs are added, so the new boxes cannot shift
        // their own limits.
        const int z = CountColor0(it->vecNum), o = int(it->vecNum.size()) - z;
        cv::Mat g = Grey(copy).clone(), bin;
        if (o >= z || avgH < 17) cv::bitwise_not(g, g);
        cv::GaussianBlur(g, g, cv::Size(3, 3), 0);
        NiblackFast(&g, &bin, OddWindow(int(0.5 * avgH)), 0.3f, 1);
        const double P = double(avgH) / avgW;
        for (const BlobBox &b : FindBlobs(bin)) {
            if (!(0.5 * avgH < b.h && b.h < 1.6 * avgH && 0.1 * avgW < b.w && b.w < 1.3 * avgW)) continue;
            // A blob that touches the crop border may be cut off or belong to the frame or the car
            // body, so it is not taken for a digit.
            if (b.x == 0 || b.y == 0 || b.x + b.w == roi.width - 1 || b.y + b.h == roi.height - 1) continue;
            int x = b.x, x2 = b.x + b.w;
            // A thin blob such as a 1 is widened about its middle to the usual proportions,
            // because the layout checks compare average widths. With averages of 40 x 20, a blob
            // at x = 50, 6 wide and 38 high, becomes 19 wide and spans 44 to 63.
            if (b.w == 0 || double(b.h) / b.w > P) {
                x = b.x + b.w / 2 - int(b.h / P) / 2;
                x2 = x + int(b.h / P);
            }
            const tag_RECT local{x, b.y, x2, b.y + b.h};
            tag_NUM n = MakeNUM(-1, {roi.x + x, roi.y + b.y, roi.x + x2, roi.y + b.y + b.h}, 0);
            n.cx = roi.x + (x + x2) / 2;
            n.cy = roi.y + (2 * b.y + b.h) / 2;
            n.colorType = uint8_t(FindColorTypeOfRECT_NiBlack(copy, &local, 1.2));
            it->vecNum.push_back(n);
        }
    }
}

void CLpDetector::FindFrameInfoFromVecNUM_AfterCvBlob(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames)
{
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        if (it->lpType == 1 || it->lpType == 2) continue;
        auto &v = it->vecNum;
        // Blobs were appended last; reversing puts them in front, so the suppression keeps them
        // over the cascade boxes they overlap.
        std::reverse(v.begin(), v.end());
        if (v.size() < 10) continue;
        double ratio = 0.5;
        NMS_DetectedNum(it, ratio);
        for (int i = 0; i < 4 && v.size() >= 10; ++i) {
            ratio -= 0.05;
            NMS_DetectedNum(it, ratio);
        }
    }
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [](const tag_FRAMEnVecNUM &f) { return f.vecNum.size() >= 12; }),
                 frames.end());
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        if (!Unplaced(*it) || it->lpType == 1 || it->lpType == 2) continue;
        if (it->vecNum.size() > 5 && CheckIsThisFrameType1_loop(it, img) == 1) continue;
        // The two-row test refuses straight rows, so the plain search for four digits follows as
        // the last attempt.
        if (it->vecNum.size() > 4 && CheckIsThisFrameType2_loop_condition(it, img) == 1) continue;
        if (it->vecNum.size() > 3) CheckIsThisFrameType2_loop(it, img);
    }
}
