/*
 * Finds licence plates in an image, straightens each one and has its characters read. Init loads
 * the models and builds the detector and the character recognizer; until then Recognize returns
 * without adding a result. Recognize takes candidate frames from the detector, and ReadFrames
 * warps each to a fixed size with WarpFrame, passes it to RecognizePlate and appends the result.
 * RecognizeWithTracking does the same, then hands the whole result list to the tracker.
 */
#include "ANPRKor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <opencv2/imgproc.hpp>

#include "ANPRFeature.h"
#include "platform/blobs.h"

// These comparisons are strict, as std::sort requires: equal keys must compare false both ways.
bool RectCrCompare(const _CrRect &a, const _CrRect &b) { return a.rect.x < b.rect.x; }
bool RectCrSizeCompare(const _CrRect &a, const _CrRect &b) { return a.rect.height < b.rect.height; }
bool RectIdxCompare(const _IdxRect &a, const _IdxRect &b) { return a.rect.x < b.rect.x; }
bool RectCompare(const cv::Rect &a, const cv::Rect &b) { return a.x < b.x; }

std::vector<cv::Rect> anpr_blob_rects(const cv::Mat &bin)
{
    std::vector<cv::Rect> out;
    for (const BlobBox &b : FindBlobs(bin)) out.emplace_back(b.x, b.y, b.w, b.h);
    return out;
}

CANPRKor::CANPRKor() = default;
CANPRKor::~CANPRKor() = default;

// Every load is tried even after a failure, but m_initError keeps only the first message. Returns
// 1 when all succeeded, else 0.
int CANPRKor::Init(const std::string &dataDir)
{
    fileIndex = 0;
    m_initError.clear();
    std::string why;
    // The sizes 9 and 13 must equal the 2n + 1 features that ExtractStructureFeature makes for
    // four and six boxes.
    structFour = anpr_load_model(dataDir + "/KorPlateStructure_four.linear.model", 2, 9, &why);
    if (!structFour && m_initError.empty()) m_initError = why;
    structSix = anpr_load_model(dataDir + "/KorPlateStructure_six.linear.model", 2, 13, &why);
    if (!structSix && m_initError.empty()) m_initError = why;
    prob.assign(2, 0.0);
    const std::string c2 = dataDir + "/AdaB_Num2to0_v2_uint8.DAT", c1 = dataDir + "/AdaB_Num1to0_uint8.DAT";
    detector = std::make_unique<CLpDetector>(c2.c_str(), c1.c_str());
    if (!detector->IsLoaded() && m_initError.empty()) m_initError = "plate detector cascades missing or invalid";
    charRecognizer = std::make_unique<CCharRecognizer>(dataDir);
    if (!charRecognizer->LoadError().empty() && m_initError.empty()) m_initError = charRecognizer->LoadError();
    return m_initError.empty() ? 1 : 0;
}

// Sample variance: 2, 4, 6 have mean 4 and give (4 + 0 + 4) / 2 = 4. The mean is optional and is
// written even when there are too few values for a variance.
float CANPRKor::CalcVariance(int n, const int *v, float *mean)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i) m += float(v[i]);
    m = n > 0 ? m / n : 0.0f;
    if (mean) *mean = m;
    if (n < 2) return 0.0f;
    float s = 0.0f;
    for (int i = 0; i < n; ++i) s += (v[i] - m) * (v[i] - m);
    return s / (n - 1);
}

float CANPRKor::CalcVarianceF(int n, const float *v) { return ::CalcVarianceF(n, v); }

// Boxes that only touch share no pixel and give the all-zero rectangle. Example: (0, 0, 10, 10)
// and (6, 4, 10, 10) overlap in (6, 4, 4, 6).
cv::Rect CANPRKor::CvIntersect(cv::Rect a, cv::Rect b)
{
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const int w = std::min(a.x + a.width, b.x + b.width) - x, h = std::min(a.y + a.height, b.y + b.height) - y;
    return (w < 1 || h < 1) ? cv::Rect(0, 0, 0, 0) : cv::Rect(x, y, w, h);
}

// ---- the pass ------------------------------------------------------------------

bool CANPRKor::WarpFrame(const cv::Mat &grey, const tag_FRAMEnVecNUM &f, WarpedPlate *w)
{
    const cv::Point2f tl(f.cv4pt.tl), tr(f.cv4pt.tr), br(f.cv4pt.br), bl(f.cv4pt.bl);
    if (f.vecNum.size() >= 18) return false;
    // Both sides must be more than 10 pixels high and the top edge more than 55 wide. A rejected
    // frame leaves w untouched.
    if (!(tl.x <= tr.x && br.y > tr.y + 10.0f && bl.y > tl.y + 10.0f && tr.x - tl.x > 55.0f)) return false;
    const cv::Point2f src[4] = {tl, tr, br, bl};
    const cv::Point2f dst[4] = {{0, 0}, {float(kPlateW), 0}, {float(kPlateW), float(kPlateH)}, {0, float(kPlateH)}};
    w->transform = cv::getPerspectiveTransform(src, dst);
    // Parts of the plate that map outside the image take this grey value.
    const double fill = f.colorType == 1 ? 255 : 0;
    cv::warpPerspective(grey, w->plate, w->transform, cv::Size(kPlateW, kPlateH), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar::all(fill));
    const int n = int(f.vecNum.size());
    // Each box becomes two points, top-left at 2i and bottom-right at 2i + 1. They go through the
    // same matrix as the pixels, so the boxes still line up with the warped plate. Without boxes
    // the matrix stays empty.
    cv::Mat pts(1, 2 * n, CV_32FC2);
    for (int i = 0; i < n; ++i) {
        const tag_RECT &r = f.vecNum[i].rect;
        pts.at<cv::Vec2f>(0, 2 * i) = cv::Vec2f(float(r.left), float(r.top));
        pts.at<cv::Vec2f>(0, 2 * i + 1) = cv::Vec2f(float(r.right), float(r.bottom));
    }
    w->boxes = cv::Mat();
    if (n > 0) cv::perspectiveTransform(pts, w->boxes, w->transform);
    return true;
}

void CANPRKor::ReadFrames(const cv::Mat &img, const std::vector<tag_FRAMEnVecNUM> &frames,
                          std::vector<_ANPR_RESULT> *out, int flag)
{
    cv::Mat grey;
    if (img.channels() == 3)
        cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
    else
        grey = img;
    // Results are appended, so entries already in out remain. A frame that WarpFrame rejects
    // leaves no entry, which means results and frames need not share indices.
    for (const tag_FRAMEnVecNUM &f : frames) {
        WarpedPlate w;
        if (!WarpFrame(grey, f, &w)) continue;
        _ANPR_RESULT r{};
        // Only the reported left corners are clamped to 0. The warp above and the width below use
        // the corners as detected: -5 to 95 is reported from 0 but has width 100.
        r.ltx = std::max(f.cv4pt.tl.x, 0), r.lty = f.cv4pt.tl.y;
        r.rtx = f.cv4pt.tr.x, r.rty = f.cv4pt.tr.y;
        r.rbx = f.cv4pt.br.x, r.rby = f.cv4pt.br.y;
        r.lbx = std::max(f.cv4pt.bl.x, 0), r.lby = f.cv4pt.bl.y;
        const int width = int(float(f.cv4pt.tr.x) - float(f.cv4pt.tl.x));
        RecognizePlate(w.plate, f.colorType, flag != 0, width, w.boxes, r);
        out->push_back(r);
    }
}

int CANPRKor::Recognize(const cv::Mat &img, cv::Rect roi, int minH, int maxH, std::vector<_ANPR_RESULT> *out,
                        int flag)
{
    // Both paths return 1, so the return value does not tell whether a plate was found; out does.
    if (!detector || !charRecognizer || img.empty()) return 1;
    std::vector<tag_FRAMEnVecNUM> frames;
    detector->LPL_VecFRAMEnVecNUM(&img, frames, roi, minH, maxH);
    ReadFrames(img, frames, out, flag);
    return 1;
}

int CANPRKor::RecognizeWithTracking(const cv::Mat &img, cv::Rect roi, int minH, int maxH,
                                    std::vector<_ANPR_RESULT> *out, int flag)
{
    const int rc = Recognize(img, roi, minH, maxH, out, flag);
    cv::Mat grey;
    if (img.channels() == 3)
        cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
    else
        grey = img;
    // Tracking comes after reading because it works on the finished results. It also receives
    // entries that were in out before the call, and it runs when no plate was found.
    tracker.Track(grey, *out, flag != 0);
    return rc;
}
