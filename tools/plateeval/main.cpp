// plateeval: the plate detector on held-out rendered passes.
//
//   plateeval [--images N] [--empty N] [--seed S] [--cascades DIR]
//             [--minH H] [--maxH H] [--draw A-B] [--set heldout|independent]
//             [--fonts heldout|train|all] [--threads T]
//             [--digits 1]   (also the first pass's digit recall)
//             [--verbose 1]  (each missed plate and each false positive)
//             [--trace 1]    (with --verbose: each missed plate's candidates
//                             after every step of the pass)
//             [--save-missed DIR]  (the region copy of each missed plate as
//                                   DIR/missed-<image>.png; with --read, the
//                                   plate with a margin of half its size)
//             [--read 1 [--min-exact PCT]]   (exact plates through the reader;
//                                              --cascades names the data folder)
//             [--oracle 1]   (with --read: the reader on the drawn plate's own
//                             corners, to tell framing from reading)
//             [--drawn-boxes 1|2|3]  (with --read: the detector's layout and corner
//                                 rules on the drawn digit boxes instead of its
//                                 cascades' boxes, to tell the boxes from the rules;
//                                 2: only the digits the detector's pass boxed;
//                                 3: those and the digits some window the edge
//                                 mask lets the first cascade see lies on: the
//                                 most a first cascade, however trained, can box)
//             [--snap-boxes 1|2]  (with --read: the detector's frames with each
//                                 box on a digit moved onto its drawn box, 2: for
//                                 the corners only, to tell geometry from choice)
//             [--framing 1]  (with --read: reads on both, measures the detector's
//                             frames against the true corners and names
//                             what turns a plate read on its corners into a miss)
//
// Each image is the region copy of a 1920 x 1080 frame; the detector runs on
// the pass window and searches digits of minH..maxH px (18-50 by default,
// the heights the daemon asks for); the plates are drawn with digits of the
// same heights unless --draw says otherwise.
// --set heldout (default) draws the held-out face from scene seed 900001;
// --set independent the second way of drawing (a face and a layout jitter
// that no training and no choice ever used) from scene seed 700001. A plate counts as found when a placed candidate's corner
// box overlaps the drawn plate with IoU >= 0.5; every other placed candidate
// is a false positive. Prints recall by format and digit height and the
// false positives per empty frame. With --read, a four-digit plate framed at
// most 75 px wide counts as read when its large digits alone are given, as
// the reader answers at that size; the figure on the whole text is printed
// too.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ANPRKor.h"
#include "Framing.h"
#include "LpDetector.h"
#include "PlateRender.h"

using namespace platerender;

namespace {

struct Args {
    int images = 400, empty = 200, minH = 18, maxH = 50, threads = 6;
    int drawMin = -1, drawMax = -1;  // digit heights drawn (-1: the search's)
    unsigned seed = 900001;
    bool seedGiven = false;
    std::string cascades = "./data";
    FontSet fonts = FontSet::HeldOut;
    bool digits = false;
    bool verbose = false;
    bool trace = false;    // a missed plate's candidates after each step
    std::string saveMissed;  // folder for the images of missed plates (empty: none)
    bool read = false;     // exact-plate accuracy through the plate reader
    bool oracle = false;   // read on the true corners instead of the detector's
    int drawnBoxes = 0;  // frames placed from the drawn digit boxes (2: only those the pass boxed, 3: only those the edge mask shows)
    int snapBoxes = 0;        // 1: the detector's boxes on a digit take its drawn box; 2: for the corners only
    bool framing = false;  // read on both and compare the frames with the corners
    double minExact = -1;  // exit 1 below this share (percent) of exact plates
};

// Of the large digits the first pass leaves unboxed, those no window
// reaches: none the edge mask lets through fits it, or the cascade accepts
// none of those that do (the rest it accepts but the merging and the
// filters drop or misplace).
struct DigitReach {
    int masked = 0, rejected = 0;
};

// The windows of the pass window that the edge mask lets the first cascade
// see, in copy coordinates.
std::vector<cv::Rect> MaskPassedWindows(CLpDetector &det, const cv::Mat &grey, const cv::Rect &win, const Args &a)
{
    std::vector<cv::Rect> seen;
    det.adaNum2to0.ScanWindows(grey, a.minH, a.maxH, [&](const cv::Mat &, int, int, const tag_RectScore &w) {
        seen.emplace_back(w.left + win.x, w.top + win.y, w.right - w.left, w.bottom - w.top);
    });
    return seen;
}

// The first cascade's window that fits a digit: the digit's height and
// the cascade's aspect, on the digit's centre.
cv::Rect FitWindow(const CLpDetector &det, const cv::Rect &d)
{
    const double aspect = double(det.adaNum2to0.windowWidth()) / std::max(1u, det.adaNum2to0.windowHeight());
    const int w = int(d.height * aspect);
    return cv::Rect(d.x + d.width / 2 - w / 2, d.y, w, d.height);
}

bool AnyNear(const std::vector<cv::Rect> &rs, const cv::Rect &b, double iou)
{
    return std::any_of(rs.begin(), rs.end(), [&](const cv::Rect &r) { return plateeval::IoU(r, b) >= iou; });
}

// Share of drawn large digits that the first cascade pass (with its filters)
// boxes: IoU >= 0.4 with the digit.
void CountDigits(CLpDetector &det, const cv::Mat &copy, const cv::Rect &win, const Args &a, const PlateTruth &p,
                 cv::Point shift, int *found, int *total, int *boxes, double *heightRatio, DigitReach &reach)
{
    std::vector<tag_RECT> rects;
    det.Detect_RectArray_ByAda20(copy, rects, win, a.minH, a.maxH);
    *boxes += int(rects.size());
    std::vector<cv::Rect> unboxed;
    for (const auto &c : p.chars) {
        if (!c.large) continue;
        ++*total;
        const cv::Rect d = c.box - shift;
        bool boxed = false;
        for (const auto &r : rects) {
            const cv::Rect b = CLpDetector::RECTp2CvRect(&r);
            if ((b & d).area() >= 0.4 * (b | d).area()) {
                ++*found;
                *heightRatio += double(b.height) / std::max(1, d.height);
                boxed = true;
                break;
            }
        }
        if (!boxed) unboxed.push_back(d);
    }
    if (unboxed.empty()) return;
    // Windows that fit a digit: those the edge mask lets the cascade see,
    // and those the cascade accepts before its hits are merged.
    std::vector<tag_RectScore> hits;
    cv::Mat grey;
    CMctAdaBoostDetection::PrepareGrey(copy(win), grey);
    const std::vector<cv::Rect> seen = MaskPassedWindows(det, grey, win, a);
    det.adaNum2to0.find(grey, a.minH, a.maxH, hits);
    std::vector<cv::Rect> accepted;
    for (const auto &h : hits) accepted.emplace_back(h.left + win.x, h.top + win.y, h.right - h.left, h.bottom - h.top);
    for (const cv::Rect &d : unboxed) {
        const cv::Rect fit = FitWindow(det, d);
        const bool masked = !AnyNear(seen, fit, 0.6);
        reach.masked += masked;
        reach.rejected += !masked && !AnyNear(accepted, fit, 0.6);
    }
}

struct Tally {
    int plates = 0, found = 0;
};

// A plate text cut into its fields: region name, class number, syllable,
// the four large digits. Hangul takes three bytes in UTF-8.
struct Fields {
    std::string part[4];
    bool ok = false;
};

Fields Split(const std::string &t)
{
    Fields f;
    size_t i = 0;
    const auto hangul = [&](size_t at) { return at + 3 <= t.size() && (static_cast<unsigned char>(t[at]) & 0xF0) == 0xE0; };
    if (hangul(0) && hangul(3)) f.part[0] = t.substr(0, 6), i = 6;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && t.size() - i > 4) f.part[1] += t[i++];
    if (hangul(i)) f.part[2] = t.substr(i, 3), i += 3;
    f.part[3] = t.substr(i);
    f.ok = f.part[3].size() == 4 && std::all_of(f.part[3].begin(), f.part[3].end(), ::isdigit);
    return f;
}

// Reads whose digits are all right, split by what else is wrong: the
// syllable (the last Hangul letter) and the region name (the Hangul before
// it). Tells the syllable and region classifiers inside the pass apart from
// the digit search.
struct HangulTally {
    int digitsRight = 0, syllableWrong = 0, regionWrong = 0;
    std::map<std::pair<std::string, std::string>, int> confusions;

    void Add(const std::string &truth, const std::string &read)
    {
        const Fields t = Split(truth), r = Split(read);
        if (t.part[2].empty() || t.part[1] + t.part[3] != r.part[1] + r.part[3]) return;
        ++digitsRight;
        const auto shown = [](const std::string &x) { return x.empty() ? std::string("-") : x; };
        if (r.part[2] != t.part[2]) ++syllableWrong, ++confusions[{t.part[2], shown(r.part[2])}];
        if (!t.part[0].empty() && r.part[0] != t.part[0]) ++regionWrong, ++confusions[{t.part[0], shown(r.part[0])}];
    }

    void Print() const
    {
        std::printf("reads with every digit right %d: syllable wrong %d, region name wrong %d\n", digitsRight, syllableWrong,
                    regionWrong);
        std::vector<std::pair<int, std::pair<std::string, std::string>>> top;
        for (const auto &[k, n] : confusions) top.push_back({n, k});
        std::sort(top.rbegin(), top.rend());
        for (size_t i = 0; i < top.size() && i < 15; ++i)
            std::printf("    %s -> %s  %d\n", top[i].second.first.c_str(), top[i].second.second.c_str(), top[i].first);
    }
};

cv::Rect PlateBox(const PlateTruth &p)
{
    return cv::boundingRect(std::vector<cv::Point2f>(p.corners, p.corners + 4));
}

using plateeval::HeightBucket;
using plateeval::IoU;

bool Parse(int argc, char **argv, Args *a)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--images") a->images = std::atoi(v.c_str());
        else if (k == "--empty") a->empty = std::atoi(v.c_str());
        else if (k == "--seed") a->seed = unsigned(std::strtoul(v.c_str(), nullptr, 10)), a->seedGiven = true;
        else if (k == "--set") {
            if (v == "heldout") a->fonts = FontSet::HeldOut;
            else if (v == "independent") a->fonts = FontSet::Independent;
            else return false;
        }
        else if (k == "--draw") {
            if (std::sscanf(v.c_str(), "%d-%d", &a->drawMin, &a->drawMax) != 2 || a->drawMin < 4 || a->drawMax < a->drawMin)
                return false;
        }
        else if (k == "--cascades") a->cascades = v;
        else if (k == "--minH") a->minH = std::atoi(v.c_str());
        else if (k == "--maxH") a->maxH = std::atoi(v.c_str());
        else if (k == "--fonts") { if (!ParseFontSet(v, &a->fonts)) return false; }
        else if (k == "--threads") a->threads = std::max(1, std::atoi(v.c_str()));
        else if (k == "--digits") a->digits = v == "1";
        else if (k == "--verbose") a->verbose = v == "1";
        else if (k == "--trace") a->trace = v == "1";
        else if (k == "--save-missed") a->saveMissed = v;
        else if (k == "--read") a->read = v == "1";
        else if (k == "--oracle") a->oracle = v == "1";
        else if (k == "--drawn-boxes" || k == "--snap-boxes") {
            if (v.size() != 1 || v[0] < '0' || v[0] > (k == "--drawn-boxes" ? '3' : '2')) return false;
            (k == "--drawn-boxes" ? a->drawnBoxes : a->snapBoxes) = v[0] - '0';
        }
        else if (k == "--framing") a->framing = v == "1";
        else if (k == "--min-exact") a->minExact = std::atof(v.c_str());
        else return false;
    }
    if ((a->drawnBoxes || a->snapBoxes) && (a->oracle || a->framing)) return false;
    if (a->drawnBoxes && a->snapBoxes) return false;
    if (a->fonts == FontSet::Independent && !a->seedGiven) a->seed = 700001;
    if (a->drawMin < 0) a->drawMin = std::max(a->minH, 4), a->drawMax = std::max(a->maxH, a->drawMin);
    return argc % 2 == 1;
}

// The scene of image i: the set's face and seeds, plates drawn at the
// heights the run asks for, inside the pass window.
cv::Mat RenderScene(const Args &a, int i, bool withPlate, SceneTruth *truth)
{
    Renderer r(a.fonts, a.seed * 7u + unsigned(i));
    RenderOptions o;
    o.plates = withPlate ? 1 : 0;
    o.digitMin = a.drawMin;
    o.digitMax = a.drawMax;
    const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
    o.placeIn = cv::Rect(region.x + win.x, region.y + win.y, win.width, win.height);
    return r.Render(o, truth)(region).clone();
}

void PrintSettings(const Args &a)
{
    static const std::map<FontSet, const char *> kNames = {{FontSet::HeldOut, "held-out face"},
                                                           {FontSet::Independent, "independent drawing"},
                                                           {FontSet::Train, "training faces"},
                                                           {FontSet::All, "all faces"}};
    const auto it = kNames.find(a.fonts);
    std::printf("set: %s, scene seeds from %u * 7; search heights %d-%d px; plates drawn with digits of %d-%d px\n",
                it == kNames.end() ? "?" : it->second, a.seed, a.minH, a.maxH, a.drawMin, a.drawMax);
}

// Exact (or found) plates by format and digit height, one row per format.
void PrintTable(const char *what, const std::map<std::pair<std::string, std::string>, std::pair<int, int>> &t)
{
    std::map<std::string, std::pair<int, int>> col;
    for (const auto &[k, v] : t) col[k.second].first += v.first, col[k.second].second += v.second;
    std::printf("%s by format and digit height:%*s", what, 4, "");
    for (const auto &[h, v] : col) std::printf(" %15s", h.c_str());
    std::printf("\n");
    std::string fmt;
    for (const auto &[k, v] : t) {
        if (k.first != fmt) {
            if (!fmt.empty()) std::printf("\n");
            fmt = k.first;
            std::printf("    %-20s", fmt.c_str());
            for (const auto &[h, c] : col) {
                const auto cell = t.find({fmt, h});
                if (cell == t.end() || cell->second.second == 0) std::printf(" %15s", "-");
                else std::printf(" %6.2f %% %3d/%-3d", 100.0 * cell->second.first / cell->second.second, cell->second.first,
                                 cell->second.second);
            }
        }
    }
    std::printf("\n");
}

const char *const kFieldNames[] = {"region name", "class number", "syllable", "large digits"};

// Which fields a missed plate got wrong: the reading closest to the truth
// counts; no reading at all is "nothing read".
std::vector<std::string> WrongFields(const std::string &truth, const std::vector<_ANPR_RESULT> &out)
{
    const Fields t = Split(truth);
    int bestSame = -1;
    Fields best;
    for (const auto &res : out) {
        if (!res.plateString[0]) continue;
        const Fields f = Split(res.plateString);
        int same = 0;
        for (int k = 0; k < 4; ++k) same += f.part[k] == t.part[k];
        if (same > bestSame) bestSame = same, best = f;
    }
    if (bestSame < 0) return {"nothing read"};
    std::vector<std::string> wrong;
    for (int k = 0; k < 4; ++k)
        if (best.part[k] != t.part[k]) wrong.push_back(kFieldNames[k]);
    if (best.part[1] != t.part[1]) {
        const std::string &c = best.part[1], &want = t.part[1];
        const bool firstOnly = !c.empty() && c.size() == want.size() && c.substr(1) == want.substr(1);
        wrong.push_back(c.empty() ? "class number: none" : firstOnly ? "class number: first digit" : "class number: other");
    }
    return wrong;
}

void CountFields(const std::string &truth, const std::vector<_ANPR_RESULT> &out, std::map<std::string, int> *errors)
{
    for (const std::string &f : WrongFields(truth, out)) ++(*errors)[f];
}

// One line per step of the pass: the candidates touching the drawn plate,
// with how many of their digits lie on it, their layout, whether placed and
// their box's IoU with the plate. Tells which step loses a plate.
void TraceSteps(CLpDetector &det, const cv::Rect &plate, std::vector<std::string> *log)
{
    det.SetStepObserver([plate, log](const char *step, const std::vector<tag_FRAMEnVecNUM> &frames) {
        std::string line = std::string("    ") + step + ":";
        for (const auto &f : frames) {
            int on = 0;
            for (const auto &d : f.vecNum) on += plate.contains(cv::Point(d.cx, d.cy));
            if (on == 0) continue;
            char buf[96];
            std::snprintf(buf, sizeof buf, " [%d of %zu digits on it, type %d, %s, iou %.2f]", on, f.vecNum.size(), f.lpType,
                          f.cv4pt.br.x != 0 ? "placed" : "unplaced", IoU(CLpDetector::RECTp2CvRect(&f.rect), plate));
            line += buf;
            for (const auto &d : f.vecNum) {
                std::snprintf(buf, sizeof buf, " (%d,%d %dx%d c%d%s)", d.cx, d.cy, d.width, d.height, d.colorType,
                              d.index < 0 ? " blob" : "");
                line += buf;
            }
        }
        log->push_back(line);
    });
}

// The frames the reader gets in oracle mode: each drawn plate's true corners,
// with the digit boxes of the detector's frame on it (none when it missed).
std::vector<tag_FRAMEnVecNUM> OracleFrames(const std::vector<tag_FRAMEnVecNUM> &found, const SceneTruth &truth,
                                           cv::Point shift)
{
    std::vector<tag_FRAMEnVecNUM> out;
    for (const auto &p : truth.plates) {
        tag_FRAMEnVecNUM f;
        const cv::Point2f s(shift);
        f.cv4pt = {p.corners[0] - s, p.corners[1] - s, p.corners[2] - s, p.corners[3] - s};
        f.colorType = (p.format == Format::New || p.format == Format::OldWhite) ? 1 : 0;
        const cv::Rect box = PlateBox(p) - shift;
        for (const auto &d : found)
            if (d.cv4pt.br.x != 0 && IoU(CLpDetector::RECTp2CvRect(&d.rect), box) >= 0.3) {
                f.vecNum = d.vecNum;
                break;
            }
        out.push_back(f);
    }
    return out;
}

// The drawn large digits' boxes in the copy, left to right; a narrow glyph
// (a "1") gets a box of the others' width, as the cascades box it.
std::vector<cv::Rect> DrawnDigitBoxes(const PlateTruth &p, cv::Point shift)
{
    int wide = 0;
    for (const auto &c : p.chars)
        if (c.large) wide = std::max(wide, c.box.width);
    std::vector<cv::Rect> out;
    for (const auto &c : p.chars) {
        if (!c.large) continue;
        cv::Rect b = c.box - shift;
        if (b.width < wide * 2 / 3) b = cv::Rect(b.x + b.width / 2 - wide / 2, b.y, wide, b.height);
        out.push_back(b);
    }
    return out;
}

// Frames as the detector's layout search and corner table place them from
// the drawn large digits' boxes: what its rules give when every digit is
// boxed exactly. With keep, a digit it refuses is left out (and a plate
// left with fewer than four): what they give when boxes lie exactly on
// those digits and nowhere else.
std::vector<tag_FRAMEnVecNUM> DrawnBoxFrames(CLpDetector &det, const cv::Mat &copy, const SceneTruth &truth,
                                             cv::Point shift,
                                             const std::function<bool(const cv::Rect &)> &keep = nullptr)
{
    std::vector<tag_FRAMEnVecNUM> out;
    for (const auto &p : truth.plates) {
        tag_FRAMEnVecNUM f;
        f.colorType = (p.format == Format::New || p.format == Format::OldWhite) ? 1 : 0;
        for (const cv::Rect &b : DrawnDigitBoxes(p, shift)) {
            if (keep && !keep(b)) continue;
            f.vecNum.push_back(MakeNUM(int(f.vecNum.size()), tag_RECT{b.x, b.y, b.br().x, b.br().y}, uint8_t(f.colorType)));
        }
        if (keep && f.vecNum.size() < 4) continue;
        out.push_back(f);
        const auto it = out.end() - 1;
        if (it->vecNum.size() == 6) det.CheckIsThisFrameType1_loop(it, copy);
        else det.CheckIsThisFrameType2_loop(it, copy);
    }
    return out;
}

// The detector's placed frames with each box that lies on a drawn large
// digit moved to that digit's drawn box (the layout and the boxes chosen
// stay): how much of what the frames miss comes from the boxes' geometry.
void SnapFrames(CLpDetector &det, const cv::Mat &copy, const SceneTruth &truth, cv::Point shift, bool cornersOnly,
                std::vector<tag_FRAMEnVecNUM> *frames)
{
    std::vector<cv::Rect> drawn;
    for (const auto &p : truth.plates)
        for (const cv::Rect &b : DrawnDigitBoxes(p, shift)) drawn.push_back(b);
    for (auto &f : *frames) {
        if (f.cv4pt.br.x == 0) continue;
        std::vector<tag_NUM> snapped = f.vecNum;
        for (auto &n : snapped) {
            const cv::Rect r = CLpDetector::RECTp2CvRect(&n.rect);
            double best = 0.4;
            cv::Rect to;
            for (const cv::Rect &b : drawn)
                if (IoU(r, b) > best) best = IoU(r, b), to = b;
            if (to.area() > 0) n = MakeNUM(n.index, tag_RECT{to.x, to.y, to.br().x, to.br().y}, n.colorType);
        }
        f.cv4pt = det.GetCv4PtFromVecNUM(snapped, f.lpType, copy);
        CLpDetector::GetRectFromCv4Pt(f.cv4pt, &f.rect);
        if (!cornersOnly) f.vecNum = snapped;
    }
}

// What the reader is meant to give for one plate from one frame: the whole
// text, or, for a four-digit plate framed at most 75 px wide in the camera
// image, its large digits alone (the reader does not read the small
// characters at that size).
bool ReadsRight(const PlateTruth &p, const _ANPR_RESULT &r)
{
    if (!anpr_is_plate(r)) return false;
    if (p.text == r.plateString) return true;
    return p.format != Format::New && r.rtx - r.ltx <= 75 && p.text.substr(p.text.size() - 4) == r.plateString;
}

bool ReadsRight(const PlateTruth &p, const std::vector<_ANPR_RESULT> &out)
{
    return std::any_of(out.begin(), out.end(), [&](const _ANPR_RESULT &r) { return ReadsRight(p, r); });
}

bool ReadsWholeText(const PlateTruth &p, const std::vector<_ANPR_RESULT> &out)
{
    return std::any_of(out.begin(), out.end(), [&](const _ANPR_RESULT &r) { return anpr_is_plate(r) && p.text == r.plateString; });
}

// Exact-plate accuracy: the reader's whole pass (detector, warp, reading) on
// the region copy and window; a plate counts when one result reads what the
// reader is meant to give for its frame (ReadsRight).
int RunAccuracy(const Args &a)
{
    plateeval::FramingTally framing;
    std::map<std::string, Tally> byFormat, byHeight;
    std::map<std::pair<std::string, std::string>, std::pair<int, int>> table;
    std::map<std::string, int> fieldErrors;
    Tally all, placed, fullText;
    HangulTally hangul;
    std::mutex mu;
    std::atomic<int> next{0};
    std::atomic<bool> broken{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < a.threads; ++t) {
        pool.emplace_back([&] {
            CANPRKor kor;
            const std::string c2 = a.cascades + "/AdaB_Num2to0_v2_uint8.DAT", c1 = a.cascades + "/AdaB_Num1to0_uint8.DAT";
            CLpDetector det(c2.c_str(), c1.c_str());
            if (!kor.Init(a.cascades)) {
                std::fprintf(stderr, "plateeval: %s\n", kor.InitError().c_str());
                broken = true;
                return;
            }
            for (int i; (i = next++) < a.images;) {
                const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
                SceneTruth truth;
                const cv::Mat copy = RenderScene(a, i, true, &truth);
                std::vector<_ANPR_RESULT> out, onFrames, onCorners;
                std::vector<tag_FRAMEnVecNUM> found;
                if (a.drawnBoxes >= 2) {
                    std::vector<cv::Rect> seen;
                    det.SetStepObserver([&](const char *, const std::vector<tag_FRAMEnVecNUM> &fs) {
                        for (const auto &f : fs)
                            for (const auto &n : f.vecNum) seen.push_back(CLpDetector::RECTp2CvRect(&n.rect));
                    });
                    det.LPL_VecFRAMEnVecNUM(&copy, found, win, a.minH, a.maxH);
                    det.SetStepObserver(nullptr);
                    if (a.drawnBoxes == 3) {
                        cv::Mat grey;
                        CMctAdaBoostDetection::PrepareGrey(copy(win), grey);
                        const std::vector<cv::Rect> shown = MaskPassedWindows(det, grey, win, a);
                        seen.insert(seen.end(), shown.begin(), shown.end());
                    }
                    found = DrawnBoxFrames(det, copy, truth, region.tl(),
                                           [&](const cv::Rect &b) { return AnyNear(seen, b, 0.4); });
                    kor.ReadFrames(copy, found, &out, 0);
                } else if (a.drawnBoxes) {
                    found = DrawnBoxFrames(det, copy, truth, region.tl());
                    kor.ReadFrames(copy, found, &out, 0);
                } else if (a.snapBoxes) {
                    det.LPL_VecFRAMEnVecNUM(&copy, found, win, a.minH, a.maxH);
                    SnapFrames(det, copy, truth, region.tl(), a.snapBoxes == 2, &found);
                    kor.ReadFrames(copy, found, &out, 0);
                } else if (a.oracle || a.framing) {
                    det.LPL_VecFRAMEnVecNUM(&copy, found, win, a.minH, a.maxH);
                    kor.ReadFrames(copy, found, &onFrames, 0);
                    kor.ReadFrames(copy, OracleFrames(found, truth, region.tl()), &onCorners, 0);
                    out = a.oracle ? onCorners : onFrames;
                } else {
                    kor.Recognize(copy, win, a.minH, a.maxH, &out, 0);
                }
                std::lock_guard<std::mutex> l(mu);
                if (a.framing)
                    for (const auto &p : truth.plates) {
                        const plateeval::FrameCheck c = plateeval::CheckFrame(found, p, region.tl());
                        const bool f = ReadsRight(p, onFrames), o = ReadsRight(p, onCorners);
                        std::string wrong;
                        for (const std::string &w : WrongFields(p.text, onFrames))
                            if (w.find(':') == std::string::npos) wrong += (wrong.empty() ? "" : "+") + w;
                        framing.Add(p, c, f, o, wrong);
                        if (c.warpable && wrong == "nothing read") {
                            ReadTrace t;
                            std::vector<_ANPR_RESULT> again;
                            kor.trace = &t;
                            kor.ReadFrames(copy, {found[size_t(c.index)]}, &again, 0);
                            kor.trace = nullptr;
                            framing.AddNothingRead(p, t);
                        }
                        if (a.verbose && f != o)
                            std::printf("framing image %d %s \"%s\" h=%d: %s on the frame (%s; layout %d, %d boxes, edges "
                                        "%.3f %.3f %.3f %.3f, box %.2f)\n",
                                        i, FormatName(p.format), p.text.c_str(), p.digitHeight, f ? "read only" : "missed only",
                                        plateeval::FramingTally::Cause(p, c).c_str(), c.layout, c.boxes, c.edge[0], c.edge[1],
                                        c.edge[2], c.edge[3], c.boxHeight);
                    }
                for (const auto &p : truth.plates) {
                    bool hit = false, near = false;
                    const cv::Rect box = PlateBox(p) - region.tl();
                    std::string nearText;
                    fullText.plates++;
                    fullText.found += ReadsWholeText(p, out);
                    for (const auto &res : out) {
                        hit |= ReadsRight(p, res);
                        const bool on = IoU(cv::Rect(res.ltx, res.lty, res.rtx - res.ltx, res.lby - res.lty), box) >= 0.3;
                        if (on && anpr_is_plate(res) && nearText.empty()) nearText = res.plateString;
                        near |= on;
                    }
                    if (!hit) CountFields(p.text, out, &fieldErrors);
                    if (!hit && !a.saveMissed.empty()) {  // the plate with a margin of half its size
                        const cv::Rect around = cv::Rect(box.x - box.width / 2, box.y - box.height / 2, box.width * 2,
                                                         box.height * 2) & cv::Rect(0, 0, copy.cols, copy.rows);
                        if (!around.empty())
                            cv::imwrite(a.saveMissed + "/missed-" + std::to_string(i) + ".png", copy(around));
                    }
                    hangul.Add(p.text, hit ? p.text : nearText);
                    if (a.verbose && !hit) {
                        std::printf("image %d %s \"%s\" h=%d:", i, FormatName(p.format), p.text.c_str(), p.digitHeight);
                        for (const auto &res : out) std::printf(" \"%s\" (%d, %.2f)", res.plateString, res.plateType, res.score);
                        std::printf("\n");
                    }
                    for (Tally *tl : {&all, &byFormat[FormatName(p.format)], &byHeight[HeightBucket(p.digitHeight)]}) {
                        ++tl->plates;
                        tl->found += hit;
                    }
                    auto &cell = table[{FormatName(p.format), HeightBucket(p.digitHeight)}];
                    cell.first += hit;
                    ++cell.second;
                    placed.plates += near;
                    placed.found += near && hit;
                }
            }
        });
    }
    for (auto &t : pool) t.join();
    if (broken) return 1;
    const auto pct = [](const Tally &t) { return t.plates ? 100.0 * t.found / t.plates : 0.0; };
    PrintSettings(a);
    PrintTable("exact", table);
    for (const auto &[k, t] : byFormat) std::printf("format %-18s exact %6.2f %% (%d/%d)\n", k.c_str(), pct(t), t.found, t.plates);
    for (const auto &[k, t] : byHeight) std::printf("digits %-18s exact %6.2f %% (%d/%d)\n", k.c_str(), pct(t), t.found, t.plates);
    for (const auto &[k, n] : fieldErrors) std::printf("missed plates with %-26s %d\n", k.c_str(), n);
    if (a.framing) framing.Print();
    hangul.Print();
    std::printf("exact on plates the detector placed %.2f %% (%d/%d)\n", pct(placed), placed.found, placed.plates);
    std::printf("exact on the whole text, small plates too %.2f %% (%d/%d)\n", pct(fullText), fullText.found,
                fullText.plates);
    std::printf("exact %.2f %% (%d/%d)\n", pct(all), all.found, all.plates);
    std::printf("goal (exact >= 92 %%): %s\n", pct(all) >= 92.0 ? "met" : "NOT met");
    if (a.minExact >= 0 && pct(all) < a.minExact) {
        std::printf("below the required %.1f %%\n", a.minExact);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Args a;
    if (!Parse(argc, argv, &a)) {
        std::fprintf(stderr, "usage: plateeval [--images N] [--empty N] [--seed S] [--cascades DIR] [--minH H] [--maxH H]\n"
                             "                 [--draw A-B] [--set heldout|independent]\n"
                             "                 [--fonts heldout|train|all] [--threads T] [--digits 1] [--verbose 1 [--trace 1]]\n"
                             "                 [--save-missed DIR]\n"
                             "                 [--read 1 [--min-exact PCT] [--oracle 1] [--framing 1] [--drawn-boxes 1|2|3]\n"
                             "                  [--snap-boxes 1|2]]\n");
        return 2;
    }
    cv::setNumThreads(1);  // the images run on --threads threads of our own
    const std::string c2 = a.cascades + "/AdaB_Num2to0_v2_uint8.DAT", c1 = a.cascades + "/AdaB_Num1to0_uint8.DAT";
    {
        CLpDetector probe(c2.c_str(), c1.c_str());
        if (!probe.IsLoaded()) {
            std::fprintf(stderr, "plateeval: cascades missing or refused in %s\n", a.cascades.c_str());
            return 1;
        }
    }
    if (a.read || a.framing) return RunAccuracy(a);
    std::map<std::string, Tally> byFormat, byHeight;
    std::map<std::pair<std::string, std::string>, std::pair<int, int>> table;
    Tally all;
    int fpEmpty = 0, fpPlate = 0, digitFound = 0, digitTotal = 0, firstBoxes = 0;
    double heightSum = 0;
    DigitReach reach;
    std::mutex mu;
    std::atomic<int> next{0};
    const int total = a.images + a.empty;
    std::vector<std::thread> pool;
    for (int t = 0; t < a.threads; ++t) {
        pool.emplace_back([&] {
            CLpDetector det(c2.c_str(), c1.c_str());
            for (int i; (i = next++) < total;) {
                const bool empty = i >= a.images;
                const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
                SceneTruth truth;
                const cv::Mat copy = RenderScene(a, i, !empty, &truth);
                std::vector<tag_FRAMEnVecNUM> frames;
                std::vector<std::string> steps;
                if (a.trace && !truth.plates.empty()) TraceSteps(det, PlateBox(truth.plates[0]) - region.tl(), &steps);
                det.LPL_VecFRAMEnVecNUM(&copy, frames, win, a.minH, a.maxH);
                det.SetStepObserver(nullptr);
                std::vector<bool> matched(frames.size(), false);
                int df = 0, dt = 0, fb = 0;
                double hr = 0;
                DigitReach dr;
                if (a.digits && !truth.plates.empty())
                    CountDigits(det, copy, win, a, truth.plates[0], region.tl(), &df, &dt, &fb, &hr, dr);
                std::lock_guard<std::mutex> l(mu);
                reach.masked += dr.masked;
                reach.rejected += dr.rejected;
                digitFound += df;
                digitTotal += dt;
                firstBoxes += fb;
                heightSum += hr;
                for (const auto &p : truth.plates) {
                    const cv::Rect box = PlateBox(p) - region.tl();
                    bool hit = false;
                    for (size_t k = 0; k < frames.size(); ++k) {
                        if (frames[k].cv4pt.br.x == 0) continue;
                        const cv::Rect c = CLpDetector::RECTp2CvRect(&frames[k].rect);
                        if (IoU(c, box) >= 0.5) hit = matched[k] = true;
                    }
                    if (!hit && !a.saveMissed.empty())
                        cv::imwrite(a.saveMissed + "/missed-" + std::to_string(i) + ".png", copy);
                    if (!hit && a.verbose) {
                        std::printf("missed image %d %s h=%d plate=(%d,%d %dx%d):", i, FormatName(p.format), p.digitHeight,
                                    box.x, box.y, box.width, box.height);
                        for (const auto &f : frames) {
                            const cv::Rect c = CLpDetector::RECTp2CvRect(&f.rect);
                            if ((c & box).area() == 0 && !f.vecNum.empty() && !box.contains(cv::Point(f.vecNum[0].cx, f.vecNum[0].cy)))
                                continue;
                            std::printf(" [type %d, %zu digits, rect (%d,%d %dx%d) iou %.2f]", f.lpType, f.vecNum.size(), c.x, c.y,
                                        c.width, c.height, IoU(c, box));
                            for (const auto &d : f.vecNum) std::printf(" (%d,%d %dx%d c%d)", d.cx, d.cy, d.width, d.height, d.colorType);
                        }
                        std::printf("\n");
                        for (const auto &line : steps) std::printf("%s\n", line.c_str());
                    }
                    for (Tally *tl : {&all, &byFormat[FormatName(p.format)], &byHeight[HeightBucket(p.digitHeight)]}) {
                        ++tl->plates;
                        tl->found += hit;
                    }
                    auto &cell = table[{FormatName(p.format), HeightBucket(p.digitHeight)}];
                    cell.first += hit;
                    ++cell.second;
                }
                for (size_t k = 0; k < frames.size(); ++k) {
                    if (frames[k].cv4pt.br.x == 0 || matched[k]) continue;
                    (empty ? fpEmpty : fpPlate)++;
                    if (a.verbose) {
                        const cv::Rect c = CLpDetector::RECTp2CvRect(&frames[k].rect);
                        int onSigns = 0;  // a number on a road sign taken for a plate
                        for (const auto &d : truth.signDigits)
                            onSigns += c.contains((d - region.tl()).tl() + cv::Point(d.width / 2, d.height / 2));
                        std::printf("false positive image %d type %d, %zu digits, rect (%d,%d %dx%d), %d sign digits\n", i,
                                    frames[k].lpType, frames[k].vecNum.size(), c.x, c.y, c.width, c.height, onSigns);
                    }
                }
            }
        });
    }
    for (auto &t : pool) t.join();
    const auto pct = [](const Tally &t) { return t.plates ? 100.0 * t.found / t.plates : 0.0; };
    PrintSettings(a);
    PrintTable("recall", table);
    for (const auto &[k, t] : byFormat) std::printf("format %-18s recall %6.2f %% (%d/%d)\n", k.c_str(), pct(t), t.found, t.plates);
    for (const auto &[k, t] : byHeight) std::printf("digits %-18s recall %6.2f %% (%d/%d)\n", k.c_str(), pct(t), t.found, t.plates);
    if (a.digits)
        std::printf("first pass: %d of %d large digits boxed, %.1f boxes per plate frame, box %.2f x digit height\n",
                    digitFound, digitTotal, a.images ? double(firstBoxes) / a.images : 0.0,
                    digitFound ? heightSum / digitFound : 0.0);
    if (a.digits)
        std::printf("unboxed large digits no window fits: %d the edge mask hides, %d the first cascade refuses\n",
                    reach.masked, reach.rejected);
    const double fpe = a.empty ? double(fpEmpty) / a.empty : 0.0;
    std::printf("recall %.2f %% (%d/%d)\n", pct(all), all.found, all.plates);
    std::printf("false positives per empty frame %.3f (%d in %d); on plate frames %d\n", fpe, fpEmpty, a.empty, fpPlate);
    const bool met = pct(all) >= 95.0 && fpe <= 0.1;
    std::printf("goals (recall >= 95 %%, <= 0.1 per empty frame): %s\n", met ? "met" : "NOT met");
    return 0;
}
