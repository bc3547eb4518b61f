/*
 * Turns a character image into the feature list the LIBLINEAR models read. The image is placed on
 * a canvas whose size follows from the grid, smoothed and differentiated, and each pixel's
 * gradient is shared between two of eight direction planes. Weighted sums around each cell centre
 * then become the features. Grid, canvas, window and output order belong to what the models were
 * trained on, so changing one of them calls for new models.
 */
#include "Feature.h"

#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

thread_local CNonlinearNormalizer CFeature::normalizer;

namespace {

// One quarter of a symmetric 11 x 11 mask. The last entry is the centre weight, so Weight indexes
// from the far end by distance: offset (0, 0) reads [5][5].
const float gaussMask_11[6][6] = {
    {0.0001f, 0.0002f, 0.0006f, 0.0011f, 0.0016f, 0.0018f}, {0.0002f, 0.0007f, 0.0018f, 0.0033f, 0.0048f, 0.0054f},
    {0.0006f, 0.0018f, 0.0042f, 0.0079f, 0.0115f, 0.0131f}, {0.0011f, 0.0033f, 0.0079f, 0.0148f, 0.0215f, 0.0244f},
    {0.0016f, 0.0048f, 0.0115f, 0.0215f, 0.0313f, 0.0355f}, {0.0018f, 0.0054f, 0.0131f, 0.0244f, 0.0355f, 0.0402f},
};

const float gaussMask_9[5][5] = {
    {0.0001f, 0.0003f, 0.0008f, 0.0016f, 0.0020f}, {0.0003f, 0.0013f, 0.0040f, 0.0077f, 0.0096f},
    {0.0008f, 0.0040f, 0.0120f, 0.0234f, 0.0292f}, {0.0016f, 0.0077f, 0.0234f, 0.0456f, 0.0569f},
    {0.0020f, 0.0096f, 0.0292f, 0.0569f, 0.0711f},
};

// Sizes divide evenly by their grids: 35 gives cells of 7 pixels for 5 x 5 and of 5 pixels for 7 x
// 7, and the region canvases give cells of 4.
cv::Size CanvasSize(int cols, int rows)
{
    if (cols == 20 && rows == 10) return {80, 40};
    if (cols == 10 && rows == 20) return {40, 80};
    return {35, 35};
}

// Window half-size and weight of offset (dx, dy) for a number of cell rows.
int HalfSize(int rows) { return rows == 7 ? 5 : (rows == 10 || rows == 20) ? 4 : 7; }

float Weight(int rows, int dx, int dy)
{
    if (rows == 7) return gaussMask_11[5 - std::abs(dy)][5 - std::abs(dx)];
    if (rows == 10 || rows == 20) return gaussMask_9[4 - std::abs(dy)][4 - std::abs(dx)];
    return 1.0f;
}

void PlaceScaled(const cv::Mat &img, cv::Mat &canvas, cv::Size sz, cv::Point at)
{
    if (img.empty() || sz.width < 1 || sz.height < 1) return;
    cv::Mat scaled;
    // Nearest-neighbour scaling adds no grey levels to a binarised character.
    cv::resize(img, scaled, sz, 0, 0, cv::INTER_NEAREST);
    scaled.copyTo(canvas(cv::Rect(at, sz)));
}

void DirectionPlanes(const cv::Mat &gx, const cv::Mat &gy, cv::Mat planes[8])
{
    for (int p = 0; p < 8; ++p) planes[p] = cv::Mat::zeros(gx.size(), CV_32F);
    float v[8];
    for (int y = 0; y < gx.rows; ++y)
        for (int x = 0; x < gx.cols; ++x) {
            CFeature::SplitGradient(gx.at<short>(y, x), gy.at<short>(y, x), v);
            for (int p = 0; p < 8; ++p) planes[p].at<float>(y, x) = v[p];
        }
}

} // namespace

void CFeature::SplitGradient(int sx, int sy, float v[8])
{
    for (int p = 0; p < 8; ++p) v[p] = 0.0f;
    // Splits the gradient into an axis part and a diagonal part. For (5, 3) plane 0 gets 2 and
    // plane 1 gets 3, since (2, 0) + (3, 3) = (5, 3); for (-3, 5) plane 2 gets 2 and plane 3 gets
    // 3.
    const float a = float(std::abs(sx)), b = float(std::abs(sy));
    const bool ge = a >= b;
    if (sx >= 0 && sy >= 0) {
        v[ge ? 0 : 1] = ge ? a - b : a;
        v[ge ? 1 : 2] = ge ? b : b - a;
    } else if (sx < 0 && sy >= 0) {
        v[ge ? 3 : 2] = ge ? b : b - a;
        v[ge ? 4 : 3] = ge ? a - b : a;
    } else if (sx < 0) {
        v[ge ? 4 : 5] = ge ? a - b : a;
        v[ge ? 5 : 6] = ge ? b : b - a;
    } else {
        v[ge ? 7 : 6] = ge ? b : b - a;
        v[ge ? 0 : 7] = ge ? a - b : a;
    }
}

cv::Mat CFeature::PlaceOnCanvas(const cv::Mat &img, int cols, int rows, int mode)
{
    const cv::Size cs = CanvasSize(cols, rows);
    cv::Mat canvas = cv::Mat::zeros(cs, CV_8UC1);
    // Unusable input yields a blank canvas, and so features that are all zero.
    if (img.empty() || img.type() != CV_8UC1) return canvas;
    if (mode == MODE_ASPECT) {
        const double r = double(std::min(img.cols, img.rows)) / std::max(img.cols, img.rows);
        // Narrow shapes are widened, but not to a full square. A 12 x 24 image has r = 0.5 and R =
        // 0.84, so it becomes 28 x 33 on the 35 x 35 canvas; the one-pixel rim keeps its outer
        // edges visible to the gradient.
        const double R = std::sqrt(std::sin(r * CV_PI / 2));
        if (img.rows < img.cols) {
            const cv::Size sz(cs.width - 2, int(std::floor(0.5 + (cs.width - 2) * R)));
            PlaceScaled(img, canvas, sz, {1, (cs.height - sz.height) / 2});
        } else {
            const cv::Size sz(int(std::floor(0.5 + (cs.height - 2) * R)), cs.height - 2);
            PlaceScaled(img, canvas, sz, {(cs.width - sz.width) / 2, 1});
        }
    } else if (mode == MODE_NONLINEAR) {
        canvas = normalizer.NormalizedCopy(img, cs);
    } else if (mode == MODE_STRETCH) {
        PlaceScaled(img, canvas, {cs.width - 2, cs.height - 2}, {1, 1});
    }
    return canvas;
}

void CFeature::ExtractFeature(const cv::Mat &img, int cols, int rows, int mode, feature_node *out)
{
    cv::Mat canvas = PlaceOnCanvas(img, cols, rows, mode), smooth, gx, gy;
    cv::GaussianBlur(canvas, smooth, cv::Size(3, 3), 0);
    // The signed 16-bit depth is needed, because DirectionPlanes reads the gradients as short.
    cv::Sobel(smooth, gx, CV_16S, 1, 0, 3);
    cv::Sobel(smooth, gy, CV_16S, 0, 1, 3);
    cv::Mat planes[8];
    DirectionPlanes(gx, gy, planes);

    // Windows are wider than cells and overlap: in the 5 x 5 grid the centres lie at 3, 10, 17, 24
    // and 31, each reaching 7 pixels either way. Parts outside the canvas are left out of the sum.
    const int cw = canvas.cols / cols, ch = canvas.rows / rows, D = HalfSize(rows);
    int idx = 0;
    for (int p = 0; p < 8; ++p)
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                const int cx = cw / 2 + i * cw, cy = ch / 2 + j * ch;
                float sum = 0.0f;
                for (int dy = -D; dy <= D; ++dy) {
                    const int y = cy + dy;
                    if (y < 0 || y >= canvas.rows) continue;
                    const float *row = planes[p].ptr<float>(y);
                    for (int dx = -D; dx <= D; ++dx) {
                        const int x = cx + dx;
                        if (x >= 0 && x < canvas.cols) sum += row[x] * Weight(rows, dx, dy);
                    }
                }
                out[idx].index = idx + 1;
                out[idx].value = sum;
                ++idx;
            }
    // LIBLINEAR stops at index -1, so out must hold one node more than there are features.
    out[idx].index = -1;
    out[idx].value = 0;
}
