// anprtrain: trains the plate reader's eight LIBLINEAR models on plates
// drawn by platerender, cutting every sample with the reader's own code.
//
//   anprtrain --out DIR [--plates N] [--seed S] [--threads T] [--C C] [--C-shapes C]
//             [--cascades DIR] [--models NAME,NAME...] [--old-rows N] [--region-rows N] [--class-rows N]
//             [--fonts train|wide|every] [--vary 1|2|3] [--partial-unknown IOU [--partial-max IOU]] [--new-only 1]
//             [--digit-cover S] [--search-rows 1] [--search-like 1] [--cross-unknown N]
//             [--struct-weight W]
//   anprtrain --test DIR [--fonts heldout|train] [--plates N] [--seed S] ...
//
// --partial-unknown IOU: where a syllable cut reaches IOU with the true
// syllable, the other cuts on a part of it (IoU above 0.2) are taught
// unknown ("1" is 0.7); with --partial-max M only those below M, the cuts
// between M and 0.5 (nearly the whole syllable) left out. --new-only 1
// cuts only the six-digit plates, each exactly as a full run does (for the
// six-digit syllable model alone).
// --digit-cover S: a search candidate on a large digit is taught as that
// digit only when it spans at least S of the digit's height (0 by
// default); one that cuts the digit's top or bottom off is left out, so
// that the digit models read a whole digit surer than a part of it and the
// search keeps the tight boxes the small parts are placed from.
// --search-rows 1 also cuts the syllable, class number and region windows
// from the digit row the reader's own search picks on the plate (with the
// models in --cascades DIR), when that row lies on the true digits: the
// search's boxes are not the drawn ones, and the small parts are placed
// from them.
// --search-like 1: the shifted digit rows the small parts are cut from
// are first made as the reader's search finds them (lower and shorter
// than the drawn boxes), each from its own draws.
// --cross-unknown N: green plates' syllable area of the other green type
// (above the digits on a region plate, left of them on a plate without
// one) is cut from the first N digit rows as well, every cut unknown. The
// reader tells the two types apart by which area reads surer.
// --struct-weight W: each digit row costs W times a non-row in the two
// structure models (1 by default). The models have no bias term, so the
// weight is what moves their boundary. A true row refused loses the
// plate, while a wrong row accepted must still outscore the true one on
// twice its probability plus the digits' margins.
// --fonts wide adds the wider training families (FontSet::TrainWide), --fonts
// every also every other Korean face Debian ships (but the held-out family
// and the independent face); --vary 2 adds the plates' and scenes' variety
// (layout jitter, bolt heads, dirt, shadows, turn, blur, light, noise,
// JPEG loss) to the glyphs' of --vary 1, and --vary 3 gives it alone. --vary 1
// varies each glyph's weight, proportions, turn and place.
//
// --test cuts the samples the same way from held-out plates (scene seeds
// seed * 7 + i, 900001 by default as in plateeval; held-out fonts unless
// --fonts train) and reports how the models in DIR classify them, by
// where the samples were cut; nothing is trained.
// --C-shapes takes a comma-separated list: with more than one value each
// syllable and region model is trained once per value into DIR/C<value>/.
// --models trains only the named models (file names without
// ".linear.model"); samples of the others are still cut but not trained.
// --old-rows, --region-rows and --class-rows: digit rows (the true one, then shifted
// copies) from which the syllables of four-digit plates, the region
// windows and the class numbers are cut (4, 3 and 2 by default; unknown
// class-number boxes come from the first two rows only).
//
// Each plate is rendered in a road scene (training fonts only), found by the
// detector (or, when the detector misses it, placed from its true corners),
// rectified as a recognition pass does, and cut into digit, syllable, region
// and structure samples. Scene seeds stay below the held-out ones.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <linear.h>
#include <opencv2/imgproc.hpp>

#include "ANPRFeature.h"
#include "ANPRKor.h"
#include "CharRecognizer.h"
#include "Feature.h"
#include "PlateRender.h"

using namespace platerender;

namespace {

struct Args {
    std::string out, cascades = "./data";
    int plates = 3000, threads = 4;
    unsigned seed = 31001;
    double C = 1.0;
    std::vector<double> Cshapes;  // syllable and region models; C when none given
    std::string models;  // comma-separated file names; empty: all eight
    int oldRows = 4, regionRows = 3;
    int classRows = 2;  // digit rows the class numbers are cut from (unknowns from the first two)
    GlyphChoice glyphs;  // --fonts train|wide (heldout only with --test, its default) and --vary
    double partialUnknown = 0;  // a whole cut's IoU from which the other parts are unknown; 0: off
    double partialMax = 1;      // parts at or above this IoU are left out rather than unknown
    bool newOnly = false;       // only the new (six-digit) plates: their samples as in a full run
    bool searchRows = false;    // also cut the small parts from the row the reader's search picks
    bool searchLike = false;    // shifted rows shaped as the search's rows
    int crossUnknown = 0;       // digit rows the other green type's syllable area is cut from
    double structWeight = 1.0;  // cost of a digit row in the structure models, against a non-row
    double digitCover = 0;      // share of a large digit's height a search candidate must span to be that digit
    std::string test;  // models to measure on held-out samples instead of training
};

// Where a digit sample was cut: the true large digits, the plate search's
// candidate boxes, the class number's true boxes, its candidate boxes.
enum Source { FROM_DIGITS, FROM_SEARCH, FROM_CLASS, FROM_CLASS_SEARCH, SOURCES };
const char *const kSourceNames[SOURCES] = {"large digits", "search candidates", "class number", "class candidates"};

// One sample: label, features in LIBLINEAR's sparse form (single
// precision values, ascending indices, ended by index -1) and where it was
// cut. Samples are kept in the form training reads, so a large set is never
// held twice.
struct Row {
    int label;
    std::vector<feature_node> x;
    int from = FROM_DIGITS;
};

// One training set; `keep`: its samples are held (a chosen model).
struct Set {
    const char *file;
    int classes, features;
    std::vector<Row> rows;
    bool keep = true;
};

enum { NUM6, NUM4, KOR6, KOR4, REGION, NEWREGION, STRUCT4, STRUCT6, SETS };

bool Chosen(const Args &a, const char *file)
{
    if (a.models.empty()) return true;
    const std::string list = "," + a.models + ",";
    return list.find("," + std::string(file) + ",") != std::string::npos;
}

void InitSets(std::vector<Set> &s, const Args &a)
{
    s = {{"Kor_Numeric_six_with_unknown", 11, 200, {}}, {"Kor_Numeric_four_with_unknown", 11, 200, {}},
         {"Kor_Char_six", 42, 392, {}},                  {"Kor_Char_four", 40, 392, {}},
         {"Region", 18, 1600, {}},                       {"NewRegion", 18, 1600, {}},
         {"KorPlateStructure_four", 2, 9, {}},           {"KorPlateStructure_six", 2, 13, {}}};
    for (Set &x : s) x.keep = Chosen(a, x.file);
}

// A sample from an extractor's output: values rounded to float, zeros and
// indices past n dropped, exactly n + 1 nodes or fewer allocated.
Row MakeRow(int label, const feature_node *f, int n, int from = FROM_DIGITS)
{
    std::vector<float> d(size_t(n), 0.0f);
    for (; f->index != -1; ++f)
        if (f->index >= 1 && f->index <= n) d[size_t(f->index - 1)] = float(f->value);
    Row r{label, {}, from};
    r.x.reserve(size_t(std::count_if(d.begin(), d.end(), [](float v) { return v != 0.0f; })) + 1);
    for (int k = 0; k < n; ++k)
        if (d[size_t(k)] != 0.0f) r.x.push_back({k + 1, d[size_t(k)]});
    r.x.push_back({-1, 0.0});
    return r;
}

// The order of the samples' dense vectors compared element by element
// (absent features are zero): label first, then features.
bool RowLess(const Row &a, const Row &b)
{
    if (a.label != b.label) return a.label < b.label;
    const feature_node *p = a.x.data(), *q = b.x.data();
    while (p->index != -1 || q->index != -1) {
        const int i = p->index == -1 ? INT_MAX : p->index, j = q->index == -1 ? INT_MAX : q->index;
        const double u = i <= j ? p->value : 0.0, v = j <= i ? q->value : 0.0;
        if (u != v) return u < v;
        if (i <= j) ++p;
        if (j <= i) ++q;
    }
    return false;
}

double IoU(const cv::Rect &a, const cv::Rect &b)
{
    const double i = (a & b).area();
    return i > 0 ? i / (a.area() + b.area() - i) : 0.0;
}

int IndexOf(const char *const *table, int n, const std::string &s)
{
    for (int i = 0; i < n; ++i)
        if (s == table[i]) return i;
    return -1;
}

// How the reader's choice among the cuts of one syllable area goes on the
// true digit row (--test): the surest cut not called unknown wins, as in
// RecognizeSmallChar (its look-alike swaps left out). A wrong reading is
// told apart by what the cut holding the whole syllable (IoU >= 0.5) read.
struct SyllableTally {
    const model *models[2] = {nullptr, nullptr};  // four, six
    int reads = 0, right = 0;
    int none = 0;          // every cut called unknown
    int noWhole = 0;       // no cut holds the syllable
    int wholeUnknown = 0;  // the whole cut called unknown, another cut won
    int wholeWrong = 0;    // the whole cut itself read as another syllable
    int partWon = 0;       // the whole cut read right, another cut surer
    int nearTie = 0;       // wrong, the whole cut's unknown and true syllable within 0.1
    std::map<std::pair<int, int>, int> confusions[2];

    void Add(const SyllableTally &o)
    {
        reads += o.reads, right += o.right, none += o.none, noWhole += o.noWhole;
        wholeUnknown += o.wholeUnknown, wholeWrong += o.wholeWrong, partWon += o.partWon, nearTie += o.nearTie;
        for (int k = 0; k < 2; ++k)
            for (const auto &[c, n] : o.confusions[k]) confusions[k][c] += n;
    }
};

// Samples of one plate, added to thread-local sets.
class Cutter {
public:
    // extra: the draws of the class-number rows past the first two, kept
    // apart so that adding rows leaves every other sample as it was.
    // reader: the recogniser whose digit search gives the extra row of
    // --search-rows (null: none).
    Cutter(CCharRecognizer &cr, std::vector<Set> &sets, std::mt19937 &rng, std::mt19937 &extra, const Args &a,
           SyllableTally *tally = nullptr, CANPRKor *reader = nullptr, unsigned likeSeed = 0)
        : cr_(cr), sets_(sets), rng_(rng), extra_(extra), like_(likeSeed), a_(a), tally_(tally), reader_(reader)
    {
    }

    void Plate(const cv::Mat &plate400, const cv::Mat &transform, const cv::Mat &boxes, const PlateTruth &p)
    {
        const cv::Mat work = CANPRKor::WorkingPlate(plate400);
        cv::Mat slots[5];
        CANPRKor kor;  // only its model-free steps are used
        kor.RecognizeColor(work, slots);
        // Truth boxes in working-plate coordinates.
        std::vector<cv::Rect> large, small;
        std::vector<std::string> smallText;
        for (const CharTruth &c : p.chars) {
            const cv::Rect r = Map(transform, c.box);
            if (c.large)
                large.push_back(r);
            else
                small.push_back(r), smallText.push_back(c.text);
        }
        if (large.size() != 4 && large.size() != 6) return;
        std::sort(large.begin(), large.end(), RectCompare);
        const bool isNew = p.format == Format::New;
        const bool white = isNew || p.format == Format::OldWhite;
        std::vector<char> digits;
        for (const CharTruth &c : p.chars)
            if (c.large) digits.push_back(c.text[0]);
        if (reader_) searched_ = SearchedRow(plate400, boxes, large);
        Digits(work, slots[1], large, digits, isNew, white);
        Candidates(work, slots, boxes, large, digits, small, smallText, isNew, white);
        Syllables(work, large, small, smallText, p);
        Regions(work, large, small, smallText, p);
        Structure(slots, boxes, large);
    }

private:
    static cv::Rect Map(const cv::Mat &H, const cv::Rect &r)
    {
        std::vector<cv::Point2f> in = {cv::Point2f(float(r.x), float(r.y)), cv::Point2f(float(r.br().x), float(r.y)),
                                       cv::Point2f(float(r.br().x), float(r.br().y)),
                                       cv::Point2f(float(r.x), float(r.br().y))},
                                 out;
        cv::perspectiveTransform(in, out, H);
        for (auto &q : out) q *= 0.5f;
        const cv::Rect b = cv::boundingRect(out);
        return cv::Rect(b.x, b.y, std::max(1, b.width - 1), std::max(1, b.height - 1));
    }

    // Samples of models not chosen are neither extracted nor held; every
    // random draw is still made, so the chosen ones are those of a full run.
    bool Kept(int set) const { return sets_[size_t(set)].keep; }
    void Add(int set, int label, const feature_node *f, int from = FROM_DIGITS)
    {
        Set &s = sets_[size_t(set)];
        if (s.keep) s.rows.push_back(MakeRow(label, f, s.features, from));
    }

    cv::Rect Jitter(cv::Rect r, int amount) { return Jitter(r, amount, rng_); }

    // A shifted copy of the drawn digit row, each box a pixel or two off.
    // With --search-like the whole row is first made as the search finds
    // it: its boxes hug the binarised strokes, so they stand a little lower
    // and shorter than the drawn ones (over training plates the search's
    // row top lies 0 to 0.07 of the height lower, its height 0.85 to 0.97).
    std::vector<cv::Rect> Shifted(const std::vector<cv::Rect> &large, std::mt19937 &g)
    {
        std::vector<cv::Rect> row(large);
        if (a_.searchLike) {
            std::uniform_real_distribution<double> down(-0.01, 0.07), scale(0.85, 0.97);
            const double dy = down(like_), s = scale(like_);
            for (cv::Rect &r : row) {
                r.y += int(std::lround(dy * r.height));
                r.height = std::max(4, int(std::lround(s * r.height)));
            }
        }
        for (cv::Rect &r : row) r = Jitter(r, 2, g);
        return row;
    }
    static cv::Rect Jitter(cv::Rect r, int amount, std::mt19937 &g)
    {
        std::uniform_int_distribution<int> d(-amount, amount);
        r.x += d(g), r.y += d(g);
        r.width = std::max(2, r.width + d(g));
        r.height = std::max(4, r.height + d(g));
        return r;
    }

    // The row the reader's search picks on the plate, when each of its boxes
    // lies on the true digit in its place; empty otherwise.
    std::vector<cv::Rect> SearchedRow(const cv::Mat &plate400, const cv::Mat &boxes, const std::vector<cv::Rect> &large)
    {
        ReadTrace t;
        _ANPR_RESULT res{};
        reader_->trace = &t;
        reader_->RecognizePlate(plate400, 0, false, INT_MAX, boxes, res);
        reader_->trace = nullptr;
        if (t.row.size() != large.size()) return {};
        for (size_t k = 0; k < large.size(); ++k)
            if (IoU(t.row[k], large[k]) < 0.3) return {};
        return t.row;
    }

    // The true digit row as the plate search meets it: for each digit one of
    // the candidate boxes on it (IoU >= 0.5); empty when a digit has none.
    static std::vector<cv::Rect> SearchRow(const std::vector<cv::Rect> &cand, const std::vector<cv::Rect> &large,
                                           std::mt19937 &g)
    {
        std::vector<cv::Rect> row;
        for (const cv::Rect &l : large) {
            std::vector<cv::Rect> on;
            for (const cv::Rect &c : cand)
                if (IoU(c, l) >= 0.5) on.push_back(c);
            if (on.empty()) return {};
            row.push_back(on[std::uniform_int_distribution<size_t>(0, on.size() - 1)(g)]);
        }
        return row;
    }

    void AddDigit(int set, const cv::Mat &work, const cv::Mat *bin2, int type, const cv::Rect &box, bool niblack,
                  float hscale, int label, int from)
    {
        if (!Kept(set)) return;
        feature_node f[201];
        for (const cv::Mat &cut : CCharRecognizer::DigitCuts(work, bin2, type, box, niblack)) {
            cr_.DigitFeature(cut, box.size(), hscale, f);
            Add(set, label, f, from);
        }
    }

    // One box on a large digit (or an unknown one) as each reading of the
    // plate's kind cuts it.
    void AddDigitCuts(const cv::Mat &work, const cv::Mat &bin1, const cv::Rect &box, int label, bool isNew, bool white,
                      int from)
    {
        if (isNew) {
            AddDigit(NUM6, work, &bin1, PLATE_NEW_LONG, box, false, 0.85f, label, from);
            return;
        }
        AddDigit(NUM4, work, &bin1, white ? PLATE_OLD_WHITE : PLATE_OLD, box, false, 1.0f, label, from);
        if (!white) return;
        AddDigit(NUM6, work, &bin1, PLATE_OLD_WHITE_FONT2, box, false, 1.8f, label, from);
        // Dark digits are grouped as a six-digit plate's before the reader
        // falls back to four: a white plate's digit read unsure there loses
        // its whole group.
        AddDigit(NUM6, work, &bin1, PLATE_NEW_LONG, box, false, 0.85f, label, from);
    }

    void Digits(const cv::Mat &work, const cv::Mat &bin1, const std::vector<cv::Rect> &large,
                const std::vector<char> &digits, bool isNew, bool white)
    {
        // Truth characters are in reading order; large boxes were sorted by x,
        // which is the same order for the one row of large digits.
        for (size_t k = 0; k < large.size() && k < digits.size(); ++k) {
            const int label = digits[k] - '0';
            for (int j = 0; j < 2; ++j)
                AddDigitCuts(work, bin1, j ? Jitter(large[k], 2) : large[k], label, isNew, white, FROM_DIGITS);
        }
    }

    // The share of digit d's height that box b spans.
    static double Cover(const cv::Rect &b, const cv::Rect &d)
    {
        return double(std::min(b.br().y, d.br().y) - std::max(b.y, d.y)) / std::max(1, d.height);
    }

    // The candidates the reader itself reads: a box on a large digit is that
    // digit, one clear of every large digit is unknown. A box on a class-number
    // digit is left out: the same model reads that digit in the class number,
    // and calling it unknown here taught it to doubt small digits.
    void Candidates(const cv::Mat &work, const cv::Mat slots[5], const cv::Mat &boxes,
                    const std::vector<cv::Rect> &large, const std::vector<char> &digits,
                    const std::vector<cv::Rect> &small, const std::vector<std::string> &smallText, bool isNew,
                    bool white)
    {
        int unknowns = 0;
        for (const _CrRect &c : CANPRKor::BlobCandidates(slots, boxes)) {
            double best = 0;
            int k = -1;
            for (size_t i = 0; i < large.size(); ++i)
                if (IoU(c.rect, large[i]) > best) best = IoU(c.rect, large[i]), k = int(i);
            bool onSmallDigit = false;
            for (size_t i = 0; i < small.size(); ++i)
                onSmallDigit |= smallText[i].size() == 1 && (c.rect & small[i]).area() >= 0.5 * small[i].area();
            int label;
            if (best >= 0.5 && k < int(digits.size()) && Cover(c.rect, large[k]) >= a_.digitCover)
                label = digits[k] - '0';
            else if (best < 0.1 && !onSmallDigit && unknowns < 4)
                label = 10, ++unknowns;
            else
                continue;
            AddDigitCuts(work, slots[1], c.rect, label, isNew, white, FROM_SEARCH);
        }
    }

    // Class-number digits as RecognizeSmallNumber reads them: cut from its
    // search area scaled to 100 pixels wide, on the true boxes and on the
    // candidate boxes it finds there (one clear of every digit is unknown).
    void SmallNumber(const cv::Mat &work, const std::vector<cv::Rect> &large, const std::vector<cv::Rect> &small,
                     const std::vector<std::string> &text, int type, bool withUnknowns)
    {
        const int set = type == PLATE_OLD_WHITE_FONT2 ? NUM6 : NUM4;
        CANPRKor::SmallNumberPlace pl;
        if (!CANPRKor::SmallNumberArea(work, large.data(), type, &pl)) return;
        std::vector<cv::Rect> truth;
        std::vector<int> labels;
        for (size_t i = 0; i < small.size(); ++i) {
            if (text[i].size() != 1) continue;
            const cv::Rect &r = small[i];
            truth.push_back(cv::Rect(int((r.x - pl.where.x) / pl.s), int((r.y - pl.where.y) / pl.s),
                                     std::max(2, int(r.width / pl.s)), std::max(4, int(r.height / pl.s))));
            labels.push_back(text[i][0] - '0');
        }
        for (size_t i = 0; i < truth.size(); ++i)
            for (int j = 0; j < 2; ++j)
                AddDigit(set, pl.area, nullptr, type, j ? Jitter(truth[i], 3) : truth[i], true, 1.8f, labels[i], FROM_CLASS);
        int unknowns = 0;
        for (const cv::Rect &c : CANPRKor::SmallNumberCandidates(pl, type)) {
            double best = 0;
            int k = -1;
            for (size_t i = 0; i < truth.size(); ++i)
                if (IoU(c, truth[i]) > best) best = IoU(c, truth[i]), k = int(i);
            if (best >= 0.5)
                AddDigit(set, pl.area, nullptr, type, c, true, 1.8f, labels[k], FROM_CLASS_SEARCH);
            else if (best < 0.1 && withUnknowns && unknowns < 2)
                AddDigit(set, pl.area, nullptr, type, c, true, 1.8f, 10, FROM_CLASS_SEARCH), ++unknowns;
        }
    }

    void Syllables(const cv::Mat &work, const std::vector<cv::Rect> &large, const std::vector<cv::Rect> &small,
                   const std::vector<std::string> &text, const PlateTruth &p)
    {
        // The syllable is the last small character of the plate's text.
        int syl = -1;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i].size() == 3) syl = int(i);
        if (syl < 0) return;
        std::vector<int> types;
        switch (p.format) {
        case Format::New: types = {PLATE_NEW_LONG, PLATE_NEW_SHORT}; break;
        case Format::OldWhite: types = {PLATE_OLD_WHITE}; break;
        case Format::OldGreen: types = {PLATE_OLD_REGION}; break;
        default: types = {PLATE_OLD, PLATE_OLDOLD}; break;
        }
        const bool six = p.format == Format::New;
        const int set = six ? KOR6 : KOR4;
        const int label = six ? IndexOf(korTable2, 41, text[syl]) : IndexOf(korTable1, 39, text[syl]);
        const int unknown = six ? 41 : 39;
        if (label < 0) return;
        // What the syllable reader meets off the syllable: digits.
        for (int k : {0, 3}) {
            if (!Kept(set)) break;
            cv::Mat chr = CCharRecognizer::BinarizeDigit(work(large[k] & cv::Rect(0, 0, work.cols, work.rows)),
                                                         six ? PLATE_NEW_LONG : types[0], true);
            feature_node f[393];
            CFeature::ExtractFeature(chr, 7, 7, CFeature::MODE_STRETCH, f);
            Add(set, unknown, f);
        }
        if (!six)
            for (int type : p.format == Format::OldWhite ? std::vector<int>{PLATE_OLD_WHITE, PLATE_OLD_WHITE_FONT2} : types)
                for (int variant = 0; variant < a_.classRows; ++variant) {
                    const std::vector<cv::Rect> row = variant ? Shifted(large, variant == 1 ? rng_ : extra_) : large;
                    SmallNumber(work, row, small, text, type, variant < 2);
                }
        if (!six && !searched_.empty())
            for (int type : p.format == Format::OldWhite ? std::vector<int>{PLATE_OLD_WHITE, PLATE_OLD_WHITE_FONT2} : types)
                SmallNumber(work, searched_, small, text, type, false);
        // Six-digit plates come one in four: more shifted rows for their syllables.
        for (int variant = 0; variant < (six ? 12 : a_.oldRows); ++variant) {
            // The digit boxes as the search may find them: a pixel or two off.
            const std::vector<cv::Rect> row = variant ? Shifted(large, rng_) : large;
            SyllableSamples(work, row, small[syl], types, set, label, unknown);
            if (variant < a_.crossUnknown) SyllableSamples(work, row, small[syl], CrossTypes(p.format), set, label, unknown);
        }
        if (!searched_.empty()) SyllableSamples(work, searched_, small[syl], types, set, label, unknown);
        if (tally_ && tally_->models[six]) ProbeSyllable(work, large, small[syl], types, six, label);
    }

    // Where the reader also looks for a green plate's syllable: the other
    // green type's area, which holds no syllable (its cuts, clear of the
    // syllable, come out unknown).
    static std::vector<int> CrossTypes(Format f)
    {
        if (f == Format::OldGreen) return {PLATE_OLD};
        if (f == Format::OldGreenNoRegion) return {PLATE_OLD_REGION};
        return {};
    }

    // The cuts of one syllable area, each with its IoU with the true
    // syllable (0 for a cut too short to be read).
    struct AreaCuts {
        std::vector<CANPRKor::SyllableCut> cuts;
        std::vector<double> iou;
    };
    static bool CutArea(const cv::Mat &work, const std::vector<cv::Rect> &large, const cv::Rect &truth, int type,
                        int attempt, AreaCuts *out)
    {
        const float H = float(std::floor((large[0].height + large[1].height + large[2].height + large[3].height) * 0.25));
        cv::Mat area;
        double s = 0;
        cv::Rect where;
        if (!CANPRKor::SmallCharArea(work, large.data(), type, attempt, &area, &s, &where)) return false;
        const double sx = where.width / 100.0, sy = where.height / 100.0;
        out->cuts = CANPRKor::SyllableCuts(area, type, s, H);
        out->iou.clear();
        for (const CANPRKor::SyllableCut &c : out->cuts) {
            const cv::Rect inWork(where.x + int(c.blob.x * sx), where.y + int(c.blob.y * sy),
                                  std::max(1, int(c.blob.width * sx)), std::max(1, int(c.blob.height * sy)));
            out->iou.push_back(c.tallEnough ? IoU(inWork, truth) : 0.0);
        }
        return true;
    }

    // The plate's candidate types are read alike and the surest reading
    // kept (the reader's choice between its two new-plate readings).
    void ProbeSyllable(const cv::Mat &work, const std::vector<cv::Rect> &large, const cv::Rect &truth,
                       const std::vector<int> &types, bool six, int label)
    {
        const model *m = tally_->models[six];
        const int unknown = six ? 41 : 39;
        std::vector<double> prob(unknown + 1);
        double bestScore = 0, wholeTrue = -1, wholeUnknown = 0;
        int best = -1, whole = -1;
        bool any = false;
        for (int type : types) {
            double typeBest = 0;  // the reader looks lower on an old plate read below 0.2
            for (int attempt = 0; attempt < 2; ++attempt) {
                if (attempt == 1 && !(type == PLATE_OLD && typeBest < 0.2)) break;
                AreaCuts a;
                if (!CutArea(work, large, truth, type, attempt, &a)) continue;
                any = true;
                for (size_t i = 0; i < a.cuts.size(); ++i) {
                    const CANPRKor::SyllableCut &c = a.cuts[i];
                    if (!c.tallEnough || c.img.cols < c.img.rows / 4) continue;
                    feature_node f[393];
                    CFeature::ExtractFeature(c.img, 7, 7, CFeature::MODE_STRETCH, f);
                    const int cls = int(predict_probability(m, f, prob.data()));
                    if (a.iou[i] >= 0.5 && prob[label] > wholeTrue)
                        whole = cls, wholeTrue = prob[label], wholeUnknown = prob[unknown];
                    if (cls == unknown) continue;
                    typeBest = std::max(typeBest, prob[cls]);
                    if (prob[cls] > bestScore) bestScore = prob[cls], best = cls;
                }
            }
        }
        if (!any) return;
        SyllableTally &t = *tally_;
        ++t.reads;
        if (best == label) {
            ++t.right;
            return;
        }
        ++t.confusions[six][{label, best < 0 ? unknown : best}];
        if (best < 0) ++t.none;
        else if (whole < 0) ++t.noWhole;
        else if (whole == unknown) ++t.wholeUnknown;
        else if (whole != label) ++t.wholeWrong;
        else ++t.partWon;
        if (whole >= 0 && std::fabs(wholeUnknown - wholeTrue) < 0.1) ++t.nearTie;
    }

    void SyllableSamples(const cv::Mat &work, const std::vector<cv::Rect> &large, const cv::Rect &truth,
                         const std::vector<int> &types, int set, int label, int unknown)
    {
        if (!Kept(set)) return;
        for (int type : types)
            for (int attempt = 0; attempt < (type == PLATE_OLD ? 2 : 1); ++attempt) {
                AreaCuts ac;
                if (!CutArea(work, large, truth, type, attempt, &ac)) continue;
                const std::vector<CANPRKor::SyllableCut> &cuts = ac.cuts;
                const std::vector<double> &iou = ac.iou;
                // The reader keeps the surest of these cuts: when one holds
                // the whole syllable, a part of it (one letter of a 바) is
                // better answered "unknown" than taken for the syllable.
                const double w = a_.partialUnknown;
                const bool whole = w > 0 && !iou.empty() && *std::max_element(iou.begin(), iou.end()) >= w;
                for (size_t i = 0; i < cuts.size(); ++i) {
                    const CANPRKor::SyllableCut &c = cuts[i];
                    if (!c.tallEnough || c.img.cols < c.img.rows / 4) continue;
                    int y = iou[i] >= 0.5 ? label : unknown;
                    if (whole && iou[i] < std::min(w, a_.partialMax) && iou[i] > 0.2) y = unknown;
                    else if (iou[i] > 0.2 && iou[i] < 0.5) continue;  // neither clearly the syllable nor clearly not
                    feature_node f[393];
                    CFeature::ExtractFeature(c.img, 7, 7, CFeature::MODE_STRETCH, f);
                    Add(set, y, f);
                }
            }
    }

    void Regions(const cv::Mat &work, const std::vector<cv::Rect> &large, const std::vector<cv::Rect> &small,
                 const std::vector<std::string> &text, const PlateTruth &p)
    {
        if (p.format != Format::OldWhite && p.format != Format::OldGreen) return;
        if (small.size() < 2 || text[0].size() != 3 || text[1].size() != 3) return;
        const int label = IndexOf(regionTable, 17, text[0] + text[1]);
        if (label < 0) return;
        const cv::Rect truth = small[0] | small[1];
        std::vector<int> types = p.format == Format::OldWhite ? std::vector<int>{PLATE_OLD_WHITE, PLATE_OLD_WHITE_FONT2}
                                                              : std::vector<int>{PLATE_OLD_REGION};
        // "XX": the same windows over the large digits below the name.
        std::vector<cv::Rect> lower(large);
        for (cv::Rect &r : lower) r.y += r.height;
        for (int type : types) {
            cv::Mat bin;
            std::vector<cv::Rect> windows;
            if (!CANPRKor::RegionArea(work, lower.data(), type, &bin, &windows)) continue;
            for (size_t i = 0; i < windows.size() && i < 2; ++i) {
                RegionWindow(bin(windows[i * (windows.size() - 1)]).clone(), 17);
            }
        }
        for (int variant = 0; variant < a_.regionRows; ++variant) {
            const std::vector<cv::Rect> row = variant ? Shifted(large, rng_) : large;
            RegionSamples(work, row, truth, types, label);
        }
        if (!searched_.empty()) RegionSamples(work, searched_, truth, types, label);
    }

    void RegionSamples(const cv::Mat &work, const std::vector<cv::Rect> &large, const cv::Rect &truth,
                       const std::vector<int> &types, int label)
    {
        if (!Kept(REGION) && !Kept(NEWREGION)) return;
        for (int type : types) {
            cv::Mat bin;
            std::vector<cv::Rect> windows;
            cv::Rect where;
            if (!CANPRKor::RegionArea(work, large.data(), type, &bin, &windows, &where)) continue;
            const double sx = where.width / 50.0, sy = where.height / 25.0;
            int xx = 0;
            for (const cv::Rect &w : windows) {
                const cv::Rect inWork(where.x + int(w.x * sx), where.y + int(w.y * sy), int(w.width * sx),
                                      int(w.height * sy));
                // Windows are strips of the name: one inside the name is the name.
                const double cover = double((inWork & truth).area()) / std::max(1, inWork.area());
                const bool hit = cover >= 0.8;
                if (!hit && (cover > 0.4 || ++xx > 3)) continue;
                RegionWindow(bin(w & cv::Rect(0, 0, bin.cols, bin.rows)).clone(), hit ? label : 17);
            }
        }
    }

    // One region window as both region models read it.
    void RegionWindow(const cv::Mat &chr, int label)
    {
        feature_node f[1601];
        if (Kept(REGION)) {
            CFeature::ExtractFeature(chr, 20, 10, CFeature::MODE_NONLINEAR, f);
            Add(REGION, label, f);
        }
        if (Kept(NEWREGION)) {
            CFeature::ExtractFeature(chr, 10, 20, CFeature::MODE_NONLINEAR, f);
            Add(NEWREGION, label, f);
        }
    }

    void AddStructure(int n, const cv::Rect *b, int label)
    {
        const int set = n == 4 ? STRUCT4 : STRUCT6;
        if (!Kept(set)) return;
        int count = 0;
        const auto f = CANPRFeature::ExtractStructureFeature(n, b, count);
        Add(set, label, f.get());
    }

    void Structure(const cv::Mat slots[5], const cv::Mat &boxes, const std::vector<cv::Rect> &large)
    {
        const int n = int(large.size());
        AddStructure(n, large.data(), 0);
        std::vector<cv::Rect> j(n);
        for (int k = 0; k < n; ++k) j[k] = Jitter(large[k], 1);
        AddStructure(n, j.data(), 0);
        std::vector<cv::Rect> cand;
        for (const _CrRect &c : CANPRKor::BlobCandidates(slots, boxes)) cand.push_back(c.rect);
        // The true row as the search meets it: every candidate on a digit.
        for (int variant = 0; variant < 3; ++variant) {
            const std::vector<cv::Rect> row = SearchRow(cand, large, rng_);
            if (int(row.size()) == n && CANPRKor::RowShapeOk(n, row.data())) AddStructure(n, row.data(), 0);
        }
        if (cand.size() > 20) cand.resize(20);
        for (int want : {4, 6}) {
            if (int(cand.size()) < want) continue;
            int neg = 0;
            for (int tries = 0; tries < 400 && neg < 6; ++tries) {
                std::vector<int> idx(cand.size());
                for (size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
                std::shuffle(idx.begin(), idx.end(), rng_);
                idx.resize(want);
                std::sort(idx.begin(), idx.end());
                std::vector<cv::Rect> b;
                int onTruth = 0;
                for (int i : idx) {
                    b.push_back(cand[i]);
                    for (const cv::Rect &l : large) onTruth += IoU(cand[i], l) > 0.5;
                }
                if (!CANPRKor::RowShapeOk(want, b.data())) continue;
                if (want == n && onTruth == n) continue;  // the true row found again
                AddStructure(want, b.data(), 1);
                ++neg;
            }
        }
    }

    CCharRecognizer &cr_;
    std::vector<Set> &sets_;
    std::mt19937 &rng_, &extra_;
    std::mt19937 like_;  // --search-like draws, apart so that the other samples stay as they were
    const Args &a_;
    SyllableTally *tally_;
    CANPRKor *reader_;
    std::vector<cv::Rect> searched_;
};

// Plate texts that visit every syllable and region in turn.
std::string CycledText(Format f, int k, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> d(0, 9);
    std::string t;
    if (f == Format::OldWhite || f == Format::OldGreen) t += regionTable[k % 17];
    t += char('0' + d(rng));
    t += char('0' + d(rng));
    t += f == Format::New ? korTable2[k % 41] : korTable1[k % 39];
    for (int i = 0; i < 4; ++i) t += char('0' + d(rng));
    return t;
}

bool Parse(int argc, char **argv, Args *a)
{
    bool seedGiven = false, fontsGiven = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        seedGiven |= k == "--seed";
        if (k == "--out") a->out = v;
        else if (k == "--plates") a->plates = std::atoi(v.c_str());
        else if (k == "--seed") a->seed = unsigned(std::strtoul(v.c_str(), nullptr, 10));
        else if (k == "--threads") a->threads = std::max(1, std::atoi(v.c_str()));
        else if (k == "--C") a->C = std::atof(v.c_str());
        else if (k == "--C-shapes") {
            for (size_t from = 0; from <= v.size();) {
                const size_t to = std::min(v.find(',', from), v.size());
                a->Cshapes.push_back(std::atof(v.substr(from, to - from).c_str()));
                from = to + 1;
            }
        }
        else if (k == "--cascades") a->cascades = v;
        else if (k == "--models") a->models = v;
        else if (k == "--old-rows") a->oldRows = std::max(1, std::atoi(v.c_str()));
        else if (k == "--region-rows") a->regionRows = std::max(1, std::atoi(v.c_str()));
        else if (k == "--class-rows") a->classRows = std::max(1, std::atoi(v.c_str()));
        else if (k == "--test") a->test = v;
        else if (ParseGlyphOption(k, v, true, &a->glyphs)) fontsGiven |= k == "--fonts";
        else if (k == "--partial-unknown") a->partialUnknown = v == "1" ? 0.7 : std::atof(v.c_str());
        else if (k == "--partial-max") a->partialMax = std::atof(v.c_str());
        else if (k == "--new-only") a->newOnly = v == "1";
        else if (k == "--search-rows") a->searchRows = v == "1";
        else if (k == "--digit-cover") a->digitCover = std::atof(v.c_str());
        else if (k == "--search-like") a->searchLike = v == "1";
        else if (k == "--cross-unknown") a->crossUnknown = std::max(0, std::atoi(v.c_str()));
        else if (k == "--struct-weight") a->structWeight = std::atof(v.c_str());
        else return false;
    }
    if (!a->test.empty() && !seedGiven) a->seed = 900001;
    if (!a->test.empty() && !fontsGiven) a->glyphs.fonts = FontSet::HeldOut;
    // The held-out fonts are measured on, never trained on.
    if (a->test.empty() && a->glyphs.fonts == FontSet::HeldOut) return false;
    return argc % 2 == 1 && (a->out.empty() != a->test.empty());
}

// A set as LIBLINEAR's problem takes it: pointers into the set's own rows.
struct Sparse {
    std::vector<feature_node *> xp;
    std::vector<int> y;
};

Sparse View(Set &s)
{
    Sparse p;
    p.xp.reserve(s.rows.size()), p.y.reserve(s.rows.size());
    for (Row &r : s.rows) p.xp.push_back(r.x.data()), p.y.push_back(r.label);
    return p;
}

// Trains one model and saves it as DIR/NAME.linear.model. Each class is
// trained against all others, exactly as LIBLINEAR's own multi-class
// training does, but the classes side by side on `threads` threads; labels
// are 0..K-1 in ascending order, so every class must be present.
bool Train(const Set &s, const Sparse &p, double C, double rowWeight, const std::string &dir, int threads)
{
    std::vector<int> seen(s.classes, 0);
    for (int y : p.y) seen[y]++;
    for (int c = 0; c < s.classes; ++c)
        if (!seen[c]) {
            std::fprintf(stderr, "anprtrain: %s has no sample of class %d; per class:", s.file, c);
            for (int k = 0; k < s.classes; ++k) std::fprintf(stderr, " %d", seen[k]);
            std::fprintf(stderr, "\n");
            return false;
        }
    parameter par{};
    par.solver_type = L2R_LR;
    par.C = C;
    par.eps = 0.01;
    // Structure models: class 0 (a digit row) is the +1 side.
    int rowLabel = 1;
    if (s.classes == 2 && rowWeight != 1.0) par.nr_weight = 1, par.weight_label = &rowLabel, par.weight = &rowWeight;
    const int n = int(p.y.size());
    // Two classes: one weight vector, the first label's.
    const int nrW = s.classes == 2 ? 1 : s.classes;
    std::vector<double> w(size_t(s.features) * nrW);
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int c; (c = next++) < nrW;) {
                std::vector<double> y(n);
                for (int i = 0; i < n; ++i) y[i] = p.y[i] == c ? 1.0 : -1.0;
                problem prob{};
                prob.l = n;
                prob.n = s.features;
                prob.y = y.data();
                prob.x = const_cast<feature_node **>(p.xp.data());
                prob.bias = -1;
                if (const char *err = check_parameter(&prob, &par)) {
                    std::fprintf(stderr, "anprtrain: %s\n", err);
                    ++failed;
                    continue;
                }
                model *m = train(&prob, &par);
                // LIBLINEAR's first label is the first one met in the rows.
                const double sign = m->label[0] == 1 ? 1.0 : -1.0;
                for (int j = 0; j < s.features; ++j) w[size_t(j) * nrW + c] = sign * m->w[j];
                free_and_destroy_model(&m);
            }
        });
    for (auto &t : pool) t.join();
    if (failed) return false;
    std::vector<int> labels(s.classes);
    for (int c = 0; c < s.classes; ++c) labels[c] = c;
    model m{};
    m.param = par;
    m.nr_class = s.classes;
    m.nr_feature = s.features;
    m.w = w.data();
    m.label = labels.data();
    m.bias = -1;
    const std::string path = dir + "/" + s.file + ".linear.model";
    const bool ok = save_model(path.c_str(), &m) == 0;
    std::printf("%-32s %7d samples, %d classes, C %g\n", s.file, n, s.classes, C);
    return ok;
}

// One set's model(s): syllable and region models once per --C-shapes value.
bool TrainSet(Set &set, const Args &a)
{
    const Sparse p = View(set);
    const bool shape = set.classes >= 18;
    if (!shape || a.Cshapes.empty()) return Train(set, p, a.C, a.structWeight, a.out, a.threads);
    bool ok = true;
    for (double C : a.Cshapes) {
        std::string dir = a.out;
        if (a.Cshapes.size() > 1) {
            char sub[32];
            std::snprintf(sub, sizeof sub, "/C%g", C);
            dir += sub;
            mkdir(dir.c_str(), 0755);
        }
        ok &= Train(set, p, C, 1.0, dir, a.threads);
    }
    return ok;
}

void Quiet(const char *) {}

// Every name given must be one of the eight.
bool ModelsKnown(const Args &a)
{
    std::vector<Set> s;
    InitSets(s, a);
    size_t from = 0;
    while (from <= a.models.size() && !a.models.empty()) {
        const size_t to = std::min(a.models.find(',', from), a.models.size());
        const std::string name = a.models.substr(from, to - from);
        if (std::none_of(s.begin(), s.end(), [&](const Set &x) { return name == x.file; })) {
            std::fprintf(stderr, "anprtrain: unknown model \"%s\"\n", name.c_str());
            return false;
        }
        from = to + 1;
    }
    return true;
}

const char *LabelName(int set, int label)
{
    static const char *const digits[11] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "unknown"};
    switch (set) {
    case NUM6:
    case NUM4: return digits[label];
    case KOR6: return label < 41 ? korTable2[label] : "unknown";
    case KOR4: return label < 39 ? korTable1[label] : "unknown";
    case REGION:
    case NEWREGION: return regionTable[label];
    default: return label ? "not-a-row" : "row";
    }
}

// How the model in DIR classifies the samples of set `id`: the share read
// right by where they were cut, characters and rejects (the last class)
// apart, and the most frequent confusions.
void Test(int id, const Set &s, const std::string &dir)
{
    std::string why;
    const LinearModelPtr m = anpr_load_model(dir + "/" + s.file + ".linear.model", s.classes, s.features, &why);
    if (!m) {
        std::printf("%-32s %s\n", s.file, why.c_str());
        return;
    }
    int right[SOURCES][2] = {}, total[SOURCES][2] = {};
    std::map<std::pair<int, int>, int> confusions[SOURCES];
    for (const Row &r : s.rows) {
        const int p = int(predict(m.get(), r.x.data()));
        const int reject = r.label == s.classes - 1;
        ++total[r.from][reject];
        right[r.from][reject] += p == r.label;
        if (p != r.label) ++confusions[r.from][{r.label, p}];
    }
    const auto pct = [](int r, int t) { return t ? 100.0 * r / t : 0.0; };
    const bool digits = id == NUM6 || id == NUM4;
    std::printf("%s\n", s.file);
    for (int k = 0; k < SOURCES; ++k) {
        if (!total[k][0] && !total[k][1]) continue;
        std::printf("  %-18s characters %6.2f %% of %6d, rejects %6.2f %% of %6d; truth->read:",
                    digits ? kSourceNames[k] : "", pct(right[k][0], total[k][0]), total[k][0],
                    pct(right[k][1], total[k][1]), total[k][1]);
        std::vector<std::pair<int, std::pair<int, int>>> top;
        for (const auto &[c, n] : confusions[k]) top.push_back({n, c});
        std::sort(top.rbegin(), top.rend());
        for (size_t i = 0; i < top.size() && i < 12; ++i)
            std::printf(" %s->%s x%d", LabelName(id, top[i].second.first), LabelName(id, top[i].second.second),
                        top[i].first);
        std::printf("\n");
    }
}

void PrintTally(const SyllableTally &t)
{
    if (!t.reads) return;
    std::printf("syllable areas on the true row %d: read right %.2f %%; wrong: every cut unknown %d, no cut on the "
                "syllable %d, whole cut unknown %d, whole cut another syllable %d, a part surer %d; near-ties of "
                "the whole cut's syllable and unknown (< 0.1) among them %d\n",
                t.reads, 100.0 * t.right / t.reads, t.none, t.noWhole, t.wholeUnknown, t.wholeWrong, t.partWon,
                t.nearTie);
    for (int six = 0; six < 2; ++six) {
        std::vector<std::pair<int, std::pair<int, int>>> top;
        for (const auto &[c, n] : t.confusions[six]) top.push_back({n, c});
        std::sort(top.rbegin(), top.rend());
        std::printf("  %s truth->read:", six ? "six" : "four");
        for (size_t i = 0; i < top.size() && i < 12; ++i)
            std::printf(" %s->%s x%d", LabelName(six ? KOR6 : KOR4, top[i].second.first),
                        LabelName(six ? KOR6 : KOR4, top[i].second.second), top[i].first);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    Args a;
    if (!Parse(argc, argv, &a)) {
        std::fprintf(stderr, "usage: anprtrain --out DIR | --test DIR [--fonts train|wide|every|heldout] [--vary 1|2|3] [--plates N] [--seed S] [--threads T] [--C C] [--C-shapes C] [--cascades DIR] [--models NAME,...] [--old-rows N] [--region-rows N] [--class-rows N] [--partial-unknown IOU [--partial-max IOU]] [--new-only 1] [--digit-cover S] [--search-rows 1] [--search-like 1] [--cross-unknown N] [--struct-weight W]\n");
        return 2;
    }
    if (!ModelsKnown(a)) return 2;
    if (a.test.empty() && mkdir(a.out.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "anprtrain: cannot make %s\n", a.out.c_str());
        return 1;
    }
    set_print_string_function(Quiet);
    // The plates are cut on --threads threads of our own; OpenCV's pool on
    // top of them only spins.
    cv::setNumThreads(1);
    const std::string c2 = a.cascades + "/AdaB_Num2to0_v2_uint8.DAT", c1 = a.cascades + "/AdaB_Num1to0_uint8.DAT";
    std::vector<Set> all;
    InitSets(all, a);
    // --test: the syllable models also pick among the cuts as the reader does.
    LinearModelPtr kor[2];
    SyllableTally tally;
    if (!a.test.empty())
        for (int six = 0; six < 2; ++six) {
            const Set &k = all[six ? KOR6 : KOR4];
            std::string why;
            if (Chosen(a, k.file)) kor[six] = anpr_load_model(a.test + "/" + k.file + ".linear.model", k.classes, k.features, &why);
            tally.models[six] = kor[six].get();
        }
    std::mutex mu;
    std::atomic<int> next{0}, detected{0};
    std::atomic<bool> searchFailed{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < a.threads; ++t)
        pool.emplace_back([&] {
            CLpDetector det(c2.c_str(), c1.c_str());
            CCharRecognizer cr("/nonexistent");  // features only
            CANPRKor reader;
            if (a.searchRows && !reader.Init(a.cascades)) {
                std::lock_guard<std::mutex> l(mu);
                std::fprintf(stderr, "anprtrain: --search-rows: %s\n", reader.InitError().c_str());
                searchFailed = true;
                return;
            }
            std::vector<Set> mine;
            InitSets(mine, a);
            SyllableTally myTally;
            myTally.models[0] = tally.models[0], myTally.models[1] = tally.models[1];
            for (int i; (i = next++) < a.plates;) {
                if (a.newOnly && Format(i % 4) != Format::New) continue;
                Renderer r(a.glyphs, a.seed * 7u + unsigned(i));
                std::mt19937 rng(a.seed + unsigned(i));
                RenderOptions o;
                o.randomFormat = false;
                o.format = Format(i % 4);
                o.text = CycledText(o.format, i / 4, rng);
                const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
                o.placeIn = cv::Rect(region.x + win.x, region.y + win.y, win.width, win.height);
                SceneTruth truth;
                const cv::Mat copy = r.Render(o, &truth)(region).clone();
                if (truth.plates.empty()) continue;
                PlateTruth p = truth.plates[0];
                for (auto &c : p.chars) c.box -= region.tl();
                for (auto &q : p.corners) q -= cv::Point2f(region.tl());
                const cv::Rect pbox = cv::boundingRect(std::vector<cv::Point2f>(p.corners, p.corners + 4));
                std::vector<tag_FRAMEnVecNUM> frames;
                if (det.IsLoaded()) det.LPL_VecFRAMEnVecNUM(&copy, frames, win, 16, 60);
                WarpedPlate w;
                bool ok = false;
                for (const auto &f : frames)
                    if (IoU(CLpDetector::RECTp2CvRect(&f.rect), pbox) >= 0.5 && CANPRKor::WarpFrame(copy, f, &w)) {
                        ok = true;
                        ++detected;
                        break;
                    }
                if (!ok) {
                    tag_FRAMEnVecNUM f;
                    f.cv4pt = {p.corners[0], p.corners[1], p.corners[2], p.corners[3]};
                    f.colorType = (p.format == Format::New || p.format == Format::OldWhite) ? 1 : 0;
                    if (!CANPRKor::WarpFrame(copy, f, &w)) continue;
                }
                std::mt19937 extra(a.seed * 131u + unsigned(i));
                Cutter(cr, mine, rng, extra, a, &myTally, a.searchRows ? &reader : nullptr, a.seed * 977u + unsigned(i))
                    .Plate(w.plate, w.transform, w.boxes, p);
            }
            std::lock_guard<std::mutex> l(mu);
            tally.Add(myTally);
            for (int s = 0; s < SETS; ++s)
                for (auto &row : mine[s].rows) all[s].rows.push_back(std::move(row));
        });
    for (auto &t : pool) t.join();
    if (searchFailed) return 1;
    std::printf("%d plates, %d placed by the detector\n", a.plates, detected.load());
    if (!a.test.empty()) {
        for (int s = 0; s < SETS; ++s)
            if (Chosen(a, all[s].file)) Test(s, all[s], a.test);
        PrintTally(tally);
        return 0;
    }
    // Deterministic order whatever the thread timing.
    for (auto &s : all)
        std::stable_sort(s.rows.begin(), s.rows.end(), RowLess);
    // The syllables and region names meet fonts never trained on: they
    // generalise better with a stronger pull to small weights. Several C
    // values for them are written to DIR/C<value>/.
    int failed = 0;
    for (Set &set : all) {
        if (set.keep) failed += !TrainSet(set, a);
        std::vector<Row>().swap(set.rows);  // trained: the next set has the room
    }
    return failed ? 1 : 0;
}
