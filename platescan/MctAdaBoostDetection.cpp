/*
 * Finds objects by sliding a fixed window over resized copies of an image and letting a boosted
 * cascade reject or score each position. init has to accept a cascade before detect, find or
 * is_object report hits. detect prepares the grey image, find masks it and scans the levels, and
 * NMS thins out the raw hits. Masking writes 0 outside the wanted areas, and later steps read a 0
 * pixel as masked. Scores are costs, so lower is better.
 */
#include "MctAdaBoostDetection.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <opencv2/imgproc.hpp>

CMctAdaBoostDetection::CMctAdaBoostDetection() = default;

CMctAdaBoostDetection::~CMctAdaBoostDetection() = default;

// Sizes the arrays from the counts, so those have to be set first. Zero counts empty the arrays,
// which init uses to clear a refused cascade.
void CMctAdaBoostDetection::VariableAlloc()
{
    m_thresholds.assign(m_stageCount, 0);
    m_stageLengths.assign(m_stageCount, 0);
    m_tables.assign(static_cast<size_t>(m_featureCount) * m_tableSize, 0);
    m_xOffsets.assign(m_featureCount, 0);
    m_yOffsets.assign(m_featureCount, 0);
}

static uint32_t ReadU32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The file carries no magic: every count is bounded and the length must
// match the counts exactly, so a truncated or foreign file is refused.
bool CMctAdaBoostDetection::Parse(const std::vector<uint8_t> &buf)
{
    if (buf.size() < 20) return false;
    const uint32_t w = ReadU32(&buf[0]), h = ReadU32(&buf[4]), s = ReadU32(&buf[8]);
    const uint32_t b = ReadU32(&buf[12]), f = ReadU32(&buf[16]);
    if (w < 3 || h < 3 || w > MCT_MAX_WINDOW || h > MCT_MAX_WINDOW) return false;
    if (s < 1 || s > MCT_MAX_STAGES || b < MCT_MIN_TABLE || b > MCT_MAX_TABLE) return false;
    if (f < 1 || f > MCT_MAX_FEATURES) return false;
    // The 64-bit arithmetic keeps the product from wrapping. Two stages, 512-entry tables and
    // three features need 20 + 16 + 3 * 520 = 1596 bytes. Once this holds, the reads below stay
    // inside the buffer.
    if (buf.size() != 20 + 8ull * s + uint64_t(f) * (b + 8ull)) return false;
    // Members are filled before the remaining checks, so a false return from here on leaves
    // partial data for init to wipe.
    m_winW = w; m_winH = h; m_stageCount = s; m_tableSize = b; m_featureCount = f;
    VariableAlloc();
    const uint8_t *p = &buf[20];
    uint64_t sum = 0;
    for (uint32_t i = 0; i < s; ++i, p += 4) sum += m_stageLengths[i] = ReadU32(p);
    // Classify walks all stages with one running feature index, and this equality keeps it below
    // the feature count.
    if (sum != f) return false;
    std::copy(p, p + size_t(f) * b, m_tables.begin());
    p += size_t(f) * b;
    for (uint32_t i = 0; i < f; ++i, p += 4) m_xOffsets[i] = int32_t(ReadU32(p));
    for (uint32_t i = 0; i < f; ++i, p += 4) m_yOffsets[i] = int32_t(ReadU32(p));
    for (uint32_t i = 0; i < s; ++i, p += 4) m_thresholds[i] = ReadU32(p);
    // Offsets inside the window keep the code lookups of Classify in range, since ScanLevel only
    // visits origins whose window fits the level.
    for (uint32_t i = 0; i < f; ++i) {
        if (m_xOffsets[i] < 0 || m_xOffsets[i] >= int32_t(w) || m_yOffsets[i] < 0 || m_yOffsets[i] >= int32_t(h))
            return false;
    }
    return true;
}

int CMctAdaBoostDetection::init(const char *path)
{
    m_loaded = false;
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) return 0;
    std::vector<uint8_t> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!Parse(buf)) {
        std::printf("cascade %s refused\n", path);
        m_stageCount = m_tableSize = m_winW = m_winH = m_featureCount = 0;
        VariableAlloc();
        return 0;
    }
    m_loaded = true;
    return 1;
}

void CMctAdaBoostDetection::setSteps(int xstep, int ystep)
{
    // A step of 0 would keep the loops in ScanLevel from advancing.
    m_xStep = std::max(xstep, 1);
    m_yStep = std::max(ystep, 1);
}

// Bit i of a code is set when pixel i of the 3 x 3 block, counted row by row, is brighter than the
// block's mean. Eight pixels of 10 around a centre of 100 have mean 20, which sets only bit 4 and
// gives 16. Border pixels have no full block and stay 0.
void CMctAdaBoostDetection::Ipl2MCT(const cv::Mat &image, cv::Mat &codes)
{
    codes = cv::Mat::zeros(image.size(), CV_16UC1);
    for (int y = 1; y + 1 < image.rows; ++y) {
        const uchar *r0 = image.ptr<uchar>(y - 1), *r1 = image.ptr<uchar>(y), *r2 = image.ptr<uchar>(y + 1);
        uint16_t *out = codes.ptr<uint16_t>(y);
        for (int x = 1; x + 1 < image.cols; ++x) {
            if (r0[x - 1] == 0 || r2[x + 1] == 0) continue;
            const int p[9] = {r0[x - 1], r0[x], r0[x + 1], r1[x - 1], r1[x], r1[x + 1], r2[x - 1], r2[x], r2[x + 1]};
            int sum = 0;
            for (int v : p) sum += v;
            // Nine pixels cannot all exceed their rounded-down mean, so codes end at 510 and fit
            // the smallest table Parse accepts.
            const int m = sum / 9;
            int code = 0;
            for (int i = 0; i < 9; ++i) code |= (m < p[i]) << i;
            out[x] = uint16_t(code);
        }
    }
}

// Sums one table entry per feature and stops at the first stage whose sum exceeds its threshold.
// total is written only when all stages pass.
bool CMctAdaBoostDetection::Classify(const cv::Mat &codes, int x, int y, double *total) const
{
    double acc = 0;
    uint32_t f = 0;
    for (uint32_t s = 0; s < m_stageCount; ++s) {
        uint32_t sum = 0;
        for (uint32_t e = f + m_stageLengths[s]; f < e; ++f) {
            const int c = codes.at<uint16_t>(y + m_yOffsets[f], x + m_xOffsets[f]);
            sum += m_tables[size_t(f) * m_tableSize + c];
        }
        if (sum > m_thresholds[s]) return false;
        acc += sum;
    }
    *total = acc;
    return true;
}

void CMctAdaBoostDetection::ScanLevel(const cv::Mat &level, int unscaledWidth, const WindowVisitor &visit) const
{
    const int w = level.cols, h = level.rows, ww = int(m_winW), wh = int(m_winH);
    if (w <= ww || h <= wh) return;
    cv::Mat codes;
    Ipl2MCT(level, codes);
    // The width sets the factor for both axes. A 400-pixel image and a 200-pixel level give 2, so
    // x = 15 maps back to 30.
    const double scale = double(unscaledWidth) / w;
    const unsigned sw = unsigned(ww * scale + 0.5), sh = unsigned(wh * scale + 0.5);
    for (int y = 0; y < h - wh; y += m_yStep) {
        const uchar *top = level.ptr<uchar>(y), *bottom = level.ptr<uchar>(y + wh - 1);
        for (int x = 0; x < w - ww; x += m_xStep) {
            if (top[x] == 0 || bottom[x + ww - 1] == 0) continue;
            tag_RectScore r{};
            r.left = int(unsigned(x * scale + 0.5));
            r.top = int(unsigned(y * scale + 0.5));
            r.right = r.left + int(sw);
            r.bottom = r.top + int(sh);
            visit(codes, x, y, r);
        }
    }
}

void CMctAdaBoostDetection::is_object(const cv::Mat &level, int unscaledWidth, std::vector<tag_RectScore> &out)
{
    if (!m_loaded) return;
    ScanLevel(level, unscaledWidth, [&](const cv::Mat &codes, int x, int y, const tag_RectScore &win) {
        double total;
        if (!Classify(codes, x, y, &total)) return;
        tag_RectScore r = win;
        r.score = total;
        out.push_back(r);
    });
}

std::vector<cv::Size> CMctAdaBoostDetection::PyramidSizes(int w, int h, int winW, int winH, int minH, int maxH)
{
    std::vector<cv::Size> levels;
    if (w <= 0 || h <= 0) return levels;
    const double aspect = double(w) / h;
    // The first level brings an object minH tall to the window height: h = 480, winH = 20 and minH
    // = 40 give 240 rows. With minH at 0 the scan starts at full size.
    int H = minH > 0 ? int(unsigned(double(h) * winH / minH)) : h;
    int W = minH > 0 ? int(unsigned(H * aspect + 0.5)) : w;
    int Hmin = 0, Wmin = 0;
    if (maxH > 0) {
        // The smallest level follows from maxH in the same way: 120 gives 480 * 20 / 120 = 80
        // rows.
        Hmin = int(unsigned(double(h) * winH / maxH));
        Wmin = int(unsigned(Hmin * aspect + 0.5));
    }
    // Levels no larger than the window cannot be scanned, so they end the
    // pyramid whatever maxH says.
    while (levels.size() < 100) {
        if (W < winW || H < winH || W < Wmin || H < Hmin) break;
        levels.emplace_back(W, H);
        const int next = int(unsigned(H * 0.9 + 0.5));
        // Each step removes at least 3 rows, so small levels still differ: 240 goes to 216, but 20
        // goes to 17 and not 18.
        H = (H - next < 3) ? H - 3 : next;
        W = H > 0 ? int(unsigned(H * aspect)) : 0;
    }
    return levels;
}

// Keeps grey values only around vertical strokes. Every third row is searched for two strong
// gradients of opposite sign, 2 to 22 pixels apart, and a box around each pair is opened in the
// mask. Gradients of +200 at x = 40 and -180 at x = 50 uncover columns 34 to 56.
cv::Mat CMctAdaBoostDetection::EdgeMasked(const cv::Mat &grey)
{
    cv::Mat dx;
    cv::Sobel(grey, dx, CV_16S, 1, 0, 3);
    cv::Mat mask = cv::Mat::zeros(grey.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; y += 3) {
        const int16_t *d = dx.ptr<int16_t>(y);
        int open = -1, openSign = 0;
        for (int x = 1; x < grey.cols; ++x) {
            if (std::abs(int(d[x])) < 150) continue;
            const int sign = d[x] > 0 ? 1 : -1;
            if (open < 0) {
                open = x;
                openSign = sign;
            } else if (sign != openSign) {
                if (x - open >= 2 && x - open <= 22)
                    cv::rectangle(mask, cv::Point(open - 6, y - 7), cv::Point(x + 6, y + 6), cv::Scalar(255), cv::FILLED);
                // The closing edge also opens the next pair, so strokes and the gaps between them
                // both count.
                open = x;
                openSign = sign;
            }
        }
    }
    cv::Mat out;
    cv::bitwise_and(grey, mask, out);
    return out;
}

void CMctAdaBoostDetection::ScanWindows(const cv::Mat &grey, int minH, int maxH, const WindowVisitor &visit) const
{
    if (grey.empty() || m_winW == 0) return;
    const cv::Mat masked = EdgeMasked(grey);
    for (const cv::Size &s : PyramidSizes(grey.cols, grey.rows, int(m_winW), int(m_winH), minH, maxH)) {
        cv::Mat level;
        // Nearest-neighbour sampling keeps masked pixels at exactly 0; interpolation would blend
        // them with their neighbours and upset the tests for 0.
        cv::resize(masked, level, s, 0, 0, cv::INTER_NEAREST);
        ScanLevel(level, grey.cols, visit);
    }
}

void CMctAdaBoostDetection::find(const cv::Mat &grey, int minH, int maxH, std::vector<tag_RectScore> &out)
{
    if (!m_loaded) return;
    ScanWindows(grey, minH, maxH, [&](const cv::Mat &codes, int x, int y, const tag_RectScore &win) {
        double total;
        if (!Classify(codes, x, y, &total)) return;
        tag_RectScore r = win;
        r.score = total;
        out.push_back(r);
    });
}

void CMctAdaBoostDetection::PrepareGrey(const cv::Mat &image, cv::Mat &grey)
{
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else
        image.copyTo(grey);
    // Narrow images are equalised; wider ones get a fixed gain and offset that turn 100 into 90.
    if (grey.cols < 501)
        cv::equalizeHist(grey, grey);
    else
        grey.convertTo(grey, CV_8U, 1.1, -20);
    cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0);
}

// out is replaced only when find yields candidates; otherwise it keeps what the caller passed in.
void CMctAdaBoostDetection::detect(const cv::Mat *image, std::vector<tag_RectScore> &out, int minH, int maxH,
                                   int xstep, int ystep)
{
    setSteps(xstep, ystep);
    if (image == nullptr || image->empty() || !m_loaded) return;
    if (maxH > image->rows) maxH = image->rows;
    cv::Mat grey;
    PrepareGrey(*image, grey);
    std::vector<tag_RectScore> cands;
    find(grey, std::max(minH, 0), std::max(maxH, 0), cands);
    if (!cands.empty()) NMS(cands, out, 1);
}

bool CMctAdaBoostDetection::CompareScoreAscend(const tag_RectScore &a, const tag_RectScore &b)
{
    return a.score < b.score;
}

static int Area(const tag_RectScore &r) { return (r.right - r.left) * (r.bottom - r.top); }

static int Intersection(const tag_RectScore &a, const tag_RectScore &b)
{
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

// A weak window survives when a similar-sized one lies just around it.
static bool HasCompanion(const std::vector<tag_RectScore> &v, size_t p)
{
    const tag_RectScore &a = v[p];
    const int pw = a.right - a.left, ph = a.bottom - a.top, pa = Area(a);
    for (size_t q = 0; q < v.size(); ++q) {
        if (q == p) continue;
        const tag_RectScore &b = v[q];
        const int cx = b.left + (b.right - b.left) / 2, cy = b.top + (b.bottom - b.top) / 2;
        const int y0 = a.top - ph / 2;
        // The companion's centre has to fall in a box three widths by two heights. For a 48 x 24
        // window at (100, 40) that is x from 52 to 195 and y from 28 to 75.
        if (cx < a.left - pw || cx >= a.left + 2 * pw || cy < y0 || cy >= y0 + 2 * ph) continue;
        const int qa = Area(b);
        if (0.5 * pa < qa && qa < 2.0 * pa) return true;
    }
    return false;
}

// Counts overlapping partners, drops windows with neither enough partners nor a companion, then
// lets each better score remove the windows it covers. It works on a copy, so in and out may be
// the same vector.
void CMctAdaBoostDetection::NMS(const std::vector<tag_RectScore> &in, std::vector<tag_RectScore> &out, int minNeighbours)
{
    std::vector<tag_RectScore> v = in;
    for (auto &r : v) r.count = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        for (size_t j = i + 1; j < v.size(); ++j) {
            const int inter = Intersection(v[i], v[j]), aj = Area(v[j]);
            // Two 48 x 24 windows 20 pixels apart share 28 * 24 = 672 pixels, more than half of
            // 1152, so both gain a count.
            if (0.5 * aj < inter && inter < 2.0 * aj) {
                ++v[i].count;
                ++v[j].count;
            }
        }
    }
    for (size_t p = 0; p < v.size();) {
        if (v[p].count < minNeighbours && !HasCompanion(v, p))
            v.erase(v.begin() + long(p));
        else
            ++p;
    }
    std::sort(v.begin(), v.end(), CompareScoreAscend);
    for (size_t i = 0; i < v.size(); ++i) {
        // Going backwards keeps the indexes still to be visited valid after an erase. The limit is
        // stricter here: 672 is below 0.6 * 1152 = 691, so both windows stay, while a shift of 4
        // shares 1056 and removes the worse one.
        for (size_t j = v.size() - 1; j > i; --j) {
            const int inter = Intersection(v[i], v[j]), aj = Area(v[j]);
            if (0.6 * aj < inter && inter < aj / 0.6) v.erase(v.begin() + long(j));
        }
    }
    out = std::move(v);
}
