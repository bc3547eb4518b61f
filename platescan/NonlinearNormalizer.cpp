/*
 * Redraws a binary character on a new canvas, spacing its rows and columns by how densely the
 * strokes are packed. Spacing measures stroke distance along a row and a column, its inverse
 * becomes a density, and running sums of the density place each source row and column. The map
 * buffers are members overwritten by each call, so one instance cannot serve two calls at once.
 */
#include "NonlinearNormalizer.h"

#include <algorithm>
#include <cmath>

CNonlinearNormalizer::CNonlinearNormalizer()
    : binMap(kMax * kMax), densityMap(kMax * kMax), outMap(kMax * kMax), posMap(kMax * kMax)
{
}

// Stroke spacing at position k of one line (a row or a column of the map).
float CNonlinearNormalizer::Spacing(const unsigned char *line, int n, int stride, int k) const
{
    int ls = -1, le = -1, rs = -1, re = -1;
    for (int i = 0; i < n;) {
        if (!line[i * stride]) {
            ++i;
            continue;
        }
        const int s = i;
        while (i < n && line[i * stride]) ++i;
        const int e = i - 1;
        if (s < k) ls = s;
        if (e < k) le = e;
        if (s >= k && rs < 0) rs = s;
        if (e >= k && re < 0) re = e;
    }
    // An empty line counts as very wide; the other cases depend on which runs lie before, around
    // and after k. Runs 2-3 and 10-11 with k = 6 give ((11 - 3) + (10 - 2)) / 2 = 8, and a lone
    // run five wide gives W + 5.
    if (ls < 0 && rs < 0) return 4 * W;
    if (le >= 0 && rs >= 0) return ((re - le) + (rs - ls)) / 2.0f;
    if (le >= 0 && re >= 0) return float(re - le);
    if (le >= 0) return W + (le - ls + 1);
    if (ls >= 0) return rs >= 0 ? float(rs - ls) : W + (re - ls + 1);
    return W + (re - rs + 1);
}

cv::Mat CNonlinearNormalizer::NormalizedCopy(const cv::Mat &src, cv::Size size)
{
    cv::Mat out = cv::Mat::zeros(size, CV_8UC1);
    if (src.empty() || src.channels() != 1 || src.depth() != CV_8U || src.cols > kMax || src.rows > kMax ||
        size.width < 3 || size.height < 3 || size.width > kMax || size.height > kMax)
        return out;
    const int w = src.cols, h = src.rows;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) binMap[y * kMax + x] = src.at<unsigned char>(y, x) ? 1 : 0;

    std::vector<double> colProf(w, 0.0), rowProf(h, 0.0);
    double total = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float lx = Spacing(&binMap[y * kMax], w, 1, x);
            const float ly = Spacing(&binMap[x], h, kMax, y);
            // The tighter direction decides: a spacing of 8 gives 64 / 8 = 8. Two empty lines add
            // up to 8 * W and get no density.
            const float rho = (lx + ly >= 6 * W) ? 0.0f : std::max(W / lx, W / ly);
            densityMap[y * kMax + x] = rho;
            colProf[x] += rho;
            rowProf[y] += rho;
            total += rho;
        }
    // A blank input has no density, and the divisions below need a positive total.
    if (total <= 0.0) return out;

    std::vector<int> mapX(w), mapY(h);
    double acc = 0.0;
    for (int x = 0; x < w; ++x) {
        acc += colProf[x] / total;
        mapX[x] = int(std::floor((size.width - 3) * acc + 0.5));
    }
    acc = 0.0;
    for (int y = 0; y < h; ++y) {
        acc += rowProf[y] / total;
        mapY[y] = int(std::floor((size.height - 3) * acc + 0.5));
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            posMap[y * kMax + x] = binMap[y * kMax + x] ? cv::Point(mapX[x], mapY[y]) : cv::Point(-1, -1);

    std::fill(outMap.begin(), outMap.end(), 0);
    // Fills the box between the mapped places of two touching stroke pixels, so pixels moved apart
    // stay connected. The bounds test also keeps out cells left over from a larger earlier image.
    auto join = [&](int x0, int y0, int x1, int y1) {
        if (x1 < 0 || y1 < 0 || x1 >= w || y1 >= h || !binMap[y1 * kMax + x1]) return;
        const cv::Point a = posMap[y0 * kMax + x0], b = posMap[y1 * kMax + x1];
        for (int yy = std::min(a.y, b.y); yy <= std::max(a.y, b.y); ++yy)
            for (int xx = std::min(a.x, b.x); xx <= std::max(a.x, b.x); ++xx) outMap[yy * kMax + xx] = 1;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!binMap[y * kMax + x]) continue;
            // Four directions are enough to reach each neighbouring pair once.
            join(x, y, x + 1, y);
            join(x, y, x, y + 1);
            join(x, y, x + 1, y + 1);
            join(x, y, x + 1, y - 1);
        }
    for (int y = 1; y <= size.height - 2; ++y)
        for (int x = 1; x <= size.width - 2; ++x)
            if (outMap[y * kMax + x]) out.at<unsigned char>(y, x) = 255;
    return out;
}
