/*
 * Measures how the detector's frame lies on a drawn plate and counts which deviations go with a
 * read won or lost. CheckFrame picks the frame on one plate and returns its measures as a
 * FrameCheck; FramingTally::Add files that under several groupings and, where frame and true
 * corners disagree, under the reason Cause finds. AddNothingRead takes a reader's trace instead
 * and counts the step where it ended. The tally has no lock of its own: the worker threads share
 * one and add to it under their mutex, and Print runs after they are joined.
 */
#include "Framing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "ANPRKor.h"

using namespace platerender;

namespace plateeval {

// Testing the intersection first also keeps two empty boxes from dividing 0 by 0. Two 10 x 10
// boxes 5 px apart share 50, so 50 / (200 - 50) = 0.33.
double IoU(const cv::Rect &a, const cv::Rect &b)
{
    const double i = (a & b).area();
    return i > 0 ? i / (a.area() + b.area() - i) : 0.0;
}

// Heights below 18 also fall in the first class.
const char *HeightBucket(int h) { return h < 27 ? "18-26" : h < 37 ? "27-36" : "37-"; }

namespace {

// Edge tolerances (shares of the plate) past which a frame counts as off.
const double kSideSlack = 0.05, kRowSlack = 0.08;

// Same order as FrameCheck::edge; Cause and Print index both with one counter.
const char *const kEdgeNames[4] = {"left", "right", "top", "bottom"};

}  // namespace

// A format not named here gets 22, so one with another layout needs its own case, or Cause blames
// the layout of its good frames.
int ExpectedLayout(Format f)
{
    switch (f) {
    case Format::New: return 1;
    case Format::OldGreenNoRegion: return 12;
    default: return 22;
    }
}

// shift is the copy's origin in the rendered image; subtracting it puts the truth in the frames'
// coordinates. Without a match the defaults come back, with index -1.
FrameCheck CheckFrame(const std::vector<tag_FRAMEnVecNUM> &frames, const PlateTruth &p, cv::Point shift)
{
    FrameCheck c;
    const cv::Point2f s(shift);
    const cv::Point2f corners[4] = {p.corners[0] - s, p.corners[1] - s, p.corners[2] - s, p.corners[3] - s};
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(corners, corners + 4));
    const tag_FRAMEnVecNUM *f = nullptr;
    // Starting at the threshold makes it the minimum overlap; with >= below, exactly 0.3 still
    // counts and a tie goes to the later frame.
    double best = 0.3;
    for (const auto &fr : frames) {
        // A bottom right corner at (0, 0) marks a frame the detector never placed.
        if (fr.cv4pt.br == cv::Point(0, 0)) continue;
        const double o = IoU(CLpDetector::RECTp2CvRect(&fr.rect), box);
        if (o >= best) best = o, f = &fr, c.index = int(&fr - frames.data());
    }
    if (!f) return c;
    c.framed = true;
    WarpedPlate w;
    const cv::Mat probe(1, 1, CV_8UC1, cv::Scalar(0));
    // Only the verdict is kept; w is not read again.
    c.warpable = CANPRKor::WarpFrame(probe, *f, &w);
    c.layout = f->lpType;
    c.boxes = int(f->vecNum.size());
    // Angle of the top edge. Image y grows downwards, so a positive turn means the right end is
    // lower: 7 px over 200 is about 2 degrees.
    c.roll = std::atan2(corners[1].y - corners[0].y, corners[1].x - corners[0].x) * 180.0 / CV_PI;
    const double left = cv::norm(corners[3] - corners[0]), right = cv::norm(corners[2] - corners[1]);
    // Sides of 52 and 48 px give 0.04; positive means the left side is longer.
    c.yaw = (left - right) / std::max(1e-6, left + right);
    // Everything in the true plate's own unit square.
    const cv::Point2f unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Corners and unit square must both run top left, top right, bottom right, bottom left. The
    // mapping takes out size, turn and perspective, so plates can be averaged together.
    const cv::Mat H = cv::getPerspectiveTransform(corners, unit);
    std::vector<cv::Point2f> fc = {cv::Point2f(f->cv4pt.tl), cv::Point2f(f->cv4pt.tr), cv::Point2f(f->cv4pt.br),
                                   cv::Point2f(f->cv4pt.bl)};
    cv::perspectiveTransform(fc, fc, H);
    // Each edge is the mean of its two corners, so a tilt about its middle cancels: -0.04 and 0.04
    // give 0.
    c.edge[0] = (fc[0].x + fc[3].x) / 2, c.edge[1] = (fc[1].x + fc[2].x) / 2;
    c.edge[2] = (fc[0].y + fc[1].y) / 2, c.edge[3] = (fc[2].y + fc[3].y) / 2;
    std::vector<cv::Rect> large;
    for (const auto &ch : p.chars)
        if (ch.large) large.push_back(ch.box - shift);
    // The end test below takes front and back as the outermost digits.
    std::sort(large.begin(), large.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.x < b.x; });
    c.digits = int(large.size());
    double hsum = 0;
    for (const cv::Rect &d : large)
        for (const auto &n : f->vecNum) {
            const cv::Rect b = CLpDetector::RECTp2CvRect(&n.rect);
            if (IoU(b, d) < 0.3) continue;
            // The break lets a digit count once, with the first box that overlaps it enough.
            ++c.digitsBoxed;
            hsum += double(b.height) / std::max(1, d.height);
            break;
        }
    c.boxHeight = c.digitsBoxed ? hsum / c.digitsBoxed : 0;
    if (!large.empty()) {
        std::vector<cv::Point2f> ends = {cv::Point2f(float(large.front().x), float(large.front().y + large.front().height / 2)),
                                         cv::Point2f(float(large.back().br().x), float(large.back().y + large.back().height / 2))};
        cv::perspectiveTransform(ends, ends, H);
        // Mid-height points of the outer digit sides, with 0.01 of tolerance: with the left edge
        // at 0.05, a digit starting at 0.03 is cut, one at 0.045 is not.
        c.endCut = ends[0].x < c.edge[0] - 0.01 || ends[1].x > c.edge[1] + 0.01;
    }
    return c;
}

std::string FramingTally::Cause(const PlateTruth &p, const FrameCheck &c)
{
    // Must come first: an unframed check has all edges at 0, which would pass for a right and
    // bottom edge off by -1.
    if (!c.framed) return "no frame";
    if (!c.warpable) return "frame refused by the corner checks";
    if (c.layout != ExpectedLayout(p.format)) {
        char s[64];
        std::snprintf(s, sizeof s, "layout %d instead of %d", c.layout, ExpectedLayout(p.format));
        return s;
    }
    if (c.endCut) return "end digit cut off";
    const double err[4] = {c.edge[0], c.edge[1] - 1, c.edge[2], c.edge[3] - 1};
    std::string off;
    for (int k = 0; k < 4; ++k) {
        const double slack = k < 2 ? kSideSlack : kRowSlack;
        // The sign gives the direction in the plate, not inwards or outwards: edges at 0.07 and
        // 0.93 give "left>+right<", a frame too narrow on both sides.
        if (std::fabs(err[k]) > slack) off += std::string(off.empty() ? "" : "+") + kEdgeNames[k] + (err[k] > 0 ? ">" : "<");
    }
    return off.empty() ? "frame within slack" : "edge off: " + off;
}

void FramingTally::AddNothingRead(const PlateTruth &p, const ReadTrace &t)
{
    const bool light = p.format == Format::OldGreen || p.format == Format::OldGreenNoRegion;
    std::string why;
    // The first count that fails names the step, so the order of the tests matters. For n = 4 the
    // best value must reach 2.
    if (t.boxes == 0) why = "no candidate box";
    else if (t.candidates == 0) why = "the spread test drops every box";
    else if (t.grouped < t.n) why = "fewer boxes than digits after grouping";
    else if (t.shapeOk == 0) why = "no row passes the position tests";
    else if (t.structureOk == 0) why = "no row passes the structure model";
    else if (t.best < 0.5f * t.n) why = "best row value below n / 2";
    else if (t.rejected) why = "text refused (XX or 111)";
    else why = "other";
    ++stopped_[std::string(FormatName(p.format)) + (t.light != light ? " (polarity wrong, " : " (") +
               std::to_string(t.n) + " digits): " + why];
}

// Running sums and squares are enough for Print's mean and deviation; the order of v must match
// its columns.
void FramingTally::Group::Add(const FrameCheck &c, bool f, bool o)
{
    ++n;
    onFrame += f;
    onCorners += o;
    const double v[5] = {c.edge[0], c.edge[1], c.edge[2], c.edge[3], c.boxHeight};
    for (int k = 0; k < 5; ++k) sum[k] += v[k], sq[k] += v[k] * v[k];
}

void FramingTally::Add(const PlateTruth &p, const FrameCheck &c, bool onFrame, bool onCorners, const std::string &wrongField)
{
    const std::string fmt = FormatName(p.format);
    // Turn, slant and height groups take only frames of the expected layout, so another layout's
    // edges don't blur their means.
    if (c.framed && c.layout == ExpectedLayout(p.format)) {
        const double r = std::fabs(c.roll), y = std::fabs(c.yaw);
        const std::string rows = p.format == Format::New ? "one-row" : "two-row";
        // Left and right turns share a class, and the last one has no upper limit.
        byRoll_[rows + (r < 2 ? " turn 0-2 deg" : r < 4 ? " turn 2-4 deg" : " turn 4-6 deg")].Add(c, onFrame, onCorners);
        byRoll_[rows + (y < 0.04 ? " slant 0-.04" : y < 0.08 ? " slant .04-.08" : " slant .08-.12")].Add(c, onFrame, onCorners);
    }
    if (onCorners && !onFrame) ++lostFields_[fmt + ": " + wrongField];
    if (c.framed) {
        byLayout_[fmt + " layout " + std::to_string(c.layout)].Add(c, onFrame, onCorners);
        if (c.layout == ExpectedLayout(p.format)) byHeight_[fmt + " " + HeightBucket(p.digitHeight)].Add(c, onFrame, onCorners);
    } else {
        // The measures are still at their defaults here, so this row's edges and box print as 0.
        byLayout_[fmt + " no frame"].Add(c, onFrame, onCorners);
    }
    if (onCorners && !onFrame) ++lost_[fmt + ": " + Cause(p, c)];
    if (onFrame && !onCorners) ++gained_[fmt + ": " + Cause(p, c)];
}

void FramingTally::Print() const
{
    const auto table = [](const char *title, const std::map<std::string, Group> &groups) {
        std::printf("%s: plates, exact on frames / on true corners, mean (sd) of the frame's edges in the true plate "
                    "(left 0, right 1, top 0, bottom 1), digit box height / drawn digit height\n",
                    title);
        for (const auto &[k, g] : groups) {
            std::printf("  %-30s %4d  %5.1f / %5.1f %%", k.c_str(), g.n, 100.0 * g.onFrame / g.n, 100.0 * g.onCorners / g.n);
            for (int e = 0; e < 5; ++e) {
                // Groups exist only once Add has filled them, so n is at least 1. Rounding can
                // push the variance just below 0, hence the max. Values 0.02 and 0.06 give mean
                // 0.04, deviation 0.02.
                const double m = g.sum[e] / g.n, sd = std::sqrt(std::max(0.0, g.sq[e] / g.n - m * m));
                std::printf("  %s %6.3f (%.3f)", e < 4 ? kEdgeNames[e] : "box", m, sd);
            }
            std::printf("\n");
        }
    };
    table("framing by format and layout", byLayout_);
    table("framing by format and digit height (expected layout)", byHeight_);
    table("framing by the plate's turn and slant (one side shorter; expected layout)", byRoll_);
    const auto causes = [](const char *title, const std::map<std::string, int> &m) {
        int total = 0;
        for (const auto &kv : m) total += kv.second;
        std::printf("%s (%d):\n", title, total);
        std::vector<std::pair<int, std::string>> v;
        for (const auto &[k, n] : m) v.push_back({n, k});
        // Sorting the count-first pairs backwards puts the commonest cause on top.
        std::sort(v.rbegin(), v.rend());
        for (const auto &[n, k] : v) std::printf("  %4d  %s\n", n, k.c_str());
    };
    causes("read on true corners, missed on the frame", lost_);
    causes("read on the frame, missed on true corners", gained_);
    causes("read on true corners, missed on the frame: field wrong on the frame", lostFields_);
    causes("framed plates read as nothing: where the read stopped", stopped_);
}

}  // namespace plateeval
