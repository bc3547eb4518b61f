// mcttrain: trains a cascade of boosted look-up tables over MCT codes for
// single plate digits, on plates drawn by platerender, and writes it in the
// detector's cascade file format.
//
//   mcttrain --kind num2to0|num1to0 --out FILE [--seed S] [--threads T]
//            [--pos-images N] [--neg-images N] [--mine-images N] [--pos-cap N]
//            [--max-stages S] [--snapshots-from S] [--stage-hit H] [--stage-fpr F]
//            [--max-features N] [--digit-max H] [--window WxH] [--fonts train|wide|every] [--vary 0|1|2|3]
//            [--off-scale R] [--hard-from DIR[,DIR...] [--hard-images N] [--hard-repeat R]
//            [--hard-vary 0|1|2|3]] [--quick]
//
// --fonts wide draws the wider training families, --vary 1 varies each
// glyph (weight, proportions, turn, place), --vary 2 adds the plates' and
// scenes' variety (layout jitter, wear, blur, light, noise, JPEG loss) and
// --vary 3 gives that variety alone, each glyph as its font draws it. They
// hold for every scene the run draws (positives, negatives, mining), so the
// windows beside and between digits come from the same glyphs as the
// digits; empty scenes draw no plate glyphs, only the scenes' variety.
//
// --window WxH: the classified window (12x20 unless given); the detector
// reads it from the file.
//
// --off-scale R: a window around a digit but R times taller or shorter than
// it is a negative (num1to0 uses 1.25; num2to0 leaves such windows out).
//
// Windows come from the runtime scan (edge mask, pyramid, corner test) of an
// accept-all cascade, so training sees exactly what detection sees.
//
// --hard-from DIR (num2to0): a later round. The whole detector pass with
// the cascades of DIR runs on training empty scenes; the windows around the
// first-pass boxes of each plate it places there (all false positives) join
// the negatives of every stage, R times each. Several folders (earlier
// rounds, oldest first) pool their windows, each mined on scenes of its own.
// --hard-vary V draws those mining scenes with --vary V (the run's fonts),
// so a later round can learn the false positives of varied scenes while its
// positives stay as the run draws them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "LpDetector.h"
#include "MctAdaBoostDetection.h"
#include "PlateRender.h"

using namespace platerender;

namespace {

constexpr int kB = 512;

struct Params {
    std::string kind = "num2to0", out;
    unsigned seed = 20261217;
    int threads = 6;
    int posImages = 1400, negImages = 500, mineImages = 3000;
    int maxStages = 28;
    int maxFeatures = 100;  // features of a stage, reached in ten equal steps
    int snapshotsFrom = 0;  // also write OUT.sN after each stage N >= this (0: none)
    double stageHit = 0.998, stageFpr = 0.35;
    double posIoU = 0.72;  // a positive window sits tightly on its digit
    bool signNegatives = true;  // digits on signs are hard negatives (else left out)
    double offScaleUp = 1e9;  // windows this much taller or shorter than a digit are negatives
    size_t negPool = 160000, posCap = 40000;
    int minH = 16, maxH = 60;
    int digitMax = 54;  // tallest digit drawn in training scenes
    int winW = 12, winH = 20;  // the classified window
    GlyphChoice glyphs;  // training fonts as they are unless --fonts / --vary
    std::string hardFrom;  // cascades of the first round (empty: one round)
    bool hardVaried = false;   // --hard-vary given: mining scenes drawn with hardGlyphs
    GlyphChoice hardGlyphs;
    int hardImages = 3000, hardRepeat = 1;
    bool quick = false;
};

// Windows' MCT codes, row by row, one window after the other.
struct Pool {
    int w, h;
    std::vector<uint16_t> codes;
    explicit Pool(const Params &p) : Pool(p.winW, p.winH) {}
    Pool(int width, int height) : w(width), h(height) {}
    size_t cells() const { return size_t(w * h); }
    size_t size() const { return codes.size() / cells(); }
    const uint16_t *at(size_t i) const { return &codes[i * cells()]; }
    void add(const cv::Mat &c, int x, int y)
    {
        for (int r = 0; r < h; ++r) {
            const uint16_t *row = c.ptr<uint16_t>(y + r) + x;
            codes.insert(codes.end(), row, row + w);
        }
    }
    void append(const Pool &o) { codes.insert(codes.end(), o.codes.begin(), o.codes.end()); }
};

struct Feature {
    int pos;
    uint8_t lut[kB];
};

struct Stage {
    std::vector<Feature> feats;
    uint32_t thr = 0;
};

uint32_t StageSum(const Stage &s, const uint16_t *x)
{
    uint32_t sum = 0;
    for (const auto &f : s.feats) sum += f.lut[x[f.pos]];
    return sum;
}

bool Accepts(const std::vector<Stage> &cascade, const uint16_t *x)
{
    for (const auto &s : cascade)
        if (StageSum(s, x) > s.thr) return false;
    return true;
}

double IoU(const cv::Rect &a, const cv::Rect &b)
{
    const double i = (a & b).area();
    return i / (a.area() + b.area() - i);
}

// Box a digit of this height fills in the window: the ink centred.
cv::Rect DigitWindow(const Params &p, const cv::Rect &ink)
{
    const int w = ink.height * p.winW / p.winH;
    return cv::Rect(ink.x + ink.width / 2 - w / 2, ink.y, w, ink.height);
}

// Accept-all cascade (one feature of zero cost) so the runtime scan yields
// every window it would classify.
std::string AcceptAllFile(const Params &p)
{
    char path[] = "/tmp/mcttrain-acceptall-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    std::vector<uint32_t> head = {uint32_t(p.winW), uint32_t(p.winH), 1, kB, 1, 1};
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char *>(head.data()), long(head.size() * 4));
    std::vector<char> zeros(kB + 12, 0);
    o.write(zeros.data(), long(zeros.size()));
    return path;
}

struct Scene {
    cv::Mat grey;                   // prepared as detect prepares it
    std::vector<cv::Rect> digits;   // large digits (positives)
    std::vector<cv::Rect> small;    // small digits of two-row plates (left out)
    std::vector<cv::Rect> signs;    // digits on road signs (left out)
};

// One training scene: the pass window of a region copy (num2to0), or the
// neighbourhood of a plate as re-detection crops it (num1to0).
Scene MakeScene(const Params &p, unsigned seed, bool withPlate, cv::Mat *regionCopy = nullptr)
{
    Renderer r(p.glyphs, seed);
    RenderOptions o;
    o.frame = cv::Size(1920, 1080);
    o.digitMin = 18;
    o.digitMax = p.digitMax;
    o.plates = withPlate ? 1 : 0;
    const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
    o.placeIn = cv::Rect(region.x + win.x, region.y + win.y, win.width, win.height);
    SceneTruth t;
    const cv::Mat frame = r.Render(o, &t);
    if (regionCopy) *regionCopy = frame(region).clone();
    cv::Rect crop(region.x + win.x, region.y + win.y, win.width, win.height);
    if (p.kind == "num1to0") {
        std::mt19937 g(seed ^ 0x9e3779b9u);
        cv::Rect around;
        if (!t.plates.empty()) {
            for (const auto &c : t.plates[0].chars)
                if (c.large) around |= c.box;
        }
        if (around.empty()) {
            const int h = 18 + int(g() % 40);
            around = cv::Rect(crop.x + int(g() % unsigned(crop.width - 6 * h)), crop.y + int(g() % unsigned(crop.height - h)),
                              4 * h, h);
        }
        const int aw = std::max(4, around.height * 3 / 5);
        crop = cv::Rect(around.x - int(4.5 * aw), around.y - int(1.2 * around.height), around.width + 9 * aw,
                        int(around.height * 3.2));
        crop &= cv::Rect(0, 0, frame.cols, frame.rows);
    }
    Scene s;
    CMctAdaBoostDetection::PrepareGrey(frame(crop), s.grey);
    for (const auto &d : t.signDigits) s.signs.push_back(d - crop.tl());
    for (const auto &pl : t.plates) {
        for (const auto &c : pl.chars) {
            const bool digit = c.text.size() == 1 && c.text[0] >= '0' && c.text[0] <= '9';
            if (c.large)
                s.digits.push_back(c.box - crop.tl());
            else if (digit)
                s.small.push_back(c.box - crop.tl());
        }
    }
    return s;
}

// Scans a scene; positives are windows fitting a large digit, negatives
// windows that fit none (a window twice a digit's size is a negative). The
// small digits of two-row plates and digits on signs are digits too: windows
// on them are left out.
void Harvest(const Params &p, const CMctAdaBoostDetection &scan, const Scene &s, const std::vector<Stage> &cascade,
             double negKeep, std::mt19937 &g, Pool *pos, Pool *neg)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<uint16_t> x(size_t(p.winW * p.winH));
    scan.ScanWindows(s.grey, p.minH, p.maxH, [&](const cv::Mat &codes, int wx, int wy, const tag_RectScore &w) {
        const cv::Rect r(w.left, w.top, w.right - w.left, w.bottom - w.top);
        double best = 0, small = 0, scale = 1;
        for (const auto &d : s.digits) {
            const cv::Rect dw = DigitWindow(p, d);
            const double v = IoU(r, dw);
            if (v > best) {
                best = v;
                scale = double(r.height) / std::max(1, dw.height);
            }
        }
        for (const auto &o : s.small) small = std::max(small, IoU(r, DigitWindow(p, o)));
        double sign = 0;
        for (const auto &o : s.signs) sign = std::max(sign, IoU(r, DigitWindow(p, o)));
        if (!p.signNegatives) small = std::max(small, sign);
        if (pos && best >= p.posIoU) {
            pos->add(codes, wx, wy);
            return;
        }
        // A window around a digit but clearly taller or shorter than it
        // would box the digit at the wrong size: a negative, not a near miss.
        const bool offScale = scale >= p.offScaleUp || scale <= 1 / p.offScaleUp;
        if (!neg || (best >= 0.4 && !offScale) || small >= 0.5) return;
        // Windows on a plate (off-centre, two digits, a digit and its
        // neighbour row) are the hard negatives: keep far more of them.
        bool onPlate = sign >= 0.3;
        for (const auto &d : s.digits) onPlate = onPlate || (r & d).area() > 0;
        for (const auto &o : s.small) onPlate = onPlate || (r & o).area() > 0;
        if (u(g) >= (onPlate ? std::min(1.0, 20 * negKeep) : negKeep)) return;
        for (int rr = 0; rr < p.winH; ++rr)
            std::copy_n(codes.ptr<uint16_t>(wy + rr) + wx, p.winW, &x[size_t(rr * p.winW)]);
        if (Accepts(cascade, x.data())) neg->codes.insert(neg->codes.end(), x.begin(), x.end());
    });
}

// Runs work(k, thread) for k in [0, m) on the worker threads.
template <class Work>
void OnThreads(const Params &p, int m, Work work)
{
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < p.threads; ++t) {
        pool.emplace_back([&, t] {
            for (int k; (k = next++) < m;) work(k, t);
        });
    }
    for (auto &t : pool) t.join();
}

// Renders and harvests scenes [first, first + n) on the worker threads, in
// batches merged in scene order (the result does not depend on timing),
// until the negatives reach negTarget (when given).
void Collect(const Params &p, const CMctAdaBoostDetection &scan, unsigned first, int n, bool plates,
             const std::vector<Stage> &cascade, double negKeep, size_t negTarget, Pool *pos, Pool *neg)
{
    const int batch = 24;
    for (int b = 0; b < n; b += batch) {
        if (negTarget && neg && neg->size() >= negTarget) return;
        const int m = std::min(batch, n - b);
        std::vector<Pool> lp(static_cast<size_t>(m), Pool(p)), ln(static_cast<size_t>(m), Pool(p));
        OnThreads(p, m, [&](int k, int) {
            const int i = b + k;
            const unsigned seed = p.seed * 7919u + first + unsigned(i);
            std::mt19937 g(seed);
            const Scene s = MakeScene(p, seed, plates || (i % 2 == 1));
            Harvest(p, scan, s, cascade, negKeep, g, pos ? &lp[size_t(k)] : nullptr, neg ? &ln[size_t(k)] : nullptr);
        });
        for (int k = 0; k < m; ++k) {
            if (pos) pos->append(lp[size_t(k)]);
            if (neg) neg->append(ln[size_t(k)]);
        }
    }
}

// First-pass boxes (scene coordinates) of the plates the whole detector pass
// places on an empty scene: every one of those plates is a false positive.
std::vector<cv::Rect> FalsePositiveBoxes(const Params &p, CLpDetector &det, const cv::Mat &copy, int *placed)
{
    const cv::Rect win = WindowInRegion();
    std::vector<tag_FRAMEnVecNUM> frames;
    det.LPL_VecFRAMEnVecNUM(&copy, frames, win, p.minH, p.maxH);
    std::vector<cv::Rect> plates, out;
    for (const auto &f : frames) {
        if (f.cv4pt.br.x == 0) continue;
        const cv::Rect c = CLpDetector::RECTp2CvRect(&f.rect);
        plates.push_back(cv::Rect(c.x - c.width / 10, c.y - c.height / 10, c.width * 6 / 5, c.height * 6 / 5));
    }
    *placed = int(plates.size());
    if (plates.empty()) return out;
    std::vector<tag_RECT> rects;
    det.Detect_RectArray_ByAda20(copy, rects, win, p.minH, p.maxH);
    for (const auto &r : rects) {
        const cv::Rect b = CLpDetector::RECTp2CvRect(&r);
        const cv::Point c(b.x + b.width / 2, b.y + b.height / 2);
        for (const auto &pl : plates) {
            if (!pl.contains(c)) continue;
            out.push_back(b - win.tl());
            break;
        }
    }
    return out;
}

// Hard negatives of one earlier round: every scanned window lying on a
// first-pass box of a false positive that the cascades of dir leave on
// training empty scenes [first, first + hardImages) of their own seeds (never
// the held-out ones, which use other fonts and seeds).
bool MineHardFrom(const Params &run, const CMctAdaBoostDetection &scan, const std::string &dir, unsigned first, Pool *hard)
{
    Params p = run;
    if (run.hardVaried) p.glyphs = run.hardGlyphs;
    const std::string c2 = dir + "/AdaB_Num2to0_v2_uint8.DAT", c1 = dir + "/AdaB_Num1to0_uint8.DAT";
    std::vector<std::unique_ptr<CLpDetector>> dets;
    for (int t = 0; t < p.threads; ++t) {
        dets.push_back(std::make_unique<CLpDetector>(c2.c_str(), c1.c_str()));
        if (!dets.back()->IsLoaded()) return false;
    }
    const int batch = 24;
    int placed = 0;
    size_t boxes = 0, before = hard->size();
    for (int b = 0; b < p.hardImages; b += batch) {
        const int m = std::min(batch, p.hardImages - b);
        std::vector<Pool> ln(static_cast<size_t>(m), Pool(p));
        std::vector<int> np(static_cast<size_t>(m), 0);
        std::vector<size_t> nb(static_cast<size_t>(m), 0);
        OnThreads(p, m, [&](int k, int t) {
            const unsigned seed = p.seed * 7919u + 5000000u + first + unsigned(b + k);
            cv::Mat copy;
            const Scene s = MakeScene(p, seed, false, &copy);
            const std::vector<cv::Rect> fp = FalsePositiveBoxes(p, *dets[size_t(t)], copy, &np[size_t(k)]);
            nb[size_t(k)] = fp.size();
            if (fp.empty()) return;
            scan.ScanWindows(s.grey, p.minH, p.maxH, [&](const cv::Mat &codes, int wx, int wy, const tag_RectScore &w) {
                const cv::Rect r(w.left, w.top, w.right - w.left, w.bottom - w.top);
                for (const auto &f : fp) {
                    if (IoU(r, f) < 0.6) continue;
                    ln[size_t(k)].add(codes, wx, wy);
                    return;
                }
            });
        });
        for (int k = 0; k < m; ++k) {
            hard->append(ln[size_t(k)]);
            placed += np[size_t(k)];
            boxes += nb[size_t(k)];
        }
    }
    std::printf("hard negatives of %s: %d false positives on %d empty scenes, %zu first-pass boxes, %zu windows\n",
                dir.c_str(), placed, p.hardImages, boxes, hard->size() - before);
    return true;
}

// Hard negatives pooled over the earlier rounds named in --hard-from (a
// comma-separated list, oldest first): round k mines its own scenes, the
// k-th block of hardImages, so the first round's windows are those it gave
// the round after it and each later round adds false positives on new scenes.
bool MineHard(const Params &p, const CMctAdaBoostDetection &scan, Pool *hard)
{
    size_t start = 0;
    for (unsigned k = 0;; ++k) {
        const size_t end = std::min(p.hardFrom.find(',', start), p.hardFrom.size());
        const std::string dir = p.hardFrom.substr(start, end - start);
        if (dir.empty() || !MineHardFrom(p, scan, dir, k * unsigned(p.hardImages), hard)) {
            std::fprintf(stderr, "mcttrain: cascades missing or refused in %s\n", dir.c_str());
            return false;
        }
        if (end == p.hardFrom.size()) return true;
        start = end + 1;
    }
}

// Real AdaBoost step: the position whose look-up table best splits the
// weighted samples.
Feature BestFeature(const Params &p, const Pool &pos, const Pool &neg, const std::vector<double> &wp,
                    const std::vector<double> &wn, std::vector<double> *h)
{
    const int cells = p.winW * p.winH;
    std::vector<double> z(size_t(cells), 1e30);
    std::atomic<int> next{0};
    std::vector<std::thread> th;
    for (int t = 0; t < p.threads; ++t) {
        th.emplace_back([&] {
            for (int q; (q = next++) < cells;) {
                std::vector<double> a(kB, 0), b(kB, 0);
                for (size_t i = 0; i < pos.size(); ++i) a[pos.at(i)[q]] += wp[i];
                for (size_t i = 0; i < neg.size(); ++i) b[neg.at(i)[q]] += wn[i];
                double s = 0;
                for (int c = 0; c < kB; ++c) s += std::sqrt(a[size_t(c)] * b[size_t(c)]);
                z[size_t(q)] = s;
            }
        });
    }
    for (auto &t : th) t.join();
    Feature f;
    f.pos = int(std::min_element(z.begin(), z.end()) - z.begin());
    std::vector<double> a(kB, 0), b(kB, 0);
    for (size_t i = 0; i < pos.size(); ++i) a[pos.at(i)[f.pos]] += wp[i];
    for (size_t i = 0; i < neg.size(); ++i) b[neg.at(i)[f.pos]] += wn[i];
    h->assign(kB, 0);
    const double eps = 1.0 / double(pos.size() + neg.size());
    for (int c = 0; c < kB; ++c) {
        const double v = std::clamp(0.5 * std::log((a[size_t(c)] + eps) / (b[size_t(c)] + eps)), -2.0, 2.0);
        (*h)[size_t(c)] = v;
        // Low cost for object-like codes: the detector rejects high sums.
        f.lut[c] = uint8_t(std::lround((2.0 - v) * 255.0 / 4.0));
    }
    return f;
}

// Threshold keeping the target share of positives; returns the share of
// negatives it still accepts.
double SetThreshold(const Params &p, Stage &s, const Pool &pos, const Pool &neg)
{
    std::vector<uint32_t> ps(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) ps[i] = StageSum(s, pos.at(i));
    std::sort(ps.begin(), ps.end());
    const size_t k = std::min(ps.size() - 1, size_t(std::ceil(p.stageHit * double(ps.size()))) - 1);
    s.thr = ps[k];
    size_t acc = 0;
    for (size_t i = 0; i < neg.size(); ++i) acc += StageSum(s, neg.at(i)) <= s.thr;
    return double(acc) / double(neg.size());
}

Stage TrainStage(const Params &p, int index, const Pool &pos, const Pool &neg)
{
    std::vector<double> wp(pos.size(), 0.5 / double(pos.size())), wn(neg.size(), 0.5 / double(neg.size()));
    Stage s;
    const int step = std::max(1, p.maxFeatures / 10);
    const int maxFeats = std::min(step * (index + 1), p.maxFeatures);
    double fpr = 1;
    while (int(s.feats.size()) < maxFeats) {
        std::vector<double> h;
        s.feats.push_back(BestFeature(p, pos, neg, wp, wn, &h));
        const int q = s.feats.back().pos;
        double sum = 0;
        for (size_t i = 0; i < pos.size(); ++i) sum += wp[i] *= std::exp(-h[pos.at(i)[q]]);
        for (size_t i = 0; i < neg.size(); ++i) sum += wn[i] *= std::exp(h[neg.at(i)[q]]);
        for (auto &w : wp) w /= sum;
        for (auto &w : wn) w /= sum;
        fpr = SetThreshold(p, s, pos, neg);
        if (fpr <= p.stageFpr && s.feats.size() >= 2) break;
    }
    std::printf("stage %d: %zu features, threshold %u, negatives kept %.3f\n", index, s.feats.size(), s.thr, fpr);
    std::fflush(stdout);
    return s;
}

template <class Pred>
void Filter(Pool &pool, Pred keep)
{
    Pool out(pool.w, pool.h);
    for (size_t i = 0; i < pool.size(); ++i)
        if (keep(pool.at(i))) out.codes.insert(out.codes.end(), pool.at(i), pool.at(i) + pool.cells());
    pool = std::move(out);
}

bool Write(const Params &p, const std::string &path, const std::vector<Stage> &cascade)
{
    std::vector<uint8_t> b;
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    uint32_t F = 0;
    for (const auto &s : cascade) F += uint32_t(s.feats.size());
    for (uint32_t v : {uint32_t(p.winW), uint32_t(p.winH), uint32_t(cascade.size()), uint32_t(kB), F}) u32(v);
    for (const auto &s : cascade) u32(uint32_t(s.feats.size()));
    for (const auto &s : cascade)
        for (const auto &f : s.feats) b.insert(b.end(), f.lut, f.lut + kB);
    for (const auto &s : cascade)
        for (const auto &f : s.feats) u32(uint32_t(f.pos % p.winW));
    for (const auto &s : cascade)
        for (const auto &f : s.feats) u32(uint32_t(f.pos / p.winW));
    for (const auto &s : cascade) u32(s.thr);
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char *>(b.data()), long(b.size()));
    return bool(o);
}

bool ParseArgs(int argc, char **argv, Params *p)
{
    double hit = 0, fpr = 0;  // stage targets given on the command line win over the kind's
    double offScale = 0;
    std::string hardVary;
    bool stagesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        if (k == "--quick") { p->quick = true; continue; }
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (ParseGlyphOption(k, v, false, &p->glyphs)) continue;
        if (k == "--kind") p->kind = v;
        else if (k == "--out") p->out = v;
        else if (k == "--seed") p->seed = unsigned(std::strtoul(v.c_str(), nullptr, 10));
        else if (k == "--threads") p->threads = std::max(1, std::atoi(v.c_str()));
        else if (k == "--pos-images") p->posImages = std::atoi(v.c_str());
        else if (k == "--neg-images") p->negImages = std::atoi(v.c_str());
        else if (k == "--mine-images") p->mineImages = std::atoi(v.c_str());
        else if (k == "--pos-cap") p->posCap = size_t(std::max(100, std::atoi(v.c_str())));
        else if (k == "--max-stages") p->maxStages = std::atoi(v.c_str()), stagesGiven = true;
        else if (k == "--snapshots-from") p->snapshotsFrom = std::atoi(v.c_str());
        else if (k == "--hard-from") p->hardFrom = v;
        else if (k == "--hard-images") p->hardImages = std::max(1, std::atoi(v.c_str()));
        else if (k == "--hard-repeat") p->hardRepeat = std::max(1, std::atoi(v.c_str()));
        else if (k == "--hard-vary") hardVary = v;
        else if (k == "--digit-max") p->digitMax = std::clamp(std::atoi(v.c_str()), 19, 200);
        else if (k == "--window") {
            char rest = 0;
            if (std::sscanf(v.c_str(), "%dx%d%c", &p->winW, &p->winH, &rest) != 2 || p->winW < 4 || p->winH < 4 ||
                p->winW > 64 || p->winH > 64)
                return false;
        }
        else if (k == "--max-features") p->maxFeatures = std::max(2, std::atoi(v.c_str()));
        else if (k == "--stage-hit") hit = std::atof(v.c_str());
        else if (k == "--stage-fpr") fpr = std::atof(v.c_str());
        else if (k == "--off-scale") offScale = std::atof(v.c_str());
        else return false;
    }
    if (!hardVary.empty()) {
        p->hardGlyphs.fonts = p->glyphs.fonts;
        if (!ParseGlyphOption("--vary", hardVary, false, &p->hardGlyphs)) return false;
        p->hardVaried = true;
    }
    if (p->kind == "num1to0") {
        // Sensitive: it only looks near candidates, so it may accept more.
        p->stageHit = 0.998;
        p->stageFpr = 0.3;
        // Its boxes replace the first pass's: they must fit the digit's height.
        p->offScaleUp = 1.25;
        p->signNegatives = false;
        if (!stagesGiven) p->maxStages = 14;
    }
    if (hit > 0) p->stageHit = std::min(hit, 0.99999);
    if (fpr > 0) p->stageFpr = fpr;
    if (offScale > 1) p->offScaleUp = offScale;
    if (p->quick) {
        p->posImages = std::min(p->posImages, 60);
        p->negImages = std::min(p->negImages, 30);
        p->mineImages = 60;
        p->maxStages = std::min(p->maxStages, 3);
        p->negPool = 20000;
        p->hardImages = std::min(p->hardImages, 24);
    }
    return !p->out.empty() && (p->kind == "num2to0" || p->kind == "num1to0");
}

}  // namespace

int main(int argc, char **argv)
{
    Params p;
    if (!ParseArgs(argc, argv, &p)) {
        std::fprintf(stderr, "usage: mcttrain --kind num2to0|num1to0 --out FILE [--seed S] [--threads T]\n"
                             "                [--pos-images N] [--neg-images N] [--mine-images N] [--pos-cap N]\n"
                             "                [--max-stages S] [--snapshots-from S] [--stage-hit H] [--stage-fpr F]\n"
                             "                [--max-features N] [--digit-max H] [--window WxH] [--fonts train|wide|every] [--vary 0|1|2|3]\n"
                             "                [--off-scale R] [--hard-from DIR[,DIR...] [--hard-images N] [--hard-repeat R]\n"
                             "                [--hard-vary 0|1|2|3]] [--quick]\n");
        return 2;
    }
    const std::string acceptAll = AcceptAllFile(p);
    CMctAdaBoostDetection scan;
    const bool ok = scan.init(acceptAll.c_str()) == 1;
    std::remove(acceptAll.c_str());
    if (!ok) {
        std::fprintf(stderr, "mcttrain: cannot set up the scan\n");
        return 1;
    }
    scan.setSteps(1, p.kind == "num2to0" ? 3 : 2);
    std::vector<Stage> cascade;
    Pool pos(p), neg(p);
    Collect(p, scan, 0, p.posImages, true, cascade, 0.0, 0, &pos, nullptr);
    if (pos.size() > p.posCap) {  // an even sample over all scenes
        Pool kept(p);
        const double stride = double(pos.size()) / double(p.posCap);
        for (size_t i = 0; i < p.posCap; ++i) {
            const uint16_t *x = pos.at(size_t(double(i) * stride));
            kept.codes.insert(kept.codes.end(), x, x + kept.cells());
        }
        pos = std::move(kept);
    }
    const double keep = p.kind == "num2to0" ? 0.02 : 0.1;
    Collect(p, scan, 1000000, p.negImages, false, cascade, keep, p.negPool, nullptr, &neg);
    if (!p.hardFrom.empty()) {
        Pool hard(p);
        if (!MineHard(p, scan, &hard)) return 1;
        for (int r = 0; r < p.hardRepeat; ++r) neg.append(hard);
    }
    std::printf("%s: %zu positives, %zu negatives\n", p.kind.c_str(), pos.size(), neg.size());
    unsigned mined = 2000000;
    for (int s = 0; s < p.maxStages; ++s) {
        if (neg.size() < p.negPool / 4) {
            Collect(p, scan, mined, p.mineImages, false, cascade, keep * 4, p.negPool, nullptr, &neg);
            mined += unsigned(p.mineImages);
            std::printf("mined: %zu negatives\n", neg.size());
        }
        if (neg.size() < 200 || pos.size() < 100) break;
        cascade.push_back(TrainStage(p, s, pos, neg));
        const Stage &st = cascade.back();
        Filter(pos, [&](const uint16_t *x) { return StageSum(st, x) <= st.thr; });
        Filter(neg, [&](const uint16_t *x) { return StageSum(st, x) <= st.thr; });
        // Shorter cascades of one run, to weigh stages against recall.
        if (p.snapshotsFrom > 0 && int(cascade.size()) >= p.snapshotsFrom)
            Write(p, p.out + ".s" + std::to_string(cascade.size()), cascade);
    }
    if (cascade.empty() || !Write(p, p.out, cascade)) {
        std::fprintf(stderr, "mcttrain: nothing trained or cannot write %s\n", p.out.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu stages\n", p.out.c_str(), cascade.size());
    return 0;
}
