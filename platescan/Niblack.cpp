/*
 * Binarises an 8-bit grey image against a threshold set per pixel from the mean and standard
 * deviation of the square window around it. Integral images of the values and their squares make
 * the cost per pixel independent of the window size.
 */
#include "Niblack.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

static void CheckNiblackArgs(const cv::Mat *src, const cv::Mat *dst, int size)
{
    if (src == nullptr || src->empty()) throw NiblackError("src");
    if (dst == nullptr) throw NiblackError("dst");
    if (src->channels() != 1) throw NiblackError("src must be gray scale image");
    if (!dst->empty() && dst->channels() != 1) throw NiblackError("dst must be gray scale image");
    if (size < 3) throw NiblackError("size must be 3 and above");
    if (size % 2 == 0) throw NiblackError("size must be odd number");
}

void NiblackFast(const cv::Mat *src, cv::Mat *dst, int size, float k, int mode)
{
    CheckNiblackArgs(src, dst, size);
    const float kk = (mode == 0) ? -k : k;
    const int h = size / 2;
    cv::Mat padded, sum, sqsum;
    // With this border the window of pixel (x, y) starts at (x, y) in the padded image, so edges
    // need no special case.
    cv::copyMakeBorder(*src, padded, h, h, h, h, cv::BORDER_REPLICATE);
    cv::integral(padded, sum, sqsum, CV_64F, CV_64F);
    dst->create(src->size(), CV_8UC1);
    const float area = static_cast<float>(size) * static_cast<float>(size);
    for (int y = 0; y < src->rows; ++y) {
        const double *s0 = sum.ptr<double>(y), *s1 = sum.ptr<double>(y + size);
        const double *q0 = sqsum.ptr<double>(y), *q1 = sqsum.ptr<double>(y + size);
        const uchar *in = src->ptr<uchar>(y);
        uchar *out = dst->ptr<uchar>(y);
        for (int x = 0; x < src->cols; ++x) {
            const double s = s1[x + size] - s1[x] - s0[x + size] + s0[x];
            const double q = q1[x + size] - q1[x] - q0[x + size] + q0[x];
            const float mean = static_cast<float>(s) / area;
            float var = static_cast<float>(q) / area - mean * mean;
            // Rounding can push the variance of an even area just below 0, where sqrt would give
            // NaN.
            if (var < 0.f) var = 0.f;
            // For size 3, k = 0.2 and mode 0, a 50 among eight 200s gives mean 183.3, deviation
            // 47.1 and T = 173.9.
            const float t = mean + kk * std::sqrt(var);
            const bool dark = static_cast<float>(in[x]) < t;
            out[x] = (mode == 0 ? dark : !dark) ? 255 : 0;
        }
    }
}
