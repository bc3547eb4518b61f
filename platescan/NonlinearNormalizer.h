// Nonlinear (line-density) normalisation: places a binary character on a
// canvas so that dense stroke areas get more room than sparse ones.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

class CNonlinearNormalizer {
public:
    static constexpr int kMax = 256;

    CNonlinearNormalizer();

    // New 8-bit image of the given size (strokes 255); blank when the input
    // is larger than 256 x 256, empty or has more than one channel.
    cv::Mat NormalizedCopy(const cv::Mat &src, cv::Size size);

private:
    float Spacing(const unsigned char *line, int n, int stride, int k) const;

    std::vector<unsigned char> binMap;   // 1 = stroke pixel
    std::vector<float> densityMap;
    std::vector<unsigned char> outMap;
    std::vector<cv::Point> posMap;       // mapped (x, y); -1 off the strokes
    float W = 64.0f;
};
