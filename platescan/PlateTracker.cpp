/*
 * Follows plates from frame to frame, steadies their text by majority vote and adds results for
 * plates missing from the current frame's input. Track lets each existing track claim an incoming
 * result, falls back on template matching when none fits, and starts new tracks last. A track's
 * template shows the plate with its surroundings, up to three plates wide and five high, and the
 * region helpers convert between plate, template and search area. Frames have to arrive in order,
 * as each call moves the tracks.
 */
#include "PlateTracker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <opencv2/imgproc.hpp>

namespace {

// Clones the pixels so that a template does not change when the caller reuses the frame. A region
// wholly outside the frame gives an empty image.
cv::Mat CopyRegion(const cv::Mat &frame, const cv::Rect &r)
{
    const cv::Rect c = r & cv::Rect(0, 0, frame.cols, frame.rows);
    return c.empty() ? cv::Mat() : frame(c).clone();
}

// A copy of s cut at a whole UTF-8 character within the text field.
void SetPlateString(_ANPR_RESULT &r, const std::string &s)
{
    size_t n = std::min(s.size(), size_t(ANPR_PLATE_TEXT_SIZE - 1));
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::memcpy(r.plateString, s.data(), n);
    r.plateString[n] = '\0';
}

std::string PlateText(const _ANPR_RESULT &r)
{
    // strnlen keeps the read inside the field even without a terminator.
    return std::string(r.plateString, strnlen(r.plateString, ANPR_PLATE_TEXT_SIZE));
}

long Area(const cv::Rect &r) { return long(r.width) * r.height; }

} // namespace

TrackInfo::TrackInfo(const cv::Mat &frame, const cv::Rect &region, const std::string &str)
    : tmpl(CopyRegion(frame, region)), tmplRegion(region)
{
    AddRecognitionStr(str);
}

void TrackInfo::AddRecognitionStr(const std::string &str)
{
    // Empty readings get no vote, and the oldest vote drops out once the list is full, so the
    // winning text can change over time.
    if (str.empty()) return;
    if (recogStrs.size() >= kMaxStrings) recogStrs.pop_front();
    recogStrs.push_back(str);
}

std::string TrackInfo::GetBestStr() const
{
    std::map<std::string, int> counts;  // ordered: ties go to the smaller string
    for (const auto &s : recogStrs) ++counts[s];
    std::string best;
    int most = 0;
    for (const auto &c : counts)
        if (c.second > most) best = c.first, most = c.second;
    return best;
}

cv::Rect CPlateTracker::GetTmplRegionFromPlateRegion(const cv::Rect &p)
{
    return {p.x - p.width, p.y - 2 * p.height, 3 * p.width, 5 * p.height};
}

// Undoes GetTmplRegionFromPlateRegion: a 100 x 20 plate at (200, 100) has the region (100, 60,
// 300, 100), which leads back to the same plate.
cv::Rect CPlateTracker::GetPlateRegionFromTmplRegion(const cv::Rect &t)
{
    return {t.x + (2 * t.width / 3) / 2, t.y + (4 * t.height / 5) / 2, t.width - 2 * t.width / 3,
            t.height - 4 * t.height / 5};
}

// Doubles the region about its centre and clips it to the frame: (100, 60, 300, 100) in a 640 x
// 480 frame becomes (0, 10, 550, 200).
cv::Rect CPlateTracker::GetSearchRegionFromTmplRegion(const cv::Rect &t, int W, int H)
{
    const int x0 = t.x - t.width / 2, y0 = t.y - t.height / 2;
    const int left = std::max(x0, 0), top = std::max(y0, 0);
    const int w = std::min(W, x0 + 2 * t.width) - left, h = std::min(H, y0 + 2 * t.height) - top;
    return (w < 1 || h < 1) ? cv::Rect() : cv::Rect(left, top, w, h);
}

cv::Rect CPlateTracker::ClippedTmplRegion(const cv::Rect &p, int W, int H)
{
    const int left = std::max(p.x - p.width, 0), top = std::max(p.y - 2 * p.height, 0);
    const int w = std::min(W, p.x + 2 * p.width) - left, h = std::min(H, p.y + 3 * p.height) - top;
    return (w < 1 || h < 1) ? cv::Rect() : cv::Rect(left, top, w, h);
}

cv::Rect CPlateTracker::ConvertANPRRectToRect(const _ANPR_RESULT &r)
{
    return {r.ltx, r.lty, r.rtx - r.ltx, r.lby - r.lty};
}

void CPlateTracker::ConvertRectToANPRRect(const cv::Rect &rc, _ANPR_RESULT &r)
{
    r.ltx = rc.x, r.lty = rc.y;
    r.rtx = rc.x + rc.width, r.rty = rc.y;
    r.rbx = rc.x + rc.width, r.rby = rc.y + rc.height;
    r.lbx = rc.x, r.lby = rc.y + rc.height;
}

// Compares at one eighth of the size with four template scales and returns the best place in image
// pixels, as multiples of 8. A lower score is better; 1e10 with an empty rectangle means nothing
// could be compared.
cv::Rect CPlateTracker::fastMatchTemplate(const cv::Mat &image, const cv::Mat &tmpl, double *score, bool verbose)
{
    *score = 1e10;
    const cv::Size isz(image.cols / 8, image.rows / 8);
    const cv::Size tsz(int(tmpl.cols * 0.125), int(tmpl.rows * 0.125));
    if (isz.width < 1 || isz.height < 1 || tsz.width < 1 || tsz.height < 1) return {};
    cv::Mat img, t0;
    cv::resize(image, img, isz, 0, 0, cv::INTER_LINEAR);
    cv::resize(tmpl, t0, tsz, 0, 0, cv::INTER_LINEAR);
    cv::GaussianBlur(img, img, cv::Size(3, 3), 0);
    cv::GaussianBlur(t0, t0, cv::Size(3, 3), 0);
    cv::Mat t09, t081, t11;
    cv::resize(t0, t09, cv::Size(), 0.9f, 0.9f, cv::INTER_LINEAR);
    if (!t09.empty()) cv::resize(t09, t081, cv::Size(), 0.9f, 0.9f, cv::INTER_LINEAR);
    cv::resize(t0, t11, cv::Size(), 1.1f, 1.1f, cv::INTER_LINEAR);
    const cv::Mat *order[4] = {&t081, &t09, &t0, &t11};
    cv::Rect best;
    for (const cv::Mat *t : order) {
        // A template larger than the image, or reduced to nothing, finds nothing.
        if (t->empty() || t->cols > img.cols || t->rows > img.rows) continue;
        cv::Mat res;
        cv::matchTemplate(img, *t, res, cv::TM_SQDIFF_NORMED);
        double mn = 0;
        cv::Point at;
        cv::minMaxLoc(res, &mn, nullptr, &at, nullptr);
        if (mn < *score) {
            *score = mn;
            best = cv::Rect(8 * at.x, 8 * at.y, 8 * t->cols, 8 * t->rows);
        }
    }
    if (verbose) std::printf("%d, %f\n", best.x, *score);
    return best;
}

void CPlateTracker::Track(const cv::Mat &frame, std::vector<_ANPR_RESULT> &results, bool verbose)
{
    // results is rewritten and extended below, so the loops read the original texts from a copy
    // whose indexes still match.
    const std::vector<_ANPR_RESULT> incoming = results;
    std::vector<bool> claimed(incoming.size(), false);
    const int W = frame.cols, H = frame.rows;
    for (auto it = tracks.begin(); it != tracks.end();) {
        TrackInfo &t = *it;
        const cv::Rect S = GetSearchRegionFromTmplRegion(t.tmplRegion, W, H);
        double score = 0;
        cv::Rect M = S.empty() ? cv::Rect() : fastMatchTemplate(frame(S), t.tmpl, &score, verbose);
        // The match is relative to the search area and has to be moved to frame coordinates.
        M.x += S.x, M.y += S.y;
        bool matched = false;
        for (size_t i = 0; i < incoming.size(); ++i) {
            if (claimed[i]) continue;  // one track per result
            const cv::Rect P = ConvertANPRRectToRect(incoming[i]);
            if (P.width <= 0 || P.height <= 0) continue;
            // At least half of the plate has to lie in the track's last region, so 1000 of the
            // 2000 pixels of a 100 x 20 plate.
            if (Area(P & t.tmplRegion) * 2 < Area(P)) continue;
            t.AddRecognitionStr(PlateText(incoming[i]));
            SetPlateString(results[i], t.GetBestStr());
            t.tmplRegion = ClippedTmplRegion(P, W, H);
            t.tmpl = CopyRegion(frame, t.tmplRegion);
            t.ResetLifetime();
            claimed[i] = true;
            matched = true;
            break;
        }
        if (matched) {
            ++it;
            continue;
        }
        // With no result to claim, the track moves to the match and takes its next template there.
        // It ends when TickLifetime returns false or the implied plate is narrower than 51: a
        // match 152 wide gives 152 - 101 = 51 and stays, 144 gives 48 and goes.
        t.tmplRegion = M;
        t.tmpl = CopyRegion(frame, M);
        if (!t.TickLifetime() || M.width - (2 * M.width) / 3 < 51) {
            it = tracks.erase(it);
            continue;
        }
        _ANPR_RESULT r{};
        ConvertRectToANPRRect(GetPlateRegionFromTmplRegion(M), r);
        SetPlateString(r, t.GetBestStr());
        r.plateType = 0;
        r.score = 1.0f;
        results.push_back(r);
        ++it;
    }
    for (size_t i = 0; i < incoming.size(); ++i) {
        if (claimed[i] || incoming[i].plateString[0] == '\0') continue;
        const cv::Rect R = ClippedTmplRegion(ConvertANPRRectToRect(incoming[i]), W, H);
        bool overlaps = false;
        // Tracks added earlier in this loop are checked too, so near-duplicate results start one
        // track. Sharing more than half of the smaller region counts as overlap.
        for (const auto &t : tracks)
            if (Area(t.tmplRegion & R) > std::min(Area(t.tmplRegion) / 2, Area(R) / 2)) overlaps = true;
        if (!overlaps) tracks.emplace_back(frame, R, PlateText(incoming[i]));
    }
}
