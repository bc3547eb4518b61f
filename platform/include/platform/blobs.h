// Blob labelling in place of the board's blob kit: 8-connected regions of
// non-zero pixels with the kit's bounding-box convention (width and height
// are max - min, one less than OpenCV's).
#pragma once

#include <vector>

#include <opencv2/imgproc.hpp>

struct BlobBox {
    int x;
    int y;
    int w;  // max x - min x
    int h;  // max y - min y
    int area;
};

inline std::vector<BlobBox> FindBlobs(const cv::Mat &binary)
{
    std::vector<BlobBox> out;
    if (binary.empty()) return out;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < n; ++i) {
        out.push_back({stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH) - 1, stats.at<int>(i, cv::CC_STAT_HEIGHT) - 1,
                       stats.at<int>(i, cv::CC_STAT_AREA)});
    }
    return out;
}
